// The Direct3D 9Ex interfaces as the emulation supplies them, in their published method order
// and with their published identifiers. Objects behind them put two destructor entries after
// Release (see unknwn.h); nothing is ever deleted through an interface pointer.
#pragma once

#include "d3d9caps.h"
#include "d3d9types.h"
#include "unknwn.h"

#ifndef DIRECT3D_VERSION
// Acts as a default, so a program that wants another value must define it before including this
// header. The includes above have already been processed by then and cannot see the value set
// here.
#define DIRECT3D_VERSION 0x0900
#endif
// The value a caller passes as sdkVersion to Direct3DCreate9Ex. Unlike DIRECT3D_VERSION it has no
// guard, so an earlier definition with a different value clashes with it.
#define D3D_SDK_VERSION 32

// Declares the Direct3D 9 and 9Ex interfaces as pure virtual classes, plus the one function that
// starts the chain. Direct3DCreate9Ex yields the IDirect3D9Ex object, its CreateDevice or
// CreateDeviceEx yields a device, and the device creates the textures, surfaces, buffers and
// declarations that are then bound to it for drawing. Resources lead back through GetDevice and
// the device through GetDirect3D, which is why the names are declared before the interfaces. Ex
// interfaces extend their plain ones at the end, so method order is part of the binary contract.
struct IDirect3D9;
struct IDirect3D9Ex;
struct IDirect3DDevice9;
struct IDirect3DDevice9Ex;
struct IDirect3DResource9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
struct IDirect3DSurface9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;
// Interfaces the emulation never hands out: only their pointers appear in method signatures.
struct IDirect3DVolumeTexture9;
// This header leaves the type incomplete, so a pointer to it can be passed along, but a method
// call or an implicit conversion to IUnknown or IDirect3DBaseTexture9 does not compile from these
// declarations.
struct IDirect3DCubeTexture9;
struct IDirect3DVolume9;
struct IDirect3DSwapChain9;
struct IDirect3DStateBlock9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DQuery9;

// The pointer is part of the alias, so const LPDIRECT3D9 is a constant pointer to a modifiable
// object, not a pointer to a constant one.
typedef IDirect3D9* LPDIRECT3D9;
typedef IDirect3D9Ex* LPDIRECT3D9EX;
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;
typedef IDirect3DDevice9Ex* LPDIRECT3DDEVICE9EX;
typedef IDirect3DResource9* LPDIRECT3DRESOURCE9;
typedef IDirect3DBaseTexture9* LPDIRECT3DBASETEXTURE9;
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;
typedef IDirect3DSurface9* LPDIRECT3DSURFACE9;
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;
typedef IDirect3DIndexBuffer9* LPDIRECT3DINDEXBUFFER9;
typedef IDirect3DVertexDeclaration9* LPDIRECT3DVERTEXDECLARATION9;
typedef IDirect3DVolumeTexture9* LPDIRECT3DVOLUMETEXTURE9;
typedef IDirect3DCubeTexture9* LPDIRECT3DCUBETEXTURE9;
typedef IDirect3DSwapChain9* LPDIRECT3DSWAPCHAIN9;
typedef IDirect3DStateBlock9* LPDIRECT3DSTATEBLOCK9;
typedef IDirect3DVertexShader9* LPDIRECT3DVERTEXSHADER9;
typedef IDirect3DPixelShader9* LPDIRECT3DPIXELSHADER9;
typedef IDirect3DQuery9* LPDIRECT3DQUERY9;

// QueryInterface selects an interface by comparing these 16 bytes, so C++ inheritance alone does
// not answer a query. An object that offers a derived interface has to recognise the identifiers
// of its bases as well.
ZIBAR_DEFINE_GUID(IID_IDirect3D9, 0x81BDCBCA, 0x64D4, 0x426D, 0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C);
ZIBAR_DEFINE_GUID(IID_IDirect3DDevice9, 0xD0223B96, 0xBF7A, 0x43FD, 0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9,
                  0xEB);
ZIBAR_DEFINE_GUID(IID_IDirect3DResource9, 0x05EEC05D, 0x8F7D, 0x4362, 0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57,
                  0xC7, 0x04);
