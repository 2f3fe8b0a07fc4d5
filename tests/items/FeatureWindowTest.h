// The feature windows' test world: the network client of the network tests (NetTest: the game
// connection against a fake game server on 127.0.0.1, stepped from the test's thread) in the Game
// phase, the accessory, crafting and switchbot models the connection fills, a player double whose
// main character may act and whose switchbot window holds what a test puts there, a small item table
// of our own (a sword, an arrow, a body armour, a helmet costume, a costume of sub-type 7, a potion),
// and the feature modules registered in the tests' interpreter.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ItemManager.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetSession.h"
#include "PythonAcce.h"
#include "PythonCubeRenewal.h"
#include "PythonSwitchbot.h"
#include "lzo.h"

namespace nerim::test::items {

using net::Bytes;
using net::Writer;

// The item table's items.
enum : uint32_t {
  kSwordVnum = 11,
  kArrowVnum = 8000,
  kBodyArmourVnum = 11201,
  kHelmetCostumeVnum = 41001,
  kOddCostumeVnum = 41007,  // a costume of sub-type 7
  kPotionVnum = 27001,
};

constexpr DWORD kMainVID = 100;

// Registers the feature modules (acce, cube_renewal, championsleague, switchbot, wiki) in the running
// interpreter, once.
void RegisterFeatureModules();

// repr() of a script expression's value; the exception's type name when it raises.
std::string Call(const std::string& expression);
// Runs script statements in __main__; false when they raise.
bool Script(const std::string& code);

class FeatureWindowTest : public net::NetTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Connects and enters the Game phase with the fake server.
  void EnterGame();
  // The server sends bytes; the client has handled them all on return.
  bool Send(const Bytes& packet);
  // The next n bytes the client sent.
  Bytes Request(size_t n);
  // The calls of the recording objects (the game window "game", handlers) since the last take.
  std::vector<std::string> TakeCalls() { return net::TakeCalls(); }

  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<net::RecordingPlayer> player_;
  std::unique_ptr<net::RecordingCharacterManager> characters_;
  std::unique_ptr<CPythonAcce> acce_;
  std::unique_ptr<CPythonCubeRenewal> cube_;
  std::unique_ptr<CPythonSwitchbot> switchbot_;
  std::unique_ptr<net::FakePeer> server_;
};

}  // namespace nerim::test::items
