// Device9, the IDirect3DDevice9Ex object over one bridge context: every supported method checks its
// arguments and makes one bridge call; the rest are reported once and refused.
#include "Nerim9Device.h"

#include <cstring>

#include "Nerim9Objects.h"
#include "Nerim9Resources.h"

namespace nerim::d3d9::front {

namespace {

using bridge::State;

// Bridge calls take formats as plain 32-bit values, so the enum is cast at the boundary and its
// numeric value passes through unchanged.
uint32_t U(D3DFORMAT f) {
  return static_cast<uint32_t>(f);
}

// Method without a Direct3D 8 counterpart whose out-pointer would receive an object.
template <class T>
HRESULT RefuseWithOut(T** out) {
  // Clearing the pointer means a caller that tests the object instead of the HRESULT sees null
  // rather than its own uninitialised value. A null out is tolerated and still gives
  // D3DERR_NOTAVAILABLE, not D3DERR_INVALIDCALL.
  if (out) *out = nullptr;
  return D3DERR_NOTAVAILABLE;
}

}  // namespace

// The device takes ownership of the context and destroys it in the destructor. Adapter, type,
// window and flags are kept as the caller gave them, because GetCreationParameters hands them back
// and the caps and display mode queries need the adapter again.
Device9::Device9(Factory9* f, bridge::Context* c, UINT a, D3DDEVTYPE t, HWND w, DWORD flags)
    : factory(f), context(c), adapter(a), deviceType(t), focusWindow(w), behaviourFlags(flags) {
  // The device counts as a user of the factory: it calls the bridge through factory->factory long
  // after creation, so an application may release its own factory reference first.
  factory->AddRef();
}

Device9::~Device9() {
  // The context goes before the factory reference. Release can drop the last reference, and
  // ~Factory9 then destroys the bridge factory the context was created from.
  bridge::DestroyContext(context);
  factory->Release();
}

// Maps an application's interface pointer to the bridge resource behind it. Null comes back for an
// object that is no wrapper and for a wrapper made by another device, whose resource belongs to a
// different context. The pointer is borrowed: no reference is added.
bridge::Resource* Device9::Resolve(IUnknown* object) {
  ResourceBase* base = AsWrapper(object);
  if (!base || base->device != this) return nullptr;
  return base->resource;
}

// A non-null argument that is not a wrapper of this device is refused before the bridge sees it.
#define NERIM9_RESOLVE(var, object)      \
  bridge::Resource* var = nullptr;       \
  if (object) {                          \
    var = Resolve(object);               \
    if (!var) return D3DERR_INVALIDCALL; \
  }

// All three interface ids yield the same pointer, which keeps COM identity: two queries for
// IUnknown on one device compare equal. The count is raised before the pointer is handed out, and
// an unknown id leaves null in the out-pointer.
HRESULT Device9::QueryInterface(REFIID riid, void** out) {
  if (!out) return D3DERR_INVALIDCALL;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9 || riid == IID_IDirect3DDevice9Ex) {
    AddRefCount();
    *out = static_cast<IDirect3DDevice9Ex*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT Device9::TestCooperativeLevel() {
  return bridge::Cooperative(context);
}
UINT Device9::GetAvailableTextureMem() {
  return bridge::MemoryBudgetHint(context);
}

HRESULT Device9::EvictManagedResources() {
  NERIM9_UNSUPPORTED("Device9::EvictManagedResources");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::GetDirect3D(IDirect3D9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and has to release it, separately from the one the
  // device holds until its destructor.
  factory->AddRef();
  *out = factory;
  return D3D_OK;
}

HRESULT Device9::GetDeviceCaps(D3DCAPS9* caps) {
  return FillCaps(factory->factory, adapter, deviceType, caps);
}

// Only swap chain 0 exists, in line with GetNumberOfSwapChains. The mode is that of the adapter,
// read through the factory, not something stored in the context.
HRESULT Device9::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
  bridge::Mode m{};
  const HRESULT hr = bridge::DisplayMode(factory->factory, adapter, &m);
  // The caller's record is written on success only; a failed query leaves it as it was.
  if (SUCCEEDED(hr)) *mode = {m.Width, m.Height, m.RefreshRate, static_cast<D3DFORMAT>(m.Format)};
  return hr;
}

// Answers from the values stored at construction without asking the bridge, so a Reset does not
// change the result.
HRESULT Device9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  parameters->AdapterOrdinal = adapter;
  parameters->DeviceType = deviceType;
  parameters->hFocusWindow = focusWindow;
  parameters->BehaviorFlags = behaviourFlags;
  return D3D_OK;
}

HRESULT Device9::SetCursorProperties(UINT, UINT, IDirect3DSurface9*) {
  NERIM9_UNSUPPORTED("Device9::SetCursorProperties");
  return D3DERR_NOTAVAILABLE;
}

void Device9::SetCursorPosition(int, int, DWORD) {
  // The method returns void, so the report is the only sign that the position was ignored.
  NERIM9_UNSUPPORTED("Device9::SetCursorPosition");
}

BOOL Device9::ShowCursor(BOOL) {
  NERIM9_UNSUPPORTED("Device9::ShowCursor");
  // FALSE says the cursor was hidden before the call, which fits a device that accepts neither
  // cursor properties nor a position.
  return FALSE;
}

HRESULT Device9::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** swapChain) {
  NERIM9_UNSUPPORTED("Device9::CreateAdditionalSwapChain");
  return RefuseWithOut(swapChain);
}

