// One terrain cell written by the map builder and loaded on the recording Direct3D 9 fake: heights
// against the builder's triangle rule, normals, attributes, water in both file forms, shadow colours,
// splat activity and tile counts around patch seams, the alpha textures' texels in both formats,
// the patches' bounds, vertices and water, and their lighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "TestCellMap.h"
#include "WorldScene.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::TestCellMap;
using nerim::test::WorldScene;
namespace w = nerim::test::world;
namespace fake = nerim::test::d3d9fake;

// Samples in one row of the height map, used as the row stride. It has to reach index 130, since
// the normal of vertex 128 reads the sample at j + 2.
constexpr int kSide = w::kHeightSide;

// Holds one map in two forms: installed in the scene for the loader, and as the builder's raw
// arrays, from which the tests work out the expected values. A test that changes map_ has to
// install it again, and has to refresh maps_ too if it compares against the arrays.
class TerrainCellTest : public testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests can rely on the device and
  // the map being there.
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.InstallMap(map_));
    maps_ = map_.Cell(0, 0);
  }
  // Loads cell (0, 0) of map_ and keeps what was logged meanwhile in log_. Tests that load several
  // cells delete each one before the next Load.
  CTerrain* Load() {
    CTerrain* cell = nullptr;
    log_ = CapturedLog([&] { cell = scene_.LoadCell(map_, 0, 0); });
    return cell;
  }
  // Raw height sample at column c, row r, before the height scale. The map has a border of one
  // sample, so vertex (u, v) of the cell is Raw(u + 1, v + 1).
  uint16_t Raw(int c, int r) const { return maps_.heights[size_t(r) * kSide + c]; }
  // The stored normal bytes of vertex (j, i) by the rule: samples two quads apart, 127 long.
  std::array<int, 3> NormalBytes(int j, int i) const {
    // Vertex (j, i) is sample (j + 1, i + 1), so columns j and j + 2 are its neighbours on either
    // side. They lie 400 units apart, which gives the z part 400 and its square 160000 under the
    // root.
    const float s = map_.heightScale;
    const float nx = s * (float(Raw(j + 2, i + 1)) - float(Raw(j, i + 1)));
    const float ny = s * (float(Raw(j + 1, i + 2)) - float(Raw(j + 1, i)));
    const float k = 127.0f / std::sqrt(nx * nx + ny * ny + 160000.0f);
    // The casts cut toward zero. On level ground z is 127, but a slight slope makes the root a
    // little more than 400 and z drops to 126, as on the map's plane.
    return {int(nx * k), int(ny * k), int(400.0f * k)};
  }

  WorldScene scene_;
  w::MapBuilder map_ = TestCellMap();
  // The builder's own arrays for cell (0, 0), the source of the expected values. They stay those
  // of the earlier map when map_ is changed, until they are read again.
  w::CellMaps maps_;
  std::string log_;
};

// Compares heights with the builder's rule at whole positions, then checks the cell's limits:
// 25600 on both axes still belongs to the cell, while one unit past it or below 0 gives 0.
TEST_F(TerrainCellTest, HeightsFollowTheTrianglesOfEachQuad) {
  CTerrain* cell = Load();
  // Corners, edges, both triangles of quads on the plane and on the bump, the cell's far edge.
  std::vector<std::pair<int, int>> points = {{0, 0},         {199, 1},       {1, 199},       {150, 50},
                                             {50, 150},      {12800, 12800}, {12890, 12710}, {12710, 12890},
                                             {12345, 11111}, {25599, 3},     {3, 25600},     {25600, 25600}};
  // The steps of 97 and 89 don't divide the 200-unit quad, so the 40 points land at changing
  // places within their quads. They run from (11000, 14600) to (14783, 11129).
  for (int i = 0; i < 40; ++i) points.emplace_back(11000 + i * 97, 14600 - i * 89);
  for (const auto& [x, y] : points) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    EXPECT_NEAR(cell->GetHeight(x, y), map_.ExpectedHeight(maps_, 0, 0, x, y), 1e-3);
  }
  // Over the bump the triangles part from a bilinear blend: one quad's two halves differ.
  EXPECT_NE(cell->GetHeight(12890, 12710), cell->GetHeight(12710, 12890));
  // 25600 / 200 is vertex 128, which is sample 129 with the border.
  EXPECT_FLOAT_EQ(cell->GetHeight(25600, 25600), 0.5f * Raw(129, 129)) << "the last vertex";
  EXPECT_EQ(cell->GetHeight(25601, 25600), 0.0f);
  EXPECT_EQ(cell->GetHeight(0, -1), 0.0f);

  // Another place in the map: positions are taken from the cell's corner.
  cell->SetCoordinate(1, 2);
  // Cell (1, 2) starts at 25600, 51200, so this is the local point (5000, 7000). The same cell
  // data is read, now through map positions.
  EXPECT_NEAR(cell->GetHeight(25600 + 5000, 51200 + 7000), map_.ExpectedHeight(maps_, 1, 2, 30600, 58200),
              1e-3);
  // Point (5000, 7000) was inside before the move and now lies outside the cell, hence 0.
  EXPECT_EQ(cell->GetHeight(5000, 7000), 0.0f);
}

