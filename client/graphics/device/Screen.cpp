/*
 * Runs a frame from Begin to Show, draws untextured shapes in a shared diffuse colour, turns the
 * cursor into a pick ray and sets up texture stages. Draw state goes through CStateManager, while
 * clears, presents and resets go straight to the device. Lines, bars and cubes stream their
 * vertices through SetPDTStream and are dropped when that fails. SetCursorPosition must run before
 * the GetCursor methods, which read the ray it stores. After a device reset, RestoreDevice has
 * CStateManager write its defaults again, so that cache and device agree.
 */
#include "Screen.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "CameraManager.h"
#include "D3DXMeshRenderingOption.h"
#include "GraphicDevice.h"
#include "NerimTrace.h"
#include "StateManager.h"

// Opaque white until a caller picks a colour. The shapes copy it into their vertices when they are
// built, so a later change affects later shapes alone.
DWORD CScreen::ms_diffuseColor = 0xFFFFFFFF;
DWORD CScreen::ms_clearColor = 0;
// The far end of the depth range: after a clear, the first draw at a pixel passes the LESSEQUAL
// depth test that SetDefaultState selects.
float CScreen::ms_clearDepth = 1.0f;
DWORD CScreen::ms_clearStencil = 0;
Frustum CScreen::ms_frustum;

namespace {

// Length of ms_Ray in world units. The plane tests in PickPlane do not use it.
constexpr float kPickRayLength = 51200.0f;
// Half the side of the two triangles that stand for an endless plane in the picking tests.
constexpr float kPlaneReach = 90000000.0f;

// Dereferences the manager's pointer without a test, so a current camera must be set before
// picking, drawing circles or building the frustum.
const CCamera& CurrentCamera() {
  return *CCameraManager::Instance().GetCurrentCamera();
}

// The texture coordinates stay zero because the helpers below draw with no texture bound.
SPDTVertex Vertex(float x, float y, float z, DWORD colour) {
  SPDTVertex vertex;
  vertex.position = D3DXVECTOR3(x, y, z);
  vertex.diffuse = colour;
  vertex.texCoord = D3DXVECTOR2(0.0f, 0.0f);
  return vertex;
}

// Streams the vertices through the ring and draws them untextured.
void DrawImmediate(D3DPRIMITIVETYPE type, UINT primitives, SPDTVertex* vertices, unsigned count) {
  // A failed upload must end the draw here, or the device would read whatever stream was bound
  // before. The world matrix is left as the caller set it, unlike in DrawCube. Both texture stages
  // stay unbound and the FVF stays PDT_FVF afterwards, so a textured draw that follows has to bind
  // its own.
  if (!CGraphicBase::SetPDTStream(vertices, count)) return;
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);
  state.SetFVF(CGraphicBase::PDT_FVF);
  state.DrawPrimitive(type, 0, primitives);
}

// Draws eight corners as 12 triangles, two for each of the six faces. It replaces the world
// transform with the top of ms_lpd3dMatStack and leaves it set, so a matrix given to CStateManager
// beforehand has no effect on cubes.
void DrawCube(SPDTVertex* corners) {
  if (!CGraphicBase::SetPDTStream(corners, 8)) return;
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);
  state.SetFVF(CGraphicBase::PDT_FVF);
  state.SetTransform(D3DTS_WORLD, CGraphicBase::ms_lpd3dMatStack->GetTop());
  CGraphicBase::SetDefaultIndexBuffer(CGraphicBase::DEFAULT_IB_FILL_CUBE);
  state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 8, 0, 12);
}

// Bits 0, 1 and 2 of the index choose the end value for x, y and z. Corner 5 is binary 101 and
// gives (ex, sy, ez). The cube index buffer names corners by these numbers, so the numbering
// cannot change on its own.
void CubeCorners(float sx, float sy, float sz, float ex, float ey, float ez, D3DXVECTOR3 corners[8]) {
  for (int i = 0; i < 8; ++i)
    corners[i] = D3DXVECTOR3((i & 1) ? ex : sx, (i & 2) ? ey : sy, (i & 4) ? ez : sz);
}

