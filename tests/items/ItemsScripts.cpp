/*
 * Registers the script modules, defines a reader function in Python's __main__, and evaluates
 * calls to it by name.
 */
#include "ItemsScripts.h"

#include <gtest/gtest.h>

#include "PythonExchangeModule.h"
#include "PythonMain.h"
#include "PythonSafeBoxModule.h"
#include "PythonShopModule.h"

namespace nerim::test::items {

namespace {

// Getter names are joined from a part and the side: 'Elk' with 'Self' calls
// exchange.GetElkFromSelf.
constexpr const char* kTradeReader = R"(
import exchange, safebox, shop

def trade_side(side):
    def get(name, *args):
        return getattr(exchange, 'Get%sFrom%s' % (name, side))(*args)
    return (get('Name'), get('Level'), get('Elk'), get('Cheque'), get('Accept'),
            [(get('ItemVnum', s), get('ItemCount', s)) for s in (-1, 0, 23, 24, 256)],
            [get('ItemRavokSocket', 0, k) for k in (0, 5, 6)],
            [get('ItemAttribute', 0, k) for k in (0, 6, 7)])
)";

}  // namespace

void InstallItemsScripts() {
  static bool installed = false;
  if (installed) return;
  initTrade();
  initsafebox();
  initshop();
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyObject* dict = PyModule_GetDict(main);
  // One dict serves as globals and locals, so trade_side still finds the imported modules when
  // called later.
  PyObject* result = PyRun_String(kTradeReader, Py_file_input, dict, dict);
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
  // Set last: a failed ASSERT returns early, and the next call tries again.
  installed = true;
}

// side is pasted into a quoted Python literal, so it must hold no quote or backslash.
std::string TradeSide(const char* side) {
  return PyEval(std::string("trade_side('") + side + "')");
}

}  // namespace nerim::test::items
