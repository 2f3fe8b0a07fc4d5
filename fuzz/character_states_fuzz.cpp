// The server's states, affect bytes and damage entries, fuzzed, into characters stepped on fixed clocks:
// one world for the whole run (the characters fixture on its small map, without a device), and for each
// input a main character, a monster, a player and a stone, then every byte picks the next thing the
// network would hand them (a state with any function, argument, place and time, an emotion's expanded
// state, eight affect bytes, a damage entry, a jump of the server's clock) or a frame, at most 200
// frames. The waiting states never pass 256 and every character is deleted at the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "EffectManager.h"
#include "InstanceBase.h"
#include "PythonSystem.h"
#include "characters/CharacterWorld.h"

namespace character_states_fuzz {

using nerim::test::characters::CharacterWorld;

constexpr int kMaxFrames = 200;
constexpr size_t kMaxWaiting = 256;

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

CharacterWorld& World() {
  static CharacterWorld* world = nullptr;
  static const bool made = [] {
    CharacterWorld::Options options;
    options.fakeDevice = false;
    options.map = nerim::test::world::MapBuilder("fuzz_map", 1, 1);
    options.map->heightScale = 0.5f;
    options.map->pictures = nerim::test::world::MapBuilder::Pictures::kPng;
    options.map->shadowTexture = false;
    options.map->miniMap = false;
    options.map->height = [](double x, double) { return 2000.0 + x / 100.0; };
    options.map->attribute = [](double x, double y) -> uint8_t {
      return (x > 6000 && x < 6400 && y > 6000 && y < 6400) ? 1 : (x < 3000 && y < 3000 ? 2 : 0);
    };
    options.warpX = 12800;
    options.warpY = 12800;
    auto* made = new CharacterWorld(std::move(options));
    // Gone before the pools and managers of static storage go at exit.
    std::atexit([] { delete world; });
    made->player().record = false;
    made->manager().recordLookups = false;
    made->tails().record = false;
    made->system().SetShowDamageFlag(1);
    CInstanceBase::SetDustGap(40.0f);
    CInstanceBase::SetHorseDustGap(60.0f);
    world = made;
    return true;
  }();
  (void)made;
  return *world;
}

void CheckBounded(const std::vector<CInstanceBase*>& characters) {
  for (CInstanceBase* character : characters)
    if (character->GetCommandQueueSize() > kMaxWaiting || character->GetDamageQueueSize() > 10) std::abort();
}

}  // namespace character_states_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace character_states_fuzz;
  using nerim::test::characters::kMonsterRace;
  CharacterWorld& world = World();
  Input in(data, size);

  CInstanceBase::SCreateData mainData = CharacterWorld::Player(1, 5000, 5000);
  mainData.m_isMain = true;
  mainData.m_dwMountVnum = in.Byte() & 1 ? nerim::test::characters::kHorseRace : 0;
  mainData.m_dwWeapon = nerim::test::characters::kSword;
  std::vector<CInstanceBase*> characters = {
      world.Create(mainData), world.Create(CharacterWorld::Monster(2, kMonsterRace, 5200, 5000)),
      world.Create(CharacterWorld::Player(3, 5000, 5300)),
      world.Create(CharacterWorld::Stone(4, 4800, 4800))};
  for (CInstanceBase* character : characters)
    if (!character) std::abort();
  world.SetServerOffset(static_cast<int32_t>(in.Dword()));

  int frames = 0;
  while (in.More() && frames < kMaxFrames) {
    const uint8_t op = in.Byte();
    CInstanceBase* target = characters[op >> 6];
    switch (op & 7) {
      case 0: {  // a state
        const uint8_t which = in.Byte();
        const UINT func = which & 0x80 ? which : which % 8;
        const UINT arg = in.Word();
        const float dx = static_cast<float>(static_cast<int8_t>(in.Byte())) * 10.0f;
        const float dy = static_cast<float>(static_cast<int8_t>(in.Byte())) * 10.0f;
        const int32_t when = static_cast<int32_t>(in.Dword());
        const D3DXVECTOR3 at = target->NEW_GetCurPixelPositionRef() + D3DXVECTOR3(dx, dy, 0.0f);
        target->PushTCPState(world.ServerMs() + static_cast<DWORD>(when), at, in.Byte() * 2.0f, func, arg);
        break;
      }
      case 1: {  // an expanded state with a partner
        const UINT func = in.Byte() % 8;
        const UINT arg = in.Dword();
        const D3DXVECTOR3 at =
            target->NEW_GetCurPixelPositionRef() +
            D3DXVECTOR3(static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte()), 0.0f);
        target->PushTCPStateExpanded(world.ServerMs() + in.Word(), at, 0.0f, func, arg, in.Byte() % 6);
        break;
      }
      case 2: {  // the affect bytes of an update
        uint8_t bytes[8];
        for (uint8_t& byte : bytes) byte = in.Byte();
        CAffectFlagContainer flags;
        flags.CopyData(0, 8, bytes);
        target->SetAffectFlagContainer(flags);
        break;
      }
      case 3: {  // a damage entry
        const DWORD damage = in.Dword();
        const uint8_t flags = in.Byte();
        target->AddDamageEffect(damage, flags, flags & 1, flags & 2);
        break;
      }
      case 4: {  // frames
        const int count = in.Byte() % 8 + 1;
        for (int i = 0; i < count && frames < kMaxFrames; ++i, ++frames) world.Frame();
        break;
      }
      case 5:  // the server's clock jumps
        world.SetServerOffset(static_cast<int32_t>(in.Dword()));
        break;
      case 6: {  // what the player's input and the network do to a character
        const uint8_t call = in.Byte();
        switch (call % 10) {
          case 0:
            target->NEW_MoveToDirection(in.Byte() * 2.0f);
            break;
          case 1:
            target->NEW_Attack(in.Byte() * 2.0f);
            break;
          case 2:
            target->Die();
            break;
          case 3:
            target->Revive();
            break;
          case 4:
            target->Stun();
            break;
          case 5:
            target->SetEmoticon(in.Byte());
            break;
          case 6:
            target->ActDualEmotion(*characters[in.Byte() % characters.size()], MOTION_KISS_WITH_WARRIOR,
                                   MOTION_KISS_WITH_WARRIOR);
            break;
          case 7:
            target->NEW_Stop();
            break;
          case 8:
            target->SetDirection(in.Byte());
            break;
          case 9:
            target->CheckAdvancing();
            break;
        }
        break;
      }
      case 7:  // the timed effects' clock
        CharacterWorld::SetSteadyMs(CharacterWorld::SteadyMs() + in.Word());
        break;
    }
    CheckBounded(characters);
  }
  for (int i = 0; i < 5; ++i) world.Frame();
  CheckBounded(characters);
  for (CInstanceBase* character : characters) world.Delete(character);
  // Nothing an input started outlives it.
  world.effects().DeleteAllInstances();
  return 0;
}
