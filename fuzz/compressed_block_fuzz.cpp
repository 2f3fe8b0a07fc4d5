// Arbitrary bytes as a compressed block, read without a key and with one. The block is copied
// into a buffer of exactly its length so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lzo.h"

namespace {
const unsigned int kKey[4] = {0x1A2B3C4D, 0x5E6F7081, 0x92A3B4C5, 0xD6E7F809};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CLZO* lzo = new CLZO;
  (void)lzo;
  const std::vector<unsigned char> block(data, data + size);
  for (const unsigned int* key : {static_cast<const unsigned int*>(nullptr), kKey}) {
    CLZObject object;
    if (CLZO::Instance().Decompress(object, block.data(), block.size(), key)) {
      // Every byte of the result is readable.
      volatile unsigned char sink = 0;
      for (uint32_t i = 0; i < object.GetSize(); ++i) sink = sink ^ object.GetBuffer()[i];
    }
  }
  return 0;
}
