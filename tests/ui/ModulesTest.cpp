// The modules dbg, pack and profiler as the scripts call them.
#include <gtest/gtest.h>

#include <string>

#include "PythonLauncher.h"
#include "ScriptWorld.h"

namespace {

using nerim::test::ScriptWorld;
using nerim::test::StderrCapture;

// Runs short Python snippets in the interpreter that ScriptWorld::Get() hands out and checks what
// the script modules return and what they leave behind. Run executes statements and Eval reads a
// variable they set, so names must outlive a single Run. Side effects are read from captured
// stderr or from the world's exception sender.
TEST(ModulesTest, DbgWritesTheScriptsLinesToTheLog) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import dbg\n"));
  struct Case {
    const char* call;
    const char* logged;
  };
  // Text holding '%s' or '%d' must come out unchanged, so it cannot serve as a format. A missing
  // or wrongly typed argument logs nothing and still returns None instead of raising.
  const Case kCases[] = {
      {"dbg.LogBox('text')", "text\n"},
      {"dbg.LogBox('text', 'Caption')", "Caption: text\n"},
      {"dbg.Trace('piece')", "piece"},
      {"dbg.Tracen('line')", "line\n"},
      {"dbg.TraceError('%s and %d stay')", "%s and %d stay\n"},
      {"dbg.TraceError()", ""},
      {"dbg.Tracen(5)", ""},
      {"dbg.LogBox(u'unicode')", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    // A new capture for each case, so the comparison sees only that call's output.
    StderrCapture err;
    ASSERT_TRUE(world.Run(std::string("answer = ") + c.call + "\n"));
    EXPECT_EQ(err.Take(), c.logged);
    EXPECT_EQ(world.Eval("answer"), "None");
  }
}

TEST(ModulesTest, DbgFeedsTheExceptionSender) {
  ScriptWorld& world = ScriptWorld::Get();
  // Presetting keeps text registered earlier out of the comparison; two calls with 'x' then give
  // "xx", so registering appends and keeps duplicates.
  world.sender().Preset("");
  ASSERT_TRUE(world.Run("import dbg\ndbg.RegisterExceptionString('x')\ndbg.RegisterExceptionString('x')\n"));
  EXPECT_EQ(world.sender().GetExceptionString(), "xx");

  // Without a sender the call must still succeed, and its text is dropped: after the sender is put
  // back it still holds "xx", without 'y'.
  SetExceptionSender(nullptr);
  EXPECT_TRUE(world.Run("dbg.RegisterExceptionString('y')\n"));
  SetExceptionSender(&world.sender());
  EXPECT_EQ(world.sender().GetExceptionString(), "xx");
}

TEST(ModulesTest, PackFindsAndReadsTheScriptsOwnFiles) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import pack\n"));
  struct Case {
    const char* call;
    const char* answer;  // repr of the answer
  };
  // An empty file reads as '' while a failed read gives None, so scripts can tell them apart.
  const Case kCases[] = {
      {"pack.Exist('system.py')", "1"},          // in the archive
      {"pack.Exist('override_only.txt')", "1"},  // only a loose override file
      {"pack.Exist('loose.txt')", "1"},          // a loose file
      {"pack.Exist('nothing.txt')", "0"},
      {"pack.Exist()", "None"},
      {"pack.Get('pack_test/upper.PY')", "'x = 1\\n'"},  // the extension test ignores case
      {"pack.Get('pack_test/mixed.txt')", "'from the archive\\n'"},
      {"pack.Get('override_only.txt')", "'override\\n'"},
      {"pack.Get('empty_override.txt')", "''"},
      {"pack.Get('pack_test/compiled.pyc')", "'\\x03\\xf3\\r\\n\\x00\\x00\\x00\\x00c\\x00\\x00\\x00'"},
      {"pack.Get('pack_test/script.py.bak')", "None"},  // only the last extension counts
      {"pack.Get('pack_test/noextension')", "None"},
      {"pack.Get('missing.py')", "None"},
      {"pack.Get()", "None"},
      {"pack.Get(5)", "None"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    // Taking repr inside the script tells None from a string and turns zero bytes into printable
    // escapes.
    ASSERT_TRUE(world.Run(std::string("answer = repr(") + c.call + ")\n"));
    EXPECT_EQ(world.Eval("answer"), c.answer);
  }
}

TEST(ModulesTest, ProfilerTakesMarksAndDoesNothing) {
  ScriptWorld& world = ScriptWorld::Get();
  StderrCapture err;
  ASSERT_TRUE(world.Run(
      "import profiler\n"
      "marks = (profiler.Push('frame'), profiler.Pop('frame'), profiler.Push(), profiler.Pop())\n"));
  EXPECT_EQ(world.Eval("marks"), "(None, None, None, None)");
  EXPECT_EQ(err.Take(), "");
}

}  // namespace
