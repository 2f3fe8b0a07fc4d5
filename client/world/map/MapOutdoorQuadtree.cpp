// The square of patch proxies around the player, the quadtree over it, and the three index buffers
// every patch is drawn with: a strip over all 289 vertices, and two lists that skip every other
// vertex (level 1) or three of four (level 2) inside the patch while still using every vertex of
// its border, so that neighbouring patches of different levels meet without cracks.

#include <algorithm>
#include <cstring>
#include <vector>

#include "MapOutdoor.h"
#include "NerimTrace.h"
#include "StateManager.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"

namespace map_outdoor_quadtree {

// One more than the quads a side, because neighbouring quads share vertices. The vertex at a
// column and row has index row * 17 + column, which runs from 0 to 288 at the far corner.
constexpr int kGridWidth = 17;  // vertices a row of a patch
constexpr int kQuadsPerSide = 16;

// Writes at the running count and advances it, so calls on the same list and count lay triangles
// end to end. Nothing here checks the list's size; the caller must leave room for three more
// indices.
void AppendTriangle(WORD* indices, uint16_t& count, int a, int b, int c) {
  indices[count++] = static_cast<WORD>(a);
  indices[count++] = static_cast<WORD>(b);
  indices[count++] = static_cast<WORD>(c);
}

// A 2 x 2-quad block with top-left vertex b: two triangles inside the patch; on the border a fan
// around its centre down the left side, along the bottom, up the right side and back along the top,
// each side on the patch border split at its midpoint.
void AppendBlock(WORD* indices, uint16_t& count, int b, int w, bool top, bool left, bool right, bool bottom) {
  // Away from the border only the four corners are used. With b = 36 and w = 17 the triangles are
  // 36, 70, 38 and 70, 72, 38, so the vertices between them are skipped.
  if (!top && !left && !right && !bottom) {
    AppendTriangle(indices, count, b, b + 2 * w, b + 2);
    AppendTriangle(indices, count, b + 2 * w, b + 2 * w + 2, b + 2);
    return;
  }
  const int c = b + w + 1;
  auto side = [&](int from, int to, int middle, bool split) {
    // A split side becomes two triangles and so uses the border vertex at its midpoint. A side
    // facing into the patch stays whole, because the block next to it has no vertex there and a
    // split would leave a gap.
    if (split) {
      AppendTriangle(indices, count, from, middle, c);
      AppendTriangle(indices, count, middle, to, c);
    } else {
      AppendTriangle(indices, count, from, to, c);
    }
  };
  // Going round in one direction gives each fan triangle the same winding as the two triangles of
  // an inner block. For b = 0 with top and left split, the left side gives 0, 17, 18 and 17, 34,
  // 18, and the bottom gives 34, 36, 18.
  side(b, b + 2 * w, b + w, left);
  side(b + 2 * w, b + 2 * w + 2, b + 2 * w + 1, bottom);
  side(b + 2 * w + 2, b + 2, b + w + 2, right);
  side(b + 2, b, b + 1, top);
}

// The quarters of a level 2 border block that touch no patch border come through here.
void AppendSquare(WORD* indices, uint16_t& count, int b, int w) {
  AppendBlock(indices, count, b, w, false, false, false, false);
}

}  // namespace map_outdoor_quadtree

// ---- the border blocks: level 1 by the sides on the patch border, level 2 by its four 2 x 2 blocks

void CMapOutdoor::ADDLvl1TL(WORD* indices, uint16_t& count, int b, int w) {
  // A corner splits two sides and so takes 6 triangles; a block on one border takes 5, against 2
  // for an inner block.
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, true, true, false, false);
}
void CMapOutdoor::ADDLvl1T(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, true, false, false, false);
}
void CMapOutdoor::ADDLvl1TR(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, true, false, true, false);
}
void CMapOutdoor::ADDLvl1L(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, false, true, false, false);
}
void CMapOutdoor::ADDLvl1R(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, false, false, true, false);
}
void CMapOutdoor::ADDLvl1BL(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, false, true, false, true);
}
void CMapOutdoor::ADDLvl1B(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, false, false, false, true);
}
void CMapOutdoor::ADDLvl1BR(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendBlock(indices, count, b, w, false, false, true, true);
}