HRESULT Device9::GetSwapChain(UINT, IDirect3DSwapChain9** out) {
  NERIM9_UNSUPPORTED("Device9::GetSwapChain");
  return RefuseWithOut(out);
}

UINT Device9::GetNumberOfSwapChains() {
  // Counts the one implicit swap chain. The methods that take a swap chain index and are supported
  // accept 0 alone, so a higher count here would have to go together with changes to those checks.
  return 1;
}

HRESULT Device9::Reset(D3DPRESENT_PARAMETERS* settings) {
  // A null fullscreen mode makes ResetEx behave as the plain Direct3D 9 reset, so the checks and
  // the write-back live in one place.
  return ResetEx(settings, nullptr);
}

HRESULT Device9::Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) {
  return bridge::Present(context, source, dest, window, dirty);
}

HRESULT Device9::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                               IDirect3DSurface9** out) {
  // Cleared before the index is checked, so a request for swap chain 1 also leaves null behind and
  // not a stale pointer.
  if (out) *out = nullptr;
  if (swapChain != 0 || !out) return D3DERR_INVALIDCALL;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::BackBuffer(context, backBuffer, static_cast<uint32_t>(type), &resource);
  if (FAILED(hr)) return hr;
  // The bridge resource arrives with a reference, and Wrap takes it over even when it fails.
  // Nothing after this call may release the resource again; the other getters and the create
  // methods follow the same pattern.
  return Wrap(this, resource, out);
}

HRESULT Device9::GetRasterStatus(UINT, D3DRASTER_STATUS*) {
  NERIM9_UNSUPPORTED("Device9::GetRasterStatus");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::SetDialogBoxMode(BOOL) {
  NERIM9_UNSUPPORTED("Device9::SetDialogBoxMode");
  return D3DERR_NOTAVAILABLE;
}

void Device9::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) {
  NERIM9_UNSUPPORTED("Device9::SetGammaRamp");
}
void Device9::GetGammaRamp(UINT, D3DGAMMARAMP*) {
  NERIM9_UNSUPPORTED("Device9::GetGammaRamp");
}

HRESULT Device9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DTexture9** out, HANDLE* sharedHandle) {
  // A missing out-pointer is a caller error and is reported ahead of any unsupported option. Once
  // it is known to be valid it is cleared, so every later return leaves either null or a finished
  // wrapper.
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Automatic mipmaps and shared resources came with Direct3D 9 and its Ex interfaces and are
  // refused here. The test is on the handle pointer itself, so passing the address of a null
  // handle is refused as well.
  if ((usage & D3DUSAGE_AUTOGENMIPMAP) || sharedHandle) return D3DERR_NOTAVAILABLE;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::CreateTexture(context, width, height, levels, usage, U(format),
                                           static_cast<uint32_t>(pool), &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                     IDirect3DVolumeTexture9** volumeTexture, HANDLE*) {
  NERIM9_UNSUPPORTED("Device9::CreateVolumeTexture");
  return RefuseWithOut(volumeTexture);
}

HRESULT Device9::CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9** cubeTexture,
                                   HANDLE*) {
  NERIM9_UNSUPPORTED("Device9::CreateCubeTexture");
  return RefuseWithOut(cubeTexture);
}

