/*
 * Builds and takes down the engine objects the quest tests run on, and carries calls between C++
 * and Python. Time moves only when a test steps it, and callbacks pile up in a script list until
 * TakeScriptCalls empties it. The session fixture connects a client to the fake server and brings
 * it to the Game phase before a test starts. From there Deliver feeds packets in, Frame runs the
 * clock, the connection and the windows in that order, and SentRecord looks for the client's
 * replies.
 */
#include "QuestWorld.h"

#include <algorithm>
#include <cstdio>

#include "DefaultFont.h"
#include "GraphicResourceKinds.h"
#include "NetGamePackets.h"
#include "NetPackets.h"
#include "PythonMain.h"
#include "QuestScripts.h"
#include "ScriptWorld.h"
#include "Util.h"

namespace nerim::test::quest {

namespace {

// The timer's source of time: it returns the same value until Step or SetMs changes it, which
// makes the runs repeatable.
uint32_t QuestNow() {
  return g_questMs;
}

std::string Setting(const IAbstractApplication::SCameraSetting& s) {
  char text[160];
  std::snprintf(text, sizeof text, "%g, %g, %g, %g, %g, %g, %g, %g, %g", s.x, s.y, s.z, s.up, s.view, s.cross,
                s.rot, s.pitch, s.distance);
  return text;
}

// The game window and the dialogue windows of the session.
constexpr const char* kSessionScript = R"(
import event
dialogs = {}
dialog_class = None

class QuestDialog(Recorder):
    def __init__(self, skin, index):
        Recorder.__init__(self, 'dialog')
        self.index = index
        event.SetEventHandler(index, self)
        event.SetEventSetWidth(index, 300)
    def frame(self):
        event.UpdateEventSet(self.index, 40, -300)
        event.RenderEventSet(self.index)

class QuestGame(Recorder):
    def OpenQuestWindow(self, skin, index):
        calls.append('game.OpenQuestWindow(%r, %r)' % (skin, index))
        dialogs[index] = (dialog_class or QuestDialog)(skin, index)

def frame():
    for index in sorted(dialogs.keys()):
        dialog = dialogs.get(index)
        if dialog:
            dialog.frame()
)";

}  // namespace

void CameraApplication::SetEventCamera(const SCameraSetting& setting) {
  camera.push_back("SetEventCamera(" + Setting(setting) + ")");
}

void CameraApplication::BlendEventCamera(const SCameraSetting& setting, float seconds) {
  char text[32];
  // This piece also closes the bracket opened below: 2 seconds gives ", 2)".
  std::snprintf(text, sizeof text, ", %g)", seconds);
  camera.push_back("BlendEventCamera(" + Setting(setting) + text);
}

// Creates the objects in order of dependence, each table's manager before its table is loaded. A
// failed assertion ends the set-up early, and gtest still calls TearDown.
void QuestTest::SetUp() {
  // The code page is global to the process, so the old one is kept for TearDown to put back.
  codePage_ = GetDefaultCodePage();
  SetDefaultCodePage(1252);
  g_questMs = 0;
  // The source is in place, at zero, before the timer is made.
  ELTimer_SetTimeSource(QuestNow);
  timer_ = std::make_unique<CTimer>();
  lzo_ = std::make_unique<CLZO>();
  ZibarGdi_SetFontDirectory((ScriptWorld::Get().dir() + "/fonts").c_str());
  ASSERT_TRUE(device_.Create(reinterpret_cast<HWND>(0x5A5A0), 800, 600, true, 32, 60) &
              CGraphicDevice::CREATE_OK);
  RegisterGraphicResourceKinds();
  resources_ = std::make_unique<CPythonResource>();
  graphic_ = std::make_unique<CPythonGraphic>();
  graphic_->SetInterfaceRenderState();
  items_ = std::make_unique<CItemManager>();
  ASSERT_TRUE(items_->LoadItemTable(kItemTable));
  mobs_ = std::make_unique<CPythonNonPlayer>();
  ASSERT_TRUE(mobs_->LoadNonPlayerData(kMobTable));
  locale_ = std::make_unique<CPythonLocale>();
  windows_ = std::make_unique<UI::CWindowManager>();
  miniMap_ = std::make_unique<net::RecordingMiniMap>();
  DefaultFont_Startup();
  DefaultFont_SetName(kDefaultFontName);
  events_ = std::make_unique<CPythonEventManager>();
  quests_ = std::make_unique<CPythonQuest>();
  // The game clock's first step has no elapsed time; every later one has its own.
  Step();
  TakeScriptCalls();
}

void QuestTest::TearDown() {
  // The lines hold the font: they go before the resources.
  events_.reset();
  quests_.reset();
  DefaultFont_Cleanup();
  miniMap_.reset();
  windows_.reset();
  locale_.reset();
  mobs_.reset();
  items_.reset();
  graphic_.reset();
  // The pointer is null when SetUp stopped before the resource manager was made.
  if (resources_) resources_->Destroy();
  resources_.reset();
  CResource::SetDeleteImmediately(false);
  device_.Destroy();
  ZibarGdi_SetFontDirectory(nullptr);
  lzo_.reset();
  timer_.reset();
  // The process-wide settings go back once the objects are gone, and the last take empties the
  // script log, which the next test shares.
  ELTimer_SetTimeSource(nullptr);
  SetDefaultCodePage(codePage_);
  TakeScriptCalls();
}

