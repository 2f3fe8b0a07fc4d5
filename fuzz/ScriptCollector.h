// The cycle collector armed inside a module call, shared by the targets that call script modules with
// arbitrary argument tuples. Any container a module function makes (its answer's tuples, lists and dicts, as
// much as its argument reads) may run the collector, whose finalizers run script code; such code may destroy
// the records the function reads. The input arms it with a call of its own, the row kCollectorArm of the
// target's table (seeds/grp_calls.h): collector.Arm(action, after) (answering True, or False for arguments
// that are not numbers) says that the next call makes `after` containers (modulo 32), then the collector runs
// a finalizer (a weak reference's callback) that does the target's destroyer number `action` (modulo the
// destroyers' count plus one; one past the last empties the call's lists and dicts). A destroyer is called
// with each integer and byte-string argument of the call, then with none, whatever it answers or raises: the
// destroyers are those of the killer tag (ScriptCallStyle::destroyers), each destroying what its one argument
// names or everything of its kind when it takes none.
//
// The interpreter's free lists of tuples and bound methods (cleared), dicts and lists (by holding
// more than they keep) are emptied first, so that what the call makes counts for the collector, and
// no collection runs between the arming and the call: the garbage the calls before left (a window's
// object the script dropped) is that collection's to free.
// The collector's thresholds are put back after the call, and a finalizer that has not run by then
// never runs.
//
// Engine events (a window's input, a frame's mouse update) are armed likewise (Run): the targets
// that drive them add them to their tables as rows of their own.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdlib>
#include <span>

#include "ScriptCallInput.h"
#include "seeds/grp_calls.h"

namespace nerim::fuzz {

// The helper module "collector": Arm is the input's row; Spring and Settle are the target's, around
// the armed call.
inline constexpr const char* kCollectorSource = R"(
import gc, _weakref

class _Node(object):
    pass

# Rebound, not refilled: a list's storage left at exit would read as leaked.
_destroyers = ()
_armed, _traps, _held = None, [], None
_thresholds = gc.get_threshold()

def Arm(*arguments):
    # False, arming nothing, unless the first two arguments are numbers: it raises nothing, as the
    # targets whose module calls never raise expect of every row.
    global _armed
    try:
        action, after = int(arguments[0]), int(arguments[1])
    except Exception:
        return False
    _armed = (action % (len(_destroyers) + 1), after % 32)
    return True

def _destroying(destroy, arguments):
    targets = [(a,) for a in arguments if isinstance(a, (int, long, str)) and not isinstance(a, bool)]
    def run():
        for each in targets + [()]:
            try:
                destroy(*each)
            except Exception:
                pass
    return run

def _clearing(arguments):
    def run():
        for argument in arguments:
            if isinstance(argument, list):
                del argument[:]
            elif isinstance(argument, dict):
                argument.clear()
    return run

def Spring(arguments):
    # The count of containers after which the collector is to come; the target sets the threshold.
    global _armed, _held
    if _armed is None:
        return 0
    action, after = _armed
    _armed = None
    # Off until the target has set the threshold: no collection before the call, so that the
    # garbage of the calls before (a window's dropped object) is the armed collection's to free.
    gc.disable()
    if action < len(_destroyers):
        run = _destroying(_destroyers[action], arguments)
    else:
        run = _clearing(arguments)
    node = _Node()
    node.cycle = node
    _traps.append(_weakref.ref(node, lambda ref: run()))
    del node
    # The free lists of dicts and lists emptied: more than either holds.
    _held = [{} for i in xrange(100)], [[] for i in xrange(100)]
    return after

def Settle():
    global _held
    gc.set_threshold(*_thresholds)
    gc.enable()
    _held = None
    del _traps[:]
    gc.collect()
)";

