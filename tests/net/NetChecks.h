// Small checks the network tests share.
#pragma once

#include <cstdint>
#include <string>

#include "ZibarPlatformIOS.h"
#include "windows.h"

namespace nerim::test::net {

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Whether a WM_QUIT is among the posted messages; takes the messages up to it.
inline bool QuitPosted() {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
  while (ZibarPlatform_PeekMessage(&message, &wParam, &lParam, true)) {
    if (message == WM_QUIT) return true;
  }
  return false;
}

}  // namespace nerim::test::net
