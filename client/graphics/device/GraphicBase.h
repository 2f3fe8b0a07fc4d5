#pragma once

// The root of every graphics class. It has no instance data: the whole state of the pipeline
// (device, presentation, caps, matrices, pick ray, the immediate-drawing ring and the default
// index buffers) is class-wide, shared by every object that draws. Game thread only; nothing
// here is locked.

#include <cstdint>

#include "Ray.h"
#include "d3d9.h"
#include "d3dx9.h"

// The vertex of all immediate drawing; its layout is a vertex-buffer format (FVF 0x142).
struct SPDTVertexRaw {
  float px, py, pz;
  DWORD diffuse;
  float u, v;
};

struct SPDTVertex {
  D3DXVECTOR3 position;
  DWORD diffuse;
  D3DXVECTOR2 texCoord;
};

static_assert(sizeof(SPDTVertex) == 24 && sizeof(SPDTVertexRaw) == 24);

// Set at device creation, read by drawing code everywhere.
extern bool GRAPHICS_CAPS_CAN_NOT_DRAW_LINE;
extern bool GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW;
extern bool GRAPHICS_CAPS_HALF_SIZE_IMAGE;
extern bool GRAPHICS_CAPS_CAN_NOT_TEXTURE_ADDRESS_BORDER;
extern bool CPU_HAS_SSE2;

unsigned GetMaxTextureWidth();
unsigned GetMaxTextureHeight();

// The world's y axis runs opposite to the map's pixel y.
void PixelPositionToD3DXVECTOR3(const D3DXVECTOR3& pixel, D3DXVECTOR3* out);

class CGraphicBase {
 public:
  enum {
    PDT_VERTEX_NUM = 16,
    PDT_VERTEXBUFFER_NUM = 100,
  };

  enum {
    DEFAULT_IB_LINE,
    DEFAULT_IB_LINE_TRI,
    DEFAULT_IB_LINE_RECT,
    DEFAULT_IB_LINE_CUBE,
    DEFAULT_IB_FILL_TRI,
    DEFAULT_IB_FILL_RECT,
    DEFAULT_IB_FILL_CUBE,
    DEFAULT_IB_NUM,
  };

  static constexpr DWORD PDT_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

  CGraphicBase() = default;
  virtual ~CGraphicBase() = default;

  // ---- matrices and projection
  static void SetPerspective(float fovDegrees, float aspect, float nearZ, float farZ);
  static void SetOrtho2D(float width, float height, float depth);
  static void SetOrtho3D(float width, float height, float nearZ, float farZ);
  static void UpdateProjMatrix();
  static void UpdateViewMatrix();
  static void UpdatePipeLineMatrix();
  static const D3DXMATRIX& GetViewMatrix() { return ms_matView; }
  static float GetFOV() { return ms_fFieldOfView; }
  static float GetAspect() { return ms_fAspect; }
  static float GetNear() { return ms_fNearY; }
  static float GetFar() { return ms_fFarY; }

  // ---- the current camera of the camera manager
  static void SetEyeCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                           float upX, float upY, float upZ);
  // On a sphere of that radius around (0, 0, lookAtZ).
  static void SetAroundCamera(float distance, float pitch, float roll, float lookAtZ);
  // Behind the point, jittered while the screen waves; the pitch is held within -80..80.
  static void SetPositionCamera(float x, float y, float z, float distance, float pitch, float roll);

  // ---- the world-matrix stack of immediate drawing
  static void PushMatrix();
  static void PopMatrix();
  static void MultMatrixLocal(const D3DXMATRIX* matrix);
  static void Translate(float x, float y, float z);
  static void Rotate(float degrees, float x, float y, float z);

  // ---- immediate drawing
  // Copies 1 to PDT_VERTEX_NUM vertices into the next buffer of the ring and binds it as
  // stream 0 (stride 24); false when there is nothing to draw, too much, or the lock fails.
  static bool SetPDTStream(SPDTVertex* vertices, unsigned count);
  static bool SetPDTStream(SPDTVertexRaw* vertices, unsigned count);
  static void SetDefaultIndexBuffer(unsigned slot);

  // ---- queries and small utilities
  static void GetBackBufferSize(unsigned* width, unsigned* height);
  static bool IsLowTextureMemory() { return ms_isLowTextureMemory; }
  static bool IsFastTNL();
  static uint32_t GetAvailableTextureMemory();
  static DWORD GetColor(float r, float g, float b, float a);
  static uint32_t GetFaceCount() { return ms_faceCount; }
  static void ResetFaceCount() { ms_faceCount = 0; }
  static void InitScreenEffect();
  static void SetScreenEffectWaving(float seconds, int power);

  // ---- device objects (made and released by CGraphicDevice)
  static HWND ms_hWnd;
  static HDC ms_hDC;
  static IDirect3D9Ex* ms_lpd3d;
  static IDirect3DDevice9Ex* ms_lpd3dDevice;
  static ID3DXMatrixStack* ms_lpd3dMatStack;
  static D3DPRESENT_PARAMETERS ms_d3dPresentParameter;
  static D3DCAPS9 ms_d3dCaps;
  static DWORD ms_dwD3DBehavior;
  static int32_t ms_iWidth;
  static int32_t ms_iHeight;
  static D3DVIEWPORT9 ms_Viewport;
  static IDirect3DVertexDeclaration9* ms_ptVS;
  static IDirect3DVertexDeclaration9* ms_pntVS;
  static IDirect3DVertexDeclaration9* ms_pnt2VS;
  static ID3DXMesh* ms_lpSphereMesh;
  static ID3DXMesh* ms_lpCylinderMesh;
  static IDirect3DVertexBuffer9* ms_alpd3dPDTVB[PDT_VERTEXBUFFER_NUM];
  static IDirect3DIndexBuffer9* ms_alpd3dDefIB[DEFAULT_IB_NUM];
  static bool ms_bSupportDXT;
  static bool ms_isLowTextureMemory;
  static bool ms_isHighTextureMemory;

  // ---- counters and matrices
  static uint32_t ms_faceCount;
  static D3DXMATRIX ms_matIdentity;
  static D3DXMATRIX ms_matView;
  static D3DXMATRIX ms_matInverseView;
  static D3DXMATRIX ms_matProj;
  static D3DXMATRIX ms_matWorld;
  static float ms_fFieldOfView;
  static float ms_fAspect;
  static float ms_fNearY;
  static float ms_fFarY;

  // ---- the ray under the cursor (written by the screen)
  static D3DXVECTOR3 ms_vtPickRayOrig;
  static D3DXVECTOR3 ms_vtPickRayDir;
  static CRay ms_Ray;

  // ---- screen waving
  static uint32_t ms_dwWavingEndTime;
  static int32_t ms_iWavingPower;

 private:
  static bool __SetPDTStream(const void* vertices, unsigned count);
};

// The contents of the default index buffers, in slot order.
extern const WORD c_awLineTriIndices[6];
extern const WORD c_awLineRectIndices[8];
extern const WORD c_awLineCubeIndices[24];
extern const WORD c_awFillRectIndices[6];
extern const WORD c_awFillCubeIndices[36];

struct SDefaultIndexBuffer {
  const WORD* indices;
  unsigned count;
};
extern const SDefaultIndexBuffer c_aDefaultIndexBuffers[CGraphicBase::DEFAULT_IB_NUM];
