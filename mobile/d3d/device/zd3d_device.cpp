// The device core: state model with dirty bits and change serials, defaults, lights,
// declarations, Reset, life cycle, and the GL deletions that any thread may ask for.
#include "zd3d_device.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>

#include "NerimMainIOS.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_buffer.h"
#include "zd3d_egl.h"
#include "zd3d_factory.h"
#include "zd3d_texture.h"
#include "zd3d_log.h"

namespace {

constexpr DWORD kMaxLightIndex = 4096;
// Vertex shader constants are stored only; an absurd register range is refused instead of
// allocating gigabytes.
constexpr uint64_t kMaxConstRegisters = 65536;
// Upper bound on the tokens ParseDecl reads, so a declaration without an end token can't make it
// run on through memory.
constexpr size_t kMaxDeclTokens = 256;

// Bytes and component counts, both indexed by the D3DVSDT data type of a declaration token. Type
// 2, three floats, takes 12 bytes and 3 components; type 4, a colour, takes 4 bytes and 4
// components.
const uint8_t kDeclSizes[8] = {4, 8, 12, 16, 4, 4, 4, 8};
const uint8_t kDeclComps[8] = {1, 2, 3, 4, 4, 4, 2, 4};

void Identity(D3DMATRIX* m) {
  std::memset(m, 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// out = a x b (row-major); out may alias neither input.
void Multiply(D3DMATRIX* out, const D3DMATRIX& a, const D3DMATRIX& b) {
  // Direct3D multiplies row vectors from the left, so the product applies a first and then b.
  // Writing into a or b would overwrite elements that later sums still read.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out->m[r][c] = sum;
    }
}

// The render states that feed the raster state and the fixed-function key.
bool IsRasterState(uint32_t type) {
  // SetRenderState stores every state below 256 but raises DirtyRaster only for those listed here.
  // A state that the raster setup starts to read must be added, or a change to it goes unnoticed
  // until something else dirties the raster state.
  switch (type) {
    case 7:
    case 14:
    case 19:
    case 20:
    case 22:
    case 23:
    case 27:
    case 47:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
    case 59:
    case 168:
    case 171:
      return true;
    default:
      return false;
  }
}

bool IsKeyState(uint32_t type) {
  // The same rule for DirtyKey: a listed state can change which fixed-function program is needed,
  // while states that only feed uniforms are handled by the switch in SetRenderState.
  switch (type) {
    case 15:
    case 25:
    case 28:
    case 29:
    case 35:
    case 48:
    case 137:
    case 140:
    case 141:
    case 142:
    case 143:
    case 145:
    case 146:
    case 147:
    case 148:
      return true;
    default:
      return false;
  }
}

// Stage states the stage's sampler object is made from.
bool IsSamplerStageState(uint32_t type) {
  switch (type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MAXANISOTROPY:
      return true;
    default:
      return false;
  }
}

// Not exclusive with IsSamplerStageState: SetTextureStageState asks both, so one change may dirty
// the key and the stage's sampler together.
bool IsKeyStageState(uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 11:
    case 13:
    case 14:
    case 24:
    case 26:
    case 27:
    case 28:
      return true;
    default:
      return false;
  }
}

// What LightEnable stores for a light that was enabled or disabled before any SetLight: white,
// directional, shining along +Z.
D3DLIGHT8 DefaultLight() {
  D3DLIGHT8 light;
  std::memset(&light, 0, sizeof light);
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};
  return light;
}

// Render states are 32-bit words, and float states hold the bit pattern: 1.0f is stored as
// 0x3F800000, where a plain conversion would store 1.
uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Runs with the GL context current. The mirror must forget a name before it dies, because GL drops
// the binding and may hand the same name out again; a stale entry would then make a needed bind
// look redundant.
void DeleteNow(uint32_t kind, uint32_t name) {
  zd3d::Device* device = zd3d::g_device;
  switch (kind) {
    case zd3d::Device::kDelTexture:
      if (device) device->mirror.ForgetTexture(name);
      glDeleteTextures(1, &name);
      break;
    case zd3d::Device::kDelBuffer:
      if (device) device->mirror.ForgetBuffer(name);
      glDeleteBuffers(1, &name);
      break;
    case zd3d::Device::kDelRenderbuffer:
      glDeleteRenderbuffers(1, &name);
      break;
    case zd3d::Device::kDelFramebuffer:
      glDeleteFramebuffers(1, &name);
      // Deleting the bound framebuffer makes GL fall back to framebuffer 0, so the recorded
      // binding can no longer be relied on.
      if (device) device->boundFramebuffer = -1;
      break;
    default:
      break;
  }
}

// The route for texture, buffer and renderbuffer names released on any thread. With the context
// current the name is deleted at once, after any retired devices have been ended; otherwise it
// waits in the current device's queue for FlushDeletes.
void DeleteOrQueue(uint32_t kind, uint32_t name) {
  if (name == 0) return;
  if (zd3d::Egl_IsReady() && zd3d::Egl_IsRenderThread()) {
    zd3d::Device::FinishRetired();
    DeleteNow(kind, name);
    return;
  }
  if (zd3d::Device* device = zd3d::g_device) device->QueueDelete(kind, name);
}

// Devices whose last reference went away off the render thread: their GL objects can only be
// deleted where the context is current, so the render thread ends them (FinishRetired). Guarded
// by s_delMutex; s_retiredPending lets the render thread skip the lock when there are none.
std::vector<zd3d::Device*> s_retired;
std::atomic<bool> s_retiredPending{false};

// Texture, stream and index bindings taken out of a device under its bindMutex and released after
// the lock: a Release may end the resource, whose destroy notice takes that lock.
struct DetachedBindings {
  // The array types are taken from Device, so the sizes follow if the number of stages or streams
  // there changes.
  decltype(zd3d::Device::textures) textures;
  decltype(zd3d::Device::streams) streams;
  zd3d::IndexBuffer* indices;

