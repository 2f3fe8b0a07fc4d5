/*
 * Creates, resets and tears down the Direct3D 9Ex device and fills the class-wide state that the
 * drawing code shares. Create first destroys what is there; __Create then picks vertex processing
 * from the caps, makes the device with one fallback attempt, and builds the state manager, matrix
 * stack, declarations, meshes, index buffers and vertex ring on top of it. Resizing and the web
 * page mode come later: they edit the stored presentation parameters and go through __ResetDevice,
 * which needs both the device and the state manager.
 */
#include "GraphicDevice.h"

#include <cstdio>
#include <cstring>

#include "NerimTrace.h"
#include "StateManager.h"

bool g_isBrowserMode = false;
// The presentation in use before the web page mode, valid only while s_hasSavedPresentation is
// true.
D3DPRESENT_PARAMETERS g_kD3DPP;
RECT g_rcBrowser;

namespace {
// Whether g_kD3DPP holds the presentation that entering the mode replaced: leaving the mode
// without having entered it must not reset the device to empty parameters.
bool s_hasSavedPresentation = false;
}  // namespace

// Kept with the other class-wide state of the pipeline.
extern unsigned g_uMaxTextureWidth;
extern unsigned g_uMaxTextureHeight;

namespace {

// Case-insensitive prefix test of an adapter's driver name.
bool DriverIs(const char* driver, const char* prefix) {
  // A driver name shorter than the prefix fails at its terminating zero, so reading stops there. A
  // name such as "sisgrp.dll" matches "SIS".
  for (; *prefix; ++driver, ++prefix) {
    const char a = *driver, b = *prefix;
    const char la = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    const char lb = (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b;
    if (la != lb) return false;
  }
  return true;
}

void TraceCreateDeviceError(HRESULT hr) {
  switch (hr) {
    case D3DERR_OUTOFVIDEOMEMORY:
      Tracen(
          "IDirect3DDevice.CreateDevice - ERROR D3DERR_OUTOFVIDEOMEMORY\nDirect3D does not have enough "
          "display "
          "memory to perform the operation");
      break;
    case D3DERR_NOTAVAILABLE:
      Tracen(
          "IDirect3DDevice.CreateDevice - ERROR D3DERR_NOTAVAILABLE\nThis device does not support the "
          "queried "
          "technique. ");
      break;
    case D3DERR_INVALIDCALL:
      Tracen(
          "IDirect3DDevice.CreateDevice - ERROR D3DERR_INVALIDCALL\nThe method call is invalid. For example, "
          "a "
          "method's parameter may have an invalid value.");
      break;
    default:
      Tracenf("IDirect3DDevice.CreateDevice - ERROR %d", static_cast<int>(hr));
      break;
  }
}

void Diagnose(const char* what) {
  std::fprintf(stderr, "Nerim graphics diagnostic [%s]: %s\n", "Vertex Shader Error", what);
}

// Takes the pointer by reference to null it after the release, which lets Destroy run twice or
// after a partial creation.
template <typename T>
void SafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

const D3DVERTEXELEMENT9 c_aPTElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
// Position takes bytes 0 to 11, the normal 12 to 23 and texture coordinates 24 to 31, so a vertex
// is 32 bytes; the next table adds a second coordinate pair at 32, which makes 40.
const D3DVERTEXELEMENT9 c_aPNTElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
const D3DVERTEXELEMENT9 c_aPNT2Elements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// The caps that must all be present before __Create settles for hardware vertex processing alone.
constexpr DWORD kFullVertexProcessingCaps =
    D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS;

}  // namespace

// The shared pointers are nulled without a release, so the object must be constructed while no
// other one holds a device.
CGraphicDevice::CGraphicDevice() : m_uBackBufferCount(0), m_pStateManager(nullptr) {
  ms_lpd3d = nullptr;
  ms_lpd3dDevice = nullptr;
  ms_lpd3dMatStack = nullptr;
  ms_dwWavingEndTime = 0;
  for (IDirect3DIndexBuffer9*& buffer : ms_alpd3dDefIB) buffer = nullptr;
  for (IDirect3DVertexBuffer9*& buffer : ms_alpd3dPDTVB) buffer = nullptr;
}

CGraphicDevice::~CGraphicDevice() {
  Destroy();
}

bool CGraphicDevice::__CreateDevice(bool windowed, const D3DDISPLAYMODEEX& desktop, int refreshRate,
                                    bool multisample) {
  // The parameters are rebuilt from zero on each attempt, so the fallback does not inherit the
  // multisample type of the first.
  D3DPRESENT_PARAMETERS& pp = ms_d3dPresentParameter;
  std::memset(&pp, 0, sizeof pp);
  pp.BackBufferWidth = static_cast<UINT>(ms_iWidth);
  pp.BackBufferHeight = static_cast<UINT>(ms_iHeight);
  pp.BackBufferFormat = windowed ? D3DFMT_UNKNOWN : desktop.Format;
  pp.BackBufferCount = m_uBackBufferCount;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = ms_hWnd;
  pp.Windowed = windowed ? TRUE : FALSE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.PresentationInterval = windowed ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_ONE;

  D3DDISPLAYMODEEX fullscreen;
  std::memset(&fullscreen, 0, sizeof fullscreen);
  if (!windowed) {
    if (multisample) {
      // A later success overwrites an earlier one, so 4 samples win where both are supported; if
      // neither is, the zeroed type stays and means no multisampling. Multisampling also requires
      // the discard swap effect set above.
      for (D3DMULTISAMPLE_TYPE samples : {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES}) {
        if (SUCCEEDED(ms_lpd3d->CheckDeviceMultiSampleType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                           pp.BackBufferFormat, FALSE, samples, nullptr))) {
          pp.MultiSampleType = samples;
          pp.MultiSampleQuality = 0;
        }
      }
    }
    fullscreen.Size = sizeof fullscreen;
    fullscreen.Width = static_cast<UINT>(ms_iWidth);
    fullscreen.Height = static_cast<UINT>(ms_iHeight);
    fullscreen.RefreshRate = static_cast<UINT>(refreshRate);
    fullscreen.Format = desktop.Format;
    fullscreen.ScanLineOrdering = D3DSCANLINEORDERING_PROGRESSIVE;
  }

