#pragma once

// One node of the quadtree over the outdoor map's square of patch proxies: the rectangle of patches
// it stands for (inclusive, in proxy columns and rows), its four children, and the bounding sphere of
// the patches in use below it, which the terrain drawing culls against the view. A node owns its
// children.

#include <cstdint>

#include "d3dx9.h"

class CTerrainQuadtreeNode {
 public:
  CTerrainQuadtreeNode() = default;
  // Children first.
  virtual ~CTerrainQuadtreeNode();

  CTerrainQuadtreeNode(const CTerrainQuadtreeNode&) = delete;
  CTerrainQuadtreeNode& operator=(const CTerrainQuadtreeNode&) = delete;

  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  CTerrainQuadtreeNode* NW_Node = nullptr;  // top-left
  CTerrainQuadtreeNode* NE_Node = nullptr;  // top-right
  CTerrainQuadtreeNode* SW_Node = nullptr;  // bottom-left
  CTerrainQuadtreeNode* SE_Node = nullptr;  // bottom-right
  int64_t Size = 0;                         // the side of the square the node stands for; 1 for a leaf
  int64_t PatchNum = 0;                     // x0 + y0 x the proxy square's side: the node's first patch
  D3DXVECTOR3 center = D3DXVECTOR3(-1.0f, -1.0f, -1.0f);
  float radius = 0.0f;
  uint32_t m_dwFlags = 0;
};