  // The caller holds device.bindMutex.
  void Take(zd3d::Device& device) {
    std::copy(std::begin(device.textures), std::end(device.textures), textures);
    std::fill(std::begin(device.textures), std::end(device.textures), nullptr);
    std::copy(std::begin(device.streams), std::end(device.streams), streams);
    std::fill(std::begin(device.streams), std::end(device.streams), zd3d::Device::StreamSlot{});
    indices = device.indices;
    device.indices = nullptr;
  }

  // Must be called without bindMutex held, and once per Take: the struct owns the references that
  // the device held, and its pointers aren't cleared afterwards.
  void Release() {
    for (zd3d::Texture* t : textures)
      if (t) t->Release();
    for (const zd3d::Device::StreamSlot& s : streams)
      if (s.buffer) s.buffer->Release();
    if (indices) indices->Release();
  }
};

}  // namespace

namespace zd3d {

// The current device: set by Init and cleared by that same device's destructor. Resources compare
// their owner with it before sending a destroy notice.
Device* g_device = nullptr;
// Guards s_retired and the devices' deleteQueue. It is not recursive, so nothing that may release
// a resource or end a device runs while it is held.
std::mutex s_delMutex;

void GLDeleteTexture(uint32_t name) {
  DeleteOrQueue(Device::kDelTexture, name);
}

void GLDeleteBuffer(uint32_t name) {
  DeleteOrQueue(Device::kDelBuffer, name);
}

void GLDeleteRenderbuffer(uint32_t name) {
  DeleteOrQueue(Device::kDelRenderbuffer, name);
}

// Maps the sparse Direct3D transform numbers to the dense transforms array: 18 becomes kTsTexture0
// + 2 and 258 becomes kTsWorld1 + 1. Any number outside the listed ranges gives -1, which the
// setters ignore and GetTransform answers with the identity.
int TransformSlot(D3DTRANSFORMSTATETYPE type) {
  const uint32_t t = static_cast<uint32_t>(type);
  if (t == 256) return kTsWorld;
  if (t == 2) return kTsView;
  if (t == 3) return kTsProjection;
  if (t >= 16 && t <= 23) return kTsTexture0 + static_cast<int>(t - 16);
  if (t >= 257 && t <= 259) return kTsWorld1 + static_cast<int>(t - 257);
  return -1;
}

void FixPP(D3DPRESENT_PARAMETERS* pp) {
  // If either side is 0 both are replaced, so 640 x 0 doesn't keep its 640. The window surface is
  // asked first, then the platform, and 1280 x 720 fills in whichever side is still not positive.
  if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
    int w, h;
    if (Egl_HasWindow()) {
      w = Egl_SurfaceWidth();
      h = Egl_SurfaceHeight();
    } else {
      w = ZibarPlatform_GetWidth();
      h = ZibarPlatform_GetHeight();
    }
    pp->BackBufferWidth = w > 0 ? static_cast<UINT>(w) : 1280;
    pp->BackBufferHeight = h > 0 ? static_cast<UINT>(h) : 720;
  }
  if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  if (pp->EnableAutoDepthStencil && pp->AutoDepthStencilFormat == D3DFMT_UNKNOWN)
    pp->AutoDepthStencilFormat = D3DFMT_D24S8;
}

void WindowCallback(void* window, int attached) {
  if (attached) {
    Egl_AttachWindow(static_cast<ANativeWindow*>(window));
  } else {
    Egl_DetachWindow();
  }
  if (Device* device = g_device) {
    // The surface behind the default framebuffer has changed, so the recorded binding is dropped,
    // and the raster state, framebuffer and viewport are marked for renewal.
    device->boundFramebuffer = -1;
    device->dirtyFlags |= DirtyRaster | DirtyFramebuffer | DirtyViewport;
  }
}

// Walks the declaration token by token, copying each into d.tokens for GetVertexShaderDeclaration
// and turning the stream data tokens into layout elements. An unknown data type fails with the
// record half filled, so the caller must discard it, as CreateVertexShader does.
HRESULT ParseDecl(const DWORD* decl, VShaderDecl* out) {
  VShaderDecl& d = *out;
  std::memset(&d.layout, 0, sizeof d.layout);
  d.tokens.clear();
  VLayout& layout = d.layout;
  // The running byte offset in each of the 16 streams; the 4-bit stream number of a stream token
  // can't index past it.
  uint32_t offsets[16] = {};
  uint32_t stream = 0;
  size_t i = 0;
  // Payload words are copied without being interpreted, since a data word could look like a token,
  // even the end token. The count is limited by kMaxDeclTokens like the main loop.
  auto copySkipped = [&](size_t count) {
    for (size_t k = 0; k < count && i < kMaxDeclTokens; ++k) d.tokens.push_back(decl[i++]);
  };
  while (i < kMaxDeclTokens) {
    const uint32_t token = decl[i++];
    d.tokens.push_back(token);
    if (token == 0xFFFFFFFFu) break;
    const uint32_t type = token >> 29;
    if (type == D3DVSD_TOKEN_STREAM) {
      stream = token & 0xFu;
    } else if (type == D3DVSD_TOKEN_STREAMDATA) {
      const uint32_t dataType = (token >> 16) & 0xFu;
      if (token & D3DVSD_DATALOADTYPEMASK) {
        // A skip token: the field that otherwise holds the type is a count of DWORDs, so a count
        // of 3 moves the offset by 12 bytes and adds no element.
        offsets[stream] += 4 * dataType;
        continue;
      }
      if (dataType >= 8) return D3DERR_INVALIDCALL;
      const uint32_t reg = token & 0x1Fu;
      // A register without a slot stays at -1: it adds no element, but its bytes still count
      // towards the offset below.
      int slot = -1;
      if (reg == D3DVSDE_POSITION)
        slot = 0;
      else if (reg == D3DVSDE_NORMAL)
        slot = 1;
      else if (reg == D3DVSDE_DIFFUSE)
        slot = 2;
      else if (reg == D3DVSDE_SPECULAR)
        slot = 3;
      else if (reg >= D3DVSDE_TEXCOORD0 && reg <= D3DVSDE_TEXCOORD7)
        slot = 4 + static_cast<int>(reg - 7);
      if (slot >= 0 && layout.count < kMaxVElements) {
        VElement& e = layout.elements[layout.count++];
        e.slot = static_cast<uint8_t>(slot);
        e.stream = static_cast<uint8_t>(stream);
        e.offset = static_cast<uint16_t>(offsets[stream]);
        e.components = kDeclComps[dataType];
        e.normalized = dataType == D3DVSDT_D3DCOLOR ? 1 : 0;
        // Types 0 to 3 are floats, 4 and 5 are four bytes, 6 and 7 are shorts. Only the colour
        // type is normalised, so its bytes reach the shader as 0 to 1.
        e.type = dataType <= 3 ? GL_FLOAT : dataType <= 5 ? GL_UNSIGNED_BYTE : GL_SHORT;
        layout.streamMask = static_cast<uint16_t>(layout.streamMask | (1u << stream));
        if (slot == 1) layout.normal = 1;
        if (slot == 2) layout.diffuse = 1;
        if (slot == 3) layout.specular = 1;
        if (slot >= 4) layout.texSize[slot - 4] = e.components;
      }
      // Three floats for position, a colour and two floats for a texture coordinate land at
      // offsets 0, 12 and 16, and leave the offset at 24.
      offsets[stream] += kDeclSizes[dataType];
    } else if (type == D3DVSD_TOKEN_EXT) {
      copySkipped((token >> 24) & 0x1Fu);
    } else if (type == D3DVSD_TOKEN_CONSTMEM) {
      copySkipped(4 * ((token >> 25) & 0xFu));
    }
  }
  // Only stream 0's size is kept as the stride; elements of other streams still carry their own
  // stream number and offset.
  layout.stride = offsets[0];
  return D3D_OK;
}

