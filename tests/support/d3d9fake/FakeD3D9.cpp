/*
 * Plays a Direct3D 9Ex runtime in memory for tests: nothing is rasterised, but state and resource
 * memory are kept so that getters and locks work. Code under test enters through the wrapped
 * Direct3DCreate9Ex, which makes a Factory while a Fake lives; the Factory makes the Device, and
 * the Device makes the resources. All of them share one State, whose Enter logs a call and applies
 * a failure the test has set. The usual order in a method is to enter, then refuse bad arguments,
 * then act. Registry maps interface pointers back to fake objects, for labels in the log and for
 * reading buffers.
 */
#include "FakeD3D9.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

namespace nerim::test::d3d9fake {

// ---- the scenario's shared state ------------------------------------------------------------

class FakeObject;
// Declared ahead because State holds a pointer to the device, while the Device class below needs
// the complete State.
class Device;

// One scenario: what the test has configured, what has been recorded and how many objects live.
// Each FakeObject holds a shared_ptr to it, so an object released after its Fake has gone still
// finds a valid State.
struct State {
  D3DADAPTER_IDENTIFIER9 identifier{};
  D3DDISPLAYMODEEX mode{};
  // The factory and the device answer GetDeviceCaps from separate copies, so a test can make the
  // two disagree.
  D3DCAPS9 factoryCaps{};
  D3DCAPS9 deviceCaps{};
  // CheckDeviceFormat refuses the formats in this set and accepts the rest; it looks at neither
  // usage nor resource type. Creating a resource does not consult the set.
  std::set<D3DFORMAT> unavailableFormats;
  std::set<D3DMULTISAMPLE_TYPE> multisampleTypes;
  UINT textureMemory = 0x20000000;
  // What TestCooperativeLevel reports when no failure rule hits it. Reset neither reads nor
  // changes it, so a test that plays a lost device has to put D3D_OK back itself.
  HRESULT cooperativeLevel = D3D_OK;
  // Render states by D3DRENDERSTATETYPE, copied into the device when it is created and on each
  // successful reset. A change made in between is not seen until the next reset.
  std::array<DWORD, 256> defaults{};

  // A failure waiting for its call. The name is either the full logged name, such as
  // TEX1.LockRect, or the bare method, such as LockRect, which then matches that method on every
  // object. A positive skip lets that many matching calls through first.
  struct Rule {
    std::string name;
    HRESULT hr;
    Times times;
    int skip;
  };
  // Searched from the front, and the first match decides, so the order in which a test adds its
  // rules matters.
  std::vector<Rule> rules;
  std::vector<Call> calls;
  // Each entry refers to its log entry by index into calls, so the two lists must be emptied
  // together.
  std::vector<Draw> draws;
  std::map<std::string, int> labels;  // next number per kind
  // Raised and lowered by FakeObject's constructor and destructor. It includes the factory, the
  // device and the device's own back buffer and depth surface, not just what the code under test
  // created.
  int live = 0;
  // The device created last, without a reference held on it. Its destructor sets this back to
  // null, provided no newer device has taken the place.
  Device* device = nullptr;

  // Numbers start at 1 for each kind and are not handed out again after a release: the first two
  // textures are TEX1 and TEX2 even if TEX1 is gone by then. A label thus names one object for the
  // whole scenario.
  std::string NextLabel(const char* kind) { return kind + std::to_string(++labels[kind]); }

  // Logs the call; the failure set for it, if any, is its result (S_OK otherwise).
  HRESULT Enter(Call call) {
    // Resource calls are logged as label, dot, method. For TEX1.LockRect the part after the dot is
    // LockRect, which lets a rule name the method alone; device and factory calls have no dot and
    // match by their whole name.
    const std::string::size_type dot = call.name.find('.');
    const std::string method = dot == std::string::npos ? std::string() : call.name.substr(dot + 1);
    for (auto it = rules.begin(); it != rules.end(); ++it) {
      if (it->name != call.name && it->name != method) continue;
      // A rule that is still skipping ends the search too, so a later rule for the same name gets
      // no chance at this call. With skip 2, the first and second matching calls pass and the
      // third gets the result.
      if (it->skip > 0) {
        --it->skip;
        break;
      }
      call.result = it->hr;
      // Erasing invalidates the iterator, which is harmless only because the loop is left straight
      // afterwards. The result must be read before this line.
      if (it->times == Times::Once) rules.erase(it);
      break;
    }
    // Failed calls are logged as well, with the result they were given, so a test can see attempts
    // and not just successes.
    calls.push_back(std::move(call));
    return calls.back().result;
  }
  // Short form for calls whose text says enough. Calls that carry a matrix, a presentation or
  // rectangles fill a Call themselves and use the overload above.
  HRESULT Enter(std::string name, std::string args) {
    Call call;
    call.name = std::move(name);
    call.args = std::move(args);
    return Enter(std::move(call));
  }
  // The result of the call logged last, when the method itself refuses it.
  HRESULT Refuse(HRESULT hr) {
    // Rewrites the newest log entry, so it must follow the method's own Enter with no other logged
    // call between them. Some methods pass a result that may also be D3D_OK, which then simply
    // becomes the logged result.
    calls.back().result = hr;
    return hr;
  }
};

namespace {

// Tells the wrapped Direct3DCreate9Ex whether to make a fake factory. Objects keep their own share
// of the State, so clearing this does not disturb those already made.
std::shared_ptr<State> g_armed;                  // the live Fake's scenario
// Made on first use and never deleted, so an object released while the program's static objects
// are being destroyed can still remove its keys.
std::map<const void*, FakeObject*>* g_registry;  // interface pointer -> fake object

std::map<const void*, FakeObject*>& Registry() {
  if (!g_registry) g_registry = new std::map<const void*, FakeObject*>;
  return *g_registry;
}

}  // namespace

// The part shared by the fakes: label, reference count, registration and access to the State. It
// is a second base next to the COM interface, so the address of this part differs from the
// interface pointer callers hold; that is why each class registers the interface pointer
// explicitly.
class FakeObject {
 public:
  FakeObject(std::shared_ptr<State> state, const char* kind) : state_(std::move(state)) {
    label_ = state_->NextLabel(kind);
    ++state_->live;
  }
  // Removing the keys matters because the allocator may reuse the address: a stale entry would
  // give a new object's pointer the old label and lead to freed memory.
  virtual ~FakeObject() {
    --state_->live;
    for (const void* key : keys_) Registry().erase(key);
  }
  const std::string& label() const { return label_; }

 protected:
  // Called by each derived constructor with its interface pointer, the same address that callers
  // later pass back as an argument. A cast to another base would give a key that lookups miss.
  void Register(const void* key) {
    keys_.push_back(key);
    Registry()[key] = this;
  }
  // Puts the object's label before the method, giving for example VB1.Lock. Device and Factory
  // call the State's Enter directly instead, so their calls appear as bare names without DEV1 or
  // D3D1.
  HRESULT Enter(const char* method, std::string args) {
    return state_->Enter(label_ + "." + method, std::move(args));
  }

  std::shared_ptr<State> state_;
  std::string label_;
  // Starts at 1, the reference that belongs to whoever receives the new object. The count is a
  // plain integer, so a fake has to be used from one thread at a time.
  ULONG refs_ = 1;

 private:
  // The keys this object has put into the registry, kept so that the destructor can take out
  // exactly those.
  std::vector<const void*> keys_;
};

namespace {

// ---- argument texts -------------------------------------------------------------------------

std::string Arg(const void* p) {
  // Addresses never reach the log: a known fake gives its label, another non-null pointer gives
  // ptr. Expected texts therefore stay the same from run to run. The pointer is only looked up,
  // not followed, so a released object is harmless here.
  if (!p) return "null";
  auto it = Registry().find(p);
  return it != Registry().end() ? it->second->label() : "ptr";
}
std::string Arg(float f) {
  char buffer[32];
  // The %g form drops trailing zeros, so 1.0f is logged as 1 and 0.5f as 0.5.
  std::snprintf(buffer, sizeof buffer, "%g", f);
  return buffer;
}
// Integers and enums are logged as decimal numbers. Going through the underlying type and long
// long keeps the sign of the source type: a DWORD of 0xFFFFFFFF becomes 4294967295 while an INT of
// -1 becomes -1.
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> std::string Arg(T v) {
  if constexpr (std::is_enum_v<T>) {
    return std::to_string(static_cast<long long>(static_cast<std::underlying_type_t<T>>(v)));
  } else {
    return std::to_string(static_cast<long long>(v));
  }
}

// Joins the texts with commas and no spaces, in argument order; 2, 0 and a null pointer give
// 2,0,null. Without arguments the result is empty. Tests compare these strings, so a change in
// separator or order alters each expected text.
template <typename... T>
std::string Args(const T&... values) {
  std::string text;
  bool first = true;
  ((text += (first ? "" : ","), text += Arg(values), first = false), ...);
  return text;
}

// The IUnknown part of a fake. The macro sits in each final class because that class must override
// the methods of its own interface and delete itself as its full type. QueryInterface offers no
// other interface and clears the out pointer. The count returned by Release is saved first, since
// refs_ is gone after the delete.
#define FAKE_UNKNOWN                                    \
  HRESULT QueryInterface(REFIID, void** out) override { \
    if (out) *out = nullptr;                            \
    return E_NOINTERFACE;                               \
  }                                                     \
  ULONG AddRef() override {                             \
    return ++refs_;                                     \
  }                                                     \
  ULONG Release() override {                            \
    const ULONG left = --refs_;                         \
    if (left == 0) delete this;                         \
    return left;                                        \
  }

// The IDirect3DResource9 part shared by buffers, textures and surfaces. Private data and
// priorities are logged but not stored, so GetPrivateData ends in D3DERR_NOTFOUND and the priority
// reads 0. GetDevice is only declared here: its body converts a Device pointer to the interface
// and needs the complete Device class, which comes later.
#define FAKE_RESOURCE(type)                                             \
  HRESULT GetDevice(IDirect3DDevice9** out) override;                   \
  HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { \
    return Enter("SetPrivateData", "");                                 \
  }                                                                     \
  HRESULT GetPrivateData(REFGUID, void*, DWORD*) override {             \
    const HRESULT hr = Enter("GetPrivateData", "");                     \
    return FAILED(hr) ? hr : state_->Refuse(D3DERR_NOTFOUND);           \
  }                                                                     \
  HRESULT FreePrivateData(REFGUID) override {                           \
    return Enter("FreePrivateData", "");                                \
  }                                                                     \
  DWORD SetPriority(DWORD priority) override {                          \
    Enter("SetPriority", Args(priority));                               \
    return 0;                                                           \
  }                                                                     \
  DWORD GetPriority() override {                                        \
    Enter("GetPriority", "");                                           \
    return 0;                                                           \
  }                                                                     \
  void PreLoad() override {                                             \
    Enter("PreLoad", "");                                               \
  }                                                                     \
  D3DRESOURCETYPE GetType() override {                                  \
    return type;                                                        \
  }

// Gives the size used for pitches and lock offsets. For block formats it is the average per texel:
// DXT1 stores 16 texels in 8 bytes, hence 4 bits, and DXT2 to DXT5 store them in 16 bytes, hence 8
// bits.
UINT BitsPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D32:
      return 32;
    case D3DFMT_R8G8B8:
      return 24;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_P8:
      return 8;
    case D3DFMT_DXT1:
      return 4;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return 8;
    // Formats not named above count as 16 bits, which fits for instance R5G6B5 and D16. A format
    // of another size needs a case of its own before its memory is used.
    default:
      return 16;
  }
}