  // A window must pass no fullscreen mode, while fullscreen must pass one that matches the back
  // buffer.
  const HRESULT hr = ms_lpd3d->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, ms_hWnd, ms_dwD3DBehavior,
                                              &pp, windowed ? nullptr : &fullscreen, &ms_lpd3dDevice);
  if (SUCCEEDED(hr) && ms_lpd3dDevice) return true;
  ms_lpd3dDevice = nullptr;
  TraceCreateDeviceError(hr);
  return false;
}

// The old device goes first, since __Create writes over the shared pointers. The result is a set
// of bits: one with neither CREATE_OK nor CREATE_RETRY_DEFAULTS, including the plain 0 of a failed
// buffer list, counts as failure and everything is released.
int CGraphicDevice::Create(HWND window, int width, int height, bool windowed, int bitDepth, int refreshRate) {
  Destroy();
  const int result = __Create(window, width, height, windowed, bitDepth, refreshRate);
  // A failed creation leaves no device behind: a device without its state manager, index buffers
  // or ring would be taken for a working one by every later call (a resize, the web page mode,
  // the frame), which reach the state manager through it.
  if ((result & (CREATE_OK | CREATE_RETRY_DEFAULTS)) == 0) Destroy();
  return result;
}

int CGraphicDevice::__Create(HWND window, int width, int height, bool windowed, int /*bitDepth*/,
                             int refreshRate) {
  ms_iWidth = width;
  ms_iHeight = height;
  ms_hWnd = window;
  ms_hDC = nullptr;

  if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &ms_lpd3d)) || !ms_lpd3d) {
    ms_lpd3d = nullptr;
    return CREATE_NO_DIRECTX;
  }

  D3DADAPTER_IDENTIFIER9 identifier;
  std::memset(&identifier, 0, sizeof identifier);
  ms_lpd3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
  D3DDISPLAYMODEEX desktop;
  std::memset(&desktop, 0, sizeof desktop);
  desktop.Size = sizeof desktop;
  ms_lpd3d->GetAdapterDisplayModeEx(D3DADAPTER_DEFAULT, &desktop, nullptr);
  const bool is3dfx = DriverIs(identifier.Driver, "3dfx");
  const bool isSIS = DriverIs(identifier.Driver, "SIS");

  if (windowed && is3dfx && desktop.Format == D3DFMT_X8R8G8B8) return CREATE_FORMAT;

  D3DCAPS9 caps;
  std::memset(&caps, 0, sizeof caps);
  ms_lpd3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
  int result;
  // Without hardware transform and lighting the CPU processes the vertices; caps left at zero by a
  // failed query end up here too.
  if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
    ms_dwD3DBehavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    result = CREATE_OK | CREATE_SOFTWARE_TNL;
  } else {
    ms_dwD3DBehavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    // Lacking even one of the three caps selects mixed processing, where software can fill in.
    if ((caps.VertexProcessingCaps & kFullVertexProcessingCaps) != kFullVertexProcessingCaps)
      ms_dwD3DBehavior = D3DCREATE_MIXED_VERTEXPROCESSING;
    result = CREATE_OK;
  }
  g_uMaxTextureWidth = caps.MaxTextureWidth;
  g_uMaxTextureHeight = caps.MaxTextureHeight;

  // The second try drops multisampling and passes refresh rate 0, which asks for the default rate.
  // Its success is reported as CREATE_RETRY_DEFAULTS in place of the earlier result.
  if (!__CreateDevice(windowed, desktop, refreshRate, true)) {
    result = CREATE_RETRY_DEFAULTS;
    if (!__CreateDevice(windowed, desktop, 0, false)) return CREATE_DEVICE;
  }

  // A window asks for its back buffer as D3DFMT_UNKNOWN, which is no use for a format check, so
  // the desktop's format stands in.
  const D3DFORMAT adapterFormat = windowed ? desktop.Format : ms_d3dPresentParameter.BackBufferFormat;
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
    if (ms_lpd3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat, 0, D3DRTYPE_TEXTURE,
                                    format) == D3DERR_NOTAVAILABLE)
      ms_bSupportDXT = false;
  }

  const HRESULT capsResult = ms_lpd3dDevice->GetDeviceCaps(&ms_d3dCaps);
  if (FAILED(capsResult)) {
    Tracenf("IDirect3DDevice.GetDeviceCaps - ERROR %d", static_cast<int>(capsResult));
    return CREATE_GET_DEV_CAPS2;
  }

  if (!windowed) std::fprintf(stderr, "Nerim Android: Windows window positioning is unavailable\n");

  ms_lpd3dDevice->GetViewport(&ms_Viewport);

  // The state manager needs the live device and must exist before anything that calls
  // CStateManager::Instance(), such as the matrix updates and SetPDTStream.
  m_pStateManager = new CStateManager(ms_lpd3dDevice);

  if (SUCCEEDED(D3DXCreateMatrixStack(0, &ms_lpd3dMatStack)) && ms_lpd3dMatStack)
    ms_lpd3dMatStack->LoadIdentity();

  if (FAILED(ms_lpd3dDevice->CreateVertexDeclaration(c_aPTElements, &ms_ptVS)))
    Diagnose("Failed to create CreatePTStreamVertexShader");
  if (FAILED(ms_lpd3dDevice->CreateVertexDeclaration(c_aPNTElements, &ms_pntVS)))
    Diagnose("Failed to create CreatePNTStreamVertexShader");
  if (FAILED(ms_lpd3dDevice->CreateVertexDeclaration(c_aPNT2Elements, &ms_pnt2VS)))
    Diagnose("Failed to create CreatePNT2StreamVertexShader");

  D3DXMatrixIdentity(&ms_matIdentity);
  D3DXMatrixIdentity(&ms_matView);
  D3DXMatrixIdentity(&ms_matProj);
  D3DXMatrixIdentity(&ms_matInverseView);

  D3DXCreateSphere(ms_lpd3dDevice, 1.0f, 32, 32, &ms_lpSphereMesh, nullptr);
  D3DXCreateCylinder(ms_lpd3dDevice, 1.0f, 1.0f, 1.0f, 8, 8, &ms_lpCylinderMesh, nullptr);

  ms_lpd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);

  // Returning 0 sets no success bit, so Create releases the partly built device.
  if (!__CreateDefaultIndexBufferList()) return 0;
  if (!__CreatePDTVertexBufferList()) return 0;

  const uint32_t textureMemory = GetAvailableTextureMemory();
  // Below 64 MB (67108864 bytes) is low and above 100 MB (0x6400000, or 104857600) is high; 80 MB
  // is neither. The reading can be up to five seconds old if another device was created just
  // before.
  ms_isLowTextureMemory = textureMemory < (64u << 20);
  ms_isHighTextureMemory = textureMemory > 0x6400000u;

  GRAPHICS_CAPS_CAN_NOT_TEXTURE_ADDRESS_BORDER = !(ms_d3dCaps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER);
  GRAPHICS_CAPS_CAN_NOT_DRAW_LINE = isSIS;
  GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW = isSIS || is3dfx;
  GRAPHICS_CAPS_HALF_SIZE_IMAGE = isSIS || is3dfx;
  if (isSIS || is3dfx) ms_isLowTextureMemory = true;
  CPU_HAS_SSE2 = false;

  return result;
}

