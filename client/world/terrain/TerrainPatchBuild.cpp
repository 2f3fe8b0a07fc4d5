// The building of a cell's patches: 17 x 17 vertices from the heights and normals, and water
// triangles wherever the water stands above the ground, their alpha from the depth.
#include <algorithm>
#include <vector>

#include "Terrain.h"

// Rebuilds the cell's patches that are marked for it, one at a time: bounds first, then the
// vertices from the height and normal maps, then the water triangles, and last the buffers. Clear
// has to come first because it zeroes the bounds and raises the update flag again. The vertex
// array and the water list are scratch shared by the patches, so both Build calls must run before
// the next patch refills them. Vertices carry the negated y, while the bounds keep it un-negated.
void CTerrain::CalculateTerrainPatch() {
  constexpr int kSide = CTerrainPatch::PATCH_VERTEX_XSIZE;  // 17
  constexpr float kNormalScale = 0.007874f;                 // 1 / 127
  const float s = m_fHeightScale;
  // Limits the alpha to 0.8 of full, about 204 of 255, however deep the water is.
  const float depthCap = 0.8f * m_fWaterOpacityDepth;

  HardwareTransformPatch_SSourceVertex vertices[CTerrainPatch::PATCH_VERTEX_COUNT];
  std::vector<SWaterVertex> water;
  water.reserve(size_t(PATCH_XSIZE) * PATCH_XSIZE * 6);

  for (int py = 0; py < PATCH_YCOUNT; ++py) {
    for (int px = 0; px < PATCH_XCOUNT; ++px) {
      CTerrainPatch& patch = m_TerrainPatchList[py * PATCH_XCOUNT + px];
      if (!patch.IsNeedUpdate()) continue;
      patch.Clear();

      patch.m_fMinX = float(m_wX) * TERRAIN_XSIZE + float(px) * PATCH_XSIZE * CELLSCALE;
      patch.m_fMaxX = patch.m_fMinX + PATCH_XSIZE * CELLSCALE;
      patch.m_fMinY = float(m_wY) * TERRAIN_YSIZE + float(py) * PATCH_XSIZE * CELLSCALE;
      patch.m_fMaxY = patch.m_fMinY + PATCH_XSIZE * CELLSCALE;

      float minZ = 999999.0f, maxZ = -999999.0f;
      for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c) {
          // Column 16 of one patch and column 0 of the next give the same u, so neighbours read
          // the same edge heights and meet without a gap.
          const int u = PATCH_XSIZE * px + c;
          const int v = PATCH_XSIZE * py + r;
          HardwareTransformPatch_SSourceVertex& vertex = vertices[r * kSide + c];
          vertex.Position =
              D3DXVECTOR3(patch.m_fMinX + float(CELLSCALE * c), -(patch.m_fMinY + float(CELLSCALE * r)),
                          s * GetRawHeightSample(u + 1, v + 1));
          const signed char* n = &m_acNormalMap[(v * NORMALMAP_XSIZE + u) * 3];
          vertex.Normal = D3DXVECTOR3(-n[0] * kNormalScale, n[1] * kNormalScale, n[2] * kNormalScale);
          minZ = std::min(minZ, vertex.Position.z);
          maxZ = std::max(maxZ, vertex.Position.z);
        }
      }
      patch.m_fMinZ = minZ;
      patch.m_fMaxZ = maxZ;

      water.clear();
      for (int r = 0; r < PATCH_XSIZE; ++r) {
        for (int c = 0; c < PATCH_XSIZE; ++c) {
          const int u = PATCH_XSIZE * px + c;  // at most 127: the last quad reads water cell 127
          const int v = PATCH_XSIZE * py + r;
          const uint8_t w = m_abyWaterMap[v * WATERMAP_XSIZE + u];
          // Keeps w within the water heights in use before it indexes them.
          if (w == 0xFF || w >= m_byNumWater) continue;
          const int32_t level = m_alWaterHeight[w];
          if (level == -1) continue;

          // Corners (c, r), (c, r + 1), (c + 1, r), (c + 1, r + 1).
          const int corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
          DWORD alpha[4];
          bool any = false;
          for (int k = 0; k < 4; ++k) {
            const float ground = GetRawHeightSample(u + corners[k][0] + 1, v + corners[k][1] + 1);
            // Level and ground are compared in raw height units, before the height scale. With an
            // opacity depth of 400, level 1000 and ground 900 the depth is 100 and the alpha 63;
            // ground above the level gives 0.
            const float depth = std::max(std::min(float(level) - ground, depthCap), 0.0f);
            alpha[k] =
                m_fWaterOpacityDepth > 0.0f ? static_cast<DWORD>(depth / m_fWaterOpacityDepth * 255.0f) : 0;
            any = any || alpha[k] != 0;
          }
          // One wet corner is enough to keep the quad, so the shore fades out towards its dry
          // corners.
          if (!any) continue;

          auto emit = [&](int k) {
            SWaterVertex vertex;
            vertex.x = patch.m_fMinX + float(CELLSCALE * (c + corners[k][0]));
            vertex.y = -(patch.m_fMinY + float(CELLSCALE * (r + corners[k][1])));
            vertex.z = s * float(level);
            vertex.dwDiffuse = (alpha[k] << 24) | 0x00FFFFFFu;
            water.push_back(vertex);
          };
          // The triangles share the edge between corners 1 and 2 and wind the same way, so culling
          // treats them alike.
          emit(0), emit(1), emit(2);
          emit(2), emit(1), emit(3);
        }
      }

      patch.BuildTerrainVertexBuffer(vertices);
      // The water flag only with its buffer: the water pass and the patch's users take the flag for one.
      if (!water.empty())
        patch.m_bWaterExist = patch.BuildWaterVertexBuffer(water.data(), static_cast<uint32_t>(water.size()));
      patch.m_bNeedUpdate = false;
    }
  }
}
