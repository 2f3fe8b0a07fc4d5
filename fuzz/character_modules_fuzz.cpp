// The modules chr, chrmgr and nonplayer called from the interpreter with arbitrary argument tuples (the
// language of seeds/character_calls.h): their argument readers meet missing arguments, wrong types,
// unicode, huge and negative numbers and NaN, VIDs live, fading and absent, and the race methods with
// and without a selected race. A real character manager runs over the characters fixture (its races,
// tables and effects) on the recording Direct3D fake; each input starts with four characters and
// leaves none behind.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "FakeD3D9.h"
#include "InstanceBase.h"
#include "PythonCharacterManager.h"
#include "PythonCharacterManagerModule.h"
#include "PythonCharacterModule.h"
#include "PythonLauncher.h"
#include "PythonNonPlayer.h"
#include "PythonNonPlayerModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "StateManager.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterWorld.h"
#include "seeds/character_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace character_modules_fuzz {

namespace calls = nerim::fuzz::characters;
using nerim::test::characters::CharacterWorld;

struct Fixture {
  CharacterWorld* world = nullptr;
  CPythonCharacterManager* manager = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kCharacterCalls' functions, in order
};

// The monster table emptied and read again, as app.LoadLocaleData does: the helper module
// "character_fuzz", whatever its arguments.
PyObject* ReloadMobs(PyObject*, PyObject*) {
  const nerim::test::characters::CharacterFiles& files = nerim::test::characters::GetCharacterFiles();
  CPythonNonPlayer& mobs = CPythonNonPlayer::Instance();
  mobs.Destroy();
  mobs.LoadNonPlayerData(files.mobTable.c_str());
  mobs.LoadMobScale(files.mobScale.c_str());
  Py_RETURN_NONE;
}

PyMethodDef s_helpers[] = {
    {"ReloadMobs", ReloadMobs, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    fixture.world = new CharacterWorld();
    fixture.manager = new CPythonCharacterManager();
    std::atexit([] {
      delete fixture.manager;
      delete fixture.world;
    });
    fixture.world->player().record = false;
    fixture.world->tails().record = false;
    fixture.world->manager().recordLookups = false;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("character-modules-fuzz")) std::abort();
    initchr();
    initchrmgr();
    initNonPlayer();
    if (!Py_InitModule("character_fuzz", s_helpers)) std::abort();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kCharacterDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kCharacterCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kCharacterDestroyers};

}  // namespace character_modules_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace character_modules_fuzz;
  using nerim::test::characters::kMonsterRace;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  CPythonCharacterManager& manager = *fixture.manager;

  CInstanceBase::SCreateData mainData = CharacterWorld::Player(1, 12800, 12800);
  mainData.m_isMain = true;
  manager.CreateInstance(mainData);
  manager.CreateInstance(CharacterWorld::Monster(2, kMonsterRace, 13000, 12800));
  manager.CreateInstance(CharacterWorld::Player(3, 12800, 13100));
  manager.CreateInstance(CharacterWorld::Stone(4, 12600, 12600));
  // The handle tags name these VIDs: the four, a fading one and an absent one.
  std::vector<long long> vids = {1, 2, 3, 4, 5, 99};
  manager.CreateInstance(CharacterWorld::Monster(5, kMonsterRace, 12900, 12900));
  manager.DeleteInstanceByFade(5);

  nerim::fuzz::ScriptCallInput in(data, size);
  CStateManager::Instance().BeginScene();
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kCharacterCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, vids, calls::kCharacterCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    // An error is raised exactly when there is no result.
    if ((result == nullptr) != (PyErr_Occurred() != nullptr)) std::abort();
    PyErr_Clear();
    Py_XDECREF(result);
    fixture.world->Advance(17);
  }
  CStateManager::Instance().EndScene();
  // Nothing an input made outlives it.
  manager.Destroy();
  fixture.world->effects().DeleteAllInstances();
  if (fixture.world->fake()) fixture.world->fake()->ClearCalls();
  return 0;
}
