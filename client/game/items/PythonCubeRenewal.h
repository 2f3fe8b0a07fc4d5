#pragma once

// The crafting window's recipe list, filled record by record by the game connection
// (IAbstractCubeRenewal) between a clear and the loading notice, and the script object that hears
// the notice. The cube_renewal module reads the records. Game thread only.

#include <Python.h>

#include <cstddef>
#include <vector>

#include "AbstractCubeRenewal.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CPythonCubeRenewal : public CSingleton<CPythonCubeRenewal>, public IAbstractCubeRenewal {
 public:
  CPythonCubeRenewal();
  ~CPythonCubeRenewal() override;

  // The recipes held at most: far above the lists the crafting windows show. A record past it is
  // refused, traced once until the list is cleared.
  static constexpr size_t kMaxRecipes = 8192;

  void ClearList() override;
  // Appends a copy of the record while the list holds fewer than kMaxRecipes.
  void ReceiveList(const dates_cube_renewal& recipe) override;
  // The handler's "BINARY_CUBE_RENEWAL_LOADING"(), when one is set.
  void LoadingList() override;

  // The handler is held counted until it is replaced (None or null clears it) or the list goes.
  void SetHandler(PyObject* handler);
  PyObject* GetHandler() const { return m_poHandler.Get(); }

  size_t GetCount() const { return m_vRecipes.size(); }
  // The record at position, or null for a negative position or one not below the count.
  const dates_cube_renewal* GetRecipe(long long position) const;

 private:
  std::vector<dates_cube_renewal> m_vRecipes;
  bool m_isRecipeRefused = false;
  CScriptObjectRef m_poHandler;
};
