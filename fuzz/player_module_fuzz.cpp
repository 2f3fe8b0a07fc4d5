// The player module and the phone's additions to it called from the interpreter with arbitrary
// argument tuples (the language of seeds/player_calls.h): item positions of one and two numbers and
// of wrong counts, the rows that raise against those that answer None, huge, negative and NaN
// numbers, unicode, None and dictionaries where numbers belong. A real player runs over the
// characters fixture with a fed connection that swallows its requests; each input starts with a new
// player over the run's main character, monster and stone, put back in their places.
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
#include "ScriptCollector.h"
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
constexpr LONG kMainX = 12800;
constexpr LONG kMainY = 12800;

// The file names the registering rows get instead of the input's bytes: the resource and effect
// managers keep every name they were given for the run, which is theirs to fuzz, not this target's.
constexpr const char* kPlayerFuzzFiles[] = {"icon/action/angry.tga",
                                            "d:/tolv work/effect/etc/click/click.mse",
                                            "d:/tolv work/ui/game/windows/emotion_clap.sub"};

bool RegistersFiles(const std::string& call) {
  return call == "player.RegisterEffect" || call == "player.RegisterCacheEffect" ||
         call == "player.RegisterEmotionIcon";
}

void FixFileNames(PyObject* args) {
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
    PyObject* item = PyTuple_GET_ITEM(args, i);
    if (!PyString_Check(item)) continue;
    const size_t pick = PyString_GET_SIZE(item) % (sizeof kPlayerFuzzFiles / sizeof kPlayerFuzzFiles[0]);
    PyObject* name = PyString_FromString(kPlayerFuzzFiles[pick]);
    if (!name) std::abort();
    PyTuple_SET_ITEM(args, i, name);
    Py_DECREF(item);
  }
}

struct Fixture {
  CharacterWorld* world = nullptr;
  std::vector<CInstanceBase*> characters;  // the main character, the monster and the stone
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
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
    // Nothing recorded: a log growing every input makes each input look like a leak to check.
    fixture.world->tails().record = false;
    fixture.world->manager().recordLookups = false;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("player-module-fuzz")) std::abort();
    // As at start-up: the phone's rows make the module, the desktop rows join.
    Py_InitModule("player", ZibarMobile_PlayerMethods());
    initPlayer();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kPlayerDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kPlayerCalls);
    CInstanceBase::SCreateData mainData = CharacterWorld::Player(kMainVID, kMainX, kMainY);
    mainData.m_dwWeapon = nerim::test::characters::kTwoHanded;
    fixture.characters = {
        fixture.world->Create(mainData),
        fixture.world->Create(CharacterWorld::Monster(kMonsterVID, 101, kMainX + 200, kMainY)),
        fixture.world->Create(CharacterWorld::Stone(kStoneVID, kMainX - 200, kMainY - 200))};
    for (CInstanceBase* character : fixture.characters)
      if (!character) std::abort();
    fixture.world->manager().mainVID = kMainVID;
    return true;
  }();
  (void)made;
  return fixture;
}

// What the tuple tag stands for: a refine grid, a window object and a position pair at once.
PyObject* Grid() {
  return Py_BuildValue("{i(ii)i(ii)}", 14, 1, 300, 3, 5, 7);
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", Grid, calls::kPlayerDestroyers};

}  // namespace player_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace player_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  CharacterWorld& world = *fixture.world;

  // The characters stand where they started, shown, the main one still.
  const LONG places[][2] = {{kMainX, kMainY}, {kMainX + 200, kMainY}, {kMainX - 200, kMainY - 200}};
  for (size_t i = 0; i < fixture.characters.size(); ++i) {
    CInstanceBase& character = *fixture.characters[i];
    character.NEW_Stop();
    character.SCRIPT_SetPixelPosition(static_cast<float>(places[i][0]), static_cast<float>(places[i][1]));
    character.GetGraphicThingInstanceRef().Show();
  }
  world.manager().mainVID = kMainVID;
  auto player = std::make_unique<CPythonPlayer>();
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
    if (RegistersFiles(calls::kPlayerCalls[index])) FixFileNames(args);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    // An error is raised exactly when there is no result.
    if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    Py_XDECREF(result);
    world.Advance(17);
  }
  // Nothing an input made outlives it.
  player.reset();
  fixture.stream->DropSent();
  g_bNerimAtkDir = false;
  g_fNerimAtkRot = 0.0f;
  return 0;
}
