// Value building nested in value building: the interpreter reads a call's format while it makes the
// values, and the cycle collector may run a finalizer in the middle that builds values of its own.
// Each call's fitted format is its own, so the outer answer keeps its codes.
#include <gtest/gtest.h>

#include "CollectorTrap.h"
#include "PythonUtils.h"
#include "ScriptWorld.h"

namespace {

// Both formats are rewritten for their int arguments: "(lll)" becomes "(iii)", "(sl)" "(si)".
PyObject* nestedOuter(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("(lll)", 1, 2, 3);
}

PyObject* nestedInner(PyObject*, PyObject*) {
  return ZibarPy_BuildValue("(sl)", "inner", 4);
}

PyMethodDef kNestedMethods[] = {
    {"Outer", nestedOuter, METH_VARARGS, nullptr},
    {"Inner", nestedInner, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

TEST(NestedBuildTest, AFinalizerBuildingValuesLeavesTheOuterFormatAlone) {
  nerim::test::ScriptWorld& world = nerim::test::ScriptWorld::Get();
  static PyObject* const module = ZibarPy_InitModule("nestedbuild", kNestedMethods);
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(world.Run("import nestedbuild\n"));
  ASSERT_EQ(world.Eval("nestedbuild.Inner()"), "('inner', 4)");
  int inside = 0;
  for (int after = 0; after < 3; ++after) {
    SCOPED_TRACE(after);
    const nerim::test::CollectedCall call =
        nerim::test::CallCollecting("nestedbuild.Outer", "()", "nestedbuild.Inner()", after);
    EXPECT_EQ(call.answer, "(1, 2, 3)");
    if (call.inside) ++inside;
  }
  EXPECT_GE(inside, 1) << "the finalizer never ran inside the outer call";
}

}  // namespace
