// The call glue: argument readers and format fixing seen from a script served from an archive,
// typed value building, the answers of a call that cannot be served, and calls into script objects
// with the reference counts of what goes in and comes out.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "CollectorTrap.h"
#include "LogCapture.h"
#include "NerimMainIOS.h"
#include "NerimTrace.h"
#include "PythonLauncher.h"
#include "PythonUtils.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::ScriptWorld;
using nerim::test::StderrCapture;

std::string Repr(PyObject* value) {
  if (!value) {
    PyErr_Clear();
    return "<null>";
  }
  PyObject* text = PyObject_Repr(value);
  std::string out = text ? PyString_AsString(text) : "<error>";
  Py_XDECREF(text);
  return out;
}

TEST(CallGlueTest, ReadersAndFormatFixingAsSystemPyFromAnArchiveSeesThem) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_FALSE(std::ifstream(world.dir() + "/system.py").good()) << "system.py must come from the archive";

  StderrCapture err;
  ASSERT_TRUE(world.host().RunFile("system.py"));
  const std::string log = err.Take();

  PyObject* failures = world.Main("FAILURES");
  ASSERT_TRUE(failures && PyList_Check(failures));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(failures); ++i)
    ADD_FAILURE() << PyString_AsString(PyList_GET_ITEM(failures, i));
  EXPECT_GE(std::stoi(world.Eval("CHECKED[0]")), 60);
  EXPECT_FALSE(PyErr_Occurred());

  // A value that does not convert is logged with its reader, argument, error and script place.
  EXPECT_NE(log.find("PyTuple_GetInteger: argument 0: TypeError: an integer is required (at system.py:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("PyTuple_GetLongLong: argument 0: OverflowError:"), std::string::npos) << log;
  EXPECT_NE(log.find("PyTuple_GetFloat: argument 0: TypeError: a float is required"), std::string::npos)
      << log;
}

// Script code run by a read (a value's __int__ or __float__, an error raised there, a list
// subclass's iteration in a snapshot) sees the read marked, reads nested in it included; the mark
// ends with the read however it ends.
TEST(CallGlueTest, ReadsThatRunScriptCodeAreMarkedWhileTheyRun) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import glueprobe\n"
                        "seen = []\n"
                        "class Probe(object):\n"
                        "    def __int__(self):\n"
                        "        seen.append(glueprobe.Reading())\n"
                        "        return 1\n"
                        "    def __float__(self):\n"
                        "        seen.append(glueprobe.Reading())\n"
                        "        return 1.0\n"
                        "class Raiser(object):\n"
                        "    def __int__(self):\n"
                        "        seen.append(glueprobe.Reading())\n"
                        "        raise ValueError('no number')\n"
                        "class Nested(object):\n"
                        "    def __int__(self):\n"
                        "        glueprobe.Read('GetInteger', (Probe(),), 0, 0)\n"
                        "        seen.append(glueprobe.Reading())\n"
                        "        return 2\n"
                        "class Iterating(list):\n"
                        "    def __iter__(self):\n"
                        "        seen.append(glueprobe.Reading())\n"
                        "        return list.__iter__(self)\n"
                        "def run(code):\n"
                        "    del seen[:]\n"
                        "    eval(code)\n"
                        "    return repr((seen, glueprobe.Reading()))\n"));
  struct Case {
    const char* code;
    const char* seen;  // what the script code saw, then whether a read runs after the call
  };
  const Case kCases[] = {
      {"glueprobe.Read('GetInteger', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetLong', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetLongLong', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetUnsignedLong', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetUnsignedInteger', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetInteger16', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetInteger8', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetByte', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetBoolean', (Probe(),), 0, False)", "([True], False)"},
      {"glueprobe.Read('GetFloat', (Probe(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetInteger', (Raiser(),), 0, 0)", "([True], False)"},
      {"glueprobe.Read('GetInteger', (Nested(),), 0, 0)", "([True, True], False)"},
      {"glueprobe.Snapshot(Iterating([1, 2]))", "([True], False)"},
      {"glueprobe.Reading()", "([], False)"},
  };
  StderrCapture quiet;  // the refused reads are logged
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(world.Eval(std::string("run(\"") + c.code + "\")"), c.seen);
  }
  EXPECT_FALSE(IsReadingScriptArgument());
  EXPECT_EQ(world.Eval("glueprobe.Snapshot(Iterating([1, 2]))"), "(1, 2)");
}

