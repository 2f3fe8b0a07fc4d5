/*
 * Holds the class-wide rendering state and the helpers that change it: projection and view
 * matrices, the current camera, the world-matrix stack, a ring of small vertex buffers and the
 * shared index tables. View and projection are computed into static members first and then passed
 * to the state manager; the camera setters end in the same view update. The device objects used
 * here are null until CGraphicDevice creates them, so drawing and matrix calls belong after a
 * successful creation.
 */
#include "GraphicBase.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "CameraManager.h"
#include "StateManager.h"
#include "Timer.h"

bool GRAPHICS_CAPS_CAN_NOT_DRAW_LINE = false;
bool GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW = false;
bool GRAPHICS_CAPS_HALF_SIZE_IMAGE = false;
bool GRAPHICS_CAPS_CAN_NOT_TEXTURE_ADDRESS_BORDER = false;
bool CPU_HAS_SSE2 = false;

// Set from the caps at device creation.
unsigned g_uMaxTextureWidth = 0;
unsigned g_uMaxTextureHeight = 0;

unsigned GetMaxTextureWidth() {
  return g_uMaxTextureWidth;
}
unsigned GetMaxTextureHeight() {
  return g_uMaxTextureHeight;
}

void PixelPositionToD3DXVECTOR3(const D3DXVECTOR3& pixel, D3DXVECTOR3* out) {
  *out = D3DXVECTOR3(pixel.x, -pixel.y, pixel.z);
}

const WORD c_awLineTriIndices[6] = {0, 1, 0, 2, 1, 2};
const WORD c_awLineRectIndices[8] = {0, 1, 0, 2, 1, 3, 2, 3};
// Two cube corners share an edge when their numbers differ in one bit, as 1 and 5 do; the twelve
// pairs are those edges.
const WORD c_awLineCubeIndices[24] = {0, 1, 0, 2, 1, 3, 2, 3, 0, 4, 1, 5, 2, 6, 3, 7, 4, 5, 4, 6, 5, 7, 6, 7};
const WORD c_awFillRectIndices[6] = {0, 2, 1, 2, 3, 1};
// Two triangles for each face, with bit 0 of a corner number choosing x, bit 1 y and bit 2 z.
// CGraphicCollisionObject::IntersectCube numbers its corners the same way and reads this table, so
// a new order also changes which triangle it tests first.
const WORD c_awFillCubeIndices[36] = {0, 1, 2, 1, 3, 2, 2, 0, 6, 0, 4, 6, 0, 1, 4, 1, 5, 4,
                                      1, 3, 5, 3, 7, 5, 3, 2, 7, 2, 6, 7, 4, 5, 6, 5, 7, 6};

namespace {
const WORD c_awLineIndices[2] = {0, 1};
const WORD c_awFillTriIndices[3] = {0, 1, 2};
}  // namespace

// Entries follow the DEFAULT_IB_ enum, because a slot number indexes both this table and
// ms_alpd3dDefIB; the counts size the buffers and the copies in __CreateDefaultIndexBufferList.
const SDefaultIndexBuffer c_aDefaultIndexBuffers[CGraphicBase::DEFAULT_IB_NUM] = {
    {c_awLineIndices, 2},    {c_awLineTriIndices, 6},  {c_awLineRectIndices, 8},  {c_awLineCubeIndices, 24},
    {c_awFillTriIndices, 3}, {c_awFillRectIndices, 6}, {c_awFillCubeIndices, 36},
};