// Checks stored normals at vertices, where the position is the vertex index times 200. Expected
// values come from NormalBytes divided by 127, so the cut to whole bytes shows in the result.
TEST_F(TerrainCellTest, NormalsLeanAwayFromTheSlope) {
  CTerrain* cell = Load();
  for (const auto& [j, i] :
       std::vector<std::pair<int, int>>{{0, 0}, {10, 20}, {64, 64}, {60, 66}, {128, 128}}) {
    SCOPED_TRACE(testing::Message() << "vertex " << j << ", " << i);
    const std::array<int, 3> b = NormalBytes(j, i);
    D3DXVECTOR3 n;
    ASSERT_TRUE(cell->GetNormal(j * 200, i * 200, &n));
    EXPECT_FLOAT_EQ(n.x, -b[0] / 127.0f) << "x negated";
    EXPECT_FLOAT_EQ(n.y, b[1] / 127.0f);
    EXPECT_FLOAT_EQ(n.z, b[2] / 127.0f);
  }
  // On the plane the ground rises toward +x and toward the server's +y (the world's -y).
  D3DXVECTOR3 n;
  cell->GetNormal(2000, 2000, &n);
  EXPECT_LT(n.x, 0.0f);
  EXPECT_GT(n.y, 0.0f);
  // The plane's stored bytes are 3, 1 and 126. The x byte is negated on reading and the y byte is
  // not.
  EXPECT_NEAR(n.x, -3 / 127.0f, 1e-6);
  EXPECT_NEAR(n.y, 1 / 127.0f, 1e-6);

  D3DXVECTOR3 a, b;
  cell->GetNormal(400, 600, &a);
  // The position (26000, -25000) comes back to (400, 600) when a whole cell of 25600 is taken off
  // x and added to y.
  cell->GetNormal(400 + 25600, 600 - 25600, &b);
  EXPECT_EQ(a, b) << "positions outside the cell are brought into it";
}

// Square (11, 20) answers to bit 4 and to 0x20, while (12, 20) answers to 0x10 but not to 0x20.
// This tells the low bits apart from the value in the upper nibble. Square (255, 255) is the last
// valid one.
TEST_F(TerrainCellTest, AttributesByBitAndByUpperNibble) {
  CTerrain* cell = Load();
  struct Case {
    uint16_t x, y;
    uint8_t attr;
    bool on;
  };
  const Case kCases[] = {{10, 20, 1, true},     {9, 20, 1, false},    {11, 20, 0x20, true},
                         {12, 20, 0x20, false}, {12, 20, 0x10, true}, {11, 20, 4, true},
                         {11, 20, 0x2F, true},  {12, 20, 4, false},   {201, 100, 1, true},
                         {204, 100, 1, false},  {255, 255, 1, false}};
  for (const Case& c : kCases)
    EXPECT_EQ(cell->isAttrOn(c.x, c.y, c.attr), c.on) << c.x << ", " << c.y << " attr " << int(c.attr);

  // 256 is the first coordinate past the limit. The answer is false and the logged text is matched
  // letter by letter, so a change to the message has to be made here as well.
  std::string log = CapturedLog([&] { EXPECT_FALSE(cell->isAttrOn(256, 3, 1)); });
  EXPECT_NE(
      log.find(
          "CTerrain::isAttrOn Coordiante Error! Return false... Input Coord - X : 256, Y : 3 ( Limit X : "
          "256, Y : 256)"),
      std::string::npos)
      << log;
}

// Rebuilds the colour from the 16-bit shadow map and compares it with the cell's answer, then
// checks that positions outside the cell, and one that is no number, give opaque white.
TEST_F(TerrainCellTest, ShadowColoursFromTheFirst255Rows) {
  CTerrain* cell = Load();
  auto expected = [&](float x, float y) {
    // Rows are 256 values wide, but the position is scaled by 255. For (12345.5, 999) the column
    // is 122 (122.97 cut) and the row is 9 (9.95 cut), so the index is 9 * 256 + 122 = 2426.
    const uint16_t v = maps_.shadow[size_t(int(y / 25600 * 255)) * 256 + size_t(int(x / 25600 * 255))];
    // The five bits from bit 5 serve as both red and green, and the five bits from bit 10 as blue.
    // Times 8, the highest value 31 becomes 248, so a full texel is slightly darker than white.
    const uint32_t rg = ((v >> 5) & 31) * 8, b = ((v >> 10) & 31) * 8;
    return 0xFF000000u | (rg << 16) | (rg << 8) | b;
  };
  for (const auto& [x, y] :
       std::vector<std::pair<float, float>>{{0, 0}, {150, 30}, {12345.5f, 999}, {25599.9f, 25599.9f}})
    EXPECT_EQ(cell->GetShadowMapColor(x, y), expected(x, y)) << x << ", " << y;
  // Both positions fall on column 254: 25599.9 scales to 254.999 and 25500 to 254.004.
  EXPECT_EQ(expected(25599.9f, 0), expected(25500, 0)) << "index 255 is never reached";
  // The range has to be tested before the cast to int: -0.5 would be cut to column 0 and taken for
  // a point inside. NaN fails every ordered comparison, so it needs a test that rejects it too.
  for (const auto& [x, y] :
       std::vector<std::pair<float, float>>{{-0.5f, 0}, {25600, 0}, {0, 25600}, {NAN, 0}})
    EXPECT_EQ(cell->GetShadowMapColor(x, y), 0xFFFFFFFFu) << x << ", " << y;
}

