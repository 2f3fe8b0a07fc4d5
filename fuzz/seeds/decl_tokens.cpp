// Vertex-shader declarations as the engine writes them: a stream, its registers, a skip and
// constants, then the end token (little-endian tokens).
#include <initializer_list>

#include "FuzzSeeds.h"

namespace {

std::vector<uint8_t> Tokens(std::initializer_list<uint32_t> tokens) {
  std::vector<uint8_t> out;
  for (const uint32_t t : tokens) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t >> (8 * i)));
  }
  return out;
}

// Token words: type in the top three bits (1 stream, 2 stream data, 4 constants, 7 end).
constexpr uint32_t kStream0 = 0x20000000u;
constexpr uint32_t kStream1 = 0x20000001u;
constexpr uint32_t kPositionFloat3 = 0x40020000u;  // register 0
constexpr uint32_t kNormalFloat3 = 0x40020003u;    // register 3
constexpr uint32_t kDiffuseColor = 0x40040005u;    // register 5, D3DCOLOR
constexpr uint32_t kTexFloat2 = 0x40010007u;       // register 7
constexpr uint32_t kSkip2 = 0x50020000u;
constexpr uint32_t kConst0x1 = 0x82000000u;  // one constant at address 0, four words follow
constexpr uint32_t kEnd = 0xFFFFFFFFu;

}  // namespace

NERIM_FUZZ_SEEDS(decl_tokens_fuzz) {
  seeds.Add("one stream",
            Tokens({kStream0, kPositionFloat3, kNormalFloat3, kDiffuseColor, kTexFloat2, kEnd}));
  seeds.Add("two streams and a skip",
            Tokens({kStream0, kPositionFloat3, kSkip2, kStream1, kTexFloat2, kEnd}));
  seeds.Add("constants",
            Tokens({kConst0x1, 0x3F800000u, 0, 0, 0x3F800000u, kStream0, kPositionFloat3, kEnd}));
}