// Taking a snapshot makes a tuple, which may run the cycle collector, whose finalizers run script
// code: one that empties the list being taken changes neither the snapshot nor what it reads.
TEST(CallGlueTest, ASnapshotHoldsTheListAsItWasWhenAFinalizerEmptiesIt) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import gc, _weakref, glueprobe\n"
                        "class Node(object): pass\n"
                        "def snapshot_collecting(after):\n"
                        "    items = [i * 1000 for i in range(25)]  # a tuple this long has no free list\n"
                        "    fired = []\n"
                        "    node = Node()\n"
                        "    node.cycle = node\n"
                        "    trap = _weakref.ref(node, lambda ref: (fired.append(1), items.__delslice__(0, 25)))\n"
                        "    del node\n"
                        "    thresholds = gc.get_threshold()\n"
                        "    gc.set_threshold(gc.get_count()[0] + after)\n"
                        "    snapshot = glueprobe.Snapshot(items)\n"
                        "    during = len(fired) == 1\n"
                        "    gc.set_threshold(*thresholds)\n"
                        "    gc.collect()\n"
                        "    return snapshot == tuple(i * 1000 for i in range(25)), during, items == []\n"));
  // The collector comes at the snapshot's first container or a later one; at least one of them runs
  // the finalizer inside the snapshot.
  int inside = 0;
  for (int after = 0; after < 3; ++after) {
    SCOPED_TRACE(after);
    const std::string answer = world.Eval("repr(snapshot_collecting(" + std::to_string(after) + "))");
    EXPECT_TRUE(answer == "(True, True, True)" || answer == "(True, False, True)") << answer;
    if (answer == "(True, True, True)") ++inside;
  }
  EXPECT_GE(inside, 1);
  ASSERT_TRUE(world.Run("del Node, snapshot_collecting\n"));
}

// A module answer holds what it is made of before it makes its first value: a finalizer that frees
// the record while the answer's tuple is made (the collector comes at the tuple) changes nothing of
// it. The record's texts are read with their length and up to their terminator, a null text is None,
// and the object's only other reference was the record's.
TEST(CallGlueTest, AnAnswerIsMadeOfTheRecordAsItWasWhenAFinalizerFreesIt) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import glueprobe\n"));
  const auto remake = [&world] { ASSERT_EQ(world.Eval("glueprobe.MakeRecord()"), "None"); };
  nerim::test::ExpectAnswerOutlivesDestroy({"glueprobe.RecordAnswer", "()", "glueprobe.DropRecord()"},
                                           remake);
  EXPECT_EQ(world.Eval("glueprobe.RecordAnswer()[:3]"),
            "('bytes\\x00with a NUL, well past the length kept inside a string', "
            "\"a record's name, well past the length kept inside a string\", None)");
  EXPECT_EQ(world.Eval("glueprobe.RecordAnswer()[3] == 'x' * 600"), "True");
  ASSERT_EQ(world.Eval("glueprobe.DropRecord()"), "None");
}

// A module function that throws never reaches the interpreter with its exception: running out of
// memory is the script's MemoryError, anything else is logged and answers None; a name and its
// alias stay one function.
TEST(CallGlueTest, AModuleFunctionThatThrowsAnswersTheScript) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import glueprobe\n"
                        "def outcome(kind):\n"
                        "    try:\n"
                        "        return repr(glueprobe.Throw(kind))\n"
                        "    except MemoryError:\n"
                        "        return 'MemoryError'\n"));
  StderrCapture err;
  EXPECT_EQ(world.Eval("outcome('memory')"), "MemoryError");
  EXPECT_EQ(world.Eval("outcome('the table is torn')"), "None");
  const std::string log = err.Take();
  EXPECT_NE(log.find("RuntimeError: Throw: the table is torn (at "), std::string::npos) << log;
  EXPECT_EQ(world.Eval("repr(glueprobe.Throw == glueprobe.ThrowAgain)"), "True");
  EXPECT_EQ(world.Eval("repr(glueprobe.Throw == glueprobe.Snapshot)"), "False");
  ASSERT_TRUE(world.Run("del outcome\n"));
}

