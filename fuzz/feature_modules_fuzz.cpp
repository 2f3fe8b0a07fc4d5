// The feature windows' modules (acce, cube_renewal, championsleague, switchbot, wiki) called from the
// interpreter with arbitrary argument tuples (the language of seeds/feature_calls.h): missing
// arguments, wrong types, unicode, huge and negative numbers, containers that change as they are
// read. Behind them: the models filled from a fed connection's records, an encyclopedia read from
// files our writers made, a player double whose switchbot window holds items of a small item table,
// and the fed connection taking the requests (dropped after every input).
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActorFuzzWorld.h"
#include "ItemManager.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "PythonAcce.h"
#include "PythonAcceModule.h"
#include "PythonChampionsLeagueModule.h"
#include "PythonCubeRenewal.h"
#include "PythonCubeRenewalModule.h"
#include "PythonLauncher.h"
#include "PythonSwitchbot.h"
#include "PythonSwitchbotModule.h"
#include "PythonWiki.h"
#include "PythonWikiModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "TableKeys.h"
#include "lzo.h"
#include "seeds/feature_calls.h"
#include "writers/GameTableWriters.h"
#include "writers/WikiFileWriters.h"

// Drives the script functions of the feature modules with calls decoded from the input bytes. One
// Fixture, built on the first input and kept for the whole process, holds the models, the doubles
// and the interpreter, so state outlives an input unless it is cleared. Each input refills the
// models through the stream, then makes up to 64 calls whose results are kept as handles for the
// arguments of later calls. The closing steps empty the crafting list and the acce model and
// detach the handler, so that the next input starts without them.
extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace feature_modules_fuzz {

namespace calls = nerim::fuzz::feature_modules;
using nerim::test::net::Bytes;

// Raw pointers that Get fills in dependency order and nothing here deletes. An index into
// functions is also an index into kFeatureCalls, so the two must stay parallel.
struct Fixture {
  nerim::fuzz::ActorFuzzWorld* world = nullptr;
  CLZO* lzo = nullptr;
  CItemManager* items = nullptr;
  nerim::test::net::RecordingPlayer* player = nullptr;
  nerim::test::net::RecordingCharacterManager* characters = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonAcce* acce = nullptr;
  CPythonCubeRenewal* cube = nullptr;
  CPythonSwitchbot* switchbot = nullptr;
  CPythonWiki* wiki = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kFeatureCalls' functions, in order
};

void WriteLocale() {
  using namespace nerim::test;
  // The count must match kItems, because the loop below is bounded by this vector and indexes
  // both.
  std::vector<ItemTableRecord> items(4);
  const struct {
    uint32_t vnum;
    const char* name;
    uint8_t type, subType;
  } kItems[] = {{19, "Kilic+9", 1, 0}, {8000, "Ok", 1, 6}, {11209, "Zirh+9", 2, 0}, {41007, "Kostum", 28, 7}};
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].vnum = kItems[i].vnum;
    items[i].name = items[i].localeName = kItems[i].name;
    items[i].type = kItems[i].type;
    items[i].subType = kItems[i].subType;
  }
  const std::vector<uint8_t> table = WriteItemTable(items, TableKeys_GetItemProtoKey());
  nerim::fuzz::WriteFuzzFile("locale/fuzz/item_proto", table.data(), table.size());
  // Vnum 27001, used here and in the special group below, is not among kItems, so the encyclopedia
  // also meets an item that the item table lacks.
  nerim::fuzz::WriteFuzzFile(
      "locale/common/refine_table.txt",
      wiki::RefineTable({wiki::RefineLine(wiki::RefineColumns({1, {{27001, 2}}, 500, 90}))}));
  nerim::fuzz::WriteFuzzFile(
      "locale/common/special_item_group.txt",
      wiki::WriteSpecialItemGroup({wiki::DropGroup::Of("a", 50082, {{19, 1}, {27001, 2}})}));
  nerim::fuzz::WriteFuzzFile("locale/common/mob_drop_item.txt",
                             wiki::WriteMobDropItem({wiki::DropGroup::Of("b", 101, {{11209, 1}})}));
}

