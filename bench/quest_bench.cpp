// Cost of the quest dialogue engine, on a 256x256 headless window with the device made through
// CGraphicDevice::Create and the default font from Debian's Liberation Sans ("arial:12"):
//
// BM_DialogueTyping: a dialogue of 2000 letters with colours, delays and line breaks, typed to its end
// by UpdateEventSet at 17 ms frames and drawn every frame (RenderEventSet, 30 visible lines), against
// a plain loop that appends the same characters at the same frames to pooled text instances, colours
// them, breaks the lines at the same counts and draws the same lines. Goal: "ratio" (the median of
// the dialogue's time over the loop's) at most 1.3.
//
// BM_RegisterText: a server text of 4 KB registered (and its set cleared) against script::Group::Create
// on the same text. Goal: "ratio" at most 1.2.
//
// BM_FourDialoguesFrame: a frame of four open dialogues of 30 visible lines each (update and drawing).
// Budget: "us_per_frame" within 300 on the null driver.
//
// BM_LongTexts: what texts of a server cost the client, as the heap the engine holds after them
// ("held_mb") and the peak resident size while they are registered ("peak_mb"): a server text naming
// a loose cinematic file of 4 MiB, a hundred server texts of 64 KB, and texts of letters of the most a
// set takes, registered until the open sets take no more. Budget: each within 50 MB.
//
// BM_ConfirmWaitFrame: a frame of a dialogue in a confirm wait (its count-down printed, update and
// drawing) after the scripts gave the left-time format "%99999999d", and with the widest format kept
// ("%-99.99d"). Budget: "ms_per_frame" within 50 for both.
//
// BM_QuestsFill: the quest list filled to the 65,536 indexes a record can name (each quest begun, then
// updated as an update record does: IsQuest, a title and a counter value) against a tenth of them
// filled the same way, the list cleared untimed between. Goal: "growth" (the median of the ratios of
// the two fills' times) at most 12, about the tenfold count; "update_us", one update record's calls
// at the full list, is kept beside it.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "DefaultFont.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "Parser.h"
#include "Pool.h"
#include "PythonEventManager.h"
#include "PythonQuest.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "support/BenchGraphics.h"
#include "support/FramePairs.h"

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 256;
constexpr int kFrameMs = 17;
constexpr int kVisibleLines = 30;

uint32_t g_ms = 1;
uint32_t BenchClock() {
  return g_ms;
}

// 2000 letters in words, a colour and its end every 50 letters, a delay and its end every 200, a line
// break every 100 (with the 30-letter breaks between).
std::string TypedDialogue(int letters) {
  std::string text;
  for (int i = 0; i < letters; ++i) {
    if (i % 50 == 0) text += i % 100 == 0 ? "[COLOR r;1|g;0.5|b;0]" : "[/COLOR]";
    if (i % 200 == 0) text += i % 400 == 0 ? "[DELAY value;5]" : "[/DELAY]";
    if (i % 100 == 99) text += "[ENTER]";
    text += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + i % 26);
  }
  return text;
}

// A text of about bytes bytes as a server sends it: sentences, colours, buttons, a question.
std::string ServerText(size_t bytes) {
  std::string text;
  while (text.size() < bytes)
    text +=
        "The keeper looks at you.[ENTER][COLOR256 r;255|g;200|b;0]Bring me five wolf pelts[/COLOR256]"
        "[DELAY value;10] and I will[/DELAY] reward you.[NEXT][WAIT][QUESTION 1;Yes|2;No]\n";
  return text;
}

class QuestBench {
 public:
  ~QuestBench() {
    events_.reset();
    DefaultFont_Cleanup();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.InstallFonts() || !gfx_.CreateDevice(kSize, kSize, "NerimQuestBench")) return false;
    gfx_.CreatePacks();
    gfx_.CreateResources();
    ELTimer_SetTimeSource(BenchClock);
    timer_ = std::make_unique<CTimer>();
    DefaultFont_Startup();
    DefaultFont_SetName("arial:12");
    CResource* font = DefaultFont_GetResource();
    if (!font || !font->IsType(CGraphicText::Type())) return gfx_.Fail("no default font");
    font_ = static_cast<CGraphicText*>(font);
    events_ = std::make_unique<CPythonEventManager>();
    Step();
    return true;
  }

  static QuestBench* Get() {
    static QuestBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

  void Step() {
    g_ms += kFrameMs;
    timer_->Advance();
  }
  CPythonEventManager& events() { return *events_; }
  CGraphicText* font() const { return font_; }

 private:
  BenchGraphics gfx_;
  std::unique_ptr<CTimer> timer_;
  CGraphicText* font_ = nullptr;
  std::unique_ptr<CPythonEventManager> events_;
};

