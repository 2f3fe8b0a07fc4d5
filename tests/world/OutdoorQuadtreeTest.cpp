// The quadtree over the patch proxies and the three index buffers: the subdivision for squares of
// 1, 2 and 5 proxies spelled out from its size rules, every proxy in exactly one leaf, the bounding
// spheres after re-pointing (a node whose first proxy is not in use starts from zero), and the index
// lists byte for byte on the recording Direct3D 9 fake against lists written from the level tables:
// the strip with its turns, the border fans, the triangle counts, every border vertex used.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "OutdoorMap.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"
#include "WorldScene.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::outdoor::OutdoorMap;
using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor::PlaneHeight;
using nerim::test::outdoor::TestMapOutdoor;
namespace w = nerim::test::world;
namespace fake = nerim::test::d3d9fake;

struct Rect {
  int64_t x0, y0, x1, y1, size;
};

void ExpectNode(const CTerrainQuadtreeNode* node, Rect r, int64_t side) {
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->x0, r.x0);
  EXPECT_EQ(node->y0, r.y0);
  EXPECT_EQ(node->x1, r.x1);
  EXPECT_EQ(node->y1, r.y1);
  EXPECT_EQ(node->Size, r.size);
  EXPECT_EQ(node->PatchNum, r.x0 + r.y0 * side);
}

void ForEachNode(const CTerrainQuadtreeNode* node,
                 const std::function<void(const CTerrainQuadtreeNode*)>& f) {
  if (!node) return;
  f(node);
  for (const CTerrainQuadtreeNode* child : {node->NW_Node, node->NE_Node, node->SW_Node, node->SE_Node})
    ForEachNode(child, f);
}

class OutdoorQuadtreeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  OutdoorScene scene_;
};