HWND CGraphicBase::ms_hWnd = nullptr;
HDC CGraphicBase::ms_hDC = nullptr;
IDirect3D9Ex* CGraphicBase::ms_lpd3d = nullptr;
IDirect3DDevice9Ex* CGraphicBase::ms_lpd3dDevice = nullptr;
ID3DXMatrixStack* CGraphicBase::ms_lpd3dMatStack = nullptr;
D3DPRESENT_PARAMETERS CGraphicBase::ms_d3dPresentParameter;
D3DCAPS9 CGraphicBase::ms_d3dCaps;
DWORD CGraphicBase::ms_dwD3DBehavior = 0;
int32_t CGraphicBase::ms_iWidth = 0;
int32_t CGraphicBase::ms_iHeight = 0;
D3DVIEWPORT9 CGraphicBase::ms_Viewport;
IDirect3DVertexDeclaration9* CGraphicBase::ms_ptVS = nullptr;
IDirect3DVertexDeclaration9* CGraphicBase::ms_pntVS = nullptr;
IDirect3DVertexDeclaration9* CGraphicBase::ms_pnt2VS = nullptr;
ID3DXMesh* CGraphicBase::ms_lpSphereMesh = nullptr;
ID3DXMesh* CGraphicBase::ms_lpCylinderMesh = nullptr;
IDirect3DVertexBuffer9* CGraphicBase::ms_alpd3dPDTVB[PDT_VERTEXBUFFER_NUM];
IDirect3DIndexBuffer9* CGraphicBase::ms_alpd3dDefIB[DEFAULT_IB_NUM];
bool CGraphicBase::ms_bSupportDXT = true;
bool CGraphicBase::ms_isLowTextureMemory = false;
bool CGraphicBase::ms_isHighTextureMemory = false;

uint32_t CGraphicBase::ms_faceCount = 0;
D3DXMATRIX CGraphicBase::ms_matIdentity;
D3DXMATRIX CGraphicBase::ms_matView;
D3DXMATRIX CGraphicBase::ms_matInverseView;
D3DXMATRIX CGraphicBase::ms_matProj;
D3DXMATRIX CGraphicBase::ms_matWorld;
float CGraphicBase::ms_fFieldOfView = 0.0f;
float CGraphicBase::ms_fAspect = 0.0f;
float CGraphicBase::ms_fNearY = 0.0f;
float CGraphicBase::ms_fFarY = 0.0f;

D3DXVECTOR3 CGraphicBase::ms_vtPickRayOrig;
D3DXVECTOR3 CGraphicBase::ms_vtPickRayDir;
CRay CGraphicBase::ms_Ray;

// An absolute time on the CTimer clock in milliseconds, not a duration.
uint32_t CGraphicBase::ms_dwWavingEndTime = 0;
int32_t CGraphicBase::ms_iWavingPower = 0;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}

// ---- matrices and projection ----------------------------------------------------------------

void CGraphicBase::SetPerspective(float fovDegrees, float aspect, float nearZ, float farZ) {
  // Kept for the getters. The orthographic setters leave these four alone, so GetFOV and the
  // others go on reporting the last perspective.
  ms_fFieldOfView = fovDegrees;
  ms_fAspect = aspect;
  ms_fNearY = nearZ;
  ms_fFarY = farZ;
  D3DXMatrixPerspectiveFovRH(&ms_matProj, fovDegrees * kDegreesToRadians, aspect, nearZ, farZ);
  UpdateProjMatrix();
}

void CGraphicBase::SetOrtho2D(float width, float height, float depth) {
  // Bottom is height and top is 0, so y grows downward: at 800 by 600, (0, 0) lands on the top
  // left corner and (800, 600) on the bottom right.
  D3DXMatrixOrthoOffCenterRH(&ms_matProj, 0.0f, width, height, 0.0f, 0.0f, depth);
  UpdateProjMatrix();
}

void CGraphicBase::SetOrtho3D(float width, float height, float nearZ, float farZ) {
  D3DXMatrixOrthoRH(&ms_matProj, width, height, nearZ, farZ);
  UpdateProjMatrix();
}

void CGraphicBase::UpdateProjMatrix() {
  CStateManager::Instance().SetTransform(D3DTS_PROJECTION, &ms_matProj);
}

