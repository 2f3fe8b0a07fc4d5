// The messenger's two lists as tables of changes, heard by a script handler that records every call
// (and what the friend list answers at that moment), and the messenger module from Python 2.7: its
// methods, the replay of the guild members, emptying without calls, handlers replaced, dropped by
// their script, changing the lists during a replay, or raising.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PythonMessenger.h"
#include "ScriptWorld.h"
#include "TraceCount.h"

namespace nerim::test::chat {
namespace {

using Lines = std::vector<std::string>;
using Friends = std::set<std::string>;
using Members = std::map<std::string, BYTE>;

// The number after each name is IsFriendByName asked inside the call: 1 once a friend was added, 0
// once it was removed, which shows that the list changed before the script heard of it. Raising
// raises before it records, LeavingOnLogin clears the handler before it records, and gc serves the
// tests that force a collection.
constexpr const char* kHandlers = R"(
import gc
import messenger

messenger_calls = []

class MessengerHandler(object):
    def OnLogin(self, group, name):
        messenger_calls.append('OnLogin(%d, %r) %d' % (group, name, messenger.IsFriendByName(name)))
    def OnLogout(self, group, name):
        messenger_calls.append('OnLogout(%d, %r) %d' % (group, name, messenger.IsFriendByName(name)))
    def OnRemoveList(self, group, name):
        messenger_calls.append('OnRemoveList(%d, %r) %d' % (group, name, messenger.IsFriendByName(name)))
    def OnRemoveAllList(self, group):
        messenger_calls.append('OnRemoveAllList(%d)' % group)

class LoginOnly(object):
    def OnLogin(self, group, name):
        messenger_calls.append('only OnLogin(%d, %r)' % (group, name))

class Raising(MessengerHandler):
    def OnLogout(self, group, name):
        raise ValueError(name)

class DestroyingOnLogin(MessengerHandler):
    def OnLogin(self, group, name):
        MessengerHandler.OnLogin(self, group, name)
        messenger.Destroy()

class LeavingOnLogin(MessengerHandler):
    def OnLogin(self, group, name):
        messenger.SetMessengerHandler(None)
        MessengerHandler.OnLogin(self, group, name)
)";

// Each test gets a messenger of its own with a recording handler, but the interpreter behind
// ScriptWorld is shared, so recorded calls have to be cleared between tests.
class MessengerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Run(kHandlers);
    messenger_ = std::make_unique<CPythonMessenger>();
    Run("messenger.SetMessengerHandler(MessengerHandler())\n");
  }
  void TearDown() override {
    messenger_.reset();
    Run("messenger_calls[:] = []\n");
  }

  // ASSERT_TRUE returns from Run alone: a failing script marks the test failed, but the caller
  // carries on with its next line.
  static void Run(const std::string& code) { ASSERT_TRUE(ScriptWorld::Get().Run(code)) << code; }
  static std::string Eval(const std::string& expression) { return ScriptWorld::Get().Eval(expression); }
  // Copies the recorded calls out and empties the list in place, so the handlers keep appending to
  // the same object and each take returns what came since the last one.
  static Lines TakeCalls() {
    Lines out;
    PyObject* calls = ScriptWorld::Get().Main("messenger_calls");
    if (!calls || !PyList_Check(calls)) return out;
    for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i) out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
    // A null replacement deletes the slice. This comes after the copying, because the items are
    // borrowed from the list and own the characters read from them.
    PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
    return out;
  }

  std::unique_ptr<CPythonMessenger> messenger_;
};

