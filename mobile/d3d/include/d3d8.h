// The Direct3D 8 interfaces as the emulation supplies them.
#pragma once

#include "d3d8caps.h"
#include "d3d8types.h"
#include "unknwn.h"

#ifndef DIRECT3D_VERSION
// A build that defines this before including the header keeps its own value. The default appears
// after the includes above, so those headers can't see it when they are first read.
#define DIRECT3D_VERSION 0x0800
#endif
// Passed by callers to Direct3DCreate8. It has no guard, unlike the version above, so an earlier
// definition with another value clashes.
#define D3D_SDK_VERSION 220

// The interfaces name one another in their parameters, so they are declared first. Only pointers
// to them are used below, for which an incomplete type is enough.
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DVolumeTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct IDirect3DSurface8;
struct IDirect3DVolume8;
struct IDirect3DSwapChain8;

typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;

// Interface ids are compared by value in QueryInterface, so a changed digit makes the request for
// that interface fail to match.
ZIBAR_DEFINE_GUID(IID_IDirect3D8, 0x1dd9e8da, 0x1c77, 0x4d40, 0xb0, 0xcf, 0x98, 0xfe, 0xfd, 0xff, 0x95, 0x12);
ZIBAR_DEFINE_GUID(IID_IDirect3DDevice8, 0x7385e5df, 0x8fe8, 0x41d5, 0x86, 0xb6, 0xd7, 0xb4, 0x85, 0x47, 0xb6,
                  0xcf);

// Declaration order fixes the vtable slots, which follow those of IUnknown. Inserting or moving a
// method shifts every later slot, so implementation and callers must be rebuilt together.
struct IDirect3D8 : public IUnknown {
  STDMETHOD(RegisterSoftwareDevice)(void* initializeFunction) PURE;
  // STDMETHOD_ names the return type, while plain STDMETHOD implies HRESULT. Methods like this one
  // return their value directly and have no error code to check.
  STDMETHOD_(UINT, GetAdapterCount)() PURE;
  STDMETHOD(GetAdapterIdentifier)(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) PURE;
  STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter) PURE;
  // `mode` counts from 0 to GetAdapterModeCount minus 1: with 3 modes, the valid values are 0, 1
  // and 2.
  STDMETHOD(EnumAdapterModes)(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) PURE;
  STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* displayMode) PURE;
  STDMETHOD(CheckDeviceType)
  (UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
   BOOL windowed) PURE;
  STDMETHOD(CheckDeviceFormat)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
   D3DFORMAT checkFormat) PURE;
  STDMETHOD(CheckDeviceMultiSampleType)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
   D3DMULTISAMPLE_TYPE multiSampleType) PURE;
  // Asks about the pair: two formats each accepted by CheckDeviceFormat may still not work
  // together.
  STDMETHOD(CheckDepthStencilMatch)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
   D3DFORMAT depthStencilFormat) PURE;
  STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) PURE;
  STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT adapter) PURE;
  // The parameters are not const because Direct3D may write the values it settled on back into
  // them. The new device arrives through the last argument with a reference the caller must
  // release.
  STDMETHOD(CreateDevice)
  (UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
   D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice8** returnedDeviceInterface) PURE;
};

