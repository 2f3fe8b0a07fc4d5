// The interpreter failing to make a value, on request: the shop tests' binary wraps
// PyLong_FromLongLong (the maker of every 64-bit value of the add-on's dicts). And memory running out
// while an entity's name is set: it wraps CGraphicTextInstance::SetValueString too.
#pragma once

namespace nerim::test::shop {

// The n-th PyLong_FromLongLong from now fails as out of memory; 0 makes none fail.
void FailLongValueAt(int n);
// Calls made since the last FailLongValueAt.
int LongValuesMade();

// The n-th CGraphicTextInstance::SetValueString from now throws std::bad_alloc; 0 makes none throw.
void FailTextValueAt(int n);

}  // namespace nerim::test::shop