// The ray under the cursor against the ground z = 0 or the vertical plane y = 0, each made of
// the triangles (a, c, b) and (c, d, b) that reach kPlaneReach around the eye; t on a hit.
bool PickPlane(bool ground, float* t) {
  // The planes are centred on the eye, so the reach around it is the same wherever the camera
  // stands.
  const D3DXVECTOR3& eye = CurrentCamera().GetEye();
  const auto corner = [&](float across, float along) {
    return ground ? D3DXVECTOR3(eye.x + across, eye.y + along, 0.0f)
                  : D3DXVECTOR3(eye.x + across, 0.0f, eye.z + along);
  };
  // a and b lie on the negative side across, c and d on the positive side. The two triangles share
  // the edge from c to b and together fill the square.
  const D3DXVECTOR3 a = corner(-kPlaneReach, kPlaneReach), b = corner(-kPlaneReach, -kPlaneReach);
  const D3DXVECTOR3 c = corner(kPlaneReach, kPlaneReach), d = corner(kPlaneReach, -kPlaneReach);
  float hitX, hitY;
  const D3DXVECTOR3& origin = CGraphicBase::ms_vtPickRayOrig;
  const D3DXVECTOR3& direction = CGraphicBase::ms_vtPickRayDir;
  // The second triangle is tested when the first is missed. t counts in lengths of
  // ms_vtPickRayDir, which is not normalised, so it is no distance in world units.
  return CGraphicCollisionObject::IntersectTriangle(origin, direction, a, c, b, &hitX, &hitY, t) ||
         CGraphicCollisionObject::IntersectTriangle(origin, direction, c, d, b, &hitX, &hitY, t);
}

}  // namespace

// ---- the frame ------------------------------------------------------------------------------------

bool CScreen::Begin() {
  assert(ms_lpd3dDevice);
  if (!ms_lpd3dDevice) return false;
  // Starts the face count again for each frame, even when BeginScene then fails.
  ms_faceCount = 0;
  if (!CStateManager::Instance().BeginScene()) {
    Tracenf("BeginScene FAILED\n");
    return false;
  }
  return true;
}

void CScreen::End() {
  CStateManager::Instance().EndScene();
}

void CScreen::Show(HWND window) {
  assert(ms_lpd3dDevice);
  if (!ms_lpd3dDevice) return;
  // Browser mode leaves the page's own rectangle out of every present, so the frame does not paint
  // over it.
  if (g_isBrowserMode) {
    const LONG width = static_cast<LONG>(ms_d3dPresentParameter.BackBufferWidth);
    const LONG height = static_cast<LONG>(ms_d3dPresentParameter.BackBufferHeight);
    const RECT& page = g_rcBrowser;
    // With an 800 by 600 back buffer and a page at (100, 50, 700, 500), the bands are (0, 0, 800,
    // 50), (0, 500, 800, 600), (0, 50, 100, 500) and (700, 50, 800, 500). They meet without
    // overlapping because right and bottom edges are exclusive.
    const RECT bands[4] = {
        {0, 0, width, page.top},
        {0, page.bottom, width, height},
        {0, page.top, page.left, page.bottom},
        {page.right, page.top, width, page.bottom},
    };
    // Source and destination are the same rectangle, so each band lands unscaled at its own place
    // in the window.
    for (const RECT& band : bands) ms_lpd3dDevice->Present(&band, &band, window, nullptr);
    return;
  }
  // The restore is tried once per Show; while the device cannot be reset yet, the next Show that
  // reports a loss tries again.
  if (ms_lpd3dDevice->Present(nullptr, nullptr, window, nullptr) == D3DERR_DEVICELOST) RestoreDevice();
}

// Needs an existing device. Without D3DCLEAR_STENCIL in the flags the stencil argument is ignored
// and stencil contents stay.
void CScreen::Clear() {
  ms_lpd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ms_clearColor, ms_clearDepth,
                        ms_clearStencil);
}

// Keeps the colours already drawn, so what follows is depth-tested against an empty buffer and can
// cover the earlier picture.
void CScreen::ClearDepthBuffer() {
  ms_lpd3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, ms_clearColor, ms_clearDepth, ms_clearStencil);
}

void CScreen::SetClearColor(float r, float g, float b, float a) {
  ms_clearColor = GetColor(r, g, b, a);
}

// A missing device counts as lost, so callers need no separate null test.
bool CScreen::IsLostDevice() {
  return !ms_lpd3dDevice || FAILED(ms_lpd3dDevice->TestCooperativeLevel());
}