// Checks which splats are active, the tile counts of the whole cell, and the counts of its 64
// patches, where tiles along a seam belong to more than one patch.
TEST_F(TerrainCellTest, SplatsAndTileCountsOnBothSidesOfASeam) {
  CTerrain* cell = Load();
  const STileSplatInfo& info = cell->GetTileSplatInfo();
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(info.aSplat[i].bActive);
    EXPECT_NE(info.aSplat[i].pAlphaTexture, nullptr);
    EXPECT_EQ(cell->GetAlphaTexture(i), info.aSplat[i].pAlphaTexture);
  }
  EXPECT_FALSE(info.aSplat[6].bActive) << "a texture no tile uses";
  EXPECT_EQ(cell->GetAlphaTexture(6), nullptr);
  EXPECT_EQ(cell->GetAlphaTexture(0), nullptr) << "the empty texture has no splat";

  // Counted over the whole tile array, border included, so the sum is 258 * 258 tiles.
  std::array<uint32_t, 256> tiles{};
  for (uint8_t t : maps_.tiles) ++tiles[t];
  for (int i = 0; i < 256; ++i) EXPECT_EQ(info.aTileCount[i], tiles[size_t(i)]) << i;

  // The patch index is row * 8 + column, the same order the cell uses for aPatchTileCount.
  const std::vector<std::array<uint32_t, 256>> perPatch = w::MapBuilder::PatchTileCounts(maps_.tiles);
  for (int p = 0; p < 64; ++p)
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(info.aPatchTileCount[p][i], perPatch[size_t(p)][size_t(i)])
          << "patch " << p << " index " << i;
  // Index 2 lies on tile columns 30..35 of patch row 3: the seam columns 32 and 33 count on both sides.
  EXPECT_EQ(info.aPatchTileCount[3 * 8 + 0][2], 12u);
  // Patch column p takes tile columns 32p to 32p + 33. Columns 30 to 33 fall in patch 0 and 32 to
  // 35 in patch 1, four columns by three rows each, which is 12. Patch 2 starts at column 64 and
  // has none.
  EXPECT_EQ(info.aPatchTileCount[3 * 8 + 1][2], 12u);
  EXPECT_EQ(info.aPatchTileCount[3 * 8 + 2][2], 0u);
  // Index 4's one tile (64, 96) is on a seam both ways: it counts for four patches.
  for (int p : {2 * 8 + 1, 2 * 8 + 2, 3 * 8 + 1, 3 * 8 + 2}) EXPECT_EQ(info.aPatchTileCount[p][4], 1u) << p;
  // Patch column 3 starts at tile column 96, so column 64 is outside it.
  EXPECT_EQ(info.aPatchTileCount[2 * 8 + 3][4], 0u);
}

// The alpha of a mask as the splat textures hold it: level 0 from each texel and its neighbours,
// each further level the 2 x 2 mean of the one above.
std::vector<std::vector<uint8_t>> ExpectedAlphaLevels(const std::vector<uint8_t>& mask) {
  // The mask is 258 wide with a border of one, so texel (x, y) of level 0 is mask (x + 1, y + 1),
  // and the texels on the edge have eight neighbours as well.
  std::vector<std::vector<uint8_t>> levels(1, std::vector<uint8_t>(256 * 256));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx || dy) sum += mask[size_t(y + 1 + dy) * 258 + size_t(x + 1 + dx)];
      // Half the texel and half the mean of its eight neighbours, cut down at each shift. A lone
      // 255 becomes 127 and gives each neighbour 255 >> 3 >> 1 = 15. Inside a full area (255 +
      // 255) >> 1 stays 255.
      levels[0][size_t(y) * 256 + x] = uint8_t((mask[size_t(y + 1) * 258 + size_t(x + 1)] + (sum >> 3)) >> 1);
    }
  // Sides 128, 64, 32 and 16 make five levels together with level 0.
  for (int side = 128; side >= 16; side /= 2) {
    // This reference is invalid once push_back moves the vector's storage, so the level above has
    // to be read completely before the new one is appended.
    const std::vector<uint8_t>& up = levels.back();
    std::vector<uint8_t> next(size_t(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // The upper left texel of the 2 x 2 block in the level above, which is 2 * side wide. For
        // side 128 and texel (3, 1) it is 2 * 256 + 6 = 518, and the other three are 519, 774 and
        // 775.
        const size_t at = size_t(2 * y) * size_t(2 * side) + size_t(2 * x);
        next[size_t(y) * side + x] =
            uint8_t((up[at] + up[at + 1] + up[at + 2 * side] + up[at + 2 * side + 1]) >> 2);
      }
    levels.push_back(next);
  }
  return levels;
}

// The alphas of one level of a fake texture.
std::vector<uint8_t> AlphaTexels(IDirect3DTexture9* texture, UINT level, bool wide) {
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(level, &desc);
  D3DLOCKED_RECT locked{};
  std::vector<uint8_t> alpha;
  // A failed lock gives an empty vector, so the caller's comparison fails instead of reading
  // through a pointer that was not filled in.
  if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return alpha;
  for (UINT y = 0; y < desc.Height; ++y) {
    // Pitch is the row length in bytes and may be longer than the texels need, so rows are stepped
    // by it and not by the width.
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
    for (UINT x = 0; x < desc.Width; ++x) {
      if (wide) {
        uint32_t texel;
        std::memcpy(&texel, row + 4 * x, 4);
        EXPECT_EQ(texel & 0xFFFFFF, 0u);
        alpha.push_back(uint8_t(texel >> 24));
      } else {
        // The whole 8-bit alpha is in the upper byte of the 16-bit texel: its high half is the
        // format's alpha and its low half falls into red. 127 is stored as 0x7F00, so the same
        // expected bytes serve both formats.
        uint16_t texel;
        std::memcpy(&texel, row + 2 * x, 2);
        EXPECT_EQ(texel & 0xFF, 0u);
        alpha.push_back(uint8_t(texel >> 8));
      }
    }
  }
  texture->UnlockRect(level);
  return alpha;
}

