// The path resolver on a data tree of 20,000 files. The engine asks for the same mis-cased paths
// again and again, so a cached mis-cased lookup must stay within 3x of a plain stat of the
// correctly-cased path. Each benchmark times that stat over the same files in the same run and
// reports our time over it as "vs_stat" (the reported time is ours alone: manual time).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDirs = 20;
constexpr int kFilesPerDir = 1000;
constexpr int kBatch = 256;

// The generated tree, the working directory while the benchmarks run.
struct Tree {
  nerim::test::TempDir dir;
  std::string previousCwd;
  std::vector<std::string> stored;    // as on disk: Data/Dir07/Item00123.Txt
  std::vector<std::string> misCased;  // as the engine asks: d:\DATA\dir07\ITEM00123.txt

  Tree() {
    previousCwd = std::filesystem::current_path().string();
    for (int d = 0; d < kDirs; ++d) {
      char dirName[32];
      std::snprintf(dirName, sizeof(dirName), "Data/Dir%02d", d);
      std::filesystem::create_directories(dir.file(dirName));
      for (int f = 0; f < kFilesPerDir; ++f) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s/Item%05d.Txt", dirName, d * kFilesPerDir + f);
        std::FILE* file = std::fopen(dir.file(name).c_str(), "wb");
        if (file != nullptr) std::fclose(file);
        stored.push_back(name);
        std::snprintf(name, sizeof(name), "d:\\DATA\\dir%02d\\ITEM%05d.txt", d, d * kFilesPerDir + f);
        misCased.push_back(name);
      }
    }
    if (chdir(dir.path().c_str()) != 0) std::perror("chdir");
    // Fill the cache once, as the first frames of the game do.
    for (const std::string& path : misCased) zibar::ResolvePath(path.c_str(), false);
  }
  ~Tree() {
    if (chdir(previousCwd.c_str()) != 0) std::perror("chdir");
  }
};

Tree& SharedTree() {
  static Tree tree;
  return tree;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Times `ours` over a batch of the asked paths and the stat baseline over the stored ones.
template <typename Ours>
void RunAgainstStat(benchmark::State& state, const std::vector<std::string>& asked, Ours ours) {
  Tree& tree = SharedTree();
  const size_t count = tree.stored.size();
  size_t next = 0;
  double oursTotal = 0;
  double baselineTotal = 0;
  struct stat st;
  for (auto _ : state) {
    const size_t first = next;
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      benchmark::DoNotOptimize(stat(tree.stored[(first + i) % count].c_str(), &st));
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) ours(asked[(first + i) % count]);
    auto t2 = Clock::now();
    next = (first + kBatch * 7919) % count;  // wander over the whole tree
    baselineTotal += Seconds(t1 - t0);
    oursTotal += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["vs_stat"] = baselineTotal > 0 ? oursTotal / baselineTotal : 0;
}

// The goal: a path seen before in another case, answered from the cache.
void BM_ResolveCachedMisCased(benchmark::State& state) {
  Tree& tree = SharedTree();
  RunAgainstStat(state, tree.misCased, [](const std::string& path) {
    std::string resolved = zibar::ResolvePath(path.c_str(), false);
    benchmark::DoNotOptimize(resolved.data());
  });
}
BENCHMARK(BM_ResolveCachedMisCased)->UseManualTime();

// A path that exists as written: one stat and the normalising copy.
void BM_ResolveExact(benchmark::State& state) {
  Tree& tree = SharedTree();
  RunAgainstStat(state, tree.stored, [](const std::string& path) {
    std::string resolved = zibar::ResolvePath(path.c_str(), false);
    benchmark::DoNotOptimize(resolved.data());
  });
}
BENCHMARK(BM_ResolveExact)->UseManualTime();

}  // namespace
