/*
 * Builds a client session around an in-process server and drives it step by step. The constructor
 * makes the world, managers, stream and text tails; EnterGame then connects and walks the phases,
 * after which Deliver can feed records such as the cast to the client. Deliver waits by running
 * the stream's network pass, and Frame runs that same pass between the clock and the characters.
 * The destructor takes the objects down in a set order and restores the code page.
 */
#include "HudSession.h"

#include <algorithm>

#include "DefaultFont.h"
#include "InstanceBase.h"
#include "NetLoadingPackets.h"
#include "PythonSystem.h"
#include "TextTailWorld.h"
#include "Util.h"

namespace nerim::test::hud {

HudSession::HudSession(bool fakeDevice, int width, int height) : width_(width), height_(height) {
  // Process-wide state: the previous code page is kept so that the destructor can put it back.
  codePage_ = GetDefaultCodePage();
  SetDefaultCodePage(1252);
  if (fakeDevice) {
    fake_ = std::make_unique<d3d9fake::Fake>();
    device_ = std::make_unique<CGraphicDevice>();
    device_->Create(reinterpret_cast<HWND>(0x5A5A0), width, height, true, 32, 60);
  }
  characters::CharacterWorld::Options options;
  // The session's own device above, or the caller's, already exists, so the world is told not to
  // make a fake one.
  options.fakeDevice = false;
  options.playerDouble = false;
  options.map = FlatMap("hud_meadow");
  options.warpX = kSessionX;
  options.warpY = kSessionY;
  world_ = std::make_unique<characters::CharacterWorld>(options);
  manager_ = std::make_unique<CPythonCharacterManager>();
  player_ = std::make_unique<characters::SessionPlayer>();
  registry_ = std::make_unique<CNetworkActorManager>();
  stream_ = std::make_unique<CPythonNetworkStream>();
  stream_->SetNetworkActorManager(registry_.get());
  graphic_ = std::make_unique<CPythonGraphic>();
  windows_ = std::make_unique<UI::CWindowManager>();
  world_->system().SetShowCountryFlag(true);
  UseRoomFonts();

  // The names and titles the loading registers in the game, in colours of their own.
  for (UINT index = 0; index <= 40; ++index)
    CInstanceBase::RegisterNameColor(index, 40 + index * 5, 250 - index * 5, 120 + index);
  // Only grade 3 is named "Kind", so in the cast Aylin's title differs from Elif's, whose grade 0
  // gives "Hero".
  for (UINT grade = 0; grade <= 15; ++grade) {
    CInstanceBase::RegisterTitleColor(grade, 200, 100 + grade * 5, 50);
    CInstanceBase::RegisterTitleName(static_cast<int>(grade), grade == 3 ? "Kind" : "Hero");
  }
  tails_ = std::make_unique<CPythonTextTail>();
  tails_->Initialize();
}

HudSession::~HudSession() {
  // The stream holds a raw pointer to the registry, so it is cleared before either object goes.
  stream_->SetNetworkActorManager(nullptr);
  stream_->Disconnect();
  // The tails hold fonts and pictures: they go before the resources.
  tails_->Destroy();
  tails_.reset();
  DefaultFont_Cleanup();
  stream_.reset();
  registry_.reset();
  manager_.reset();
  player_.reset();
  windows_.reset();
  graphic_.reset();
  world_.reset();
  // The device is null when the caller made it, and the caller's device is left alone. The
  // session's own goes before the fake it was created on.
  if (device_) device_->Destroy();
  device_.reset();
  fake_.reset();
  ZibarGdi_SetFontDirectory(nullptr);
  SetDefaultCodePage(codePage_);
}

bool HudSession::PollUntil(const std::function<bool()>& done) {
  return net::Pump([this] { stream_->Process(); }, done);
}

bool HudSession::Deliver(const net::Bytes& records) {
  // The ping follows the records in the same send, so its answer shows that the client has got
  // past them. With no records, the ping alone checks that the stream is reading.
  if (!server_.Send(net::packet::Joined({records, net::packet::Ping()}))) return false;
  bool answered = false;
  const bool done = PollUntil([&] {
    server_.Poll();
    net::Bytes bytes;
    if (server_.Available() > 0 && server_.Take(server_.Available(), &bytes))
      answered = std::find(bytes.begin(), bytes.end(), uint8_t{254}) != bytes.end();
    return answered;
  });
  // Bytes left in the receive buffer mean that something sent was not fully read, so an answered
  // ping alone is not enough.
  return done && stream_->GetRecvBufferSize() == 0;
}

bool HudSession::EnterGame() {
  stream_->ConnectLoginServer(net::FakePeer::host(), static_cast<unsigned>(server_.port()));
  // Both ends run on this thread: each round pumps the client, and the server tries to accept only
  // once the stream is online.
  if (!PollUntil([&] { return stream_->IsOnline() && server_.TryAccept(); })) return false;
  if (!server_.Send(net::packet::Phase(4)) || !PollUntil([&] { return stream_->GetPhase() == "Loading"; }))
    return false;
  net::MainCharacterRecord main;
  main.vid = kMainVID;
  main.name = "hero";
  main.x = kSessionX;
  main.y = kSessionY;
  // The main character must arrive while the client is still in Loading, before the next phase is
  // sent.
  if (!Deliver(net::packet::MainCharacter(15, main))) return false;
  if (!server_.Send(net::packet::Phase(5)) || !PollUntil([&] { return stream_->GetPhase() == "Game"; }))
    return false;
  return Deliver({});
}

std::vector<net::ActorRecord> HudSession::Cast() {
  using net::ActorAt;
  std::vector<net::ActorRecord> cast;
  cast.push_back(ActorAt(kMainVID, net::kActorPlayer, 0, kSessionX, kSessionY, "hero"));

  net::ActorRecord aylin = ActorAt(kAylin, net::kActorPlayer, 1, kSessionX - 300, kSessionY, "Aylin");
  aylin.guildId = 5;
  aylin.level = 30;
  aylin.alignment = 1000;  // title grade 3
  aylin.countryFlag = "tr";
  cast.push_back(aylin);
  net::ActorRecord elif = ActorAt(kElif, net::kActorPlayer, 2, kSessionX - 300, kSessionY - 300, "Elif");
  elif.guildId = 6;
  elif.level = 40;
  elif.alignment = 13000;  // title grade 0
  elif.countryFlag = "DE";  // upper case: a phone player
  cast.push_back(elif);

  // Names come from the monster table ("Wolf", "Stone").
  const int32_t wolfX[] = {300, 320, 340}, wolfY[] = {0, 10, -10};
  // The wolves stand close enough for their tags to crowd: the widest gap, from (300, 0) to (340,
  // -10), is about 41 units.
  for (int i = 0; i < 3; ++i)
    cast.push_back(ActorAt(kWolves[i], net::kActorEnemy, characters::kMonsterRace, kSessionX + wolfX[i],
                           kSessionY + wolfY[i]));
  constexpr uint8_t kActorStone = 2;
  cast.push_back(ActorAt(kStone, kActorStone, characters::kStoneRace, kSessionX + 330, kSessionY + 200));
  cast.push_back(ActorAt(kKeeper, net::kActorNpc, 6896, kSessionX, kSessionY - 400, "Keeper"));
  cast.push_back(ActorAt(kPet, net::kActorNpc, characters::kPetRace, kSessionX - 100, kSessionY + 150, "Pup"));
  return cast;
}

void HudSession::Frame(uint32_t ms) {
  // The counter starts at 0, so the first default step is 17 ms and each pair adds up to 33 ms. It
  // also advances on frames given their own time.
  const uint32_t step = frames_++ % 2 == 0 ? 17u : 16u;
  world_->Advance(ms ? ms : step);
  // The network pass comes before the update, so what the server sent is taken into account in
  // this same frame; the deform follows the update to use its result.
  stream_->Process();
  manager_->Update();
  manager_->Deform();
}

void HudSession::Look() {
  CInstanceBase* main = manager_->GetMainInstancePtr();
  // Before the main character exists the camera looks at the origin.
  const D3DXVECTOR3 target = main ? main->GetGraphicThingInstanceRef().GetPosition() : D3DXVECTOR3(0, 0, 0);
  LookDownOn(target, width_, height_);
}

}  // namespace nerim::test::hud
