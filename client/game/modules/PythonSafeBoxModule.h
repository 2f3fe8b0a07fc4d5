#pragma once

// The script module safebox: the safebox's and the item mall's slots and the safebox's money as the
// store holds them. Slot, socket and attribute arguments are ints used as unsigned. A missing
// argument raises the bad-argument error, except for the attribute getters, which answer None; a
// slot outside its store is traced and answers None ((0, 0) for the attribute getters).
void initsafebox();