bool CScreen::RestoreDevice() {
  if (!ms_lpd3dDevice) return false;
  // Three outcomes matter: a working device needs nothing, D3DERR_DEVICELOST means that a reset is
  // not possible yet, and D3DERR_DEVICENOTRESET goes on to the reset. Other codes return true
  // without one.
  const HRESULT level = ms_lpd3dDevice->TestCooperativeLevel();
  if (SUCCEEDED(level)) return true;
  if (level == D3DERR_DEVICELOST) return false;
  if (level != D3DERR_DEVICENOTRESET) return true;

  D3DDISPLAYMODEEX mode;
  std::memset(&mode, 0, sizeof mode);
  // Direct3D 9Ex requires the structure's size to be filled in before the call.
  mode.Size = sizeof mode;
  if (FAILED(ms_lpd3d->GetAdapterDisplayModeEx(D3DADAPTER_DEFAULT, &mode, nullptr))) return false;
  // The desktop format may have changed while the device was lost, so the back buffer takes the
  // current one.
  ms_d3dPresentParameter.BackBufferFormat = mode.Format;
  // A windowed device takes no display mode: the reset would refuse one.
  D3DDISPLAYMODEEX* fullscreen = ms_d3dPresentParameter.Windowed ? nullptr : &mode;
  if (FAILED(ms_lpd3dDevice->ResetEx(&ms_d3dPresentParameter, fullscreen))) return false;
  // A reset puts the device's states back to their initial values. The cache has to be rebuilt
  // with them, or setters that compare against it would skip calls the device needs.
  CStateManager::Instance().SetDefaultState();
  return true;
}

// ---- colour and transform ---------------------------------------------------------------------------

void CScreen::SetDiffuseColor(float r, float g, float b, float a) {
  ms_diffuseColor = GetColor(r, g, b, a);
}

void CScreen::SetDiffuseColor(DWORD argb) {
  ms_diffuseColor = argb;
}

// Changes the world matrix in CStateManager and not the matrix stack, so it affects lines and
// bars, while cubes load their own from the stack.
void CScreen::Identity() {
  CStateManager::Instance().SetTransform(D3DTS_WORLD, &ms_matIdentity);
}

// ---- primitives -------------------------------------------------------------------------------------

void CScreen::RenderLine3d(float sx, float sy, float sz, float ex, float ey, float ez) {
  // When the flag is set lines are skipped altogether. Circles and 2D lines come through here and
  // vanish with them.
  if (GRAPHICS_CAPS_CAN_NOT_DRAW_LINE) return;
  SPDTVertex vertices[2] = {Vertex(sx, sy, sz, ms_diffuseColor), Vertex(ex, ey, ez, ms_diffuseColor)};
  DrawImmediate(D3DPT_LINELIST, 1, vertices, 2);
}

// The last edge ends one unit beyond ex, so that the corner pixel of a 2D outline is drawn.
void CScreen::RenderBox3d(float sx, float sy, float sz, float ex, float ey, float ez) {
  if (GRAPHICS_CAPS_CAN_NOT_DRAW_LINE) return;
  // Each pair of vertices is one edge. The edge at sy lies at depth sz and the one at ey at depth
  // ez, so the outline is a flat, possibly tilted, rectangle and not a solid box.
  const DWORD c = ms_diffuseColor;
  SPDTVertex vertices[8] = {
      Vertex(sx, sy, sz, c), Vertex(ex, sy, sz, c),         //
      Vertex(sx, sy, sz, c), Vertex(sx, ey, ez, c),         //
      Vertex(ex, sy, sz, c), Vertex(ex, ey, ez, c),         //
      Vertex(sx, ey, ez, c), Vertex(ex + 1.0f, ey, ez, c),  //
  };
  DrawImmediate(D3DPT_LINELIST, 4, vertices, 8);
}

// The strip runs (sx, sy), (sx, ey), (ex, sy), (ex, ey), and its two triangles share the middle
// pair. Swapping sx with ex reverses the winding, which decides visibility while culling is on.
void CScreen::RenderBar3d(float sx, float sy, float sz, float ex, float ey, float ez) {
  const DWORD c = ms_diffuseColor;
  SPDTVertex vertices[4] = {Vertex(sx, sy, sz, c), Vertex(sx, ey, ez, c), Vertex(ex, sy, sz, c),
                            Vertex(ex, ey, ez, c)};
  DrawImmediate(D3DPT_TRIANGLESTRIP, 2, vertices, 4);
}