// The models' state, as a session fills it.
void FillModels(Fixture& fixture) {
  namespace packet = nerim::test::net::packet;
  nerim::test::net::FedGameStream& stream = *fixture.stream;
  packet::SwitchbotTable table;
  table.active[1] = table.finished[2] = 1;
  table.alternatives[1][0][0] = {5, 300};
  packet::CubeRecipe recipe;
  recipe.text = std::string(100, 't');
  for (const Bytes& bytes : std::vector<Bytes>{
           packet::Switchbot(0, packet::SwitchbotTableRecord(table)),
           packet::Switchbot(2,
                             [] {
                               // Two attribute records share one packet, so the handler has to
                               // step from the first to the second. Their values are 70000, which
                               // does not fit in 16 bits, and -3, which is negative.
                               Bytes payload = packet::SwitchbotAttribute(0, 0, 5, 70000);
                               const Bytes second = packet::SwitchbotAttribute(1, 1, 0x107, -3);
                               payload.insert(payload.end(), second.begin(), second.end());
                               return payload;
                             }()),
           packet::Acce(2, 1, 500, 0, 1, 9),
           packet::CubeRenewal(2, recipe),
       })
    stream.Feed(bytes);
  // One frame need not drain everything fed, so up to four are run. Bytes still waiting after that
  // mean the records were not consumed whole, and the run stops.
  for (int frame = 0; frame < 4 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
  if (stream.GetRecvBufferSize() != 0) std::abort();
}

// Declared early because ReloadLocale needs Get, while Get registers s_helpers, which names
// ReloadLocale.
Fixture& Get();

// The item table emptied and read again, and the encyclopedia's files read (once a run), as
// app.LoadLocaleData does: the helper module "feature_fuzz", whatever its arguments.
PyObject* ReloadLocale(PyObject*, PyObject*) {
  Fixture& fixture = Get();
  fixture.wiki->ReadData("locale/fuzz");
  fixture.items->Destroy();
  // The file comes from WriteLocale and not from the input, so a failed load is a broken setup and
  // aborts.
  if (!fixture.items->LoadItemTable("locale/fuzz/item_proto")) std::abort();
  Py_RETURN_NONE;
}

// Has to outlive the module: Python keeps pointers to these entries instead of copying them. The
// null entry ends the table.
PyMethodDef s_helpers[] = {
    {"ReloadLocale", ReloadLocale, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The static initialiser runs the lambda once, on the first call; later calls only return the
// fixture. Nothing inside the lambda may call Get, since re-entering a static's initialisation is
// undefined.
Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    fixture.world = new nerim::fuzz::ActorFuzzWorld("feature-modules-fuzz");
    fixture.lzo = new CLZO;
    // The files must exist before LoadItemTable and ReadData below open them.
    WriteLocale();
    fixture.items = new CItemManager;
    if (!fixture.items->LoadItemTable("locale/fuzz/item_proto")) std::abort();
    fixture.player = new nerim::test::net::RecordingPlayer;
    fixture.player->record = false;
    fixture.player->mainVID = 100;
    fixture.player->hasMainActor = true;
    // Cells 0 to 3 of window 11 hold the four vnums that WriteLocale puts in the item table;
    // change both together or the lookups by vnum will miss.
    fixture.player->items[{11, 0}] = 19;
    fixture.player->items[{11, 1}] = 8000;
    fixture.player->items[{11, 2}] = 11209;
    fixture.player->items[{11, 3}] = 41007;
    fixture.characters = new nerim::test::net::RecordingCharacterManager;
    fixture.characters->recordLookups = false;
    // The same VID as the player's mainVID, so the main actor counts as a live character.
    fixture.characters->live = {100};
    fixture.stream = new nerim::test::net::FedGameStream;
    fixture.stream->SetGamePhase();
    fixture.acce = new CPythonAcce;
    fixture.cube = new CPythonCubeRenewal;
    fixture.switchbot = new CPythonSwitchbot;
    fixture.wiki = new CPythonWiki;
    fixture.wiki->ReadData("locale/fuzz");
    // Python reads both flags while it initialises, so they are set before the host is created.
    // They skip the site module and ignore the PYTHON variables, which keeps a run independent of
    // the machine's setup.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("feature-modules-fuzz")) std::abort();
    // The modules need a running interpreter, and they must all be registered before
    // ScriptCallFunctions looks up their functions below.
    initWiki();
    initAcce();
    intCubeRenewal();
    initchampionsleague();
    initSwitchbot();
    if (!Py_InitModule("feature_fuzz", s_helpers)) std::abort();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kFeatureDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kFeatureCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

// Uses the same destroyer list as the collector, so argument building and calling agree on which
// functions destroy.
constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kFeatureDestroyers};

}  // namespace feature_modules_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace feature_modules_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  // Repeated for each input, because the previous one ended by clearing models and its calls may
  // have changed the rest.
  FillModels(fixture);

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    // The modulo maps any byte to a valid entry, and the same index then picks both the argument
    // description and the function.
    const size_t index = in.Byte() % calls::kFeatureCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kFeatureCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    // The result is looked at before its reference is dropped. It may be null when the call
    // raised, hence Py_XDECREF below, whereas args is released unconditionally.
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }
  // The crafting list's end reaches whatever handler the input set; then nothing of the input stays.
  fixture.cube->LoadingList();
  // Comes after LoadingList, which needs the handler still in place, and keeps an object from this
  // input from being called during the next.
  fixture.cube->SetHandler(nullptr);
  fixture.cube->ClearList();
  fixture.acce->Clear();
  fixture.stream->DropSent();
  return 0;
}