// Loads the same cell once for each format and compares the texels with alphas worked out from the
// builder's masks.
TEST_F(TerrainCellTest, AlphaTexturesInBothFormats) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "A8R8G8B8" : "A4R4G4B4");
    // Has to be set before Load, because the alpha textures are made while the cell loads.
    CGraphicBase::ms_bSupportDXT = wide;
    const size_t mark = scene_.fake().Mark();
    CTerrain* cell = Load();
    const std::vector<std::string> creates = scene_.fake().Since(mark, {"CreateTexture"});
    // Five textures for the five indices in use, with five levels each. The fifth argument is the
    // D3D format: 21 is A8R8G8B8 and 26 is A4R4G4B4.
    EXPECT_EQ(std::count(
                  creates.begin(), creates.end(),
                  wide ? "CreateTexture(256,256,5,512,21,0,null)" : "CreateTexture(256,256,5,512,26,0,null)"),
              5);
    for (uint8_t index : {3, 5}) {
      SCOPED_TRACE(int(index));
      IDirect3DTexture9* texture = cell->GetAlphaTexture(index);
      ASSERT_NE(texture, nullptr);
      ASSERT_EQ(texture->GetLevelCount(), 5u);
      const std::vector<uint8_t> mask = w::MapBuilder::SplatMask(maps_.tiles, index);
      const std::vector<std::vector<uint8_t>> expected = ExpectedAlphaLevels(mask);
      EXPECT_EQ(AlphaTexels(texture, 0, wide), expected[0]);
      // The expected level 4 is worked out through levels 1 to 3, so comparing the first and the
      // last level covers the chain between them.
      EXPECT_EQ(AlphaTexels(texture, 4, wide), expected[4]);
    }
    // The one tile of 3 inside the 5s: 3's mask covers the 3 x 3 block around it, 5's every 5 but it.
    const std::vector<uint8_t> three = w::MapBuilder::SplatMask(maps_.tiles, 3);
    const std::vector<uint8_t> five = w::MapBuilder::SplatMask(maps_.tiles, 5);
    EXPECT_EQ(std::count(three.begin(), three.end(), 255), 9);
    // The single 3 is at mask place (51, 51). Its mask also covers the tile diagonal to it at (50,
    // 50), while the mask of 5 leaves a hole at (51, 51): 5 * 5 - 1 = 24.
    EXPECT_EQ(three[50 * 258 + 50], 255);
    EXPECT_EQ(five[51 * 258 + 51], 0);
    EXPECT_EQ(std::count(five.begin(), five.end(), 255), 24);
    CTerrain::Delete(cell);
  }
}

// Two extremes: one index on every tile, which gives a single fully opaque splat, and a texture
// set without real textures, which gives no splat although the tiles are still counted.
TEST_F(TerrainCellTest, OneIndexEverywhereAndASetWithOnlyTheEmptyTexture) {
  map_.tile = [](double, double) -> uint8_t { return 2; };
  ASSERT_TRUE(scene_.InstallMap(map_));
  CTerrain* cell = Load();
  const STileSplatInfo& info = cell->GetTileSplatInfo();
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(bool(info.aSplat[i].bActive), i == 2) << i;
  const std::vector<uint8_t> alpha = AlphaTexels(cell->GetAlphaTexture(2), 4, true);
  // Level 4 is 16 x 16, which is 256 texels. They stay at 255 because the mask is full in its
  // border too, so no edge texel is dimmed.
  EXPECT_EQ(std::count(alpha.begin(), alpha.end(), 255), 256) << "opaque all over";
  CTerrain::Delete(cell);

  scene_.dir().write("textureset/empty.txt", w::WriteTextureSet(w::TextureSetOf({})));
  ASSERT_TRUE(scene_.InstallTextureSet("textureset/empty.txt"));
  const size_t mark = scene_.fake().Mark();
  cell = Load();
  for (int i = 0; i < 256; ++i) EXPECT_FALSE(cell->GetTileSplatInfo().aSplat[i].bActive) << i;
  EXPECT_TRUE(scene_.fake().Since(mark, {"CreateTexture"}).size() <= 2u) << "at most the cell's two pictures";
  // The count follows the tile map and not the texture set: index 2 has no texture here, yet its
  // 258 * 258 tiles are counted.
  EXPECT_EQ(cell->GetTileSplatInfo().aTileCount[2], 258u * 258u);
}

// Fails first the creation and then the locking of the textures. In both cases the cell still
// loads and offers no alpha texture.
TEST_F(TerrainCellTest, AlphaTextureFailuresLeaveNoTexture) {
  scene_.fake().Fail("CreateTexture", E_FAIL, fake::Times::Always);
  CTerrain* cell = nullptr;
  std::string log = CapturedLog([&] { cell = scene_.LoadCell(map_, 0, 0); });
  scene_.fake().ClearFailures();
  // 0x80004005 is E_FAIL, the result the fake was told to return.
  EXPECT_NE(log.find("CTerrain::AddTexture32 - CreateTexture failed with hr=0x80004005"), std::string::npos)
      << log;
  EXPECT_TRUE(cell->GetTileSplatInfo().aSplat[3].bActive)
      << "the tiles are there; the drawing skips the texture";
  EXPECT_EQ(cell->GetAlphaTexture(3), nullptr);
  CTerrain::Delete(cell);

  // Counted after the first cell is deleted, so that whatever the second cell leaves behind would
  // show as a rise.
  const int live = scene_.fake().LiveObjects();
  scene_.fake().Fail("LockRect", E_FAIL, fake::Times::Always);
  cell = scene_.LoadCell(map_, 0, 0);
  scene_.fake().ClearFailures();
  EXPECT_EQ(cell->GetAlphaTexture(5), nullptr);
  CTerrain::Delete(cell);
  EXPECT_LE(scene_.fake().LiveObjects(), live) << "a texture that cannot be locked is released";
}