HRESULT Device9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer9** out, HANDLE* sharedHandle) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (sharedHandle) return D3DERR_NOTAVAILABLE;
  bridge::Resource* resource = nullptr;
  // Vertex and index buffers share one bridge call, and the fifth argument depends on the kind:
  // the vertex format code here, the index format in CreateIndexBuffer.
  const HRESULT hr = bridge::CreateBuffer(context, bridge::Kind::VertexBuffer, length, usage, fvf,
                                          static_cast<uint32_t>(pool), &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer9** out, HANDLE* sharedHandle) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (sharedHandle) return D3DERR_NOTAVAILABLE;
  bridge::Resource* resource = nullptr;
  // The index format sits where CreateVertexBuffer passes its FVF, so the Kind argument must match
  // the value that follows the usage.
  const HRESULT hr = bridge::CreateBuffer(context, bridge::Kind::IndexBuffer, length, usage, U(format),
                                          static_cast<uint32_t>(pool), &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable,
                                    IDirect3DSurface9** out, HANDLE* sharedHandle) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // CheckDeviceMultiSampleType reports at most one quality level, and levels count from 0, so 0 is
  // the only quality an application can validly ask for.
  if (quality != 0 || sharedHandle) return D3DERR_NOTAVAILABLE;
  bridge::Resource* resource = nullptr;
  // CreateSurface serves three methods, and the argument after the multisample type differs
  // between them: 1 here, 2 for depth-stencil surfaces and 0 for offscreen plain ones. The BOOL is
  // compared with 0 so that any non-zero value counts as lockable.
  const HRESULT hr = bridge::CreateSurface(context, width, height, U(format),
                                           static_cast<uint32_t>(multiSample), 1, lockable != 0, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

// Follows CreateRenderTarget with two differences: the BOOL argument is ignored, and the surface
// is requested as not lockable.
HRESULT Device9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL,
                                           IDirect3DSurface9** out, HANDLE* sharedHandle) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (quality != 0 || sharedHandle) return D3DERR_NOTAVAILABLE;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::CreateSurface(context, width, height, U(format),
                                           static_cast<uint32_t>(multiSample), 2, false, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) {
  NERIM9_UNSUPPORTED("Device9::UpdateSurface");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) {
  NERIM9_UNSUPPORTED("Device9::UpdateTexture");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) {
  NERIM9_UNSUPPORTED("Device9::GetRenderTargetData");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::GetFrontBufferData(UINT, IDirect3DSurface9*) {
  NERIM9_UNSUPPORTED("Device9::GetFrontBufferData");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*,
                             D3DTEXTUREFILTERTYPE) {
  NERIM9_UNSUPPORTED("Device9::StretchRect");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) {
  NERIM9_UNSUPPORTED("Device9::ColorFill");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                             IDirect3DSurface9** out, HANDLE* sharedHandle) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // System memory is the one pool offered. Other pools are refused rather than quietly replaced,
  // since the caller would otherwise hold a surface with different rules from those it asked for.
  if (pool != D3DPOOL_SYSTEMMEM || sharedHandle) return D3DERR_NOTAVAILABLE;
  bridge::Resource* resource = nullptr;
  // A plain surface is created without multisampling and as lockable, as its content is meant to
  // be reached by the processor.
  const HRESULT hr = bridge::CreateSurface(context, width, height, U(format), 0, 0, true, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  // Matches NumSimultaneousRTs, which FillCaps sets to 1: index 0 is the only render target slot.
  if (index != 0) return D3DERR_INVALIDCALL;
  // Declares resource and may return from this method. A null surface leaves resource null and
  // goes on to the bridge as null; a wrapper of another device ends here with D3DERR_INVALIDCALL
  // and leaves the current target bound.
  NERIM9_RESOLVE(resource, surface);
  return bridge::SetRenderTarget(context, resource);
}

HRESULT Device9::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (out) *out = nullptr;
  if (index != 0 || !out) return D3DERR_INVALIDCALL;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::GetRenderTarget(context, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

// A null surface is forwarded as a null resource, which is how Direct3D 9 callers switch
// depth-stencil off.
HRESULT Device9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  NERIM9_RESOLVE(resource, surface);
  return bridge::SetDepth(context, resource);
}

HRESULT Device9::GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::GetDepth(context, &resource);
  if (FAILED(hr)) return hr;
  // With no depth surface bound the resource can be null; Wrap turns that into success with a null
  // pointer, so callers must test the pointer as well as the HRESULT.
  return Wrap(this, resource, out);
}

