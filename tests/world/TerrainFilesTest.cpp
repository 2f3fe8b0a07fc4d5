// The terrain cell's readers on damaged files: each refusal with its messages, the maps left as they
// were (the water reset to none); and a recycled cell whose files are missing, which answers the
// values of a cleared cell, not those of the cell it was before.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestCellMap.h"
#include "WorldScene.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::TestCellMap;
using nerim::test::WorldScene;
namespace w = nerim::test::world;

// What a cell's maps hold, to tell a refused read from one that changed something.
struct CellSnapshot {
  // The maps differ in size: 131 x 131 heights, 258 x 258 tiles, 256 x 256 attributes and shadow
  // values, and 128 x 128 water squares.
  std::vector<uint16_t> heights, shadow;
  std::vector<uint8_t> tiles, attributes, water;
  int waterCount = 0;

  // Copies the maps out by value, so the snapshot stays as it was when a later read changes the
  // cell. The end pointers trust each map to hold exactly the sizes written here.
  explicit CellSnapshot(const CTerrain& cell)
      : heights(cell.GetHeightMap(), cell.GetHeightMap() + 131 * 131),
        shadow(cell.GetShadowMap(), cell.GetShadowMap() + 256 * 256),
        tiles(cell.GetTileMap(), cell.GetTileMap() + 258 * 258),
        attributes(cell.GetAttrMap(), cell.GetAttrMap() + 256 * 256),
        water(cell.GetWaterMap(), cell.GetWaterMap() + 128 * 128),
        waterCount(cell.GetNumWater()) {}
};

// One value per reader, so that a table row can name the method it exercises and Read can pick it.
enum class Reader { kHeight, kTile, kAttr, kWater, kShadow, kShadowTexture, kMiniMap };

// Passes the file name to the chosen reader and returns that reader's own answer, so false means
// the cell refused the file.
bool Read(CTerrain* cell, Reader reader, const char* file) {
  switch (reader) {
    case Reader::kHeight:
      return cell->LoadHeightMap(file);
    case Reader::kTile:
      return cell->RAW_LoadTileMap(file);
    case Reader::kAttr:
      return cell->LoadAttrMap(file);
    case Reader::kWater:
      return cell->LoadWaterMap(file);
    case Reader::kShadow:
      return cell->LoadShadowMap(file);
    case Reader::kShadowTexture:
      return cell->LoadShadowTexture(file);
    case Reader::kMiniMap:
      return cell->LoadMiniMapTexture(file);
  }
  // Every enumerator returns inside the switch; only a value outside the enum gets here.
  return false;
}

class TerrainFilesTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can rely on a created scene
  // and an installed map.
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.InstallMap(map_));
    maps_ = map_.Cell(0, 0);
  }
  WorldScene scene_;
  w::MapBuilder map_ = TestCellMap();
  w::CellMaps maps_;
};

