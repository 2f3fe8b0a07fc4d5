#pragma once

// The base of everything that draws immediate geometry or controls the frame: the frame
// sequence with the lost-device restore, one-colour primitives in 2D and 3D, the pick ray under
// the cursor with its ground and vertical-plane hits, the projection of world points, three
// texture-stage recipes and the view frustum of the current view. It carries no instance data;
// everything works on the class-wide pipeline state. Game thread only.

#include "Frustum.h"
#include "GraphicCollisionObject.h"
#include "StateManager.h"

class CScreen : public CGraphicCollisionObject {
 public:
  CScreen() = default;
  virtual ~CScreen() = default;

  // ---- the frame: Begin, Clear, drawing, End, Show
  static bool Begin();
  static void End();
  static void Show(HWND window);
  static void Clear();
  static void ClearDepthBuffer();
  static void SetClearColor(float r, float g, float b, float a);
  static bool IsLostDevice();
  static bool RestoreDevice();
  // The device exists with its state manager: false before a device is made and after a failed
  // creation (which leaves neither), when nothing may reach them. Inline: the script modules ask
  // it at every call that would.
  static bool HasDevice() { return ms_lpd3dDevice && CStateManager::ms_singleton; }

  // ---- colour and transform
  static void SetDiffuseColor(float r, float g, float b, float a);
  static void SetDiffuseColor(DWORD argb);
  static void Identity();

  // ---- primitives in the diffuse colour
  static void RenderLine3d(float sx, float sy, float sz, float ex, float ey, float ez);
  static void RenderBox3d(float sx, float sy, float sz, float ex, float ey, float ez);
  static void RenderBar3d(float sx, float sy, float sz, float ex, float ey, float ez);
  static void RenderBar3d(const D3DXVECTOR3 corners[4]);
  static void RenderGradationBar3d(float sx, float sy, float sz, float ex, float ey, float ez,
                                   DWORD startColor, DWORD endColor);
  static void RenderLine2d(float sx, float sy, float ex, float ey, float z);
  static void RenderBox2d(float sx, float sy, float ex, float ey, float z);
  static void RenderBar2d(float sx, float sy, float ex, float ey, float z);
  static void RenderGradationBar2d(float sx, float sy, float ex, float ey, DWORD startColor, DWORD endColor,
                                   float z);
  static void RenderCube(float sx, float sy, float sz, float ex, float ey, float ez);
  static void RenderCube(float sx, float sy, float sz, float ex, float ey, float ez, D3DXMATRIX rotation);
  static void RenderCircle3d(float x, float y, float z, float radius, int segments);
  static void RenderSphere(const D3DXMATRIX* parent, float x, float y, float z, float radius,
                           D3DFILLMODE fillMode);
  // The length is not used: the unit cylinder is scaled by the radius alone.
  static void RenderCylinder(const D3DXMATRIX* parent, float x, float y, float z, float radius, float length,
                             D3DFILLMODE fillMode);
  static void RenderD3DXMesh(ID3DXMesh* mesh, const D3DXMATRIX* parent, float x, float y, float z,
                             float radius, D3DFILLMODE fillMode);

  // ---- picking and projection
  static void SetCursorPosition(int x, int y, int width, int height);
  static bool GetCursorPosition(float* x, float* y, float* z);
  static bool GetCursorXYPosition(float* x, float* y);
  static bool GetCursorZPosition(float* z);
  static void ProjectPosition(float x, float y, float z, float* screenX, float* screenY,
                              float* screenZ = nullptr);

  // ---- texture-stage recipes; the caller binds its texture afterwards
  static void SetColorOperation();
  static void SetDiffuseOperation();
  static void SetBlendOperation();

  static void BuildViewFrustum();

  static DWORD ms_diffuseColor;
  static DWORD ms_clearColor;
  static float ms_clearDepth;
  static DWORD ms_clearStencil;
  static Frustum ms_frustum;
};