ZIBAR_DEFINE_GUID(IID_IDirect3DBaseTexture9, 0x580CA87E, 0x1D3C, 0x4D54, 0x99, 0x1D, 0xB7, 0xD3, 0xE3, 0xC2,
                  0x98, 0xCE);
ZIBAR_DEFINE_GUID(IID_IDirect3DTexture9, 0x85C31227, 0x3DE5, 0x4F00, 0x9B, 0x3A, 0xF1, 0x1A, 0xC3, 0x8C, 0x18,
                  0xB5);
ZIBAR_DEFINE_GUID(IID_IDirect3DCubeTexture9, 0xFFF32F81, 0xD953, 0x473A, 0x92, 0x23, 0x93, 0xD6, 0x52, 0xAB,
                  0xA9, 0x3F);
ZIBAR_DEFINE_GUID(IID_IDirect3DVolumeTexture9, 0x2518526C, 0xE789, 0x4111, 0xA7, 0xB9, 0x47, 0xEF, 0x32, 0x8D,
                  0x13, 0xE6);
ZIBAR_DEFINE_GUID(IID_IDirect3DVertexBuffer9, 0xB64BB1B5, 0xFD70, 0x4DF6, 0xBF, 0x91, 0x19, 0xD0, 0xA1, 0x24,
                  0x55, 0xE3);
ZIBAR_DEFINE_GUID(IID_IDirect3DIndexBuffer9, 0x7C9DD65E, 0xD3F7, 0x4529, 0xAC, 0xEE, 0x78, 0x58, 0x30, 0xAC,
                  0xDE, 0x35);
ZIBAR_DEFINE_GUID(IID_IDirect3DSurface9, 0x0CFBAF3A, 0x9FF6, 0x429A, 0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8,
                  0x9B);
ZIBAR_DEFINE_GUID(IID_IDirect3DVolume9, 0x24F416E6, 0x1F67, 0x4AA7, 0xB8, 0x8E, 0xD3, 0x3F, 0x6F, 0x31, 0x28,
                  0xA1);
ZIBAR_DEFINE_GUID(IID_IDirect3DSwapChain9, 0x794950F2, 0xADFC, 0x458A, 0x90, 0x5E, 0x10, 0xA1, 0x0B, 0x0B,
                  0x50, 0x3B);
ZIBAR_DEFINE_GUID(IID_IDirect3DVertexDeclaration9, 0xDD13C59C, 0x36FA, 0x4098, 0xA8, 0xFB, 0xC7, 0xED, 0x39,
                  0xDC, 0x85, 0x46);
ZIBAR_DEFINE_GUID(IID_IDirect3DVertexShader9, 0xEFC5557E, 0x6265, 0x4613, 0x8A, 0x94, 0x43, 0x85, 0x78, 0x89,
                  0xEB, 0x36);
ZIBAR_DEFINE_GUID(IID_IDirect3DPixelShader9, 0x6D3BDBDC, 0x5B02, 0x4415, 0xB8, 0x52, 0xCE, 0x5E, 0x8B, 0xCC,
                  0xB2, 0x89);
ZIBAR_DEFINE_GUID(IID_IDirect3DStateBlock9, 0xB07C4FE5, 0x310D, 0x4BA8, 0xA2, 0x3C, 0x4F, 0x0F, 0x20, 0x6F,
                  0x21, 0x8B);
ZIBAR_DEFINE_GUID(IID_IDirect3DQuery9, 0xD9771460, 0xA695, 0x4F26, 0xBB, 0xD3, 0x27, 0xB8, 0x40, 0xB5, 0x41,
                  0xCC);
ZIBAR_DEFINE_GUID(IID_IDirect3D9Ex, 0x02177241, 0x69FC, 0x400C, 0x8F, 0xF1, 0x93, 0xA4, 0x4D, 0xF6, 0x86,
                  0x1D);
ZIBAR_DEFINE_GUID(IID_IDirect3DDevice9Ex, 0xB18B10CE, 0x2649, 0x405A, 0x87, 0x0F, 0x95, 0xF7, 0x77, 0xD4,
                  0x31, 0x3A);