HRESULT Device9::BeginScene() {
  return bridge::Begin(context);
}
HRESULT Device9::EndScene() {
  return bridge::End(context);
}

HRESULT Device9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                       DWORD stencil) {
  return bridge::Clear(context, count, rects, flags, color, z, stencil);
}

HRESULT Device9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  return bridge::SetTransform(context, static_cast<uint32_t>(state), matrix);
}

HRESULT Device9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  // AccessState serves reads and writes of many states: the bool is true to write and false to
  // read, then come two selectors, then the data. States with a single instance pass 0 for both
  // selectors, and transforms use only the first.
  return bridge::AccessState(context, State::Transform, false, static_cast<uint32_t>(state), 0, matrix);
}

HRESULT Device9::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  // The pointer parameter of AccessState is shared by both directions and so cannot be const. The
  // const_cast here and in the setters below relies on the bridge only reading through it when the
  // write flag is true.
  return bridge::AccessState(context, State::MultiplyTransform, true, static_cast<uint32_t>(state), 0,
                             const_cast<D3DMATRIX*>(matrix));
}

HRESULT Device9::SetViewport(const D3DVIEWPORT9* viewport) {
  // The data pointer carries no size, so the State value alone tells the bridge what it points to.
  // Each State must be paired with the matching Direct3D record, as in GetViewport for the way
  // back.
  return bridge::AccessState(context, State::Viewport, true, 0, 0, const_cast<D3DVIEWPORT9*>(viewport));
}

HRESULT Device9::GetViewport(D3DVIEWPORT9* viewport) {
  return bridge::AccessState(context, State::Viewport, false, 0, 0, viewport);
}

HRESULT Device9::SetMaterial(const D3DMATERIAL9* material) {
  return bridge::AccessState(context, State::Material, true, 0, 0, const_cast<D3DMATERIAL9*>(material));
}

HRESULT Device9::GetMaterial(D3DMATERIAL9* material) {
  return bridge::AccessState(context, State::Material, false, 0, 0, material);
}

HRESULT Device9::SetLight(DWORD index, const D3DLIGHT9* light) {
  return bridge::AccessState(context, State::Light, true, index, 0, const_cast<D3DLIGHT9*>(light));
}

HRESULT Device9::GetLight(DWORD index, D3DLIGHT9* light) {
  return bridge::AccessState(context, State::Light, false, index, 0, light);
}

HRESULT Device9::LightEnable(DWORD index, BOOL enable) {
  // The value is passed on unnormalised: an application that enables a light with 5 sends 5, not
  // 1. The local gives AccessState an address of the integer type it expects for this state.
  uint32_t value = static_cast<uint32_t>(enable);
  return bridge::AccessState(context, State::LightEnable, true, index, 0, &value);
}

HRESULT Device9::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable) return D3DERR_INVALIDCALL;
  // Reading into a local keeps the caller's BOOL untouched when the bridge fails, and avoids
  // handing over a pointer to a signed BOOL where LightEnable passes an unsigned value.
  uint32_t value = 0;
  const HRESULT hr = bridge::AccessState(context, State::LightEnable, false, index, 0, &value);
  if (SUCCEEDED(hr)) *enable = static_cast<BOOL>(value);
  return hr;
}

HRESULT Device9::SetClipPlane(DWORD index, const float* plane) {
  // A plane is four floats, a x + b y + c z + d w. The pointer does not carry that length, so the
  // caller's array must hold all four, here and in GetClipPlane.
  return bridge::AccessState(context, State::ClipPlane, true, index, 0, const_cast<float*>(plane));
}

HRESULT Device9::GetClipPlane(DWORD index, float* plane) {
  return bridge::AccessState(context, State::ClipPlane, false, index, 0, plane);
}

HRESULT Device9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  return bridge::SetRenderState(context, static_cast<uint32_t>(state), value);
}

HRESULT Device9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  // Reading goes through AccessState although SetRenderState has a bridge call of its own; both
  // use the same numeric state value, so a change to the cast must be made in both.
  return bridge::AccessState(context, State::Render, false, static_cast<uint32_t>(state), 0, value);
}