class ScriptCollector {
 public:
  // Makes the module "collector" in the running interpreter, with the "module.function"s of
  // destroyers (modules registered already) as its finalizers' destroyers. Before the target looks up
  // its table's functions, kCollectorArm among them.
  explicit ScriptCollector(std::span<const char* const> destroyers) {
    PyObject* code = Py_CompileString(kCollectorSource, "collector", Py_file_input);
    PyObject* module = code ? PyImport_ExecCodeModule(const_cast<char*>("collector"), code) : nullptr;
    if (!module) Fail();
    PyObject* functions = PyTuple_New(Py_ssize_t(destroyers.size()));
    if (!functions) Fail();
    for (size_t i = 0; i < destroyers.size(); ++i)
      PyTuple_SET_ITEM(functions, Py_ssize_t(i), ScriptFunction(destroyers[i]));
    if (PyObject_SetAttrString(module, "_destroyers", functions) != 0) Fail();
    Py_DECREF(functions);
    arm_ = PyObject_GetAttrString(module, "Arm");
    spring_ = PyObject_GetAttrString(module, "Spring");
    settle_ = PyObject_GetAttrString(module, "Settle");
    if (!arm_ || !spring_ || !settle_) Fail();
    Py_DECREF(module);
    Py_DECREF(code);
    PyObject* gc = PyImport_ImportModule("gc");
    if (!gc) Fail();
    getCount_ = PyObject_GetAttrString(gc, "get_count");
    setThreshold_ = PyObject_GetAttrString(gc, "set_threshold");
    enable_ = PyObject_GetAttrString(gc, "enable");
    if (!getCount_ || !setThreshold_ || !enable_) Fail();
    Py_DECREF(gc);
  }
  ScriptCollector(const ScriptCollector&) = delete;
  ScriptCollector& operator=(const ScriptCollector&) = delete;

  // function(*args), with the collector armed inside it when the call before was an Arm that
  // answered True; a new reference, or null with the call's error set.
  PyObject* Call(PyObject* function, PyObject* args) {
    PyObject* result = nullptr;
    Run([&] { result = PyObject_Call(function, args, nullptr); }, args);
    if (function == arm_) armed_ = result == Py_True;
    return result;
  }

  // An engine event (a window's input, a frame's mouse update) run likewise: the collector armed
  // inside it when the row before was an Arm that answered True. args are the event row's
  // arguments, those the finalizer's destroyer is called with.
  template <typename Event>
  void Run(Event&& event, PyObject* args) {
    const bool collecting = armed_;
    armed_ = false;
    if (collecting) Spring(args);
    event();
    if (collecting) {
      PyObject *type = nullptr, *error = nullptr, *trace = nullptr;
      PyErr_Fetch(&type, &error, &trace);
      CallHelper(settle_, nullptr);
      PyErr_Restore(type, error, trace);
    }
  }

 private:
  [[noreturn]] static void Fail() {
    PyErr_Print();
    std::abort();
  }

  // A helper that fails stops the target: the helper is the target's own.
  static void CallHelper(PyObject* function, PyObject* argument) {
    PyObject* result = PyObject_CallFunctionObjArgs(function, argument, nullptr);
    if (!result) Fail();
    Py_DECREF(result);
  }

  static void ClearFreeLists() {
    PyTuple_ClearFreeList();
    PyMethod_ClearFreeList();
  }

  // Sets the trap (with the collector off), then the threshold from the count as the call starts,
  // so that the collector comes at the call's container number after + 1: the count rises with each
  // container made and falls with each freed (a container kept on a free list stays counted until
  // the list is emptied). The free lists of tuples and bound methods are left empty, and the
  // collector is turned on again without making a container.
  void Spring(PyObject* args) {
    PyObject* answer = PyObject_CallFunctionObjArgs(spring_, args, nullptr);
    if (!answer) Fail();
    const long after = PyInt_AsLong(answer);
    Py_DECREF(answer);
    // Emptying a free list frees what it held, which the count still had.
    ClearFreeLists();
    // The count is read before the answer's tuple is made.
    PyObject* counts = PyObject_CallObject(getCount_, nullptr);
    if (!counts || !PyTuple_Check(counts)) Fail();
    const long count = PyInt_AsLong(PyTuple_GET_ITEM(counts, 0));
    Py_DECREF(counts);
    // A threshold of 0 would turn the collector off.
    PyObject* threshold = Py_BuildValue("(l)", std::max(1L, count + after));
    if (!threshold) Fail();
    PyObject* set = PyObject_Call(setThreshold_, threshold, nullptr);
    Py_DECREF(threshold);
    if (!set) Fail();
    Py_DECREF(set);
    // The two tuples made since went to their free lists, still counted: emptied, the count is the
    // one the threshold was set from.
    ClearFreeLists();
    PyObject* enabled = PyObject_CallObject(enable_, nullptr);
    if (!enabled) Fail();
    Py_DECREF(enabled);
  }

  PyObject* arm_ = nullptr;
  PyObject* spring_ = nullptr;
  PyObject* settle_ = nullptr;
  PyObject* getCount_ = nullptr;
  PyObject* setThreshold_ = nullptr;
  PyObject* enable_ = nullptr;
  bool armed_ = false;
};

}  // namespace nerim::fuzz