// The four quarters start at b, b + 2, b + 2 * w and b + 2 * w + 2, here 0, 2, 34 and 36. Each is
// built by the borders it touches itself: the first has two, its right and lower neighbours one
// each, the last none. That makes 6 + 5 + 5 + 2 = 18 triangles.
void CMapOutdoor::ADDLvl2TL(WORD* indices, uint16_t& count, int b, int w) {
  ADDLvl1TL(indices, count, b, w);
  ADDLvl1T(indices, count, b + 2, w);
  ADDLvl1L(indices, count, b + 2 * w, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2 * w + 2, w);
}
// Both upper quarters touch the border and both lower ones do not, so a block on one side takes 5
// + 5 + 2 + 2 = 14 triangles.
void CMapOutdoor::ADDLvl2T(WORD* indices, uint16_t& count, int b, int w) {
  ADDLvl1T(indices, count, b, w);
  ADDLvl1T(indices, count, b + 2, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2 * w, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2 * w + 2, w);
}
void CMapOutdoor::ADDLvl2TR(WORD* indices, uint16_t& count, int b, int w) {
  ADDLvl1T(indices, count, b, w);
  ADDLvl1TR(indices, count, b + 2, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2 * w, w);
  ADDLvl1R(indices, count, b + 2 * w + 2, w);
}
void CMapOutdoor::ADDLvl2L(WORD* indices, uint16_t& count, int b, int w) {
  ADDLvl1L(indices, count, b, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2, w);
  ADDLvl1L(indices, count, b + 2 * w, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2 * w + 2, w);
}
void CMapOutdoor::ADDLvl2R(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendSquare(indices, count, b, w);
  ADDLvl1R(indices, count, b + 2, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2 * w, w);
  ADDLvl1R(indices, count, b + 2 * w + 2, w);
}
void CMapOutdoor::ADDLvl2BL(WORD* indices, uint16_t& count, int b, int w) {
  ADDLvl1L(indices, count, b, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2, w);
  ADDLvl1BL(indices, count, b + 2 * w, w);
  ADDLvl1B(indices, count, b + 2 * w + 2, w);
}
void CMapOutdoor::ADDLvl2B(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendSquare(indices, count, b, w);
  map_outdoor_quadtree::AppendSquare(indices, count, b + 2, w);
  ADDLvl1B(indices, count, b + 2 * w, w);
  ADDLvl1B(indices, count, b + 2 * w + 2, w);
}
// For the patch's last block b is 216, its last quarter starts at 252, and that quarter's far
// corner is 252 + 36 = 288, the last vertex of the grid.
void CMapOutdoor::ADDLvl2BR(WORD* indices, uint16_t& count, int b, int w) {
  map_outdoor_quadtree::AppendSquare(indices, count, b, w);
  ADDLvl1R(indices, count, b + 2, w);
  ADDLvl1B(indices, count, b + 2 * w, w);
  ADDLvl1BR(indices, count, b + 2 * w + 2, w);
}

void CMapOutdoor::CreateTerrainPatchProxyList() {
  m_pTerrainPatchProxyList.reset();
  // Integer division: a view radius of 128 gives 18 patches a side and 324 proxies. The quadtree's
  // patch numbers are built from this count, so a change of radius needs BuildQuadTree again after
  // this call.
  m_wPatchCount = static_cast<uint16_t>(m_lViewRadius / 8 + 2);
  m_pTerrainPatchProxyList = std::make_unique<CTerrainPatchProxy[]>(size_t(m_wPatchCount) * m_wPatchCount);
  m_iPatchTerrainVertexCount = kPatchVertexCount;
  m_iPatchTerrainVertexSize = kPatchVertexStride;
  SetIndexBuffer();
}

