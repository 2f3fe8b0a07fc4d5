// The guild mark image over arbitrary bytes: the first byte picks the road. Even: the rest is an image
// file handed to Load (a header of any size, any format stb_image reads); a load that fails leaves the
// pixels as they were, one that succeeds holds a 512 x 512 image with every block's record in bounds.
// Odd: the rest is a run of received blocks, each {block byte, 16-bit size, bytes}, handed to
// SaveBlockFromCompressedData; a refused block changes nothing, a taken one keeps a record no longer
// than a block may be.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "GuildMarkImage.h"
#include "ZibarPlatformIOS.h"
#include "lzo.h"

namespace {

struct MarkImageFuzzWorld {
  std::unique_ptr<CLZO> lzo = std::make_unique<CLZO>();
  std::unique_ptr<CGuildMarkImage> image = std::make_unique<CGuildMarkImage>();
  std::vector<uint8_t> before;

  MarkImageFuzzWorld() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nerim-mark-image-fuzz";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    NerimIOS_SetDataPath(dir.c_str());
  }

  // The pixels and the block records as they are now.
  void Remember() {
    const BYTE* pixels = image->GetPixels();
    before.assign(pixels, pixels + CGuildMarkImage::WIDTH * CGuildMarkImage::HEIGHT * 4);
  }
  bool Unchanged() const { return std::memcmp(before.data(), image->GetPixels(), before.size()) == 0; }
  void CheckRecords() const {
    for (DWORD b = 0; b < CGuildMarkImage::BLOCK_TOTAL_COUNT; ++b)
      if (image->GetBlock(b).sizeCompBuf > CGuildMarkImage::BLOCK_COMPRESSED_MAX_SIZE) std::abort();
  }
};

MarkImageFuzzWorld& GetMarkImageFuzzWorld() {
  static MarkImageFuzzWorld* world = new MarkImageFuzzWorld;
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (2u << 20)) return 0;
  MarkImageFuzzWorld& world = GetMarkImageFuzzWorld();
  world.Remember();
  if ((data[0] & 1) == 0) {
    std::ofstream("atlas.img", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!world.image->Load("atlas.img") && !world.Unchanged()) std::abort();
  } else {
    size_t at = 1;
    while (size - at >= 3) {
      const DWORD block = data[at];
      const size_t declared = data[at + 1] | (data[at + 2] << 8);
      at += 3;
      const size_t length = declared < size - at ? declared : size - at;
      // A copy of its own, so that a read past the block's bytes is seen.
      const std::vector<uint8_t> bytes(data + at, data + at + length);
      at += length;
      if (!world.image->SaveBlockFromCompressedData(block, bytes.data(), DWORD(bytes.size())) &&
          !world.Unchanged())
        std::abort();
      world.Remember();
    }
  }
  world.CheckRecords();
  return 0;
}
