// Server commands and the Game phase's chat and combat records, each against a plain loop measured
// in the same run:
// - SplitToken over a million command lines vs a plain split on spaces into the same vector of
//   strings (the lines hold no quotes, so both give the same tokens). Goal: <= 1.5x.
// - A Game-phase burst of 1,000 mixed packets (notices, money point changes, affects, drop lists)
//   to a game window whose methods only pass, vs the same script calls with the same argument
//   tuples made straight from C++ through PyCallClassMemberFunc: the decoding and dispatch over the
//   interpreter's own cost. Goal: <= 1.5x.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FramePairs.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "PythonLauncher.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"
#include "Timer.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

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

uint32_t g_engineMs = 100000;
uint32_t EngineClock() {
  return g_engineMs;
}

// One burst: the packets, and the calls the game window gets for them.
struct Burst {
  nerim::test::net::Bytes bytes;
  struct Call {
    int kind;  // 0 notice, 1 money, 2 affect, 3 drop list
    int a, b, c, d;
    std::string text;
  };
  std::vector<Call> calls;
};

Burst MakeBurst() {
  namespace packet = nerim::test::net::packet;
  Burst burst;
  for (int i = 0; i < 1000; ++i) {
    nerim::test::net::Bytes p;
    switch (i % 4) {
      case 0: {
        const std::string text = "notice " + std::to_string(i);
        p = packet::Chat(2, 0, text);
        burst.calls.push_back({0, 0, 0, 0, 0, text});
        break;
      }
      case 1:
        p = packet::PointChange(1, 11, 100 + i, 50000);
        burst.calls.push_back({1, 100 + i, 0, 0, 0, ""});
        break;
      case 2:
        p = packet::AffectAdd(200 + i, 3, i, 0, 60, 0);
        burst.calls.push_back({2, 200 + i, 3, i, 60, ""});
        break;
      default:
        p = packet::TargetInfo(101 + i, {{11, 1}, {12, 2}});
        burst.calls.push_back({3, 101 + i, 11, 12, 0, ""});
        break;
    }
    burst.bytes.insert(burst.bytes.end(), p.begin(), p.end());
  }
  return burst;
}

void BM_GamePhaseBurst(benchmark::State& state) {
  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  CPythonLauncher host;
  if (!host.Create("vorn.python")) {
    state.SkipWithError("no interpreter");
    return;
  }
  const std::string code =
      "class Game(object):\n"
      "    def BINARY_SetTipMessage(self, text): pass\n"
      "    def OnPickMoney(self, amount): pass\n"
      "    def BINARY_NEW_AddAffect(self, type, point, value, duration): pass\n"
      "    def BINARY_ClearTargetMonsterDropInfo(self, race): pass\n"
      "    def BINARY_AddTargetMonsterDropInfo(self, race, vnum, count): pass\n"
      "    def RefreshStatus(self): pass\n"
      "GAME = Game()\n";
  host.RunMemoryTextFile("burst.py", code.size(), code.data());
  PyObject* window = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "GAME");
  if (!window) {
    state.SkipWithError("no window");
    return;
  }

  ELTimer_SetTimeSource(EngineClock);
  {
    CTimer timer;
    nerim::test::net::RecordingPlayer player;
    player.record = false;
    player.mainVID = 1;
    player.hasMainActor = true;
    nerim::test::net::FedGameStream stream;
    stream.SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window);
    stream.SetGamePhase();
    const Burst burst = MakeBurst();
    const auto drain = [&] {
      size_t at = 0;
      while (at < burst.bytes.size() || stream.GetRecvBufferSize() > 0) {
        at += stream.Feed(burst.bytes.data() + at, burst.bytes.size() - at);
        stream.GamePhase();
      }
    };
    drain();  // what is made once (the method lookups' caches, the receive buffer) is not counted
    const auto times = nerim::bench::TimeFramePairs(
        state,
        [&] {
          g_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
          drain();
        },
        [&] {
          // The same calls: the money changes raise the status refresh, served once a burst.
          for (const Burst::Call& c : burst.calls) {
            switch (c.kind) {
              case 0:
                PyCallClassMemberFunc(window, "BINARY_SetTipMessage",
                                      ZibarPy_BuildValue("(s)", c.text.c_str()));
                break;
              case 1:
                PyCallClassMemberFunc(window, "OnPickMoney",
                                      ZibarPy_BuildValue("(L)", static_cast<long long>(c.a)));
                break;
              case 2:
                PyCallClassMemberFunc(window, "BINARY_NEW_AddAffect",
                                      ZibarPy_BuildValue("(iiii)", c.a, c.b, c.c, c.d));
                break;
              default:
                PyCallClassMemberFunc(window, "BINARY_ClearTargetMonsterDropInfo",
                                      ZibarPy_BuildValue("(i)", c.a));
                PyCallClassMemberFunc(window, "BINARY_AddTargetMonsterDropInfo",
                                      ZibarPy_BuildValue("(iii)", c.a, c.b, 1));
                PyCallClassMemberFunc(window, "BINARY_AddTargetMonsterDropInfo",
                                      ZibarPy_BuildValue("(iii)", c.a, c.c, 2));
                break;
            }
          }
          PyCallClassMemberFunc(window, "RefreshStatus", nullptr);
        });
    state.counters["ratio"] = times.median;
    state.counters["ratio_total"] = times.Total();
    state.counters["goal"] = 1.5;
    stream.ReleaseScriptObjects();
  }
  ELTimer_SetTimeSource(nullptr);
}
BENCHMARK(BM_GamePhaseBurst)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
