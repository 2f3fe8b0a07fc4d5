// Seed inputs of the fuzz targets, made by code at build time (no corpus is kept in the tree): each
// target with seeds has a source here that registers its maker with NERIM_FUZZ_SEEDS(<target>), and
// its fragment names that source with SEEDS in nerim_fuzz(...). The program fuzz_seeds runs every
// maker and writes the corpora the smoke runs start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerim::fuzz {

class SeedSet {
 public:
  void Add(std::string name, std::vector<uint8_t> bytes) {
    m_seeds.emplace_back(std::move(name), std::move(bytes));
  }
  void Add(std::string name, std::string_view text) {
    Add(std::move(name), std::vector<uint8_t>(text.begin(), text.end()));
  }
  // The same input behind a prefix of bytes, for targets whose first bytes pick a mode.
  void Add(std::string name, std::vector<uint8_t> prefix, const std::vector<uint8_t>& rest) {
    prefix.insert(prefix.end(), rest.begin(), rest.end());
    Add(std::move(name), std::move(prefix));
  }

  // Inputs of one kind, named "<name> <index>".
  void AddEach(const std::string& name, const std::vector<std::vector<uint8_t>>& inputs) {
    for (size_t i = 0; i < inputs.size(); ++i) Add(name + " " + std::to_string(i), inputs[i]);
  }

  const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds() const { return m_seeds; }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> m_seeds;
};

typedef void (*TSeedMaker)(SeedSet& seeds);

// Registers the maker of one target's seeds (at static initialisation).
struct SeedRegistration {
  SeedRegistration(const char* target, TSeedMaker maker);
};

inline std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The parts one after another, as one stream.
inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace nerim::fuzz

#define NERIM_FUZZ_SEEDS(target)                                                                         \
  static void NerimFuzzSeeds_##target(nerim::fuzz::SeedSet& seeds);                                      \
  static const nerim::fuzz::SeedRegistration kNerimFuzzSeeds_##target(#target, NerimFuzzSeeds_##target); \
  static void NerimFuzzSeeds_##target(nerim::fuzz::SeedSet& seeds)