// Runs each row on a freshly loaded cell: put the damaged file in place, snapshot, read, snapshot
// again and compare. A reader that refuses a file after copying part of it fails on the comparison
// even though it returned false.
TEST_F(TerrainFilesTest, EachReaderRefusesADamagedFileWithItsMessages) {
  struct Case {
    const char* name;
    Reader reader;
    std::optional<w::Bytes> bytes;  // none: no file
    // Each text must occur somewhere in the log; neither order nor extra output is checked. An
    // empty list asks only for the refusal and the unchanged maps.
    std::vector<std::string> messages;
  };
  // The filler values differ from nearly all of what the test map holds (most attributes there are
  // 0, most tiles 1), so data copied from a refused file would show up in the snapshots.
  const std::vector<uint8_t> attrs(256 * 256, 1), indices(128 * 128, 0);
  const std::vector<uint16_t> heights(131 * 131, 7), shadow(256 * 256, 3);
  const std::vector<uint8_t> tiles(258 * 258, 2);
  // SizeDelta trims or pads a well-formed file. Attributes are a 6-byte header plus 65536 bytes,
  // so -65537 leaves 5. Water is a 7-byte header plus 16384 indices, so -16385 leaves 6. With
  // three 16-bit heights and one extra byte, 16384 + 6 + 1 = 16391 remain, while the 32-bit form
  // needs 16384 + 12 = 16396. A count of 200 needs 16384 + 800 = 17184, but two 32-bit heights
  // give only 16392.
  const std::vector<Case> cases = {
      {"heights: no file",
       Reader::kHeight,
       std::nullopt,
       {"LoadRawHeightMapFile broken\\file Error\n",
        "CTerrainImpl::LoadHeightMap - broken\\file OPEN ERROR\n"}},
      {"heights: a byte short", Reader::kHeight, w::WriteHeightRaw(heights, w::SizeDelta(-1)), {}},
      {"heights: a byte over", Reader::kHeight, w::WriteHeightRaw(heights, w::SizeDelta(1)), {}},
      {"tiles: no file",
       Reader::kTile,
       std::nullopt,
       {"LoadSplatFile broken\\file Error\n", "CTerrainImpl::RAW_LoadTileMap - broken\\file OPEN ERROR\n"}},
      {"tiles: a byte short", Reader::kTile, w::WriteTileRaw(tiles, w::SizeDelta(-1)), {}},
      {"attributes: no file",
       Reader::kAttr,
       std::nullopt,
       {"CTerrainImpl::LoadAttrMap - broken\\file OPEN ERROR\n"}},
      {"attributes: five bytes",
       Reader::kAttr,
       w::WriteAttrAtr(attrs, w::SizeDelta(-65537)),
       {" CTerrainImpl::LoadAttrMap - broken\\file FILE SIZE ERROR\n"}},
      {"attributes: magic",
       Reader::kAttr,
       w::WriteAttrAtr(attrs, w::Magic(1)),
       {"CTerrainImpl::LoadAttrMap - broken\\file MAGIC NUMBER(1!=MAGIC[2634]) ERROR\n"}},
      {"attributes: width",
       Reader::kAttr,
       w::WriteAttrAtr(attrs, w::Width(255)),
       {"CTerrainImpl::LoadAttrMap - kAttrMapHeader(broken\\file).m_width(255)!=ATTRMAP_XSIZE(256)\n"}},
      {"attributes: height",
       Reader::kAttr,
       w::WriteAttrAtr(attrs, w::Height(128)),
       {"CTerrainImpl::LoadAttrMap - kAttrMapHeader(broken\\file).m_height(128)!=ATTRMAP_YSIZE(256)\n"}},
      {"attributes: a byte short",
       Reader::kAttr,
       w::WriteAttrAtr(attrs, w::SizeDelta(-1)),
       {"CTerrainImpl::LoadAttrMap - broken\\file FILE DATA SIZE(rest 65535 != need 65536) ERROR\n"}},
      {"water: no file",
       Reader::kWater,
       std::nullopt,
       {"Error\n", "CTerrainImpl::LoadWaterMap - broken\\file OPEN ERROR\n",
        "CMapOutdoor::LoadWaterMap LoadWaterMapFile(broken\\file) Failed\n"}},
      {"water: six bytes",
       Reader::kWater,
       w::WriteWaterWtr(indices, {}, w::WaterForm::kHeights16, w::SizeDelta(-16385)),
       {"CTerrainImpl::LoadWaterMap - broken\\file FILE SIZE ERROR\n",
        "LoadWaterMapFile(broken\\file) Failed"}},
      {"water: magic",
       Reader::kWater,
       w::WriteWaterWtr(indices, {5}, w::WaterForm::kHeights16, w::Magic(7)),
       {"CTerrainImpl::LoadWaterMap - broken\\file MAGIC NUMBER(7!=MAGIC[5426]) ERROR\n"}},
      {"water: width",
       Reader::kWater,
       w::WriteWaterWtr(indices, {5}, w::WaterForm::kHeights16, w::Width(64)),
       {"CTerrainImpl::LoadWaterMap - kWaterMapHeader(broken\\file).m_width(64)!=WATERMAP_XSIZE(128)\n"}},
      {"water: height",
       Reader::kWater,
       w::WriteWaterWtr(indices, {5}, w::WaterForm::kHeights16, w::Height(129)),
       {"CTerrainImpl::LoadWaterMap - kWaterMapHeader(broken\\file).m_height(129)!=WATERMAP_YSIZE(128)\n"}},
      {"water: a size of neither form",
       Reader::kWater,
       w::WriteWaterWtr(indices, {5, 6, 7}, w::WaterForm::kHeights16, w::SizeDelta(1)),
       {"CTerrainImpl::LoadWaterMap - broken\\file FILE DATA SIZE(rest 16391 != need 16396) ERROR\n"}},
      {"water: more heights counted than written",
       Reader::kWater,
       w::WriteWaterWtr(indices, {5, 6}, w::WaterForm::kHeights32, w::Count(200)),
       {"FILE DATA SIZE(rest 16392 != need 17184) ERROR\n"}},
      {"shadow: no file",
       Reader::kShadow,
       std::nullopt,
       {"LoadShadowMap broken\\file  CTerrain::LoadShadowMap - broken\\file OPEN ERROR\n"}},
      {"shadow: a byte over",
       Reader::kShadow,
       w::WriteShadowRaw(shadow, w::SizeDelta(1)),
       {" CTerrain::LoadShadowMap - broken\\file SIZE ERROR\n"}},
      {"shadow picture: no file",
       Reader::kShadowTexture,
       std::nullopt,
       {" CTerrain::LoadShadowTexture - ShadowTexture is Empty\n"}},
      {"shadow picture: not a picture",
       Reader::kShadowTexture,
       w::ToBytes("not a picture"),
       {" CTerrain::LoadShadowTexture - ShadowTexture is Empty\n"}},
      {"minimap: no file",
       Reader::kMiniMap,
       std::nullopt,
       {" CTerrain::LoadMiniMapTexture - MiniMapTexture Error\n"}},
  };

  int picture = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new load for each row, because a refused water file empties the water and a refused
    // picture drops the texture.
    CTerrain* cell = scene_.LoadCell(map_, 0, 0);
    // Without water and a shadow picture to begin with, the later checks for zero water and a null
    // texture would prove nothing.
    ASSERT_GT(cell->GetNumWater(), 0);
    ASSERT_NE(cell->GetShadowTexture(), nullptr);
    // Each picture under a name of its own: the resource manager keeps what it loaded by name.
    const bool isPicture = c.reader == Reader::kShadowTexture || c.reader == Reader::kMiniMap;
    // Rows that are not pictures share the name "file", which the expected messages spell out as
    // broken\file.
    const std::string name = isPicture ? "picture" + std::to_string(++picture) + ".dds" : "file";
    const std::string file = "broken\\" + name;
    // Clears what an earlier row left under the same name; otherwise "tiles: no file" would find
    // the heights written just before it.
    std::remove(scene_.dir().file("broken/" + name).c_str());
    if (c.bytes) scene_.dir().write("broken/" + name, std::string(c.bytes->begin(), c.bytes->end()));
    const CellSnapshot before(*cell);
    // Starts as true, so the check below passes only if the reader really answered false.
    bool read = true;
    const std::string log = CapturedLog([&] { read = Read(cell, c.reader, file.c_str()); });
    EXPECT_FALSE(read);
    for (const std::string& message : c.messages)
      EXPECT_NE(log.find(message), std::string::npos) << "missing: " << message << "\nin:\n" << log;
    const CellSnapshot after(*cell);
    EXPECT_EQ(after.heights, before.heights);
    EXPECT_EQ(after.tiles, before.tiles);
    EXPECT_EQ(after.attributes, before.attributes);
    EXPECT_EQ(after.shadow, before.shadow);
    // Water is the exception to "unchanged": the refusal must leave a count of 0 and 0xFF in all
    // 16384 squares.
    if (c.reader == Reader::kWater) {
      EXPECT_EQ(after.waterCount, 0) << "a refused water file leaves no water";
      EXPECT_EQ(after.water, std::vector<uint8_t>(128 * 128, 0xFF));
    } else {
      EXPECT_EQ(after.water, before.water);
      EXPECT_EQ(after.waterCount, before.waterCount);
    }
    // The picture loaded with the cell must be gone, not kept after the failed load.
    if (c.reader == Reader::kShadowTexture) {
      EXPECT_EQ(cell->GetShadowTexture(), nullptr);
    }
    if (c.reader == Reader::kMiniMap) {
      EXPECT_EQ(cell->GetMiniMapTexture(), nullptr);
    }
    CTerrain::Delete(cell);
  }
}

