// The item module called from the interpreter with arbitrary argument tuples (the language of
// seeds/item_calls.h): its argument readers meet missing arguments, wrong types, unicode, huge and
// negative numbers, containers whose numbers change them, and numbers whose conversion deletes an
// icon instance, a ground item or an image instance the call (or an earlier argument) named;
// indexes out of range, the selection missing and falling back; icons and icon instances made,
// deleted twice and forged, and handed to the grpImage setters the scripts call on them; the name
// search and the ground items' calls over three items on the ground. Between two calls is a frame's
// safe point. The characters fixture holds the item table (with an icon file written here), and its
// recording Direct3D fake loads the icons; nothing an input made outlives it.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicImageInstance.h"
#include "ItemManager.h"
#include "PythonGraphicImageModule.h"
#include "PythonItem.h"
#include "PythonItemModule.h"
#include "PythonLauncher.h"
#include "PythonSkillModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptHandle.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterWorld.h"
#include "seeds/item_calls.h"
#include "writers/ImageWriters.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace item_module_fuzz {

namespace calls = nerim::fuzz::items;
namespace fixture = nerim::test::characters;

struct Fixture {
  fixture::CharacterWorld* world = nullptr;
  CPythonItem* items = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kItemCalls' functions, in order
};

// Three items on the ground, as every input finds them.
void Lay(CPythonItem& items) {
  items.DeleteAllItems();
  items.CreateItem(1, fixture::kSword, 100.0f, 100.0f, 0.0f, false);
  items.CreateItem(2, fixture::kBow, 200.0f, 100.0f, 0.0f, true);
  items.CreateItem(3, fixture::kPotion, 100.0f, 200.0f, 0.0f, false);
}

// The item table emptied and read again, as app.LoadLocaleData does: the helper module "item_fuzz",
// whatever its arguments.
PyObject* ReloadItems(PyObject*, PyObject*) {
  const fixture::CharacterFiles& files = fixture::GetCharacterFiles();
  CItemManager& items = CItemManager::Instance();
  items.Destroy();
  items.LoadItemList(files.itemList.c_str());
  items.LoadItemTable(files.itemTable.c_str());
  items.LoadItemScale(files.itemScale.c_str());
  items.LoadShiningTable(files.shiningTable.c_str());
  Py_RETURN_NONE;
}

PyMethodDef s_helpers[] = {
    {"ReloadItems", ReloadItems, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    fixture.world = new fixture::CharacterWorld();
    fixture.items = new CPythonItem();
    std::atexit([] {
      delete fixture.items;
      delete fixture.world;
    });
    // The table's items share one icon file: icons and icon instances can be made.
    fixture.world->Write("icon/item/none.tga",
                         nerim::test::WriteTga(nerim::test::SolidImage(8, 8, 0xFF4080C0u)));
    fixture.world->player().record = false;
    fixture.world->manager().recordLookups = false;
    fixture.world->tails().record = false;
    fixture.items->Create();
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("item-module-fuzz")) std::abort();
    initItem();
    initskill();
    initgrpImage();
    if (!Py_InitModule("item_fuzz", s_helpers)) std::abort();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kItemDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kItemCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kItemDestroyers};

}  // namespace item_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace item_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  Lay(*fixture.items);

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 48 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kItemCallCount;
    // The table is the fixture's: a script's table file is not what is fuzzed here.
    if (std::string(calls::kItemCalls[index]) == "item.LoadItemTable") continue;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kItemCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    CScriptHandleRegistry::Instance().FreeReleased();
  }

  // Nothing an input made outlives it: its icon instances go back to their pool.
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  if (registry.GetReleasedCount() != 0) std::abort();
  for (long long id : handles) {
    if (auto* instance =
            static_cast<CGraphicImageInstance*>(registry.Find(id, SCRIPT_HANDLE_IMAGE_INSTANCE))) {
      registry.Unregister(instance);
      CGraphicImageInstance::Delete(instance);
    }
  }
  fixture.items->DeleteAllItems();
  if (fixture.world->fake()) fixture.world->fake()->ClearCalls();
  return 0;
}
