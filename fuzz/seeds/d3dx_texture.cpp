// Image files from the test writers, each behind the target's request byte: DDS in plain and block
// layouts with and without mip maps, PNG, TGA, BMP and JPEG.
#include "FuzzSeeds.h"
#include "writers/ImageWriters.h"

using namespace nerim::test;

NERIM_FUZZ_SEEDS(d3dx_texture_fuzz) {
  const RgbaImage quad = QuadrantImage(8, 8, 0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0x00FFFFFFu);
  const RgbaImage odd = QuadrantImage(5, 3, 0xFF102030u, 0xFF405060u, 0x80708090u, 0xFFA0B0C0u);
  // Request bytes: default format and size; then another format, a colour key, point filter, one
  // level and a forced size.
  const uint8_t kDefault = 0x00;
  const uint8_t kMixed = 0x01 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80;

  struct Dds {
    const char* name;
    DdsLayout layout;
    bool mips;
  };
  const Dds kDds[] = {
      {"dds a8r8g8b8 mips", DdsLayout::A8R8G8B8, true},
      {"dds r5g6b5", DdsLayout::R5G6B5, false},
      {"dds l8", DdsLayout::L8, false},
      {"dds a8l8", DdsLayout::A8L8, false},
      {"dds dxt1 mips", DdsLayout::DXT1, true},
      {"dds dxt3", DdsLayout::DXT3, false},
      {"dds dxt5 mips", DdsLayout::DXT5, true},
  };
  for (const Dds& d : kDds) {
    const std::vector<RgbaImage> levels = d.mips ? MipChain(quad) : std::vector<RgbaImage>{quad};
    const std::vector<uint8_t> file = WriteDds(d.layout, levels);
    seeds.Add(d.name, {kDefault}, file);
    seeds.Add(std::string(d.name) + " mixed request", {kMixed}, file);
  }
  seeds.Add("png rgba", {kDefault}, WritePng(quad, 4));
  seeds.Add("png grey odd size", {kMixed}, WritePng(odd, 1));
  seeds.Add("tga rgba", {kDefault}, WriteTga(quad, 4));
  seeds.Add("tga rgb odd size", {kMixed}, WriteTga(odd, 3));
  seeds.Add("bmp", {kDefault}, WriteBmp(odd, 3));
  seeds.Add("jpeg", {kDefault}, WriteJpeg(quad, 80));
}