// ---- construction and life cycle --------------------------------------------------------------

Device::Device(IDirect3D8* parentFactory, HWND focus, DWORD behavior, const D3DPRESENT_PARAMETERS* params)
    : parent(parentFactory), focusWindow(focus), behaviorFlags(behavior) {
  std::memcpy(&pp, params, sizeof pp);
  std::memset(renderStates, 0, sizeof renderStates);
  std::memset(stageStates, 0, sizeof stageStates);
  for (D3DMATRIX& m : transforms) Identity(&m);
  std::memset(&material, 0, sizeof material);
  std::memset(activeLights, 0, sizeof activeLights);
  std::memset(&viewport, 0, sizeof viewport);
  std::memset(clipPlanes, 0, sizeof clipPlanes);
  std::memset(&gammaRamp, 0, sizeof gammaRamp);
  std::fill(std::begin(textures), std::end(textures), nullptr);
  // 384 floats are 96 registers of four; SetVertexShaderConstant grows the array when a higher one
  // is written.
  vsConstants.assign(384, 0.0f);
  // Entry 0 stays null so that real declarations start at index 1 and no handle of 1 is ever given
  // out.
  decls.push_back(nullptr);
  mirror.Reset();
  boundFramebuffer = -1;
  if (parent) parent->AddRef();
}

