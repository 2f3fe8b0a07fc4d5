/*
 * Holds the vertices of one terrain patch and its water, and lights the terrain vertices on the
 * processor. SOFTWARE_TRANSFORM_PATCH_ENABLE picks the path when the terrain is built: an array in
 * ordinary memory that the lighting step recolours, or a dynamic vertex buffer filled as given.
 * Lighting is redone only when the version passed in differs from the stored one. The proxy
 * forwards to a patch it does not free, and answers null or 0 when it has none.
 */
#include "TerrainPatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = true;

namespace {

// A colour channel of 0..1 light as a byte, truncated.
int PatchLightByte(float value) {
  const float scaled = value * 255.0f;
  // The negated test also sends a NaN to 0, and the cap comes before the cast because converting a
  // float too large for int is undefined.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<int>(scaled);
}

// |N . L| in 24-bit fixed point: held to 1 for a light direction longer than a unit, 0 when it is not a
// number (a huge direction's infinities cancel).
uint32_t PatchLightFactor(float dot) {
  if (!(dot > 0.0f)) return 0;
  // Full light is 0xFFFFFF rather than 2^24, so a factor of up to 255 times it stays below 2^32.
  if (dot >= 1.0f) return 0xFFFFFFu;
  return static_cast<uint32_t>(dot * 16777215.0f);
}

}  // namespace

CTerrainPatch::CTerrainPatch() {
  Clear();
}

CTerrainPatch::~CTerrainPatch() {
  Clear();
}

void CTerrainPatch::Clear() {
  m_kHardwareVertexBuffer.Destroy();
  // delete[] accepts null, so a patch without an array can be cleared; nulling the pointer keeps a
  // second Clear from freeing it again.
  delete[] m_SoftwareTransformPatch.m_akTerrainVertex;
  m_SoftwareTransformPatch.m_akTerrainVertex = nullptr;
  m_WaterVertexBuffer.Destroy();
  m_dwWaterPriCount = 0;
  m_bWaterExist = false;
  m_dwVersion = 0;
  m_fMinX = m_fMaxX = m_fMinY = m_fMaxY = 0.0f;
  m_fMinZ = m_fMaxZ = 0.0f;
  m_bNeedUpdate = true;
}

void CTerrainPatch::BuildTerrainVertexBuffer(const HardwareTransformPatch_SSourceVertex* vertices) {
  if (!vertices) return;
  if (SOFTWARE_TRANSFORM_PATCH_ENABLE) {
    delete[] m_SoftwareTransformPatch.m_akTerrainVertex;
    SoftwareTransformPatch_SLitVertex* lit = new SoftwareTransformPatch_SLitVertex[PATCH_VERTEX_COUNT];
    for (int i = 0; i < PATCH_VERTEX_COUNT; ++i) {
      lit[i].Position = vertices[i].Position;
      lit[i].Normal = vertices[i].Normal;
      lit[i].Diffuse = 0xFFFFFFFF;
    }
    m_SoftwareTransformPatch.m_akTerrainVertex = lit;
    return;
  }

  if (!m_kHardwareVertexBuffer.Create(PATCH_VERTEX_COUNT, TERRAIN_VERTEX_FVF, D3DUSAGE_DYNAMIC,
                                      D3DPOOL_DEFAULT))
    return;
  void* data = nullptr;
  if (!m_kHardwareVertexBuffer.Lock(&data) || !data) {
    m_kHardwareVertexBuffer.Destroy();
    return;
  }
  // Copied raw, so the struct's layout has to match TERRAIN_VERTEX_FVF, and the caller must supply
  // PATCH_VERTEX_COUNT vertices.
  std::memcpy(data, vertices, sizeof(HardwareTransformPatch_SSourceVertex) * PATCH_VERTEX_COUNT);
  m_kHardwareVertexBuffer.Unlock();
}

bool CTerrainPatch::BuildWaterVertexBuffer(const SWaterVertex* vertices, uint32_t count) {
  if (!vertices || count == 0) return false;
  if (!m_WaterVertexBuffer.Create(static_cast<int>(count), WATER_VERTEX_FVF, D3DUSAGE_DYNAMIC,
                                  D3DPOOL_DEFAULT))
    return false;
  void* data = nullptr;
  if (!m_WaterVertexBuffer.Lock(&data) || !data) {
    m_WaterVertexBuffer.Destroy();
    return false;
  }
  std::memcpy(data, vertices, sizeof(SWaterVertex) * count);
  // Three vertices a triangle, with none shared: 12 vertices make 4 faces.
  m_dwWaterPriCount = count / 3;
  m_WaterVertexBuffer.Unlock();
  return true;
}

