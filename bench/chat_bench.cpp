// Cost of the chat model, on a 256x256 headless window with the device made through
// CGraphicDevice::Create, the chat font from Debian's Liberation Sans ("arial:19"), the flag art of
// the tests' writers in an archive:
//
// BM_ChatBoardsFrame: a frame of two boards over a full history (300 lines, each with a country and
// an empire flag): a view board of 8 lines all fading and a log board of 20, Update and Render of
// both. Against it, the same text and flag instances placed, coloured, updated and drawn from a
// plain loop. Goal: "ratio" (the boards' frame over the loop's, the median) at most 1.2; the budget:
// "boards_us_per_frame" within 200 on the null driver; "allocations_per_frame" 0.
//
// BM_AppendChat: a line appended into a full history with both boards, against a plain loop that
// takes a pooled text instance, sets its text and font, pushes it on a deque and returns the oldest.
// Goal: "ratio" at most 1.3.
//
// BM_WhisperAppend: a line appended to a whisper window of 300 lines, against one multi-line text
// instance laid out with a new text. Goal: "ratio" at most 1.3.
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; chat_bench_mesa keeps
// the Mesa figures beside.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "BadgeNotificationManager.h"
#include "DefaultFont.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "PythonChat.h"
#include "PythonSystem.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "Whisper.h"
#include "characters/CharacterDoubles.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/FramePairs.h"
#include "writers/ChatWriters.h"
#include "writers/HudArtwork.h"

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 256;
constexpr DWORD kViewBoard = 0;
constexpr DWORD kLogBoard = 1;
constexpr int kViewLines = 8;
constexpr int kLogLines = 20;
// Heights that arrange exactly 8 and 20 lines of step 24 (12 + (k - 1) x 24 below height + 24).
constexpr int kViewHeight = 170;
constexpr int kLogHeight = 460;
constexpr int kAppendsPerIteration = 32;

std::string LineText(int i) {
  return "Aylin: line " + std::to_string(i) + " of the chat, a little longer than most";
}

// The device, the resources, the chat with its two boards over a full history, made once.
class ChatBench {
 public:
  ~ChatBench() {
    if (chat_) chat_->Destroy();
    chat_.reset();
    DefaultFont_Cleanup();
    if (font_) font_->Release();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.InstallFonts() || !gfx_.CreateDevice(kSize, kSize, "NerimChatBench")) return false;
    std::vector<test::ArtFile> art = test::CountryFlagArt();
    for (test::ArtFile& file : test::ChatEmpireArt()) art.push_back(std::move(file));
    if (!test::WriteUiArtworkArchive(gfx_.dir().file("chat.ipk"), art)) return gfx_.Fail("no artwork");
    if (!gfx_.CreatePacks().RegisterPack(gfx_.dir().file("chat.ipk").c_str(), "")) return gfx_.Fail("no archive");
    gfx_.CreateResources();
    timer_ = std::make_unique<CTimer>();
    system_ = std::make_unique<CPythonSystem>();
    system_->SetShowCountryFlag(true);
    system_->SetShowEmpireFlag(true);
    DefaultFont_Startup();
    DefaultFont_SetName("arial:12");
    CResource* font = gfx_.resources().GetResourceManager().GetResourcePointer("arial:19.fnt");
    if (!font || !font->IsType(CGraphicText::Type())) return gfx_.Fail("no chat font");
    font_ = static_cast<CGraphicText*>(font);
    font_->AddReference();