// Must run on the render thread. The context is made current before the first GL call, and the
// sizes are fixed up before the surfaces are created from them.
bool Device::Init() {
  g_device = this;
  Egl_MakeCurrent();
  FixPP(&pp);

  // Mode 2 draws from client memory, which needs the default vertex array.
  if (g_glcaps.stream != 2) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
  }
  vertexRing.Init(GL_ARRAY_BUFFER, static_cast<uint64_t>(g_glcaps.ring_mb) * 1024 * 1024);
  indexRing.Init(GL_ELEMENT_ARRAY_BUFFER, 1024 * 1024);

  // Rows are packed without padding. With GL's default alignment of 4, a row of three 3-byte
  // pixels would be read as 12 bytes instead of 9.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DITHER);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_POLYGON_OFFSET_FILL);
  mirror.Reset();
  boundFramebuffer = -1;

  backBuffer = new Surface(this, kSurfBackBuffer, pp.BackBufferWidth, pp.BackBufferHeight,
                           pp.BackBufferFormat, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  const D3DFORMAT depthFormat =
      pp.AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D24S8 : pp.AutoDepthStencilFormat;
  // The depth surface is created even when automatic depth is off; only the binding below depends
  // on the flag. Reset can therefore turn it on later and resize the surface without a null check.
  autoDepth = new Surface(this, kSurfAutoDepthStencil, pp.BackBufferWidth, pp.BackBufferHeight, depthFormat,
                          D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
  renderTarget = backBuffer;
  depthStencil = pp.EnableAutoDepthStencil ? autoDepth : nullptr;

  SetDefaultStates();
  ZibarPlatform_SetWindowCallback(WindowCallback);
  __android_log_print(4, "ZibarD3D8", "cihaz hazir: %ux%u fmt=%d ds=%d", pp.BackBufferWidth,
                      pp.BackBufferHeight, static_cast<int>(pp.BackBufferFormat),
                      static_cast<int>(pp.AutoDepthStencilFormat));
  return true;
}

void Device::FinishRetired() {
  // The cheap test for the usual case: no lock is taken unless Release has retired a device.
  if (!s_retiredPending.load(std::memory_order_acquire)) return;
  if (!Egl_IsReady() || !Egl_IsRenderThread()) return;
  std::vector<Device*> devices;
  {
    std::lock_guard<std::mutex> guard(s_delMutex);
    // The list is swapped out and the devices are deleted after the lock, because ~Device takes
    // s_delMutex itself and would deadlock under it.
    devices.swap(s_retired);
    s_retiredPending.store(false, std::memory_order_release);
  }
  // The destructors release resources, whose GL deletions come back here and find the list empty.
  for (Device* device : devices) delete device;
}

// Takes the device apart in a fixed order: it stops being the current device, gives up its
// bindings, deletes its GL objects if the context is current here, then frees its own surfaces,
// the queued names and finally the parent.
Device::~Device() {
  // A retired device may end after a newer one has become current, so only its own entry and
  // callback are cleared. With g_device null, buffers released below skip their destroy notice to
  // this half-dismantled device.
  if (g_device == this) {
    g_device = nullptr;
    ZibarPlatform_SetWindowCallback(nullptr);
  }
  const bool onRender = Egl_IsReady() && Egl_IsRenderThread();
  if (onRender) Egl_MakeCurrent();

  DetachedBindings old;
  Surface* oldTarget;
  Surface* oldDepth;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    old.Take(*this);
    oldTarget = renderTarget;
    oldDepth = depthStencil;
    renderTarget = depthStencil = nullptr;
  }
  old.Release();
  // The device's own back buffer and depth surface are bound without a reference, so only foreign
  // surfaces are released here; the own ones end through Destroy further down.
  if (oldTarget && oldTarget != backBuffer) oldTarget->Release();
  if (oldDepth && oldDepth != autoDepth) oldDepth->Release();

  std::vector<FboEntry> entries;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    entries.swap(fbos);
  }
  // Without the context on this thread no GL call may be made, so the names are just dropped with
  // the members that hold them.
  if (onRender) {
    for (const FboEntry& e : entries) {
      glDeleteFramebuffers(1, &e.framebuffer);
      if (e.depthRenderbuffer) glDeleteRenderbuffers(1, &e.depthRenderbuffer);
    }
    const uint32_t framebuffers[] = {offFramebuffer, worldFramebuffer};
    for (uint32_t f : framebuffers)
      if (f) glDeleteFramebuffers(1, &f);
    const uint32_t renderbuffers[] = {offColor, offDepth, worldColor, worldDepth};
    for (uint32_t r : renderbuffers)
      if (r) glDeleteRenderbuffers(1, &r);
    for (const auto& sampler : samplers) glDeleteSamplers(1, &sampler.second);
    for (GLsync fence : frameFences) glDeleteSync(fence);
    // A program still in use would only be marked for deletion, and live on with its shaders.
    glUseProgram(0);
    ffCache.Clear();
    vertexRing.Destroy();
    indexRing.Destroy();
    if (vao) glDeleteVertexArrays(1, &vao);
  }
  samplers.clear();
  frameFences.clear();
  vao = 0;

  for (VShaderDecl* d : decls) delete d;
  decls.clear();
  if (backBuffer) backBuffer->Destroy();
  if (autoDepth) autoDepth->Destroy();
  backBuffer = autoDepth = nullptr;

  // Names queued by resources released on other threads go with the device.
  if (onRender) {
    // g_device no longer points here, so DeleteNow leaves this device's mirror alone and only
    // calls GL.
    FlushDeletes();
  } else {
    std::lock_guard<std::mutex> guard(s_delMutex);
    deleteQueue.clear();
  }
  if (parent) parent->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
    AddRef();
    *ppvObj = static_cast<IDirect3DDevice8*>(this);
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

ULONG Device::AddRef() {
  return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG Device::Release() {
  const uint32_t count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // Once retired, the device is already on the list. A resource may still hand it out through
  // GetDevice, taking the count from 0 to 1 and back; without this test it would be listed, and
  // deleted, twice.
  if (count != 0 || retired.load(std::memory_order_acquire)) return count;
  if (Egl_IsReady() && !Egl_IsRenderThread()) {
    // GL objects cannot be deleted here: the render thread ends the device, and until then it
    // stays the current device, so resources dying meanwhile still queue their names on it.
    std::lock_guard<std::mutex> guard(s_delMutex);
    retired.store(true, std::memory_order_release);
    s_retired.push_back(this);
    s_retiredPending.store(true, std::memory_order_release);
  } else {
    // Reached on the render thread, or when EGL isn't ready; in the second case the destructor
    // makes no GL calls.
    delete this;
  }
  return count;
}

// Reads both pointers under one lock, so the pair belongs together even while Reset swaps them. No
// reference is added, so the caller must not release them.
void Device::CurrentTargets(Surface** target, Surface** depth) {
  std::lock_guard<std::mutex> guard(bindMutex);
  *target = renderTarget;
  *depth = depthStencil;
}

// ---- queries -----------------------------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
  // Without a window the device counts as lost, and it is usable again as soon as a window is
  // attached: D3DERR_DEVICENOTRESET is never reported here, so no Reset is demanded.
  return Egl_HasWindow() ? D3D_OK : D3DERR_DEVICELOST;
}

UINT Device::GetAvailableTextureMem() {
  // A constant 512 MiB, whatever has been allocated; callers can't use it to measure consumption.
  return 0x20000000u;
}

HRESULT Device::ResourceManagerDiscardBytes(DWORD) {
  return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d8) {
  if (!d3d8) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and must release it. A device made without a parent
  // returns null with D3D_OK.
  if (parent) parent->AddRef();
  *d3d8 = parent;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  FillCaps(caps);
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  const int w = ZibarPlatform_GetWidth();
  const int h = ZibarPlatform_GetHeight();
  // Each side falls back on its own to the back buffer size when the platform reports nothing
  // positive.
  mode->Width = w > 0 ? static_cast<UINT>(w) : pp.BackBufferWidth;
  mode->Height = h > 0 ? static_cast<UINT>(h) : pp.BackBufferHeight;
  mode->RefreshRate = 60;
  mode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  parameters->AdapterOrdinal = 0;
  parameters->DeviceType = D3DDEVTYPE_HAL;
  parameters->hFocusWindow = focusWindow;
  parameters->BehaviorFlags = behaviorFlags;
  return D3D_OK;
}

HRESULT Device::SetCursorProperties(UINT, UINT, IDirect3DSurface8*) {
  return D3D_OK;
}

void Device::SetCursorPosition(UINT, UINT, DWORD) {}

