#pragma once

// The script module miniMap: the minimap and the atlas (CPythonMiniMap) for the interface scripts,
// 29 methods and the mark-type constants. World positions reach the scripts in hundreds of units
// (truncated, then divided toward zero). A missing or mistyped argument raises the interpreter's
// bad-argument error and changes nothing; without the minimap a method does nothing and answers as
// for nothing found.
void initMiniMap();