// Needs the patch count that CreateTerrainPatchProxyList sets. The old tree is dropped first, so
// after a failed call there is no tree rather than an outdated one.
void CMapOutdoor::BuildQuadTree() {
  FreeQuadTree();
  if (m_wPatchCount == 0) {
    TraceError(
        "MapOutdoor::BuildQuadTree : m_wPatchCount is zero, you must call ConvertPatchSplat before call this "
        "method.");
    return;
  }
  m_pRootNode = std::make_unique<CTerrainQuadtreeNode>();
  CTerrainQuadtreeNode* root = m_pRootNode.get();
  root->x0 = root->y0 = 0;
  // Node bounds are inclusive, so a square of 18 patches runs from 0 to 17.
  root->x1 = root->y1 = m_wPatchCount - 1;
  root->Size = m_wPatchCount;
  root->PatchNum = 0;
  root->center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  root->radius = 0.0f;
  if (root->Size > 1) SubDivideNode(root);
}

void CMapOutdoor::FreeQuadTree() {
  // This deletes the root. The children hang from their parents as plain pointers made with new in
  // SubDivideNode, so a node pointer kept elsewhere must not be used after this.
  m_pRootNode.reset();
}

// Cuts an inclusive rectangle of patches at half its Size: the north-west child takes the half
// rounded down, the others what remains. A side of 9 splits into 4 and 5. Callers pass only nodes
// with a Size above 1; a node of Size 1 is a leaf and stands for one patch.
void CMapOutdoor::SubDivideNode(CTerrainQuadtreeNode* node) {
  const int64_t s = node->Size;
  const int64_t h = s / 2;
  const int64_t x0 = node->x0, y0 = node->y0, x1 = node->x1, y1 = node->y1;
  // When nothing is left beyond the first half, x1 lies just before x0 + h and the difference is
  // -1. A node over columns 1 to 2 and row 0 has h = 1, so the lower half gives 0 - 1 = -1 and
  // only the two upper children are made.
  const bool rightExists = x1 - (x0 + h) != -1;
  const bool bottomExists = y1 - (y0 + h) != -1;

  auto make = [&](int64_t nx0, int64_t ny0, int64_t nx1, int64_t ny1, int64_t size) {
    CTerrainQuadtreeNode* child = new CTerrainQuadtreeNode;
    child->x0 = nx0;
    child->y0 = ny0;
    child->x1 = nx1;
    child->y1 = ny1;
    child->Size = size;
    // The row-major index of the node's first patch, the same index GetTerrainPatchProxy takes.
    // With 18 patches a side, column 2 of row 1 is 20.
    child->PatchNum = nx0 + ny0 * m_wPatchCount;
    child->center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    child->radius = 0.0f;
    return child;
  };

  if (s >= 2) node->NW_Node = make(x0, y0, x0 + h - 1, y0 + h - 1, h);
  // Size is the longer side, so that a child which is not square is still divided. Cutting a side
  // of 3 gives h = 1 and a north-east child 2 wide and 1 high; with Size 1 it would pass for a
  // leaf and lose its second patch.
  if (s >= 2 && rightExists) node->NE_Node = make(x0 + h, y0, x1, y0 + h - 1, std::max(h, x1 - x0 - h + 1));
  if (s >= 2 && bottomExists) node->SW_Node = make(x0, y0 + h, x0 + h - 1, y1, std::max(h, y1 - y0 - h + 1));
  if (rightExists && bottomExists)
    node->SE_Node = make(x0 + h, y0 + h, x1, y1, std::max(x1 - x0 - h + 1, y1 - y0 - h + 1));

  for (CTerrainQuadtreeNode* child : {node->NW_Node, node->NE_Node, node->SW_Node, node->SE_Node})
    if (child && child->Size > 1) SubDivideNode(child);
}

