// The Direct3D 9 resource wrappers and Wrap, which keeps one wrapper per bridge resource per device.
#include "Nerim9Resources.h"

#include <cstring>
#include <typeinfo>

namespace nerim::d3d9::front {

// Teardown runs in a fixed order: leave the map, drop the bridge resource, then drop the device.
// The inner block ends the lock before device->Release(), since that call may delete the device
// and the mutex with it.
ResourceBase::~ResourceBase() {
  {
    std::lock_guard<std::mutex> lock(device->wrappersMutex);
    // A newer wrapper may already stand for the resource (see Wrap); leave its entry alone.
    auto it = device->wrappers.find(resource);
    // Erasing by key alone would drop the newer wrapper's entry, and the next Wrap would make a
    // third object for a resource the application already holds.
    if (it != device->wrappers.end() && it->second == this) {
      device->wrappers.erase(it);
    }
  }
  // Released after the map entry is gone: until then the held reference keeps the resource's
  // address from being reused as the key of another resource.
  bridge::Release(resource);
  device->Release();
}

namespace {

// The plain casts work only while the bridge uses Direct3D 9's own numbers for formats, types,
// pools and multisample types; a bridge value with another numbering would need a translation
// here.
void FillSurfaceDesc(const bridge::Desc& d, D3DSURFACE_DESC* desc) {
  desc->Format = static_cast<D3DFORMAT>(d.Format);
  desc->Type = static_cast<D3DRESOURCETYPE>(d.Type);
  desc->Usage = d.Usage;
  desc->Pool = static_cast<D3DPOOL>(d.Pool);
  desc->MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(d.MultiSampleType);
  desc->MultiSampleQuality = 0;
  desc->Width = d.Width;
  desc->Height = d.Height;
}

// Serves Texture9::GetLevelDesc and Surface9::GetDesc. The structure is cleared first, so a failed
// bridge call leaves zeros in it and not the caller's old contents.
HRESULT SurfaceDesc(bridge::Resource* resource, uint32_t level, D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  std::memset(desc, 0, sizeof(*desc));
  bridge::Desc d{};
  const HRESULT hr = bridge::Description(resource, level, &d);
  if (SUCCEEDED(hr)) FillSurfaceDesc(d, desc);
  return hr;
}

// QueryInterface, reference counting and GetDevice, common to every wrapper. Self names the
// class for the once-only lines and lists the identities it answers to.
template <class I, class Self>
class Wrapper : public I, public ResourceBase {
 public:
  using ResourceBase::ResourceBase;

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    if (riid == IID_IUnknown || Self::Answers(riid)) {
      AddRefCount();
      *out = static_cast<I*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }

  HRESULT GetDevice(IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
  }
};

// The IDirect3DResource9 methods, pasted into the classes and not placed in Wrapper, because
// IDirect3DVertexDeclaration9 has none of them and Declaration9 could not override them. Name must
// be a string literal, as it is joined to the method name: "Texture9" gives
// Texture9::SetPrivateData. Each class gets its own reporting flags.
#define NERIM9_RESOURCE_COMMON(Name, rtype)                             \
  HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { \
    NERIM9_UNSUPPORTED(Name "::SetPrivateData");                        \
    return D3DERR_NOTAVAILABLE;                                         \
  }                                                                     \
  HRESULT GetPrivateData(REFGUID, void*, DWORD*) override {             \
    NERIM9_UNSUPPORTED(Name "::GetPrivateData");                        \
    return D3DERR_NOTAVAILABLE;                                         \
  }                                                                     \
  HRESULT FreePrivateData(REFGUID) override {                           \
    NERIM9_UNSUPPORTED(Name "::FreePrivateData");                       \
    return D3DERR_NOTAVAILABLE;                                         \
  }                                                                     \
  DWORD SetPriority(DWORD priority) override {                          \
    return bridge::Priority(resource, true, priority);                  \
  }                                                                     \
  DWORD GetPriority() override {                                        \
    return bridge::Priority(resource, false, 0);                        \
  }                                                                     \
  void PreLoad() override {                                             \
    bridge::PreLoad(resource);                                          \
  }                                                                     \
  D3DRESOURCETYPE GetType() override {                                  \
    return rtype;                                                       \
  }

template <class I, class Desc, class Self>
class Buffer9 : public Wrapper<I, Self> {
 public:
  using Wrapper<I, Self>::Wrapper;

  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return bridge::LockBuffer(this->resource, offset, size, data, flags);
  }
  HRESULT Unlock() override { return bridge::UnlockBuffer(this->resource); }
};

class VertexBuffer9 final : public Buffer9<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC, VertexBuffer9> {
 public:
  using Buffer9::Buffer9;
  static bool Answers(REFIID riid) {
    return riid == IID_IDirect3DVertexBuffer9 || riid == IID_IDirect3DResource9;
  }
  NERIM9_RESOURCE_COMMON("VertexBuffer9", D3DRTYPE_VERTEXBUFFER)

  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    std::memset(desc, 0, sizeof(*desc));
    bridge::Desc d{};
    const HRESULT hr = bridge::Description(resource, 0, &d);
    if (SUCCEEDED(hr)) {
      desc->Format = static_cast<D3DFORMAT>(d.Format);
      desc->Type = static_cast<D3DRESOURCETYPE>(d.Type);
      desc->Usage = d.Usage;
      desc->Pool = static_cast<D3DPOOL>(d.Pool);
      desc->Size = d.Size;
      // FVF exists only in the vertex buffer's description, so GetDesc is written out in both
      // buffer classes and not shared through Buffer9.
      desc->FVF = d.FVF;
    }
    return hr;
  }
};

class IndexBuffer9 final : public Buffer9<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC, IndexBuffer9> {
 public:
  using Buffer9::Buffer9;
  static bool Answers(REFIID riid) {
    return riid == IID_IDirect3DIndexBuffer9 || riid == IID_IDirect3DResource9;
  }
  NERIM9_RESOURCE_COMMON("IndexBuffer9", D3DRTYPE_INDEXBUFFER)

  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    std::memset(desc, 0, sizeof(*desc));
    bridge::Desc d{};
    const HRESULT hr = bridge::Description(resource, 0, &d);
    if (SUCCEEDED(hr)) {
      desc->Format = static_cast<D3DFORMAT>(d.Format);
      desc->Type = static_cast<D3DRESOURCETYPE>(d.Type);
      desc->Usage = d.Usage;
      desc->Pool = static_cast<D3DPOOL>(d.Pool);
      desc->Size = d.Size;
    }
    return hr;
  }
};

class Texture9 final : public Wrapper<IDirect3DTexture9, Texture9> {
 public:
  using Wrapper::Wrapper;
  static bool Answers(REFIID riid) {
    return riid == IID_IDirect3DTexture9 || riid == IID_IDirect3DResource9 ||
           riid == IID_IDirect3DBaseTexture9;
  }
  NERIM9_RESOURCE_COMMON("Texture9", D3DRTYPE_TEXTURE)

  DWORD SetLOD(DWORD lod) override { return bridge::SetLOD(resource, lod); }
  DWORD GetLOD() override { return bridge::GetLOD(resource); }
  DWORD GetLevelCount() override { return bridge::LevelCount(resource); }
  HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE) override {
    NERIM9_UNSUPPORTED("Texture9::SetAutoGenFilterType");
    return D3DERR_NOTAVAILABLE;
  }
  D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override {
    NERIM9_UNSUPPORTED("Texture9::GetAutoGenFilterType");
    return D3DTEXF_NONE;
  }
  void GenerateMipSubLevels() override { NERIM9_UNSUPPORTED("Texture9::GenerateMipSubLevels"); }

  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    return SurfaceDesc(resource, level, desc);
  }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    bridge::Resource* surface = nullptr;
    const HRESULT hr = bridge::SurfaceLevel(resource, level, &surface);
    if (FAILED(hr)) return hr;
    // Wrap takes over the reference that came with surface, so nothing is released here. Asking
    // for the same level twice gives the same object while the first wrapper lives, provided the
    // bridge returns the same resource.
    return Wrap(device, surface, out);
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    // Checked here because the next line takes the addresses of Pitch and pBits, which are handed
    // to the bridge as its outputs.
    if (!locked) return D3DERR_INVALIDCALL;
    return bridge::LockRect(resource, level, rect, flags, &locked->Pitch, &locked->pBits);
  }
  HRESULT UnlockRect(UINT level) override { return bridge::UnlockRect(resource, level); }
  HRESULT AddDirtyRect(const RECT*) override {
    NERIM9_UNSUPPORTED("Texture9::AddDirtyRect");
    return D3DERR_NOTAVAILABLE;
  }
};

