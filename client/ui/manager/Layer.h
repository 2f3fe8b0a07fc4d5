#pragma once

// One of the five layer windows under the root. It only answers IsWindow false, so that a
// window's GetRoot stops at the top-level window of its layer.

#include "Window.h"

namespace UI {

class CLayer : public CWindow {
 public:
  explicit CLayer(PyObject* handler) : CWindow(handler) {}
  bool IsWindow() override { return false; }
};

}  // namespace UI