HRESULT Device9::CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9** stateBlock) {
  NERIM9_UNSUPPORTED("Device9::CreateStateBlock");
  return RefuseWithOut(stateBlock);
}

HRESULT Device9::BeginStateBlock() {
  NERIM9_UNSUPPORTED("Device9::BeginStateBlock");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::EndStateBlock(IDirect3DStateBlock9** stateBlock) {
  NERIM9_UNSUPPORTED("Device9::EndStateBlock");
  return RefuseWithOut(stateBlock);
}

HRESULT Device9::SetClipStatus(const D3DCLIPSTATUS9* clipStatus) {
  return bridge::AccessState(context, State::ClipStatus, true, 0, 0, const_cast<D3DCLIPSTATUS9*>(clipStatus));
}

HRESULT Device9::GetClipStatus(D3DCLIPSTATUS9* clipStatus) {
  return bridge::AccessState(context, State::ClipStatus, false, 0, 0, clipStatus);
}

HRESULT Device9::GetTexture(DWORD stage, IDirect3DBaseTexture9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  bridge::Resource* resource = nullptr;
  // The stage is not range-checked here; the bridge decides, and its failure is returned with the
  // out-pointer already null.
  const HRESULT hr = bridge::GetTexture(context, stage, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  // A null texture is valid and clears the stage. The device check matters most for bindings,
  // because a resource kept bound from another context would be used by later draws.
  NERIM9_RESOLVE(resource, texture);
  return bridge::BindTexture(context, stage, resource);
}

HRESULT Device9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  return bridge::AccessState(context, State::TextureStage, false, stage, static_cast<uint32_t>(type), value);
}

HRESULT Device9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  // Both selectors are in use: the stage first, then the state type. The data pointer is the
  // address of the by-value parameter and is valid only until this method returns.
  return bridge::AccessState(context, State::TextureStage, true, stage, static_cast<uint32_t>(type), &value);
}

HRESULT Device9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  return bridge::AccessState(context, State::Sampler, false, sampler, static_cast<uint32_t>(type), value);
}

HRESULT Device9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  // The first selector is the sampler and the second the state type, the same order as for texture
  // stages. Sampler states have a State value of their own because Direct3D 9 separated them from
  // the texture stage states.
  return bridge::AccessState(context, State::Sampler, true, sampler, static_cast<uint32_t>(type), &value);
}

HRESULT Device9::ValidateDevice(DWORD*) {
  NERIM9_UNSUPPORTED("Device9::ValidateDevice");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::SetPaletteEntries(UINT, const PALETTEENTRY*) {
  NERIM9_UNSUPPORTED("Device9::SetPaletteEntries");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::GetPaletteEntries(UINT, PALETTEENTRY*) {
  NERIM9_UNSUPPORTED("Device9::GetPaletteEntries");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::SetCurrentTexturePalette(UINT) {
  NERIM9_UNSUPPORTED("Device9::SetCurrentTexturePalette");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::GetCurrentTexturePalette(UINT*) {
  NERIM9_UNSUPPORTED("Device9::GetCurrentTexturePalette");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::SetScissorRect(const RECT* rect) {
  return bridge::AccessState(context, State::Scissor, true, 0, 0, const_cast<RECT*>(rect));
}

HRESULT Device9::GetScissorRect(RECT* rect) {
  return bridge::AccessState(context, State::Scissor, false, 0, 0, rect);
}

HRESULT Device9::SetSoftwareVertexProcessing(BOOL) {
  NERIM9_UNSUPPORTED("Device9::SetSoftwareVertexProcessing");
  return D3DERR_NOTAVAILABLE;
}

BOOL Device9::GetSoftwareVertexProcessing() {
  NERIM9_UNSUPPORTED("Device9::GetSoftwareVertexProcessing");
  // Consistent with SetSoftwareVertexProcessing, which refuses to turn it on.
  return FALSE;
}

HRESULT Device9::SetNPatchMode(float) {
  NERIM9_UNSUPPORTED("Device9::SetNPatchMode");
  return D3DERR_NOTAVAILABLE;
}

float Device9::GetNPatchMode() {
  NERIM9_UNSUPPORTED("Device9::GetNPatchMode");
  // Zero means that N-patch tessellation is off, the only mode there is, since SetNPatchMode
  // refuses any change.
  return 0.0f;
}

HRESULT Device9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  return bridge::Draw(context, static_cast<uint32_t>(type), startVertex, primitiveCount);
}

// The base vertex index is signed and travels with every draw; SetIndices passes only the buffer.
// Under Direct3D 8 the base belonged to the index buffer binding, so code moved from there has to
// supply it here.
HRESULT Device9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                      UINT numVertices, UINT startIndex, UINT primitiveCount) {
  return bridge::DrawIndexed(context, static_cast<uint32_t>(type), baseVertexIndex, minVertexIndex,
                             numVertices, startIndex, primitiveCount);
}

HRESULT Device9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                 UINT stride) {
  return bridge::DrawUP(context, static_cast<uint32_t>(type), primitiveCount, vertexData, stride);
}

HRESULT Device9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                        UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                        const void* vertexData, UINT stride) {
  // Index data comes before vertex data. Both are untyped pointers, so swapping them would still
  // compile; the index format tells the bridge how wide one index is.
  return bridge::DrawIndexedUP(context, static_cast<uint32_t>(type), minVertexIndex, numVertices,
                               primitiveCount, indexData, U(indexFormat), vertexData, stride);
}

HRESULT Device9::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*,
                                 DWORD) {
  NERIM9_UNSUPPORTED("Device9::ProcessVertices");
  return D3DERR_NOTAVAILABLE;
}