TEST(CallGlueTest, AnswersOfACallThatCannotBeServed) {
  ScriptWorld& world = ScriptWorld::Get();
  const std::string longMessage(600, 'm');
  StderrCapture err;
  ASSERT_TRUE(
      world.Run("import glueprobe\n"
                "quiet = glueprobe.BuildException(None)\n"
                "loud = glueprobe.BuildException('" +
                    longMessage +
                    "')\n"
                    "try:\n"
                    "    glueprobe.BadArgument()\n"
                    "    raised = None\n"
                    "except TypeError, e:\n"
                    "    raised = str(e)\n",
                "answers.py"));
  const std::string log = err.Take();
  // Both answer None and leave nothing pending, not even an error raised before them.
  EXPECT_EQ(world.Eval("quiet"), "(True, None)");
  EXPECT_EQ(world.Eval("loud"), "(True, None)");
  // The message is logged, cut to 512 characters, with the script's place.
  EXPECT_NE(log.find("RuntimeError: " + std::string(512, 'm') + " (at answers.py:3)"), std::string::npos)
      << log;
  EXPECT_EQ(log.find(std::string(513, 'm')), std::string::npos);
  // The bad-argument answer raises in the calling script.
  EXPECT_EQ(world.Eval("raised"), "bad argument type for built-in operation");
}

enum class Colour { kRed = 7 };

TEST(CallGlueTest, BuildValueFitsTheFormatToTheNativeTypes) {
  ScriptWorld::Get();
  static const char kBytes[] = {'a', '\0', 'b'};
  int anchor = 0;
  const void* pointer = &anchor;
  PyObject* object = PyList_New(0);
  struct Case {
    const char* name;
    std::function<PyObject*()> build;
    std::string repr;
  };
  const Case kCases[] = {
      {"ints as i", [] { return ZibarPy_BuildValue("(ii)", 1, 2); }, "(1, 2)"},
      {"32-bit longs", [] { return ZibarPy_BuildValue("(ll)", -1, static_cast<short>(7)); }, "(-1, 7)"},
      {"64-bit under l", [] { return ZibarPy_BuildValue("l", 1LL << 40); }, "1099511627776L"},
      {"64-bit under i", [] { return ZibarPy_BuildValue("i", -(1LL << 40)); }, "-1099511627776L"},
      {"long under h", [] { return ZibarPy_BuildValue("h", 5L); }, "5L"},
      {"unsigned under l", [] { return ZibarPy_BuildValue("l", 4000000000u); }, "4000000000"},
      {"unsigned under I", [] { return ZibarPy_BuildValue("I", 4000000000u); }, "4000000000"},
      {"unsigned long under k", [] { return ZibarPy_BuildValue("k", ULONG_MAX); }, "18446744073709551615L"},
      {"unsigned long under i", [] { return ZibarPy_BuildValue("i", 1UL << 63); }, "9223372036854775808L"},
      {"unsigned long long", [] { return ZibarPy_BuildValue("L", ULLONG_MAX); }, "18446744073709551615L"},
      {"scoped enumeration", [] { return ZibarPy_BuildValue("l", Colour::kRed); }, "7"},
      {"bool and char", [] { return ZibarPy_BuildValue("(bi)", true, 'A'); }, "(1, 65)"},
      {"string and float", [] { return ZibarPy_BuildValue("(sf)", "abc", 1.5f); }, "('abc', 1.5)"},
      {"dictionary", [] { return ZibarPy_BuildValue("{s:l}", "k", 5); }, "{'k': 5}"},
      {"bytes with a NUL", [] { return ZibarPy_BuildValue("s#", kBytes, 3); }, "'a\\x00b'"},
      {"pointer under i", [&] { return ZibarPy_BuildValue("i", pointer); },
       std::to_string(reinterpret_cast<intptr_t>(pointer)) + "L"},
      {"object", [&] { return ZibarPy_BuildValue("(O)", object); }, "([],)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PyObject* value = c.build();
    EXPECT_EQ(Repr(value), c.repr);
    Py_XDECREF(value);
  }
  EXPECT_EQ(Py_REFCNT(object), 1) << "the tuple's reference went with it";
  Py_DECREF(object);
  EXPECT_EQ(zibarpy::FixFormat(nullptr, nullptr, 0), nullptr);
}

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptWorld& world = ScriptWorld::Get();
    if (!world.Main("Handler")) {
      ASSERT_TRUE(world.host().RunFile("handlers.py"));  // an LZ4 entry of the archive
    }
    ASSERT_TRUE(world.Run("H = Handler()\nOLD = OldStyleHandler()\n"));
    handler_ = world.Main("H");
    tracked_ = PyList_New(0);
  }
  void TearDown() override { Py_XDECREF(tracked_); }

  // A fresh argument tuple holding the tracked object: the helper owns it from the call on.
  PyObject* Args() { return ZibarPy_BuildValue("(O)", tracked_); }

  PyObject* handler_ = nullptr;
  PyObject* tracked_ = nullptr;
};

