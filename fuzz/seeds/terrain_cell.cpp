// Cells for terrain_cell_fuzz (terrain_cell_input.h): every file at its right size from a short chunk
// (a row of heights, a row of tiles of three textures, the headers of the attribute and water
// files), the water in both height forms, and files a byte off their sizes; with texture sets of
// good and bad counts.
#include <algorithm>

#include "FuzzSeeds.h"
#include "terrain_cell_input.h"
#include "writers/WorldFileWriters.h"

namespace {

namespace input = nerim::fuzz::terrain;
namespace w = nerim::test::world;

std::vector<uint8_t> Head(const std::vector<uint8_t>& file, size_t bytes) {
  return std::vector<uint8_t>(file.begin(), file.begin() + std::min(bytes, file.size()));
}

std::vector<uint8_t> Cell(int waterCount, bool wide, int sizeDelta, const std::string& textureSet) {
  std::vector<uint16_t> heights(131);
  for (int i = 0; i < 131; ++i) heights[size_t(i)] = uint16_t(1000 + 13 * i);
  std::vector<uint8_t> tiles(258);
  for (int i = 0; i < 258; ++i) tiles[size_t(i)] = uint8_t(1 + (i / 40) % 3);
  const std::vector<uint8_t> attrs(256, 1);
  std::vector<uint8_t> indices(128, 0xFF);
  for (int i = 0; i < 128; i += 3) indices[size_t(i)] = uint8_t(i % (waterCount + 1));
  std::vector<int32_t> levels;
  for (int i = 0; i < waterCount; ++i) levels.push_back(1200 + 300 * i);
  const std::vector<uint16_t> shadow(256, 0x4210);

  const std::vector<uint8_t> water = w::WriteWaterWtr(
      std::vector<uint8_t>(128 * 128, 0), levels, wide ? w::WaterForm::kHeights32 : w::WaterForm::kHeights16);
  std::vector<uint8_t> waterChunk = Head(water, 7);
  waterChunk.insert(waterChunk.end(), indices.begin(), indices.end());
  const std::vector<uint8_t> chunks[input::kFiles] = {w::WriteHeightRaw(heights), w::WriteTileRaw(tiles),
                                                      Head(w::WriteAttrAtr(attrs), 6 + 256), waterChunk,
                                                      w::WriteShadowRaw(shadow)};
  const uint32_t sizes[input::kFiles] = {
      uint32_t(34322 + sizeDelta), uint32_t(66564 + sizeDelta), uint32_t(65542 + sizeDelta),
      uint32_t(16391 + (wide ? 4 : 2) * waterCount + sizeDelta), uint32_t(131072 + sizeDelta)};
  return input::Join(chunks, sizes, textureSet);
}

}  // namespace

NERIM_FUZZ_SEEDS(terrain_cell_fuzz) {
  w::TextureSetFile three = w::TextureSetOf(
      {w::TextureSetEntry("a.png"), w::TextureSetEntry("b.png"), w::TextureSetEntry("c.dds")});
  const std::string set = w::WriteTextureSet(three);
  seeds.Add("a cell with 16-bit water", Cell(3, false, 0, set));
  seeds.Add("a cell with 32-bit water", Cell(2, true, 0, set));
  seeds.Add("every file a byte long", Cell(1, false, 1, set));
  seeds.Add("every file a byte short", Cell(1, true, -1, set));
  three.textureCount = "255";
  seeds.Add("a set of 255", Cell(0, false, 0, w::WriteTextureSet(three)));
  seeds.Add("no texture set", Cell(4, false, 0, ""));
}
