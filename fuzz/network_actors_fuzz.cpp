// The registry of announced actors fed fuzzed records: announcements (the main actor's among them, with
// any race, type, position and mount), updates, moves of any length and time, snaps, owners, removals
// and frames, into a real character manager over the characters fixture's races and small map without
// a device. One world for the run; each input has its own registry, at most 64 records and 200 frames,
// and leaves no character behind. The registry's records and the manager's characters never disagree:
// every live character has a record.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "EffectManager.h"
#include "InstanceBase.h"
#include "NetworkActorManager.h"
#include "PythonCharacterManager.h"
#include "characters/CharacterWorld.h"

namespace network_actors_fuzz {

using nerim::test::characters::CharacterWorld;

constexpr int kMaxFrames = 200;
constexpr int kMaxRecords = 64;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t Dword() { return static_cast<uint32_t>(Word()) | (static_cast<uint32_t>(Word()) << 16); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

struct Fixture {
  CharacterWorld* world = nullptr;
  CPythonCharacterManager* manager = nullptr;
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    CharacterWorld::Options options;
    options.fakeDevice = false;
    options.map = nerim::test::world::MapBuilder("actors_fuzz_map", 1, 1);
    options.map->pictures = nerim::test::world::MapBuilder::Pictures::kPng;
    options.map->shadowTexture = false;
    options.map->miniMap = false;
    options.map->height = [](double, double) { return 1000.0; };
    options.warpX = 12800;
    options.warpY = 12800;
    fixture.world = new CharacterWorld(std::move(options));
    fixture.manager = new CPythonCharacterManager();
    // Gone before the pools and managers of static storage go at exit, the manager first.
    std::atexit([] {
      delete fixture.manager;
      delete fixture.world;
    });
    fixture.world->player().record = false;
    fixture.world->tails().record = false;
    fixture.world->manager().recordLookups = false;
    return true;
  }();
  (void)made;
  return fixture;
}

// Races the fixture knows, and one it does not.
constexpr DWORD kRaces[] = {0,
                            1,
                            nerim::test::characters::kHorseRace,
                            nerim::test::characters::kMonsterRace,
                            nerim::test::characters::kBossRace,
                            nerim::test::characters::kStoneRace,
                            nerim::test::characters::kWallRace,
                            nerim::test::characters::kWarpSplitRace,
                            nerim::test::characters::kDoorRace,
                            nerim::test::characters::kPetRace,
                            nerim::test::characters::kShopRace,
                            77777};
constexpr DWORD kMounts[] = {0, nerim::test::characters::kHorseRace, nerim::test::characters::kMountRace,
                             12345};

// A VID among the few an input uses (1 is the main actor's), or any.
DWORD Vid(Input& in) {
  const uint8_t b = in.Byte();
  return b < 0xF0 ? b % 16 + 1 : in.Dword();
}

// A position near the map's middle, or anywhere in 32 bits.
LONG Coordinate(Input& in) {
  const uint8_t b = in.Byte();
  if (b & 0x80) return static_cast<LONG>(in.Dword());
  return 12800 + static_cast<int16_t>(in.Word());
}

void CheckAgreement(const CNetworkActorManager& registry, CPythonCharacterManager& manager) {
  manager.ForEachInstance([&registry](CInstanceBase& instance) {
    if (!registry.FindActorData(instance.GetVirtualID())) std::abort();
    return true;
  });
}

}  // namespace network_actors_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace network_actors_fuzz;
  Fixture& fixture = Get();
  Input in(data, size);
  auto registry = std::make_unique<CNetworkActorManager>();
  registry->SetMainActorVID(1);

  int frames = 0;
  int records = 0;
  while (in.More() && frames < kMaxFrames) {
    switch (in.Byte() % 8) {
      case 0: {  // an announcement
        if (++records > kMaxRecords) break;
        SNetworkActorData actor;
        actor.m_dwVID = Vid(in);
        const uint8_t kind = in.Byte();
        actor.m_dwRace = kRaces[kind % std::size(kRaces)];
        actor.m_bType = in.Byte() % 12;
        actor.m_dwMountVnum = kMounts[(kind >> 4) % std::size(kMounts)];
        actor.m_dwStateFlags = in.Byte();
        actor.m_dwMovSpd = in.Byte();
        actor.m_dwAtkSpd = in.Byte();
        actor.m_fRot = in.Byte() * 2.0f;
        actor.m_dwArmor = in.Byte() & 1 ? nerim::test::characters::kSword : in.Word();
        actor.m_dwWeapon = in.Word();
        actor.m_stName = "fuzz";
        actor.m_dwGuildID = in.Byte();
        uint8_t bytes[8];
        for (uint8_t& byte : bytes) byte = in.Byte();
        actor.m_kAffectFlags.CopyData(0, 8, bytes);
        actor.SetPosition(Coordinate(in), Coordinate(in));
        registry->AppendActor(actor);
        break;
      }
      case 1: {  // an update
        SNetworkUpdateActorData update;
        update.m_dwVID = Vid(in);
        const uint8_t kind = in.Byte();
        update.m_dwMountVnum = kMounts[kind % std::size(kMounts)];
        update.m_dwArmor = in.Word();
        update.m_dwWeapon = kind & 0x10 ? nerim::test::characters::kBow : in.Word();
        update.m_dwHair = in.Byte();
        update.m_dwMovSpd = in.Byte();
        update.m_dwAtkSpd = in.Byte();
        update.m_byPKMode = in.Byte();
        update.m_dwStateFlags = in.Byte();
        update.m_sAlignment = static_cast<int32_t>(in.Dword());
        uint8_t bytes[8];
        for (uint8_t& byte : bytes) byte = in.Byte();
        update.m_kAffectFlags.CopyData(0, 8, bytes);
        registry->UpdateActor(update);
        break;
      }
      case 2: {  // a move
        SNetworkMoveActorData move;
        move.m_dwVID = Vid(in);
        move.m_dwFunc = in.Byte() % 4;
        move.m_dwArg = in.Byte();
        move.m_fRot = in.Byte() * 2.0f;
        move.m_lPosX = Coordinate(in);
        move.m_lPosY = Coordinate(in);
        move.m_dwTime = in.Dword();
        move.m_dwDuration = in.Byte() & 1 ? in.Dword() : in.Word();
        registry->MoveActor(move);
        break;
      }
      case 3: {  // a snap
        const DWORD vid = Vid(in);
        const LONG x = Coordinate(in);
        registry->SyncActor(vid, x, Coordinate(in));
        break;
      }
      case 4: {  // an owner
        const DWORD owner = Vid(in);
        registry->SetActorOwner(owner, Vid(in));
        break;
      }
      case 5:  // a removal
        registry->RemoveActor(Vid(in));
        break;
      case 6: {  // frames as the application runs them
        const int count = in.Byte() % 8 + 1;
        for (int i = 0; i < count && frames < kMaxFrames; ++i, ++frames) {
          fixture.world->Advance(17);
          registry->Update();
          fixture.manager->Update();
          fixture.manager->Deform();
        }
        break;
      }
      case 7:  // the clock runs on
        fixture.world->Advance(in.Word());
        registry->Update();
        break;
    }
    CheckAgreement(*registry, *fixture.manager);
  }
  registry->Destroy();
  registry.reset();
  // Nothing an input made outlives it.
  fixture.manager->Destroy();
  fixture.world->effects().DeleteAllInstances();
  return 0;
}