TEST_F(MessengerTest, EveryChangeIsHeardAfterTheListChangedAlsoWhenNothingChanged) {
  // The steps run on one messenger, so a row's friends and members are the totals after all rows
  // above it; moving a row changes what later rows must expect.
  struct Step {
    const char* name;
    std::function<void(CPythonMessenger&)> change;
    Lines calls;
    Friends friends;
    Members members;
  };
  // In the calls group 0 is the friends and 1 the guild; in members 1 means online and 0 offline.
  // In OnLogout(1, 'Elif') 1 the guild member goes offline, while the last 1 comes from the friend
  // list, which holds the same name independently.
  const Step kSteps[] = {
      {"a friend online", [](auto& m) { m.OnFriendLogin("Elif"); }, {"OnLogin(0, 'Elif') 1"}, {"Elif"}, {}},
      {"the same again", [](auto& m) { m.OnFriendLogin("Elif"); }, {"OnLogin(0, 'Elif') 1"}, {"Elif"}, {}},
      {"a friend offline is listed", [](auto& m) { m.OnFriendLogout("Baran"); }, {"OnLogout(0, 'Baran') 1"},
       {"Baran", "Elif"}, {}},
      {"names are case-sensitive", [](auto& m) { m.OnFriendLogout("elif"); }, {"OnLogout(0, 'elif') 1"},
       {"Baran", "Elif", "elif"}, {}},
      {"a removal", [](auto& m) { m.RemoveFriend("elif"); }, {"OnRemoveList(0, 'elif') 0"}, {"Baran", "Elif"}, {}},
      {"the removal of a name that is no friend", [](auto& m) { m.RemoveFriend("Nobody"); },
       {"OnRemoveList(0, 'Nobody') 0"}, {"Baran", "Elif"}, {}},
      {"a new guild member enters offline", [](auto& m) { m.AppendGuildMember("Cem"); }, {"OnLogout(1, 'Cem') 0"},
       {"Baran", "Elif"}, {{"Cem", 0}}},
      {"a guild member online", [](auto& m) { m.LoginGuildMember("Cem"); }, {"OnLogin(1, 'Cem') 0"},
       {"Baran", "Elif"}, {{"Cem", 1}}},
      {"a listed member appended again: nothing", [](auto& m) { m.AppendGuildMember("Cem"); }, {},
       {"Baran", "Elif"}, {{"Cem", 1}}},
      {"an unlisted member online is added", [](auto& m) { m.LoginGuildMember("Dila"); }, {"OnLogin(1, 'Dila') 0"},
       {"Baran", "Elif"}, {{"Cem", 1}, {"Dila", 1}}},
      {"a friend may be a member too", [](auto& m) { m.LogoutGuildMember("Elif"); }, {"OnLogout(1, 'Elif') 1"},
       {"Baran", "Elif"}, {{"Cem", 1}, {"Dila", 1}, {"Elif", 0}}},
      {"a member removed", [](auto& m) { m.RemoveGuildMember("Dila"); }, {"OnRemoveList(1, 'Dila') 0"},
       {"Baran", "Elif"}, {{"Cem", 1}, {"Elif", 0}}},
      {"an absent member removed", [](auto& m) { m.RemoveGuildMember("Dila"); }, {"OnRemoveList(1, 'Dila') 0"},
       {"Baran", "Elif"}, {{"Cem", 1}, {"Elif", 0}}},
      {"the player left the guild", [](auto& m) { m.RemoveAllGuildMember(); }, {"OnRemoveAllList(1)"},
       {"Baran", "Elif"}, {}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.change(*messenger_);
    EXPECT_EQ(TakeCalls(), step.calls);
    EXPECT_EQ(messenger_->GetFriends(), step.friends);
    EXPECT_EQ(messenger_->GetGuildMembers(), step.members);
  }
  EXPECT_TRUE(messenger_->IsFriendByKey("Baran")) << "a friend who logged out";
  EXPECT_FALSE(messenger_->IsFriendByKey("baran"));
  EXPECT_FALSE(messenger_->IsFriendByKey(""));
}

// Each list holds its bound of names: a new name past it is refused without a call, traced once until
// the list is emptied; a listed name still changes and is heard.
TEST_F(MessengerTest, EachListIsBoundedAndAFullOneStillChangesItsNames) {
  // Both cases share one kMax and one fill, which works only while the two bounds are equal.
  static_assert(CPythonMessenger::kMaxFriends == CPythonMessenger::kMaxGuildMembers);
  constexpr size_t kMax = CPythonMessenger::kMaxFriends;
  const auto refusals = nerim::test::TracedRefusals;
  // One list seen through the same operations. For the guild, offline is AppendGuildMember, which
  // enters a new name as offline.
  struct Case {
    const char* name;
    int group;
    std::function<void(CPythonMessenger&, const char*)> online, offline, remove;
    std::function<size_t(const CPythonMessenger&)> size;
    std::function<void(CPythonMessenger&)> empty;
    const char* trace;
  };
  // The trace holds the bound and the first refused name, so these texts depend on kMaxFriends
  // being 4096 and on "late" being tried first.
  const Case kCases[] = {
      {"friends", 0, [](auto& m, const char* n) { m.OnFriendLogin(n); },
       [](auto& m, const char* n) { m.OnFriendLogout(n); }, [](auto& m, const char* n) { m.RemoveFriend(n); },
       [](const auto& m) { return m.GetFriends().size(); }, [](auto& m) { m.Destroy(); },
       "4096 friends listed, new ones are refused (first: late)"},
      {"guild members", 1, [](auto& m, const char* n) { m.LoginGuildMember(n); },
       [](auto& m, const char* n) { m.AppendGuildMember(n); },
       [](auto& m, const char* n) { m.RemoveGuildMember(n); },
       [](const auto& m) { return m.GetGuildMembers().size(); }, [](auto& m) { m.RemoveAllGuildMember(); },
       "4096 guild members listed, new ones are refused (first: late)"},
  };
  // The names n0 to n4095 are distinct, so each call takes one more place and the last one lands
  // exactly on the bound.
  const auto fill = [&](const Case& c) {
    for (size_t i = 0; i < kMax; ++i) c.offline(*messenger_, ("n" + std::to_string(i)).c_str());
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Filling without a handler keeps thousands of lines out of messenger_calls. The handler is
    // back before the refusals, or their silence would prove nothing.
    Run("messenger.SetMessengerHandler(None)\n");
    EXPECT_EQ(refusals([&] { fill(c); }).first, 0u);
    ASSERT_EQ(c.size(*messenger_), kMax);
    Run("messenger.SetMessengerHandler(MessengerHandler())\n");

    const auto [count, log] = refusals([&] {
      c.online(*messenger_, "late");
      c.offline(*messenger_, "later");
      c.online(*messenger_, "latest");
    });
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find(c.trace), std::string::npos) << log;
    EXPECT_EQ(TakeCalls(), Lines{}) << "a refused name is not heard";
    EXPECT_EQ(c.size(*messenger_), kMax);

    // A listed name changes and is heard; one removed makes room for one, not traced again.
    const std::string g = std::to_string(c.group);
    c.online(*messenger_, "n7");
    // A friend's line ends in 1, as in OnLogin(0, 'n7') 1. The guild's n7 is not a friend at that
    // point, so its line ends in 0.
    EXPECT_EQ(TakeCalls(), Lines{"OnLogin(" + g + ", 'n7') " + (c.group == 0 ? "1" : "0")});
    c.remove(*messenger_, "n7");
    // Removing n7 leaves 4095 names, "late" makes it 4096 again and "later" is refused. The count
    // is 0 because the list has not been empty since the first trace.
    c.online(*messenger_, "late");
    EXPECT_EQ(refusals([&] { c.online(*messenger_, "later"); }).first, 0u);
    TakeCalls();
    EXPECT_EQ(c.size(*messenger_), kMax);

    // Emptied: room for all, and the next refusal is traced again.
    c.empty(*messenger_);
    Run("messenger.SetMessengerHandler(None)\n");
    fill(c);
    EXPECT_EQ(refusals([&] { c.online(*messenger_, "late"); }).first, 1u);
    c.empty(*messenger_);
    TakeCalls();
  }
  // A full list leaves the other open.
  Run("messenger.SetMessengerHandler(None)\n");
  fill(kCases[0]);
  messenger_->LoginGuildMember("member");
  EXPECT_EQ(messenger_->GetGuildMembers().size(), 1u);
}

