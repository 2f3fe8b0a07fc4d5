// The modules guild and exchange called from the interpreter with arbitrary argument tuples (the
// language of seeds/guild_calls.h): missing arguments, wrong types, unicode, huge and negative
// numbers, and containers whose numbers change them as they are read. Each input starts from a guild
// with members, grades, a board, skills, wars and names, a trade with both sides filled, and a mark
// manager with marks; every call answers a value or None and raises nothing, and the unsigned answers
// are never negative.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GuildMarkManager.h"
#include "NetDoubles.h"
#include "PythonExchange.h"
#include "PythonExchangeModule.h"
#include "PythonGuild.h"
#include "PythonGuildModule.h"
#include "PythonLauncher.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "seeds/guild_calls.h"

// Drives the guild and exchange script modules with call sequences decoded from the fuzz input.
// One process-wide world holds the interpreter, the game singletons and the resolved functions;
// its guild and trade are filled again before each input, while the marks are set once. Each loop
// step takes a byte to choose a function, builds its arguments from the following bytes, calls it
// through the collector and checks the answer. A broken expectation aborts, which the fuzzer
// reports as a crash.
extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace calls = nerim::fuzz::guild;

// The methods whose answers are unsigned numbers.
bool AnswersUnsigned(const char* call) {
  // Matched by exact spelling against the rows of kGuildCalls: a name that differs from its row
  // silently loses the sign check.
  static const char* const kUnsigned[] = {"guild.GuildIDToMarkID",
                                          "guild.GetMarkIndexByMarkID",
                                          "guild.GetGuildID",
                                          "guild.GetGuildMoney",
                                          "guild.GetGuildLevel",
                                          "guild.GetGuildMemberLevelSummary",
                                          "guild.GetGuildMemberLevelAverage",
                                          "guild.GetGuildExperienceSummary",
                                          "guild.GetMemberCount",
                                          "exchange.GetLevelFromSelf",
                                          "exchange.GetLevelFromTarget",
                                          "exchange.GetChequeFromSelf",
                                          "exchange.GetChequeFromTarget"};
  for (const char* name : kUnsigned)
    if (std::strcmp(name, call) == 0) return true;
  return false;
}

struct GuildFuzzWorld {
  std::unique_ptr<nerim::test::net::RecordingPlayer> player;
  std::unique_ptr<CPythonGuild> guild;
  std::unique_ptr<CPythonExchange> exchange;
  std::unique_ptr<CGuildMarkManager> marks;
  std::unique_ptr<CPythonLauncher> host;
  std::unique_ptr<nerim::fuzz::ScriptCollector> collector;
  std::vector<PyObject*> functions;  // kGuildCalls' functions, in order

