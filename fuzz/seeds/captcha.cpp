// Captcha pictures: a small PNG as Base64 text (whole, wrapped in lines, with foreign bytes and a
// pad in the middle), and pictures the target encodes itself (PNG, TGA, BMP, JPEG).
#include "FuzzSeeds.h"
#include "writers/ImageWriters.h"
#include "writers/UiArtwork.h"

NERIM_FUZZ_SEEDS(captcha_fuzz) {
  using namespace nerim::test;
  const RgbaImage picture = QuadrantImage(12, 6, 0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u);
  const std::vector<uint8_t> png = WritePng(picture);
  const std::string text = Base64Text(png);
  seeds.Add("png text", std::string(1, '\0') + text);
  std::string wrapped;
  for (size_t i = 0; i < text.size(); i += 64) wrapped += text.substr(i, 64) + "\r\n";
  seeds.Add("png text in lines", std::string(1, '\0') + wrapped);
  seeds.Add("foreign bytes and a pad", std::string(1, '\0') + "iVBOR*w0K\nGgo=AAAA");
  seeds.Add("no picture", std::string(1, '\0') + "bm90IGEgcGljdHVyZQ==");
  seeds.Add("png bytes", {1}, png);
  seeds.Add("png bytes in lines", {3}, png);
  seeds.Add("tga bytes", {1}, WriteTga(picture));
  seeds.Add("bmp bytes", {1}, WriteBmp(picture));
  seeds.Add("jpeg bytes", {1}, WriteJpeg(picture, 80));
}