bool Compressed(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
         format == D3DFMT_DXT5;
}

// Memory of one image level: rows of pitch bytes (rows of 4x4 blocks for compressed formats).
struct Level {
  // Width and height are in texels, also for compressed formats; only pitch and the number of
  // stored rows are in blocks.
  UINT width = 0, height = 0;
  UINT pitch = 0;
  std::vector<uint8_t> bytes;
  Level(UINT w, UINT h, D3DFORMAT format) : width(w), height(h) {
    if (Compressed(format)) {
      // Blocks are rounded up, so a level narrower than 4 texels still has one. A DXT1 level of 10
      // by 10 has 3 blocks a row, a pitch of 3 * 4 * 2 = 24 bytes and 3 block rows, 72 bytes in
      // all.
      pitch = ((w + 3) / 4) * BitsPerPixel(format) * 2;  // 16 texels per block
      bytes.resize(static_cast<size_t>(pitch) * ((h + 3) / 4));
    } else {
      // Rows are packed without padding: 10 texels of R8G8B8 give a pitch of 30. Callers should
      // step by the pitch that a lock reports and not by a rounded value of their own.
      pitch = w * BitsPerPixel(format) / 8;
      bytes.resize(static_cast<size_t>(pitch) * h);
    }
  }
};

// Hands out a pointer straight into the level's memory, so what the caller writes is there at once
// and stays; the unlock methods copy nothing. The caller logs the result through Refuse.
HRESULT LockLevel(Level& level, D3DFORMAT format, D3DLOCKED_RECT* locked, const RECT* rect) {
  if (!locked) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  // A null rectangle means the whole level, at offset 0. Otherwise the edges must lie within the
  // level and in order; an empty rectangle passes.
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(level.width) ||
        rect->bottom > static_cast<LONG>(level.height) || rect->left > rect->right ||
        rect->top > rect->bottom)
      return D3DERR_INVALIDCALL;
    // A compressed row holds 4 texel lines, so the top edge is divided by 4. On a DXT5 level 16
    // wide the pitch is 64; left 8, top 4 gives 1 * 64 + 8 * 8 / 8 * 4 = 96, the third block of
    // the second row. The left and top edges should be multiples of 4 to hit a block's start.
    const UINT rowStep = Compressed(format) ? 4 : 1;
    offset = static_cast<size_t>(rect->top / rowStep) * level.pitch +
             static_cast<size_t>(rect->left) * BitsPerPixel(format) / 8 * (Compressed(format) ? 4 : 1);
  }
  locked->Pitch = static_cast<INT>(level.pitch);
  locked->pBits = level.bytes.data() + offset;
  return D3D_OK;
}

// ---- buffers --------------------------------------------------------------------------------

template <typename Interface, typename Desc, D3DRESOURCETYPE kType>
class Buffer final : public Interface, public FakeObject {
 public:
  Buffer(std::shared_ptr<State> state, const char* kind, UINT length, DWORD usage, D3DFORMAT format,
         DWORD fvf, D3DPOOL pool)
      : FakeObject(std::move(state), kind), usage_(usage), format_(format), fvf_(fvf), pool_(pool) {
    // The memory starts zeroed and keeps this size for the buffer's life, so pointers returned by
    // Lock stay valid until the buffer is deleted.
    bytes_.resize(length);
    Register(static_cast<Interface*>(this));
  }

  FAKE_UNKNOWN
  FAKE_RESOURCE(kType)

  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    // Cleared before anything can fail, so a refused lock does not leave the caller with an old
    // pointer.
    if (data) *data = nullptr;
    const HRESULT hr = Enter("Lock", Args(offset, size, flags));
    if (FAILED(hr)) return hr;
    if (!data) return state_->Refuse(D3DERR_INVALIDCALL);
    const size_t length = bytes_.size();
    // Size 0 means from the offset to the end: in a buffer of 100 bytes, offset 40 and size 0 give
    // 60 bytes. An offset past the end keeps a count of 0 and is caught by the next check.
    const size_t count = size == 0 && offset <= length ? length - offset : size;
    if (static_cast<size_t>(offset) + count > length) return state_->Refuse(D3DERR_INVALIDCALL);
    // Only locks that succeed are noted here; the flags of refused ones can still be read from the
    // log text.
    lockFlags_.push_back(flags);
    *data = bytes_.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override { return Enter("Unlock", ""); }
  HRESULT GetDesc(Desc* desc) override {
    // Description queries are not logged, so they never show up in a test's call list and cannot
    // be made to fail by a rule.
    if (!desc) return D3DERR_INVALIDCALL;
    std::memset(desc, 0, sizeof *desc);
    desc->Format = format_;
    desc->Type = kType;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = static_cast<UINT>(bytes_.size());
    // The index buffer's description has no FVF member, so this must be decided at compile time
    // for the template to build with both types.
    if constexpr (std::is_same_v<Desc, D3DVERTEXBUFFER_DESC>) desc->FVF = fvf_;
    return D3D_OK;
  }

  // These two are public so that BufferBytes and BufferLockFlags, at the end, can read them for
  // the test.
  std::vector<uint8_t> bytes_;
  std::vector<DWORD> lockFlags_;

 private:
  DWORD usage_;
  D3DFORMAT format_;
  DWORD fvf_;
  D3DPOOL pool_;
};

using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER>;

// ---- surfaces and textures ------------------------------------------------------------------

class Texture;

// Has two forms: a surface that owns its memory, used for targets, depth and offscreen surfaces,
// and a view of one texture level. The rest of the class goes through level() and does not care
// which it is.
class Surface final : public IDirect3DSurface9, public FakeObject {
 public:
  // A surface with memory of its own.
  Surface(std::shared_ptr<State> state, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool)
      : FakeObject(std::move(state), "SURF"),
        own_(width, height, format),
        format_(format),
        usage_(usage),
        pool_(pool) {
    Register(static_cast<IDirect3DSurface9*>(this));
  }
  // A level of a texture, which it keeps alive.
  Surface(std::shared_ptr<State> state, IDirect3DTexture9* texture, Level* level, D3DFORMAT format,
          DWORD usage, D3DPOOL pool);
  // Defined after Texture, together with the constructor for texture levels, where the parent's
  // reference is taken and given back.
  ~Surface() override;

  FAKE_UNKNOWN
  FAKE_RESOURCE(D3DRTYPE_SURFACE)

  HRESULT GetContainer(REFIID, void** container) override {
    if (container) *container = nullptr;
    return Enter("GetContainer", "");
  }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    std::memset(desc, 0, sizeof *desc);
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = level().width;
    desc->Height = level().height;
    return D3D_OK;
  }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (locked) *locked = {0, nullptr};
    const HRESULT hr = Enter("LockRect", Args(rect, flags));
    if (FAILED(hr)) return hr;
    // The lock's own result goes through Refuse so that the log shows what the caller got, whether
    // success or a bad rectangle.
    return state_->Refuse(LockLevel(level(), format_, locked, rect));
  }
  HRESULT UnlockRect() override { return Enter("UnlockRect", ""); }
  HRESULT GetDC(HDC* dc) override {
    if (dc) *dc = nullptr;
    const HRESULT hr = Enter("GetDC", "");
    // There is no GDI bitmap behind the memory, so the call is logged and refused; the caller's
    // HDC has been cleared above.
    return FAILED(hr) ? hr : state_->Refuse(D3DERR_NOTAVAILABLE);
  }
  HRESULT ReleaseDC(HDC) override { return Enter("ReleaseDC", ""); }

  // The other surface's pixels, when it has this one's size and format.
  HRESULT CopyFrom(Surface& source) {
    // Neither scaling nor format conversion is done; a mismatch in size or format leaves the
    // destination untouched. Whole levels are copied, with no rectangle.
    Level& from = source.level();
    Level& to = level();
    if (source.format_ != format_ || from.width != to.width || from.height != to.height ||
        from.bytes.size() != to.bytes.size())
      return D3DERR_INVALIDCALL;
    to.bytes = from.bytes;
    return D3D_OK;
  }

 private:
  // A view wins over own_, which for a texture level is just an empty 0 by 0 placeholder.
  Level& level() { return view_ ? *view_ : own_; }

  Level own_{0, 0, D3DFMT_A8R8G8B8};
  // Points into the texture's levels_ and stays valid because parent_ holds a reference on that
  // texture.
  Level* view_ = nullptr;
  IDirect3DTexture9* parent_ = nullptr;
  D3DFORMAT format_;
  DWORD usage_;
  D3DPOOL pool_;
};