HRESULT Device9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                         IDirect3DVertexDeclaration9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Tested after the out-pointer has been cleared, so a missing element array also leaves null
  // behind.
  if (!elements) return D3DERR_INVALIDCALL;
  // MAXD3DDECLLENGTH elements and the end marker.
  constexpr uint32_t kMaxElements = MAXD3DDECLLENGTH + 1;
  // Counts elements up to the end marker, whose Stream is 0xFF. The bound is tested first, so no
  // more than 65 entries are read (MAXD3DDECLLENGTH is 64). Two elements and a marker stop at
  // count 2; 64 elements stop at 64 with the marker at index 64.
  uint32_t count = 0;
  while (count < kMaxElements && elements[count].Stream != 0xFF) ++count;
  // Reaching the bound means that none of the 65 entries was a marker, so the length of the array
  // is unknown and the declaration is refused.
  if (count == kMaxElements) return D3DERR_INVALIDCALL;
  // Two elements thus give a count of 3, and a full declaration of 64 gives 65. An array holding
  // nothing but the marker passes with a count of 1.
  ++count;  // the marker travels along
  // The elements are reinterpreted in place instead of converted. The assertion covers the size
  // alone, so the order and width of the fields in VertexElement must be kept equal to
  // D3DVERTEXELEMENT9 by hand.
  static_assert(sizeof(D3DVERTEXELEMENT9) == sizeof(VertexElement));
  bridge::Resource* resource = nullptr;
  const HRESULT hr =
      bridge::CreateDeclaration(context, reinterpret_cast<const VertexElement*>(elements), count, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  // Accepts null like the other bindings, and passes it on as a null declaration.
  NERIM9_RESOLVE(resource, decl);
  return bridge::BindDeclaration(context, resource);
}

HRESULT Device9::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::BoundDeclaration(context, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::SetFVF(DWORD fvf) {
  return bridge::SetFVF(context, fvf);
}
HRESULT Device9::GetFVF(DWORD* fvf) {
  return bridge::GetFVF(context, fvf);
}

HRESULT Device9::CreateVertexShader(const DWORD*, IDirect3DVertexShader9** shader) {
  NERIM9_UNSUPPORTED("Device9::CreateVertexShader");
  return RefuseWithOut(shader);
}

HRESULT Device9::SetVertexShader(IDirect3DVertexShader9* shader) {
  // Null selects the fixed-function pipeline, which is already the permanent state, so it succeeds
  // without a bridge call. Frameworks that clear the shader before each draw therefore keep
  // working. A non-null shader cannot come from this device, as CreateVertexShader makes none.
  return shader ? D3DERR_NOTAVAILABLE : D3D_OK;
}

HRESULT Device9::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  // Success with a null shader is the true answer: SetVertexShader accepts nothing else.
  return D3D_OK;
}

