// The window messages the platform layer and the shell post, by value, for the tests of the floors
// below the Win32 emulation, which do not include its headers.
#pragma once

#include <cstdint>

inline constexpr uint32_t WM_SIZE = 5, WM_QUIT = 0x12, WM_ACTIVATEAPP = 0x1C, WM_KEYDOWN = 256,
                          WM_KEYUP = 257, WM_CHAR = 258, WM_LBUTTONDOWN = 513, WM_LBUTTONUP = 514;
