#pragma once

// Module "messenger": the messenger's friend list for the scripts (removal, the friend question),
// emptying both lists, replaying the guild members' states, and the handler that hears every change
// (CPythonMessenger). A missing or mistyped argument answers None and changes nothing. Game thread
// only.
void initMessenger();
