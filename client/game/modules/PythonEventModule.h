#pragma once

// Module "event": the quest dialogue engine (CPythonEventManager) for the dialogue windows, by the
// slot index of their event sets, and the game interface window that receives quest buttons. A
// missing or wrong argument answers None (no error stays raised), but SetInterfaceWindow's, which
// raises a TypeError. Game thread only.
void initEvent();