// Fills a cell with real data, returns it to the pool, takes it back and lets every load fail. Any
// value of the old map that survives then shows in the getters.
TEST_F(TerrainFilesTest, ARecycledCellWithoutFilesAnswersAClearedCell) {
  // Counted before the load, so the same number after Delete means the cell released every device
  // object it had created.
  const int before = scene_.fake().LiveObjects();
  CTerrain* first = scene_.LoadCell(map_, 0, 0);
  // These three checks prove the first cell held data. The point is the top of the bump: 1000 +
  // 640 + 256 + 400 = 2296.
  ASSERT_NE(first->GetHeight(12800, 12800), 0.0f);
  ASSERT_TRUE(first->GetTileSplatInfo().aSplat[3].bActive);
  ASSERT_NE(first->GetMiniMapTexture(), nullptr);
  CTerrain::Delete(first);
  EXPECT_EQ(scene_.fake().LiveObjects(), before)
      << "its alpha textures, water buffers and pictures go with it";

  CTerrain* cell = CTerrain::New();
  // The rest depends on this: with a different cell, no leftovers could be detected.
  ASSERT_EQ(cell, first) << "the pool hands the same cell back";
  cell->Clear();
  cell->SetCoordinate(0, 0);
  cell->SetHeightScale(0.5f);
  std::vector<bool> results;
  const std::string log = CapturedLog([&] {
    // A braced list is evaluated left to right, so the loads run in the order written.
    results = {cell->LoadWaterMap("gone\\water.wtr"),
               cell->LoadHeightMap("gone\\height.raw"),
               cell->LoadAttrMap("gone\\attr.atr"),
               cell->RAW_LoadTileMap("gone\\tile.raw"),
               cell->LoadShadowTexture("gone\\shadowmap.dds"),
               cell->LoadShadowMap("gone\\shadowmap.raw"),
               cell->LoadMiniMapTexture("gone\\minimap.dds")};
    // Runs after the failed loads, so the patch bounds checked at the end are worked out from the
    // cleared maps.
    cell->CalculateTerrainPatch();
  });
  EXPECT_EQ(results, std::vector<bool>(7, false)) << log;

  // Samples 9 x 17 points, including the far edge at 25600.
  for (int x = 0; x <= 25600; x += 3200)
    for (int y = 0; y <= 25600; y += 1600) ASSERT_EQ(cell->GetHeight(x, y), 0.0f) << x << ", " << y;
  D3DXVECTOR3 normal;
  cell->GetNormal(12800, 12800, &normal);
  EXPECT_EQ(normal, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  // Starts at 1 because cleared tiles all carry index 0, which the next check counts: 258 x 258 =
  // 66564.
  for (int i = 1; i < 256; ++i) ASSERT_FALSE(cell->GetTileSplatInfo().aSplat[i].bActive) << i;
  EXPECT_EQ(cell->GetTileSplatInfo().aTileCount[0], 258u * 258u);
  // The old map had attribute 0x01 on this square.
  EXPECT_FALSE(cell->isAttrOn(10, 20, 1));
  long height = 0;
  // Square (21, 22) lay inside the old map's deep pool, squares 20 to 23 both ways, at height
  // 3000.
  EXPECT_FALSE(cell->GetWaterHeight(21, 22, &height));
  EXPECT_EQ(cell->GetShadowMapColor(100, 100), 0xFFF8F8F8u) << "0xFFFF, the cleared shadow colour";
  EXPECT_EQ(cell->GetShadowTexture(), nullptr);
  EXPECT_EQ(cell->GetMiniMapTexture(), nullptr);
  // Walks the diagonal from patch (0, 0) to (7, 7); the old map had ground well above 0
  // throughout, so stale bounds would not be 0.
  for (uint8_t p = 0; p < 8; ++p) {
    const CTerrainPatch* patch = cell->GetTerrainPatchPtr(p, p);
    EXPECT_EQ(patch->GetMinZ(), 0.0f);
    EXPECT_EQ(patch->GetMaxZ(), 0.0f);
    EXPECT_FALSE(patch->IsWaterExist());
  }
}

}  // namespace