    chat_ = std::make_unique<CPythonChat>();
    application_.globalTime = 100.0f;
    for (DWORD set : {kViewBoard, kLogBoard}) chat_->CreateChatSet(set);
    chat_->SetPosition(kViewBoard, 10, 240);
    chat_->SetHeight(kViewBoard, kViewHeight);
    chat_->SetPosition(kLogBoard, 120, 240);
    chat_->SetHeight(kLogBoard, kLogHeight);
    chat_->SetBoardState(kLogBoard, CPythonChat::BOARD_STATE_LOG);
    for (int i = 0; i < CPythonChat::CHAT_LINE_MAX_NUM; ++i) chat_->AppendChat(0, LineText(i).c_str(), 0, 1, "tr");
    if (chat_->GetHistory().size() != CPythonChat::CHAT_LINE_MAX_NUM || !chat_->GetHistory()[0]->pCountryFlag)
      return gfx_.Fail("history");
    // Every line older than 5 seconds: each view board line fades.
    application_.globalTime = 110.0f;
    chat_->UpdateMousePos(-100, -100);
    Arrange();
    return true;
  }

  // The boards arranged anew, the view board's lines opaque again.
  void Arrange() {
    chat_->ArrangeShowingChat(kViewBoard);
    chat_->ArrangeShowingChat(kLogBoard);
    for (CPythonChat::SChatLine* line : chat_->GetChatSet(kViewBoard)->m_ShowingChatLineList)
      line->GetColorRef(kViewBoard).a = 1.0f;
  }

  static ChatBench* Get() {
    static ChatBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

  CPythonChat& chat() { return *chat_; }
  CGraphicText* font() const { return font_; }

 private:
  BenchGraphics gfx_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CPythonSystem> system_;
  test::characters::ApplicationDouble application_;
  CGraphicText* font_ = nullptr;
  std::unique_ptr<CPythonChat> chat_;
};

// The interface pass's states, set once per frame on both sides.
void Interface() {
  CGraphicBase::SetOrtho2D(kSize, kSize, 1000);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
  CScreen::Identity();
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_ZENABLE, FALSE);
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

void BoardsFrame(CPythonChat& chat) {
  CScreen::Begin();
  Interface();
  for (DWORD set : {kViewBoard, kLogBoard}) {
    chat.Update(set);
    chat.Render(set);
  }
  CScreen::End();
  glFinish();
}

// The same lines' instances placed, coloured, updated and drawn by hand.
void PlainFrame(const std::vector<CPythonChat::SChatLine*>& lines) {
  CScreen::Begin();
  Interface();
  float y = 10.0f;
  for (CPythonChat::SChatLine* line : lines) {
    line->pCountryFlag->SetPosition(10.0f, y);
    line->pEmpireFlag->SetPosition(31.0f, y);
    line->Instance.SetPosition(52.0f, y, 0.0f);
    line->Instance.SetColor(0xE6FFFFFF);
    line->Instance.Update();
    line->Instance.Render();
    line->pCountryFlag->Render();
    line->pEmpireFlag->Render();
    y += 8.0f;
  }
  CScreen::End();
  glFinish();
}