BOOL Device::ShowCursor(BOOL) {
  return FALSE;
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain8** swapChain) {
  if (swapChain) *swapChain = nullptr;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device::GetRasterStatus(D3DRASTER_STATUS* rasterStatus) {
  if (!rasterStatus) return D3DERR_INVALIDCALL;
  rasterStatus->InVBlank = FALSE;
  rasterStatus->ScanLine = 0;
  return D3D_OK;
}

void Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp) {
  if (ramp) std::memcpy(&gammaRamp, ramp, sizeof gammaRamp);
}

void Device::GetGammaRamp(D3DGAMMARAMP* ramp) {
  if (ramp) std::memcpy(ramp, &gammaRamp, sizeof gammaRamp);
}

HRESULT Device::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                    IDirect3DVolumeTexture8** volumeTexture) {
  if (volumeTexture) *volumeTexture = nullptr;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device::CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                  IDirect3DCubeTexture8** cubeTexture) {
  if (cubeTexture) *cubeTexture = nullptr;
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device::BeginScene() {
  // Just a flag: nested or unbalanced BeginScene and EndScene calls succeed.
  inScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  inScene = false;
  return D3D_OK;
}

// ---- transforms, viewport, material, lights, clip planes ---------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  if (state == D3DTS_WORLD) {
    // The one most set by far (every object a frame draws).
    transforms[kTsWorld] = *matrix;
    // This shortcut has to bump the same serials and set the same bits as the general path below
    // would for the world matrix; a new dependency on it belongs in both places.
    ++transformSerial;
    ++worldViewSerial;
    uniformDirty |= kUniformTransform | kUniformWorldView;
    return D3D_OK;
  }
  const int slot = TransformSlot(state);
  // Unknown transform types are ignored with success.
  if (slot < 0) return D3D_OK;
  transforms[slot] = *matrix;
  if (slot == kTsWorld || slot == kTsView || slot == kTsProjection) {
    ++transformSerial;
    uniformDirty |= kUniformTransform;
  }
  // Kept apart from transformSerial, which also moves with each world matrix, so data that depends
  // on view and projection alone stays valid from object to object.
  if (slot == kTsView || slot == kTsProjection) ++viewProjectionSerial;
  if (slot == kTsWorld || slot == kTsView) {
    ++worldViewSerial;
    uniformDirty |= kUniformWorldView;
  }
  // A new view matrix also renews the light uniforms, although no light was changed.
  if (slot == kTsView) {
    ++lightSerial;
    uniformDirty |= kUniformLight;
  }
  if (slot >= kTsTexture0 && slot < kTsTexture0 + 8) {
    ++textureMatrixSerial;
    uniformDirty |= kUniformTextureMatrix;
  }
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  const int slot = TransformSlot(state);
  if (slot < 0) {
    Identity(matrix);
  } else {
    *matrix = transforms[slot];
  }
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  const int slot = TransformSlot(state);
  if (slot < 0) return D3D_OK;
  D3DMATRIX product;
  // The given matrix goes on the left, so it acts before the stored one. The product is built in a
  // local because Multiply can't write over its input, and SetTransform then does the dirty
  // marking.
  Multiply(&product, *matrix, transforms[slot]);
  return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  viewport = *vp;
  dirtyFlags |= DirtyViewport;
  // The viewport counts as an input of the transform uniforms too, so both groups are renewed.
  ++transformSerial;
  ++viewportSerial;
  uniformDirty |= kUniformTransform | kUniformViewport;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  *vp = viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* m) {
  if (!m) return D3DERR_INVALIDCALL;
  material = *m;
  ++materialSerial;
  uniformDirty |= kUniformMaterial;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* m) {
  if (!m) return D3DERR_INVALIDCALL;
  *m = material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  if (index > kMaxLightIndex || !light) return D3DERR_INVALIDCALL;
  // Slots are created up to the index: setting light 5 first makes slots 0 to 5, of which 0 to 4
  // stay unset and are refused by GetLight. The index limit keeps this growth bounded.
  if (lights.size() <= index) lights.resize(index + 1);
  LightSlot& slot = lights[index];
  // Only a change of type on an enabled light affects the program key; colours, positions and the
  // like travel as uniforms through lightSerial.
  if (slot.set && slot.enabled && slot.light.Type != light->Type) dirtyFlags |= DirtyKey | DirtyLights;
  slot.light = *light;
  slot.set = true;
  ++lightSerial;
  uniformDirty |= kUniformLight;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  if (!light || index >= lights.size() || !lights[index].set) return D3DERR_INVALIDCALL;
  *light = lights[index].light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  if (index > kMaxLightIndex) return D3DERR_INVALIDCALL;
  if (lights.size() <= index) lights.resize(index + 1);
  LightSlot& slot = lights[index];
  if (!slot.set) {
    slot.light = DefaultLight();
    slot.set = true;
  }
  const bool on = enable != FALSE;
  // Repeating the current setting costs nothing: neither the key nor the uniforms are dirtied.
  if (slot.enabled != on) {
    slot.enabled = on;
    dirtyFlags |= DirtyKey | DirtyLights;
    ++lightSerial;
    uniformDirty |= kUniformLight;
  }
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  // An enabled light reads back as 128, so callers must test for non-zero and not compare with
  // TRUE.
  if (!enable || index >= lights.size() || !lights[index].set) return D3DERR_INVALIDCALL;
  *enable = lights[index].enabled ? 128 : 0;
  return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
  if (index > 5 || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(clipPlanes[index], plane, sizeof clipPlanes[index]);
  return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
  if (index > 5 || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(plane, clipPlanes[index], sizeof clipPlanes[index]);
  return D3D_OK;
}

// Collects the first eight enabled lights in index order: with lights 2, 5 and 40 on, the list is
// 2, 5, 40 and the count 3; a ninth is left out. Only DirtyLights is cleared, so a pending
// DirtyKey survives for the code that picks the program.
void Device::UpdateLightList() {
  activeLightCount = 0;
  for (size_t i = 0; i < lights.size() && activeLightCount < 8; ++i)
    if (lights[i].set && lights[i].enabled) activeLights[activeLightCount++] = static_cast<uint32_t>(i);
  dirtyFlags &= ~static_cast<uint32_t>(DirtyLights);
}

// ---- render and stage states -------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  const uint32_t type = static_cast<uint32_t>(state);
  // Setting the value already held returns before anything is dirtied, which keeps redundant calls
  // from costing work at the next draw. Types from 256 up are ignored with success.
  if (type >= 256 || renderStates[type] == value) return D3D_OK;
  renderStates[type] = value;
  if (IsRasterState(type)) dirtyFlags |= DirtyRaster;
  if (IsKeyState(type)) dirtyFlags |= DirtyKey;
  // States that reach the shader as uniforms bump the serial of their group and set its bit
  // together; changing one without the other would let old values stay in use.
  switch (type) {
    case D3DRS_ALPHAREF:
      ++alphaRefSerial;
      uniformDirty |= kUniformAlphaRef;
      break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
      ++fogSerial;
      uniformDirty |= kUniformFog;
      break;
    case D3DRS_TEXTUREFACTOR:
      ++textureFactorSerial;
      uniformDirty |= kUniformTextureFactor;
      break;
    case D3DRS_AMBIENT:
      // The global ambient colour belongs to the material uniforms, so it moves that serial and
      // not the light one.
      ++materialSerial;
      uniformDirty |= kUniformMaterial;
      break;
    default:
      break;
  }
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value) return D3DERR_INVALIDCALL;
  const uint32_t type = static_cast<uint32_t>(state);
  *value = type < 256 ? renderStates[type] : 0;
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  const uint32_t type = static_cast<uint32_t>(state);
  if (stage > 7 || type >= 32 || stageStates[stage][type] == value) return D3D_OK;
  stageStates[stage][type] = value;
  if (IsKeyStageState(type)) dirtyFlags |= DirtyKey;
  if (IsSamplerStageState(type)) {
    // One bit per stage: a filter change on stage 3 sets 0x08 and leaves the other samplers alone.
    samplerDirty |= 1u << stage;
    drawStale = true;
  }
  if (type == D3DTSS_BORDERCOLOR) {
    ++borderSerial;
    uniformDirty |= kUniformBorder;
  }
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) {
  if (!value) return D3DERR_INVALIDCALL;
  const uint32_t type = static_cast<uint32_t>(state);
  *value = stage <= 7 && type < 32 ? stageStates[stage][type] : 0;
  return D3D_OK;
}

