// Text from a server as it may be logged or shown: the updater's paths and reasons, and the game
// connection's names and command lines in its traces.
#pragma once

#include <string>

namespace nerim::updater {

// Control characters (C0, DEL, C1, the line and paragraph separators) and bytes that are no UTF-8
// become "\xhh", so such text can neither forge a log line nor drive a terminal. Printable text
// comes back unchanged.
std::string Printable(const std::string& text);

}  // namespace nerim::updater
