// Seeds of mark_image_fuzz: atlases as TGA and PNG, one of a wrong size and one with a forged header
// (the even road); an atlas's blocks, damaged ones and one longer than a block may be (the odd road).
#include "FuzzSeeds.h"
#include "writers/GuildMarkWriters.h"

NERIM_FUZZ_SEEDS(mark_image_fuzz) {
  namespace marks = nerim::test::marks;
  const nerim::test::RgbaImage atlas = marks::MarkAtlas({0, 131, 1279});
  seeds.Add("tga", {0}, nerim::test::WriteTga(atlas));
  seeds.Add("png", {0}, nerim::test::WritePng(atlas));
  seeds.Add("256 x 256", {0}, nerim::test::WriteTga(marks::MarkAtlas({0}, 256, 256)));
  std::vector<uint8_t> forged = nerim::test::WriteTga(marks::MarkAtlas({0}, 16, 12));
  forged[12] = forged[13] = forged[14] = forged[15] = 0x30;
  seeds.Add("forged header", {0}, forged);

  auto record = [](std::vector<uint8_t>& out, uint8_t block, const std::vector<uint8_t>& bytes) {
    out.push_back(block);
    out.push_back(uint8_t(bytes.size()));
    out.push_back(uint8_t(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
  };
  std::vector<uint8_t> blocks = {1};
  for (int b : {0, 4, 79}) record(blocks, uint8_t(b), marks::AtlasBlock(atlas, b).compressed);
  record(blocks, 80, marks::AtlasBlock(atlas, 0).compressed);
  seeds.Add("blocks", blocks);
  std::vector<uint8_t> damaged = {1};
  record(damaged, 4, marks::TruncatedBlock(atlas, 4));
  record(damaged, 5, marks::ShortBlock());
  record(damaged, 6, std::vector<uint8_t>(100, 0xFF));
  std::vector<uint8_t> raw;
  record(damaged, 79, marks::OversizedBlock(&raw));
  seeds.Add("damaged blocks", damaged);
}