void CScreen::RenderBar3d(const D3DXVECTOR3 corners[4]) {
  const DWORD c = ms_diffuseColor;
  // Callers give the corners row by row, as (sx, sy), (ex, sy), (sx, ey), (ex, ey) would be.
  // Taking them as 0, 2, 1, 3 yields the same strip order as the bar above.
  const int order[4] = {0, 2, 1, 3};
  SPDTVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3& p = corners[order[i]];
    vertices[i] = Vertex(p.x, p.y, p.z, c);
  }
  DrawImmediate(D3DPT_TRIANGLESTRIP, 2, vertices, 4);
}

// The colour changes along y, from the start edge (y = sy) to the end edge (y = ey).
void CScreen::RenderGradationBar3d(float sx, float sy, float sz, float ex, float ey, float ez,
                                   DWORD startColor, DWORD endColor) {
  // A bar without width or height covers nothing, so no ring space is spent on it.
  if (sx == ex || sy == ey) return;
  SPDTVertex vertices[4] = {Vertex(sx, sy, sz, startColor), Vertex(sx, ey, ez, endColor),
                            Vertex(ex, sy, sz, startColor), Vertex(ex, ey, ez, endColor)};
  DrawImmediate(D3DPT_TRIANGLESTRIP, 2, vertices, 4);
}

void CScreen::RenderLine2d(float sx, float sy, float ex, float ey, float z) {
  RenderLine3d(sx, sy, z, ex, ey, z);
}

void CScreen::RenderBox2d(float sx, float sy, float ex, float ey, float z) {
  RenderBox3d(sx, sy, z, ex, ey, z);
}

void CScreen::RenderBar2d(float sx, float sy, float ex, float ey, float z) {
  RenderBar3d(sx, sy, z, ex, ey, z);
}

void CScreen::RenderGradationBar2d(float sx, float sy, float ex, float ey, DWORD startColor, DWORD endColor,
                                   float z) {
  RenderGradationBar3d(sx, sy, z, ex, ey, z, startColor, endColor);
}

void CScreen::RenderCube(float sx, float sy, float sz, float ex, float ey, float ez) {
  D3DXVECTOR3 corners[8];
  CubeCorners(sx, sy, sz, ex, ey, ez, corners);
  SPDTVertex vertices[8];
  for (int i = 0; i < 8; ++i) vertices[i] = Vertex(corners[i].x, corners[i].y, corners[i].z, ms_diffuseColor);
  DrawCube(vertices);
}

// Each corner turns about the box centre.
void CScreen::RenderCube(float sx, float sy, float sz, float ex, float ey, float ez, D3DXMATRIX rotation) {
  D3DXVECTOR3 corners[8];
  CubeCorners(sx, sy, sz, ex, ey, ez, corners);
  const D3DXVECTOR3 centre((sx + ex) / 2.0f, (sy + ey) / 2.0f, (sz + ez) / 2.0f);
  SPDTVertex vertices[8];
  for (int i = 0; i < 8; ++i) {
    // The rotation turns about the origin, so the centre is subtracted first and added back
    // afterwards. For a box from 0 to 2 the centre is 1 and the corners turn as -1 and 1. A
    // translation inside the matrix would still shift the cube.
    const D3DXVECTOR3 local = corners[i] - centre;
    D3DXVECTOR3 turned;
    D3DXVec3TransformCoord(&turned, &local, &rotation);
    turned += centre;
    vertices[i] = Vertex(turned.x, turned.y, turned.z, ms_diffuseColor);
  }
  DrawCube(vertices);
}

