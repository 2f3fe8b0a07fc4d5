// Loot settings inputs: every category a dictionary with every key (the whole block read), one
// category missing, categories of the wrong type, and values that change the settings while they
// are read.
#include <iterator>

#include "FuzzSeeds.h"

namespace {

// A value that changes the settings while it is read: the script object's action and category.
struct Meddling {
  uint8_t action;    // 0 drops the category, 1 empties the settings, 2 empties its list,
                     // 3 replaces its list, 4 empties the category
  uint8_t category;  // its place in the table of categories
};

// A category dictionary with every key: "onoff" 1 (or a meddler), the four levels, a tuple of count
// elements; a meddled category's is a list (its elements held outside the interpreter's small-object
// pools, so a read of a freed one is seen), the first element a meddler when asked.
std::vector<uint8_t> FullCategory(uint8_t count, const Meddling* onoff = nullptr,
                                  const Meddling* first = nullptr) {
  std::vector<uint8_t> bytes = {2};
  for (int key = 0; key < 5; ++key) {
    if (key == 0 && onoff) {
      bytes.insert(bytes.end(), {1, 8, onoff->action, onoff->category});
    } else {
      bytes.insert(bytes.end(), {1, 0, static_cast<uint8_t>(key + 1)});
    }
  }
  bytes.insert(bytes.end(), {1, 7, count, static_cast<uint8_t>(onoff || first ? 1 : 0)});
  for (uint8_t i = 0; i < count; ++i) {
    if (i == 0 && first) {
      bytes.insert(bytes.end(), {8, first->action, first->category});
    } else {
      bytes.insert(bytes.end(), {0, static_cast<uint8_t>(i & 1)});
    }
  }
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
  struct Meddled {
    const char* name;
    size_t category;  // the category that holds the meddler
    Meddling meddling;
    bool inList;
  };
  const Meddled kMeddled[] = {
      {"a switch that drops its own category", 0, {0, 0}, false},
      {"a switch that empties the settings", 1, {1, 0}, false},
      {"a selection that empties its list", 5, {2, 5}, true},
      {"a selection that replaces its list", 3, {3, 3}, true},
      {"a selection that empties its category", 0, {4, 0}, true},
  };
  for (const Meddled& m : kMeddled) {
    std::vector<uint8_t> meddled;
    for (size_t i = 0; i < std::size(kCounts); ++i) {
      const bool here = i == m.category;
      const std::vector<uint8_t> category = FullCategory(
          kCounts[i], here && !m.inList ? &m.meddling : nullptr, here && m.inList ? &m.meddling : nullptr);
      meddled.insert(meddled.end(), category.begin(), category.end());
    }
    seeds.Add(m.name, meddled);
  }
  seeds.Add("empty", std::vector<uint8_t>{});
}