// STDMETHOD declares a method that returns HRESULT, while STDMETHOD_ names another return type
// first. Methods of the second kind, such as GetAdapterCount, have no error code to report a
// failure with.
struct IDirect3D9 : public IUnknown {
  STDMETHOD(RegisterSoftwareDevice)(void* initializeFunction) PURE;
  STDMETHOD_(UINT, GetAdapterCount)() PURE;
  STDMETHOD(GetAdapterIdentifier)(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) PURE;
  // Gives the upper bound for the mode argument of EnumAdapterModes with the same adapter and
  // format. A count of 3 means modes 0, 1 and 2.
  STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter, D3DFORMAT format) PURE;
  STDMETHOD(EnumAdapterModes)(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) PURE;
  STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* displayMode) PURE;
  // The two formats have the same type and the compiler cannot catch a swap: the display format
  // comes first, the back buffer format second.
  STDMETHOD(CheckDeviceType)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
   BOOL windowed) PURE;
  STDMETHOD(CheckDeviceFormat)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
   D3DFORMAT checkFormat) PURE;
  // When qualityLevels receives n, the quality values accepted at surface creation run from 0 to n
  // - 1, so a result of 1 permits just quality 0.
  STDMETHOD(CheckDeviceMultiSampleType)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
   D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) PURE;
  STDMETHOD(CheckDepthStencilMatch)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
   D3DFORMAT depthStencilFormat) PURE;
  STDMETHOD(CheckDeviceFormatConversion)
  (UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat, D3DFORMAT targetFormat) PURE;
  STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) PURE;
  STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT adapter) PURE;
  // The presentation parameters are passed without const because the call may write to them, for
  // instance to fill in a back buffer size left at zero. A caller should not expect its struct to
  // come back unchanged.
  STDMETHOD(CreateDevice)
  (UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
   D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDeviceInterface) PURE;
};

// The new entries follow the fourteen of IDirect3D9, so a pointer to this interface works wherever
// the plain one is expected. A method added to the base would shift these five.
struct IDirect3D9Ex : public IDirect3D9 {
  STDMETHOD_(UINT, GetAdapterModeCountEx)(UINT adapter, const D3DDISPLAYMODEFILTER* filter) PURE;
  STDMETHOD(EnumAdapterModesEx)
  (UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT mode, D3DDISPLAYMODEEX* displayMode) PURE;
  STDMETHOD(GetAdapterDisplayModeEx)(UINT adapter, D3DDISPLAYMODEEX* mode, D3DDISPLAYROTATION* rotation) PURE;
  // Differs from CreateDevice in the extra display mode, which is null for a windowed device, and
  // in returning the Ex interface directly, with no query needed afterwards.
  STDMETHOD(CreateDeviceEx)
  (UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
   D3DPRESENT_PARAMETERS* presentationParameters, D3DDISPLAYMODEEX* fullscreenDisplayMode,
   IDirect3DDevice9Ex** returnedDeviceInterface) PURE;
  STDMETHOD(GetAdapterLUID)(UINT adapter, LUID* luid) PURE;
};

