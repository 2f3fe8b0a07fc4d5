/*
 * Runs a script function while the cycle collector is set to fire inside it, and checks that its
 * answer survives the destruction of what it read. CallCollecting evaluates the expressions in
 * __main__ and hands them to run() of a helper module written in Python, which arms the trap,
 * makes the call and reports the outcome. ExpectAnswerOutlivesDestroy first takes two plain
 * answers, before and after the destroyer, and then compares the armed calls with them. The helper
 * module stays in sys.modules, and its lists of fired traps and held containers are emptied on
 * each run.
 */
#include "CollectorTrap.h"

#include <Python.h>
#include <gtest/gtest.h>

namespace nerim::test {

namespace {

// The helper module "collectortrap". Its own containers are made before the threshold is set, and
// those it makes after are held until the call has returned: a container freed then would go back
// to a free list, and the call's next one of its kind would not count.
constexpr const char* kTrapSource = R"(
import gc, _weakref

class _Node(object):
    pass

_fired = []
_held = []

def _hold_free_lists():
    # Tuples first: making them frees no list or dict; xrange makes no list.
    tuples = [tuple(xrange(n)) for n in xrange(1, 20) for i in xrange(2100)]
    dicts = [{} for i in xrange(100)]
    lists = [[] for i in xrange(100)]
    _held.append(tuples)
    _held.append(dicts)
    _held.append(lists)

def run(destroyer, after, function, arguments):
    del _fired[:]
    thresholds = gc.get_threshold()
    _hold_free_lists()
    node = _Node()
    node.cycle = node
    trap = _weakref.ref(node, lambda ref: (_fired.append(1), destroyer()))
    del node
    counts = gc.get_count()
    gc.set_threshold(counts[0] + after)
    try:
        result, raised = apply(function, arguments), None
    except Exception, error:
        result, raised = None, type(error).__name__
    inside = len(_fired) == 1
    gc.set_threshold(*thresholds)
    del _held[:]
    gc.collect()
    return raised or repr(result), inside, len(_fired) == 1
)";

constexpr int kArmedCalls = 8;  // the collector at each of a call's first containers

// Returns a borrowed reference. The lookup in sys.modules comes first, so the source is run once
// and later calls reuse the module.
PyObject* TrapModule() {
  PyObject* modules = PyImport_GetModuleDict();
  if (PyObject* module = PyDict_GetItemString(modules, "collectortrap")) return module;
  PyObject* module = PyImport_AddModule("collectortrap");  // borrowed; sys.modules holds it
  if (!module) return nullptr;
  PyObject* globals = PyModule_GetDict(module);
  // A module fresh from PyImport_AddModule has no __builtins__; without them the source could
  // neither import gc nor find names such as xrange.
  PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
  PyObject* ran = PyRun_String(kTrapSource, Py_file_input, globals, globals);
  if (!ran) {
    PyErr_Print();
    // A module whose source failed must not stay in sys.modules, or the next call would find it
    // there and take it for a ready one.
    PyDict_DelItemString(modules, "collectortrap");
    return nullptr;
  }
  Py_DECREF(ran);
  return module;
}

// A new reference to the expression's value in __main__; null (printed) when it raises.
PyObject* EvalInMain(const std::string& expression) {
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* value = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
  if (!value) PyErr_Print();
  return value;
}

// repr() of function(*arguments) called plainly, or the type name of what it raised.
std::string PlainAnswer(const std::string& function, const std::string& arguments) {
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  // The same apply and repr as in the helper's run(), so that plain and armed answers can be
  // compared as text.
  const std::string expression = "repr(apply(" + function + ", " + arguments + "))";
  PyObject* answer = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
  if (answer) {
    const std::string text = PyString_Check(answer) ? PyString_AsString(answer) : "<not text>";
    Py_DECREF(answer);
    return text;
  }
  PyObject *type = nullptr, *error = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &error, &trace);
  std::string text = type && PyExceptionClass_Check(type) ? PyExceptionClass_Name(type) : "<error>";
  // The dot of "exceptions.TypeError" is at 10, so 11 characters go; without a dot, npos + 1 wraps
  // to 0 and nothing is erased.
  text.erase(0, text.rfind('.') + 1);  // "exceptions.TypeError" as the trap names it
  Py_XDECREF(type);
  Py_XDECREF(error);
  Py_XDECREF(trace);
  return text;
}

}  // namespace

CollectedCall CallCollecting(const std::string& function, const std::string& arguments,
                             const std::string& destroyer, int after) {
  CollectedCall call{"<error>", false};
  PyObject* module = TrapModule();
  if (!module) {
    ADD_FAILURE() << "the collector trap could not be made";
    return call;
  }
  // The lambda delays the destroyer until the trap's callback calls it, so it has to be an
  // expression; function and arguments are evaluated here, before the collector is armed.
  PyObject* objects = EvalInMain("(lambda: (" + destroyer + "), " + function + ", " + arguments + ")");
  if (!objects) {
    ADD_FAILURE() << "cannot evaluate " << function << ", " << arguments << " or " << destroyer;
    return call;
  }
  PyObject* result = PyObject_CallMethod(module, const_cast<char*>("run"), const_cast<char*>("(OiOO)"),
                                         PyTuple_GET_ITEM(objects, 0), after, PyTuple_GET_ITEM(objects, 1),
                                         PyTuple_GET_ITEM(objects, 2));
  // The items passed to run() were borrowed from this tuple, so it is released only after the
  // call.
  Py_DECREF(objects);
  if (!result) {
    PyErr_Print();
    ADD_FAILURE() << "the trapped call of " << function << " failed";
    return call;
  }
  call.answer = PyString_AsString(PyTuple_GET_ITEM(result, 0));
  call.inside = PyObject_IsTrue(PyTuple_GET_ITEM(result, 1)) == 1;
  // run() collects once more at its end, so a trap that did not spring during the call has sprung
  // by now.
  EXPECT_EQ(PyObject_IsTrue(PyTuple_GET_ITEM(result, 2)), 1) << "the trap did not spring once";
  Py_DECREF(result);
  return call;
}

void ExpectAnswerOutlivesDestroy(const DestroyedRecords& row, const std::function<void()>& remake) {
  SCOPED_TRACE(std::string(row.function) + row.arguments + " with " + row.destroyer);
  remake();
  const std::string before = PlainAnswer(row.function, row.arguments);
  remake();
  PyObject* destroyed = EvalInMain(row.destroyer);
  ASSERT_NE(destroyed, nullptr) << "the destroyer raised";
  Py_DECREF(destroyed);
  const std::string gone = PlainAnswer(row.function, row.arguments);
  ASSERT_NE(before, gone) << "the destroyer leaves the answer as it was: the row shows nothing";
  int kept = 0;
  for (int after = 0; after < kArmedCalls; ++after) {
    remake();
    const CollectedCall call = CallCollecting(row.function, row.arguments, row.destroyer, after);
    EXPECT_TRUE(call.answer == before || call.answer == gone)
        << "collector at container " << after + 1 << ": " << call.answer
        << "\n  before the destroy: " << before << "\n  after it: " << gone;
    // A call that answers as after the destroy, or whose trap sprang only afterwards, proves
    // nothing about records lost in mid-call and is not counted.
    if (call.inside && call.answer == before) ++kept;
  }
  EXPECT_GE(kept, 1) << "the destroyer never ran inside the call after its lookup";
  // The last armed call ran the destroyer too, so the records are put back once more.
  remake();
}

}  // namespace nerim::test
