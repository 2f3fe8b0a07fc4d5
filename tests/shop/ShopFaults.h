// The interpreter failing to make a value, on request: the shop tests' binary wraps
// PyLong_FromLongLong (the maker of every 64-bit value of the add-on's dicts).
#pragma once

namespace nerim::test::shop {

// The n-th PyLong_FromLongLong from now fails as out of memory; 0 makes none fail.
void FailLongValueAt(int n);
// Calls made since the last FailLongValueAt.
int LongValuesMade();

}  // namespace nerim::test::shop