// By COM convention, an interface handed out through a pointer-to-pointer argument carries a
// reference that the caller must release. That holds for the Get methods here as well as the
// Create methods, so repeated getter calls without Release leak references.
struct IDirect3DDevice9 : public IUnknown {
  STDMETHOD(TestCooperativeLevel)() PURE;
  STDMETHOD_(UINT, GetAvailableTextureMem)() PURE;
  STDMETHOD(EvictManagedResources)() PURE;
  STDMETHOD(GetDirect3D)(IDirect3D9** d3d9) PURE;
  STDMETHOD(GetDeviceCaps)(D3DCAPS9* caps) PURE;
  STDMETHOD(GetDisplayMode)(UINT swapChain, D3DDISPLAYMODE* mode) PURE;
  STDMETHOD(GetCreationParameters)(D3DDEVICE_CREATION_PARAMETERS* parameters) PURE;
  STDMETHOD(SetCursorProperties)(UINT xHotSpot, UINT yHotSpot, IDirect3DSurface9* cursorBitmap) PURE;
  STDMETHOD_(void, SetCursorPosition)(int x, int y, DWORD flags) PURE;
  STDMETHOD_(BOOL, ShowCursor)(BOOL show) PURE;
  STDMETHOD(CreateAdditionalSwapChain)
  (D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DSwapChain9** swapChain) PURE;
  STDMETHOD(GetSwapChain)(UINT swapChain, IDirect3DSwapChain9** out) PURE;
  STDMETHOD_(UINT, GetNumberOfSwapChains)() PURE;
  STDMETHOD(Reset)(D3DPRESENT_PARAMETERS* presentationParameters) PURE;
  STDMETHOD(Present)
  (const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion) PURE;
  STDMETHOD(GetBackBuffer)
  (UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) PURE;
  STDMETHOD(GetRasterStatus)(UINT swapChain, D3DRASTER_STATUS* rasterStatus) PURE;
  STDMETHOD(SetDialogBoxMode)(BOOL enableDialogs) PURE;
  // Returns void, as does GetGammaRamp, so a caller cannot learn from the call whether the ramp
  // was accepted.
  STDMETHOD_(void, SetGammaRamp)(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) PURE;
  STDMETHOD_(void, GetGammaRamp)(UINT swapChain, D3DGAMMARAMP* ramp) PURE;
  // A levels value of 0 asks for the full mipmap chain down to 1x1. A 256x64 texture then gets 9
  // levels, since the larger side halves eight times: 256, 128, 64, 32, 16, 8, 4, 2, 1.
  STDMETHOD(CreateTexture)
  (UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
   IDirect3DTexture9** texture, HANDLE* sharedHandle) PURE;
  STDMETHOD(CreateVolumeTexture)
  (UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
   IDirect3DVolumeTexture9** volumeTexture, HANDLE* sharedHandle) PURE;
  STDMETHOD(CreateCubeTexture)
  (UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
   IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) PURE;
  // The length is in bytes: 100 vertices of 32 bytes need 3200. An fvf of 0 makes a buffer without
  // a fixed vertex format, whose layout comes from a vertex declaration.
  STDMETHOD(CreateVertexBuffer)
  (UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
   HANDLE* sharedHandle) PURE;
  STDMETHOD(CreateIndexBuffer)
  (UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** indexBuffer,
   HANDLE* sharedHandle) PURE;
  // Has the same parameter types in the same order as CreateDepthStencilSurface, but the BOOL
  // means lockable here and discard there. Calling one in place of the other compiles without
  // complaint.
  STDMETHOD(CreateRenderTarget)
  (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
   BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) PURE;
  STDMETHOD(CreateDepthStencilSurface)
  (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
   BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) PURE;
  // Takes a destination point instead of a rectangle because the copy does not scale: its size
  // comes from the source rectangle. StretchRect, with two rectangles and a filter, is the call
  // that can resize.
  STDMETHOD(UpdateSurface)
  (IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destinationSurface,
   const POINT* destPoint) PURE;
  STDMETHOD(UpdateTexture)
  (IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destinationTexture) PURE;
  STDMETHOD(GetRenderTargetData)(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) PURE;
  STDMETHOD(GetFrontBufferData)(UINT swapChain, IDirect3DSurface9* destSurface) PURE;
  STDMETHOD(StretchRect)
  (IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
   const RECT* destRect, D3DTEXTUREFILTERTYPE filter) PURE;
  STDMETHOD(ColorFill)(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) PURE;
  STDMETHOD(CreateOffscreenPlainSurface)
  (UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface,
   HANDLE* sharedHandle) PURE;
  STDMETHOD(SetRenderTarget)(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) PURE;
  STDMETHOD(GetRenderTarget)(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) PURE;
  STDMETHOD(SetDepthStencilSurface)(IDirect3DSurface9* newZStencil) PURE;
  STDMETHOD(GetDepthStencilSurface)(IDirect3DSurface9** zStencilSurface) PURE;
  STDMETHOD(BeginScene)() PURE;
  STDMETHOD(EndScene)() PURE;
  // The count and the rectangle array belong together: 0 with null clears the whole viewport,
  // while a nonzero count needs that many rectangles.
  STDMETHOD(Clear)
  (DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) PURE;
  STDMETHOD(SetTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) PURE;
  STDMETHOD(GetTransform)(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) PURE;
  STDMETHOD(MultiplyTransform)(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) PURE;
  STDMETHOD(SetViewport)(const D3DVIEWPORT9* viewport) PURE;
  STDMETHOD(GetViewport)(D3DVIEWPORT9* viewport) PURE;
  STDMETHOD(SetMaterial)(const D3DMATERIAL9* material) PURE;
  STDMETHOD(GetMaterial)(D3DMATERIAL9* material) PURE;
  STDMETHOD(SetLight)(DWORD index, const D3DLIGHT9* light) PURE;
  STDMETHOD(GetLight)(DWORD index, D3DLIGHT9* light) PURE;
  STDMETHOD(LightEnable)(DWORD index, BOOL enable) PURE;
  STDMETHOD(GetLightEnable)(DWORD index, BOOL* enable) PURE;
  // The plane is read as four floats, the coefficients a, b, c and d. The signature carries no
  // length, so a shorter array is read past its end.
  STDMETHOD(SetClipPlane)(DWORD index, const float* plane) PURE;
  STDMETHOD(GetClipPlane)(DWORD index, float* plane) PURE;
  // States that hold a float travel as its raw bits, not as a converted number: 1.0f is passed as
  // 0x3F800000, whereas a plain cast to DWORD would pass 1.
  STDMETHOD(SetRenderState)(D3DRENDERSTATETYPE state, DWORD value) PURE;
  STDMETHOD(GetRenderState)(D3DRENDERSTATETYPE state, DWORD* value) PURE;
  STDMETHOD(CreateStateBlock)(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) PURE;
  // Starts recording state calls into a block, and EndStateBlock finishes the recording and
  // returns it. The two must be paired, whereas CreateStateBlock captures a block in one call.
  STDMETHOD(BeginStateBlock)() PURE;
  STDMETHOD(EndStateBlock)(IDirect3DStateBlock9** stateBlock) PURE;
  STDMETHOD(SetClipStatus)(const D3DCLIPSTATUS9* clipStatus) PURE;
  STDMETHOD(GetClipStatus)(D3DCLIPSTATUS9* clipStatus) PURE;
  // Returns the base interface, since textures of different kinds can be bound to a stage. The
  // caller finds out the kind with GetType before treating it as a 2D texture.
  STDMETHOD(GetTexture)(DWORD stage, IDirect3DBaseTexture9** texture) PURE;
  STDMETHOD(SetTexture)(DWORD stage, IDirect3DBaseTexture9* texture) PURE;
  // From here to SetSamplerState the getter comes before the setter, the reverse of the render
  // state pair above. Tidying the order would swap table entries, and existing callers would then
  // read where they meant to write.
  STDMETHOD(GetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) PURE;
  STDMETHOD(SetTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) PURE;
  STDMETHOD(GetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) PURE;
  STDMETHOD(SetSamplerState)(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) PURE;
  STDMETHOD(ValidateDevice)(DWORD* numPasses) PURE;
  STDMETHOD(SetPaletteEntries)(UINT paletteNumber, const PALETTEENTRY* entries) PURE;
  STDMETHOD(GetPaletteEntries)(UINT paletteNumber, PALETTEENTRY* entries) PURE;
  STDMETHOD(SetCurrentTexturePalette)(UINT paletteNumber) PURE;
  STDMETHOD(GetCurrentTexturePalette)(UINT* paletteNumber) PURE;
  STDMETHOD(SetScissorRect)(const RECT* rect) PURE;
  STDMETHOD(GetScissorRect)(RECT* rect) PURE;
  STDMETHOD(SetSoftwareVertexProcessing)(BOOL software) PURE;
  STDMETHOD_(BOOL, GetSoftwareVertexProcessing)() PURE;
  STDMETHOD(SetNPatchMode)(float segments) PURE;
  STDMETHOD_(float, GetNPatchMode)() PURE;
  // Counts primitives, not vertices: 10 triangles take 30 vertices as a list but 12 as a strip.
  STDMETHOD(DrawPrimitive)(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) PURE;
  // The signed baseVertexIndex is added to each index read. With a base of 100, index 5 fetches
  // vertex 105. The minimum index is relative to that base, so a minimum of 4 with 8 vertices
  // covers vertices 104 to 111.
  STDMETHOD(DrawIndexedPrimitive)
  (D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
   UINT startIndex, UINT primitiveCount) PURE;
  // Reads vertices straight from the caller's memory rather than from a bound buffer. The call
  // leaves stream zero unset, so SetStreamSource is needed again before the next buffered draw.
  STDMETHOD(DrawPrimitiveUP)
  (D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
   UINT vertexStreamZeroStride) PURE;
  STDMETHOD(DrawIndexedPrimitiveUP)
  (D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
   const void* indexData, D3DFORMAT indexDataFormat, const void* vertexStreamZeroData,
   UINT vertexStreamZeroStride) PURE;
  STDMETHOD(ProcessVertices)
  (UINT srcStartIndex, UINT destIndex, UINT vertexCount, IDirect3DVertexBuffer9* destBuffer,
   IDirect3DVertexDeclaration9* vertexDecl, DWORD flags) PURE;
  // No element count is passed, so the array must finish with the end marker element. Without it
  // the reader runs on into whatever memory follows.
  STDMETHOD(CreateVertexDeclaration)
  (const D3DVERTEXELEMENT9* vertexElements, IDirect3DVertexDeclaration9** decl) PURE;
  STDMETHOD(SetVertexDeclaration)(IDirect3DVertexDeclaration9* decl) PURE;
  STDMETHOD(GetVertexDeclaration)(IDirect3DVertexDeclaration9** decl) PURE;
  // Selects the vertex layout by format code and so competes with SetVertexDeclaration: whichever
  // was called last decides how the streams are read.
  STDMETHOD(SetFVF)(DWORD fvf) PURE;
  STDMETHOD(GetFVF)(DWORD* fvf) PURE;
  // The token stream comes without a length, so its extent is known from the end token alone.
  STDMETHOD(CreateVertexShader)(const DWORD* function, IDirect3DVertexShader9** shader) PURE;
  STDMETHOD(SetVertexShader)(IDirect3DVertexShader9* shader) PURE;
  STDMETHOD(GetVertexShader)(IDirect3DVertexShader9** shader) PURE;
  // The count is in registers of four floats, not in floats. Starting at register 10 with a count
  // of 4 reads 16 floats and fills registers 10 to 13. The integer variants group values by four
  // in the same way.
  STDMETHOD(SetVertexShaderConstantF)(UINT startRegister, const float* constantData, UINT vector4fCount) PURE;
  STDMETHOD(GetVertexShaderConstantF)(UINT startRegister, float* constantData, UINT vector4fCount) PURE;
  STDMETHOD(SetVertexShaderConstantI)(UINT startRegister, const int* constantData, UINT vector4iCount) PURE;
  STDMETHOD(GetVertexShaderConstantI)(UINT startRegister, int* constantData, UINT vector4iCount) PURE;
  // Here a register holds a single BOOL, so a count of 4 reads four values, not sixteen as in the
  // float and integer variants.
  STDMETHOD(SetVertexShaderConstantB)(UINT startRegister, const BOOL* constantData, UINT boolCount) PURE;
  STDMETHOD(GetVertexShaderConstantB)(UINT startRegister, BOOL* constantData, UINT boolCount) PURE;
  // Offset and stride are in bytes: with offset 64 and stride 32, vertex 3 starts at byte 160 of
  // the buffer.
  STDMETHOD(SetStreamSource)
  (UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes, UINT stride) PURE;
  STDMETHOD(GetStreamSource)
  (UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes, UINT* stride) PURE;
  STDMETHOD(SetStreamSourceFreq)(UINT streamNumber, UINT setting) PURE;
  STDMETHOD(GetStreamSourceFreq)(UINT streamNumber, UINT* setting) PURE;
  // Takes no index size, since the format given to CreateIndexBuffer already settles whether
  // indices are 16 or 32 bits wide.
  STDMETHOD(SetIndices)(IDirect3DIndexBuffer9* indexData) PURE;
  STDMETHOD(GetIndices)(IDirect3DIndexBuffer9** indexData) PURE;
  STDMETHOD(CreatePixelShader)(const DWORD* function, IDirect3DPixelShader9** shader) PURE;
  STDMETHOD(SetPixelShader)(IDirect3DPixelShader9* shader) PURE;
  STDMETHOD(GetPixelShader)(IDirect3DPixelShader9** shader) PURE;
  // Pixel shader constants are a separate register set, so writing register 0 here leaves vertex
  // shader register 0 as it was.
  STDMETHOD(SetPixelShaderConstantF)(UINT startRegister, const float* constantData, UINT vector4fCount) PURE;
  STDMETHOD(GetPixelShaderConstantF)(UINT startRegister, float* constantData, UINT vector4fCount) PURE;
  STDMETHOD(SetPixelShaderConstantI)(UINT startRegister, const int* constantData, UINT vector4iCount) PURE;
  STDMETHOD(GetPixelShaderConstantI)(UINT startRegister, int* constantData, UINT vector4iCount) PURE;
  STDMETHOD(SetPixelShaderConstantB)(UINT startRegister, const BOOL* constantData, UINT boolCount) PURE;
  STDMETHOD(GetPixelShaderConstantB)(UINT startRegister, BOOL* constantData, UINT boolCount) PURE;
  // Without a count in the signature, numSegs must point to four floats, one per edge of the
  // rectangle. DrawTriPatch reads three.
  STDMETHOD(DrawRectPatch)(UINT handle, const float* numSegs, const D3DRECTPATCH_INFO* rectPatchInfo) PURE;
  STDMETHOD(DrawTriPatch)(UINT handle, const float* numSegs, const D3DTRIPATCH_INFO* triPatchInfo) PURE;
  STDMETHOD(DeletePatch)(UINT handle) PURE;
  STDMETHOD(CreateQuery)(D3DQUERYTYPE type, IDirect3DQuery9** query) PURE;
};