void Interface() {
  CGraphicBase::SetOrtho2D(kSize, kSize, 1000);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
  CScreen::Identity();
  CStateManager::Instance().SetRenderState(D3DRS_ZENABLE, FALSE);
  CStateManager::Instance().SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

// What the engine typed in each frame of the dialogue: the characters and where the lines broke.
struct TypedFrame {
  std::string letters;         // typed this frame, in order
  std::vector<size_t> breaks;  // after how many of them a line broke
};

// The dialogue typed by the engine; the frames it took, recorded when record is not null.
int TypeDialogue(QuestBench& bench, const std::string& text, std::vector<TypedFrame>* record) {
  CPythonEventManager& events = bench.events();
  const int index = events.RegisterEventSetFromString(text);
  events.SetEventSetWidth(index, 200);
  events.SetVisibleLineCount(index, kVisibleLines);
  int frames = 0;
  while (!events.IsWait(index)) {
    bench.Step();
    CPythonEventManager::SEventSet* set = events.GetEventSet(index);
    const size_t linesBefore = set->ScriptTextLineList.size();
    const std::string before = set->strCurrentLine;
    CScreen::Begin();
    Interface();
    events.UpdateEventSet(index, 10, 10);
    events.RenderEventSet(index);
    CScreen::End();
    if (record) {
      // Letters typed: the rest of the line before, the finished lines after it, the current text.
      TypedFrame frame;
      std::string typed;
      auto line = set->ScriptTextLineList.begin();
      std::advance(line, static_cast<std::ptrdiff_t>(linesBefore));
      bool first = true;
      for (; line != set->ScriptTextLineList.end(); ++line) {
        const std::string& value = line->pInstance->GetValueStringReference();
        typed += first ? value.substr(before.size()) : value;
        first = false;
        frame.breaks.push_back(typed.size());
      }
      typed += first ? set->strCurrentLine.substr(before.size()) : set->strCurrentLine;
      frame.letters = typed;
      record->push_back(frame);
    }
    ++frames;
  }
  glFinish();
  events.ClearEventSeti(index);
  return frames;
}

// The same characters appended to pooled text instances at the same frames, the lines broken at the
// same counts, and the first 30 lines drawn every frame.
void TypePlain(QuestBench& bench, CDynamicPool<CGraphicTextInstance>& pool,
               const std::vector<TypedFrame>& frames) {
  std::list<CGraphicTextInstance*> lines;
  std::string current;
  auto newLine = [&] {
    CGraphicTextInstance* line = pool.Alloc();
    line->SetTextPointer(bench.font());
    line->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    line->SetValue("");
    line->SetPosition(10.0f, 10.0f + 16.0f * static_cast<float>(lines.size()));
    lines.push_back(line);
    current.clear();
  };
  newLine();
  for (const TypedFrame& frame : frames) {
    bench.Step();
    size_t at = 0;
    for (size_t end : frame.breaks) {
      for (; at < end; ++at) {
        current += frame.letters[at];
        lines.back()->SetValueString(current);
        lines.back()->SetColor(1.0f, 0.5f, 0.0f, 1.0f);
      }
      newLine();
    }
    for (; at < frame.letters.size(); ++at) {
      current += frame.letters[at];
      lines.back()->SetValueString(current);
      lines.back()->SetColor(1.0f, 0.5f, 0.0f, 1.0f);
    }
    CScreen::Begin();
    Interface();
    int i = 0;
    for (CGraphicTextInstance* line : lines) {
      if (i++ >= kVisibleLines) break;
      line->Update();
      line->Render();
    }
    CScreen::End();
  }
  glFinish();
  for (CGraphicTextInstance* line : lines) pool.Free(line);
}

void BM_DialogueTyping(benchmark::State& state) {
  QuestBench* bench = QuestBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  const std::string text = TypedDialogue(2000);
  std::vector<TypedFrame> frames;
  TypeDialogue(*bench, text, &frames);
  CDynamicPool<CGraphicTextInstance> pool;
  TypePlain(*bench, pool, frames);
  size_t letters = 0;
  for (const TypedFrame& frame : frames) letters += frame.letters.size();
  if (letters != 2000) state.SkipWithError("the dialogue did not type 2000 letters");

  const FramePairTimes times = TimeFramePairs(
      state, [&] { TypeDialogue(*bench, text, nullptr); }, [&] { TypePlain(*bench, pool, frames); });
  ReportFramePairs(state, times, "dialogue_ms", "plain_ms");
  state.counters["frames"] = static_cast<double>(frames.size());
  state.SetLabel(std::string(kDriverLabel) + "; goal: ratio <= 1.3");
}
BENCHMARK(BM_DialogueTyping)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RegisterText(benchmark::State& state) {
  QuestBench* bench = QuestBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  const std::string text = ServerText(4096);
  CPythonEventManager& events = bench->events();
  script::Group group;
  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        const int index = events.RegisterEventSetFromString(text);
        events.ClearEventSeti(index);
      },
      [&] { benchmark::DoNotOptimize(group.Create(text)); });
  ReportFramePairs(state, times, "register_ms", "parse_ms");
  state.SetLabel(std::string(kDriverLabel) + "; goal: ratio <= 1.2");
}
BENCHMARK(BM_RegisterText)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_FourDialoguesFrame(benchmark::State& state) {
  QuestBench* bench = QuestBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  CPythonEventManager& events = bench->events();
  std::string full;
  for (int line = 0; line < 40; ++line) full += "A line of the dialogue, nearly full[ENTER]";
  std::vector<int> sets;
  for (int i = 0; i < 4; ++i) {
    const int index = events.RegisterEventSetFromString(full + "[WAIT]");
    events.SetEventSetWidth(index, 200);
    events.SetVisibleLineCount(index, kVisibleLines);
    events.AllProcessEventSet(index);
    sets.push_back(index);
  }
  auto frame = [&] {
    bench->Step();
    CScreen::Begin();
    Interface();
    for (int index : sets) {
      events.UpdateEventSet(index, 10, 10);
      events.RenderEventSet(index);
    }
    CScreen::End();
    glFinish();
  };
  frame();
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    frame();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  for (int index : sets) events.ClearEventSeti(index);
  state.counters["us_per_frame"] = 1e6 * seconds / static_cast<double>(state.iterations());
  state.SetLabel(std::string(kDriverLabel) + "; budget: us_per_frame <= 300");
}
BENCHMARK(BM_FourDialoguesFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when it cannot be read.
size_t ProcessStatus(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size())) * 1024;
  return 0;
}

