// Lookup of an already-loaded resource by a mixed-case path, 100,000 resources loaded, against the
// floor of any such lookup: one CRC-32 of the same path plus one hash-map find.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Resource.h"
#include "ResourceManager.h"
#include "Utils.h"

namespace {

constexpr int kResources = 100000;

class BenchImage : public CResource {
 public:
  explicit BenchImage(const char* path) : CResource(path) {}
  static CResource* New(const char* path) { return new BenchImage(path); }

 protected:
  bool OnLoad(int, const void*) override { return true; }  // no pack manager: every file is "missing"
  void OnClear() override {}
  bool OnIsEmpty() const override { return false; }
  bool OnIsType(int type) override { return CResource::OnIsType(type); }
};

std::vector<std::string> MakePaths() {
  std::vector<std::string> paths;
  paths.reserve(kResources);
  for (int i = 0; i < kResources; ++i)
    paths.push_back("D:/Vorn Work/UI/Game/Item/Icon_" + std::to_string(i) + ".DDS");
  std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
  return paths;
}

void BM_LoadedLookup(benchmark::State& state) {
  CResourceManager manager;
  manager.RegisterResourceNewFunctionPointer("dds", BenchImage::New);
  const std::vector<std::string> paths = MakePaths();
  std::unordered_map<uint32_t, CResource*> plain;
  plain.reserve(kResources);
  for (const std::string& p : paths) {
    CResource* r = manager.GetResourcePointer(p.c_str());
    r->AddReference();
    plain.emplace(GetCRC32(p.c_str(), p.size()), r);
  }
  // Looked up in another order than they were made.
  std::vector<const char*> order;
  for (size_t i = 0; i < paths.size(); ++i) order.push_back(paths[(i * 7919) % paths.size()].c_str());

  using Clock = std::chrono::steady_clock;
  Clock::duration managerTime{}, baseTime{};
  int64_t lookups = 0;
  size_t at = 0;
  constexpr size_t kBlock = 4096;
  for (auto _ : state) {
    // Alternating blocks so both sides see the same machine state.
    const size_t begin = at;
    auto t0 = Clock::now();
    for (size_t i = 0; i < kBlock; ++i) {
      benchmark::DoNotOptimize(manager.GetResourcePointer(order[(begin + i) % order.size()]));
    }
    auto t1 = Clock::now();
    for (size_t i = 0; i < kBlock; ++i) {
      const char* p = order[(begin + i) % order.size()];
      auto it = plain.find(GetCRC32(p, std::strlen(p)));
      benchmark::DoNotOptimize(it);
    }
    auto t2 = Clock::now();
    managerTime += t1 - t0;
    baseTime += t2 - t1;
    at = (begin + kBlock) % order.size();
    lookups += kBlock;
  }
  const double managerNs = std::chrono::duration<double, std::nano>(managerTime).count() / lookups;
  const double baseNs = std::chrono::duration<double, std::nano>(baseTime).count() / lookups;
  state.counters["manager_ns"] = managerNs;
  state.counters["crc_find_ns"] = baseNs;
  state.counters["ratio"] = managerNs / baseNs;  // goal: at most 3
  state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_LoadedLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
