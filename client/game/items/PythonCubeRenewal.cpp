/*
 * Copies recipe records into a capped vector, tells the script handler when loading is announced,
 * and hands the records back by position.
 */
#include "PythonCubeRenewal.h"

#include "NerimTrace.h"
#include "PythonUtils.h"

CPythonCubeRenewal::CPythonCubeRenewal() = default;

CPythonCubeRenewal::~CPythonCubeRenewal() = default;

void CPythonCubeRenewal::ClearList() {
  m_vRecipes.clear();
  m_isRecipeRefused = false;
}

void CPythonCubeRenewal::ReceiveList(const dates_cube_renewal& recipe) {
  if (m_vRecipes.size() >= kMaxRecipes) {
    if (!m_isRecipeRefused)
      TraceError("CPythonCubeRenewal::ReceiveList - %zu recipes held, new ones are refused until cleared",
                 m_vRecipes.size());
    m_isRecipeRefused = true;
    return;
  }
  m_vRecipes.push_back(recipe);
}

void CPythonCubeRenewal::LoadingList() {
  if (!m_poHandler) return;
  // Held for the call: the handler may replace itself from inside it.
  const CScriptObjectRef handler = m_poHandler;
  PyCallClassMemberFunc(handler.Get(), "BINARY_CUBE_RENEWAL_LOADING", Py_BuildValue("()"));
}

void CPythonCubeRenewal::SetHandler(PyObject* handler) {
  // None is stored as no handler, so LoadingList returns early instead of calling a method on it.
  m_poHandler.Reset(handler == Py_None ? nullptr : handler);
}

const dates_cube_renewal* CPythonCubeRenewal::GetRecipe(long long position) const {
  if (position < 0 || static_cast<unsigned long long>(position) >= m_vRecipes.size()) return nullptr;
  // The pointer goes into the vector and holds only until the next ReceiveList or ClearList.
  return &m_vRecipes[static_cast<size_t>(position)];
}