  // The order matters: the interpreter flags are set before the launcher creates the interpreter,
  // the modules are initialised after that, and the functions are looked up once their modules
  // exist.
  GuildFuzzWorld() {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-guild-module-fuzz");
    player = std::make_unique<nerim::test::net::RecordingPlayer>();
    player->record = false;
    player->name = "hero";
    guild = std::make_unique<CPythonGuild>();
    exchange = std::make_unique<CPythonExchange>();
    marks = std::make_unique<CGuildMarkManager>();
    marks->SetMarkPathPrefix("fuzz");
    // Guilds 10 and 11 are the player's own guild and its war opponent in Reset, so both have a
    // mark to find.
    marks->AddMarkIDByGuildID(10, 1279);
    marks->AddMarkIDByGuildID(11, 6399);
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("guild-module-fuzz")) std::abort();
    initguild();
    initTrade();
    collector = std::make_unique<nerim::fuzz::ScriptCollector>(calls::kGuildDestroyers);
    functions = nerim::fuzz::ScriptCallFunctions(calls::kGuildCalls);
  }

  // The guild and the trade every input starts from.
  void Reset() {
    guild->Destroy();
    // The slot map is a global outside the guild object, so it is cleared separately.
    g_GuildSkillSlotToIndexMap.clear();
    guild->EnableGuild();
    CPythonGuild::TGuildInfo& info = guild->GetGuildInfoRef();
    info.dwGuildID = 10;
    std::strcpy(info.szGuildName, "Prado");
    info.dwMasterPID = 1;
    info.dwGuildLevel = 7;
    info.dwCurrentExperience = 5000;
    guild->SetGradeData(1, CPythonGuild::SGuildGradeData(15, "Leader"));
    guild->SetGradeData(2, CPythonGuild::SGuildGradeData(3, "Elder"));
    const char* names[] = {"Aylin", "hero", "Ceren"};
    // Gives levels 10, 20 and 30, so the sum is 60 and the average 20. Member 3 has grade 3, for
    // which no grade data is set above.
    for (DWORD pid = 1; pid <= 3; ++pid) {
      CPythonGuild::SGuildMemberData member;
      member.dwPID = pid;
      member.strName = names[pid - 1];
      member.byGrade = static_cast<BYTE>(pid);
      member.byLevel = static_cast<BYTE>(10 * pid);
      guild->RegisterMember(member);
    }
    guild->RegisterComment(1, "Aylin", "hello");
    for (int i = 0; i < 12; ++i) guild->GetGuildSkillDataRef().bySkillLevel[i] = static_cast<BYTE>(i);
    guild->RegisterGuildName(0, "zero");
    guild->RegisterGuildName(11, "Colina");
    guild->StartGuildWar(11);
    // Slot 151 leads to index 3, whose level was set to 3; slot 152 leads to index 20, past the
    // twelve levels filled above.
    g_GuildSkillSlotToIndexMap[151] = 3;
    g_GuildSkillSlotToIndexMap[152] = 20;

    exchange->Clear();
    exchange->Start();
    exchange->SetSelfName("hero");
    exchange->SetTargetName(std::string(24, 'p').c_str());
    exchange->SetItemToSelf(0, 11, 1);
    exchange->SetItemToTarget(23, 12, 200);
    exchange->SetItemRavokSocketToSelf(0, 5, 0xFFFFFFFF);
    exchange->SetItemAttributeToTarget(23, 6, 9, -5);
    // 2^40 does not fit in 32 bits, so a narrowed amount would lose its value.
    exchange->SetElkToTarget(int64_t{1} << 40);
    // The largest 32-bit value: an answer built through a signed 32-bit number would be -1 and
    // fail the sign check.
    exchange->SetChequeToSelf(0xFFFFFFFF);
  }
};

GuildFuzzWorld& GetGuildFuzzWorld() {
  // Built on the first input that gets here and never deleted, so no destructor runs at exit.
  static GuildFuzzWorld* world = new GuildFuzzWorld;
  return *world;
}

// Returns a new reference, which the caller owns.
PyObject* GuildFuzzPair() {
  return Py_BuildValue("(ii)", 1, 2);
}

constexpr nerim::fuzz::ScriptCallStyle kGuildFuzzStyle{"", GuildFuzzPair, calls::kGuildDestroyers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  GuildFuzzWorld& world = GetGuildFuzzWorld();
  world.Reset();
  nerim::fuzz::ScriptCallInput in(data, size);
  // Stays empty: answers are not kept between calls, so no argument can name an earlier result.
  const std::vector<long long> noHandles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    // The same index serves kGuildCalls and world.functions, which must therefore keep the same
    // order.
    const size_t index = in.Byte() % calls::kGuildCallCount;
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, noHandles, calls::kGuildCalls[index], kGuildFuzzStyle);
    PyObject* result = world.collector->Call(world.functions[index], args);
    Py_DECREF(args);
    // Every answer is a value or None: no call raises.
    if (!result || PyErr_Occurred()) std::abort();
    if (AnswersUnsigned(calls::kGuildCalls[index]) && result != Py_None) {
      // A non-number, or a value above the signed 64-bit range, sets a Python error here and
      // aborts just as a negative one does. None is exempt.
      const long long value = PyLong_AsLongLong(result);
      if (PyErr_Occurred() || value < 0) std::abort();
    }
    Py_DECREF(result);
  }
  return 0;
}
