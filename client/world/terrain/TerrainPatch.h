#pragma once

// The drawable geometry of one patch of a terrain cell (16 x 16 quads of 200 units, 17 x 17
// vertices row by row): its vertices in a vertex buffer (hardware transform) or a lit array in
// memory (software transform), its water triangles with their depth-based alpha, and its bounds.
// The cell builds it (CTerrain::CalculateTerrainPatch); the map's quadtree and drawing code reach
// it through a proxy. Game thread only.

#include <cstdint>

#include "GraphicVertexBuffer.h"
#include "d3d9.h"
#include "d3dx9.h"

struct HardwareTransformPatch_SSourceVertex {
  D3DXVECTOR3 Position;
  D3DXVECTOR3 Normal;
};
static_assert(sizeof(HardwareTransformPatch_SSourceVertex) == 24);

struct SoftwareTransformPatch_SLitVertex {
  D3DXVECTOR3 Position;
  D3DXVECTOR3 Normal;
  DWORD Diffuse;
};
static_assert(sizeof(SoftwareTransformPatch_SLitVertex) == 28);

struct SWaterVertex {
  float x, y, z;
  DWORD dwDiffuse;
};
static_assert(sizeof(SWaterVertex) == 16);

class CTerrainPatch {
 public:
  static constexpr int PATCH_XSIZE = 16;  // quads a side
  static constexpr int PATCH_VERTEX_XSIZE = PATCH_XSIZE + 1;
  static constexpr int PATCH_VERTEX_COUNT = PATCH_VERTEX_XSIZE * PATCH_VERTEX_XSIZE;  // 289
  static constexpr DWORD TERRAIN_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_NORMAL;
  static constexpr DWORD WATER_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

  // The drawing path of the next map: lit arrays in memory (true) or vertex buffers.
  static bool SOFTWARE_TRANSFORM_PATCH_ENABLE;

  struct SSoftwareTransformPatch {
    SoftwareTransformPatch_SLitVertex* m_akTerrainVertex = nullptr;  // PATCH_VERTEX_COUNT, new[]
  };

  CTerrainPatch();
  ~CTerrainPatch();

  CTerrainPatch(const CTerrainPatch&) = delete;
  CTerrainPatch& operator=(const CTerrainPatch&) = delete;

  // Frees the vertices and water; bounds 0, light version 0, marked for rebuilding.
  void Clear();

  // The 289 vertices: a lit array (white until lit) on the software path, a vertex buffer
  // otherwise. A failed create or lock leaves the patch without terrain geometry.
  void BuildTerrainVertexBuffer(const HardwareTransformPatch_SSourceVertex* vertices);
  // count vertices, three per triangle; false when the buffer could not be made and filled (the
  // triangle count then stays as it was).
  bool BuildWaterVertexBuffer(const SWaterVertex* vertices, uint32_t count);

  // Lights the lit array for the light of that version: the material's emissive plus ambient
  // light, and the diffuse light scaled by |N . L| (both sides of a slope are lit). Does nothing
  // for the version it was last lit for.
  void SoftwareTransformPatch_UpdateTerrainLighting(uint64_t version, const D3DLIGHT9& light,
                                                    const D3DMATERIAL9& material);

  bool IsNeedUpdate() const { return m_bNeedUpdate; }
  bool IsWaterExist() const { return m_bWaterExist; }
  uint32_t GetWaterFaceCount() const { return m_dwWaterPriCount; }
  uint64_t GetLightVersion() const { return m_dwVersion; }
  float GetMinX() const { return m_fMinX; }
  float GetMaxX() const { return m_fMaxX; }
  float GetMinY() const { return m_fMinY; }
  float GetMaxY() const { return m_fMaxY; }
  float GetMinZ() const { return m_fMinZ; }
  float GetMaxZ() const { return m_fMaxZ; }

  CGraphicVertexBuffer* HardwareTransformPatch_GetVertexBufferPtr() { return &m_kHardwareVertexBuffer; }
  SoftwareTransformPatch_SLitVertex* SoftwareTransformPatch_GetTerrainVertexDataPtr() {
    return m_SoftwareTransformPatch.m_akTerrainVertex;
  }
  CGraphicVertexBuffer* GetWaterVertexBufferPointer() { return &m_WaterVertexBuffer; }

 private:
  friend class CTerrain;  // the cell sets the bounds and flags as it builds the patch

  float m_fMinX = 0.0f, m_fMaxX = 0.0f, m_fMinY = 0.0f, m_fMaxY = 0.0f;
  float m_fMinZ = 0.0f, m_fMaxZ = 0.0f;
  bool m_bWaterExist = false;
  uint32_t m_dwWaterPriCount = 0;
  CGraphicVertexBuffer m_WaterVertexBuffer;
  bool m_bNeedUpdate = true;
  uint64_t m_dwVersion = 0;
  CGraphicVertexBuffer m_kHardwareVertexBuffer;
  SSoftwareTransformPatch m_SoftwareTransformPatch;
};

// The outdoor map's handle on a patch of one of its nine loaded cells.
class CTerrainPatchProxy {
 public:
  CTerrainPatchProxy();
  virtual ~CTerrainPatchProxy();

  void Clear();

  void SetCenterPosition(const D3DXVECTOR3& center) { m_v3Center = center; }
  const D3DXVECTOR3& GetCenter() const { return m_v3Center; }
  // The horizontal distance from the centre to p is below radius; height is ignored.
  bool IsIn(const D3DXVECTOR3& p, float radius) const;

  void SetUsed(bool used) { m_isUsed = used; }
  bool isUsed() const { return m_isUsed; }
  void SetPatchNum(uint16_t patchNum) { m_sPatchNum = patchNum; }
  uint16_t GetPatchNum() const { return m_sPatchNum; }
  void SetTerrainNum(uint8_t terrainNum) { m_byTerrainNum = terrainNum; }
  uint8_t GetTerrainNum() const { return m_byTerrainNum; }
  void SetTerrainPatch(CTerrainPatch* patch) { m_pTerrainPatch = patch; }
  CTerrainPatch* GetTerrainPatch() const { return m_pTerrainPatch; }

  void SoftwareTransformPatch_UpdateTerrainLighting(uint64_t version, const D3DLIGHT9& light,
                                                    const D3DMATERIAL9& material);
  CGraphicVertexBuffer* HardwareTransformPatch_GetVertexBufferPtr() const;
  SoftwareTransformPatch_SLitVertex* SoftwareTransformPatch_GetTerrainVertexDataPtr() const;
  uint32_t GetWaterFaceCount() const;

 private:
  bool m_isUsed = false;
  uint16_t m_sPatchNum = 0;
  uint8_t m_byTerrainNum = 0xFF;
  CTerrainPatch* m_pTerrainPatch = nullptr;
  D3DXVECTOR3 m_v3Center{0.0f, 0.0f, 0.0f};
};