// Moves both clocks by the same amount before the timer advances, so they stay in step.
void QuestTest::Step(uint32_t ms) {
  g_questMs += ms;
  clock_.Advance(ms);
  timer_->Advance();
}

// Sets only the engine clock; clock_ keeps its time.
void QuestTest::SetMs(uint32_t ms) {
  g_questMs = ms;
  timer_->Advance();
}

std::vector<std::string> QuestTest::Lines(int index) {
  std::vector<std::string> texts;
  CPythonEventManager::SEventSet* set = events_->GetEventSet(index);
  // An empty slot gives an empty list, the same as a set without lines.
  if (!set) return texts;
  for (const CPythonEventManager::STextLine& line : set->ScriptTextLineList)
    texts.push_back(line.pInstance->GetValueStringReference());
  if (set->pCurrentTextLine) texts.push_back(set->pCurrentTextLine->GetValueStringReference());
  return texts;
}

std::vector<std::string> QuestTest::TakeScriptCalls() {
  std::vector<std::string> calls;
  // take_calls swaps in a new list, so each call is reported once. The cast is there because
  // Python 2 declares the format as a plain char*.
  PyObject* taken = PyObject_CallFunction(ScriptWorld::Get().Main("take_calls"), const_cast<char*>("()"));
  if (!taken) {
    PyErr_Print();
    return calls;
  }
  // The connection's own status refreshes come on its clock, not the quests'.
  for (Py_ssize_t i = 0; i < PyList_Size(taken); ++i) {
    // The item is a borrowed reference and its text is copied, so releasing the list afterwards is
    // enough.
    const std::string call = PyString_AsString(PyList_GetItem(taken, i));
    if (call != "game.RefreshStatus()") calls.push_back(call);
  }
  Py_DECREF(taken);
  return calls;
}

bool QuestTest::Script(const std::string& code) {
  return ScriptWorld::Get().Run(code);
}

// The result passes through the script variable _r. The inner brackets make "1, 2" one tuple
// instead of two arguments to repr. A syntax error keeps the whole snippet from compiling, so its
// except clause can't catch it and "<failed>" is returned.
std::string QuestTest::Call(const std::string& expression) {
  if (!Script("try:\n    _r = repr((" + expression +
              "))\nexcept Exception as _e:\n    _r = type(_e).__name__\n"))
    return "<failed>";
  return ScriptWorld::Get().Eval("_r");
}

void QuestSessionTest::SetUp() {
  QuestTest::SetUp();
  ASSERT_TRUE(Script(kSessionScript));
  ASSERT_TRUE(Script("dialogs.clear()\ndialog_class = None\n"));
  stream_ = std::make_unique<CPythonNetworkStream>();
  ASSERT_TRUE(Script("game = QuestGame('game')\n"));
  gameWindow_ = ScriptWorld::Get().Main("game");
  ASSERT_NE(gameWindow_, nullptr);
  // The fixture's own reference: TearDown sets the script's game to None while the stream still
  // exists, and this keeps the window alive until the stream is gone.
  Py_INCREF(gameWindow_);
  stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, gameWindow_);
  stream_->ConnectLoginServer(net::FakePeer::host(), static_cast<unsigned>(server_.port()));
  // Both ends have to be ready, the client online and its connection accepted, before the server
  // can send the phase.
  ASSERT_TRUE(
      net::Pump([&] { stream_->Process(); }, [&] { return stream_->IsOnline() && server_.TryAccept(); }));
  ASSERT_TRUE(server_.Send(net::packet::Phase(5)));
  ASSERT_TRUE(net::Pump([&] { stream_->Process(); }, [&] { return stream_->GetPhase() == "Game"; }));
  TakeScriptCalls();
}

void QuestSessionTest::TearDown() {
  // The script's windows go first, then the stream, then the game window, and only then the engine
  // objects under them.
  Script("dialogs.clear()\ndialog_class = None\ngame = None\n");
  stream_.reset();
  Py_XDECREF(gameWindow_);
  gameWindow_ = nullptr;
  QuestTest::TearDown();
}

// Joins the records into one run of bytes, so several dialogues can arrive together and in order.
bool QuestSessionTest::Deliver(const std::vector<net::Bytes>& records) {
  net::Bytes bytes;
  for (const net::Bytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return net::DeliverBeforePing(server_, bytes, [&] { stream_->Process(); });
}

// The connection comes before the script, so a dialogue opened by a packet in this frame is also
// updated in it.
void QuestSessionTest::Frame(uint32_t ms) {
  Step(ms);
  stream_->Process();
  ASSERT_TRUE(Script("frame()"));
}

bool QuestSessionTest::SentRecord(const net::Bytes& needle) {
  auto found = [&] {
    server_.Poll();
    net::Bytes more;
    if (server_.Available() > 0 && server_.Take(server_.Available(), &more))
      sent_.insert(sent_.end(), more.begin(), more.end());
    // The search covers everything received so far, so a record split over two reads is still
    // found.
    const auto at = std::search(sent_.begin(), sent_.end(), needle.begin(), needle.end());
    if (at == sent_.end()) return false;
    // Drops the match and all that came before it, so records must be asked for in the order they
    // were sent. With 29 2 66 4 3 2 1 received, finding 29 2 leaves the five bytes from 66 on.
    sent_.erase(sent_.begin(), at + static_cast<std::ptrdiff_t>(needle.size()));
    return true;
  };
  return net::Pump([&] { stream_->Process(); }, found);
}

}  // namespace nerim::test::quest
