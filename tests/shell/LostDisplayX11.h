// Taking a client's display away, as the lost display test does: its window destroyed by another
// client, or its X server gone.
#pragma once

#include <string>

namespace nerim::test {

// Destroys the top-level window of that title on the X display from a connection of our own (what
// a desktop's "close window" tool does when it destroys a window outright); false when no such
// window stands there.
bool DestroyWindowTitled(const std::string& display, const std::string& title);

// Kills the X server of the display (":N") with SIGKILL, found through its socket; false when there
// is no such server.
bool KillXServer(const std::string& display);

}  // namespace nerim::test