class Texture final : public IDirect3DTexture9, public FakeObject {
 public:
  Texture(std::shared_ptr<State> state, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
          D3DPOOL pool)
      : FakeObject(std::move(state), "TEX"), usage_(usage), format_(format), pool_(pool) {
    // Level 0 has the requested size, and each further level halves both sides without going below
    // 1.
    UINT w = std::max(width, 1u), h = std::max(height, 1u);
    // A count of 0 asks for the full chain, and the chain ends at 1 by 1 even if more levels were
    // requested. For 8 by 2 with count 0 the levels are 8x2, 4x1, 2x1 and 1x1, so GetLevelCount
    // returns 4.
    for (UINT i = 0; levels == 0 || i < levels; ++i) {
      levels_.emplace_back(w, h, format);
      if (w == 1 && h == 1) break;
      w = std::max(w / 2, 1u);
      h = std::max(h / 2, 1u);
    }
    Register(static_cast<IDirect3DTexture9*>(this));
  }

  FAKE_UNKNOWN
  FAKE_RESOURCE(D3DRTYPE_TEXTURE)

  DWORD SetLOD(DWORD lod) override {
    Enter("SetLOD", Args(lod));
    return 0;
  }
  DWORD GetLOD() override { return 0; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override {
    return Enter("SetAutoGenFilterType", Args(filter));
  }
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return D3DTEXF_LINEAR; }
  void GenerateMipSubLevels() override { Enter("GenerateMipSubLevels", ""); }

  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    std::memset(desc, 0, sizeof *desc);
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = levels_[level].width;
    desc->Height = levels_[level].height;
    return D3D_OK;
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override {
    if (out) *out = nullptr;
    const HRESULT hr = Enter("GetSurfaceLevel", Args(level));
    if (FAILED(hr)) return hr;
    // Each success makes a new Surface, with a label and reference count of its own, over the same
    // level memory. Two calls for level 0 therefore return different pointers, and each must be
    // released before the texture can go away.
    if (!out || level >= levels_.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new Surface(state_, this, &levels_[level], format_, usage_, pool_);
    return D3D_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (locked) *locked = {0, nullptr};
    const HRESULT hr = Enter("LockRect", Args(level, rect, flags));
    if (FAILED(hr)) return hr;
    // Checked after logging, so a lock of a level that does not exist still appears in the log,
    // with D3DERR_INVALIDCALL as its result.
    if (level >= levels_.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    return state_->Refuse(LockLevel(levels_[level], format_, locked, rect));
  }
  HRESULT UnlockRect(UINT level) override { return Enter("UnlockRect", Args(level)); }
  HRESULT AddDirtyRect(const RECT* rect) override { return Enter("AddDirtyRect", Args(rect)); }

 private:
  // Must not change in length after the constructor: level surfaces and locked pointers refer into
  // it, and a reallocation would leave them dangling.
  std::vector<Level> levels_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
};

Surface::Surface(std::shared_ptr<State> state, IDirect3DTexture9* texture, Level* level, D3DFORMAT format,
                 DWORD usage, D3DPOOL pool)
    : FakeObject(std::move(state), "SURF"),
      view_(level),
      parent_(texture),
      format_(format),
      usage_(usage),
      pool_(pool) {
  // Keeps the texture, and with it the viewed Level, alive for as long as the surface lives, even
  // if the caller releases the texture first.
  parent_->AddRef();
  Register(static_cast<IDirect3DSurface9*>(this));
}

Surface::~Surface() {
  // This may be the texture's last reference, in which case the texture is deleted here. Surfaces
  // with their own memory have no parent.
  if (parent_) parent_->Release();
}

// ---- declarations -----------------------------------------------------------------------------

class Declaration final : public IDirect3DVertexDeclaration9, public FakeObject {
 public:
  Declaration(std::shared_ptr<State> state, const D3DVERTEXELEMENT9* elements)
      : FakeObject(std::move(state), "DECL") {
    // Copies up to and including the D3DDECL_END element, whose stream is 0xFF. The caller's array
    // must contain it, since nothing else stops the loop.
    for (;; ++elements) {
      elements_.push_back(*elements);
      if (elements->Stream == 0xFF) break;
    }
    Register(static_cast<IDirect3DVertexDeclaration9*>(this));
  }

  FAKE_UNKNOWN

  HRESULT GetDevice(IDirect3DDevice9** out) override;
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override {
    // With a null elements pointer only the count is returned, so a caller can ask for the size
    // first. The count includes the end marker, and the caller's array must have room for it too.
    if (!count) return D3DERR_INVALIDCALL;
    if (elements) std::memcpy(elements, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
    *count = static_cast<UINT>(elements_.size());
    return D3D_OK;
  }

 private:
  std::vector<D3DVERTEXELEMENT9> elements_;
};

// ---- the device -----------------------------------------------------------------------------------

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m;
  // Zeroed as a whole first, so that only the diagonal is left to set.
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Returns an interface pointer the COM way: the receiver gets a reference of its own and must
// release it. A null object is passed on as null.
template <typename T>
void Hand(T* object, T** out) {
  if (object) object->AddRef();
  *out = object;
}

}  // namespace

// GetRenderTargetData between two fake surfaces.
HRESULT CopySurface(IDirect3DSurface9* source, IDirect3DSurface9* destination) {
  // Both pointers must be surfaces registered here; null or an unknown pointer is not found and
  // gives D3DERR_INVALIDCALL.
  auto from = Registry().find(source), to = Registry().find(destination);
  if (from == Registry().end() || to == Registry().end()) return D3DERR_INVALIDCALL;
  // The registry holds FakeObject pointers of every kind, so the cast checks that the entry really
  // is a surface, for instance and not a texture.
  auto* fromSurface = dynamic_cast<Surface*>(from->second);
  auto* toSurface = dynamic_cast<Surface*>(to->second);
  if (!fromSurface || !toSurface) return D3DERR_INVALIDCALL;
  return toSurface->CopyFrom(*fromSurface);
}

// The recording device. Setters log the call and, where a getter or a draw needs it, keep the
// value in s_; draws add a snapshot of their vertices. Bound textures, buffers and surfaces are
// kept as plain pointers without a reference, so the caller must keep them alive while they are
// bound. Tests read the result through the FakeDevice side.
class Device final : public IDirect3DDevice9Ex, public FakeDevice, public FakeObject {
 public:
  Device(std::shared_ptr<State> state, IDirect3D9Ex* factory, HWND window, DWORD behaviour,
         const D3DPRESENT_PARAMETERS& pp)
      : FakeObject(std::move(state), "DEV"), factory_(factory), window_(window), behaviour_(behaviour) {
    // The device keeps its factory alive, so code may release the factory right after creating the
    // device.
    factory_->AddRef();
    Register(static_cast<IDirect3DDevice9Ex*>(this));
    // From here on GetDevice on the scenario's resources returns this device, and Fake::device()
    // shows it.
    state_->device = this;
    ApplyPresentation(pp);
  }
  ~Device() override {
    // The members' references go first and the factory's last. Someone else may still hold the
    // back buffer; it then lives on and remains in the live count.
    if (backBuffer_) backBuffer_->Release();
    if (depth_) depth_->Release();
    // If a second device has been created since, the pointer already names that one and must stay.
    if (state_->device == this) state_->device = nullptr;
    factory_->Release();
  }

  const DeviceState& state() const override { return s_; }
  const D3DPRESENT_PARAMETERS& presentation() const override { return pp_; }

  FAKE_UNKNOWN

  // Creation and every reset: the presentation, fresh targets and the default states.
  void ApplyPresentation(const D3DPRESENT_PARAMETERS& pp) {
    pp_ = pp;
    // Zeros in the request are replaced from the configured display mode, so presentation() shows
    // the final values. With the mode that Fake sets up, a width and height of 0 become 1024 and
    // 768.
    if (pp_.BackBufferWidth == 0) pp_.BackBufferWidth = state_->mode.Width;
    if (pp_.BackBufferHeight == 0) pp_.BackBufferHeight = state_->mode.Height;
    if (pp_.BackBufferFormat == D3DFMT_UNKNOWN) pp_.BackBufferFormat = state_->mode.Format;
    if (pp_.BackBufferCount == 0) pp_.BackBufferCount = 1;
    // The scene flag is saved around the wipe: a reset between BeginScene and EndScene leaves the
    // scene open, and the EndScene that follows still succeeds.
    const bool inScene = s_.inScene;
    s_ = DeviceState{};
    s_.inScene = inScene;
    // This follows the wipe, which would otherwise clear the states again. The wipe also drops the
    // bound textures, streams and indices, so code under test has to bind them anew after a reset.
    s_.renderStates = state_->defaults;
    for (auto& stage : s_.textureStageStates) stage.fill(0);
    s_.view = s_.projection = s_.world = IdentityMatrix();
    // The viewport covers the whole back buffer with depth 0 to 1, using the sizes already filled
    // in above.
    s_.viewport = {0, 0, pp_.BackBufferWidth, pp_.BackBufferHeight, 0.0f, 1.0f};
    // Both pointers are null when this runs from the constructor. On a reset the old surfaces are
    // released and new ones made under new labels. A first device with an automatic depth surface
    // owns SURF1 and SURF2, so the first surface a test creates is SURF3, and a reset uses up two
    // more numbers.
    if (backBuffer_) backBuffer_->Release();
    if (depth_) depth_->Release();
    backBuffer_ = new Surface(state_, pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.BackBufferFormat,
                              D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    depth_ = pp_.EnableAutoDepthStencil
                 ? new Surface(state_, pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.AutoDepthStencilFormat,
                               D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT)
                 : nullptr;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* mode, const char* name) {
    // Shared by Reset and ResetEx, which differ in the logged name and the mode. The structures
    // are copied into the log entry before Enter, so a failed reset can be examined too. A failure
    // leaves state and surfaces as they were.
    Call call;
    call.name = name;
    call.args = Args(pp, mode);
    if (pp) call.presentation = *pp;
    if (mode) call.displayMode = *mode;
    const HRESULT hr = state_->Enter(std::move(call));
    if (FAILED(hr)) return hr;
    if (!pp) return state_->Refuse(D3DERR_INVALIDCALL);
    ApplyPresentation(*pp);
    return D3D_OK;
  }

  // ---- IDirect3DDevice9
  HRESULT TestCooperativeLevel() override {
    // A failure rule comes before the configured level, which lets a test give one odd answer
    // without changing the setting.
    const HRESULT hr = state_->Enter("TestCooperativeLevel", "");
    return FAILED(hr) ? hr : state_->Refuse(state_->cooperativeLevel);
  }
  UINT GetAvailableTextureMem() override {
    state_->Enter("GetAvailableTextureMem", "");
    return state_->textureMemory;
  }
  HRESULT EvictManagedResources() override { return state_->Enter("EvictManagedResources", ""); }
  HRESULT GetDirect3D(IDirect3D9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    IDirect3D9* factory = factory_;
    Hand(factory, out);
    return state_->Enter("GetDirect3D", "");
  }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
    // The factory logs the same name, so a rule for GetDeviceCaps catches whichever is called
    // first. In the log they differ by their arguments: the factory's entry has adapter and type,
    // this one has none.
    const HRESULT hr = state_->Enter("GetDeviceCaps", "");
    if (FAILED(hr)) return hr;
    if (!caps) return state_->Refuse(D3DERR_INVALIDCALL);
    *caps = state_->deviceCaps;
    return D3D_OK;
  }
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override {
    const HRESULT hr = state_->Enter("GetDisplayMode", Args(swapChain));
    if (FAILED(hr)) return hr;
    if (!mode) return state_->Refuse(D3DERR_INVALIDCALL);
    *mode = {state_->mode.Width, state_->mode.Height, state_->mode.RefreshRate, state_->mode.Format};
    return D3D_OK;
  }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override {
    const HRESULT hr = state_->Enter("GetCreationParameters", "");
    if (FAILED(hr)) return hr;
    if (!parameters) return state_->Refuse(D3DERR_INVALIDCALL);
    *parameters = {D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, behaviour_};
    return D3D_OK;
  }
  HRESULT SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) override {
    return state_->Enter("SetCursorProperties", Args(x, y, bitmap));
  }
  void SetCursorPosition(int x, int y, DWORD flags) override {
    state_->Enter("SetCursorPosition", Args(x, y, flags));
  }
  BOOL ShowCursor(BOOL show) override {
    state_->Enter("ShowCursor", Args(show));
    return FALSE;
  }
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** out) override {
    if (out) *out = nullptr;
    return Unavailable("CreateAdditionalSwapChain");
  }
  HRESULT GetSwapChain(UINT swapChain, IDirect3DSwapChain9** out) override {
    if (out) *out = nullptr;
    return Unavailable("GetSwapChain", Args(swapChain));
  }
  UINT GetNumberOfSwapChains() override { return 1; }
  HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override { return Reset(pp, nullptr, "Reset"); }
  HRESULT Present(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty) override {
    return LogPresent("Present", source, destination, window, dirty);
  }
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** out) override {
    // Only the one back buffer of swap chain 0 exists, even if the presentation asked for more.
    // The caller gets its own reference and must release it before the surface can disappear after
    // a reset.
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("GetBackBuffer", Args(swapChain, index, type));
    if (FAILED(hr)) return hr;
    if (!out || swapChain != 0 || index != 0) return state_->Refuse(D3DERR_INVALIDCALL);
    // The type is spelled out because backBuffer_ is a Surface pointer and out is an interface
    // pointer, from which the compiler could not deduce one common type.
    Hand<IDirect3DSurface9>(backBuffer_, out);
    return D3D_OK;
  }
  HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS*) override {
    return Unavailable("GetRasterStatus", Args(swapChain));
  }
  HRESULT SetDialogBoxMode(BOOL enable) override { return state_->Enter("SetDialogBoxMode", Args(enable)); }
  void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override {
    const HRESULT hr = state_->Enter("SetGammaRamp", Args(swapChain, flags));
    // The method returns nothing, so a failure rule shows its effect only in the log and in the
    // ramp staying unchanged.
    if (SUCCEEDED(hr) && ramp) s_.gammaRamp = *ramp;
  }
  void GetGammaRamp(UINT swapChain, D3DGAMMARAMP*) override {
    state_->Enter("GetGammaRamp", Args(swapChain));
  }
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** out, HANDLE* shared) override {
    // As in the other creators, the out pointer is cleared first, so the caller sees null after a
    // failure of either kind.
    if (out) *out = nullptr;
    const HRESULT hr =
        state_->Enter("CreateTexture", Args(width, height, levels, usage, format, pool, shared));
    if (FAILED(hr)) return hr;
    // A texture with a zero side is refused, while zero levels is valid and asks for the full
    // chain.
    if (!out || width == 0 || height == 0) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new Texture(state_, width, height, levels, usage, format, pool);
    return D3D_OK;
  }
  HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                              IDirect3DVolumeTexture9** out, HANDLE*) override {
    if (out) *out = nullptr;
    return Unavailable("CreateVolumeTexture");
  }
  HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9** out,
                            HANDLE*) override {
    if (out) *out = nullptr;
    return Unavailable("CreateCubeTexture");
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                             HANDLE* shared) override {
    if (out) *out = nullptr;
    // Usage, pool and shared handle are logged as given, but their combination is not judged; only
    // a missing out pointer or a length of 0 is refused.
    const HRESULT hr = state_->Enter("CreateVertexBuffer", Args(length, usage, fvf, pool, shared));
    if (FAILED(hr)) return hr;
    if (!out || length == 0) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new VertexBuffer(state_, "VB", length, usage, D3DFMT_VERTEXDATA, fvf, pool);
    return D3D_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** out, HANDLE* shared) override {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("CreateIndexBuffer", Args(length, usage, format, pool, shared));
    if (FAILED(hr)) return hr;
    if (!out || length == 0) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new IndexBuffer(state_, "IB", length, usage, format, 0, pool);
    return D3D_OK;
  }
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                             BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) override {
    // The requested multisampling, quality and lockable flag show up only in the log text. The
    // surface has one sample per pixel and can be locked whatever the flag says.
    return MakeSurface("CreateRenderTarget", Args(width, height, format, ms, quality, lockable, shared),
                       width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, out);
  }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** out,
                                    HANDLE* shared) override {
    return MakeSurface("CreateDepthStencilSurface", Args(width, height, format, ms, quality, discard, shared),
                       width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, out);
  }
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* rect, IDirect3DSurface9* destination,
                        const POINT* point) override {
    // This call, UpdateTexture, GetFrontBufferData, StretchRect and ColorFill are only logged; no
    // pixels move. A test that needs pixels in the destination has to write them itself.
    return state_->Enter("UpdateSurface", Args(source, rect, destination, point));
  }
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) override {
    return state_->Enter("UpdateTexture", Args(source, destination));
  }
  HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* destination) override {
    const HRESULT hr = state_->Enter("GetRenderTargetData", Args(target, destination));
    if (FAILED(hr)) return hr;
    // Of the device's copy calls this one moves pixels. As draws paint nothing, the result is what
    // was last written into the target through a lock, or zeros.
    return state_->Refuse(CopySurface(target, destination));
  }
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override {
    return state_->Enter("GetFrontBufferData", Args(swapChain, destination));
  }
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                      const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) override {
    return state_->Enter("StretchRect", Args(source, sourceRect, destination, destinationRect, filter));
  }
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override {
    return state_->Enter("ColorFill", Args(surface, rect, colour));
  }
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** out, HANDLE* shared) override {
    return MakeSurface("CreateOffscreenPlainSurface", Args(width, height, format, pool, shared), width,
                       height, format, 0, pool, out);
  }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override {
    const HRESULT hr = state_->Enter("SetRenderTarget", Args(index, target));
    if (FAILED(hr)) return hr;
    // There is a single render target slot, so an index other than 0 is refused.
    if (index != 0) return state_->Refuse(D3DERR_INVALIDCALL);
    renderTarget_ = target;
    return D3D_OK;
  }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("GetRenderTarget", Args(index));
    if (FAILED(hr)) return hr;
    if (!out || index != 0) return state_->Refuse(D3DERR_INVALIDCALL);
    // Null in renderTarget_ stands for the back buffer, which is the state after creation.
    Hand(renderTarget_ ? renderTarget_ : static_cast<IDirect3DSurface9*>(backBuffer_), out);
    return D3D_OK;
  }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
    const HRESULT hr = state_->Enter("SetDepthStencilSurface", Args(surface));
    if (SUCCEEDED(hr)) depthTarget_ = surface;
    return hr;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("GetDepthStencilSurface", "");
    if (FAILED(hr)) return hr;
    if (!out) return state_->Refuse(D3DERR_INVALIDCALL);
    // Falls back to the automatic depth surface. If the device was made without one, the result is
    // null and the call reports D3DERR_NOTFOUND.
    Hand(depthTarget_ ? depthTarget_ : static_cast<IDirect3DSurface9*>(depth_), out);
    return *out ? D3D_OK : state_->Refuse(D3DERR_NOTFOUND);
  }
  HRESULT BeginScene() override {
    const HRESULT hr = state_->Enter("BeginScene", "");
    if (FAILED(hr)) return hr;
    // Scenes cannot nest: a second BeginScene without EndScene is refused, and so is an EndScene
    // without a scene. The draw methods do not check the flag.
    if (s_.inScene) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.inScene = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    const HRESULT hr = state_->Enter("EndScene", "");
    if (FAILED(hr)) return hr;
    if (!s_.inScene) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.inScene = false;
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                DWORD stencil) override {
    return state_->Enter("Clear", Args(count, rects, flags, colour, z, stencil));
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) override {
    Call call;
    call.name = "SetTransform";
    call.args = Args(type);
    // The log entry carries the matrix itself, since the argument text holds only the transform's
    // type.
    if (matrix) call.matrix = *matrix;
    const HRESULT hr = state_->Enter(std::move(call));
    if (FAILED(hr)) return hr;
    if (!matrix) return state_->Refuse(D3DERR_INVALIDCALL);
    // Transforms without a slot, such as texture matrices, are logged and accepted but not stored;
    // GetTransform returns the identity for them.
    if (D3DMATRIX* slot = Transform(type)) *slot = *matrix;
    return D3D_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override {
    const HRESULT hr = state_->Enter("GetTransform", Args(type));
    if (FAILED(hr)) return hr;
    if (!matrix) return state_->Refuse(D3DERR_INVALIDCALL);
    const D3DMATRIX* slot = Transform(type);
    *matrix = slot ? *slot : IdentityMatrix();
    return D3D_OK;
  }
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX*) override {
    return state_->Enter("MultiplyTransform", Args(type));
  }
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
    const HRESULT hr = state_->Enter("SetViewport", "");
    if (SUCCEEDED(hr) && viewport) s_.viewport = *viewport;
    return hr;
  }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
    const HRESULT hr = state_->Enter("GetViewport", "");
    if (FAILED(hr)) return hr;
    if (!viewport) return state_->Refuse(D3DERR_INVALIDCALL);
    *viewport = s_.viewport;
    return D3D_OK;
  }
  HRESULT SetMaterial(const D3DMATERIAL9* material) override {
    const HRESULT hr = state_->Enter("SetMaterial", "");
    if (SUCCEEDED(hr) && material) s_.material = *material;
    return hr;
  }
  HRESULT GetMaterial(D3DMATERIAL9* material) override {
    const HRESULT hr = state_->Enter("GetMaterial", "");
    if (SUCCEEDED(hr) && material) *material = s_.material;
    return hr;
  }
  HRESULT SetLight(DWORD index, const D3DLIGHT9*) override { return state_->Enter("SetLight", Args(index)); }
  HRESULT GetLight(DWORD index, D3DLIGHT9*) override { return state_->Enter("GetLight", Args(index)); }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    return state_->Enter("LightEnable", Args(index, enable));
  }
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
    if (enable) *enable = FALSE;
    return state_->Enter("GetLightEnable", Args(index));
  }
  HRESULT SetClipPlane(DWORD index, const float*) override {
    return state_->Enter("SetClipPlane", Args(index));
  }
  HRESULT GetClipPlane(DWORD index, float*) override { return state_->Enter("GetClipPlane", Args(index)); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE type, DWORD value) override {
    const HRESULT hr = state_->Enter("SetRenderState", Args(type, value));
    if (FAILED(hr)) return hr;
    // The range comes from the array, which has 256 entries, so types 0 to 255 are stored, and a
    // larger one is refused instead of writing past the end.
    if (static_cast<DWORD>(type) >= s_.renderStates.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.renderStates[type] = value;
    return D3D_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) override {
    const HRESULT hr = state_->Enter("GetRenderState", Args(type));
    if (FAILED(hr)) return hr;
    if (!value || static_cast<DWORD>(type) >= s_.renderStates.size())
      return state_->Refuse(D3DERR_INVALIDCALL);
    *value = s_.renderStates[type];
    return D3D_OK;
  }
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9** out) override {
    if (out) *out = nullptr;
    return Unavailable("CreateStateBlock");
  }
  HRESULT BeginStateBlock() override { return Unavailable("BeginStateBlock"); }
  HRESULT EndStateBlock(IDirect3DStateBlock9** out) override {
    if (out) *out = nullptr;
    return Unavailable("EndStateBlock");
  }
  HRESULT SetClipStatus(const D3DCLIPSTATUS9*) override { return state_->Enter("SetClipStatus", ""); }
  HRESULT GetClipStatus(D3DCLIPSTATUS9*) override { return state_->Enter("GetClipStatus", ""); }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) override {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("GetTexture", Args(stage));
    if (FAILED(hr)) return hr;
    if (!out || stage >= s_.textures.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    // The getter adds a reference, which SetTexture does not, so the caller must release what it
    // receives here.
    Hand(s_.textures[stage], out);
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    const HRESULT hr = state_->Enter("SetTexture", Args(stage, texture));
    if (FAILED(hr)) return hr;
    // Checked against the slots of DeviceState; a stage beyond them is logged and refused, without
    // touching the bindings.
    if (stage >= s_.textures.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.textures[stage] = texture;
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
    const HRESULT hr = state_->Enter("GetTextureStageState", Args(stage, type));
    if (FAILED(hr)) return hr;
    // The highest texture stage state, D3DTSS_CONSTANT, is 32, hence 33 entries. These limits
    // index the arrays of DeviceState directly and must not exceed their dimensions.
    if (!value || stage >= 8 || static_cast<DWORD>(type) >= 33) return state_->Refuse(D3DERR_INVALIDCALL);
    *value = s_.textureStageStates[stage][type];
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    const HRESULT hr = state_->Enter("SetTextureStageState", Args(stage, type, value));
    if (FAILED(hr)) return hr;
    if (stage >= 8 || static_cast<DWORD>(type) >= 33) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.textureStageStates[stage][type] = value;
    return D3D_OK;
  }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
    const HRESULT hr = state_->Enter("GetSamplerState", Args(sampler, type));
    if (FAILED(hr)) return hr;
    // Sampler states end at D3DSAMP_DMAPOFFSET, which is 13, hence 14 entries. Here too the limits
    // must fit the arrays of DeviceState.
    if (!value || sampler >= 8 || static_cast<DWORD>(type) >= 14) return state_->Refuse(D3DERR_INVALIDCALL);
    *value = s_.samplerStates[sampler][type];
    return D3D_OK;
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    const HRESULT hr = state_->Enter("SetSamplerState", Args(sampler, type, value));
    if (FAILED(hr)) return hr;
    if (sampler >= 8 || static_cast<DWORD>(type) >= 14) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.samplerStates[sampler][type] = value;
    return D3D_OK;
  }
  HRESULT ValidateDevice(DWORD* passes) override {
    if (passes) *passes = 1;
    return state_->Enter("ValidateDevice", "");
  }
  HRESULT SetPaletteEntries(UINT number, const PALETTEENTRY*) override {
    return state_->Enter("SetPaletteEntries", Args(number));
  }
  HRESULT GetPaletteEntries(UINT number, PALETTEENTRY*) override {
    return state_->Enter("GetPaletteEntries", Args(number));
  }
  HRESULT SetCurrentTexturePalette(UINT number) override {
    return state_->Enter("SetCurrentTexturePalette", Args(number));
  }
  HRESULT GetCurrentTexturePalette(UINT* number) override {
    if (number) *number = 0;
    return state_->Enter("GetCurrentTexturePalette", "");
  }
  HRESULT SetScissorRect(const RECT* rect) override {
    // The edges are logged as numbers, because a plain pointer would appear only as ptr. A
    // rectangle from 0,0 to 640,480 gives 0,0,640,480.
    const HRESULT hr =
        state_->Enter("SetScissorRect",
                      rect ? Args(rect->left, rect->top, rect->right, rect->bottom) : std::string("null"));
    if (SUCCEEDED(hr) && rect) scissor_ = *rect;
    return hr;
  }
  HRESULT GetScissorRect(RECT* rect) override {
    const HRESULT hr = state_->Enter("GetScissorRect", "");
    if (SUCCEEDED(hr) && rect) *rect = scissor_;
    return hr;
  }
  HRESULT SetSoftwareVertexProcessing(BOOL software) override {
    const HRESULT hr = state_->Enter("SetSoftwareVertexProcessing", Args(software));
    if (SUCCEEDED(hr)) s_.softwareVertexProcessing = software;
    return hr;
  }
  BOOL GetSoftwareVertexProcessing() override { return s_.softwareVertexProcessing; }
  HRESULT SetNPatchMode(float segments) override { return state_->Enter("SetNPatchMode", Args(segments)); }
  float GetNPatchMode() override { return 0.0f; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    const HRESULT hr = state_->Enter("DrawPrimitive", Args(type, start, count));
    // Must come after Enter, as the record refers to the newest log entry. The draw is recorded
    // even when a rule makes the call fail, so a test that counts draws should look at the call's
    // result too.
    RecordDraw(type, start, VerticesOf(type, count));
    return hr;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices, UINT start,
                               UINT count) override {
    const HRESULT hr = state_->Enter("DrawIndexedPrimitive", Args(type, base, minIndex, vertices, start, count));
    // Records the vertex range named by the call, without reading the indices. The addition is
    // modulo 2^32, so a negative base works out: base -4 with minIndex 10 starts at vertex 6.
    RecordDraw(type, UINT(base) + minIndex, vertices);
    return hr;
  }
  // Vertices needed for a number of primitives: 2 triangles take 6 as a list and 4 as a strip or
  // fan, and 3 lines take 6 as a list and 4 as a strip. A point list falls to the default, one
  // vertex each.
  static UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
      case D3DPT_LINELIST:
        return primitives * 2;
      case D3DPT_LINESTRIP:
        return primitives + 1;
      case D3DPT_TRIANGLELIST:
        return primitives * 3;
      case D3DPT_TRIANGLESTRIP:
      case D3DPT_TRIANGLEFAN:
        return primitives + 2;
      default:
        return primitives;
    }
  }
  void RecordDraw(D3DPRIMITIVETYPE type, UINT first, UINT count) {
    Draw draw;
    // The index of the call logged just before; hence no other call may be logged between the
    // draw's Enter and this point.
    draw.call = state_->calls.size() - 1;
    draw.type = type;
    draw.stride = s_.strides[0];
    // Takes a copy of the buffer as it is now, so later locks that overwrite the buffer do not
    // alter the record. The buffer is found through the registry; with none bound the copy is
    // empty.
    const std::vector<uint8_t> bytes = BufferBytes(s_.streams[0]);
    // With a stride of 20, first vertex 4 and 6 vertices, the range is bytes 80 to 200. If the
    // stride is 0 or the range runs past the buffer, the vertices are left empty, but the draw is
    // still recorded.
    const size_t from = size_t(first) * draw.stride, to = from + size_t(count) * draw.stride;
    if (draw.stride != 0 && to <= bytes.size()) draw.vertices.assign(bytes.begin() + from, bytes.begin() + to);
    // The texture of stage 0 by its label at this moment, or null when none is bound.
    draw.texture = Arg(static_cast<const void*>(s_.textures[0]));
    state_->draws.push_back(std::move(draw));
  }
  void RecordDrawUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    Draw draw;
    draw.call = state_->calls.size() - 1;
    draw.type = type;
    draw.stride = stride;
    if (data) {
      const auto* bytes = static_cast<const uint8_t*>(data);
      // The caller's memory is copied in full, so it must hold count times stride bytes; it need
      // not outlive the call.
      draw.vertices.assign(bytes, bytes + size_t(count) * stride);
    }
    draw.texture = Arg(static_cast<const void*>(s_.textures[0]));
    state_->draws.push_back(std::move(draw));
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override {
    const HRESULT hr = state_->Enter("DrawPrimitiveUP", Args(type, count, data, stride));
    RecordDrawUP(type, VerticesOf(type, count), data, stride);
    // Direct3D 9 leaves stream 0 unset after a draw from user memory. Doing the same here exposes
    // code that draws from a buffer again without binding it first.
    s_.streams[0] = nullptr;
    s_.strides[0] = 0;
    return hr;
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertices, UINT count,
                                 const void* indices, D3DFORMAT format, const void* data,
                                 UINT stride) override {
    const HRESULT hr = state_->Enter("DrawIndexedPrimitiveUP",
                                     Args(type, minIndex, vertices, count, indices, format, data, stride));
    // The indexed form unbinds the index buffer as well as stream 0, so both have to be set again
    // before the next buffered draw.
    s_.streams[0] = nullptr;
    s_.strides[0] = 0;
    s_.indices = nullptr;
    return hr;
  }
  HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*,
                          DWORD) override {
    return Unavailable("ProcessVertices");
  }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** out) override {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("CreateVertexDeclaration", Args(elements));
    if (FAILED(hr)) return hr;
    if (!elements || !out) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new Declaration(state_, elements);
    return D3D_OK;
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    const HRESULT hr = state_->Enter("SetVertexDeclaration", Args(declaration));
    if (SUCCEEDED(hr)) {
      // Declaration and FVF exclude each other: setting one clears the other, so the state shows
      // which of them is in force. GetFVF returns 0 after a declaration has been set.
      s_.declaration = declaration;
      s_.fvf = 0;
    }
    return hr;
  }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    Hand(s_.declaration, out);
    return state_->Enter("GetVertexDeclaration", "");
  }
  HRESULT SetFVF(DWORD fvf) override {
    const HRESULT hr = state_->Enter("SetFVF", Args(fvf));
    if (SUCCEEDED(hr)) {
      s_.fvf = fvf;
      s_.declaration = nullptr;
    }
    return hr;
  }
  HRESULT GetFVF(DWORD* fvf) override {
    const HRESULT hr = state_->Enter("GetFVF", "");
    if (FAILED(hr)) return hr;
    if (!fvf) return state_->Refuse(D3DERR_INVALIDCALL);
    *fvf = s_.fvf;
    return D3D_OK;
  }
  HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9** out) override {
    if (out) *out = nullptr;
    return Unavailable("CreateVertexShader");
  }
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    const HRESULT hr = state_->Enter("SetVertexShader", Args(shader));
    if (SUCCEEDED(hr)) vertexShader_ = shader;
    return hr;
  }
  HRESULT GetVertexShader(IDirect3DVertexShader9** out) override {
    if (out) *out = vertexShader_;
    return state_->Enter("GetVertexShader", "");
  }
  HRESULT SetVertexShaderConstantF(UINT start, const float*, UINT count) override {
    return state_->Enter("SetVertexShaderConstantF", Args(start, count));
  }
  HRESULT GetVertexShaderConstantF(UINT start, float*, UINT count) override {
    return state_->Enter("GetVertexShaderConstantF", Args(start, count));
  }
  HRESULT SetVertexShaderConstantI(UINT start, const int*, UINT count) override {
    return state_->Enter("SetVertexShaderConstantI", Args(start, count));
  }
  HRESULT GetVertexShaderConstantI(UINT start, int*, UINT count) override {
    return state_->Enter("GetVertexShaderConstantI", Args(start, count));
  }
  HRESULT SetVertexShaderConstantB(UINT start, const BOOL*, UINT count) override {
    return state_->Enter("SetVertexShaderConstantB", Args(start, count));
  }
  HRESULT GetVertexShaderConstantB(UINT start, BOOL*, UINT count) override {
    return state_->Enter("GetVertexShaderConstantB", Args(start, count));
  }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
    const HRESULT hr = state_->Enter("SetStreamSource", Args(stream, buffer, offset, stride));
    if (FAILED(hr)) return hr;
    // The binding is remembered for each stream, but the recorded draws take their vertices from
    // stream 0.
    if (stream >= s_.streams.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    s_.streams[stream] = buffer;
    s_.strides[stream] = stride;
    return D3D_OK;
  }
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) override {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter("GetStreamSource", Args(stream));
    if (FAILED(hr)) return hr;
    if (!out || stream >= s_.streams.size()) return state_->Refuse(D3DERR_INVALIDCALL);
    Hand(s_.streams[stream], out);
    if (offset) *offset = 0;
    if (stride) *stride = s_.strides[stream];
    return D3D_OK;
  }
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override {
    return state_->Enter("SetStreamSourceFreq", Args(stream, setting));
  }
  HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) override {
    if (setting) *setting = 1;
    return state_->Enter("GetStreamSourceFreq", Args(stream));
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override {
    const HRESULT hr = state_->Enter("SetIndices", Args(indices));
    if (SUCCEEDED(hr)) s_.indices = indices;
    return hr;
  }
  HRESULT GetIndices(IDirect3DIndexBuffer9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    Hand(s_.indices, out);
    return state_->Enter("GetIndices", "");
  }
  HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9** out) override {
    if (out) *out = nullptr;
    return Unavailable("CreatePixelShader");
  }
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    const HRESULT hr = state_->Enter("SetPixelShader", Args(shader));
    if (SUCCEEDED(hr)) pixelShader_ = shader;
    return hr;
  }
  HRESULT GetPixelShader(IDirect3DPixelShader9** out) override {
    if (out) *out = pixelShader_;
    return state_->Enter("GetPixelShader", "");
  }
  HRESULT SetPixelShaderConstantF(UINT start, const float*, UINT count) override {
    return state_->Enter("SetPixelShaderConstantF", Args(start, count));
  }
  HRESULT GetPixelShaderConstantF(UINT start, float*, UINT count) override {
    return state_->Enter("GetPixelShaderConstantF", Args(start, count));
  }
  HRESULT SetPixelShaderConstantI(UINT start, const int*, UINT count) override {
    return state_->Enter("SetPixelShaderConstantI", Args(start, count));
  }
  HRESULT GetPixelShaderConstantI(UINT start, int*, UINT count) override {
    return state_->Enter("GetPixelShaderConstantI", Args(start, count));
  }
  HRESULT SetPixelShaderConstantB(UINT start, const BOOL*, UINT count) override {
    return state_->Enter("SetPixelShaderConstantB", Args(start, count));
  }
  HRESULT GetPixelShaderConstantB(UINT start, BOOL*, UINT count) override {
    return state_->Enter("GetPixelShaderConstantB", Args(start, count));
  }
  HRESULT DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override {
    return Unavailable("DrawRectPatch");
  }
  HRESULT DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override {
    return Unavailable("DrawTriPatch");
  }
  HRESULT DeletePatch(UINT) override { return Unavailable("DeletePatch"); }
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) override {
    if (out) *out = nullptr;
    // Clearing the out pointer and refusing the query lets a test see how code copes without query
    // support.
    return Unavailable("CreateQuery", Args(type));
  }

  // ---- IDirect3DDevice9Ex
  HRESULT SetConvolutionMonoKernel(UINT, UINT, float*, float*) override {
    return Unavailable("SetConvolutionMonoKernel");
  }
  HRESULT ComposeRects(IDirect3DSurface9*, IDirect3DSurface9*, IDirect3DVertexBuffer9*, UINT,
                       IDirect3DVertexBuffer9*, D3DCOMPOSERECTSOP, int, int) override {
    return Unavailable("ComposeRects");
  }
  HRESULT PresentEx(const RECT* source, const RECT* destination, HWND window, const RGNDATA* dirty,
                    DWORD) override {
    return LogPresent("PresentEx", source, destination, window, dirty);
  }
  HRESULT GetGPUThreadPriority(INT* priority) override {
    if (priority) *priority = 0;
    return state_->Enter("GetGPUThreadPriority", "");
  }
  HRESULT SetGPUThreadPriority(INT priority) override {
    return state_->Enter("SetGPUThreadPriority", Args(priority));
  }
  HRESULT WaitForVBlank(UINT swapChain) override { return state_->Enter("WaitForVBlank", Args(swapChain)); }
  HRESULT CheckResourceResidency(IDirect3DResource9**, UINT32 count) override {
    return state_->Enter("CheckResourceResidency", Args(count));
  }
  HRESULT SetMaximumFrameLatency(UINT latency) override {
    return state_->Enter("SetMaximumFrameLatency", Args(latency));
  }
  HRESULT GetMaximumFrameLatency(UINT* latency) override {
    if (latency) *latency = 3;
    return state_->Enter("GetMaximumFrameLatency", "");
  }
  HRESULT CheckDeviceState(HWND window) override { return state_->Enter("CheckDeviceState", Args(window)); }
  HRESULT CreateRenderTargetEx(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** out, HANDLE* shared,
                               DWORD usage) override {
    return MakeSurface("CreateRenderTargetEx",
                       Args(width, height, format, ms, quality, lockable, shared, usage), width, height,
                       format, D3DUSAGE_RENDERTARGET | usage, D3DPOOL_DEFAULT, out);
  }
  HRESULT CreateOffscreenPlainSurfaceEx(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out, HANDLE* shared, DWORD usage) override {
    return MakeSurface("CreateOffscreenPlainSurfaceEx", Args(width, height, format, pool, shared, usage),
                       width, height, format, usage, pool, out);
  }
  HRESULT CreateDepthStencilSurfaceEx(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** out, HANDLE* shared,
                                      DWORD usage) override {
    return MakeSurface("CreateDepthStencilSurfaceEx",
                       Args(width, height, format, ms, quality, discard, shared, usage), width, height,
                       format, D3DUSAGE_DEPTHSTENCIL | usage, D3DPOOL_DEFAULT, out);
  }
  HRESULT ResetEx(D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* mode) override {
    return Reset(pp, mode, "ResetEx");
  }
  HRESULT GetDisplayModeEx(UINT swapChain, D3DDISPLAYMODEEX* mode, D3DDISPLAYROTATION* rotation) override {
    const HRESULT hr = state_->Enter("GetDisplayModeEx", Args(swapChain));
    if (FAILED(hr)) return hr;
    // The caller must have set Size before the call, as the Ex interface requires. The whole
    // structure is then overwritten, Size included, from the configured mode.
    if (!mode || mode->Size != sizeof(D3DDISPLAYMODEEX)) return state_->Refuse(D3DERR_INVALIDCALL);
    *mode = state_->mode;
    if (rotation) *rotation = D3DDISPLAYROTATION_IDENTITY;
    return D3D_OK;
  }

 private:
  // For features the fake does not offer. The attempt is logged, and a failure rule can still
  // choose another error; otherwise the result is D3DERR_NOTAVAILABLE.
  HRESULT Unavailable(const char* name, std::string args = "") {
    const HRESULT hr = state_->Enter(name, std::move(args));
    return FAILED(hr) ? hr : state_->Refuse(D3DERR_NOTAVAILABLE);
  }
  HRESULT LogPresent(const char* name, const RECT* source, const RECT* destination, HWND window,
                     const RGNDATA* dirty) {
    // Shared by Present and PresentEx. The rectangles are copied into the entry because the
    // argument text shows them only as ptr or null.
    Call call;
    call.name = name;
    call.args = Args(source, destination, window, dirty);
    if (source) call.source = *source;
    if (destination) call.destination = *destination;
    return state_->Enter(std::move(call));
  }
  // The common body of the surface creators. The caller passes the finished argument text, since
  // the argument lists differ, together with the usage and pool that the surface will report in
  // GetDesc.
  HRESULT MakeSurface(const char* name, std::string args, UINT width, UINT height, D3DFORMAT format,
                      DWORD usage, D3DPOOL pool, IDirect3DSurface9** out) {
    if (out) *out = nullptr;
    const HRESULT hr = state_->Enter(name, std::move(args));
    if (FAILED(hr)) return hr;
    if (!out || width == 0 || height == 0) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new Surface(state_, width, height, format, usage, pool);
    return D3D_OK;
  }
  // Finds the stored matrix for a transform, or null if that one is not kept. D3DTS_WORLD is a
  // macro that casts a number and not an enumerator, so it is compared under default instead of
  // having a case.
  D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE type) {
    switch (type) {
      case D3DTS_VIEW:
        return &s_.view;
      case D3DTS_PROJECTION:
        return &s_.projection;
      default:
        return type == D3DTS_WORLD ? &s_.world : nullptr;
    }
  }

  IDirect3D9Ex* factory_;
  HWND window_;
  DWORD behaviour_;
  D3DPRESENT_PARAMETERS pp_{};
  DeviceState s_;
  // The device owns one reference on each of these two surfaces; the pointers below them are
  // bindings for which it owns none.
  Surface* backBuffer_ = nullptr;
  Surface* depth_ = nullptr;
  IDirect3DSurface9* renderTarget_ = nullptr;
  IDirect3DSurface9* depthTarget_ = nullptr;
  IDirect3DVertexShader9* vertexShader_ = nullptr;
  IDirect3DPixelShader9* pixelShader_ = nullptr;
  RECT scissor_{};
};