struct IDirect3DDevice9Ex : public IDirect3DDevice9 {
  STDMETHOD(SetConvolutionMonoKernel)(UINT width, UINT height, float* rows, float* columns) PURE;
  STDMETHOD(ComposeRects)
  (IDirect3DSurface9* source, IDirect3DSurface9* destination, IDirect3DVertexBuffer9* srcRectDescs,
   UINT numRects, IDirect3DVertexBuffer9* dstRectDescs, D3DCOMPOSERECTSOP operation, int xOffset,
   int yOffset) PURE;
  // Repeats the four arguments of Present and adds flags at the end. It is a separate table entry,
  // so a class that implements both has to override both.
  STDMETHOD(PresentEx)
  (const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion,
   DWORD flags) PURE;
  STDMETHOD(GetGPUThreadPriority)(INT* priority) PURE;
  STDMETHOD(SetGPUThreadPriority)(INT priority) PURE;
  STDMETHOD(WaitForVBlank)(UINT swapChain) PURE;
  STDMETHOD(CheckResourceResidency)(IDirect3DResource9** resourceArray, UINT32 numResources) PURE;
  STDMETHOD(SetMaximumFrameLatency)(UINT maxLatency) PURE;
  STDMETHOD(GetMaximumFrameLatency)(UINT* maxLatency) PURE;
  STDMETHOD(CheckDeviceState)(HWND destinationWindow) PURE;
  // Like the two creation methods after it, this takes the arguments of its plain counterpart and
  // appends usage after the shared handle.
  STDMETHOD(CreateRenderTargetEx)
  (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
   BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle, DWORD usage) PURE;
  STDMETHOD(CreateOffscreenPlainSurfaceEx)
  (UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* sharedHandle,
   DWORD usage) PURE;
  STDMETHOD(CreateDepthStencilSurfaceEx)
  (UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
   BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle, DWORD usage) PURE;
  STDMETHOD(ResetEx)
  (D3DPRESENT_PARAMETERS* presentationParameters, D3DDISPLAYMODEEX* fullscreenDisplayMode) PURE;
  STDMETHOD(GetDisplayModeEx)(UINT swapChain, D3DDISPLAYMODEEX* mode, D3DDISPLAYROTATION* rotation) PURE;
};