// Runs the same lookups on 16-bit and 32-bit water files. The heights returned are half the levels
// in the file.
TEST_F(TerrainCellTest, WaterInBothFileForms) {
  for (w::WaterForm form : {w::WaterForm::kHeights16, w::WaterForm::kHeights32}) {
    SCOPED_TRACE(form == w::WaterForm::kHeights16 ? "16-bit heights" : "32-bit heights");
    map_ = TestCellMap(form);
    ASSERT_TRUE(scene_.InstallMap(map_));
    // The expected number of heights comes from maps_, so it has to be read again for the new form
    // of the map.
    maps_ = map_.Cell(0, 0);
    CTerrain* cell = Load();
    EXPECT_EQ(cell->GetNumWater(), maps_.waterHeights.size());
    long height = 0;
    EXPECT_TRUE(cell->GetWaterHeight(21, 22, &height));
    EXPECT_EQ(height, 1500);
    EXPECT_TRUE(cell->GetWaterHeight(127, 127, &height));
    EXPECT_EQ(height, 2500);
    if (form == w::WaterForm::kHeights32) {
      EXPECT_TRUE(cell->GetWaterHeight(60, 60, &height));
      // Half of level 70000, which would not fit in 16 bits (at most 65535).
      EXPECT_EQ(height, 35000) << "a level above 16 bits";
    }
    // A value that no lookup here returns, to show that a failed lookup leaves the caller's
    // variable as it was.
    height = -7;
    const std::string log = CapturedLog([&] { EXPECT_FALSE(cell->GetWaterHeight(0, 0, &height)); });
    EXPECT_EQ(height, -7);
    EXPECT_NE(log.find("CTerrain::GetWaterHeight (X 0, Y 0) ERROR!"), std::string::npos);
    CTerrain::Delete(cell);
  }
}

// With two heights the valid indices are 0 and 1. Index 2 has to be treated like the empty mark
// 0xFF, both by the lookup and when the patches are built.
TEST_F(TerrainCellTest, AnIndexAtTheCountIsNoWater) {
  std::vector<uint8_t> indices(128 * 128, 0xFF);
  indices[5 * 128 + 4] = 0;
  indices[5 * 128 + 5] = 1;
  indices[5 * 128 + 6] = 2;  // one past the two heights
  const w::Bytes file = w::WriteWaterWtr(indices, {600, 800}, w::WaterForm::kHeights16);
  scene_.dir().write("pools/water.wtr", std::string(file.begin(), file.end()));
  CTerrain* cell = CTerrain::New();
  cell->Clear();
  ASSERT_TRUE(cell->LoadWaterMap("pools\\water.wtr"));
  long height = 0;
  EXPECT_TRUE(cell->GetWaterHeight(5, 5, &height));
  // Square (5, 5) has index 1, so it gets level 800, halved to 400.
  EXPECT_EQ(height, 400);
  std::string log = CapturedLog([&] { EXPECT_FALSE(cell->GetWaterHeight(6, 5, &height)); });
  EXPECT_EQ(height, 400);
  EXPECT_NE(log.find("CTerrain::GetWaterHeight (X 6, Y 5) ERROR!"), std::string::npos);
  cell->CalculateTerrainPatch();
  // Two triangles for each of the two squares.
  EXPECT_EQ(cell->GetTerrainPatchPtr(0, 0)->GetWaterFaceCount(), 4u) << "squares 4 and 5 only";
}

// The vertices of a vertex buffer of the fake, as the patch wrote them.
template <typename Vertex>
std::vector<Vertex> VertexBytes(CGraphicVertexBuffer* buffer) {
  const std::vector<uint8_t> bytes = fake::BufferBytes(buffer ? buffer->GetD3DVertexBuffer() : nullptr);
  std::vector<Vertex> vertices(bytes.size() / sizeof(Vertex));
  // An empty buffer is skipped, since data() of an empty vector may be null and memcpy must not be
  // given a null pointer.
  if (!vertices.empty()) std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(Vertex));
  return vertices;
}