bool CGraphicDevice::__CreateDefaultIndexBufferList() {
  for (unsigned slot = 0; slot < DEFAULT_IB_NUM; ++slot) {
    // A filled slot means the old list was not destroyed, and creating over it would lose that
    // buffer.
    if (ms_alpd3dDefIB[slot]) return false;
    const SDefaultIndexBuffer& table = c_aDefaultIndexBuffers[slot];
    const UINT bytes = table.count * sizeof(WORD);
    // A Direct3D 9Ex device does not accept the managed pool, so these buffers live in the default
    // pool.
    if (FAILED(ms_lpd3dDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                 &ms_alpd3dDefIB[slot], nullptr)) ||
        !ms_alpd3dDefIB[slot]) {
      ms_alpd3dDefIB[slot] = nullptr;
      return false;
    }
    void* data = nullptr;
    // A size of 0 locks the whole buffer. Failing here keeps the slots made so far, which are
    // released when Create calls Destroy.
    if (FAILED(ms_alpd3dDefIB[slot]->Lock(0, 0, &data, 0)) || !data) return false;
    std::memcpy(data, table.indices, bytes);
    ms_alpd3dDefIB[slot]->Unlock();
  }
  return true;
}

void CGraphicDevice::__DestroyDefaultIndexBufferList() {
  for (IDirect3DIndexBuffer9*& buffer : ms_alpd3dDefIB) SafeRelease(buffer);
}