TEST_F(HandlerTest, ResultsFollowTheRules) {
  struct Case {
    const char* method;
    bool called;                  // the plain helper's answer
    std::optional<bool> boolOut;  // the bool helper's out value; none: it answers false
    std::optional<long> longOut;  // the long helper's out value; none: it answers false
  };
  const Case kCases[] = {
      {"RetNone", true, true, std::nullopt},
      {"RetZero", true, false, 0},
      {"RetOne", true, true, 1},
      {"RetFloat", true, false, 0},
      {"RetBig", true, true, 1L << 40},
      {"RetString", true, true, std::nullopt},
      {"RetKept", true, true, std::nullopt},
      {"Raise", false, std::nullopt, std::nullopt},
      {"Missing", false, std::nullopt, std::nullopt},
      {"NotCallable", false, std::nullopt, std::nullopt},
  };
  PyObject* kept = PyObject_GetAttrString(handler_, "kept");
  const Py_ssize_t keptRefs = Py_REFCNT(kept);
  const Py_ssize_t trackedRefs = Py_REFCNT(tracked_);
  StderrCapture err;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(PyCallClassMemberFunc(handler_, c.method, Args()), c.called);

    bool boolOut = false;
    const bool boolAnswer = PyCallClassMemberFunc(handler_, c.method, Args(), &boolOut);
    EXPECT_EQ(boolAnswer, c.boolOut.has_value());
    if (c.boolOut && boolAnswer) {
      EXPECT_EQ(boolOut, *c.boolOut);
    }

    long longOut = -12345;
    const bool longAnswer = PyCallClassMemberFunc(handler_, c.method, Args(), &longOut);
    EXPECT_EQ(longAnswer, c.longOut.has_value());
    EXPECT_EQ(longOut, c.longOut.value_or(-12345)) << "unchanged when the answer is false";

    // The same through holders, counted and weak, the arguments made by the call.
    const CScriptObjectRef counted(handler_);
    const CScriptWeakRef weak(handler_);
    for (const zibarpy::Callee holder : {zibarpy::Callee(counted), zibarpy::Callee(weak)}) {
      EXPECT_EQ(PyCallClassMemberFunc(holder, c.method, ScriptArgs("(O)", tracked_)), c.called);
      bool heldBool = false;
      EXPECT_EQ(PyCallClassMemberFunc(holder, c.method, ScriptArgs("(O)", tracked_), &heldBool), boolAnswer);
      EXPECT_EQ(heldBool, boolOut);
      long heldLong = -12345;
      EXPECT_EQ(PyCallClassMemberFunc(holder, c.method, &heldLong), longAnswer);
      EXPECT_EQ(heldLong, longOut);
    }

    // Nothing pending, every argument tuple released, every result released. (The interpreter keeps
    // the last printed error, with the frames that hold the arguments, in sys.last_traceback.)
    for (const char* last : {"last_type", "last_value", "last_traceback"}) {
      PySys_SetObject(const_cast<char*>(last), Py_None);
    }
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(Py_REFCNT(tracked_), trackedRefs);
    EXPECT_EQ(Py_REFCNT(kept), keptRefs);
  }
  const std::string log = err.Take();
  EXPECT_NE(log.find("RuntimeError: boom 1"), std::string::npos) << log;
  Py_DECREF(kept);
}

