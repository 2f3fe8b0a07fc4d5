// The DDS header walk of the top-level drop and the decoder's mip-level count: sizes, counts,
// flags and layouts from the file's header, checked against its length. The first input byte
// picks the file's path (interface or not) and whether the DDS magic comes before the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GraphicImageTexture.h"

namespace {

const char* const kPaths[] = {"d:\\ymir work\\tree\\bark.dds", "ui\\icon.dds", "map\\a1\\atlas.dds",
                              "locale\\tr\\x.dds"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* path = kPaths[data[0] % (sizeof kPaths / sizeof kPaths[0])];
  std::vector<uint8_t> bytes;
  if (data[0] & 0x4) bytes = {'D', 'D', 'S', ' '};
  bytes.insert(bytes.end(), data + 1, data + size);
  const uint8_t* file = bytes.data();
  const size_t fileSize = bytes.size();

  std::vector<uint8_t> reduced;
  if (CGraphicImageTexture::DropTopMipLevel(path, file, fileSize, &reduced)) {
    // The copy keeps the header and drops a non-empty top level that was there.
    if (reduced.size() < 128 || reduced.size() >= fileSize) std::abort();
    if (std::memcmp(reduced.data(), file, 8) != 0) std::abort();
    if (std::memcmp(reduced.data() + 128, file + (fileSize - reduced.size()) + 128, reduced.size() - 128) !=
        0)
      std::abort();
  }
  for (int quality = 0; quality < 3; ++quality)
    (void)CGraphicImageTexture::DecoderMipLevels(quality, file, fileSize);
  return 0;
}