// Starts the peak resident size again from the current one.
void ResetPeakResidentSize() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct MemoryCost {
  double heldMb = 0;
  double peakMb = 0;
  int sets = 0;  // the sets registered
};

// What registering costs: the heap still held after it and the peak resident size above the start.
MemoryCost Measure(CPythonEventManager& events, const std::function<void()>& registers) {
  events.Destroy();
  malloc_trim(0);
  const size_t heap = HeapInUse();
  ResetPeakResidentSize();
  const size_t resident = ProcessStatus("VmRSS");
  registers();
  MemoryCost cost;
  cost.heldMb = (static_cast<double>(HeapInUse()) - static_cast<double>(heap)) / (1024.0 * 1024.0);
  cost.peakMb =
      (static_cast<double>(ProcessStatus("VmHWM")) - static_cast<double>(resident)) / (1024.0 * 1024.0);
  for (size_t i = 0; i < events.GetSlotCount(); ++i)
    cost.sets += events.GetEventSet(static_cast<int>(i)) ? 1 : 0;
  events.Destroy();
  return cost;
}

void BM_LongTexts(benchmark::State& state) {
  QuestBench* bench = QuestBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  CPythonEventManager& events = bench->events();
  std::filesystem::create_directories("cinema");
  std::ofstream("cinema/long.txt", std::ios::binary) << std::string(4 << 20, 'a');
  const std::string longest(CPythonEventManager::MAX_SCRIPT_BYTES, 'a');
  const std::string server64k(64 * 1024, 'a');
  const std::function<void()> kinds[] = {
      [&] { events.RegisterEventSetFromString("[RUN_CINEMA value;cinema/long.txt]"); },
      [&] {
        for (int i = 0; i < 100; ++i) events.RegisterEventSetFromString(server64k);
      },
      [&] {
        for (int i = 0; i < 100 && events.RegisterEventSetFromString(longest) != -1; ++i) {
        }
      },
  };
  MemoryCost costs[3];
  for (auto _ : state)
    for (int i = 0; i < 3; ++i) costs[i] = Measure(events, kinds[i]);
  const char* const names[] = {"cinema_4mib", "hundred_64kb", "open_sets_full"};
  for (int i = 0; i < 3; ++i) {
    state.counters[std::string(names[i]) + "_held_mb"] = costs[i].heldMb;
    state.counters[std::string(names[i]) + "_peak_mb"] = costs[i].peakMb;
    state.counters[std::string(names[i]) + "_sets"] = costs[i].sets;
  }
  state.SetLabel("budget: each within 50 MB");
}
BENCHMARK(BM_LongTexts)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ConfirmWaitFrame(benchmark::State& state) {
  QuestBench* bench = QuestBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  CPythonEventManager& events = bench->events();
  const int index = events.RegisterEventSetFromString("Sure?[CONFIRM_WAIT timeout;60]");
  events.SetEventSetWidth(index, 200);
  events.AllProcessEventSet(index);
  const auto frameMs = [&](const char* format) {
    events.SetLeftTimeString(format);
    double seconds = 0;
    constexpr int kFrames = 20;
    for (int frame = 0; frame < kFrames; ++frame) {
      const auto t0 = Clock::now();
      bench->Step();
      CScreen::Begin();
      Interface();
      events.UpdateEventSet(index, 10, 10);
      events.RenderEventSet(index);
      CScreen::End();
      glFinish();
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    return 1e3 * seconds / kFrames;
  };
  double wide = 0, widest = 0;
  for (auto _ : state) {
    wide = frameMs("%99999999d");
    widest = frameMs("%-99.99d");
  }
  events.ClearEventSeti(index);
  state.counters["wide_format_ms_per_frame"] = wide;
  state.counters["widest_kept_ms_per_frame"] = widest;
  state.SetLabel(std::string(kDriverLabel) + "; budget: ms_per_frame <= 50");
}
BENCHMARK(BM_ConfirmWaitFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QuestsFill(benchmark::State& state) {
  CPythonQuest quests;
  constexpr DWORD kAll = 65536;
  constexpr DWORD kTenth = kAll / 10;
  const auto update = [&quests](DWORD index, int value) {
    if (!quests.IsQuest(index)) quests.MakeQuest(index);
    quests.SetQuestTitle(index, "The wolves of the pass");
    quests.SetQuestCounterValue(index, value);
  };
  const auto fill = [&](DWORD count) {
    const auto t0 = Clock::now();
    for (DWORD index = 0; index < count; ++index) {
      CPythonQuest::SQuestInstance quest;
      quest.dwIndex = index;
      quest.strTitle = "Hunt";
      quests.RegisterQuestInstance(quest);
      update(index, 1);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios;
  double all = 0, tenth = 0, updates = 0;
  constexpr int kUpdates = 1000;
  for (auto _ : state) {
    quests.Clear();
    const double a = fill(kAll);
    const auto t0 = Clock::now();
    for (int i = 0; i < kUpdates; ++i) update(static_cast<DWORD>(i) * 65, i);
    updates += std::chrono::duration<double>(Clock::now() - t0).count();
    if (quests.GetQuestCount() != static_cast<int>(kAll)) state.SkipWithError("a quest is missing");
    quests.Clear();
    const double b = fill(kTenth);
    all += a;
    tenth += b;
    if (b > 0) ratios.push_back(a / b);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["growth"] = MedianRatio(std::move(ratios));
  state.counters["goal_growth"] = 12;
  state.counters["all_ms"] = 1e3 * all / iterations;
  state.counters["tenth_ms"] = 1e3 * tenth / iterations;
  state.counters["update_us"] = 1e6 * updates / (iterations * kUpdates);
}
BENCHMARK(BM_QuestsFill)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace nerim::bench
