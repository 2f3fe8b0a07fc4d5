// Arbitrary text after "auto_hunt " as server command lines (one a line, at most 8), each through the
// game connection's server-command path into the real player, followed by a few frames of the hunt on
// a server clock the input moves, over a small walled map with a main character, two monsters and a
// stone. One world for the run; each input ends the hunt and puts the main character back home. The
// hunt never keeps more than 5 skills nor an item kind beyond the three it knows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PythonCharacterManager.h"
#include "PythonPlayer.h"
#include "characters/CharacterWorld.h"

namespace auto_hunt_command_fuzz {

using nerim::test::characters::CharacterWorld;

constexpr size_t kMaxLines = 8;
constexpr int kFramesPerLine = 4;
constexpr DWORD kFuzzMainVID = 1;
constexpr float kFuzzHomeX = 5000.0f, kFuzzHomeY = 5000.0f;

class FuzzHuntPlayer : public CPythonPlayer {
 public:
  bool Sound() const {
    if (m_vecAutoHuntSkillSlots.size() > AUTO_HUNT_SKILL_MAX_NUM) return false;
    for (const SAutoHuntItemUse& use : m_vecAutoHuntItems)
      if (use.kind >= AUTO_HUNT_ITEM_KIND_NUM) return false;
    return m_vecAutoHuntItems.size() <= AUTO_HUNT_ITEM_KIND_NUM;
  }
};

struct Fixture {
  CharacterWorld* world = nullptr;
  CPythonCharacterManager* manager = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  FuzzHuntPlayer* player = nullptr;
  CInstanceBase* main = nullptr;
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    CharacterWorld::Options options;
    options.fakeDevice = false;
    options.playerDouble = false;
    options.map = nerim::test::world::MapBuilder("hunt_fuzz_map", 1, 1);
    options.map->pictures = nerim::test::world::MapBuilder::Pictures::kPng;
    options.map->shadowTexture = false;
    options.map->miniMap = false;
    options.map->height = [](double, double) { return 2000.0; };
    options.map->attribute = [](double x, double) -> uint8_t { return x >= 5300.0 && x < 5500.0 ? 1 : 0; };
    options.warpX = 12800;
    options.warpY = 12800;
    fixture.world = new CharacterWorld(std::move(options));
    fixture.manager = new CPythonCharacterManager();
    fixture.stream = new nerim::test::net::FedGameStream();
    fixture.stream->SetGamePhase();
    fixture.player = new FuzzHuntPlayer();
    // Gone before the pools and managers of static storage go at exit, the player first.
    std::atexit([] {
      delete fixture.player;
      delete fixture.stream;
      delete fixture.manager;
      delete fixture.world;
    });
    fixture.world->tails().record = false;
    fixture.world->manager().recordLookups = false;
    CInstanceBase::SCreateData data = CharacterWorld::Player(kFuzzMainVID, 5000, 5000);
    data.m_isMain = true;
    fixture.main = fixture.manager->CreateInstance(data);
    if (!fixture.main) std::abort();
    fixture.player->SetMainCharacterIndex(kFuzzMainVID);
    fixture.manager->CreateInstance(
        CharacterWorld::Monster(2, nerim::test::characters::kMonsterRace, 4400, 5000));
    fixture.manager->CreateInstance(
        CharacterWorld::Monster(3, nerim::test::characters::kMonsterRace, 5800, 5000));
    fixture.manager->CreateInstance(CharacterWorld::Stone(4, 5000, 4300));
    fixture.world->application().serverTimeStamp = 2200000000;
    return true;
  }();
  (void)made;
  return fixture;
}

void Frame(Fixture& fixture) {
  fixture.world->Advance(17);
  fixture.manager->Update();
  fixture.manager->Deform();
  fixture.player->Update();
}

}  // namespace auto_hunt_command_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = auto_hunt_command_fuzz;
  fuzz::Fixture& fixture = fuzz::Get();
  const std::string text(reinterpret_cast<const char*>(data), size);

  size_t from = 0;
  for (size_t line = 0; line < fuzz::kMaxLines && from <= text.size(); ++line) {
    const size_t end = std::min(text.find('\n', from), text.size());
    // A server command is a C string: it ends at its first NUL.
    const std::string command = std::string("auto_hunt ") + std::string(text, from, end - from).c_str();
    from = end + 1;
    fixture.stream->ServerCommand(command.c_str());
    if (!fixture.player->Sound()) std::abort();
    for (int i = 0; i < fuzz::kFramesPerLine; ++i) {
      // The server's clock moves by the line's length: past the deadlines now and then.
      fixture.world->application().serverTimeStamp += static_cast<time_t>(command.size() % 16);
      fuzz::Frame(fixture);
    }
    fixture.stream->DropSent();
  }

  fixture.stream->ServerCommand("auto_hunt end");
  fixture.player->NerimAutoFarmClear();
  fixture.player->SetAutoHuntDieCheck(0);
  fixture.main->NEW_Stop();
  fixture.main->NEW_SetPixelPosition(D3DXVECTOR3(fuzz::kFuzzHomeX, fuzz::kFuzzHomeY, 2000.0f));
  fixture.stream->DropSent();
  return 0;
}
