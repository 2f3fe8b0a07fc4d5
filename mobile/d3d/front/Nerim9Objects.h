// The objects behind the Direct3D 9 interfaces, shared by the front end's own sources only:
// Factory9 (IDirect3D9Ex), Device9 (IDirect3DDevice9Ex) and the resource wrappers' base.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "NerimBridge.h"
#include "d3d9.h"

namespace nerim::d3d9::front {

// Reference counting shared by every front-end object; 1 at construction.
class Counted {
 public:
  Counted() = default;
  // Copying is ruled out because the count tracks references to one object at one address; a copy
  // would start life with a number of holders it does not have.
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  // Virtual because ReleaseCount deletes through a Counted pointer; deleting a Device9, a Factory9
  // or a wrapper that way would otherwise be undefined behaviour.
  virtual ~Counted() = default;

  // fetch_add yields the old value, so 1 is added to report the new one: a count of 1 becomes 2
  // and 2 is returned. Relaxed order is enough, since the caller already holds a reference and the
  // object cannot die meanwhile.
  ULONG AddRefCount() { return refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The thread that takes the count from 1 to 0 is the only one to see left == 0, so it alone
  // deletes. The acquire-release order makes everything other threads wrote before dropping their
  // references visible to the destructor.
  ULONG ReleaseCount() {
    const uint32_t left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    // Reads the local copy, as the object and its refs may be gone by now.
    return left;
  }
  // One more reference unless the object is already on its way out (count 0).
  bool TryAddRef() {
    // The caller must make sure the memory outlives this call, because the count may already be 0.
    // Wrap does so by holding wrappersMutex, which ~ResourceBase also needs before the object can
    // be freed.
    uint32_t n = refs.load(std::memory_order_relaxed);
    while (n != 0) {
      // A failed exchange reloads n with the current count, so the loop tests for 0 again. With n
      // at 1 and the last release slipping in, n becomes 0 and the loop ends; a plain increment
      // would have turned 0 into 1 on an object being deleted.
      if (refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }
  // Just a snapshot: another thread may change the count before the caller acts on it, so it
  // cannot decide whether an object is still usable; TryAddRef can.
  uint32_t Count() const { return refs.load(std::memory_order_relaxed); }

  // The first reference belongs to whoever ran new, so Wrap can hand out a fresh wrapper without
  // another AddRef.
  std::atomic<uint32_t> refs{1};
};

// Writes "D3D9 unsupported: <name>" once per flag.
void ReportUnsupported(std::atomic<bool>& reported, const char* name);

// Each place that uses the macro gets its own static flag, so one method's report does not silence
// another's. The do/while makes it a single statement, and the name spelled from the global
// namespace lets it expand inside any other namespace.
#define NERIM9_UNSUPPORTED(name)                              \
  do {                                                        \
    static std::atomic<bool> reported_{false};                \
    ::nerim::d3d9::front::ReportUnsupported(reported_, name); \
  } while (0)

class Factory9;
class ResourceBase;

// A device lives as long as the application or a resource wrapper holds a reference to it:
// ~ResourceBase gives one back as its last step. So releasing the final texture can be what
// destroys a device the application let go of earlier. Resources reach the application through
// Wrap, and the wrappers map preserves their identity: a bridge resource found there comes back as
// the same COM object while its wrapper lives.
class Device9 final : public IDirect3DDevice9Ex, public Counted {
 public:
  Device9(Factory9* factory, bridge::Context* context, UINT adapter, D3DDEVTYPE type, HWND focus,
          DWORD flags);
  ~Device9() override;

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** out) override;
  // COM callers and front-end code share one count, so a reference taken through AddRefCount can
  // be dropped through Release and the other way round.
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }

  // IDirect3DDevice9
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT EvictManagedResources() override;
  // Direct3D 9 getters that return an interface add a reference for the caller, who must Release
  // it; this goes for the other Get methods with an interface out parameter too.
  HRESULT GetDirect3D(IDirect3D9** d3d9) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* settings,
                                    IDirect3DSwapChain9** swapChain) override;
  HRESULT GetSwapChain(UINT swapChain, IDirect3DSwapChain9** out) override;
  UINT GetNumberOfSwapChains() override;
  // settings is read and written: Direct3D 9 lets the device fill in values the application left
  // open, and WriteBackPresentation covers that return path.
  HRESULT Reset(D3DPRESENT_PARAMETERS* settings) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** out) override;
  HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* rasterStatus) override;
  HRESULT SetDialogBoxMode(BOOL enableDialogs) override;
  void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
  void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;
  // A levels value of 0 asks Direct3D 9 for the full mip chain: 256 by 64 gives 9 levels, since
  // the larger side decides (256, 128, down to 1).
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture,
                              HANDLE* sharedHandle) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) override;
  // length is in bytes, not indices: 300 indices take 600 bytes with D3DFMT_INDEX16 and 1200 with
  // D3DFMT_INDEX32.
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                             HANDLE* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                    D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                    IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const POINT* destPoint) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override;
  HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                      const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
  HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetClipPlane(DWORD index, const float* plane) override;
  HRESULT GetClipPlane(DWORD index, float* plane) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override;
  // Between this call and EndStateBlock, Direct3D 9 records state-setting calls into the block and
  // does not apply them to the device, so the two have to be paired.
  HRESULT BeginStateBlock() override;
  HRESULT EndStateBlock(IDirect3DStateBlock9** stateBlock) override;
  HRESULT SetClipStatus(const D3DCLIPSTATUS9* clipStatus) override;
  HRESULT GetClipStatus(D3DCLIPSTATUS9* clipStatus) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT ValidateDevice(DWORD* numPasses) override;
  HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
  HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
  HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
  HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetSoftwareVertexProcessing(BOOL software) override;
  BOOL GetSoftwareVertexProcessing() override;
  HRESULT SetNPatchMode(float segments) override;
  float GetNPatchMode() override;
  // The vertex count follows from the type: 10 primitives read 30 vertices as a triangle list but
  // 12 as a triangle strip.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  // baseVertexIndex is signed and is added to the indices as they are read: index 5 with a base of
  // 100 fetches vertex 105. minVertexIndex and numVertices describe the range before that
  // addition.
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                               UINT numVertices, UINT startIndex, UINT primitiveCount) override;
  // vertexData is the caller's memory and may be reused once the call returns, so its contents
  // have to be consumed or copied before then. Direct3D 9 leaves stream 0 unset afterwards.
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                          UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                 UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                 const void* vertexData, UINT stride) override;
  HRESULT ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                          IDirect3DVertexBuffer9* destBuffer, IDirect3DVertexDeclaration9* vertexDecl,
                          DWORD flags) override;
  // No length is passed: the array ends at the D3DDECL_END element, so a list without it would be
  // read past its end.
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  // count is in registers of four floats, so a count of 3 reads 12 floats from data.
  HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) override;
  HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT count) override;
  // Integer registers also hold four values: a count of 2 reads 8 ints.
  HRESULT SetVertexShaderConstantI(UINT startRegister, const int* data, UINT count) override;
  HRESULT GetVertexShaderConstantI(UINT startRegister, int* data, UINT count) override;
  HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* data, UINT count) override;
  HRESULT GetVertexShaderConstantB(UINT startRegister, BOOL* data, UINT count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
  HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) override;
  HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT count) override;
  HRESULT SetPixelShaderConstantI(UINT startRegister, const int* data, UINT count) override;
  HRESULT GetPixelShaderConstantI(UINT startRegister, int* data, UINT count) override;
  HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* data, UINT count) override;
  HRESULT GetPixelShaderConstantB(UINT startRegister, BOOL* data, UINT count) override;
  HRESULT DrawRectPatch(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* info) override;
  HRESULT DrawTriPatch(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* info) override;
  HRESULT DeletePatch(UINT handle) override;
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

  // IDirect3DDevice9Ex
  HRESULT SetConvolutionMonoKernel(UINT width, UINT height, float* rows, float* columns) override;
  HRESULT ComposeRects(IDirect3DSurface9* source, IDirect3DSurface9* dest,
                       IDirect3DVertexBuffer9* srcRectDescs, UINT numRects,
                       IDirect3DVertexBuffer9* dstRectDescs, D3DCOMPOSERECTSOP operation, int xOffset,
                       int yOffset) override;
  HRESULT PresentEx(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty,
                    DWORD flags) override;
  HRESULT GetGPUThreadPriority(INT* priority) override;
  HRESULT SetGPUThreadPriority(INT priority) override;
  HRESULT WaitForVBlank(UINT swapChain) override;
  HRESULT CheckResourceResidency(IDirect3DResource9** resources, UINT32 count) override;
  HRESULT SetMaximumFrameLatency(UINT maxLatency) override;
  HRESULT GetMaximumFrameLatency(UINT* maxLatency) override;
  HRESULT CheckDeviceState(HWND window) override;
  HRESULT CreateRenderTargetEx(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle, DWORD usage) override;
  HRESULT CreateOffscreenPlainSurfaceEx(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle,
                                        DWORD usage) override;
  HRESULT CreateDepthStencilSurfaceEx(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle,
                                      DWORD usage) override;
  HRESULT ResetEx(D3DPRESENT_PARAMETERS* settings, D3DDISPLAYMODEEX* fullscreenMode) override;
  // The caller sets mode->Size before the call. FillModeEx relies on it being 24, the six 4-byte
  // fields of D3DDISPLAYMODEEX, and on mode being non-null, so those checks belong ahead of it.
  HRESULT GetDisplayModeEx(UINT swapChain, D3DDISPLAYMODEEX* mode, D3DDISPLAYROTATION* rotation) override;

  // The bridge resource behind a wrapper of this device, or null when the pointer is not one.
  bridge::Resource* Resolve(IUnknown* object);

  // This reference lets the application release its IDirect3D9Ex first and still use the device.
  Factory9* factory;         // one reference held
  // Wrappers release their bridge resource before their device reference, so the context outlasts
  // the resources that wrappers hold.
  bridge::Context* context;  // owned
  // adapter, deviceType, focusWindow and behaviourFlags mirror the four fields of
  // D3DDEVICE_CREATION_PARAMETERS and keep what the device was created with.
  uint32_t adapter;
  D3DDEVTYPE deviceType;
  HWND focusWindow;
  uint32_t behaviourFlags;
  // Bridge resource -> its wrapper (not owning: a wrapper removes its own entry when it dies).
  // Wrappers may die on any thread, so the map is edited under wrappersMutex.
  std::mutex wrappersMutex;
  // An entry can point at a wrapper whose count is already 0 but whose destructor has not yet
  // reached the map, so a lookup has to use TryAddRef and not AddRefCount.
  std::unordered_map<bridge::Resource*, ResourceBase*> wrappers;
};