// State set here persists and applies to later draws, so setters must run before the draw that
// needs them. As above, method order is the vtable layout.
struct IDirect3DDevice8 : public IUnknown {
  STDMETHOD(TestCooperativeLevel)() PURE;
  STDMETHOD_(UINT, GetAvailableTextureMem)() PURE;
  STDMETHOD(ResourceManagerDiscardBytes)(DWORD bytes) PURE;
  // The returned interface carries a new reference, as with the other getters that hand out
  // interfaces; the caller must release it.
  STDMETHOD(GetDirect3D)(IDirect3D8** d3d8) PURE;
  STDMETHOD(GetDeviceCaps)(D3DCAPS8* caps) PURE;
  STDMETHOD(GetDisplayMode)(D3DDISPLAYMODE* mode) PURE;
  STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* parameters) PURE;
  STDMETHOD(SetCursorProperties)(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface8* cursorBitmap) PURE;
  STDMETHOD_(void, SetCursorPosition)(UINT xScreenSpace, UINT yScreenSpace, DWORD flags) PURE;
  STDMETHOD_(BOOL, ShowCursor)(BOOL show) PURE;
  STDMETHOD(CreateAdditionalSwapChain)
  (D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DSwapChain8** swapChain) PURE;
  // By the Direct3D 8 contract, resources in the default pool must be released before this call,
  // or it fails.
  STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* presentationParameters) PURE;
  STDMETHOD(Present)
  (const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion) PURE;
  STDMETHOD(GetBackBuffer)(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) PURE;
  STDMETHOD(GetRasterStatus)(D3DRASTER_STATUS* rasterStatus) PURE;
  STDMETHOD_(void, SetGammaRamp)(DWORD flags, const D3DGAMMARAMP* ramp) PURE;
  STDMETHOD_(void, GetGammaRamp)(D3DGAMMARAMP* ramp) PURE;
  // A `levels` of 0 asks for the full mipmap chain down to 1x1: a 256x64 texture gets 9 levels, as
  // the larger side halves eight times.
  STDMETHOD(CreateTexture)
  (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
   IDirect3DTexture8** texture) PURE;
  STDMETHOD(CreateVolumeTexture)
  (UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
   IDirect3DVolumeTexture8** volumeTexture) PURE;
  STDMETHOD(CreateCubeTexture)
  (UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
   IDirect3DCubeTexture8** cubeTexture) PURE;
  STDMETHOD(CreateVertexBuffer)
  (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** vertexBuffer) PURE;
  // `length` is in bytes, not indices, and `format` gives the index size: 300 indices of 16 bits
  // need 600.
  STDMETHOD(CreateIndexBuffer)
  (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8** indexBuffer) PURE;
  STDMETHOD(CreateRenderTarget)
  (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
   IDirect3DSurface8** surface) PURE;
  STDMETHOD(CreateDepthStencilSurface)
  (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
   IDirect3DSurface8** surface) PURE;
  STDMETHOD(CreateImageSurface)(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) PURE;
  // Copies without stretching or format conversion. Null rectangles mean the whole source; each
  // destination point is the top left corner for the rectangle of the same position in the array.
  STDMETHOD(CopyRects)
  (IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
   IDirect3DSurface8* destinationSurface, const POINT* destPoints) PURE;
  STDMETHOD(UpdateTexture)
  (IDirect3DBaseTexture8* sourceTexture, IDirect3DBaseTexture8* destinationTexture) PURE;
  STDMETHOD(GetFrontBuffer)(IDirect3DSurface8* destSurface) PURE;
  // The two nulls differ: a null `renderTarget` keeps the current one, but a null `newZStencil`
  // leaves the device without a depth buffer.
  STDMETHOD(SetRenderTarget)(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) PURE;
  STDMETHOD(GetRenderTarget)(IDirect3DSurface8** renderTarget) PURE;
  STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface8** zStencilSurface) PURE;
  STDMETHOD(BeginScene)() PURE;
  STDMETHOD(EndScene)() PURE;
  STDMETHOD(Clear)
  (DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) PURE;
  STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) PURE;
  STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) PURE;
  // The given matrix goes on the left of the current one, so with Direct3D's row vectors it acts
  // on a vertex first.
  STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) PURE;
  STDMETHOD(SetViewport)(const D3DVIEWPORT8* viewport) PURE;
  STDMETHOD(GetViewport)(D3DVIEWPORT8* viewport) PURE;
  STDMETHOD(SetMaterial)(const D3DMATERIAL8* material) PURE;
  STDMETHOD(GetMaterial)(D3DMATERIAL8* material) PURE;
  STDMETHOD(SetLight)(DWORD index, const D3DLIGHT8* light) PURE;
  STDMETHOD(GetLight)(DWORD index, D3DLIGHT8* light) PURE;
  STDMETHOD(LightEnable)(DWORD index, BOOL enable) PURE;
  STDMETHOD(GetLightEnable)(DWORD index, BOOL* enable) PURE;
  STDMETHOD(SetClipPlane)(DWORD index, const float* plane) PURE;
  STDMETHOD(GetClipPlane)(DWORD index, float* plane) PURE;
  // Float states travel as their raw bits, not as a converted number: 1.0f is passed as
  // 0x3F800000.
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) PURE;
  STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE state, DWORD* value) PURE;
  // Until EndStateBlock, state setters are recorded instead of applied. The token it returns is
  // what the apply, capture and delete calls take.
  STDMETHOD(BeginStateBlock)() PURE;
  STDMETHOD(EndStateBlock)(DWORD* token) PURE;
  STDMETHOD(ApplyStateBlock)(DWORD token) PURE;
  STDMETHOD(CaptureStateBlock)(DWORD token) PURE;
  STDMETHOD(DeleteStateBlock)(DWORD token) PURE;
  STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE type, DWORD* token) PURE;
  STDMETHOD(SetClipStatus)(const D3DCLIPSTATUS8* clipStatus) PURE;
  STDMETHOD(GetClipStatus)(D3DCLIPSTATUS8* clipStatus) PURE;
  STDMETHOD(GetTexture)(DWORD stage, IDirect3DBaseTexture8** texture) PURE;
  STDMETHOD(SetTexture)(DWORD stage, IDirect3DBaseTexture8* texture) PURE;
  STDMETHOD(GetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) PURE;
  // Direct3D 8 has no separate sampler states: addressing and filtering are set per stage here
  // too.
  STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) PURE;
  STDMETHOD(ValidateDevice)(DWORD* numPasses) PURE;
  STDMETHOD(GetInfo)(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) PURE;
  STDMETHOD(SetPaletteEntries)(UINT paletteNumber, const PALETTEENTRY* entries) PURE;
  STDMETHOD(GetPaletteEntries)(UINT paletteNumber, PALETTEENTRY* entries) PURE;
  STDMETHOD(SetCurrentTexturePalette)(UINT paletteNumber) PURE;
  STDMETHOD(GetCurrentTexturePalette)(UINT* paletteNumber) PURE;
  STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) PURE;
  // `startIndex` counts indices, and the base from SetIndices is added to each index read: base
  // 100 and index 5 fetch vertex 105. `minIndex` and `numVertices` bound the indices before that
  // addition.
  STDMETHOD(DrawIndexedPrimitive)
  (D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices, UINT startIndex,
   UINT primitiveCount) PURE;
  // Vertices come straight from the caller's memory, and stream 0 is left unset afterwards, so it
  // must be bound again before a buffered draw.
  STDMETHOD(DrawPrimitiveUP)
  (D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
   UINT vertexStreamZeroStride) PURE;
  STDMETHOD(DrawIndexedPrimitiveUP)
  (D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertexIndices, UINT primitiveCount,
   const void* indexData, D3DFORMAT indexDataFormat, const void* vertexStreamZeroData,
   UINT vertexStreamZeroStride) PURE;
  STDMETHOD(ProcessVertices)
  (UINT srcStartIndex, UINT destIndex, UINT vertexCount, IDirect3DVertexBuffer8* destBuffer,
   DWORD flags) PURE;
  STDMETHOD(CreateVertexShader)
  (const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) PURE;
  // Takes either a handle from CreateVertexShader or a plain FVF code, which selects
  // fixed-function vertex processing.
  STDMETHOD(SetVertexShader)(DWORD handle) PURE;
  STDMETHOD(GetVertexShader)(DWORD* handle) PURE;
  STDMETHOD(DeleteVertexShader)(DWORD handle) PURE;
  // Counts registers of four floats: a 4x4 matrix is a `constantCount` of 4, or 64 bytes read.
  STDMETHOD(SetVertexShaderConstant)(DWORD reg, const void* constantData, DWORD constantCount) PURE;
  STDMETHOD(GetVertexShaderConstant)(DWORD reg, void* constantData, DWORD constantCount) PURE;
  STDMETHOD(GetVertexShaderDeclaration)(DWORD handle, void* data, DWORD* sizeOfData) PURE;
  STDMETHOD(GetVertexShaderFunction)(DWORD handle, void* data, DWORD* sizeOfData) PURE;
  STDMETHOD(SetStreamSource)(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) PURE;
  STDMETHOD(GetStreamSource)(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) PURE;
  // The base vertex belongs to the index binding, not to the draw call, so changing it means
  // calling this again.
  STDMETHOD(SetIndices)(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) PURE;
  STDMETHOD(GetIndices)(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) PURE;
  STDMETHOD(CreatePixelShader)(const DWORD* function, DWORD* handle) PURE;
  // A handle of 0 returns to the fixed-function texture stages.
  STDMETHOD(SetPixelShader)(DWORD handle) PURE;
  STDMETHOD(GetPixelShader)(DWORD* handle) PURE;
  STDMETHOD(DeletePixelShader)(DWORD handle) PURE;
  STDMETHOD(SetPixelShaderConstant)(DWORD reg, const void* constantData, DWORD constantCount) PURE;
  STDMETHOD(GetPixelShaderConstant)(DWORD reg, void* constantData, DWORD constantCount) PURE;
  STDMETHOD(GetPixelShaderFunction)(DWORD handle, void* data, DWORD* sizeOfData) PURE;
  // `numSegs` points to one float per edge: four here, three for DrawTriPatch.
  STDMETHOD(DrawRectPatch)(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* rectPatchInfo) PURE;
  STDMETHOD(DrawTriPatch)(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* triPatchInfo) PURE;
  STDMETHOD(DeletePatch)(UINT handle) PURE;
};

// The emulation's one factory; the version is not checked.
IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion);

#include "d3d8res.h"