// Methods most handlers lack are answered without an error; every other way a method can be found
// still finds it, by C string and by name object alike.
TEST_F(HandlerTest, MethodsAreFoundWhereverTheObjectKeepsThem) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(
      world.Run("class Plain(object):\n"
                "    pass\n"
                "class Dynamic(object):\n"
                "    def __getattr__(self, name):\n"
                "        if name == 'Late':\n"
                "            return lambda *a: calls.append('dynamic')\n"
                "        raise AttributeError(name)\n"
                "class Slotted(object):\n"
                "    __slots__ = ()\n"
                "calls = []\n"
                "P = Plain()\nD = Dynamic()\nS = Slotted()\n"));
  PyObject* late = PyString_InternFromString("Late");
  auto call = [&](const char* object) {
    PyObject* handler = world.Main(object);
    const bool byName = PyCallClassMemberFunc(handler, "Late", nullptr);
    const bool byObject = PyCallClassMemberFunc_ByPyString(handler, late, nullptr);
    EXPECT_FALSE(PyErr_Occurred());
    return std::to_string(byName) + std::to_string(byObject);
  };
  EXPECT_EQ(call("P"), "00");
  EXPECT_EQ(call("S"), "00");
  EXPECT_EQ(call("D"), "11");
  // Set on the instance, then on the class after it was missed (the type's cache must not keep
  // the miss), then gone again.
  ASSERT_TRUE(world.Run("P.Late = lambda *a: calls.append('instance')\n"));
  EXPECT_EQ(call("P"), "11");
  ASSERT_TRUE(world.Run("del P.Late\nPlain.Late = lambda self, *a: calls.append('class')\n"));
  EXPECT_EQ(call("P"), "11");
  ASSERT_TRUE(world.Run("del Plain.Late\n"));
  EXPECT_EQ(call("P"), "00");
  EXPECT_EQ(world.Eval("calls"), "['dynamic', 'dynamic', 'instance', 'instance', 'class', 'class']");
  Py_DECREF(late);
}

TEST_F(HandlerTest, EveryVariantConsumesItsArguments) {
  const Py_ssize_t trackedRefs = Py_REFCNT(tracked_);
  PyObject* name = PyString_InternFromString("RetOne");
  PyObject* missing = PyString_InternFromString("Missing");
  struct Case {
    const char* name;
    std::function<bool(PyObject* args)> call;
    bool answer;
  };
  PyObject* old = ScriptWorld::Get().Main("OLD");
  const Case kCases[] = {
      {"no handler", [](PyObject* a) { return PyCallClassMemberFunc(nullptr, "RetOne", a); }, false},
      {"no name", [&](PyObject* a) { return PyCallClassMemberFunc(handler_, nullptr, a); }, false},
      {"name object", [&](PyObject* a) { return PyCallClassMemberFunc_ByPyString(handler_, name, a); }, true},
      {"missing name object",
       [&](PyObject* a) { return PyCallClassMemberFunc_ByPyString(handler_, missing, a); }, false},
      {"no handler, name object",
       [&](PyObject* a) { return PyCallClassMemberFunc_ByPyString(nullptr, name, a); }, false},
      {"classic class instance", [&](PyObject* a) { return PyCallClassMemberFunc(old, "RetOne", a); }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(Args()), c.answer);
    EXPECT_EQ(Py_REFCNT(tracked_), trackedRefs);
    EXPECT_FALSE(PyErr_Occurred());
  }
  // No arguments at all.
  EXPECT_TRUE(PyCallClassMemberFunc(handler_, "RetOne", nullptr));
  EXPECT_EQ(ScriptWorld::Get().Eval("H.calls[-1]"), "('RetOne', 0)");

  // The core hands out a new reference to the result.
  PyObject* kept = PyObject_GetAttrString(handler_, "kept");
  const Py_ssize_t keptRefs = Py_REFCNT(kept);
  PyObject* result = nullptr;
  ASSERT_TRUE(__PyCallClassMemberFunc_ByCString(handler_, "RetKept", Args(), &result));
  EXPECT_EQ(result, kept);
  EXPECT_EQ(Py_REFCNT(kept), keptRefs + 1);
  Py_DECREF(result);
  result = nullptr;
  ASSERT_TRUE(__PyCallClassMemberFunc_ByPyString(handler_, name, Args(), &result));
  EXPECT_EQ(Repr(result), "1");
  Py_DECREF(result);
  Py_DECREF(kept);
  Py_DECREF(name);
  Py_DECREF(missing);
}