// A patch keeps its terrain vertices either in a D3D vertex buffer or in a lit array in memory.
// Both are brought into one vector so that the same checks run on either.
TEST_F(TerrainCellTest, PatchVerticesOnBothPaths) {
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "lit arrays" : "vertex buffers");
    // A static switch, set before Load because the patches are built during loading.
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software;
    CTerrain* cell = Load();
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{0, 0}, {3, 5}, {7, 7}}) {
      SCOPED_TRACE(testing::Message() << "patch " << px << ", " << py);
      CTerrainPatch* patch = cell->GetTerrainPatchPtr(uint8_t(px), uint8_t(py));
      ASSERT_NE(patch, nullptr);
      EXPECT_FALSE(patch->IsNeedUpdate());
      // A patch is 16 quads of 200 units wide. Its bounds count y upward from 0, while the vertex
      // positions below have y negated.
      EXPECT_EQ(patch->GetMinX(), 3200.0f * px);
      EXPECT_EQ(patch->GetMaxX(), 3200.0f * px + 3200);
      EXPECT_EQ(patch->GetMinY(), 3200.0f * py);
      EXPECT_EQ(patch->GetMaxY(), 3200.0f * py + 3200);

      std::vector<HardwareTransformPatch_SSourceVertex> vertices;
      if (software) {
        const SoftwareTransformPatch_SLitVertex* lit =
            patch->SoftwareTransformPatch_GetTerrainVertexDataPtr();
        ASSERT_NE(lit, nullptr);
        EXPECT_EQ(patch->HardwareTransformPatch_GetVertexBufferPtr()->GetD3DVertexBuffer(), nullptr);
        for (int i = 0; i < 289; ++i) {
          // Position and normal are copied so the checks below serve both paths. The colour exists
          // only in the lit vertex and is white until the first lighting.
          vertices.push_back({lit[i].Position, lit[i].Normal});
          EXPECT_EQ(lit[i].Diffuse, 0xFFFFFFFFu);
        }
      } else {
        EXPECT_EQ(patch->SoftwareTransformPatch_GetTerrainVertexDataPtr(), nullptr);
        vertices = VertexBytes<HardwareTransformPatch_SSourceVertex>(
            patch->HardwareTransformPatch_GetVertexBufferPtr());
      }
      ASSERT_EQ(vertices.size(), 289u);
      float lowest = 1e9f, highest = -1e9f;
      for (int r = 0; r <= 16; ++r)
        for (int c = 0; c <= 16; ++c) {
          const int u = 16 * px + c, v = 16 * py + r;
          const HardwareTransformPatch_SSourceVertex& vertex = vertices[size_t(r * 17 + c)];
          const float z = 0.5f * Raw(u + 1, v + 1);
          // For patch (3, 5) with c = 16 and r = 0, u is 64 and v is 80, so the height is half of
          // Raw(65, 81) and the position is (12800, -16000).
          EXPECT_EQ(vertex.Position, D3DXVECTOR3(3200.0f * px + 200 * c, -(3200.0f * py + 200 * r), z));
          const std::array<int, 3> b = NormalBytes(u, v);
          // The factor 0.007874 stands for 1 / 127. It is slightly rounded, hence the tolerance.
          EXPECT_NEAR(vertex.Normal.x, -b[0] * 0.007874f, 1e-6);
          EXPECT_NEAR(vertex.Normal.y, b[1] * 0.007874f, 1e-6);
          EXPECT_NEAR(vertex.Normal.z, b[2] * 0.007874f, 1e-6);
          lowest = std::min(lowest, z);
          highest = std::max(highest, z);
        }
      EXPECT_EQ(patch->GetMinZ(), lowest);
      EXPECT_EQ(patch->GetMaxZ(), highest);
    }
    CTerrain::Delete(cell);
  }
  // Patches are numbered 0 to 7 on each axis, so 8 gives null.
  EXPECT_EQ(CTerrain().GetTerrainPatchPtr(8, 0), nullptr);
}

// Checks the drawn water against the file in both directions: each drawn corner has the right
// alpha and height, and the number of quads drawn equals the number of squares with some visible
// depth.
TEST_F(TerrainCellTest, WaterVerticesFromTheDepthOfEachCorner) {
  CTerrain* cell = Load();
  const float depth = 400.0f;
  size_t quadsWithWater = 0, quadsDrawn = 0;
  for (int py = 0; py < 8; ++py)
    for (int px = 0; px < 8; ++px) {
      SCOPED_TRACE(testing::Message() << "patch " << px << ", " << py);
      CTerrainPatch* patch = cell->GetTerrainPatchPtr(uint8_t(px), uint8_t(py));
      const std::vector<SWaterVertex> water = VertexBytes<SWaterVertex>(patch->GetWaterVertexBufferPointer());
      EXPECT_EQ(patch->GetWaterFaceCount(), water.size() / 3);
      EXPECT_EQ(patch->IsWaterExist(), !water.empty());
      // Six vertices make the two triangles of one water square.
      for (size_t quad = 0; quad + 6 <= water.size(); quad += 6) {
        // The quad's water square is at its lowest corner.
        float minX = 1e9f, minY = 1e9f;
        for (size_t k = quad; k < quad + 6; ++k)
          minX = std::min(minX, water[k].x), minY = std::min(minY, -water[k].y);
        const int u = int(minX) / 200, v = int(minY) / 200;
        // The level in the file's units. The depth is taken in these units, and only the vertex's
        // z is halved.
        const int level = maps_.waterHeights[maps_.waterIndices[size_t(v) * 128 + u]];
        for (size_t k = quad; k < quad + 6; ++k) {
          const int x = int(water[k].x), y = int(-water[k].y);
          const float ground = Raw(x / 200 + 1, y / 200 + 1);
          // A depth of 100 gives 100 / 400 * 255 = 63.75, cut to 63. From 320 on the alpha stays
          // at its cap.
          const int alpha = int(std::clamp(float(level) - ground, 0.0f, 0.8f * depth) / depth * 255.0f);
          EXPECT_EQ(water[k].dwDiffuse, (uint32_t(alpha) << 24) | 0xFFFFFF) << x << ", " << y;
          EXPECT_EQ(water[k].z, 0.5f * level);
        }
      }
      quadsDrawn += water.size() / 6;
    }
  for (int v = 0; v < 128; ++v)
    for (int u = 0; u < 128; ++u) {
      const uint8_t index = maps_.waterIndices[size_t(v) * 128 + u];
      if (index == 0xFF) continue;
      const int level = maps_.waterHeights[index];
      bool any = false;
      // k % 2 and k / 2 pick the four corners. A square counts if one corner's alpha is above 0
      // after the cut: a depth of 1 gives 0.64, which becomes 0, and a depth of 2 gives 1.
      for (int k = 0; k < 4; ++k)
        any = any ||
              int(std::clamp(float(level - Raw(u + 1 + k % 2, v + 1 + k / 2)), 0.0f, 320.0f) / 400 * 255) > 0;
      quadsWithWater += any;
    }
  EXPECT_EQ(quadsDrawn, quadsWithWater);

  // The deep pool: 16 quads, every corner at the 0.8 cap (204), not 255.
  const std::vector<SWaterVertex> deep =
      VertexBytes<SWaterVertex>(cell->GetTerrainPatchPtr(1, 1)->GetWaterVertexBufferPointer());
  ASSERT_EQ(deep.size(), 16u * 6u);
  for (const SWaterVertex& vertex : deep) EXPECT_EQ(vertex.dwDiffuse >> 24, 204u);
  // The pool below the ground draws nothing.
  EXPECT_FALSE(cell->GetTerrainPatchPtr(2, 2)->IsWaterExist());
  // The last patch draws the cell's last water square and nothing past it.
  const std::vector<SWaterVertex> last =
      VertexBytes<SWaterVertex>(cell->GetTerrainPatchPtr(7, 7)->GetWaterVertexBufferPointer());
  ASSERT_EQ(last.size(), 6u);
  // The order is fixed here as well as the places: the two triangles share the diagonal from
  // (25400, 25600) to (25600, 25400).
  const float corners[6][2] = {{25400, 25400}, {25400, 25600}, {25600, 25400},
                               {25600, 25400}, {25400, 25600}, {25600, 25600}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(last[size_t(i)].x, corners[i][0]);
    EXPECT_EQ(last[size_t(i)].y, -corners[i][1]);
  }
}

