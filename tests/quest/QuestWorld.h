// The quest room's test world: the dialogue engine and the quest list over a graphics device on the
// recording Direct3D 9 fake, fonts the GDI fake measures, the resource manager, the item and monster
// tables, the locale service, a window manager (the cut scenes' input block), the recording minimap
// and an application that records its camera calls; the engine clock and timeGetTime the test sets.
// QuestSessionTest adds the game connection in the Game phase against a fake game server on
// 127.0.0.1, with a game window of Python that opens a recording dialogue window per set.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "FakeGdi.h"
#include "FakePeer.h"
#include "GraphicDevice.h"
#include "ItemManager.h"
#include "NetDoubles.h"
#include "PythonEventManager.h"
#include "PythonGraphic.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"
#include "PythonNonPlayer.h"
#include "PythonQuest.h"
#include "PythonResource.h"
#include "TestClock.h"
#include "Timer.h"
#include "WindowManager.h"
#include "characters/CharacterDoubles.h"
#include "lzo.h"

namespace nerim::test::quest {

// The engine clock (ELTimer) the world reads, in milliseconds from the clock's base.
inline uint32_t g_questMs = 0;

// An application that logs the camera calls: "SetEventCamera(x, y, z, up, view, cross, rot, pitch,
// distance)", "BlendEventCamera(..., seconds)", "SetDefaultCamera()".
class CameraApplication : public characters::ApplicationDouble {
 public:
  void SetEventCamera(const SCameraSetting& setting) override;
  void BlendEventCamera(const SCameraSetting& setting, float seconds) override;
  void SetDefaultCamera() override { camera.push_back("SetDefaultCamera()"); }
  std::vector<std::string> camera;
};

class QuestTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CPythonEventManager& events() { return *events_; }
  CPythonQuest& quests() { return *quests_; }
  // One step of the engine clock of ms (the game clock's elapsed time).
  void Step(uint32_t ms = 17);
  // The engine clock at ms from its base (the game clock's current second is ms / 1000).
  void SetMs(uint32_t ms);
  // Finished lines' texts, then the current line's, of a set.
  std::vector<std::string> Lines(int index);
  // The script callbacks logged since the last take (but the connection's "RefreshStatus").
  static std::vector<std::string> TakeScriptCalls();
  // Runs script statements in __main__; false when they raise.
  static bool Script(const std::string& code);
  // repr() of an expression's value; the exception's type name when it raises.
  static std::string Call(const std::string& expression);

  d3d9fake::Fake fake_;
  gdifake::Fake gdi_;
  FixedClock clock_{1000000};  // timeGetTime
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CLZO> lzo_;
  CGraphicDevice device_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<CPythonNonPlayer> mobs_;
  std::unique_ptr<CPythonLocale> locale_;
  std::unique_ptr<UI::CWindowManager> windows_;
  std::unique_ptr<net::RecordingMiniMap> miniMap_;  // a test may put the real minimap in its place
  CameraApplication application_;
  std::unique_ptr<CPythonEventManager> events_;
  std::unique_ptr<CPythonQuest> quests_;
  UINT codePage_ = 0;
};

// With the game connection: the game window "game" is a Recorder whose OpenQuestWindow makes a
// dialogue window (class QuestDialog of __main__, or the class named in dialog_class) for the slot,
// and frame() drives every open dialogue as the dialogue windows do.
class QuestSessionTest : public QuestTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The records and a ping behind them, handled.
  bool Deliver(const std::vector<net::Bytes>& records);
  // One frame: the clock's step, the connection, the script's frame().
  void Frame(uint32_t ms = 17);
  // Polls until the bytes the client sent hold needle; true when they did (they are then dropped).
  bool SentRecord(const net::Bytes& needle);

  net::FakePeer server_;
  std::unique_ptr<CPythonNetworkStream> stream_;
  PyObject* gameWindow_ = nullptr;
  net::Bytes sent_;
};

}  // namespace nerim::test::quest