// The root object: its interface answers adapter and capability questions and creates devices, on
// top of the bridge factory it owns. A Device9 holds a reference to it, so it is destroyed only
// after the devices made from it.
class Factory9 final : public IDirect3D9Ex, public Counted {
 public:
  // f is stored without taking a reference, so ownership passes to the new object, whose own first
  // reference goes to the caller.
  explicit Factory9(bridge::Factory* f) : factory(f) {}
  ~Factory9() override;

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }

  HRESULT RegisterSoftwareDevice(void* initializeFunction) override;
  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT sourceFormat,
                                      D3DFORMAT targetFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  HMONITOR GetAdapterMonitor(UINT adapter) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                       D3DPRESENT_PARAMETERS* settings, IDirect3DDevice9** out) override;
  UINT GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter) override;
  HRESULT EnumAdapterModesEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT index,
                             D3DDISPLAYMODEEX* mode) override;
  HRESULT GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* mode,
                                  D3DDISPLAYROTATION* rotation) override;
  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* settings, D3DDISPLAYMODEEX* fullscreenMode,
                         IDirect3DDevice9Ex** out) override;
  HRESULT GetAdapterLUID(UINT adapter, LUID* luid) override;

  // Not the same type as Device9::factory, which is a Factory9: a device reaches the bridge's
  // factory through factory->factory.
  bridge::Factory* factory;  // owned
};

// Present settings to the bridge record field by field (count and multisample type unchanged),
// and back: the fields the device may have adjusted.
bridge::Presentation ConvertPresentation(const D3DPRESENT_PARAMETERS& settings);
// Writes into the caller's own structure, hence the non-const reference. A windowed back buffer
// width of 0, for example, can come back as the client width that was used.
void WriteBackPresentation(D3DPRESENT_PARAMETERS& settings, const bridge::Presentation& presentation);

// Shared by Factory9::GetDeviceCaps and Device9::GetDeviceCaps.
HRESULT FillCaps(bridge::Factory* factory, UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps);
// Shared by the two GetDisplayModeEx entries; mode is non-null with Size 24.
HRESULT FillModeEx(bridge::Factory* factory, UINT adapter, D3DDISPLAYMODEEX* mode,
                   D3DDISPLAYROTATION* rotation);

// Hands out the wrapper of a bridge resource (taking over the passed bridge reference) as T.
template <class T>
HRESULT Wrap(Device9* device, bridge::Resource* resource, T** out);

}  // namespace nerim::d3d9::front