// Base of the textures, surfaces and both buffers. Unlike in Direct3D 8, surfaces belong to it
// too, so they also have a priority and a type.
struct IDirect3DResource9 : public IUnknown {
  STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
  STDMETHOD(SetPrivateData)(REFGUID refguid, const void* data, DWORD sizeOfData, DWORD flags) PURE;
  // The size argument works both ways: it brings in the capacity of the caller's buffer and takes
  // back the size of the stored data, so it must be set before the call.
  STDMETHOD(GetPrivateData)(REFGUID refguid, void* data, DWORD* sizeOfData) PURE;
  STDMETHOD(FreePrivateData)(REFGUID refguid) PURE;
  STDMETHOD_(DWORD, SetPriority)(DWORD priorityNew) PURE;
  STDMETHOD_(DWORD, GetPriority)() PURE;
  STDMETHOD_(void, PreLoad)() PURE;
  STDMETHOD_(D3DRESOURCETYPE, GetType)() PURE;
};

// Three entries longer than its Direct3D 8 counterpart. Counted after the IUnknown part,
// GetLevelDesc of a texture has 14 entries before it here, 8 plus 6, but 11 in the older
// interface.
struct IDirect3DBaseTexture9 : public IDirect3DResource9 {
  STDMETHOD_(DWORD, SetLOD)(DWORD lodNew) PURE;
  STDMETHOD_(DWORD, GetLOD)() PURE;
  STDMETHOD_(DWORD, GetLevelCount)() PURE;
  STDMETHOD(SetAutoGenFilterType)(D3DTEXTUREFILTERTYPE filterType) PURE;
  STDMETHOD_(D3DTEXTUREFILTERTYPE, GetAutoGenFilterType)() PURE;
  STDMETHOD_(void, GenerateMipSubLevels)() PURE;
};