namespace {

// Stands behind GetDevice of all resources. The answer is the scenario's current device with a
// reference added, or D3DERR_INVALIDCALL with null once that device is gone. The call is not
// logged.
HRESULT DeviceOf(const std::shared_ptr<State>& state, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!state->device) return D3DERR_INVALIDCALL;
  IDirect3DDevice9* device = state->device;
  Hand(device, out);
  return D3D_OK;
}

// Can be defined only now that Device is complete; the three definitions below have the same
// reason for their place.
template <typename Interface, typename Desc, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, Desc, kType>::GetDevice(IDirect3DDevice9** out) {
  return DeviceOf(state_, out);
}

}  // namespace

HRESULT Surface::GetDevice(IDirect3DDevice9** out) {
  return DeviceOf(state_, out);
}
HRESULT Texture::GetDevice(IDirect3DDevice9** out) {
  return DeviceOf(state_, out);
}
HRESULT Declaration::GetDevice(IDirect3DDevice9** out) {
  return DeviceOf(state_, out);
}

// ---- the factory ------------------------------------------------------------------------------------

namespace {

// The fake IDirect3D9Ex with a single adapter and a single display mode. Its answers come from the
// State, so what a test changes through Fake is seen by the next query.
class Factory final : public IDirect3D9Ex, public FakeObject {
 public:
  explicit Factory(std::shared_ptr<State> state) : FakeObject(std::move(state), "D3D") {
    Register(static_cast<IDirect3D9Ex*>(this));
  }

