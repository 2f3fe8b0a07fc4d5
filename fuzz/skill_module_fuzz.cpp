// The skill module called from the interpreter with arbitrary argument tuples (the language of
// seeds/skill_calls.h): its argument readers meet missing arguments, wrong types, unicode, huge and
// negative numbers, NaN and containers whose numbers change them; grades and indexes out of range;
// icons and icon instances made, deleted twice and forged; numbers whose conversion reloads the skill
// files (as the locale load does) or empties the registry in the middle of a call. The registry holds
// four skills of the writers' files (one requiring another, one with a new affect) on the characters
// fixture, whose recording Direct3D fake loads the icons; nothing an input made outlives it.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicImageInstance.h"
#include "PythonLauncher.h"
#include "PythonSkill.h"
#include "PythonSkillModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptHandle.h"
#include "characters/CharacterWorld.h"
#include "seeds/skill_calls.h"
#include "writers/SkillFileWriters.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace skill_module_fuzz {

namespace calls = nerim::fuzz::skills;
using nerim::test::characters::CharacterWorld;

struct Fixture {
  CharacterWorld* world = nullptr;
  CPythonSkill* skills = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kSkillCalls' functions, in order
};

void Write(CharacterWorld& world, const std::string& name, const std::string& text) {
  world.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// The skill files: skills 1 (a warrior's, with grade icons), 2, 3 and 122 (a support skill's one
// icon), a per-skill file and the icons.
void WriteSkillFiles(CharacterWorld& world) {
  using namespace nerim::test;
  SkillDescLine one;
  one.vnum = "1";
  one.name = "Bir";
  one.conditions[0] = "K";
  one.icon = "bir";
  one.motion = "1";
  one.gradeMotions = "3";
  one.affects[0] = {"%.0f %s %d", "k * 10", ""};
  SkillDescLine two = one;
  two.vnum = "2";
  two.name = "Iki";
  SkillDescLine three = one;
  three.vnum = "3";
  three.name = "Uc";
  SkillDescLine support;
  support.vnum = "122";
  support.job = "SUPPORT";
  support.icon = "destek";
  SkillTableLine table;
  table.vnum = "1";
  table.pointPoly = "number(1, 5) + atk";
  table.needSP = "-3.7";
  table.coolTime = "k * 2";
  Write(world, "locale/tr/SkillDesc.txt", SkillDescText({one, two, three, support}));
  Write(world, "locale/common/SkillTable.txt", SkillTableText({table}));
  Write(world, "skill/kalkan.txt",
        SkillGroupFileText(
            {{"type", {"support"}}, {"name", {"Kalkan"}}, {"iconfilename", {"skill/kalkan.sub"}}}));
  std::vector<std::string> icons;
  for (const char* grade : {"_01.sub", "_02.sub", "_03.sub"})
    icons.push_back(std::string("d:/tolv work/ui/skill/warrior/bir") + grade);
  icons.push_back("d:/tolv work/ui/skill/common/support/destek.sub");
  for (const ArtFile& file : SkillIconFiles(icons)) world.Write(file.first, file.second);
}

// The registry emptied and read from the files again, skill 3 then made to require skill 1 (with a
// required level) and given a new affect.
void LoadSkills(Fixture& fixture) {
  fixture.skills->Destroy();
  if (!fixture.skills->RegisterSkillDesc("locale/tr/SkillDesc.txt") ||
      !fixture.skills->RegisterSkillTable("locale/common/SkillTable.txt"))
    std::abort();
  CPythonSkill::SSkillData* data = nullptr;
  if (!fixture.skills->GetSkillData(3, &data)) std::abort();
  data->isRequirement = 1;
  data->strRequireSkillName = "Bir";
  data->byRequireSkillLevel = 9;
  data->RequireStatDataVector.push_back({1, 30});
  data->AffectDataNewVector.push_back({"Yeni", "number(2, 4) + atk + k"});
}

Fixture& Get();

// The killers' destroyers, whatever their arguments: the records reloaded, and the registry emptied.
PyObject* Reload(PyObject*, PyObject*) {
  LoadSkills(Get());
  Py_RETURN_NONE;
}

PyObject* Destroy(PyObject*, PyObject*) {
  Get().skills->Destroy();
  Py_RETURN_NONE;
}

PyMethodDef s_destroyers[] = {
    {"Reload", Reload, METH_VARARGS, nullptr},
    {"Destroy", Destroy, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    fixture.world = new CharacterWorld();
    fixture.skills = new CPythonSkill();
    std::atexit([] {
      delete fixture.skills;
      delete fixture.world;
    });
    fixture.world->player().record = false;
    fixture.world->player().status[1] = 20;
    fixture.world->manager().recordLookups = false;
    WriteSkillFiles(*fixture.world);
    LoadSkills(fixture);
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("skill-module-fuzz")) std::abort();
    initskill();
    if (!Py_InitModule("skillfuzz", s_destroyers)) std::abort();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kSkillDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kSkillCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kSkillDestroyers};

}  // namespace skill_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skill_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 48 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kSkillCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kSkillCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }

  // Nothing an input made outlives it: its icon instances go back to their pool, and a registered
  // per-skill file with them.
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  for (long long id : handles) {
    if (auto* instance =
            static_cast<CGraphicImageInstance*>(registry.Find(id, SCRIPT_HANDLE_IMAGE_INSTANCE))) {
      registry.Unregister(instance);
      CGraphicImageInstance::Delete(instance);
    }
  }
  fixture.skills->SetPathName("");
  if (fixture.skills->GetSkillCount() != 4) LoadSkills(fixture);
  if (fixture.world->fake()) fixture.world->fake()->ClearCalls();
  return 0;
}
