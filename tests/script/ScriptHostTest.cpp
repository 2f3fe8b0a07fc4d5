// The script host: how the interpreter is started, which files it runs from the packs and the
// overrides, and how it reports a script that fails and stays usable.
#include <gtest/gtest.h>

#include <string>

#include "PythonLauncher.h"
#include "ScriptWorld.h"

namespace {

using nerim::test::ScriptWorld;
using nerim::test::StderrCapture;

// Every case works on the interpreter that ScriptWorld::Get hands out: text goes in through Run or
// the host's RunFile and RunMemoryTextFile, and Eval reads the outcome back as a string. Names set
// by a script stay in the main namespace, so a later case can see them, and each case uses names
// of its own. Where a script may fail, StderrCapture is set up before the run and Take is called
// after it, so the log compared is that run's alone.
TEST(ScriptHostTest, InterpreterStartsWithoutSiteOrEnvironmentAndSearchesOnlyLib) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(
      world.Run("import sys\n"
                "start = (sys.path, 'site' in sys.modules, sys.flags.no_site,\n"
                "         sys.flags.ignore_environment, sys.maxunicode)\n"));
  // 1114111 is 0x10FFFF, the maxunicode of a Python 2 built with wide Unicode; a narrow build
  // gives 65535.
  EXPECT_EQ(world.Eval("start"), "(['lib'], False, 1, 1, 1114111)");
  EXPECT_EQ(std::string(Py_GetProgramFullPath()), "vorn.python");
  // TRUE and FALSE are built-in names, seen by a module of "lib" too.
  ASSERT_TRUE(world.Run("import builtinsprobe\ntruth = builtinsprobe.Truth()\n"));
  // The names are plain integers: Python's own booleans would print as "(True, False)".
  EXPECT_EQ(world.Eval("truth"), "(1, 0)");
}

TEST(ScriptHostTest, RunFileReadsThroughThePackManager) {
  ScriptWorld& world = ScriptWorld::Get();
  struct Case {
    const char* file;
    bool ran;
  };
  const Case kCases[] = {
      {"handlers.py", true},         // an LZ4 entry of the archive
      {"override.py", true},         // a loose file of the override ("mobile/")
      {"empty_override.py", false},  // 0 bytes: nothing runs
      {"missing.py", false},         // found nowhere
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    StderrCapture err;
    EXPECT_EQ(world.host().RunFile(c.file), c.ran);
    const std::string log = err.Take();
    if (!c.ran) {
      EXPECT_EQ(log.find("Traceback"), std::string::npos) << "the host reports nothing: " << log;
    }
  }
  // A true result from RunFile could come without the text having run, so the name that the script
  // leaves behind is checked too.
  EXPECT_EQ(world.Eval("RAN_FROM_OVERRIDE"), "1");
  EXPECT_FALSE(world.host().RunFile(nullptr));
}

TEST(ScriptHostTest, MemoryTextsRunInTheMainNamespace) {
  ScriptWorld& world = ScriptWorld::Get();
  CPythonLauncher& host = world.host();
  // No text at all counts as a run that succeeded, even with null data. Null data with a size of 4
  // is refused, and so is a null name.
  EXPECT_TRUE(host.RunMemoryTextFile("nothing.py", 0, nullptr));
  EXPECT_FALSE(host.RunMemoryTextFile(nullptr, 0, nullptr));
  EXPECT_FALSE(host.RunMemoryTextFile("absent.py", 4, nullptr));

  const std::string noNewline = "last_line = 5";
  EXPECT_TRUE(host.RunMemoryTextFile("nonewline.py", noNewline.size(), noNewline.data()));
  // The length is given because a plain literal would end at the NUL: 15 characters of code, the
  // NUL and 19 more make 35. The run must stop at the NUL, or the tail would be a syntax error.
  const std::string withNul("before_nul = 1\n\0this is not python(", 35);
  EXPECT_TRUE(host.RunMemoryTextFile("nul.py", withNul.size(), withNul.data()));
  EXPECT_EQ(world.Eval("(last_line, before_nul)"), "(5, 1)");

  // Names defined by one run are seen by the next.
  ASSERT_TRUE(world.Run("shared_name = 'kept'\n"));
  ASSERT_TRUE(world.Run("seen = shared_name\n"));
  EXPECT_EQ(world.Eval("seen"), "kept");
}

TEST(ScriptHostTest, AFailingScriptIsLoggedWithItsTracebackAndTheInterpreterStaysUsable) {
  ScriptWorld& world = ScriptWorld::Get();
  struct Case {
    const char* name;
    std::string code;
    std::string report;  // the whole logged report
  };
  // A syntax error is found while compiling, so its report has no frame list. SystemExit must be
  // reported like any other error; handled in Python's usual way it would end the test process.
  const Case kCases[] = {
      {"raiser.py", "def inner():\n    raise RuntimeError('from script')\n\ninner()\n",
       "Traceback:\n\nTraceback (most recent call last):\n"
       "  File \"raiser.py\", line 4, in <module>\n"
       "  File \"raiser.py\", line 2, in inner\n"
       "RuntimeError: from script\n\n"},
      {"syntax.py", "x = 1\nif x ==:\n    pass\n",
       "Traceback:\n\n  File \"syntax.py\", line 2\n    if x ==:\n           ^\n"
       "SyntaxError: invalid syntax (syntax.py, line 2)\n\n"},
      {"importer.py", "import nothing_here\n",
       "Traceback:\n\nTraceback (most recent call last):\n"
       "  File \"importer.py\", line 1, in <module>\n"
       "ImportError: No module named nothing_here\n\n"},
      {"exit.py", "import sys\nsys.exit(4)\n",
       "Traceback:\n\nTraceback (most recent call last):\n"
       "  File \"exit.py\", line 2, in <module>\n"
       "SystemExit: 4\n\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StderrCapture err;
    EXPECT_FALSE(world.host().RunMemoryTextFile(c.name, c.code.size(), c.code.data()));
    EXPECT_EQ(err.Take(), c.report);
    // An exception left set would show up in some later, unrelated call to the interpreter.
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_TRUE(world.Run("still_usable = 1\n"));
  }
}

TEST(ScriptHostTest, ADeepTracebackKeepsTheErrorItself) {
  ScriptWorld& world = ScriptWorld::Get();
  StderrCapture err;
  EXPECT_FALSE(world.Run("def down(n):\n    return down(n + 1)\ndown(0)\n", "deep.py"));
  const std::string log = err.Take();
  // At Python's default limit of 1000 calls, frame lines of about 34 bytes each would take some
  // 34000 bytes. The report must drop frames to fit, yet keep the last line, which names the
  // error.
  EXPECT_LT(log.size(), 4096u);
  EXPECT_NE(log.find(" earlier frames\n"), std::string::npos) << log;
  EXPECT_NE(log.find("RuntimeError: maximum recursion depth exceeded"), std::string::npos) << log;
  EXPECT_TRUE(world.Run("after_deep = 1\n"));
}

}  // namespace
