// The items room's script side: the exchange, safebox and shop modules registered in the tests' one
// interpreter (which the network session's support starts), and trade_side(side), which reads one
// side of the trade through it as a tuple (its str() is what the tests compare).
#pragma once

#include <string>

namespace nerim::test::items {

// Registers the module and the reader once; every test of the room calls it first.
void InstallItemsScripts();

// str() of trade_side('Self') or trade_side('Target'): (name, level, elk, cheque, accept, [(vnum,
// count) of slots -1, 0, 23, 24, 256], [sockets 0, 5, 6 of slot 0], [attributes 0, 6, 7 of slot 0]).
std::string TradeSide(const char* side);

}  // namespace nerim::test::items
