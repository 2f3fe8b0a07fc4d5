// The archive reader over a generated archive set.
//
// BM_PlovReadAll reads every entry (LZ4, AES-256/CFB, XXH32) through the C interface that the pack
// manager calls, and in each iteration also runs the same three stages by hand (decrypt, decompress,
// hash) over the same stored bytes held in memory. "vs_stages" is our throughput over theirs; the goal
// is at least 0.8. The set is 32 MiB of uncompressed data by default; --pack_mib=256 gives the full
// size.
//
// BM_PlovExists asks for names in archives of 1k, 10k and 100k entries; BM_PlovExistsSpread runs the
// three in each iteration and reports the slowest rate over the fastest as "spread" (goal: at most 2).
#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <lz4.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PlovFS.h"
#include "TempDir.h"
#include "writers/PlovArchiveWriter.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

size_t g_setMiB = 32;

// Table- and model-like content: fixed-width records with a few varying fields and some noise,
// which LZ4 shrinks to roughly a third.
Bytes GameLikeBytes(size_t size, uint32_t seed) {
  Bytes data(size);
  std::mt19937 random(seed);
  for (size_t i = 0; i < size; ++i) {
    const size_t field = i % 48;
    if (field < 10) {
      data[i] = static_cast<uint8_t>(random());
    } else if (field < 20) {
      data[i] = static_cast<uint8_t>((i / 48) & 0x3F);
    } else {
      data[i] = static_cast<uint8_t>("vnum;name;type;subtype;weight;size;"[field % 35]);
    }
  }
  return data;
}

using FsHandle = std::unique_ptr<void, void (*)(void*)>;

struct StoredEntry {
  Bytes stored;  // encrypted bytes as in the archive
  uint32_t size = 0;
  uint32_t checksum = 0;
};

// Eight archives whose entries (4 KiB to 1 MiB) add up to the set size.
struct ReadSet {
  nerim::test::TempDir dir;
  FsHandle fs{PlovFS_Create(), PlovFS_Destroy};
  std::vector<std::string> names;
  std::vector<StoredEntry> entries;
  uint64_t totalBytes = 0;

  ReadSet() {
    constexpr int kArchives = 8;
    const uint64_t target = uint64_t{g_setMiB} << 20;
    std::mt19937 random(1234);
    std::vector<nerim::test::PlovArchiveWriter> writers(kArchives);
    for (int i = 0; totalBytes < target; ++i) {
      const size_t size = std::min<uint64_t>(size_t{4096} << (random() % 9), target - totalBytes);
      Bytes data = GameLikeBytes(size, static_cast<uint32_t>(i));
      char name[96];
      std::snprintf(name, sizeof name, "d:/data/monster/set%03d/model_%05d.gr2", i % 97, i);
      names.push_back(name);
      StoredEntry entry;
      entry.size = static_cast<uint32_t>(size);
      entry.checksum = nerim::test::PlovChecksum(data.data(), data.size());
      entry.stored = nerim::test::PlovEncrypt(nerim::test::DefaultPlovKey(), nerim::test::DefaultPlovIv(),
                                              nerim::test::PlovCompressLz4(data));
      entries.push_back(std::move(entry));
      writers[i % kArchives].Add(name, std::move(data), nerim::test::PlovStorage::kLz4);
      totalBytes += size;
    }
    for (int a = 0; a < kArchives; ++a) {
      const std::string path = dir.file("pack" + std::to_string(a) + ".plov");
      if (!writers[a].WriteTo(path) || PlovFS_LoadA(fs.get(), path.c_str()) != 0) std::abort();
    }
  }
};

ReadSet& Reads() {
  static ReadSet* set = new ReadSet;
  return *set;
}

// The three stages alone: decrypt a copy of the stored bytes, decompress, hash.
uint64_t RunStages(const ReadSet& set, Bytes& scratch, Bytes& output) {
  uint64_t bytes = 0;
  const auto& key = nerim::test::DefaultPlovKey();
  const auto& iv = nerim::test::DefaultPlovIv();
  for (const StoredEntry& e : set.entries) {
    scratch.resize(e.stored.size());
    output.resize(e.size);
    CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption cipher(key.data(), key.size(), iv.data(), iv.size());
    cipher.ProcessData(scratch.data(), e.stored.data(), e.stored.size());
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(scratch.data()),
                                      reinterpret_cast<char*>(output.data()),
                                      static_cast<int>(scratch.size()), static_cast<int>(e.size));
    if (n != static_cast<int>(e.size) || XXH32(output.data(), e.size, 0x7E93F1A2u) != e.checksum)
      std::abort();
    bytes += e.size;
  }
  return bytes;
}