// ---- bindings ----------------------------------------------------------------------------------

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (stage > 7) return D3D_OK;
  // A static cast with no check: the pointer must be null or one of this library's own Texture
  // objects.
  Texture* next = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(texture));
  Texture* old;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    old = textures[stage];
    // Binding the same texture again changes no reference count and leaves the draw state fresh.
    if (old == next) return D3D_OK;
    // The key depends on whether a stage has a texture, not on which one, so swapping one texture
    // for another only marks the draw as stale.
    if ((old == nullptr) != (next == nullptr)) dirtyFlags |= DirtyKey;
    drawStale = true;
    if (next) next->AddRef();
    textures[stage] = next;
  }
  // Outside the lock: the last release runs the texture's destroy notice.
  if (old) old->Release();
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (stage > 7) return D3D_OK;
  std::lock_guard<std::mutex> guard(bindMutex);
  if (Texture* t = textures[stage]) {
    // The reference is added under the lock; otherwise another thread could replace and release
    // the texture between the read and the AddRef.
    t->AddRef();
    *texture = t;
  }
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) {
  if (streamNumber > 15) return D3DERR_INVALIDCALL;
  VertexBuffer* next = static_cast<VertexBuffer*>(streamData);
  VertexBuffer* old;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    old = streams[streamNumber].buffer;
    // The new buffer is referenced before the old one is released, so binding the same buffer
    // again can't drop its count to zero on the way.
    if (next) next->AddRef();
    streams[streamNumber].buffer = next;
    streams[streamNumber].stride = stride;
    // Raised when stream 0 gets a buffer or a stride; unbinding it with a null buffer and stride 0
    // leaves the flag as it was.
    if (streamNumber == 0 && (next || stride)) streamZeroHeld.store(true, std::memory_order_release);
  }
  if (old) old->Release();
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) {
  if (streamNumber > 15 || !streamData || !stride) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(bindMutex);
  VertexBuffer* buffer = streams[streamNumber].buffer;
  if (buffer) buffer->AddRef();
  *streamData = buffer;
  *stride = streams[streamNumber].stride;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertex) {
  IndexBuffer* next = static_cast<IndexBuffer*>(indexData);
  IndexBuffer* old;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    old = indices;
    if (next) next->AddRef();
    indices = next;
    // Changed under the same lock as the buffer, so GetIndices can't pair one call's buffer with
    // another call's base vertex.
    baseVertexIndex = baseVertex;
  }
  if (old) old->Release();
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertex) {
  if (!indexData || !baseVertex) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(bindMutex);
  if (indices) indices->AddRef();
  *indexData = indices;
  *baseVertex = baseVertexIndex;
  return D3D_OK;
}

// ---- vertex and pixel shaders ------------------------------------------------------------------

HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD) {
  if (!declaration || !handle) return D3DERR_INVALIDCALL;
  // Only declarations for the fixed-function pipeline are accepted; one that brings shader code is
  // refused.
  if (function) {
    __android_log_print(5, "ZibarD3D8", "CreateVertexShader: fonksiyonlu golgelendirici desteklenmiyor");
    *handle = 0;
    return D3DERR_INVALIDCALL;
  }
  VShaderDecl* record = new VShaderDecl();
  if (ParseDecl(declaration, record) != D3D_OK) {
    delete record;
    return D3DERR_INVALIDCALL;
  }
  // Takes the first free slot from 1 up. The handle is 2 * index + 1, so index 1 gives 3 and index
  // 2 gives 5: the odd low bit tells handles from FVF codes, and halving a handle gives the index
  // back.
  size_t index = 1;
  while (index < decls.size() && decls[index]) ++index;
  if (index == decls.size()) {
    decls.push_back(record);
  } else {
    decls[index] = record;
  }
  *handle = static_cast<DWORD>(2 * index + 1);
  return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
  // An FVF code with a Direct3D 9 position bit has no layout here (BuildFVFLayout).
  if ((handle & 1) == 0 && (handle & kFVFPositionW) != 0) return D3DERR_INVALIDCALL;
  // Handles and FVF codes share this member; a handle isn't checked against the declaration list
  // here.
  if (vertexShader != handle) {
    vertexShader = handle;
    dirtyFlags |= DirtyKey;
  }
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = vertexShader;
  return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
  if ((handle & 1) == 0 || handle <= 1) return D3DERR_INVALIDCALL;
  const size_t index = handle / 2;
  if (index >= decls.size() || !decls[index]) return D3DERR_INVALIDCALL;
  // The cached layout pointer leads into the record about to be freed, so it is cleared first,
  // along with the shader code it was cached for.
  if (cachedLayout == &decls[index]->layout) {
    cachedLayout = nullptr;
    cachedLayoutShader = 0xFFFFFFFFu;
  }
  // A later declaration may get the same handle.
  if (lastAttribs.shader == handle) lastAttribs = {};
  delete decls[index];
  // The slot is emptied but not erased, because erasing would shift the indexes behind the handles
  // already given out.
  decls[index] = nullptr;
  dirtyFlags |= DirtyKey;
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* constantData, DWORD constantCount) {
  if (!constantData) return D3DERR_INVALIDCALL;
  // Summed in 64 bits so that a huge register number can't wrap past the limit. Four registers
  // from 96 on end at 100 and grow the array to 400 floats.
  const uint64_t end = static_cast<uint64_t>(reg) + constantCount;
  if (end > kMaxConstRegisters) return D3DERR_INVALIDCALL;
  if (vsConstants.size() < end * 4) vsConstants.resize(end * 4, 0.0f);
  // With a count of 0 the start may equal the array's end, where taking an element's address would
  // be out of range, so the copy is skipped.
  if (constantCount) std::memcpy(&vsConstants[size_t{reg} * 4], constantData, size_t{constantCount} * 16);
  return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(DWORD reg, void* constantData, DWORD constantCount) {
  if (!constantData) return D3DERR_INVALIDCALL;
  const uint64_t end = static_cast<uint64_t>(reg) + constantCount;
  // Reading never grows the array: registers beyond the highest one stored fail.
  if (end * 4 > vsConstants.size()) return D3DERR_INVALIDCALL;
  if (constantCount) std::memcpy(constantData, &vsConstants[size_t{reg} * 4], size_t{constantCount} * 16);
  return D3D_OK;
}

HRESULT Device::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) {
  if ((handle & 1) == 0 || !sizeOfData) return D3DERR_INVALIDCALL;
  const size_t index = handle / 2;
  if (index >= decls.size() || !decls[index]) return D3DERR_INVALIDCALL;
  const std::vector<uint32_t>& tokens = decls[index]->tokens;
  const DWORD bytes = static_cast<DWORD>(tokens.size() * sizeof(uint32_t));
  // Called without a buffer it reports the size in bytes; a buffer that is too small fails with
  // D3DERR_MOREDATA and leaves the size untouched.
  if (!data) {
    *sizeOfData = bytes;
    return D3D_OK;
  }
  if (*sizeOfData < bytes) return D3DERR_MOREDATA;
  std::memcpy(data, tokens.data(), bytes);
  *sizeOfData = bytes;
  return D3D_OK;
}

HRESULT Device::GetVertexShaderFunction(DWORD, void*, DWORD* sizeOfData) {
  if (sizeOfData) *sizeOfData = 0;
  return D3DERR_INVALIDCALL;
}

HRESULT Device::CreatePixelShader(const DWORD*, DWORD* handle) {
  if (handle) *handle = 0;
  return D3DERR_INVALIDCALL;
}

HRESULT Device::SetPixelShader(DWORD handle) {
  // The handle is kept for GetPixelShader and dirties nothing; CreatePixelShader never hands out a
  // shader.
  pixelShader = handle;
  return D3D_OK;
}

HRESULT Device::GetPixelShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = pixelShader;
  return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD) {
  return D3D_OK;
}

HRESULT Device::SetPixelShaderConstant(DWORD, const void*, DWORD) {
  return D3D_OK;
}

HRESULT Device::GetPixelShaderConstant(DWORD, void*, DWORD) {
  return D3D_OK;
}

HRESULT Device::GetPixelShaderFunction(DWORD, void*, DWORD* sizeOfData) {
  if (sizeOfData) *sizeOfData = 0;
  return D3DERR_INVALIDCALL;
}

// ---- fixed results -----------------------------------------------------------------------------

HRESULT Device::BeginStateBlock() {
  // State blocks are refused as a whole, creation included, so a caller has to save and restore
  // its states itself.
  return D3DERR_INVALIDCALL;
}

HRESULT Device::EndStateBlock(DWORD*) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::ApplyStateBlock(DWORD) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::CaptureStateBlock(DWORD) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::DeleteStateBlock(DWORD) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE, DWORD*) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::SetClipStatus(const D3DCLIPSTATUS8*) {
  return D3D_OK;
}

HRESULT Device::GetClipStatus(D3DCLIPSTATUS8* clipStatus) {
  if (!clipStatus) return D3DERR_INVALIDCALL;
  clipStatus->ClipUnion = 0;
  clipStatus->ClipIntersection = 0;
  return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* numPasses) {
  if (!numPasses) return D3DERR_INVALIDCALL;
  *numPasses = 1;
  return D3D_OK;
}

HRESULT Device::GetInfo(DWORD, void*, DWORD) {
  return S_FALSE;
}

