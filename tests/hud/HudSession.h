// A game session for the name tags, usable on any thread that owns the device: the characters' world
// on a small flat map, a real character manager, the registry of announced actors and the game
// connection against a fake game server on 127.0.0.1, the graphics object, the room's fonts and the
// real CPythonTextTail, with a window manager for the quest scenes' input block. The cast the server
// announces (Cast()) stands around the main character; a frame is the application's: the clock's step,
// the network pass, the characters' update and deform.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "FakePeer.h"
#include "GraphicDevice.h"
#include "NetActorPackets.h"
#include "NetworkActorManager.h"
#include "PythonCharacterManager.h"
#include "PythonGraphic.h"
#include "PythonNetworkStream.h"
#include "PythonTextTail.h"
#include "WindowManager.h"
#include "characters/CharacterSessionFixture.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::hud {

// Where the session's map lies and where the main character stands on it (global = map-local).
inline constexpr int32_t kSessionX = 12800;
inline constexpr int32_t kSessionY = 12800;
inline constexpr DWORD kMainVID = 1;
// Two players with guild, title, level and flag, Elif a phone player; three wolves standing within
// 80 pixels of each other; a stone; an NPC; a pet.
inline constexpr DWORD kAylin = 2, kElif = 3;
inline constexpr DWORD kWolves[] = {10, 11, 12};
inline constexpr DWORD kStone = 20, kKeeper = 30, kPet = 40;

class HudSession {
 public:
  // With fakeDevice the session makes the recording Direct3D fake and a device of width x height on
  // it; otherwise the caller made the device.
  HudSession(bool fakeDevice, int width, int height);
  ~HudSession();
  HudSession(const HudSession&) = delete;
  HudSession& operator=(const HudSession&) = delete;

  // Connects, takes the Loading phase with the main character and enters the Game; false on failure.
  bool EnterGame();
  // The server sends the records and a ping; true once the client answered it, all read.
  bool Deliver(const net::Bytes& records);
  // The cast as the server announces it (the main character comes with the Loading phase).
  static std::vector<net::ActorRecord> Cast();
  // A frame of the application's: the clock's step (17 and 16 ms in turn unless given), the network
  // pass, the characters' update and deform.
  void Frame(uint32_t ms = 0);
  // The camera over the main character.
  void Look();

  characters::CharacterWorld& world() { return *world_; }
  CPythonCharacterManager& manager() { return *manager_; }
  CPythonTextTail& tails() { return *tails_; }
  UI::CWindowManager& windows() { return *windows_; }
  net::FakePeer& server() { return server_; }
  d3d9fake::Fake* fake() { return fake_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool PollUntil(const std::function<bool()>& done);

  int width_, height_;
  std::unique_ptr<d3d9fake::Fake> fake_;
  std::unique_ptr<CGraphicDevice> device_;
  std::unique_ptr<characters::CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
  std::unique_ptr<characters::SessionPlayer> player_;
  std::unique_ptr<CNetworkActorManager> registry_;
  std::unique_ptr<CPythonNetworkStream> stream_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<UI::CWindowManager> windows_;
  std::unique_ptr<CPythonTextTail> tails_;
  net::FakePeer server_;
  UINT codePage_ = 0;
  int frames_ = 0;
};

}  // namespace nerim::test::hud
