/*
 * Answers the questions a Direct3D 8 program asks before it has a device, and then creates that
 * device on top of EGL and OpenGL ES. One adapter, index 0, is presented; its capabilities come
 * from fixed values combined with g_glcaps, and its modes from the platform's sizes plus a
 * built-in table. The format checks share small predicates, so related queries agree with one
 * another. Device creation is the step that touches global state: it settles retired devices,
 * insists that g_device is empty, brings up EGL, and only then builds and initialises the Device.
 */
#include "zd3d_factory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "NerimMainIOS.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_log.h"

namespace {

// Sizes offered whatever the real screen is. Their order matters, because ModeList appends them in
// sequence and callers address modes by index.
const zd3d::Mode stdm[] = {{800, 600, D3DFMT_X8R8G8B8},  {1024, 768, D3DFMT_X8R8G8B8},
                           {1280, 720, D3DFMT_X8R8G8B8}, {1280, 800, D3DFMT_X8R8G8B8},
                           {1366, 768, D3DFMT_X8R8G8B8}, {1600, 900, D3DFMT_X8R8G8B8},
                           {1920, 1080, D3DFMT_X8R8G8B8}};

// Shared by CheckDeviceFormat and CheckDepthStencilMatch, so a depth format accepted by one is
// accepted by the other.
bool IsDepthListed(D3DFORMAT format) {
  return format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D24S8 || format == D3DFMT_D24X8 ||
         format == D3DFMT_D16;
}

// Used for display, back buffer and render target formats alike; adding a format here widens all
// three answers.
bool IsDisplayFormat(D3DFORMAT format) {
  return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

}  // namespace

// The requested SDK version is ignored, so a mismatch never yields null. The caller owns the
// returned object and gives it up through Release.
IDirect3D8* WINAPI Direct3DCreate8(UINT) {
  return new zd3d::Direct3D8();
}

namespace zd3d {

// Overwrites the whole structure. The GL-dependent entries are read from g_glcaps at call time, so
// the result reflects whatever that holds at that moment.
void FillCaps(D3DCAPS8* caps) {
  std::memset(caps, 0, sizeof *caps);
  const GlCaps& gl = g_glcaps;
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
  caps->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY |
                  D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
                  D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX |
                  D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX |
                  D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  caps->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                            D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                            D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
  caps->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                     D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                     D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
  if (gl.aniso) caps->RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
  caps->ZCmpCaps = 0xFF;
  caps->AlphaCmpCaps = 0xFF;
  caps->SrcBlendCaps = 0x1FFF;
  caps->DestBlendCaps = 0x1FFF;
  caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                    D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
  // No cube or volume flag is set, in line with CheckDeviceFormat refusing those resource types.
  // The power-of-two flag is also absent, which tells programs that other sizes are allowed.
  caps->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                      D3DPTEXTURECAPS_MIPMAP;
  caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                            D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR |
                            D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  if (gl.aniso) caps->TextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  caps->TextureAddressCaps = 0x1F;
  caps->LineCaps = 0x1F;
  // A non-positive limit becomes 0 rather than wrapping to a huge unsigned value.
  const DWORD maxtex = gl.maxtex > 0 ? static_cast<DWORD>(gl.maxtex) : 0;
  caps->MaxTextureWidth = maxtex;
  caps->MaxTextureHeight = maxtex;
  caps->MaxTextureAspectRatio = maxtex;
  caps->MaxTextureRepeat = 8192;
  // The fraction is dropped, so 16.0 gives 16. Without the extension, or with a limit below 1, the
  // answer is 1, meaning no anisotropy.
  caps->MaxAnisotropy = gl.aniso && gl.maxAniso >= 1.0f ? static_cast<DWORD>(gl.maxAniso) : 1;
  caps->MaxVertexW = 1e10f;
  caps->GuardBandLeft = -8192.0f;
  caps->GuardBandTop = -8192.0f;
  caps->GuardBandRight = 8192.0f;
  caps->GuardBandBottom = 8192.0f;
  caps->StencilCaps = 0xFF;
  caps->FVFCaps = 8 | D3DFVFCAPS_DONOTSTRIPELEMENTS;
  // The hex mask sets bits 0 to 20; the three named operations lie above that range and must be
  // added separately.
  caps->TextureOpCaps = 0x001FFFFF | D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP;
  caps->MaxTextureBlendStages = 8;
  caps->MaxSimultaneousTextures = gl.units > 0 ? static_cast<DWORD>(gl.units) : 0;
  caps->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                               D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                               D3DVTXPCAPS_LOCALVIEWER;
  caps->MaxActiveLights = 8;
  caps->MaxPointSize = 1.0f;
  caps->MaxPrimitiveCount = 0x00FFFFFF;
  caps->MaxVertexIndex = 0x00FFFFFF;
  caps->MaxStreams = 16;
  caps->MaxStreamStride = 255;
  // Version 0.0 for both shader kinds tells programs to stay on the fixed-function pipeline.
  caps->VertexShaderVersion = D3DVS_VERSION(0, 0);
  caps->PixelShaderVersion = D3DPS_VERSION(0, 0);
  caps->MaxPixelShaderValue = 1.0f;
}

// Always yields positive sizes. If either screen dimension is missing, both are replaced from one
// other source, so width and height are not mixed; the final 1280 and 720 defaults, however, apply
// to each separately.
void ScreenSize(int* width, int* height) {
  int w = ZibarPlatform_GetScreenWidth();
  int h = ZibarPlatform_GetScreenHeight();
  if (w <= 0 || h <= 0) {
    if (Egl_HasWindow()) {
      w = Egl_SurfaceWidth();
      h = Egl_SurfaceHeight();
    } else {
      w = ZibarPlatform_GetWidth();
      h = ZibarPlatform_GetHeight();
    }
  }
  *width = w > 0 ? w : 1280;
  *height = h > 0 ? h : 720;
}

// Builds the list as two equal halves in the same size order: X8R8G8B8 first, then R5G6B5. If the
// platform and screen both report 2400x1080, there are 8 distinct sizes and 16 modes, with
// 2400x1080 at index 0 and again at index 8.
std::vector<Mode> ModeList() {
  std::vector<Mode> sizes;
  // Skips sizes already present, so a 1280x720 screen does not list that size twice. The first
  // occurrence keeps its place.
  auto add = [&sizes](uint32_t w, uint32_t h) {
    for (const Mode& m : sizes)
      if (m.width == w && m.height == h) return;
    sizes.push_back({w, h, D3DFMT_X8R8G8B8});
  };
  const int rw = ZibarPlatform_GetWidth();
  const int rh = ZibarPlatform_GetHeight();
  // Both values must be positive before the cast, since a negative one would turn into an enormous
  // width or height.
  if (rw > 0 && rh > 0) add(static_cast<uint32_t>(rw), static_cast<uint32_t>(rh));
  int sw = 0, sh = 0;
  ScreenSize(&sw, &sh);
  add(static_cast<uint32_t>(sw), static_cast<uint32_t>(sh));
  for (const Mode& m : stdm) add(m.width, m.height);

  // Starts from a copy so that the loop can append to list while iterating over sizes; appending
  // to the vector being walked would invalidate its iterators.
  std::vector<Mode> list(sizes);
  for (Mode m : sizes) {
    m.format = D3DFMT_R5G6B5;
    list.push_back(m);
  }
  return list;
}

// Consulted by CheckDeviceFormat once depth, render target and buffer requests have been dealt
// with.
bool IsTexFormatOK(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

HRESULT Direct3D8::QueryInterface(REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
    // The returned pointer carries its own reference, which the caller must release.
    AddRef();
    *ppvObj = this;
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

ULONG Direct3D8::AddRef() {
  // Relaxed order is enough because a caller must already hold a reference, so the object cannot
  // disappear during the increment.
  return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG Direct3D8::Release() {
  // Acquire-release order makes other threads' earlier writes visible to whichever thread deletes.
  // The count is kept in a local because members may not be read after the delete.
  const uint32_t count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

HRESULT Direct3D8::RegisterSoftwareDevice(void*) {
  return D3DERR_NOTAVAILABLE;
}

UINT Direct3D8::GetAdapterCount() {
  return 1;
}

HRESULT Direct3D8::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) {
  if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
  // Fields not assigned below stay zero, and snprintf cuts a long renderer name to fit while
  // keeping the terminator.
  std::memset(identifier, 0, sizeof *identifier);
  std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", "zibar_gles3");
  std::snprintf(identifier->Description, sizeof identifier->Description, "%s (GLES3)", g_glcaps.renderer);
  identifier->DriverVersion.u.HighPart = 0x00060000;
  identifier->DriverVersion.u.LowPart = 0x00010001;
  identifier->VendorId = 0x5143;
  identifier->DeviceId = 1;
  identifier->WHQLLevel = 1;
  return D3D_OK;
}

UINT Direct3D8::GetAdapterModeCount(UINT adapter) {
  if (adapter != 0) return 0;
  return static_cast<UINT>(ModeList().size());
}

HRESULT Direct3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
  if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
  // The list is rebuilt on each call, so the index is checked against the sizes reported now, not
  // those behind an earlier GetAdapterModeCount.
  const std::vector<Mode> list = ModeList();
  if (mode >= list.size()) return D3DERR_INVALIDCALL;
  displayMode->Width = list[mode].width;
  displayMode->Height = list[mode].height;
  displayMode->RefreshRate = 60;
  displayMode->Format = list[mode].format;
  return D3D_OK;
}

HRESULT Direct3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
  int w = 0, h = 0;
  ScreenSize(&w, &h);
  displayMode->Width = static_cast<UINT>(w);
  displayMode->Height = static_cast<UINT>(h);
  displayMode->RefreshRate = 60;
  displayMode->Format = D3DFMT_X8R8G8B8;
  return D3D_OK;
}

HRESULT Direct3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                   D3DFORMAT backBufferFormat, BOOL) {
  if (adapter != 0 || checkType != D3DDEVTYPE_HAL || !IsDisplayFormat(displayFormat))
    return D3DERR_NOTAVAILABLE;
  // An unknown back buffer format is accepted. The two formats need not match: an R5G6B5 display
  // with an X8R8G8B8 back buffer passes.
  if (backBufferFormat != D3DFMT_UNKNOWN && !IsDisplayFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

HRESULT Direct3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT, DWORD usage,
                                     D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter != 0 || deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  // Usage is examined before the resource type, so D16 succeeds with depth-stencil usage but fails
  // as an ordinary texture, where IsTexFormatOK does not list it.
  if (usage & D3DUSAGE_DEPTHSTENCIL) return IsDepthListed(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_RENDERTARGET) return IsDisplayFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
  if (resourceType == D3DRTYPE_VOLUME || resourceType == D3DRTYPE_VOLUMETEXTURE ||
      resourceType == D3DRTYPE_CUBETEXTURE)
    return D3DERR_NOTAVAILABLE;
  // Buffers pass with any format, since the texture list has no bearing on them.
  if (resourceType == D3DRTYPE_VERTEXBUFFER || resourceType == D3DRTYPE_INDEXBUFFER) return D3D_OK;
  return IsTexFormatOK(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                              D3DMULTISAMPLE_TYPE multiSampleType) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  return multiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                          D3DFORMAT depthStencilFormat) {
  if (adapter != 0) return D3DERR_INVALIDCALL;
  // Only the depth format decides; the display and render target formats are not considered.
  return IsDepthListed(depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) {
  if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
  FillCaps(caps);
  // Other device types still get a successful answer, but with no device capabilities;
  // CreateDevice refuses them.
  if (deviceType != D3DDEVTYPE_HAL) {
    caps->DeviceType = deviceType;
    caps->DevCaps = 0;
  }
  return D3D_OK;
}

HMONITOR Direct3D8::GetAdapterMonitor(UINT) {
  // A fixed non-null token, not a real monitor handle, returned for any adapter index.
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1));
}

// Permits one live device at a time. On success the caller's presentation parameters are
// overwritten with those the device settled on; on failure they are not copied back.
HRESULT Direct3D8::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                D3DPRESENT_PARAMETERS* presentationParameters,
                                IDirect3DDevice8** returnedDeviceInterface) {
  if (deviceType != D3DDEVTYPE_HAL || adapter != 0 || !presentationParameters || !returnedDeviceInterface)
    return D3DERR_INVALIDCALL;
  *returnedDeviceInterface = nullptr;
  // Must come before the g_device test, or a device awaiting retirement would block the new one.
  Device::FinishRetired();  // a device released on another thread may still be the current one
  if (g_device) {
    __android_log_print(6, "ZibarD3D8", "CreateDevice: zaten bir cihaz var");
    return D3DERR_NOTAVAILABLE;
  }
  if (!Egl_Init()) return D3DERR_NOTAVAILABLE;
  Egl_SetRenderThread();
  // A missing window is not an error here; creation carries on without attaching one.
  if (void* window = ZibarPlatform_GetWindow()) Egl_AttachWindow(static_cast<ANativeWindow*>(window));

  Device* device = new Device(this, focusWindow, behaviorFlags, presentationParameters);
  if (!device->Init()) {
    // Drops the reference to the half-built device; the output pointer is still null from the
    // reset above.
    device->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *presentationParameters = device->pp;
  *returnedDeviceInterface = device;
  return D3D_OK;
}

}  // namespace zd3d
