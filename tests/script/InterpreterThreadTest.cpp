// The interpreter belongs to the game thread and takes no lock: a second thread that tries to run a
// script or call a script object is refused before it touches anything of the interpreter.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "PythonLauncher.h"
#include "PythonUtils.h"
#include "ScriptWorld.h"

namespace {

using nerim::test::ScriptWorld;
using nerim::test::StderrCapture;

TEST(InterpreterThreadTest, ASecondThreadNeverEntersTheInterpreter) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(
      world.Run("class Counter(object):\n"
                "    calls = 0\n"
                "    def Bump(self, *args):\n"
                "        Counter.calls += 1\n"
                "        return 1\n"
                "C = Counter()\n"
                "ran = 0\n"));
  PyObject* counter = world.Main("C");
  PyObject* name = PyString_InternFromString("Bump");
  PyObject* args = PyTuple_New(0);
  const Py_ssize_t argsRefs = Py_REFCNT(args);
  const CScriptObjectRef holder(counter);
  const Py_ssize_t counterRefs = Py_REFCNT(counter);
  ASSERT_TRUE(IsInterpreterThread());

  // The game thread keeps running scripts while the second thread tries its way in, so that an
  // unguarded entry would race with it (and show under ThreadSanitizer).
  constexpr int kAttempts = 50;
  StderrCapture err;
  std::atomic<bool> done{false};
  std::atomic<int> accepted{0};
  bool onInterpreterThread = true;
  std::thread second([&] {
    onInterpreterThread = IsInterpreterThread();
    const std::string code = "ran = 1\n";
    for (int i = 0; i < kAttempts; ++i) {
      accepted += world.host().RunMemoryTextFile("second.py", code.size(), code.data());
      accepted += PyCallClassMemberFunc(counter, "Bump", args);
      accepted += PyCallClassMemberFunc_ByPyString(counter, name, args);
      accepted += PyCallClassMemberFunc(holder, "Bump", ScriptArgs("(i)", i));
      accepted += world.host().Create("second");
    }
    done = true;
  });
  bool busy = true;
  while (!done && busy) busy = world.Run("busy = [str(i) for i in range(50)]\n");
  EXPECT_TRUE(busy);
  second.join();
  const std::string log = err.Take();

  EXPECT_FALSE(onInterpreterThread);
  EXPECT_EQ(accepted, 0);
  EXPECT_EQ(Py_REFCNT(args), argsRefs) << "the arguments were not touched";
  EXPECT_EQ(Py_REFCNT(counter), counterRefs) << "the holder's object was not touched";
  EXPECT_EQ(world.Eval("(ran, Counter.calls)"), "(0, 0)");
  EXPECT_NE(
      log.find("CPythonLauncher::RunMemoryTextFile: refused: the interpreter belongs to the game thread"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("PyCallClassMemberFunc(Bump): refused"), std::string::npos) << log;

  // The game thread carries on as before.
  EXPECT_TRUE(PyCallClassMemberFunc(counter, "Bump", args));  // consumes args
  EXPECT_TRUE(PyCallClassMemberFunc(holder, "Bump", ScriptArgs("(i)", 1)));
  EXPECT_EQ(world.Eval("Counter.calls"), "2");
  Py_DECREF(name);
}

}  // namespace