void CMapOutdoor::SetIndexBuffer() {
  using map_outdoor_quadtree::kGridWidth;
  using map_outdoor_quadtree::kQuadsPerSide;
  const int w = kGridWidth;
  // The three lists in memory, then each copied into its device buffer.
  std::vector<WORD> lists[kIndexBufferCount];
  // The capacity must cover the longest list, since the writes below do not check it: 574 indices
  // for level 0, 648 for level 1 and 576 for level 2.
  for (std::vector<WORD>& list : lists) list.resize(kIndexBufferCapacity);
  uint16_t counts[kIndexBufferCount] = {};

  // Level 0: one strip, rows in alternating directions, two repeated vertices at each turn.
  WORD* strip = lists[0].data();
  uint16_t& n = counts[0];
  int v = 0;
  for (int row = 0; row < kQuadsPerSide; ++row) {
    if (row % 2 == 0) {
      strip[n++] = static_cast<WORD>(v);
      strip[n++] = static_cast<WORD>(v + w);
      for (int q = 0; q < kQuadsPerSide; ++q, ++v) {
        strip[n++] = static_cast<WORD>(v + 1);
        strip[n++] = static_cast<WORD>(v + w + 1);
      }
    } else {
      // Rows going back start with the lower vertex, which keeps the winding: row 1 begins 50, 33,
      // 49, 32. A row and its turn make 34 + 2 = 36 indices, an even number, so the strip's
      // alternation starts each row alike.
      strip[n++] = static_cast<WORD>(v + w);
      strip[n++] = static_cast<WORD>(v);
      for (int q = 0; q < kQuadsPerSide; ++q, --v) {
        strip[n++] = static_cast<WORD>(v + w - 1);
        strip[n++] = static_cast<WORD>(v - 1);
      }
    }
    // Row 0 ends with 16, 33 and the turn adds 33, 33 before row 1's 50, 33, which makes four
    // triangles without area. The last row needs no turn, so the strip has 16 * 34 + 15 * 2 = 574
    // indices.
    if (row + 1 < kQuadsPerSide) {
      strip[n++] = static_cast<WORD>(v + w);
      strip[n++] = static_cast<WORD>(v + w);
      v += w;
    }
  }

  // Levels 1 and 2: blocks of 2 x 2 and 4 x 4 quads, row by row; those on the border through the
  // border members of their place.
  using TAddBlock = void (CMapOutdoor::*)(WORD*, uint16_t&, int, int);
  static constexpr TAddBlock kLevel1[3][3] = {
      {&CMapOutdoor::ADDLvl1TL, &CMapOutdoor::ADDLvl1T, &CMapOutdoor::ADDLvl1TR},
      {&CMapOutdoor::ADDLvl1L, nullptr, &CMapOutdoor::ADDLvl1R},
      {&CMapOutdoor::ADDLvl1BL, &CMapOutdoor::ADDLvl1B, &CMapOutdoor::ADDLvl1BR}};
  static constexpr TAddBlock kLevel2[3][3] = {
      {&CMapOutdoor::ADDLvl2TL, &CMapOutdoor::ADDLvl2T, &CMapOutdoor::ADDLvl2TR},
      {&CMapOutdoor::ADDLvl2L, nullptr, &CMapOutdoor::ADDLvl2R},
      {&CMapOutdoor::ADDLvl2BL, &CMapOutdoor::ADDLvl2B, &CMapOutdoor::ADDLvl2BR}};
  for (int level = 1; level < kIndexBufferCount; ++level) {
    const int blocks = level == 1 ? 8 : 4;
    const int span = level == 1 ? 2 : 4;  // quads a block side
    WORD* indices = lists[level].data();
    for (int by = 0; by < blocks; ++by) {
      for (int bx = 0; bx < blocks; ++bx) {
        // Level 2, bx = 3 and by = 1 give 12 + 4 * 17 = 80, the vertex in column 12 of row 4.
        const int b = span * bx + span * by * w;
        const int row = by == 0 ? 0 : by == blocks - 1 ? 2 : 1;
        const int column = bx == 0 ? 0 : bx == blocks - 1 ? 2 : 1;
        const TAddBlock border = level == 1 ? kLevel1[row][column] : kLevel2[row][column];
        // The null entry in the middle of each table marks a block that touches no border; it
        // becomes two triangles over its whole span.
        if (border) {
          (this->*border)(indices, counts[level], b, w);
        } else {
          map_outdoor_quadtree::AppendTriangle(indices, counts[level], b, b + span * w, b + span);
          map_outdoor_quadtree::AppendTriangle(indices, counts[level], b + span * w, b + span * w + span,
                                               b + span);
        }
      }
    }
  }

  for (int level = 0; level < kIndexBufferCount; ++level) {
    // The count is kept even if the device buffer fails below. A failure skips just this level,
    // and the wire frame is still built from the lists in memory.
    m_wNumIndices[level] = counts[level];
    CGraphicIndexBuffer& buffer = m_IndexBuffer[level];
    buffer.Destroy();
    if (!buffer.Create(kIndexBufferCapacity, D3DFMT_INDEX16)) {
      TraceError("CMapOutdoor::SetIndexBuffer() IndexBuffer Create Error");
      continue;
    }
    void* data = nullptr;
    if (!buffer.Lock(&data) || !data) {
      TraceError("CMapOutdoor::SetIndexBuffer() IndexBuffer %d Lock Error", level);
      continue;
    }
    std::memcpy(data, lists[level].data(), size_t(counts[level]) * sizeof(WORD));
    buffer.Unlock();
  }
  // The wire frame's lines over the same triangles.
  __BuildWireFrameIndexBuffers(lists, counts);
}