bool CGraphicDevice::__CreatePDTVertexBufferList() {
  for (IDirect3DVertexBuffer9*& buffer : ms_alpd3dPDTVB) {
    // Each buffer holds one full batch: 16 vertices of 24 bytes, or 384 bytes. D3DUSAGE_DYNAMIC is
    // what permits the discarding lock in __SetPDTStream.
    if (FAILED(ms_lpd3dDevice->CreateVertexBuffer(sizeof(SPDTVertex) * PDT_VERTEX_NUM,
                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, PDT_FVF,
                                                  D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer) {
      buffer = nullptr;
      return false;
    }
  }
  return true;
}

void CGraphicDevice::__DestroyPDTVertexBufferList() {
  for (IDirect3DVertexBuffer9*& buffer : ms_alpd3dPDTVB) SafeRelease(buffer);
}

// Buffers, declarations and meshes are released before the device that made them, and the device
// before the Direct3D object. Each of these pointers ends null, so a second call finds nothing to
// release.
void CGraphicDevice::Destroy() {
  __DestroyPDTVertexBufferList();
  __DestroyDefaultIndexBufferList();
  ms_hDC = nullptr;
  SafeRelease(ms_ptVS);
  SafeRelease(ms_pntVS);
  SafeRelease(ms_pnt2VS);
  SafeRelease(ms_lpSphereMesh);
  SafeRelease(ms_lpCylinderMesh);
  SafeRelease(ms_lpd3dMatStack);
  SafeRelease(ms_lpd3dDevice);
  SafeRelease(ms_lpd3d);
  delete m_pStateManager;
  m_pStateManager = nullptr;
  ms_dwWavingEndTime = 0;
  // A device made later starts with the whole back buffer presented.
  g_isBrowserMode = false;
  s_hasSavedPresentation = false;
}

bool CGraphicDevice::__IsCreated() const {
  return ms_lpd3dDevice && m_pStateManager;
}

// A device reset inside an open scene would leave the scene open behind the cache's back.
bool CGraphicDevice::__ResetDevice() {
  m_pStateManager->EndScene();
  // Unlike Reset, ResetEx keeps default-pool resources, so the ring and the index buffers are not
  // rebuilt here.
  if (FAILED(ms_lpd3dDevice->ResetEx(&ms_d3dPresentParameter, nullptr))) return false;
  m_pStateManager->SetDefaultState();
  return true;
}

bool CGraphicDevice::ResizeBackBuffer(unsigned width, unsigned height) {
  if (!__IsCreated()) return false;
  D3DPRESENT_PARAMETERS& pp = ms_d3dPresentParameter;
  // Fullscreen reports success with the back buffer unchanged, and an equal size skips the costly
  // reset.
  if (!pp.Windowed) return true;
  if (pp.BackBufferWidth == width && pp.BackBufferHeight == height) return true;
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  return __ResetDevice();
}

void CGraphicDevice::EnableWebBrowserMode(const RECT& page) {
  if (!__IsCreated()) return;
  g_isBrowserMode = true;
  D3DPRESENT_PARAMETERS& pp = ms_d3dPresentParameter;
  // Already in copy mode: returning here keeps the saved parameters from being overwritten by the
  // mode's own. The page rectangle is not updated on this path; MoveWebBrowserRect does that.
  if (pp.SwapEffect == D3DSWAPEFFECT_COPY) return;
  g_kD3DPP = pp;
  s_hasSavedPresentation = true;
  g_rcBrowser = page;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  // The copy swap effect allows one back buffer only.
  pp.BackBufferCount = 1;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  __ResetDevice();
}

void CGraphicDevice::DisableWebBrowserMode() {
  if (!__IsCreated()) return;
  g_isBrowserMode = false;
  if (!s_hasSavedPresentation) return;
  // Clearing the flag makes a repeated call leave the device alone.
  s_hasSavedPresentation = false;
  ms_d3dPresentParameter = g_kD3DPP;
  __ResetDevice();
}

void CGraphicDevice::MoveWebBrowserRect(const RECT& page) {
  // Only stores the rectangle, so it needs no device and causes no reset.
  g_rcBrowser = page;
}
