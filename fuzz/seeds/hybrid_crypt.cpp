// The server's hybrid-crypt streams, built here byte by byte: records for the two classic packs the
// target registers and for a pack it does not know, behind the target's selector byte.
#include <string>

#include "FuzzSeeds.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The pack name hash: over the file name without directories.
uint32_t PackHash(const std::string& fileName) {
  uint32_t hash = 0;
  for (const char c : fileName) hash = (hash * 16777619u) ^ static_cast<uint8_t>(c);
  return hash;
}

std::vector<uint8_t> KeyBlock(uint32_t count, uint8_t fill) {
  std::vector<uint8_t> block;
  Put32(block, count);
  for (uint32_t i = 0; i < count; ++i) {
    Put32(block, 100 + i % 2);  // ids repeat: a later entry replaces an earlier one
    block.insert(block.end(), 32, static_cast<uint8_t>(fill + i));
  }
  return block;
}

std::vector<uint8_t> DataBlock(uint32_t id, const std::string& data) {
  std::vector<uint8_t> block;
  Put32(block, id);
  block.push_back(static_cast<uint8_t>(data.size()));
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

}  // namespace

NERIM_FUZZ_SEEDS(hybrid_crypt_fuzz) {
  const uint32_t kPacks[] = {PackHash("alpha.vpk"), PackHash("beta.vpk"), PackHash("unknown.vpk")};

  std::vector<uint8_t> keys;
  Put32(keys, 3);
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> block = KeyBlock(static_cast<uint32_t>(i + 1), static_cast<uint8_t>(16 * i));
    Put32(keys, static_cast<uint32_t>(block.size() + 4));
    Put32(keys, kPacks[i]);
    keys.insert(keys.end(), block.begin(), block.end());
  }
  seeds.Add("key-info stream", {0}, keys);

  std::vector<uint8_t> sdb;
  Put32(sdb, 3);
  for (int i = 0; i < 3; ++i) {
    Put32(sdb, kPacks[i]);
    const std::vector<uint8_t> block = DataBlock(7 + i, std::string(static_cast<size_t>(5 * i), 'd'));
    sdb.insert(sdb.end(), block.begin(), block.end());
  }
  seeds.Add("supplementary stream", {1}, sdb);

  seeds.Add("key-info block", {2}, KeyBlock(2, 0x40));
  seeds.Add("supplementary block", {3}, DataBlock(9, "block data"));
}