TEST_F(MessengerTest, WithoutAHandlerOrAMethodTheListsStillChange) {
  Run("messenger.SetMessengerHandler(None)\n");
  messenger_->OnFriendLogin("Elif");
  messenger_->AppendGuildMember("Cem");
  // LoginOnly lacks OnLogout and OnRemoveAllList, so Baran's logout and the clearing go unheard,
  // and Cem was added with no handler set. Dila's login remains as the one recorded call.
  Run("messenger.SetMessengerHandler(LoginOnly())\n");
  messenger_->OnFriendLogout("Baran");
  messenger_->LoginGuildMember("Dila");
  messenger_->RemoveAllGuildMember();
  EXPECT_EQ(TakeCalls(), (Lines{"only OnLogin(1, 'Dila')"}));
  EXPECT_EQ(messenger_->GetFriends(), (Friends{"Baran", "Elif"}));
  EXPECT_TRUE(messenger_->GetGuildMembers().empty());
}

TEST_F(MessengerTest, TheModuleHasFiveMethods) {
  EXPECT_EQ(Eval("sorted(n for n in dir(messenger) if not n.startswith('__'))"),
            "['Destroy', 'IsFriendByName', 'RefreshGuildMember', 'RemoveFriend', 'SetMessengerHandler']");
}