// Texts that the helpers are called by. The two halves lie 2048 bytes apart (a multiple of the size
// of the helpers' table of names), so that they share a place in it.
char g_nameTexts[4096];
char* const kFirstText = g_nameTexts;
char* const kSecondText = g_nameTexts + 2048;

// CallSecond() -> H's method named by the second text, called through the helper: its number, or None
PyObject* namesCallSecond(PyObject*, PyObject*) {
  long out = 0;
  if (!PyCallClassMemberFunc(nerim::test::PyMain("H"), kSecondText, nullptr, &out)) return Py_BuildNone();
  return PyInt_FromLong(out);
}

PyMethodDef kNameMethods[] = {
    {"CallSecond", namesCallSecond, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// A method is found by the text the call hands over, whatever buffer holds it and whatever it held
// at an earlier call, also when the look-up itself calls by a name that takes the first one's place.
TEST_F(HandlerTest, AMethodIsFoundByTheTextOfEachCall) {
  ScriptWorld& world = ScriptWorld::Get();
  static PyObject* const module = ZibarPy_InitModule("methodnames", kNameMethods);
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(world.Run("import methodnames\n"
                        "class Relay(object):\n"
                        "    def __getattr__(self, name):\n"
                        "        if name == 'Late':\n"
                        "            inner = methodnames.CallSecond()\n"
                        "            return lambda *a: 10 + inner\n"
                        "        raise AttributeError(name)\n"
                        "R = Relay()\n"));
  struct Case {
    const char* name;
    const char* object;
    char* text;
    const char* content;
    std::optional<long> out;  // none: the call answers false
  };
  const Case kCases[] = {
      {"a name", "H", kFirstText, "RetOne", 1},
      {"another name in the same buffer", "H", kFirstText, "RetZero", 0},
      {"a shorter name in the same buffer", "H", kFirstText, "RetZer", std::nullopt},
      {"a longer one again", "H", kFirstText, "RetBig", 1L << 40},
      {"a name the handler lacks", "H", kFirstText, "Missing", std::nullopt},
      {"a name in the place the first shares", "H", kSecondText, "RetZero", 0},
      {"the first text again", "H", kFirstText, "RetOne", 1},
      {"a look-up calling by the name sharing its place", "R", kFirstText, "Late", 11},
      {"the same look-up again", "R", kFirstText, "Late", 11},
      {"the shared place's own name again", "H", kSecondText, "RetOne", 1},
  };
  std::strcpy(kSecondText, "RetOne");  // what the relay's look-up calls
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::strcpy(c.text, c.content);
    long out = -12345;
    EXPECT_EQ(PyCallClassMemberFunc(world.Main(c.object), c.text, nullptr, &out), c.out.has_value());
    EXPECT_EQ(out, c.out.value_or(-12345));
    EXPECT_FALSE(PyErr_Occurred());
    if (c.text == kSecondText) std::strcpy(kSecondText, "RetOne");
  }
}

// A holder whose object has gone is skipped: nothing is called and no argument is made.
TEST_F(HandlerTest, AHolderWhoseObjectHasGoneAsksNothing) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(world.Run("gone = Handler()\n"));
  const CScriptWeakRef weak(world.Main("gone"));
  CScriptObjectRef counted(world.Main("gone"));
  counted.Reset();
  ASSERT_TRUE(world.Run("del gone\n"));
  const Py_ssize_t trackedRefs = Py_REFCNT(tracked_);
  for (const zibarpy::Callee holder : {zibarpy::Callee(counted), zibarpy::Callee(weak)}) {
    EXPECT_FALSE(PyCallClassMemberFunc(holder, "RetOne", ScriptArgs("(O)", tracked_)));
    EXPECT_FALSE(PyCallClassMemberFunc(holder, "RetOne"));
  }
  EXPECT_EQ(Py_REFCNT(tracked_), trackedRefs);
  EXPECT_FALSE(PyErr_Occurred());
}

