// Decompressing a 64 KiB compressed block through CLZO, against calling lzo1x_decompress_safe
// directly on the same LZO1X bytes in the same loop. Each benchmark reports its own time (manual
// time) and the ratio over that baseline as "vs_lzo_direct" (1.0 = as cheap as the raw call).
// The XTEA layer is measured on its own: the encrypted block through CLZO and tea_decrypt alone.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lzo.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kSize = 64 * 1024;
const unsigned int kKey[4] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Table-like bytes: fixed text fields between varying numbers, the kind of data blocks carry.
std::vector<unsigned char> MakeData() {
  std::vector<unsigned char> data(kSize);
  uint32_t state = 12345;
  for (size_t i = 0; i < kSize; ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t field = i % 37;
    data[i] = field < 8 ? static_cast<unsigned char>(state >> 24)
                        : static_cast<unsigned char>("record-of-table:"[field % 16]);
  }
  return data;
}

void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

struct Blocks {
  std::vector<unsigned char> data;
  std::vector<unsigned char> lzoData;
  std::vector<unsigned char> plain;
  std::vector<unsigned char> encrypted;
};

const Blocks& GetBlocks() {
  static const Blocks blocks = [] {
    Blocks b;
    b.data = MakeData();
    lzo_init();
    std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
    b.lzoData.resize(kSize + kSize / 16 + 64 + 3);
    lzo_uint len = b.lzoData.size();
    lzo1x_999_compress(b.data.data(), kSize, b.lzoData.data(), &len, work.data());
    b.lzoData.resize(len);

    std::vector<unsigned char> region(4 + len + 8);
    Put32(region, 0, CLZO::kFourCC);
    std::memcpy(region.data() + 4, b.lzoData.data(), len);

    b.plain.assign(16, 0);
    Put32(b.plain, 0, CLZO::kFourCC);
    Put32(b.plain, 8, static_cast<uint32_t>(len));
    Put32(b.plain, 12, kSize);
    b.plain.insert(b.plain.end(), region.begin(), region.begin() + 4 + static_cast<std::ptrdiff_t>(len));

    const int encSize = tea_encrypt(region.data(), region.data(), kKey, static_cast<int>(4 + len));
    b.encrypted = b.plain;
    b.encrypted.resize(16);
    Put32(b.encrypted, 4, static_cast<uint32_t>(encSize));
    b.encrypted.insert(b.encrypted.end(), region.begin(), region.begin() + encSize);
    return b;
  }();
  return blocks;
}

// One decompression through CLZO (object made and released, as the table loaders do).
bool ThroughClzo(const std::vector<unsigned char>& block, const unsigned int* key) {
  CLZObject object;
  const bool ok = CLZO::Instance().Decompress(object, block.data(), block.size(), key);
  benchmark::DoNotOptimize(object.GetBuffer());
  return ok && object.GetSize() == kSize;
}

void RunAgainstDirect(benchmark::State& state, const std::vector<unsigned char>& block,
                      const unsigned int* key) {
  const Blocks& b = GetBlocks();
  CLZO lzo;
  std::vector<unsigned char> out(kSize);
  double ours = 0;
  double baseline = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    lzo_uint outLen = kSize;
    const int ret = lzo1x_decompress_safe(b.lzoData.data(), b.lzoData.size(), out.data(), &outLen, nullptr);
    benchmark::DoNotOptimize(out.data());
    const auto t1 = Clock::now();
    const bool ok = ThroughClzo(block, key);
    const auto t2 = Clock::now();
    if (ret != LZO_E_OK || outLen != kSize || !ok) {
      state.SkipWithError("decompression failed");
      break;
    }
    baseline += Seconds(t1 - t0);
    ours += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  state.counters["vs_lzo_direct"] = baseline > 0 ? ours / baseline : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void BM_ClzoPlain64K(benchmark::State& state) {
  RunAgainstDirect(state, GetBlocks().plain, nullptr);
}
BENCHMARK(BM_ClzoPlain64K)->UseManualTime();

void BM_ClzoXtea64K(benchmark::State& state) {
  RunAgainstDirect(state, GetBlocks().encrypted, kKey);
}
BENCHMARK(BM_ClzoXtea64K)->UseManualTime();

// The XTEA layer alone over the same encrypted region.
void BM_TeaDecryptRegion(benchmark::State& state) {
  const Blocks& b = GetBlocks();
  const int encSize = static_cast<int>(b.encrypted.size() - 16);
  std::vector<unsigned char> out(static_cast<size_t>(encSize));
  for (auto _ : state) {
    tea_decrypt(out.data(), b.encrypted.data() + 16, kKey, encSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * encSize);
}
BENCHMARK(BM_TeaDecryptRegion);

}  // namespace
