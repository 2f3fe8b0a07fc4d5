// The player module and the phone's additions to it called from the interpreter with arbitrary
// argument tuples (the language of seeds/player_calls.h): item positions of one and two numbers and
// of wrong counts, the rows that raise against those that answer None, huge, negative and NaN
// numbers, unicode, None and dictionaries where numbers belong. A real player runs over the
// characters fixture with a fed connection that swallows its requests; each input starts with a new
// player, a main character, a monster and a stone, and leaves none behind.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PythonLauncher.h"
#include "PythonPlayer.h"
#include "PythonPlayerModule.h"
#include "ScriptCallInput.h"
#include "ZibarMobilePlayer.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterWorld.h"
#include "seeds/player_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace player_module_fuzz {

namespace calls = nerim::fuzz::player;
using nerim::test::characters::CharacterWorld;

constexpr DWORD kMainVID = 1;
constexpr DWORD kMonsterVID = 2;
constexpr DWORD kStoneVID = 3;

struct Fixture {
  CharacterWorld* world = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonLauncher* host = nullptr;
  std::vector<PyObject*> functions;  // kPlayerCalls' functions, in order
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    CharacterWorld::Options options;
    options.playerDouble = false;
    fixture.world = new CharacterWorld(options);
    fixture.stream = new nerim::test::net::FedGameStream();
    std::atexit([] {
      delete fixture.stream;
      delete fixture.world;
    });
    fixture.world->tails().record = false;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("player-module-fuzz")) std::abort();
    // As at start-up: the phone's rows make the module, the desktop rows join.
    Py_InitModule("player", ZibarMobile_PlayerMethods());
    initPlayer();
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kPlayerCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

// What the tuple tag stands for: a refine grid, a window object and a position pair at once.
PyObject* Grid() {
  return Py_BuildValue("{i(ii)i(ii)}", 14, 1, 300, 3, 5, 7);
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", Grid};

}  // namespace player_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace player_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  CharacterWorld& world = *fixture.world;

  auto player = std::make_unique<CPythonPlayer>();
  CInstanceBase::SCreateData mainData = CharacterWorld::Player(kMainVID, 12800, 12800);
  mainData.m_dwWeapon = nerim::test::characters::kTwoHanded;
  std::vector<CInstanceBase*> made = {world.Create(mainData),
                                      world.Create(CharacterWorld::Monster(kMonsterVID, 101, 13000, 12800)),
                                      world.Create(CharacterWorld::Stone(kStoneVID, 12600, 12600))};
  world.manager().mainVID = kMainVID;
  player->SetMainCharacterIndex(kMainVID);
  packet_item sword{};
  sword.vnum = nerim::test::characters::kSword;
  sword.count = 1;
  player->SetItemData(SItemPos(INVENTORY, 7), sword);
  player->SetItemData(SItemPos(EQUIPMENT, 248), sword);
  // The handle tags name these: the three VIDs, an absent one, and two cells.
  std::vector<long long> handles = {kMainVID, kMonsterVID, kStoneVID, 99, 7, 248};

  nerim::fuzz::ScriptCallInput in(data, size);
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kPlayerCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kPlayerCalls[index], kStyle);
    PyObject* result = PyObject_Call(fixture.functions[index], args, nullptr);
    Py_DECREF(args);
    // An error is raised exactly when there is no result.
    if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    Py_XDECREF(result);
    world.Frame();
  }
  // Nothing an input made outlives it.
  player.reset();
  for (CInstanceBase* instance : made) world.Delete(instance);
  world.manager().mainVID = 0;
  fixture.stream->DropSent();
  g_bNerimAtkDir = false;
  g_fNerimAtkRot = 0.0f;
  return 0;
}