// Follows one patch through a series of light versions, with the colour of vertex (3, 3) worked
// out by hand, then repeats the calls through a proxy. The order matters, since each step builds
// on the version the last one left.
TEST_F(TerrainCellTest, SoftwareLightingByLightVersion) {
  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = true;
  CTerrain* cell = Load();
  CTerrainPatch* patch = cell->GetTerrainPatchPtr(0, 0);  // on the plane
  SoftwareTransformPatch_SLitVertex* lit = patch->SoftwareTransformPatch_GetTerrainVertexDataPtr();
  ASSERT_NE(lit, nullptr);
  ASSERT_EQ(NormalBytes(3, 3), (std::array<int, 3>{3, 1, 126}));

  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 0.5f, 1.0f};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Emissive = {0.25f, 0.0f, 0.25f, 1.0f};
  D3DLIGHT9 light{};
  light.Diffuse = {0.5f, 1.0f, 1.0f, 1.0f};
  light.Ambient = {0.5f, 1.0f, 0.0f, 1.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};

  patch->SoftwareTransformPatch_UpdateTerrainLighting(0, light, material);
  EXPECT_EQ(lit[0].Diffuse, 0xFFFFFFFFu) << "version 0 is the version of a fresh patch";

  // Red: base (0.25 + 0.5 x 0.5) x 255 = 127, factor 127; green: base 127, factor held to 128;
  // blue: base 63, factor 127. Vertex (3, 3) has the normal (-3, 1, 126) / 127.
  patch->SoftwareTransformPatch_UpdateTerrainLighting(1, light, material);
  // The normal's z of 126 / 127 as a 24-bit fraction, since the light points along z. A factor
  // times it, shifted down by 24, is the part added: 127 gives 125, so red is 127 + 125 = 252.
  const uint32_t f = uint32_t(126 * 0.007874f * 16777215.0f);
  const uint32_t red = 127 + ((127 * f) >> 24), green = 127 + ((128 * f) >> 24),
                 blue = 63 + ((127 * f) >> 24);
  EXPECT_EQ(lit[3 * 17 + 3].Diffuse, 0xFF000000u | (red << 16) | (green << 8) | blue);
  EXPECT_EQ(red, 252u);

  // Kept before the light is turned round, as both loops below compare with it.
  std::vector<DWORD> toward;
  for (int i = 0; i < 289; ++i) toward.push_back(lit[i].Diffuse);
  light.Direction = {0.0f, 0.0f, -1.0f};
  patch->SoftwareTransformPatch_UpdateTerrainLighting(1, light, material);
  for (int i = 0; i < 289; ++i)
    ASSERT_EQ(lit[i].Diffuse, toward[size_t(i)]) << "the same version is not lit again";
  patch->SoftwareTransformPatch_UpdateTerrainLighting(2, light, material);
  for (int i = 0; i < 289; ++i) ASSERT_EQ(lit[i].Diffuse, toward[size_t(i)]) << "turned away, lit the same";

  // A light along the ground, at right angles to vertex (3, 3)'s normal: only the base colour.
  const D3DXVECTOR3 n = lit[3 * 17 + 3].Normal;
  D3DXVECTOR3 across;
  const D3DXVECTOR3 side(0.0f, 1.0f, 0.0f);
  // The cross product is at right angles to the normal, so the dot product is about 0 and the
  // factors add nothing.
  D3DXVec3Cross(&across, &n, &side);
  D3DXVec3Normalize(&across, &across);
  light.Direction = {across.x, across.y, across.z};
  patch->SoftwareTransformPatch_UpdateTerrainLighting(3, light, material);
  // 0x7F is the base 127 of red and green, and 0x3F the base 63 of blue.
  EXPECT_EQ(lit[3 * 17 + 3].Diffuse, 0xFF7F7F3Fu);
  EXPECT_EQ(patch->GetLightVersion(), 3u);

  CTerrainPatchProxy proxy;
  EXPECT_EQ(proxy.GetTerrainNum(), 0xFF);
  EXPECT_EQ(proxy.GetWaterFaceCount(), 0u);
  EXPECT_EQ(proxy.SoftwareTransformPatch_GetTerrainVertexDataPtr(), nullptr);
  proxy.SoftwareTransformPatch_UpdateTerrainLighting(9, light, material);  // nothing attached: nothing lit
  proxy.SetTerrainPatch(patch);
  // The patch was last lit with version 3, so the proxy needs a different number for the call to
  // take effect.
  proxy.SoftwareTransformPatch_UpdateTerrainLighting(4, light, material);
  EXPECT_EQ(patch->GetLightVersion(), 4u);
  EXPECT_EQ(proxy.SoftwareTransformPatch_GetTerrainVertexDataPtr(), lit);
  proxy.SetCenterPosition(D3DXVECTOR3(1600.0f, -1600.0f, 0.0f));
  EXPECT_TRUE(proxy.IsIn(D3DXVECTOR3(1600.0f, -1600.0f, 1e6f), 0.5f)) << "height is ignored";
  EXPECT_TRUE(proxy.IsIn(D3DXVECTOR3(1600.0f + 299.0f, -1600.0f, 0.0f), 300.0f));
  // The radius itself is outside: a distance of 299 is within 300, a distance of 300 is not.
  EXPECT_FALSE(proxy.IsIn(D3DXVECTOR3(1600.0f + 300.0f, -1600.0f, 0.0f), 300.0f));
}