void BM_ChatBoardsFrame(benchmark::State& state) {
  ChatBench* bench = ChatBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device, font or artwork");
    return;
  }
  CPythonChat& chat = bench->chat();
  std::vector<CPythonChat::SChatLine*> lines;
  for (DWORD set : {kViewBoard, kLogBoard})
    for (CPythonChat::SChatLine* line : chat.GetChatSet(set)->m_ShowingChatLineList) lines.push_back(line);
  if (lines.size() != kViewLines + kLogLines) {
    state.SkipWithError("the boards do not hold 8 and 20 lines");
    return;
  }
  BoardsFrame(chat);  // the first frames build the programs and the batches
  PlainFrame(lines);
  bench->Arrange();

  FramePairTimes times;
  std::vector<double> ratios;
  uint64_t allocations = 0;
  for (auto _ : state) {
    // The view board's lines are opaque again before each frame, so that all eight fade in it.
    for (int i = 0; i < kViewLines; ++i) lines[size_t(i)]->GetColorRef(kViewBoard).a = 1.0f;
    const auto t0 = Clock::now();
    CountAllocationsOf(&allocations, [&] { BoardsFrame(chat); });
    const auto t1 = Clock::now();
    PlainFrame(lines);
    const auto t2 = Clock::now();
    const double a = std::chrono::duration<double>(t1 - t0).count();
    const double b = std::chrono::duration<double>(t2 - t1).count();
    times.first += a;
    times.second += b;
    if (b > 0) ratios.push_back(a / b);
  }
  times.median = MedianRatio(std::move(ratios));
  if (chat.GetVisibleLineCount(kViewBoard) != kViewLines) state.SkipWithError("a view line left the board");
  ReportFramePairs(state, times, "boards_ms", "plain_ms");
  state.counters["boards_us_per_frame"] = 1e6 * times.first / double(state.iterations());
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
  state.SetLabel(std::string(kDriverLabel) + "; goal: ratio <= 1.2, boards_us_per_frame <= 200");
}
BENCHMARK(BM_ChatBoardsFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_AppendChat(benchmark::State& state) {
  ChatBench* bench = ChatBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device, font or artwork");
    return;
  }
  CPythonChat& chat = bench->chat();
  bench->Arrange();
  // The loop's own full history of pooled text instances.
  std::deque<CGraphicTextInstance*> plain;
  for (int i = 0; i < CPythonChat::CHAT_LINE_MAX_NUM; ++i) {
    CGraphicTextInstance* text = CGraphicTextInstance::New();
    text->SetValue(LineText(i).c_str());
    text->SetTextPointer(bench->font());
    plain.push_back(text);
  }
  std::vector<std::string> texts;
  for (int i = 0; i < kAppendsPerIteration; ++i) texts.push_back(LineText(1000 + i));
  // Each side appends a batch of lines an iteration: one append is too short to time alone.
  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        for (const std::string& text : texts) chat.AppendChat(0, text.c_str(), 0, 0, "");
      },
      [&] {
        for (const std::string& value : texts) {
          CGraphicTextInstance* text = CGraphicTextInstance::New();
          text->SetValue(value.c_str());
          text->SetTextPointer(bench->font());
          plain.push_back(text);
          CGraphicTextInstance::Delete(plain.front());
          plain.pop_front();
        }
      });
  for (CGraphicTextInstance* text : plain) CGraphicTextInstance::Delete(text);
  ReportFramePairs(state, times, "append_ms", "plain_ms");
  state.counters["append_ns"] = 1e9 * times.first / double(state.iterations()) / kAppendsPerIteration;
  state.SetLabel(std::string(kDriverLabel) + "; goal: ratio <= 1.3");
}
BENCHMARK(BM_AppendChat)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_WhisperAppend(benchmark::State& state) {
  ChatBench* bench = ChatBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device, font or artwork");
    return;
  }
  CPythonChat& chat = bench->chat();
  chat.ClearWhisper("Elif");
  for (int i = 0; i < CWhisper::WHISPER_LINE_MAX_NUM; ++i)
    chat.AppendWhisper(0, "Elif", ("Elif : " + LineText(i)).c_str(), 0, "");
  CWhisper* whisper = nullptr;
  if (!chat.GetWhisper("Elif", &whisper)) {
    state.SkipWithError("no whisper window");
    return;
  }
  CGraphicTextInstance* single = CGraphicTextInstance::New();
  single->SetTextPointer(bench->font());
  single->SetLimitWidth(300.0f);
  single->SetMultiLine(true);
  std::vector<std::string> texts;
  for (int i = 0; i < kAppendsPerIteration; ++i) texts.push_back("Elif : " + LineText(2000 + i));
  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        for (const std::string& text : texts) whisper->AppendChat(0, text.c_str(), 0, "");
      },
      [&] {
        for (const std::string& text : texts) {
          single->SetValue(text.c_str());
          single->Update();
        }
      });
  CGraphicTextInstance::Delete(single);
  if (whisper->GetLines().size() != CWhisper::WHISPER_LINE_MAX_NUM) state.SkipWithError("the window grew");
  ReportFramePairs(state, times, "whisper_ms", "single_ms");
  state.counters["whisper_append_ns"] = 1e9 * times.first / double(state.iterations()) / kAppendsPerIteration;
  state.SetLabel(std::string(kDriverLabel) + "; goal: ratio <= 1.3");
}
BENCHMARK(BM_WhisperAppend)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace nerim::bench
