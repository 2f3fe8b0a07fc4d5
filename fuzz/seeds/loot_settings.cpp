// Loot settings inputs: every category a dictionary with every key (the whole block read), one
// category missing, and categories of the wrong type.
#include "FuzzSeeds.h"

namespace {

// A category dictionary with every key: "onoff" 1, the four levels, a list of count elements.
std::vector<uint8_t> FullCategory(uint8_t count) {
  std::vector<uint8_t> bytes = {2};
  for (int key = 0; key < 5; ++key) bytes.insert(bytes.end(), {1, 0, static_cast<uint8_t>(key + 1)});
  bytes.insert(bytes.end(), {1, 7, count, 0});
  for (uint8_t i = 0; i < count; ++i) bytes.insert(bytes.end(), {0, static_cast<uint8_t>(i & 1)});
  return bytes;
}

}  // namespace

NERIM_FUZZ_SEEDS(loot_settings_fuzz) {
  const uint8_t kCounts[] = {5, 5, 5, 10, 6, 2, 2, 3, 3, 3, 4, 6, 8, 0};
  std::vector<uint8_t> all;
  for (uint8_t count : kCounts) {
    const std::vector<uint8_t> category = FullCategory(count);
    all.insert(all.end(), category.begin(), category.end());
  }
  seeds.Add("every category", all);
  std::vector<uint8_t> missing = all;
  missing.back() = 0;  // the list of "event" ends early
  seeds.Add("a short input", missing);
  seeds.Add("categories not dictionaries", std::vector<uint8_t>(14, 1));
  seeds.Add("empty", std::vector<uint8_t>{});
}