class Surface9 final : public Wrapper<IDirect3DSurface9, Surface9> {
 public:
  using Wrapper::Wrapper;
  static bool Answers(REFIID riid) { return riid == IID_IDirect3DSurface9 || riid == IID_IDirect3DResource9; }
  NERIM9_RESOURCE_COMMON("Surface9", D3DRTYPE_SURFACE)

  HRESULT GetContainer(REFIID, void** out) override {
    if (out) *out = nullptr;
    NERIM9_UNSUPPORTED("Surface9::GetContainer");
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override { return SurfaceDesc(resource, 0, desc); }
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
    if (!locked) return D3DERR_INVALIDCALL;
    return bridge::LockRect(resource, 0, rect, flags, &locked->Pitch, &locked->pBits);
  }
  HRESULT UnlockRect() override { return bridge::UnlockRect(resource, 0); }
  HRESULT GetDC(HDC*) override {
    NERIM9_UNSUPPORTED("Surface9::GetDC");
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT ReleaseDC(HDC) override {
    NERIM9_UNSUPPORTED("Surface9::ReleaseDC");
    return D3DERR_NOTAVAILABLE;
  }
};

class Declaration9 final : public Wrapper<IDirect3DVertexDeclaration9, Declaration9> {
 public:
  using Wrapper::Wrapper;
  static bool Answers(REFIID riid) { return riid == IID_IDirect3DVertexDeclaration9; }

  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override {
    // The cast requires VertexElement to match D3DVERTEXELEMENT9 byte for byte: two 16-bit fields
    // and four 8-bit ones, 8 bytes per element. Changing either layout would garble declarations
    // without a compile error.
    return bridge::GetDeclaration(resource, reinterpret_cast<VertexElement*>(elements), count);
  }
};

template <class W>
ResourceBase* Make(Device9* device, bridge::Resource* resource) {
  auto* wrapper = new W(device, resource);
  // Set here, where the concrete type is known, because Wrap later casts from self to the
  // requested interface.
  wrapper->self = wrapper;
  return wrapper;
}

// A new wrapper of the class for the resource's kind, or null for a kind outside the table.
ResourceBase* MakeWrapper(Device9* device, bridge::Resource* resource) {
  switch (bridge::ResourceKind(resource)) {
    case bridge::Kind::Surface:
      return Make<Surface9>(device, resource);
    case bridge::Kind::Texture:
      return Make<Texture9>(device, resource);
    case bridge::Kind::VertexBuffer:
      return Make<VertexBuffer9>(device, resource);
    case bridge::Kind::IndexBuffer:
      return Make<IndexBuffer9>(device, resource);
    case bridge::Kind::Declaration:
      return Make<Declaration9>(device, resource);
  }
  return nullptr;
}

}  // namespace