// Makes one level's triangles current and tells the caller how to draw them: 574 strip indices
// give 572 primitives, 648 list indices give 216. A level out of range returns false and leaves
// both outputs as they were.
bool CMapOutdoor::SelectIndexBuffer(uint8_t level, uint16_t* primitiveCount,
                                    D3DPRIMITIVETYPE* primitiveType) {
  if (level >= kIndexBufferCount) return false;
  // DrawWireFrame reads this to pick the matching lines and to restore the triangles afterwards.
  m_bySelectedIndexBuffer = level;
  if (CStateManager::ms_singleton)
    CStateManager::Instance().SetIndices(m_IndexBuffer[level].GetD3DIndexBuffer(), 0);
  if (level == 0) {
    *primitiveCount = static_cast<uint16_t>(m_wNumIndices[0] >= 2 ? m_wNumIndices[0] - 2 : 0);
    *primitiveType = D3DPT_TRIANGLESTRIP;
  } else {
    *primitiveCount = static_cast<uint16_t>(m_wNumIndices[level] / 3);
    *primitiveType = D3DPT_TRIANGLELIST;
  }
  return true;
}

float CMapOutdoor::__GetNoFogDistance() const {
  return static_cast<float>(m_lViewRadius) * 200.0f * 0.5f;
}

// Three quarters of the view radius, counted in steps of 200 units: a radius of 128 gives 19200.
// RenderWater changes from blended to opaque water here.
float CMapOutdoor::__GetFogDistance() const {
  return static_cast<float>(m_lViewRadius) * 200.0f * 0.75f;
}

CTerrainPatchProxy* CMapOutdoor::GetTerrainPatchProxy(size_t index) const {
  // The drawing passes cast a signed patch index to size_t, so a negative one becomes huge and is
  // turned away here too.
  if (!m_pTerrainPatchProxyList || index >= size_t(m_wPatchCount) * m_wPatchCount) return nullptr;
  return &m_pTerrainPatchProxyList[index];
}