uint64_t RunPlov(const ReadSet& set) {
  uint64_t bytes = 0;
  for (const std::string& name : set.names) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (PlovFS_GetAllocatedA(set.fs.get(), name.c_str(), &buffer, &size) != 0) std::abort();
    benchmark::DoNotOptimize(buffer);
    delete[] buffer;
    bytes += size;
  }
  return bytes;
}

void BM_PlovReadAll(benchmark::State& state) {
  ReadSet& set = Reads();
  Bytes scratch;
  Bytes output;
  double plovSeconds = 0;
  double stagesSeconds = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunStages(set, scratch, output);
    const auto t1 = Clock::now();
    bytes += RunPlov(set);
    const auto t2 = Clock::now();
    const double plov = std::chrono::duration<double>(t2 - t1).count();
    stagesSeconds += std::chrono::duration<double>(t1 - t0).count();
    plovSeconds += plov;
    state.SetIterationTime(plov);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["set_MiB"] = static_cast<double>(set.totalBytes) / (1 << 20);
  state.counters["entries"] = static_cast<double>(set.names.size());
  state.counters["plov_MiBps"] = static_cast<double>(bytes) / (1 << 20) / plovSeconds;
  state.counters["stages_MiBps"] = static_cast<double>(bytes) / (1 << 20) / stagesSeconds;
  state.counters["vs_stages"] = stagesSeconds / plovSeconds;
}
BENCHMARK(BM_PlovReadAll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One archive of n small entries. The names are asked in the order they were stored, one in four
// missing; they lie back to back in one buffer, so reading them costs the same at every archive size
// and the rates compare the tables alone (the hashes still hit the table at random places).
struct LookupSet {
  nerim::test::TempDir dir;
  FsHandle fs{PlovFS_Create(), PlovFS_Destroy};
  std::vector<char> text;
  std::vector<uint32_t> queries;  // offsets into text

  explicit LookupSet(int n) {
    nerim::test::PlovArchiveWriter writer;
    auto ask = [&](const std::string& name) {
      queries.push_back(static_cast<uint32_t>(text.size()));
      text.insert(text.end(), name.c_str(), name.c_str() + name.size() + 1);
    };
    for (int i = 0; i < n; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "d:/data/item/icon/set%03d/item_%06d.tga", i % 211, i);
      writer.Add(name, Bytes(16, static_cast<uint8_t>(i)));
      ask(name);
      if (i % 3 == 0) ask(std::string(name) + ".missing");
    }
    const std::string path = dir.file("lookup.plov");
    if (!writer.WriteTo(path) || PlovFS_LoadA(fs.get(), path.c_str()) != 0) std::abort();
  }
};

LookupSet& Lookups(int n) {
  static LookupSet* sets[3] = {};
  const int slot = n == 1000 ? 0 : n == 10000 ? 1 : 2;
  if (sets[slot] == nullptr) sets[slot] = new LookupSet(n);
  return *sets[slot];
}

constexpr size_t kLookupBatch = 100000;

// Rate of lookups (per second) over one batch.
double RunLookups(const LookupSet& set, size_t& cursor) {
  int found = 0;
  const auto t0 = Clock::now();
  for (size_t i = 0; i < kLookupBatch; ++i) {
    found += PlovFS_ExistsA(set.fs.get(), set.text.data() + set.queries[cursor]) == 0;
    if (++cursor == set.queries.size()) cursor = 0;
  }
  benchmark::DoNotOptimize(found);
  return kLookupBatch / std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PlovExists(benchmark::State& state) {
  const LookupSet& set = Lookups(static_cast<int>(state.range(0)));
  size_t cursor = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    RunLookups(set, cursor);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kLookupBatch));
}
BENCHMARK(BM_PlovExists)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlovExistsSpread(benchmark::State& state) {
  const LookupSet* sets[3] = {&Lookups(1000), &Lookups(10000), &Lookups(100000)};
  size_t cursors[3] = {};
  double rates[3] = {};
  for (auto _ : state) {
    for (int s = 0; s < 3; ++s) rates[s] += RunLookups(*sets[s], cursors[s]);
  }
  const double fastest = *std::max_element(rates, rates + 3);
  const double slowest = *std::min_element(rates, rates + 3);
  state.counters["per_s_1k"] = rates[0] / static_cast<double>(state.iterations());
  state.counters["per_s_10k"] = rates[1] / static_cast<double>(state.iterations());
  state.counters["per_s_100k"] = rates[2] / static_cast<double>(state.iterations());
  state.counters["spread"] = fastest / slowest;
}
BENCHMARK(BM_PlovExistsSpread)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// --pack_mib=N sets the size of the read set (default 32, the goal's full size is 256).
int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--pack_mib=", 11) == 0) {
      g_setMiB = std::max<size_t>(1, std::strtoul(argv[i] + 11, nullptr, 10));
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