TEST_F(HandlerTest, AScriptErrorGoesToTheExceptionSenderAndTheNextCallWorks) {
  ScriptWorld& world = ScriptWorld::Get();
  // The game's start-up script sends the interpreter's error printing to the sender and the log.
  ASSERT_TRUE(world.Run("import sys\nsys.stderr = ErrorWriter()\n"));
  world.sender().Preset("stale text");
  const int sends = world.sender().sends;

  StderrCapture err;
  EXPECT_FALSE(PyCallClassMemberFunc(handler_, "Raise", Args()));
  const std::string log = err.Take();
  ASSERT_TRUE(world.Run("sys.stderr = sys.__stderr__\n"));

  EXPECT_EQ(world.sender().sends, sends + 1);
  const std::string& text = world.sender().sentText;
  EXPECT_EQ(text.find("stale text"), std::string::npos) << "emptied before the error is printed";
  EXPECT_NE(text.find("Traceback (most recent call last):"), std::string::npos) << text;
  EXPECT_NE(text.find("handlers.py\", line"), std::string::npos) << text;
  EXPECT_NE(text.find("in Raise"), std::string::npos) << text;
  EXPECT_NE(text.find("RuntimeError: boom 1"), std::string::npos) << text;
  EXPECT_NE(log.find("RuntimeError: boom 1"), std::string::npos)
      << "the error printer also traced it: " << log;

  EXPECT_TRUE(PyCallClassMemberFunc(handler_, "RetOne", Args()));
  EXPECT_EQ(world.sender().sends, sends + 1);
}

// The game log itself (through the log thread that carries standard error), for an error inside a
// native-to-script call and for one in a script run by the host.
TEST_F(HandlerTest, ScriptErrorsReachTheGameLogWithTypeValueAndTraceback) {
  ScriptWorld& world = ScriptWorld::Get();
  const std::string logPath = world.dir() + "/nerim-ios.log";
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    ZibarPlatform_Reset();
    NerimIOS_PostQuit();  // the game thread ends at once; only the log thread matters here
    NerimIOS_StartGame(world.dir().c_str());
    if (PyCallClassMemberFunc(handler_, "Raise", nullptr)) return 2;
    const std::string broken = "def divide(a):\n    return a / 0\ndivide(1)\n";
    if (world.host().RunMemoryTextFile("broken.py", broken.size(), broken.data())) return 3;
    if (!PyCallClassMemberFunc(handler_, "RetOne", nullptr)) return 4;
    Tracen("END OF TEST");
    return nerim::test::WaitForFileText(logPath, "END OF TEST") ? 0 : 5;
  });
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exitCode, 0);

  std::string game;
  for (const nerim::test::GameLogLine& line : nerim::test::ParseGameLog(nerim::test::ReadFile(logPath))) {
    if (line.tag == "NerimGame") game += line.text + "\n";
  }
  const char* const kExpected[] = {
      // printed by the interpreter for the call
      "Traceback (most recent call last):\n",
      "handlers.py\", line 30, in Raise\n",
      "RuntimeError: boom 0\n",
      // reported by the host for the script
      "Traceback:\n",
      ("  File \"broken.py\", line 3, in <module>\n  File \"broken.py\", line 2, in divide\n"
       "ZeroDivisionError: integer division or modulo by zero\n"),
      "END OF TEST\n",
  };
  size_t at = 0;
  for (const char* expected : kExpected) {
    const size_t found = game.find(expected, at);
    EXPECT_NE(found, std::string::npos) << "missing, in order: " << expected << "\nin:\n" << game;
    if (found != std::string::npos) at = found;
  }
}

}  // namespace