void CTerrainPatch::SoftwareTransformPatch_UpdateTerrainLighting(uint64_t version, const D3DLIGHT9& light,
                                                                 const D3DMATERIAL9& material) {
  // The caller must pass a new version whenever the light or material changes, or the old colours
  // stay. Clear stores 0, so a cleared patch is not lit by version 0.
  if (version == m_dwVersion) return;
  m_dwVersion = version;
  SoftwareTransformPatch_SLitVertex* vertices = m_SoftwareTransformPatch.m_akTerrainVertex;
  if (!vertices) return;

  // Emissive and ambient light reach every vertex alike, so they are worked out once. A base of
  // 200 leaves at most 55 for the diffuse part.
  const int baseR = PatchLightByte(material.Emissive.r + material.Ambient.r * light.Ambient.r);
  const int baseG = PatchLightByte(material.Emissive.g + material.Ambient.g * light.Ambient.g);
  const int baseB = PatchLightByte(material.Emissive.b + material.Ambient.b * light.Ambient.b);
  // The diffuse part is held so that base + diffuse stays within a byte.
  const uint32_t factorR =
      static_cast<uint32_t>(std::min(PatchLightByte(material.Diffuse.r * light.Diffuse.r), 255 - baseR));
  const uint32_t factorG =
      static_cast<uint32_t>(std::min(PatchLightByte(material.Diffuse.g * light.Diffuse.g), 255 - baseG));
  const uint32_t factorB =
      static_cast<uint32_t>(std::min(PatchLightByte(material.Diffuse.b * light.Diffuse.b), 255 - baseB));

  const D3DXVECTOR3 direction(light.Direction.x, light.Direction.y, light.Direction.z);
  for (int i = 0; i < PATCH_VERTEX_COUNT; ++i) {
    // The absolute value makes a vertex facing away as bright as one facing the light, so the
    // direction's sign does not matter.
    const uint32_t f = PatchLightFactor(std::fabs(D3DXVec3Dot(&vertices[i].Normal, &direction)));
    // With base 40, factor 200 and f = 0xFFFFFF the shift gives 199, so the channel is 239:
    // truncation costs one step even in full light.
    const uint32_t r = uint32_t(baseR) + ((factorR * f) >> 24);
    const uint32_t g = uint32_t(baseG) + ((factorG * f) >> 24);
    const uint32_t b = uint32_t(baseB) + ((factorB * f) >> 24);
    vertices[i].Diffuse = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
}

CTerrainPatchProxy::CTerrainPatchProxy() = default;

CTerrainPatchProxy::~CTerrainPatchProxy() = default;

void CTerrainPatchProxy::Clear() {
  m_isUsed = false;
  m_sPatchNum = 0;
  m_byTerrainNum = 0xFF;
  m_pTerrainPatch = nullptr;
}

bool CTerrainPatchProxy::IsIn(const D3DXVECTOR3& p, float radius) const {
  const float dx = p.x - m_v3Center.x;
  const float dy = p.y - m_v3Center.y;
  // Height is ignored and the edge is outside: offsets of 300 and 400 make a distance of 500, so a
  // radius of 500 answers false.
  return std::sqrt(dx * dx + dy * dy) < radius;
}

void CTerrainPatchProxy::SoftwareTransformPatch_UpdateTerrainLighting(uint64_t version,
                                                                      const D3DLIGHT9& light,
                                                                      const D3DMATERIAL9& material) {
  if (m_pTerrainPatch)
    m_pTerrainPatch->SoftwareTransformPatch_UpdateTerrainLighting(version, light, material);
}

CGraphicVertexBuffer* CTerrainPatchProxy::HardwareTransformPatch_GetVertexBufferPtr() const {
  return m_pTerrainPatch ? m_pTerrainPatch->HardwareTransformPatch_GetVertexBufferPtr() : nullptr;
}

SoftwareTransformPatch_SLitVertex* CTerrainPatchProxy::SoftwareTransformPatch_GetTerrainVertexDataPtr()
    const {
  return m_pTerrainPatch ? m_pTerrainPatch->SoftwareTransformPatch_GetTerrainVertexDataPtr() : nullptr;
}

uint32_t CTerrainPatchProxy::GetWaterFaceCount() const {
  return m_pTerrainPatch ? m_pTerrainPatch->GetWaterFaceCount() : 0;
}