// The circle faces the viewer.
void CScreen::RenderCircle3d(float x, float y, float z, float radius, int segments) {
  // Also keeps the step below from dividing by zero.
  if (segments < 1) return;
  const D3DXMATRIX& billboard = CurrentCamera().GetBillboardMatrix();
  std::vector<D3DXVECTOR3> points(static_cast<size_t>(segments));
  const float step = 6.2831855f / static_cast<float>(segments);
  float angle = 0.0f;
  for (D3DXVECTOR3& point : points) {
    // Points are laid out around the origin and turned by the billboard matrix before the centre
    // is added, so the matrix must not carry a translation of its own.
    const D3DXVECTOR3 flat(std::cos(angle) * radius, std::sin(angle) * radius, 0.0f);
    D3DXVec3TransformCoord(&point, &flat, &billboard);
    angle += step;
  }
  const D3DXVECTOR3 centre(x, y, z);
  for (size_t i = 0; i < points.size(); ++i) {
    const D3DXVECTOR3 from = points[i] + centre;
    // The remainder closes the ring: with 4 segments, the line from point 3 ends at point 0. Each
    // segment is a separate draw.
    const D3DXVECTOR3 to = points[(i + 1) % points.size()] + centre;
    RenderLine3d(from.x, from.y, from.z, to.x, to.y, to.z);
  }
}

void CScreen::RenderSphere(const D3DXMATRIX* parent, float x, float y, float z, float radius,
                           D3DFILLMODE fillMode) {
  RenderD3DXMesh(ms_lpSphereMesh, parent, x, y, z, radius, fillMode);
}

void CScreen::RenderCylinder(const D3DXMATRIX* parent, float x, float y, float z, float radius,
                             float /*length*/, D3DFILLMODE fillMode) {
  RenderD3DXMesh(ms_lpCylinderMesh, parent, x, y, z, radius, fillMode);
}

void CScreen::RenderD3DXMesh(ID3DXMesh* mesh, const D3DXMATRIX* parent, float x, float y, float z,
                             float radius, D3DFILLMODE fillMode) {
  if (!mesh) return;
  D3DXMATRIX scaling, translation, world;
  D3DXMatrixScaling(&scaling, radius, radius, radius);
  D3DXMatrixTranslation(&translation, x, y, z);
  // Row-vector order: the mesh is scaled first, then moved to (x, y, z), then carried along by the
  // parent. Scaling last would multiply the position by the radius as well.
  D3DXMatrixMultiply(&world, &scaling, &translation);
  if (parent) D3DXMatrixMultiply(&world, &world, parent);

  // Nothing else in this method passes on the fill mode or the world matrix, so the option has to
  // exist before the draw.
  CD3DXMeshRenderingOption option(fillMode, world);
  IDirect3DIndexBuffer9* indices = nullptr;
  IDirect3DVertexBuffer9* vertices = nullptr;
  mesh->GetIndexBuffer(&indices);
  mesh->GetVertexBuffer(&vertices);
  if (indices && vertices) {
    CStateManager& state = CStateManager::Instance();
    state.SetFVF(mesh->GetFVF());
    state.SetIndices(indices, 0);
    // The stride is fixed at 24 bytes, so a mesh passed in must have vertices of that size,
    // whatever its FVF says.
    state.SetStreamSource(0, vertices, 24);
    state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, mesh->GetNumVertices(), 0, mesh->GetNumFaces());
  }
  // GetIndexBuffer and GetVertexBuffer each add a reference. Releasing them here does not free the
  // buffers, since the mesh holds its own.
  if (indices) indices->Release();
  if (vertices) vertices->Release();
}

// ---- picking and projection ---------------------------------------------------------------------

void CScreen::SetCursorPosition(int x, int y, int width, int height) {
  // The cursor becomes a view-space slope. At x = 200 of 800 the bracket is 0.5, at y = 150 of 600
  // it is -0.5, and at the middle both are 0. Width and height must not be zero.
  const float vx = (1.0f - 2.0f * static_cast<float>(x) / static_cast<float>(width)) / ms_matProj._11;
  const float vy = (2.0f * static_cast<float>(y) / static_cast<float>(height) - 1.0f) / ms_matProj._22;
  const D3DXMATRIX& v = ms_matInverseView;
  // Rotates (vx, vy, 1) by the upper rows of the inverse view matrix; its fourth row is the eye
  // position and becomes the origin.
  ms_vtPickRayDir = D3DXVECTOR3(vx * v._11 + vy * v._21 + v._31, vx * v._12 + vy * v._22 + v._32,
                                vx * v._13 + vy * v._23 + v._33);
  ms_vtPickRayOrig = D3DXVECTOR3(v._41, v._42, v._43);

  ms_Ray.start = ms_vtPickRayOrig;
  // ms_Ray runs opposite to ms_vtPickRayDir and has unit length, so the two directions must not be
  // exchanged.
  const D3DXVECTOR3 back = -ms_vtPickRayDir;
  D3DXVec3Normalize(&ms_Ray.direction, &back);
  ms_Ray.length = kPickRayLength;
  ms_Ray.end = ms_Ray.start + ms_Ray.direction * kPickRayLength;
}

