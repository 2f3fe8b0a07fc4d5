// Two frames timed back to back in every iteration of a benchmark, under the same load: the median
// of their ratios is a goal's figure, the ratio of the totals is kept beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace nerim::bench {

struct FramePairTimes {
  double first = 0, second = 0;  // summed seconds of each side
  double median = 0;             // first over second, the median over the iterations
  double Total() const { return second > 0 ? first / second : 0; }
};

// The median of the ratios (the upper one of an even count), 0 for none.
inline double MedianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

template <typename First, typename Second>
FramePairTimes TimeFramePairs(benchmark::State& state, First first, Second second) {
  using Clock = std::chrono::steady_clock;
  FramePairTimes times;
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    first();
    const auto t1 = Clock::now();
    second();
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count(),
                 b = std::chrono::duration<double>(t2 - t1).count();
    times.first += a;
    times.second += b;
    if (b > 0) ratios.push_back(a / b);
  }
  times.median = MedianRatio(std::move(ratios));
  return times;
}

// "ratio" and "ratio_total", and each side's milliseconds per iteration under its own name.
inline void ReportFramePairs(benchmark::State& state, const FramePairTimes& times, const std::string& firstMs,
                             const std::string& secondMs) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters[firstMs] = 1e3 * times.first / iterations;
  state.counters[secondMs] = 1e3 * times.second / iterations;
}

}  // namespace nerim::bench