HRESULT Device::SetPaletteEntries(UINT, const PALETTEENTRY*) {
  return D3D_OK;
}

HRESULT Device::GetPaletteEntries(UINT, PALETTEENTRY*) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::SetCurrentTexturePalette(UINT) {
  return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* paletteNumber) {
  if (!paletteNumber) return D3DERR_INVALIDCALL;
  *paletteNumber = 0;
  return D3D_OK;
}

HRESULT Device::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) {
  return D3DERR_INVALIDCALL;
}

HRESULT Device::DeletePatch(UINT) {
  return D3DERR_INVALIDCALL;
}

// ---- defaults and reset ------------------------------------------------------------------------

void Device::SetDefaultStates() {
  // Writes the arrays directly and not through the setters, so no dirty marking happens on the
  // way; the end of the method marks everything instead. Render target, clip planes, gamma ramp,
  // shader constants and declarations are left alone.
  std::memset(renderStates, 0, sizeof renderStates);
  uint32_t* rs = renderStates;
  // Depth testing starts enabled only when the device has an automatic depth buffer.
  rs[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? 1 : 0;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[D3DRS_CLIPPING] = 1;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_LOCALVIEWER] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[D3DRS_COLORWRITEENABLE] = 15;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

  std::memset(stageStates, 0, sizeof stageStates);
  for (uint32_t s = 0; s < 8; ++s) {
    uint32_t* ts = stageStates[s];
    // Only stage 0 starts active: its colour is texture times current and its alpha is the
    // texture's. The later stages are disabled until the game sets them.
    ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = s;
    ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    ts[D3DTSS_MAXANISOTROPY] = 1;
    ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }

  for (D3DMATRIX& m : transforms) Identity(&m);
  std::memset(&material, 0, sizeof material);
  // Drops the slots themselves, so GetLight fails for every index until lights are set or enabled
  // again.
  lights.clear();
  activeLightCount = 0;
  viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};

  DetachedBindings old;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    old.Take(*this);
    baseVertexIndex = 0;
  }
  // Released after the lock, since the last reference to a texture or buffer triggers a notice
  // that takes bindMutex.
  old.Release();
  vertexShader = D3DFVF_XYZ;
  pixelShader = 0;

  dirtyFlags = 0xFFFFFFFFu;
  // Every serial moves, so data remembered under an old serial no longer matches. A serial added
  // to the device needs its line here, or its values would outlive a Reset.
  ++transformSerial;
  ++worldViewSerial;
  ++textureMatrixSerial;
  ++materialSerial;
  ++lightSerial;
  ++fogSerial;
  ++textureFactorSerial;
  ++alphaRefSerial;
  ++borderSerial;
  ++viewportSerial;
  ++viewProjectionSerial;
  uniformDirty = kUniformAll;
  samplerDirty = 0xFFu;
  curProgram = nullptr;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
  if (!presentationParameters) return D3DERR_INVALIDCALL;
  std::memcpy(&pp, presentationParameters, sizeof pp);
  FixPP(&pp);
  // The caller gets the completed parameters back, so a requested size of 0 x 0 returns as the
  // real size.
  std::memcpy(presentationParameters, &pp, sizeof pp);

  Surface* oldTarget;
  Surface* oldDepth;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    oldTarget = renderTarget;
    oldDepth = depthStencil;
    // The device's own surfaces are bound again before they are resized; a foreign target loses
    // the reference the device held, outside the lock.
    renderTarget = backBuffer;
    depthStencil = pp.EnableAutoDepthStencil ? autoDepth : nullptr;
  }
  if (oldTarget && oldTarget != backBuffer) oldTarget->Release();
  if (oldDepth && oldDepth != autoDepth) oldDepth->Release();
  const D3DFORMAT depthFormat =
      pp.AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D24S8 : pp.AutoDepthStencilFormat;
  backBuffer->Resize(pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat);
  autoDepth->Resize(pp.BackBufferWidth, pp.BackBufferHeight, depthFormat);

  std::vector<FboEntry> dropped;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    // The index advances only when nothing is erased, because erasing moves the next entry into
    // the current position.
    for (size_t i = 0; i < fbos.size();) {
      // These framebuffers were built around the automatic depth surface, which has just been
      // resized, so they are dropped; entries with other depth surfaces stay.
      if (fbos[i].depth == autoDepth) {
        dropped.push_back(fbos[i]);
        fbos.erase(fbos.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  const bool onRender = Egl_IsReady() && Egl_IsRenderThread();
  for (const FboEntry& e : dropped) {
    if (onRender) {
      glDeleteFramebuffers(1, &e.framebuffer);
    } else {
      QueueDelete(kDelFramebuffer, e.framebuffer);
    }
    // Unlike the framebuffer above, this needs no thread check: the helper ignores name 0 and
    // chooses between deleting and queueing itself.
    GLDeleteRenderbuffer(e.depthRenderbuffer);
  }

  SetDefaultStates();
  boundFramebuffer = -1;
  __android_log_print(4, "ZibarD3D8", "Reset %ux%u", pp.BackBufferWidth, pp.BackBufferHeight);
  return D3D_OK;
}

// ---- deferred deletions ------------------------------------------------------------------------

void Device::QueueDelete(uint32_t kind, uint32_t name) {
  std::lock_guard<std::mutex> guard(s_delMutex);
  deleteQueue.push_back({kind, name});
}

size_t Device::PendingDeletes() {
  std::lock_guard<std::mutex> guard(s_delMutex);
  return deleteQueue.size();
}

void Device::FlushDeletes() {
  if (!Egl_IsRenderThread()) return;
  std::vector<DeleteEntry> taken;
  {
    std::lock_guard<std::mutex> guard(s_delMutex);
    // The queue is emptied under the lock and worked off after it, so other threads can go on
    // queueing names while the GL calls run.
    taken.swap(deleteQueue);
  }
  for (const DeleteEntry& e : taken) DeleteNow(e.kind, e.name);
}

}  // namespace zd3d