  FAKE_UNKNOWN

  HRESULT RegisterSoftwareDevice(void*) override {
    const HRESULT hr = state_->Enter("RegisterSoftwareDevice", "");
    return FAILED(hr) ? hr : state_->Refuse(D3DERR_NOTAVAILABLE);
  }
  UINT GetAdapterCount() override {
    state_->Enter("GetAdapterCount", "");
    return 1;
  }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override {
    const HRESULT hr = state_->Enter("GetAdapterIdentifier", Args(adapter, flags));
    if (FAILED(hr)) return hr;
    if (!identifier || adapter != 0) return state_->Refuse(D3DERR_INVALIDCALL);
    *identifier = state_->identifier;
    return D3D_OK;
  }
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    state_->Enter("GetAdapterModeCount", Args(adapter, format));
    // The one mode is offered only in its own format, and EnumAdapterModes applies the same test,
    // so count and enumeration agree.
    return format == state_->mode.Format ? 1 : 0;
  }
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override {
    const HRESULT hr = state_->Enter("EnumAdapterModes", Args(adapter, format, index));
    if (FAILED(hr)) return hr;
    if (!mode || index != 0 || format != state_->mode.Format) return state_->Refuse(D3DERR_INVALIDCALL);
    *mode = {state_->mode.Width, state_->mode.Height, state_->mode.RefreshRate, state_->mode.Format};
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    const HRESULT hr = state_->Enter("GetAdapterDisplayMode", Args(adapter));
    if (FAILED(hr)) return hr;
    if (!mode) return state_->Refuse(D3DERR_INVALIDCALL);
    *mode = {state_->mode.Width, state_->mode.Height, state_->mode.RefreshRate, state_->mode.Format};
    return D3D_OK;
  }
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back,
                          BOOL windowed) override {
    // Accepts each combination unless a failure rule says otherwise; a test that wants a refusal
    // uses Fail with this name.
    return state_->Enter("CheckDeviceType", Args(adapter, type, display, back, windowed));
  }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resource, D3DFORMAT format) override {
    const HRESULT hr =
        state_->Enter("CheckDeviceFormat", Args(adapter, type, adapterFormat, usage, resource, format));
    if (FAILED(hr)) return hr;
    // Only the checked format counts. With D24S8 in the set, a query for it is refused whatever
    // adapter format, usage or resource type goes with it.
    return state_->unavailableFormats.count(format) ? state_->Refuse(D3DERR_NOTAVAILABLE) : D3D_OK;
  }
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE samples, DWORD* quality) override {
    // The number of quality levels is 0 unless the type is accepted, and then 1. No multisampling
    // is accepted even while the set is empty.
    if (quality) *quality = 0;
    const HRESULT hr =
        state_->Enter("CheckDeviceMultiSampleType", Args(adapter, type, format, windowed, samples, quality));
    if (FAILED(hr)) return hr;
    if (samples != D3DMULTISAMPLE_NONE && !state_->multisampleTypes.count(samples))
      return state_->Refuse(D3DERR_NOTAVAILABLE);
    if (quality) *quality = 1;
    return D3D_OK;
  }
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT target,
                                 D3DFORMAT depth) override {
    return state_->Enter("CheckDepthStencilMatch", Args(adapter, type, adapterFormat, target, depth));
  }
  HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                      D3DFORMAT target) override {
    return state_->Enter("CheckDeviceFormatConversion", Args(adapter, type, source, target));
  }
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    const HRESULT hr = state_->Enter("GetDeviceCaps", Args(adapter, type));
    if (FAILED(hr)) return hr;
    if (!caps) return state_->Refuse(D3DERR_INVALIDCALL);
    *caps = state_->factoryCaps;
    return D3D_OK;
  }
  HMONITOR GetAdapterMonitor(UINT adapter) override {
    state_->Enter("GetAdapterMonitor", Args(adapter));
    return nullptr;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** out) override {
    // The shared body writes an IDirect3DDevice9Ex pointer, and a pointer to that type does not
    // convert to the plain interface's out parameter, so a local takes it first.
    IDirect3DDevice9Ex* device = nullptr;
    const HRESULT hr = Create("CreateDevice", adapter, type, window, behaviour, pp, nullptr, &device);
    if (out) *out = device;
    return hr;
  }
  UINT GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER*) override {
    state_->Enter("GetAdapterModeCountEx", Args(adapter));
    return 1;
  }
  HRESULT EnumAdapterModesEx(UINT adapter, const D3DDISPLAYMODEFILTER*, UINT index,
                             D3DDISPLAYMODEEX* mode) override {
    const HRESULT hr = state_->Enter("EnumAdapterModesEx", Args(adapter, index));
    if (FAILED(hr)) return hr;
    if (!mode || index != 0) return state_->Refuse(D3DERR_INVALIDCALL);
    *mode = state_->mode;
    return D3D_OK;
  }
  HRESULT GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* mode,
                                  D3DDISPLAYROTATION* rotation) override {
    const HRESULT hr =
        state_->Enter("GetAdapterDisplayModeEx", Args(adapter, mode ? mode->Size : 0u, rotation));
    if (FAILED(hr)) return hr;
    if (!mode || mode->Size != sizeof(D3DDISPLAYMODEEX)) return state_->Refuse(D3DERR_INVALIDCALL);
    *mode = state_->mode;
    if (rotation) *rotation = D3DDISPLAYROTATION_IDENTITY;
    return D3D_OK;
  }
  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* mode,
                         IDirect3DDevice9Ex** out) override {
    return Create("CreateDeviceEx", adapter, type, window, behaviour, pp, mode, out);
  }
  HRESULT GetAdapterLUID(UINT adapter, LUID*) override {
    const HRESULT hr = state_->Enter("GetAdapterLUID", Args(adapter));
    return FAILED(hr) ? hr : state_->Refuse(D3DERR_NOTAVAILABLE);
  }

 private:
  HRESULT Create(const char* name, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                 D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* mode, IDirect3DDevice9Ex** out) {
    if (out) *out = nullptr;
    // Records the presentation and mode as requested, before the device replaces zeros with real
    // values. The filled-in version is found in the device's presentation().
    Call call;
    call.name = name;
    call.args = Args(adapter, type, window, behaviour, pp, mode);
    if (pp) call.presentation = *pp;
    if (mode) call.displayMode = *mode;
    const HRESULT hr = state_->Enter(std::move(call));
    if (FAILED(hr)) return hr;
    // The missing presentation is refused after logging, and before a Device is made that would
    // read it.
    if (!out || !pp) return state_->Refuse(D3DERR_INVALIDCALL);
    *out = new Device(state_, this, window, behaviour, *pp);
    return D3D_OK;
  }
};