// object must not be null, as typeid on a dereferenced null pointer throws std::bad_typeid. No
// reference is added, so the result is good only as long as the caller's object lives.
ResourceBase* AsWrapper(IUnknown* object) {
  // The exact classes first: one type comparison each, where a cross-cast to ResourceBase walks
  // the class tree (SetTexture asks on every texture change).
  const std::type_info& type = typeid(*object);
  // The type test proves the downcasts right. The final conversion to ResourceBase* adjusts the
  // address, since ResourceBase is the wrapper's second base, so a reinterpret_cast would give a
  // wrong pointer.
  if (type == typeid(Texture9)) return static_cast<Texture9*>(static_cast<IDirect3DTexture9*>(object));
  if (type == typeid(VertexBuffer9))
    return static_cast<VertexBuffer9*>(static_cast<IDirect3DVertexBuffer9*>(object));
  if (type == typeid(Surface9)) return static_cast<Surface9*>(static_cast<IDirect3DSurface9*>(object));
  if (type == typeid(IndexBuffer9))
    return static_cast<IndexBuffer9*>(static_cast<IDirect3DIndexBuffer9*>(object));
  if (type == typeid(Declaration9))
    return static_cast<Declaration9*>(static_cast<IDirect3DVertexDeclaration9*>(object));
  return dynamic_cast<ResourceBase*>(object);
}

// Uses up the caller's bridge reference whatever the outcome: it is released as a surplus, kept by
// a new wrapper, or released on failure. On success with a resource, the caller owns one reference
// to *out.
template <class T>
HRESULT Wrap(Device9* device, bridge::Resource* resource, T** out) {
  *out = nullptr;
  if (!resource) return D3D_OK;
  ResourceBase* wrapper = nullptr;
  {
    // The lock spans both the lookup and TryAddRef. A dying wrapper has to take the same mutex in
    // its destructor, so its memory is still there while its count is tested.
    std::lock_guard<std::mutex> lock(device->wrappersMutex);
    auto it = device->wrappers.find(resource);
    // A wrapper whose count already reached 0 is being destroyed on another thread: it is not
    // revived; a new one takes its place in the map.
    if (it != device->wrappers.end() && it->second->TryAddRef()) {
      wrapper = it->second;
    }
  }
  if (wrapper) {
    bridge::Release(resource);  // the wrapper already holds one
  } else {
    wrapper = MakeWrapper(device, resource);
    if (!wrapper) {
      bridge::Release(resource);
      return D3DERR_INVALIDCALL;
    }
    std::lock_guard<std::mutex> lock(device->wrappersMutex);
    // An assignment and not an insert: the key may still hold a dying wrapper's entry, which
    // insert would leave in place.
    device->wrappers[resource] = wrapper;
  }
  // The resource's kind picked the class, while T is what the caller wants: a Texture9 can be had
  // as IDirect3DBaseTexture9, but a Surface9 asked for as IDirect3DTexture9 gives null.
  T* typed = dynamic_cast<T*>(wrapper->self);
  if (!typed) {
    // Undoes the reference gained above. For a fresh wrapper this takes the count from 1 to 0 and
    // destroys it, which also removes the map entry; the mutex must be free by then, as
    // ~ResourceBase locks it.
    wrapper->ReleaseCount();
    return D3DERR_INVALIDCALL;
  }
  *out = typed;
  return D3D_OK;
}

// The template body exists only in this source file, so an interface type that other sources pass
// to Wrap needs an instantiation here or the program will not link.
template HRESULT Wrap<IDirect3DTexture9>(Device9*, bridge::Resource*, IDirect3DTexture9**);
template HRESULT Wrap<IDirect3DBaseTexture9>(Device9*, bridge::Resource*, IDirect3DBaseTexture9**);
template HRESULT Wrap<IDirect3DSurface9>(Device9*, bridge::Resource*, IDirect3DSurface9**);
template HRESULT Wrap<IDirect3DVertexBuffer9>(Device9*, bridge::Resource*, IDirect3DVertexBuffer9**);
template HRESULT Wrap<IDirect3DIndexBuffer9>(Device9*, bridge::Resource*, IDirect3DIndexBuffer9**);
template HRESULT Wrap<IDirect3DVertexDeclaration9>(Device9*, bridge::Resource*,
                                                   IDirect3DVertexDeclaration9**);

}  // namespace nerim::d3d9::front