// Every vertex buffer fails to be created, yet the cell has to load, and its 64 patches have to
// report no water and no faces.
TEST_F(TerrainCellTest, APatchWhoseWaterBufferFailsHasNoWater) {
  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = true;  // only the water makes vertex buffers
  scene_.fake().Fail("CreateVertexBuffer", E_OUTOFMEMORY, fake::Times::Always);
  CTerrain* cell = Load();
  scene_.fake().ClearFailures();
  ASSERT_NE(cell, nullptr);
  for (uint8_t p = 0; p < 64; ++p) {
    CTerrainPatch* patch = cell->GetTerrainPatchPtr(p % 8, p / 8);
    EXPECT_FALSE(patch->IsWaterExist()) << "patch " << int(p);
    EXPECT_EQ(patch->GetWaterFaceCount(), 0u);
  }
  CTerrain::Delete(cell);
}

// The strength of the light is held to 1 for long directions and falls to 0 when the dot product
// is not a number, so no channel runs over into its neighbour.
TEST_F(TerrainCellTest, ALightLongerThanAUnitLightsFullyAndOneOfNoNumberOnlyTheBase) {
  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = true;
  CTerrain* cell = Load();
  CTerrainPatch* patch = cell->GetTerrainPatchPtr(0, 0);
  SoftwareTransformPatch_SLitVertex* lit = patch->SoftwareTransformPatch_GetTerrainVertexDataPtr();
  ASSERT_NE(lit, nullptr);
  D3DMATERIAL9 material{};
  material.Diffuse = {1.0f, 1.0f, 0.5f, 1.0f};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Emissive = {0.25f, 0.0f, 0.25f, 1.0f};
  D3DLIGHT9 light{};
  light.Diffuse = {0.5f, 1.0f, 1.0f, 1.0f};
  light.Ambient = {0.5f, 1.0f, 0.0f, 1.0f};
  // Base (127, 127, 63) and factors (127, 128, 127), as in the test above: fully lit, each channel gains
  // its factor x 0xFFFFFF >> 24; a product past a byte would spill into the next channel.
  const struct {
    const char* name;
    D3DVECTOR direction;
    // Fully lit, red is 127 + (127 * 0xFFFFFF >> 24) = 127 + 126 = 253 (0xFD), green is 127 + 127
    // = 254 (0xFE) and blue is 63 + 126 = 189 (0xBD).
    DWORD expected;
  } kCases[] = {
      {"twice a unit", {0.0f, 0.0f, 2.0f}, 0xFFFDFEBDu},
      {"10^30 long", {0.0f, 0.0f, -1e30f}, 0xFFFDFEBDu},
      {"infinities that cancel",
       {std::numeric_limits<float>::infinity(), 0.0f, std::numeric_limits<float>::infinity()},
       0xFF7F7F3Fu},
      {"not a number", {std::nanf(""), 0.0f, 1.0f}, 0xFF7F7F3Fu},
  };
  // Starts at 1 because a fresh patch has version 0, and goes up with each case. With a repeated
  // version the patch would keep the colours of the case before.
  uint64_t version = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    light.Direction = c.direction;
    patch->SoftwareTransformPatch_UpdateTerrainLighting(version++, light, material);
    EXPECT_EQ(lit[3 * 17 + 3].Diffuse, c.expected);
  }
}

// Makes the marked-area texture from a full alpha map, removes it, then makes the creation fail,
// which has to leave the cell unmarked.
TEST_F(TerrainCellTest, TheMarkedAreaTexture) {
  CTerrain* cell = Load();
  std::vector<uint8_t> alpha(256 * 256);
  // The cast keeps the low byte, so i = 37 gives 259 - 256 = 3. As 7 is odd, a row of 256 texels
  // holds every byte value once.
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 7);
  cell->AllocateMarkedSplats(alpha.data());
  ASSERT_TRUE(cell->IsMarked());
  IDirect3DTexture9* texture = cell->GetMarkedTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(cell->GetMarkedSplatInfo().aSplat[0].pAlphaTexture, texture);
  EXPECT_EQ(texture->GetLevelCount(), 1u);
  // The alphas arrive unchanged, without the softening by neighbours that the splat textures get.
  EXPECT_EQ(AlphaTexels(texture, 0, true), alpha);

  const int live = scene_.fake().LiveObjects();
  cell->DeallocateMarkedSplats();
  EXPECT_FALSE(cell->IsMarked());
  EXPECT_EQ(cell->GetMarkedTexture(), nullptr);
  // Exactly one object fewer: removing the mark releases the texture at once.
  EXPECT_EQ(scene_.fake().LiveObjects(), live - 1);

  scene_.fake().Fail("CreateTexture", E_FAIL);
  cell->AllocateMarkedSplats(alpha.data());
  EXPECT_FALSE(cell->IsMarked());
  EXPECT_EQ(cell->GetMarkedTexture(), nullptr);
}

}  // namespace
