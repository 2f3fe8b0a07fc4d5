#pragma once

// The device check of the script modules grp, grpImage and grpText. Before a device is made, and
// after a failed creation that a script went on from, there is no device and no state manager. A
// function that would reach either reads its arguments first, so a bad call answers as it does with
// a device (a TypeError, or None with the refusal in the log), and then, finding no device, does
// nothing and gives its answer for nothing (None, 0, a failed result). That answer writes no trace:
// the failed creation traced its cause and raised its key to the script already, and a script that
// carries on calls these for everything it would draw, so each line would repeat what the log says.

#include "Screen.h"

inline bool NoDevice() {
  return !CScreen::HasDevice();
}