TEST_F(OutdoorQuadtreeTest, TheSubdivisionFollowsItsSizeRules) {
  struct Case {
    uint16_t side;
    std::vector<std::pair<std::string, Rect>> nodes;  // a path of children ("" the root, "TR.BL")
  };
  const Case kCases[] = {
      {1, {{"", {0, 0, 0, 0, 1}}}},
      {2,
       {{"", {0, 0, 1, 1, 2}},
        {"TL", {0, 0, 0, 0, 1}},
        {"TR", {1, 0, 1, 0, 1}},
        {"BL", {0, 1, 0, 1, 1}},
        {"BR", {1, 1, 1, 1, 1}}}},
      {5,
       {{"", {0, 0, 4, 4, 5}},
        {"TL", {0, 0, 1, 1, 2}},
        {"TR", {2, 0, 4, 1, 3}},
        {"BL", {0, 2, 1, 4, 3}},
        {"BR", {2, 2, 4, 4, 3}},
        {"TR.TL", {2, 0, 2, 0, 1}},
        {"TR.TR", {3, 0, 4, 0, 2}},
        {"TR.BL", {2, 1, 2, 1, 1}},
        {"TR.BR", {3, 1, 4, 1, 2}},
        {"TR.TR.TL", {3, 0, 3, 0, 1}},
        {"TR.TR.TR", {4, 0, 4, 0, 1}},
        {"BL.TR", {1, 2, 1, 2, 1}},
        {"BL.BL", {0, 3, 0, 4, 2}},
        {"BL.BL.TL", {0, 3, 0, 3, 1}},
        {"BL.BL.BL", {0, 4, 0, 4, 1}},
        {"BR.BR", {3, 3, 4, 4, 2}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.side << " proxies a side");
    TestMapOutdoor map;
    map.m_wPatchCount = c.side;
    map.BuildQuadTree();
    const CTerrainQuadtreeNode* root = map.GetQuadTreeRoot();
    for (const auto& [path, rect] : c.nodes) {
      SCOPED_TRACE(path);
      const CTerrainQuadtreeNode* node = root;
      for (size_t at = 0; node && at < path.size(); at += 3) {
        const std::string step = path.substr(at, 2);
        node = step == "TL"   ? node->NW_Node
               : step == "TR" ? node->NE_Node
               : step == "BL" ? node->SW_Node
                              : node->SE_Node;
      }
      ExpectNode(node, rect, c.side);
      if (rect.size == 1) {
        EXPECT_EQ(node->NW_Node, nullptr);
        EXPECT_EQ(node->NE_Node, nullptr);
        EXPECT_EQ(node->SW_Node, nullptr);
        EXPECT_EQ(node->SE_Node, nullptr);
      }
    }
    // A one-row node has no bottom children; a one-column node no right ones.
    if (c.side == 5) {
      EXPECT_EQ(root->NE_Node->NE_Node->SW_Node, nullptr);
      EXPECT_EQ(root->NE_Node->NE_Node->SE_Node, nullptr);
      EXPECT_EQ(root->SW_Node->SW_Node->NE_Node, nullptr);
      EXPECT_EQ(root->SW_Node->SW_Node->SE_Node, nullptr);
    }

    // Every proxy in exactly one leaf, every leaf one proxy.
    std::vector<int> covered(size_t(c.side) * c.side, 0);
    ForEachNode(root, [&](const CTerrainQuadtreeNode* node) {
      EXPECT_EQ(node->PatchNum, node->x0 + node->y0 * c.side);
      if (node->Size != 1) return;
      EXPECT_EQ(node->x0, node->x1);
      EXPECT_EQ(node->y0, node->y1);
      ++covered[size_t(node->y0 * c.side + node->x0)];
    });
    for (int n : covered) EXPECT_EQ(n, 1);
  }

  TestMapOutdoor empty;
  const std::string log = CapturedLog([&] { empty.BuildQuadTree(); });
  EXPECT_EQ(empty.GetQuadTreeRoot(), nullptr);
  EXPECT_NE(
      log.find("MapOutdoor::BuildQuadTree : m_wPatchCount is zero, you must call ConvertPatchSplat before "
               "call this method."),
      std::string::npos);
}

TEST_F(OutdoorQuadtreeTest, SpheresCoverThePatchesInUse) {
  // A view radius of 24 quads: 5 x 5 proxies, of which the player's patch and its neighbours within
  // 24 quads are in use.
  w::MapBuilder map = OutdoorMap("spheres", 2, 2);
  map.viewRadius = 24;
  ASSERT_TRUE(scene_.Install(map));

  struct Bounds {
    float minX, maxX, minY, maxY, minZ, maxZ;
  };
  // The bounds of patch (px, py) of cell (0, 0) on the plane.
  auto patchBounds = [](int px, int py) {
    const float x = px * 3200.0f, y = py * 3200.0f;
    return Bounds{x, x + 3200, y, y + 3200, float(PlaneHeight(x, y)), float(PlaneHeight(x + 3200, y + 3200))};
  };
  struct Case {
    const char* name;
    float x, y;
    // The patch each proxy (column j, row i) points at; none when the proxy is not in use.
    std::function<bool(int j, int i, int* px, int* py)> patchOf;
  };
  const Case kCases[] = {
      // Quads 8..56 of the cell: patches 0 to 3 from the first proxy on.
      {"patch (2, 2)", 6500, -6500,
       [](int j, int i, int* px, int* py) {
         *px = j;
         *py = i;
         return j < 4 && i < 4;
       }},
      // Quads -24..24: the first proxy lies beyond the map's edge, patches 0 and 1 after it.
      {"patch (0, 0)", 100, -100,
       [](int j, int i, int* px, int* py) {
         *px = j - 1;
         *py = i - 1;
         return j >= 1 && j <= 2 && i >= 1 && i <= 2;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestMapOutdoor outdoor;
    outdoor.SetName("spheres");
    ASSERT_TRUE(outdoor.Load(c.x, c.y, 0));
    ASSERT_EQ(outdoor.GetPatchCount(), 5);
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        int px = 0, py = 0;
        const bool inUse = c.patchOf(j, i, &px, &py);
        const CTerrainPatchProxy* proxy = outdoor.GetTerrainPatchProxy(size_t(i) * 5 + j);
        ASSERT_EQ(proxy->isUsed(), inUse) << j << ", " << i;
        if (inUse) {
          EXPECT_EQ(proxy->GetPatchNum(), px + 8 * py);
        }
      }

    size_t nodes = 0;
    ForEachNode(outdoor.GetQuadTreeRoot(), [&](const CTerrainQuadtreeNode* node) {
      ++nodes;
      SCOPED_TRACE(testing::Message()
                   << "node " << node->x0 << ", " << node->y0 << " - " << node->x1 << ", " << node->y1);
      // From the first proxy's patch when it is in use, else from zero; widened by every patch in use.
      int px = 0, py = 0;
      Bounds box{0, 0, 0, 0, 0, 0};
      if (c.patchOf(int(node->x0), int(node->y0), &px, &py)) box = patchBounds(px, py);
      for (int64_t i = node->y0; i <= node->y1; ++i)
        for (int64_t j = node->x0; j <= node->x1; ++j) {
          if (!c.patchOf(int(j), int(i), &px, &py)) continue;
          const Bounds b = patchBounds(px, py);
          box = Bounds{std::min(box.minX, b.minX), std::max(box.maxX, b.maxX), std::min(box.minY, b.minY),
                       std::max(box.maxY, b.maxY), std::min(box.minZ, b.minZ), std::max(box.maxZ, b.maxZ)};
        }
      EXPECT_NEAR(node->center.x, (box.minX + box.maxX) / 2, 1e-2);
      EXPECT_NEAR(node->center.y, (box.minY + box.maxY) / 2, 1e-2);
      EXPECT_NEAR(node->center.z, (box.minZ + box.maxZ) / 2, 1e-2);
      const float dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
      EXPECT_NEAR(node->radius, std::sqrt(dx * dx + dy * dy + dz * dz) / 2, 1e-2);
    });
    EXPECT_EQ(nodes, 25u + 12) << "25 leaves and 12 inner nodes";
  }
}

// ---- index lists written from the level tables -------------------------------------------------

constexpr int kW = 17;

std::vector<uint16_t> StripFromTable() {
  std::vector<uint16_t> out;
  for (int row = 0; row < 16; ++row) {
    const int top = row * kW, bottom = top + kW;
    if (row % 2 == 0) {
      for (int c = 0; c <= 16; ++c) {
        out.push_back(uint16_t(top + c));
        out.push_back(uint16_t(bottom + c));
      }
    } else {
      for (int c = 16; c >= 0; --c) {
        out.push_back(uint16_t(bottom + c));
        out.push_back(uint16_t(top + c));
      }
    }
    if (row < 15) {
      // The turn: the next row's first vertex twice.
      const int next = row % 2 == 0 ? bottom + 16 : bottom;
      out.push_back(uint16_t(next));
      out.push_back(uint16_t(next));
    }
  }
  return out;
}

// A block of 2 x 2 quads at b with the sides that lie on the patch border split.
void Block(std::vector<uint16_t>& out, int b, bool top, bool left, bool right, bool bottom) {
  auto tri = [&](int a, int bb, int c) {
    out.push_back(uint16_t(a));
    out.push_back(uint16_t(bb));
    out.push_back(uint16_t(c));
  };
  if (!top && !left && !right && !bottom) {
    tri(b, b + 2 * kW, b + 2);
    tri(b + 2 * kW, b + 2 * kW + 2, b + 2);
    return;
  }
  const int c = b + kW + 1;
  const int corners[5] = {b, b + 2 * kW, b + 2 * kW + 2, b + 2, b};
  const int middles[4] = {b + kW, b + 2 * kW + 1, b + kW + 2, b + 1};
  const bool split[4] = {left, bottom, right, top};
  for (int s = 0; s < 4; ++s) {
    if (split[s]) {
      tri(corners[s], middles[s], c);
      tri(middles[s], corners[s + 1], c);
    } else {
      tri(corners[s], corners[s + 1], c);
    }
  }
}

std::vector<uint16_t> Level1FromTable() {
  std::vector<uint16_t> out;
  for (int by = 0; by < 8; ++by)
    for (int bx = 0; bx < 8; ++bx) Block(out, 2 * bx + 2 * by * kW, by == 0, bx == 0, bx == 7, by == 7);
  return out;
}

std::vector<uint16_t> Level2FromTable() {
  std::vector<uint16_t> out;
  for (int by = 0; by < 4; ++by)
    for (int bx = 0; bx < 4; ++bx) {
      const int b = 4 * bx + 4 * by * kW;
      const bool top = by == 0, left = bx == 0, right = bx == 3, bottom = by == 3;
      if (!top && !left && !right && !bottom) {
        for (int v : {b, b + 4 * kW, b + 4, b + 4 * kW, b + 4 * kW + 4, b + 4}) out.push_back(uint16_t(v));
        continue;
      }
      Block(out, b, top, left, false, false);
      Block(out, b + 2, top, false, right, false);
      Block(out, b + 2 * kW, false, left, false, bottom);
      Block(out, b + 2 * kW + 2, false, false, right, bottom);
    }
  return out;
}

std::vector<uint16_t> BufferIndices(const CGraphicIndexBuffer* buffer) {
  const std::vector<uint8_t> bytes = fake::BufferBytes(buffer->GetD3DIndexBuffer());
  std::vector<uint16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Twice the signed area of a triangle of the vertex grid.
int TwiceArea(int a, int b, int c) {
  const int ax = a % kW, ay = a / kW, bx = b % kW, by = b / kW, cx = c % kW, cy = c / kW;
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

TEST_F(OutdoorQuadtreeTest, TheIndexBuffersHoldTheThreeLevels) {
  TestMapOutdoor map;
  map.SetIndexBuffer();
  const std::vector<uint16_t> expected[3] = {StripFromTable(), Level1FromTable(), Level2FromTable()};
  const size_t counts[3] = {574, 648, 576};
  for (uint8_t level = 0; level < 3; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << int(level));
    ASSERT_EQ(expected[level].size(), counts[level]) << "the table itself";
    EXPECT_EQ(map.GetIndexCount(level), counts[level]);
    const std::vector<uint16_t> stored = BufferIndices(map.GetIndexBuffer(level));
    ASSERT_EQ(stored.size(), 1024u) << "room for 1024 indices";
    EXPECT_TRUE(std::equal(expected[level].begin(), expected[level].end(), stored.begin()));
  }

  // Level 0 starts along the first row and turns on vertex 33 into the second, right to left.
  const std::vector<uint16_t> strip = BufferIndices(map.GetIndexBuffer(0));
  const std::vector<uint16_t> start = {0, 17, 1, 18, 2, 19};
  EXPECT_TRUE(std::equal(start.begin(), start.end(), strip.begin()));
  const std::vector<uint16_t> turn = {16, 33, 33, 33, 50, 33, 49, 32};
  EXPECT_TRUE(std::equal(turn.begin(), turn.end(), strip.begin() + 32));
  // Its proper triangles are the two of every quad, once each.
  std::multiset<std::set<int>> triangles;
  for (size_t i = 0; i + 2 < 574; ++i) {
    const std::set<int> t = {strip[i], strip[i + 1], strip[i + 2]};
    if (t.size() == 3) triangles.insert(t);
  }
  EXPECT_EQ(triangles.size(), 512u);
  for (int q = 0; q < 256; ++q) {
    const int v = (q / 16) * kW + q % 16;
    const std::set<int> quad = {v, v + 1, v + kW, v + kW + 1};
    int inQuad = 0;
    for (const std::set<int>& t : triangles)
      if (std::includes(quad.begin(), quad.end(), t.begin(), t.end())) ++inQuad;
    EXPECT_EQ(inQuad, 2) << "quad " << q;
  }

  // ADDLvl1TL's six triangles open level 1.
  const std::vector<uint16_t> level1 = BufferIndices(map.GetIndexBuffer(1));
  const int c = kW + 1;
  const std::vector<uint16_t> topLeft = {0,  17, uint16_t(c), 17, 34, uint16_t(c), 34, 36, uint16_t(c),
                                         36, 2,  uint16_t(c), 2,  1,  uint16_t(c), 1,  0,  uint16_t(c)};
  EXPECT_TRUE(std::equal(topLeft.begin(), topLeft.end(), level1.begin()));

  // The lists cover the patch once, all facing one way, and use every border vertex.
  for (uint8_t level = 1; level < 3; ++level) {
    SCOPED_TRACE(testing::Message() << "level " << int(level));
    const std::vector<uint16_t> list = BufferIndices(map.GetIndexBuffer(level));
    int area = 0;
    std::set<int> used;
    for (size_t i = 0; i < map.GetIndexCount(level); i += 3) {
      const int twice = TwiceArea(list[i], list[i + 1], list[i + 2]);
      EXPECT_LT(twice, 0) << "triangle " << i / 3;
      area -= twice;
      used.insert({list[i], list[i + 1], list[i + 2]});
    }
    EXPECT_EQ(area, 2 * 16 * 16);
    for (int k = 0; k <= 16; ++k)
      for (int v : {k, 16 * kW + k, k * kW, k * kW + 16}) EXPECT_TRUE(used.count(v)) << "border vertex " << v;
  }

  struct Selected {
    uint8_t level;
    uint16_t primitives;
    D3DPRIMITIVETYPE type;
  };
  const Selected kSelected[] = {
      {0, 572, D3DPT_TRIANGLESTRIP}, {1, 216, D3DPT_TRIANGLELIST}, {2, 192, D3DPT_TRIANGLELIST}};
  for (const Selected& s : kSelected) {
    uint16_t primitives = 0;
    D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
    ASSERT_TRUE(map.SelectIndexBuffer(s.level, &primitives, &type));
    EXPECT_EQ(primitives, s.primitives);
    EXPECT_EQ(type, s.type);
    EXPECT_EQ(scene_.fake().device()->state().indices, map.GetIndexBuffer(s.level)->GetD3DIndexBuffer());
  }
  uint16_t primitives = 0;
  D3DPRIMITIVETYPE type = D3DPT_POINTLIST;
  EXPECT_FALSE(map.SelectIndexBuffer(3, &primitives, &type));
}

TEST_F(OutdoorQuadtreeTest, ABufferThatFailsLeavesTheOthers) {
  struct Case {
    const char* failing;
    const char* message;
  };
  const Case kCases[] = {
      {"CreateIndexBuffer", "CMapOutdoor::SetIndexBuffer() IndexBuffer Create Error"},
      {"Lock", "CMapOutdoor::SetIndexBuffer() IndexBuffer 0 Lock Error"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.failing);
    TestMapOutdoor map;
    scene_.fake().Fail(c.failing, E_FAIL);
    const std::string log = CapturedLog([&] { map.SetIndexBuffer(); });
    scene_.fake().ClearFailures();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(BufferIndices(map.GetIndexBuffer(1)), [] {
      std::vector<uint16_t> l = Level1FromTable();
      l.resize(1024, 0);
      return l;
    }());
    EXPECT_EQ(map.GetIndexCount(2), 576);
  }
}

TEST_F(OutdoorQuadtreeTest, TheLevelsSwitchAtHalfAndThreeQuartersOfTheViewRadius) {
  ASSERT_TRUE(scene_.Install(OutdoorMap("fog", 1, 1)));
  TestMapOutdoor map;
  map.SetName("fog");
  ASSERT_TRUE(map.Load(100, -100, 0));
  EXPECT_FLOAT_EQ(map.__GetNoFogDistance(), 128 * 200 * 0.5f);
  EXPECT_FLOAT_EQ(map.__GetFogDistance(), 128 * 200 * 0.75f);
}

}  // namespace
