// The quest dialogue scripts (header 45) and quest records (header 81) of arbitrary bodies into a fed
// connection with the real dialogue engine and quest list behind it; the game window, every set's
// dialogue window and the interface window are script objects whose callbacks clear sets now and
// then. Each input ends with frames of every set's update and drawing and AllProcessEventSet, over a
// device on the recording Direct3D fake with DejaVu Sans; the quest list's texts stay within their
// fields, each listed quest is found by its index once, and nothing of an input outlives it.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "DefaultFont.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicResourceKinds.h"
#include "NetDoubles.h"
#include "PythonEventManager.h"
#include "PythonEventModule.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonQuest.h"
#include "PythonResource.h"
#include "ScriptFuzzWorld.h"
#include "StateManager.h"
#include "Timer.h"
#include "WindowManager.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace quest_packets_fuzz {

using nerim::test::net::Bytes;

constexpr int kRecordsPerInput = 8;
constexpr int kFrames = 6;

// The game window opens a dialogue window per set; a dialogue window clears its set at its end, and
// its closing clears the next set too.
constexpr const char* kWindows = R"(
import event
class Any(object):
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        return lambda *args: None
class Dialog(Any):
    def __init__(self, index):
        self.index = index
        event.SetEventHandler(index, self)
        event.SetEventSetWidth(index, 200)
    def DoneEvent(self):
        event.ClearEventSet(self.index)
    def CloseSelf(self):
        event.ClearEventSet(self.index + 1)
        event.ClearEventSet(self.index)
dialogs = []
class Game(Any):
    def OpenQuestWindow(self, skin, index):
        dialogs.append(Dialog(index))
game = Game()
)";

uint32_t g_ms = 1;

uint32_t FuzzClock() {
  return g_ms;
}

struct Fixture {
  nerim::test::d3d9fake::Fake* fake = nullptr;
  CTimer* timer = nullptr;
  CGraphicDevice* device = nullptr;
  CPythonResource* resources = nullptr;
  CPythonGraphic* graphic = nullptr;
  UI::CWindowManager* windows = nullptr;
  CPythonEventManager* events = nullptr;
  CPythonQuest* quests = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  PyObject* dict = nullptr;
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-quest-packets-fuzz");
    ELTimer_SetTimeSource(FuzzClock);
    fixture.fake = new nerim::test::d3d9fake::Fake();
    fixture.timer = new CTimer();
    fixture.device = new CGraphicDevice();
    if (!(fixture.device->Create(reinterpret_cast<HWND>(0x5A5A0), 800, 600, true, 32, 60) &
          CGraphicDevice::CREATE_OK))
      std::abort();
    RegisterGraphicResourceKinds();
    fixture.resources = new CPythonResource();
    fixture.graphic = new CPythonGraphic();
    fixture.graphic->SetInterfaceRenderState();
    fixture.windows = new UI::CWindowManager();
    DefaultFont_SetName("dejavusans:12");
    fixture.events = new CPythonEventManager();
    fixture.quests = new CPythonQuest();
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("quest-packets-fuzz")) std::abort();
    initEvent();
    PyObject* main = PyImport_AddModule("__main__");
    fixture.dict = main ? PyModule_GetDict(main) : nullptr;
    PyObject* result =
        fixture.dict ? PyRun_String(kWindows, Py_file_input, fixture.dict, fixture.dict) : nullptr;
    if (!result) std::abort();
    Py_DECREF(result);
    fixture.stream = new nerim::test::net::FedGameStream;
    fixture.stream->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME,
                                   PyDict_GetItemString(fixture.dict, "game"));
    fixture.events->SetInterfaceWindow(PyDict_GetItemString(fixture.dict, "game"));
    return true;
  }();
  (void)made;
  return fixture;
}

// One record from the input: a kind byte (even: a dialogue script, odd: a quest record), a length
// byte, then as many body bytes as there are.
Bytes NextRecord(const uint8_t* data, size_t size, size_t& at) {
  const uint8_t kind = data[at++];
  const size_t want = at < size ? data[at++] : 0;
  const size_t length = size - at < want ? size - at : want;
  const Bytes body(data + at, data + at + length);
  at += length;
  Bytes record = {static_cast<uint8_t>(kind % 2 ? 81 : 45), 0, 0};
  if (kind % 2 == 0) record.insert(record.end(), {static_cast<uint8_t>(kind >> 1), 0, 0});
  record.insert(record.end(), body.begin(), body.end());
  record[1] = static_cast<uint8_t>(record.size());
  record[2] = static_cast<uint8_t>(record.size() >> 8);
  return record;
}

void CheckQuests(CPythonQuest& quests) {
  // Each listed quest is found by its index, and an index is listed once.
  std::set<DWORD> listed;
  for (int position = 0; position < quests.GetQuestCount(); ++position) {
    CPythonQuest::SQuestInstance* quest = nullptr;
    if (!quests.GetQuestInstancePtr(static_cast<DWORD>(position), &quest)) std::abort();
    if (!listed.insert(quest->dwIndex).second || !quests.IsQuest(quest->dwIndex)) std::abort();
    if (quest->strTitle.size() > 31 || quest->strClockName.size() > 17 || quest->strCounterName.size() > 17 ||
        quest->strIconFileName.size() > 25)
      std::abort();
  }
}

}  // namespace quest_packets_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quest_packets_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  nerim::test::net::FedGameStream& stream = *fixture.stream;
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();

  size_t at = 0;
  for (int records = 0; records < kRecordsPerInput && at < size; ++records) {
    Bytes packet = NextRecord(data, size, at);
    packet.push_back(44);  // a ping behind it
    stream.DropSent();
    if (stream.Feed(packet) != packet.size()) std::abort();
    for (int frame = 0; frame < 4 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
    if (stream.GetRecvBufferSize() != 0) {
      // A record the connection refused leaves the rest unread: the next starts on a fresh stream.
      stream.Disconnect();
      stream.SetGamePhase();
    }
  }
  CheckQuests(*fixture.quests);

  CPythonEventManager& events = *fixture.events;
  CStateManager::Instance().BeginScene();
  for (int frame = 0; frame < kFrames; ++frame) {
    g_ms += 17;
    fixture.timer->Advance();
    for (int index = 0; index < static_cast<int>(events.GetSlotCount()); ++index) {
      events.UpdateEventSet(index, 10, 20);
      events.RenderEventSet(index);
      if (frame == kFrames - 1) {
        events.AllProcessEventSet(index);
        events.Skip(index);
        events.RenderEventSet(index);
      }
    }
  }
  CStateManager::Instance().EndScene();

  // Nothing an input made outlives it.
  for (int index = 0; index < static_cast<int>(events.GetSlotCount()); ++index) events.ClearEventSeti(index);
  PyObject* dialogs = PyDict_GetItemString(fixture.dict, "dialogs");
  if (dialogs) PySequence_DelSlice(dialogs, 0, PySequence_Size(dialogs));
  fixture.quests->Clear();
  fixture.windows->SetInputBlock(false, 0);
  fixture.fake->ClearCalls();
  return 0;
}