// The published defaults of the render states the engine touches.
std::array<DWORD, 256> PublishedRenderStates() {
  // States not listed below stay 0, which is also the FALSE default of switches such as alpha
  // blending and alpha testing.
  std::array<DWORD, 256> s{};
  // Some render states hold a float in their DWORD. The bits are copied, not converted: 1.0f
  // becomes 0x3F800000, where a cast would store 1.
  const auto f = [](float v) {
    DWORD bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
  };
  s[D3DRS_ZENABLE] = D3DZB_TRUE;
  s[D3DRS_FILLMODE] = D3DFILL_SOLID;
  s[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  s[D3DRS_ZWRITEENABLE] = TRUE;
  s[D3DRS_LASTPIXEL] = TRUE;
  s[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  s[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  s[D3DRS_CULLMODE] = D3DCULL_CCW;
  s[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  s[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  s[D3DRS_FOGEND] = f(1.0f);
  s[D3DRS_FOGDENSITY] = f(1.0f);
  s[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  s[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  s[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  s[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  s[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  s[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  s[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  s[D3DRS_CLIPPING] = TRUE;
  s[D3DRS_LIGHTING] = TRUE;
  s[D3DRS_COLORVERTEX] = TRUE;
  s[D3DRS_LOCALVIEWER] = TRUE;
  s[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  s[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  s[D3DRS_POINTSIZE] = f(1.0f);
  s[D3DRS_POINTSIZE_MIN] = f(1.0f);
  s[D3DRS_POINTSCALE_A] = f(1.0f);
  s[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  s[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  s[D3DRS_POINTSIZE_MAX] = f(64.0f);
  // One bit for each of red, green, blue and alpha, so all four channels are written.
  s[D3DRS_COLORWRITEENABLE] = 0xF;
  s[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  s[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
  s[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
  s[D3DRS_COLORWRITEENABLE1] = 0xF;
  s[D3DRS_COLORWRITEENABLE2] = 0xF;
  s[D3DRS_COLORWRITEENABLE3] = 0xF;
  s[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  s[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  s[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  s[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  return s;
}

D3DCAPS9 DefaultCaps() {
  D3DCAPS9 caps;
  // Fields not set below read 0, that is, not supported. A test that needs another capability sets
  // it through factoryCaps() or deviceCaps().
  std::memset(&caps, 0, sizeof caps);
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                              D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                              D3DVTXPCAPS_LOCALVIEWER;
  // Only reported: CreateTexture does not enforce this limit, so a test of it has to look at the
  // logged sizes.
  caps.MaxTextureWidth = 4096;
  caps.MaxTextureHeight = 4096;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                           D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFPOINT |
                           D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC |
                           D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
  caps.TextureAddressCaps =
      D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
  caps.MaxAnisotropy = 16;
  // The macro builds the usual version token, 0xFFFE0200 here and 0xFFFF0200 for pixel shaders,
  // which is the form code compares against.
  caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
  caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
  return caps;
}

}  // namespace

// ---- Fake -------------------------------------------------------------------------------------------

Fake::Fake() : state_(std::make_shared<State>()) {
  // The format is a fixed %s and the length that of the field, so the text is cut to fit and stays
  // terminated if someone makes it longer.
  std::snprintf(state_->identifier.Driver, sizeof state_->identifier.Driver, "%s", "fake_d3d9");
  std::snprintf(state_->identifier.Description, sizeof state_->identifier.Description, "%s",
                "recording Direct3D 9Ex device");
  // Size is set here because the display mode getters copy the whole structure to the caller. A
  // test that replaces the mode must keep Size correct.
  state_->mode = {sizeof(D3DDISPLAYMODEEX), 1024, 768, 60, D3DFMT_X8R8G8B8, D3DSCANLINEORDERING_PROGRESSIVE};
  state_->factoryCaps = DefaultCaps();
  state_->deviceCaps = DefaultCaps();
  state_->defaults = PublishedRenderStates();
  // Arms the wrapped entry point last, when the State is complete. A second Fake takes over from
  // the first for factories created from then on.
  g_armed = state_;
}

Fake::~Fake() {
  // Disarms only if this is still the armed scenario, so the end of an older Fake does not cut off
  // a newer one. Objects that remain keep the State alive.
  if (g_armed == state_) g_armed.reset();
}

D3DADAPTER_IDENTIFIER9& Fake::identifier() {
  return state_->identifier;
}
D3DDISPLAYMODEEX& Fake::displayMode() {
  // Read live by the queries, but copied by the device for its back buffer size; an existing
  // device picks up a change at its next reset, and only where the request has zeros.
  return state_->mode;
}
D3DCAPS9& Fake::factoryCaps() {
  return state_->factoryCaps;
}
D3DCAPS9& Fake::deviceCaps() {
  return state_->deviceCaps;
}
std::set<D3DFORMAT>& Fake::unavailableFormats() {
  return state_->unavailableFormats;
}
std::set<D3DMULTISAMPLE_TYPE>& Fake::multisampleTypes() {
  return state_->multisampleTypes;
}
UINT& Fake::textureMemory() {
  return state_->textureMemory;
}
HRESULT& Fake::cooperativeLevel() {
  return state_->cooperativeLevel;
}
// Set these before the device is created or reset, because the device works on a copy.
std::array<DWORD, 256>& Fake::defaultRenderStates() {
  return state_->defaults;
}

void Fake::Fail(const std::string& name, HRESULT hr, Times times, int skip) {
  // Rules add up and do not replace one another. Two one-time rules for Present give the first
  // result to the first call and the second result to the next. A lasting rule without skip hides
  // those added after it for the same name.
  state_->rules.push_back({name, hr, times, skip});
}

void Fake::ClearFailures() {
  state_->rules.clear();
}

const std::vector<Call>& Fake::calls() const {
  // Refers to the live list: further calls may move its elements, so do not keep a reference to a
  // single Call across them.
  return state_->calls;
}

std::vector<std::string> Fake::Since(size_t mark, const std::set<std::string>& names) const {
  std::vector<std::string> texts;
  // The mark is the log's length noted earlier. A mark beyond the end, as after ClearCalls, gives
  // an empty list.
  for (size_t i = mark; i < state_->calls.size(); ++i) {
    const Call& call = state_->calls[i];
    // An empty set takes all calls. Names must equal the logged name in full, TEX1.LockRect for a
    // texture; unlike in Fail, the bare method does not match.
    if (names.empty() || names.count(call.name)) texts.push_back(call.Text());
  }
  return texts;
}

size_t Fake::Count(const std::string& name) const {
  size_t count = 0;
  // Adds 1 for each equal name, with failed calls included. The full logged name is needed here as
  // well.
  for (const Call& call : state_->calls) count += call.name == name;
  return count;
}

void Fake::ClearCalls() {
  // Both lists go together, since a Draw's index would otherwise point at the wrong call. Failure
  // rules, labels and the live count are kept.
  state_->calls.clear();
  state_->draws.clear();
}

const std::vector<Draw>& Fake::draws() const {
  return state_->draws;
}

FakeDevice* Fake::device() const {
  // Null before a device is created and after its last release. The pointer carries no reference.
  return state_->device;
}

int Fake::LiveObjects() const {
  // Comes back to 0 when the code under test has released all it took, which makes it a leak
  // check.
  return state_->live;
}

std::string Fake::Label(const void* object) {
  return Arg(object);
}

// The pointer must be the interface pointer the code under test holds. The result is a copy of the
// buffer's present content, and empty for null, for a released buffer or for an object of another
// kind.
std::vector<uint8_t> BufferBytes(const void* buffer) {
  auto it = Registry().find(buffer);
  if (it == Registry().end()) return {};
  if (auto* vb = dynamic_cast<VertexBuffer*>(it->second)) return vb->bytes_;
  if (auto* ib = dynamic_cast<IndexBuffer*>(it->second)) return ib->bytes_;
  return {};
}

std::vector<DWORD> BufferLockFlags(const void* buffer) {
  auto it = Registry().find(buffer);
  if (it == Registry().end()) return {};
  // Vertex and index buffers are separate instances of the template without a common buffer base,
  // so each has to be tried by itself.
  if (auto* vb = dynamic_cast<VertexBuffer*>(it->second)) return vb->lockFlags_;
  if (auto* ib = dynamic_cast<IndexBuffer*>(it->second)) return ib->lockFlags_;
  return {};
}

}  // namespace nerim::test::d3d9fake

// ---- the factory entry point, wrapped at link time --------------------------------------------------

extern "C" HRESULT __real_Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** out);

extern "C" HRESULT __wrap_Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** out) {
  using namespace nerim::test::d3d9fake;
  // With the linker's wrap option, calls to Direct3DCreate9Ex land here, and the __real_ name
  // reaches the system's function. Without a living Fake the call goes straight through and
  // nothing is logged.
  if (!g_armed) return __real_Direct3DCreate9Ex(sdkVersion, out);
  if (out) *out = nullptr;
  // Logged in the scenario like other calls, so a rule named Direct3DCreate9Ex can play a system
  // without Direct3D 9Ex.
  const HRESULT hr = g_armed->Enter("Direct3DCreate9Ex", Args(sdkVersion));
  if (FAILED(hr)) return hr;
  // Success hands the caller the factory's first reference; a wrong SDK version or a missing out
  // pointer is refused with no object made.
  if (!out || sdkVersion != D3D_SDK_VERSION) return g_armed->Refuse(D3DERR_INVALIDCALL);
  *out = new Factory(g_armed);
  return D3D_OK;
}