TEST_F(MessengerTest, TheModuleFromPython) {
  // The members go in as Zeki, Cem, Ayla and are replayed as Ayla, Cem, Zeki, in the order of
  // their names.
  messenger_->OnFriendLogin("Elif");
  messenger_->OnFriendLogout("Baran");
  messenger_->LoginGuildMember("Zeki");
  messenger_->AppendGuildMember("Cem");
  messenger_->LoginGuildMember("Ayla");
  TakeCalls();
  struct Step {
    const char* expression;
    const char* result;
    Lines calls;
  };
  // A replay calls OnLogin for a member online and OnLogout for one offline, so Cem drops out
  // under LoginOnly. Destroy empties both lists, after which Elif is no friend and a replay has
  // nothing to call.
  const Step kSteps[] = {
      {"messenger.IsFriendByName('Baran')", "1", {}},
      {"messenger.IsFriendByName('Zeki')", "0", {}},
      {"messenger.RefreshGuildMember()", "None",
       {"OnLogin(1, 'Ayla') 0", "OnLogout(1, 'Cem') 0", "OnLogin(1, 'Zeki') 0"}},
      {"messenger.RemoveFriend('Baran')", "None", {"OnRemoveList(0, 'Baran') 0"}},
      {"messenger.RemoveFriend('Baran')", "None", {"OnRemoveList(0, 'Baran') 0"}},
      {"messenger.SetMessengerHandler(None)", "None", {}},
      {"messenger.RefreshGuildMember()", "None", {}},
      {"messenger.SetMessengerHandler(LoginOnly())", "None", {}},
      {"messenger.RefreshGuildMember()", "None", {"only OnLogin(1, 'Ayla')", "only OnLogin(1, 'Zeki')"}},
      {"messenger.Destroy()", "None", {}},
      {"messenger.IsFriendByName('Elif')", "0", {}},
      {"messenger.RefreshGuildMember()", "None", {}},
  };
  for (const Step& step : kSteps) {
    EXPECT_EQ(Eval(step.expression), step.result) << step.expression;
    EXPECT_EQ(TakeCalls(), step.calls) << step.expression;
  }
  EXPECT_TRUE(messenger_->GetFriends().empty());
  EXPECT_TRUE(messenger_->GetGuildMembers().empty());
}