struct IDirect3DTexture9 : public IDirect3DBaseTexture9 {
  STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) PURE;
  STDMETHOD(GetSurfaceLevel)(UINT level, IDirect3DSurface9** surfaceLevel) PURE;
  // Rows are spaced by the pitch returned in lockedRect, which can exceed the width in bytes, so
  // row y begins y times the pitch after the first. UnlockRect must name the same level.
  STDMETHOD(LockRect)(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) PURE;
  STDMETHOD(UnlockRect)(UINT level) PURE;
  STDMETHOD(AddDirtyRect)(const RECT* dirtyRect) PURE;
};

struct IDirect3DSurface9 : public IDirect3DResource9 {
  STDMETHOD(GetContainer)(REFIID riid, void** container) PURE;
  STDMETHOD(GetDesc)(D3DSURFACE_DESC* desc) PURE;
  STDMETHOD(LockRect)(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) PURE;
  STDMETHOD(UnlockRect)() PURE;
  // A context obtained here has to go back through ReleaseDC on the same surface, which cannot be
  // locked in the meantime.
  STDMETHOD(GetDC)(HDC* dc) PURE;
  STDMETHOD(ReleaseDC)(HDC dc) PURE;
};

struct IDirect3DVertexBuffer9 : public IDirect3DResource9 {
  STDMETHOD(Lock)(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) PURE;
  STDMETHOD(Unlock)() PURE;
  STDMETHOD(GetDesc)(D3DVERTEXBUFFER_DESC* desc) PURE;
};

struct IDirect3DIndexBuffer9 : public IDirect3DResource9 {
  // Yields a void pointer where the Direct3D 8 version yields a BYTE pointer, so the caller casts
  // to 16-bit or 32-bit indices to match the buffer's format. The pointer is valid until Unlock.
  STDMETHOD(Lock)(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) PURE;
  STDMETHOD(Unlock)() PURE;
  STDMETHOD(GetDesc)(D3DINDEXBUFFER_DESC* desc) PURE;
};

// Derives from IUnknown directly, so it has no priority, type or private data and cannot be passed
// where a resource is expected.
struct IDirect3DVertexDeclaration9 : public IUnknown {
  STDMETHOD(GetDevice)(IDirect3DDevice9** device) PURE;
  // Passing null for elements fetches the count alone, which lets a caller size its array before a
  // second call. The count includes the end marker.
  STDMETHOD(GetDeclaration)(D3DVERTEXELEMENT9* elements, UINT* numElements) PURE;
};

// C linkage keeps the exported name free of C++ mangling, so it can be looked up by its plain
// name. On success the caller owns the reference placed in out and releases it when done.
extern "C" HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** out);
