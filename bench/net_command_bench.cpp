// Server commands and the Game phase's chat and combat records, each against a plain loop measured
// in the same run:
// - SplitToken over a million command lines vs a plain split on spaces into the same vector of
//   strings (the lines hold no quotes, so both give the same tokens). Goal: <= 1.5x.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "FramePairs.h"
#include "PythonNetworkStream.h"

namespace {

constexpr int kLines = 1000000;

const std::vector<std::string>& CommandLines() {
  static const std::vector<std::string> lines = [] {
    const char* const kMix[] = {
        "cube r_list 7 x abc", "StoneDetect 5 1 90", "messenger_auth Ana",   "quit",
        "ObserverCount 12",    "cube info 1 2 3",    "  setblockmode   3  ", "StartStaminaConsume 5 100",
    };
    std::vector<std::string> out;
    out.reserve(kLines);
    for (int i = 0; i < kLines; ++i) out.emplace_back(kMix[i % 8]);
    return out;
  }();
  return lines;
}

// The baseline: tokens between runs of spaces.
void PlainSplit(const char* line, std::vector<std::string>* tokens) {
  tokens->clear();
  const char* p = line;
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, ' ');
    if (!end) end = p + std::strlen(p);
    tokens->emplace_back(p, static_cast<size_t>(end - p));
    p = end;
  }
}

void BM_SplitToken(benchmark::State& state) {
  const std::vector<std::string>& lines = CommandLines();
  std::vector<std::string> tokens;
  std::vector<std::string> plainTokens;
  size_t count = 0, plainCount = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        for (const std::string& line : lines) {
          SplitToken(line.c_str(), &tokens, " ");
          count += tokens.size();
        }
        benchmark::DoNotOptimize(tokens);
      },
      [&] {
        for (const std::string& line : lines) {
          PlainSplit(line.c_str(), &plainTokens);
          plainCount += plainTokens.size();
        }
        benchmark::DoNotOptimize(plainTokens);
      });
  if (count != plainCount) state.SkipWithError("the splits disagree");
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["goal"] = 1.5;
}
BENCHMARK(BM_SplitToken)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