// Defines a whole method that reports its own name and refuses. The signature is passed in
// parentheses so that its commas do not split the macro argument. Out-parameters are left
// untouched, so a method that returns an object should use RefuseWithOut instead.
#define NERIM9_REFUSE(method, signature)     \
  HRESULT Device9::method signature {        \
    NERIM9_UNSUPPORTED("Device9::" #method); \
    return D3DERR_NOTAVAILABLE;              \
  }

NERIM9_REFUSE(SetVertexShaderConstantF, (UINT, const float*, UINT))
NERIM9_REFUSE(GetVertexShaderConstantF, (UINT, float*, UINT))
NERIM9_REFUSE(SetVertexShaderConstantI, (UINT, const int*, UINT))
NERIM9_REFUSE(GetVertexShaderConstantI, (UINT, int*, UINT))
NERIM9_REFUSE(SetVertexShaderConstantB, (UINT, const BOOL*, UINT))
NERIM9_REFUSE(GetVertexShaderConstantB, (UINT, BOOL*, UINT))
NERIM9_REFUSE(SetStreamSourceFreq, (UINT, UINT))
NERIM9_REFUSE(GetStreamSourceFreq, (UINT, UINT*))
NERIM9_REFUSE(SetPixelShaderConstantF, (UINT, const float*, UINT))
NERIM9_REFUSE(GetPixelShaderConstantF, (UINT, float*, UINT))
NERIM9_REFUSE(SetPixelShaderConstantI, (UINT, const int*, UINT))
NERIM9_REFUSE(GetPixelShaderConstantI, (UINT, int*, UINT))
NERIM9_REFUSE(SetPixelShaderConstantB, (UINT, const BOOL*, UINT))
NERIM9_REFUSE(GetPixelShaderConstantB, (UINT, BOOL*, UINT))
NERIM9_REFUSE(DrawRectPatch, (UINT, const float*, const D3DRECTPATCH_INFO*))
NERIM9_REFUSE(DrawTriPatch, (UINT, const float*, const D3DTRIPATCH_INFO*))
NERIM9_REFUSE(DeletePatch, (UINT))
NERIM9_REFUSE(SetConvolutionMonoKernel, (UINT, UINT, float*, float*))
NERIM9_REFUSE(ComposeRects, (IDirect3DSurface9*, IDirect3DSurface9*, IDirect3DVertexBuffer9*, UINT,
                             IDirect3DVertexBuffer9*, D3DCOMPOSERECTSOP, int, int))
NERIM9_REFUSE(GetGPUThreadPriority, (INT*))
NERIM9_REFUSE(SetGPUThreadPriority, (INT))
NERIM9_REFUSE(WaitForVBlank, (UINT))
NERIM9_REFUSE(CheckResourceResidency, (IDirect3DResource9**, UINT32))
NERIM9_REFUSE(SetMaximumFrameLatency, (UINT))
NERIM9_REFUSE(GetMaximumFrameLatency, (UINT*))

HRESULT Device9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  NERIM9_RESOLVE(resource, buffer);
  // Offset and stride go on unchecked along with the buffer, and the bridge judges them together
  // with the stream number.
  return bridge::BindStream(context, stream, resource, offset, stride);
}

HRESULT Device9::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  bridge::Resource* resource = nullptr;
  // The bridge fills offset and stride directly, while the buffer takes the detour through Wrap.
  // Both values can therefore be set even if wrapping fails afterwards.
  const HRESULT hr = bridge::GetStream(context, stream, &resource, offset, stride);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::SetIndices(IDirect3DIndexBuffer9* indexData) {
  NERIM9_RESOLVE(resource, indexData);
  // Index width was fixed when the buffer was created, so the binding needs the resource alone.
  return bridge::BindIndices(context, resource);
}

HRESULT Device9::GetIndices(IDirect3DIndexBuffer9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  bridge::Resource* resource = nullptr;
  const HRESULT hr = bridge::GetIndices(context, &resource);
  if (FAILED(hr)) return hr;
  return Wrap(this, resource, out);
}

HRESULT Device9::CreatePixelShader(const DWORD*, IDirect3DPixelShader9** shader) {
  NERIM9_UNSUPPORTED("Device9::CreatePixelShader");
  return RefuseWithOut(shader);
}

