#pragma once

// The script module item: the item table by item number (names, texts, icons, types, flags, limits,
// bonuses, sockets), the ground items (update, draw, pick, delete, their sound files), a name search
// over the table and the bonus-to-status map, with 343 integer constants. Most getters read the item
// manager's selection, which SelectItem (or a function given an item number) makes. A missing or
// wrongly typed argument raises the bad-argument TypeError; a missing selection logs the method's
// message and answers None; a few calls fail silently with None. Icons and icon instances are handles
// of the script handle registry.

#include <cstddef>

struct PyMethodDef;

void initItem();
// The module's methods in the order it registers them, ending with a row without a name.
const PyMethodDef* ItemModuleMethods();

namespace item_module_constants {

struct SItemConstant {
  const char* name;
  long value;
};

inline constexpr size_t kItemConstantCount = 343;
extern const SItemConstant kItemConstants[kItemConstantCount];

}  // namespace item_module_constants