// On a miss x and y keep their old values.
bool CScreen::GetCursorXYPosition(float* x, float* y) {
  float t;
  if (!PickPlane(true, &t)) return false;
  *x = ms_vtPickRayOrig.x + ms_vtPickRayDir.x * t;
  *y = ms_vtPickRayOrig.y + ms_vtPickRayDir.y * t;
  return true;
}

bool CScreen::GetCursorZPosition(float* z) {
  float t;
  if (!PickPlane(false, &t)) return false;
  *z = ms_vtPickRayOrig.z + ms_vtPickRayDir.z * t;
  return true;
}

// x and y come from the ground hit, z from a second hit on the plane y = 0. When that second test
// misses, the result is false although x and y have already been written.
bool CScreen::GetCursorPosition(float* x, float* y, float* z) {
  if (!GetCursorXYPosition(x, y)) return false;
  return GetCursorZPosition(z);
}

void CScreen::ProjectPosition(float x, float y, float z, float* screenX, float* screenY, float* screenZ) {
  const D3DXVECTOR3 point(x, y, z);
  D3DXVECTOR3 projected;
  // The world matrix is applied too, so the point is taken in the space of ms_matWorld; it is a
  // world position when that matrix is the identity.
  D3DXVec3Project(&projected, &point, &ms_Viewport, &ms_matProj, &ms_matView, &ms_matWorld);
  *screenX = projected.x;
  *screenY = projected.y;
  if (screenZ) *screenZ = projected.z;
}

// ---- texture-stage recipes ------------------------------------------------------------------------

namespace {

// The stage-0 values of a recipe, in the order they are set.
struct SStageValue {
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};

// Shows the diffuse colour alone.
constexpr SStageValue kColorRecipe[] = {
    {D3DTSS_COLORARG1, D3DTA_DIFFUSE}, {D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_ALPHAOP, D3DTOP_DISABLE}};
// Multiplies texture by diffuse, so 0.5 and 0.5 give 0.25. The alpha operation is not in the list
// and keeps its earlier setting.
constexpr SStageValue kDiffuseRecipe[] = {
    {D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {D3DTSS_COLOROP, D3DTOP_MODULATE}};
// Multiplies colour and alpha alike. On stage 0 D3DTA_CURRENT stands for the diffuse colour, as no
// stage comes before it.
constexpr SStageValue kBlendRecipe[] = {{D3DTSS_COLORARG1, D3DTA_TEXTURE}, {D3DTSS_COLORARG2, D3DTA_CURRENT},
                                        {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                                        {D3DTSS_ALPHAARG2, D3DTA_CURRENT}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE}};

// No texture, the recipe on stage 0, stage 1 disabled.
template <size_t N>
void ApplyRecipe(const SStageValue (&stage0)[N]) {
  CStateManager& state = CStateManager::Instance();
  // Unbinds stage 0, so a texture bound before the recipe is lost.
  state.SetTexture(0, nullptr);
  for (const SStageValue& v : stage0) state.SetTextureStageState(0, v.type, v.value);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

}  // namespace

void CScreen::SetColorOperation() {
  ApplyRecipe(kColorRecipe);
}

void CScreen::SetDiffuseOperation() {
  ApplyRecipe(kDiffuseRecipe);
}

void CScreen::SetBlendOperation() {
  ApplyRecipe(kBlendRecipe);
}

// ---- the view frustum ---------------------------------------------------------------------------------

void CScreen::BuildViewFrustum() {
  D3DXMATRIX viewProjection;
  // View comes before projection in row-vector order. Both matrices and the camera must be up to
  // date, because ms_frustum keeps this result until the next call.
  D3DXMatrixMultiply(&viewProjection, &ms_matView, &ms_matProj);
  const CCamera& camera = CurrentCamera();
  ms_frustum.BuildViewFrustum2(viewProjection, ms_fNearY, ms_fFarY, ms_fFieldOfView, ms_fAspect,
                               camera.GetEye(), camera.GetView());
}