void CGraphicBase::UpdateViewMatrix() {
  // Without a current camera the previous view matrix is sent again.
  if (const CCamera* camera = CCameraManager::Instance().GetCurrentCamera())
    ms_matView = camera->GetViewMatrix();
  CStateManager::Instance().SetTransform(D3DTS_VIEW, &ms_matView);
  // The inverse has to follow each view change, or code reading it would work from the old camera.
  D3DXMatrixInverse(&ms_matInverseView, nullptr, &ms_matView);
}

void CGraphicBase::UpdatePipeLineMatrix() {
  UpdateProjMatrix();
  UpdateViewMatrix();
}

// ---- cameras -------------------------------------------------------------------------------------

void CGraphicBase::SetEyeCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                                float targetZ, float upX, float upY, float upZ) {
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  camera->SetViewParams(D3DXVECTOR3(eyeX, eyeY, eyeZ), D3DXVECTOR3(targetX, targetY, targetZ),
                        D3DXVECTOR3(upX, upY, upZ));
  UpdateViewMatrix();
}

void CGraphicBase::SetAroundCamera(float distance, float pitch, float roll, float lookAtZ) {
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  camera->SetViewParams(D3DXVECTOR3(0.0f, -distance, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                        D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  camera->RotateEyeAroundTarget(pitch, roll);
  const D3DXVECTOR3& target = camera->GetTarget();
  camera->SetTarget(D3DXVECTOR3(target.x, target.y, lookAtZ));
  UpdateViewMatrix();
  // Straight from the device, not from the cache.
  ms_lpd3dDevice->GetTransform(D3DTS_WORLD, &ms_matWorld);
}

void CGraphicBase::SetPositionCamera(float x, float y, float z, float distance, float pitch, float roll) {
  // The power test comes first because rand() % 0 is undefined. With power 5 each axis gains 0.0
  // to 0.4 in steps of 0.1, drawn anew on each call, so the shake is never negative.
  if (ms_iWavingPower >= 1 && ms_dwWavingEndTime > CTimer::Instance().GetCurrentMillisecond()) {
    x += static_cast<float>(rand() % ms_iWavingPower) / 10.0f;
    y += static_cast<float>(rand() % ms_iWavingPower) / 10.0f;
    z += static_cast<float>(rand() % ms_iWavingPower) / 10.0f;
  }
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  camera->SetViewParams(D3DXVECTOR3(0.0f, -distance, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                        D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  camera->RotateEyeAroundTarget(std::clamp(pitch, -80.0f, 80.0f), roll);
  camera->Move(D3DXVECTOR3(x, y, z));
  UpdateViewMatrix();
  CStateManager::Instance().GetTransform(D3DTS_WORLD, &ms_matWorld);
}

// ---- the world-matrix stack -------------------------------------------------------------------

void CGraphicBase::PushMatrix() {
  // Copies the top matrix, so that changes up to the matching PopMatrix can be undone. These
  // methods touch only the stack; the drawing code still has to set its top as the world
  // transform.
  ms_lpd3dMatStack->Push();
}

void CGraphicBase::PopMatrix() {
  ms_lpd3dMatStack->Pop();
}

void CGraphicBase::MultMatrixLocal(const D3DXMATRIX* matrix) {
  // Local means the new matrix is applied before what is already on the stack, in the object's own
  // axes; Translate and Rotate are applied after it.
  ms_lpd3dMatStack->MultMatrixLocal(matrix);
}

void CGraphicBase::Translate(float x, float y, float z) {
  ms_lpd3dMatStack->Translate(x, y, z);
}

void CGraphicBase::Rotate(float degrees, float x, float y, float z) {
  const D3DXVECTOR3 axis(x, y, z);
  // After Translate(5, 0, 0), a turn of 90 degrees about z carries the object's origin to (0, 5,
  // 0), since it is made about the outer origin.
  ms_lpd3dMatStack->RotateAxis(&axis, degrees * kDegreesToRadians);
}

// ---- immediate drawing ------------------------------------------------------------------------

bool CGraphicBase::SetPDTStream(SPDTVertex* vertices, unsigned count) {
  return __SetPDTStream(vertices, count);
}

bool CGraphicBase::SetPDTStream(SPDTVertexRaw* vertices, unsigned count) {
  return __SetPDTStream(vertices, count);
}

// A full batch of PDT_VERTEX_NUM vertices fits the buffer and is drawn; a larger one is refused
// before it takes a buffer of the ring.
bool CGraphicBase::__SetPDTStream(const void* vertices, unsigned count) {
  static unsigned s_dwPos = 0;
  if (count == 0 || count > PDT_VERTEX_NUM) return false;
  // The ring moves on by one buffer for each accepted batch and wraps from 99 to 0, so recent
  // draws keep their own data while the next batch is written.
  if (s_dwPos >= PDT_VERTEXBUFFER_NUM) s_dwPos = 0;
  IDirect3DVertexBuffer9* buffer = ms_alpd3dPDTVB[s_dwPos++];

  CStateManager& state = CStateManager::Instance();
  const UINT bytes = count * sizeof(SPDTVertex);
  void* data = nullptr;
  // The discarding lock avoids a wait for the GPU but drops the old contents, so the whole batch
  // is written each time. On failure stream 0 is unbound, and a caller that ignores the false
  // result can't draw the previous batch.
  if (!buffer || FAILED(buffer->Lock(0, bytes, &data, D3DLOCK_DISCARD)) || !data) {
    state.SetStreamSource(0, nullptr, 0);
    return false;
  }
  std::memcpy(data, vertices, bytes);
  buffer->Unlock();
  state.SetStreamSource(0, buffer, sizeof(SPDTVertex));
  return true;
}

void CGraphicBase::SetDefaultIndexBuffer(unsigned slot) {
  // A slot out of range leaves the previously set indices in place.
  if (slot >= DEFAULT_IB_NUM) return;
  CStateManager::Instance().SetIndices(ms_alpd3dDefIB[slot], 0);
}

// ---- queries ------------------------------------------------------------------------------------

void CGraphicBase::GetBackBufferSize(unsigned* width, unsigned* height) {
  *width = ms_d3dPresentParameter.BackBufferWidth;
  *height = ms_d3dPresentParameter.BackBufferHeight;
}

bool CGraphicBase::IsFastTNL() {
  const bool hardware =
      (ms_dwD3DBehavior & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) != 0;
  return hardware && ms_d3dCaps.VertexShaderVersion > D3DVS_VERSION(1, 0);
}

uint32_t CGraphicBase::GetAvailableTextureMemory() {
  assert(ms_lpd3dDevice);
  if (!ms_lpd3dDevice) return 0;
  static uint32_t s_nextUpdateTime = 0;
  static uint32_t s_textureMemory = 0;
  const uint32_t now = ELTimer_GetMSec();
  // After a query at 12000 ms, calls through 17000 ms return the stored number and one at 17001
  // asks the device again.
  if (s_nextUpdateTime >= now) return s_textureMemory;
  s_nextUpdateTime = now + 5000;
  s_textureMemory = ms_lpd3dDevice->GetAvailableTextureMem();
  return s_textureMemory;
}

DWORD CGraphicBase::GetColor(float r, float g, float b, float a) {
  // Inputs are expected within 0 to 1: nothing clamps them, and a larger value would spill into a
  // neighbouring channel's bits. The product is cut, not rounded, so GetColor(1, 0.5, 0, 1) gives
  // 0xFFFF7F00.
  const auto channel = [](float v) { return static_cast<DWORD>(static_cast<int>(v * 255.0f)); };
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void CGraphicBase::InitScreenEffect() {
  ms_dwWavingEndTime = 0;
  ms_iWavingPower = 0;
}

void CGraphicBase::SetScreenEffectWaving(float seconds, int power) {
  // A new call replaces the running wave: 1.5 seconds ends 1500 ms from now, and a power below 1
  // gives no shake.
  ms_dwWavingEndTime =
      CTimer::Instance().GetCurrentMillisecond() + static_cast<uint32_t>(static_cast<int>(seconds * 1000.0f));
  ms_iWavingPower = power;
}
