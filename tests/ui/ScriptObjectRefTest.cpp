// The holders of script objects that native code calls later: a counted one keeps its object
// alive until it lets go, a weak one reads as null once the object has gone (and falls back to
// counting for objects that take no weak references); both read as empty once the interpreter
// that gave them the object has stopped, so a holder may outlive it. The interface's shared empty
// tuple follows the same rule, also when the window manager is made before the interpreter, as
// in the game's start-up.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "ChildProcess.h"
#include "ScriptObjectRef.h"
#include "ScriptWorld.h"
#include "Window.h"
#include "WindowManager.h"

namespace nerim::test {
namespace {

PyObject* MainDict() {
  return PyModule_GetDict(PyImport_AddModule("__main__"));
}

PyObject* Evaluate(const char* expression) {
  PyObject* object = PyRun_String(expression, Py_eval_input, MainDict(), MainDict());
  EXPECT_NE(object, nullptr) << expression;
  return object;
}

PyObject* NewObject() {
  return Evaluate("type('Probe', (object,), {})()");
}

TEST(ScriptObjectRefTest, ACountedHolderKeepsItsObjectUntilItLetsGo) {
  PyObject* object = NewObject();
  const Py_ssize_t base = Py_REFCNT(object);
  {
    CScriptObjectRef held(object);
    EXPECT_EQ(held.Get(), object);
    EXPECT_EQ(Py_REFCNT(object), base + 1);
    CScriptObjectRef copy = held;
    EXPECT_EQ(Py_REFCNT(object), base + 2);
    CScriptObjectRef moved = std::move(copy);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(Py_REFCNT(object), base + 2);
    moved = held;  // the same object again
    EXPECT_EQ(Py_REFCNT(object), base + 2);
    moved.Reset();
    EXPECT_EQ(Py_REFCNT(object), base + 1);
    PyObject* extra = held.NewReference();
    EXPECT_EQ(Py_REFCNT(object), base + 2);
    Py_DECREF(extra);
  }
  EXPECT_EQ(Py_REFCNT(object), base);

  // Adopted, the holder's reference is the caller's: the object goes with the holder.
  PyObject* weak = PyWeakref_NewRef(object, nullptr);
  { const CScriptObjectRef adopted = CScriptObjectRef::Adopt(object); }
  EXPECT_EQ(PyWeakref_GET_OBJECT(weak), Py_None);
  Py_DECREF(weak);
  EXPECT_FALSE(CScriptObjectRef::Adopt(nullptr));
}

TEST(ScriptObjectRefTest, AWeakHolderLetsItsObjectGo) {
  ScriptWorld& world = ScriptWorld::Get();
  ASSERT_TRUE(
      world.Run("class New(object): pass\nclass Old: pass\nclass Fixed(object): __slots__ = ('a',)\n"));
  struct Case {
    const char* make;
    bool weak;  // else held counted: its type takes no weak references
  };
  const Case kCases[] = {{"New()", true}, {"Old()", true}, {"Fixed()", false}, {"(1, 2)", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.make);
    PyObject* object = Evaluate(c.make);
    ASSERT_NE(object, nullptr);
    const Py_ssize_t base = Py_REFCNT(object);
    CScriptWeakRef held(object);
    EXPECT_EQ(held.Get(), object);
    EXPECT_EQ(Py_REFCNT(object), c.weak ? base : base + 1);
    {
      const CScriptObjectRef locked = held.Lock();
      EXPECT_EQ(locked.Get(), object);
      EXPECT_EQ(Py_REFCNT(object), (c.weak ? base : base + 1) + 1);
    }
    if (c.weak) {
      PyObject* probe = PyWeakref_NewRef(object, nullptr);
      Py_DECREF(object);
      EXPECT_EQ(PyWeakref_GET_OBJECT(probe), Py_None);
      EXPECT_EQ(held.Get(), nullptr);
      EXPECT_FALSE(held.Lock());
      Py_DECREF(probe);
    } else {
      Py_DECREF(object);
      EXPECT_EQ(held.Get(), object);  // alive through the holder
      held.Reset();
    }
    EXPECT_EQ(held.Get(), nullptr);
  }
}

// The interpreter is stopped and started again in a child, which the rest of the room never sees.
TEST(ScriptObjectRefTest, HoldersOfAStoppedInterpreterReadEmpty) {
  const ChildResult r = RunInChild([] {
    PyObject* object = NewObject();
    CScriptObjectRef counted(object);
    CScriptWeakRef weak(object);
    Py_DECREF(object);
    if (!counted || weak.Get() != object) return 10;
    PyObject* tuple = UI::BuildEmptyTuple();
    if (!tuple || !PyTuple_CheckExact(tuple) || PyTuple_GET_SIZE(tuple) != 0) return 11;
    Py_DECREF(tuple);

    Py_Finalize();
    if (counted || weak.Get() || UI::BuildEmptyTuple()) return 12;
    // As in the game's start-up: the window manager is made before the interpreter starts.
    auto manager = std::make_unique<UI::CWindowManager>();
    Py_Initialize();
    if (counted || weak.Get()) return 13;  // nothing of the earlier run comes back
    tuple = UI::BuildEmptyTuple();
    if (!tuple || !PyTuple_CheckExact(tuple) || PyTuple_GET_SIZE(tuple) != 0) return 14;
    Py_DECREF(tuple);
    // A window's script call without arguments reaches its object.
    PyObject* result = Evaluate(
        "type('Handler', (object,), {'calls': [], 'OnSetFocus': lambda self: self.calls.append(1)})()");
    if (!result) return 15;
    UI::CWindow* window = manager->RegisterWindow(result, "UI");
    window->OnSetFocus();
    PyObject* calls = PyObject_GetAttrString(result, "calls");
    if (!calls || PyList_Size(calls) != 1) return 16;
    Py_DECREF(calls);
    // Holders released after their interpreter stopped touch nothing.
    counted.Reset();
    weak.Reset();
    manager.reset();
    Py_DECREF(result);

    Py_Finalize();
    Py_Initialize();
    tuple = UI::BuildEmptyTuple();
    if (!tuple || !PyTuple_CheckExact(tuple) || PyTuple_GET_SIZE(tuple) != 0) return 17;
    Py_DECREF(tuple);
    return 0;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace nerim::test