HRESULT Device9::SetPixelShader(IDirect3DPixelShader9* shader) {
  // Same rule as SetVertexShader: null succeeds as a no-op, because texture stage states are the
  // only pixel path, and any real shader is refused.
  return shader ? D3DERR_NOTAVAILABLE : D3D_OK;
}

HRESULT Device9::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  return D3D_OK;
}

HRESULT Device9::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9** query) {
  NERIM9_UNSUPPORTED("Device9::CreateQuery");
  return RefuseWithOut(query);
}

HRESULT Device9::PresentEx(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty,
                           DWORD flags) {
  // Present has no way to carry flags. Refusing them is clearer than dropping them, since a caller
  // that asks for a non-blocking present, for example, depends on the different behaviour.
  if (flags != 0) return D3DERR_NOTAVAILABLE;
  return bridge::Present(context, source, dest, window, dirty);
}

HRESULT Device9::CheckDeviceState(HWND) {
  // The window is ignored and the answer is the same as from TestCooperativeLevel.
  return bridge::Cooperative(context);
}

HRESULT Device9::CreateRenderTargetEx(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                      IDirect3DSurface9** surface, HANDLE*, DWORD) {
  NERIM9_UNSUPPORTED("Device9::CreateRenderTargetEx");
  return RefuseWithOut(surface);
}

HRESULT Device9::CreateOffscreenPlainSurfaceEx(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9** surface,
                                               HANDLE*, DWORD) {
  NERIM9_UNSUPPORTED("Device9::CreateOffscreenPlainSurfaceEx");
  return RefuseWithOut(surface);
}

HRESULT Device9::CreateDepthStencilSurfaceEx(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                             IDirect3DSurface9** surface, HANDLE*, DWORD) {
  NERIM9_UNSUPPORTED("Device9::CreateDepthStencilSurfaceEx");
  return RefuseWithOut(surface);
}

HRESULT Device9::ResetEx(D3DPRESENT_PARAMETERS* settings, D3DDISPLAYMODEEX* fullscreenMode) {
  if (!settings) return D3DERR_INVALIDCALL;
  // ConvertPresentation does not carry the multisample quality over, so a non-zero value has to be
  // refused here or it would be lost without notice. An explicit fullscreen mode has no place in
  // the bridge record either.
  if (fullscreenMode || settings->MultiSampleQuality != 0) return D3DERR_NOTAVAILABLE;
  // A converted copy goes to the bridge, which may adjust it. The caller's settings stay unchanged
  // if the reset fails.
  bridge::Presentation presentation = ConvertPresentation(*settings);
  const HRESULT hr = bridge::Reset(context, &presentation);
  if (FAILED(hr)) return hr;
  // Direct3D 9 treats the parameters as in-out: a caller that passed 0 for the back buffer size
  // expects to read the chosen size here after a successful reset.
  WriteBackPresentation(*settings, presentation);
  return hr;
}

HRESULT Device9::GetDisplayModeEx(UINT swapChain, D3DDISPLAYMODEEX* mode, D3DDISPLAYROTATION* rotation) {
  // The caller must set Size before the call, as usual for Direct3D 9Ex records. FillModeEx relies
  // on this check and does not write Size itself.
  if (swapChain != 0 || !mode || mode->Size != sizeof(D3DDISPLAYMODEEX)) return D3DERR_INVALIDCALL;
  return FillModeEx(factory->factory, adapter, mode, rotation);
}

}  // namespace nerim::d3d9::front

namespace nerim::d3d9 {

// The cast recognises the concrete class, so a device from another implementation gives null
// instead of a misread object. The context is borrowed and is destroyed with the device; callers
// must not keep it longer.
bridge::Context* DeviceContext(IDirect3DDevice9* device) {
  auto* d = dynamic_cast<front::Device9*>(device);
  return d ? d->context : nullptr;
}

HRESULT WrapTexture(IDirect3DDevice9* device, bridge::Resource* resource, IDirect3DTexture9** out) {
  if (out) *out = nullptr;
  auto* d = dynamic_cast<front::Device9*>(device);
  if (!d || !out) {
    // Wrap is not reached on this path, so the reference the caller gave up has to be dropped
    // here.
    bridge::Release(resource);
    return D3DERR_INVALIDCALL;
  }
  // From here on Wrap owns the reference, also if the resource turns out not to be a texture.
  return front::Wrap(d, resource, out);
}

}  // namespace nerim::d3d9
