// A game session through a fake game server on 127.0.0.1: the real connection, the registry of
// announced actors and the character manager over the characters' world, with a player double that
// answers the main character from the manager. The server's records arrive over the socket; every
// delivery ends with a ping whose answer shows that all before it was handled.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/CharacterManagerFixture.h"
#include "FakePeer.h"
#include "NetActorPackets.h"
#include "NetDoubles.h"
#include "NetLoadingPackets.h"
#include "PythonNetworkStream.h"

namespace nerim::test::characters {

// The recording player, with the main character's VID taken from what the connection tells it and
// its instance looked up in the character manager (the double's own stands for none).
class SessionPlayer : public net::RecordingPlayer {
 public:
  CInstanceBase* NEW_GetMainActorPtr() override {
    CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
    return characters ? characters->GetMainInstancePtr() : nullptr;
  }
  void SetMainCharacterIndex(DWORD vid) override {
    mainVID = vid;
    RecordingPlayer::SetMainCharacterIndex(vid);
  }
};

class CharacterSessionTest : public CharacterManagerTest {
 public:
  static constexpr DWORD kMainVID = 1;

  CharacterWorld::Options WorldOptions() override {
    CharacterWorld::Options options;
    options.playerDouble = false;
    return options;
  }
  void SetUp() override {
    CharacterManagerTest::SetUp();
    player_ = std::make_unique<SessionPlayer>();
    registry_ = std::make_unique<CNetworkActorManager>();
    stream_ = std::make_unique<CPythonNetworkStream>();
    stream_->SetNetworkActorManager(registry_.get());
    ASSERT_TRUE(EnterGame());
  }
  void TearDown() override {
    if (stream_) {
      stream_->SetNetworkActorManager(nullptr);
      stream_->Disconnect();
    }
    stream_.reset();
    registry_.reset();
    manager_.reset();
    player_.reset();
    CharacterManagerTest::TearDown();
  }

  // One network pass: the connection reads and handles what came, moving the records on first.
  void Poll() { stream_->Process(); }
  bool PollUntil(const std::function<bool()>& done) {
    return net::Pump([this] { Poll(); }, done);
  }

  // The server sends the records and a ping; polls (the clock standing) until the ping is answered.
  bool Deliver(const net::Bytes& records) {
    if (!server_.Send(net::packet::Joined({records, net::packet::Ping()}))) return false;
    bool answered = false;
    const bool done = PollUntil([&] {
      server_.Poll();
      net::Bytes bytes;
      if (server_.Available() > 0 && server_.Take(server_.Available(), &bytes))
        answered = std::find(bytes.begin(), bytes.end(), uint8_t{254}) != bytes.end();
      return answered;
    });
    return done && stream_->GetRecvBufferSize() == 0;
  }

  // A frame of the application's: the clock's step, the network pass, the characters' update and
  // deform (and drawing when asked).
  void SessionFrame(uint32_t ms = 17, bool render = false) {
    world().Advance(ms);
    Poll();
    manager().Update();
    manager().Deform();
    if (render) manager().Render();
  }

  // The main character's record as the server announces it (a player of race 0 at a place).
  net::ActorRecord MainRecord(int32_t x, int32_t y, uint32_t mount = 0) {
    net::ActorRecord main = net::ActorAt(kMainVID, net::kActorPlayer, 0, x, y, "hero");
    main.mount = mount;
    return main;
  }
  CInstanceBase* AnnounceMain(int32_t x, int32_t y, uint32_t mount = 0) {
    EXPECT_TRUE(Deliver(net::packet::Announce(MainRecord(x, y, mount))));
    return manager().GetMainInstancePtr();
  }

  SessionPlayer& player() { return *player_; }
  CNetworkActorManager& registry() { return *registry_; }
  CPythonNetworkStream& stream() { return *stream_; }
  net::FakePeer& server() { return server_; }

 private:
  // Connects, takes the Loading phase with the main character's announcement, and enters the Game.
  bool EnterGame() {
    stream_->ConnectLoginServer(net::FakePeer::host(), static_cast<unsigned>(server_.port()));
    if (!PollUntil([&] { return stream_->IsOnline() && server_.TryAccept(); })) return false;
    if (!server_.Send(net::packet::Phase(4)) || !PollUntil([&] { return stream_->GetPhase() == "Loading"; }))
      return false;
    net::MainCharacterRecord main;
    main.vid = kMainVID;
    main.name = "hero";
    if (!Deliver(net::packet::MainCharacter(15, main))) return false;
    if (!server_.Send(net::packet::Phase(5)) || !PollUntil([&] { return stream_->GetPhase() == "Game"; }))
      return false;
    return Deliver({});
  }

  net::FakePeer server_;
  std::unique_ptr<SessionPlayer> player_;
  std::unique_ptr<CNetworkActorManager> registry_;
  std::unique_ptr<CPythonNetworkStream> stream_;
};

}  // namespace nerim::test::characters
