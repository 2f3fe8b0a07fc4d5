// The header probe behind app.GetImageInfo: an image file's size read from disk by the texture
// loader's own checked reader, so a file the loader refuses before decoding (a JPEG Huffman table
// listing more codes than the decoder's table holds, a PNG chunk past the end of the file) has no
// size here either.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageInfo.h"
#include "TempDir.h"
#include "writers/ImageWriters.h"

namespace {

using nerim::test::SolidImage;

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Where a marker (0xFF, code) starts, or 0.
size_t Marker(const std::vector<uint8_t>& file, uint8_t code) {
  for (size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == code) return i;
  return 0;
}

TEST(ImageInfoTest, SizesComeFromTheLoadersCheckedReader) {
  nerim::test::TempDir dir;
  const std::vector<uint8_t> jpeg = nerim::test::WriteJpeg(SolidImage(16, 8, 0xFF336699u), 80);
  std::vector<uint8_t> overlong = jpeg;
  const size_t dht = Marker(overlong, 0xC4);
  ASSERT_NE(dht, 0u) << "the writer's JPEG has a Huffman table";
  for (size_t k = 0; k < 16; ++k) overlong[dht + 5 + k] = 17;  // 272 codes in the first table
  std::vector<uint8_t> png = nerim::test::WritePng(SolidImage(5, 3, 0xFF00FF00u));
  std::vector<uint8_t> longChunk = png;
  longChunk[33] = 0x60;  // the first chunk after the header (IHDR: 8 + 25 bytes) claims 1.6 GB

  struct Case {
    const char* name;
    std::string bytes;
    bool known;
    int width, height;
  };
  const Case kCases[] = {
      {"JPEG", Bytes(jpeg), true, 16, 8},
      {"JPEG with 272 codes in a Huffman table", Bytes(overlong), false, 0, 0},
      {"PNG", Bytes(png), true, 5, 3},
      {"PNG with a chunk longer than the file", Bytes(longChunk), false, 0, 0},
      {"TGA", Bytes(nerim::test::WriteTga(SolidImage(7, 2, 0xFF0000FFu))), true, 7, 2},
      {"BMP", Bytes(nerim::test::WriteBmp(SolidImage(3, 9, 0xFFFFFFFFu))), true, 3, 9},
      {"text", "not an image", false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dir.write("image", c.bytes);
    int width = -1, height = -1;
    EXPECT_EQ(GetImageFileInfo(dir.file("image").c_str(), &width, &height), c.known);
    EXPECT_EQ(width, c.known ? c.width : -1) << "untouched when unknown";
    EXPECT_EQ(height, c.known ? c.height : -1);
  }
  int width = -1, height = -1;
  EXPECT_FALSE(GetImageFileInfo(dir.file("missing.png").c_str(), &width, &height));
  EXPECT_FALSE(GetImageFileInfo(nullptr, &width, &height));
  EXPECT_FALSE(GetImageFileInfo("", &width, &height));
  EXPECT_EQ(width, -1);
}

}  // namespace