TEST_F(MessengerTest, BadArgumentsAnswerNoneAndChangeNothing) {
  messenger_->OnFriendLogin("Elif");
  TakeCalls();
  // The text of u'Elif' equals a listed friend, yet a unicode object is refused and Elif stays.
  // SetMessengerHandler without an argument is not taken as None, which the logout below proves by
  // being heard.
  const char* kCalls[] = {
      "messenger.RemoveFriend()",       "messenger.RemoveFriend(5)", "messenger.RemoveFriend(u'Elif')",
      "messenger.IsFriendByName()",     "messenger.IsFriendByName(None)",
      "messenger.SetMessengerHandler()",
  };
  for (const char* call : kCalls) EXPECT_EQ(Eval(call), "None") << call;
  EXPECT_EQ(messenger_->GetFriends(), (Friends{"Elif"}));
  messenger_->OnFriendLogout("Elif");
  EXPECT_EQ(TakeCalls(), (Lines{"OnLogout(0, 'Elif') 1"})) << "the handler stays";
}

TEST_F(MessengerTest, AReplayWalksTheMembersAsTheyWereWhenItBegan) {
  for (const char* name : {"Ayla", "Cem", "Zeki"}) messenger_->LoginGuildMember(name);
  TakeCalls();
  // Destroy runs inside the call for Ayla and empties the members in the middle of the replay. Cem
  // and Zeki are still called, so the replay can't depend on the live map.
  Run("messenger.SetMessengerHandler(DestroyingOnLogin())\n");
  EXPECT_EQ(Eval("messenger.RefreshGuildMember()"), "None");
  EXPECT_EQ(TakeCalls(), (Lines{"OnLogin(1, 'Ayla') 0", "OnLogin(1, 'Cem') 0", "OnLogin(1, 'Zeki') 0"}));
  EXPECT_TRUE(messenger_->GetGuildMembers().empty());
}

TEST_F(MessengerTest, AHandlerTheScriptDroppedIsKeptUntilReplaced) {
  // The script keeps no name for this handler, so it lives on only through the reference the
  // messenger holds.
  Run("messenger.SetMessengerHandler(MessengerHandler())\ngc.collect()\n");
  messenger_->OnFriendLogin("Elif");
  EXPECT_EQ(TakeCalls(), (Lines{"OnLogin(0, 'Elif') 1"}));

  // A handler that clears itself in its own call finishes the call.
  Run("messenger.SetMessengerHandler(LeavingOnLogin())\ngc.collect()\n");
  // The login clears the handler from inside its own method and then still uses self to record, so
  // the object has to outlive the call. The logout after it finds no handler and leaves no line.
  messenger_->LoginGuildMember("Cem");
  messenger_->LogoutGuildMember("Cem");
  EXPECT_EQ(TakeCalls(), (Lines{"OnLogin(1, 'Cem') 0"}));
  EXPECT_EQ(messenger_->GetMessengerHandler(), nullptr);
}

TEST_F(MessengerTest, AHandlerThatRaisesMissesNothingAfter) {
  Run("messenger.SetMessengerHandler(Raising())\n");
  // The exception comes before anything is recorded, so this logout leaves no line, though Baran
  // is already listed. The login after it is called as usual.
  messenger_->OnFriendLogout("Baran");
  messenger_->OnFriendLogin("Baran");
  EXPECT_EQ(TakeCalls(), (Lines{"OnLogin(0, 'Baran') 1"}));
  EXPECT_TRUE(messenger_->IsFriendByKey("Baran"));
  // An exception left set in the interpreter could surface in the next unrelated evaluation, so a
  // trivial one is tried here.
  EXPECT_EQ(Eval("1 + 1"), "2") << "no error is left pending";
}

}  // namespace
}  // namespace nerim::test::chat
