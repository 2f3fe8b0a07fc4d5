#pragma once

// Module "wndMgr": the scripts create, arrange and drive every interface window through it. A
// window handle is an id of the script-handle registry (ScriptHandle.h) with the window's kind,
// never its address: a handle that no register method gave, one whose window went with the window
// manager, or one of another kind of object is refused before anything is touched. A destroyed
// window's handle stays usable: the window is cleared, not freed, until the manager goes.

#include <Python.h>

#include <cstdint>

#include "ScriptHandle.h"

namespace UI {
class CWindow;
}

// One registry kind per window class; a method takes the kinds its window operation serves.
enum EWindowHandleKind : uint32_t {
  WINDOW_HANDLE_WINDOW = SCRIPT_HANDLE_FIRST_UI_KIND << 0,
  WINDOW_HANDLE_SLOT = SCRIPT_HANDLE_FIRST_UI_KIND << 1,
  WINDOW_HANDLE_GRID_SLOT = SCRIPT_HANDLE_FIRST_UI_KIND << 2,
  WINDOW_HANDLE_TEXT_LINE = SCRIPT_HANDLE_FIRST_UI_KIND << 3,
  WINDOW_HANDLE_MARK_BOX = SCRIPT_HANDLE_FIRST_UI_KIND << 4,
  WINDOW_HANDLE_IMAGE_BOX = SCRIPT_HANDLE_FIRST_UI_KIND << 5,
  WINDOW_HANDLE_EXPANDED_IMAGE_BOX = SCRIPT_HANDLE_FIRST_UI_KIND << 6,
  WINDOW_HANDLE_ANI_IMAGE_BOX = SCRIPT_HANDLE_FIRST_UI_KIND << 7,
  WINDOW_HANDLE_BUTTON = SCRIPT_HANDLE_FIRST_UI_KIND << 8,
  WINDOW_HANDLE_RADIO_BUTTON = SCRIPT_HANDLE_FIRST_UI_KIND << 9,
  WINDOW_HANDLE_TOGGLE_BUTTON = SCRIPT_HANDLE_FIRST_UI_KIND << 10,
  WINDOW_HANDLE_DRAG_BUTTON = SCRIPT_HANDLE_FIRST_UI_KIND << 11,
  WINDOW_HANDLE_BOX = SCRIPT_HANDLE_FIRST_UI_KIND << 12,
  WINDOW_HANDLE_BAR = SCRIPT_HANDLE_FIRST_UI_KIND << 13,
  WINDOW_HANDLE_LINE = SCRIPT_HANDLE_FIRST_UI_KIND << 14,
  WINDOW_HANDLE_BAR3D = SCRIPT_HANDLE_FIRST_UI_KIND << 15,
  WINDOW_HANDLE_NUMBER_LINE = SCRIPT_HANDLE_FIRST_UI_KIND << 16,
  WINDOW_HANDLE_RENDER_TARGET = SCRIPT_HANDLE_FIRST_UI_KIND << 17,
  WINDOW_HANDLE_LAST = WINDOW_HANDLE_RENDER_TARGET,

  // Families: the kinds whose class derives from another.
  WINDOW_HANDLES_ANY = (WINDOW_HANDLE_LAST << 1) - WINDOW_HANDLE_WINDOW,
  WINDOW_HANDLES_SLOT = WINDOW_HANDLE_SLOT | WINDOW_HANDLE_GRID_SLOT,
  WINDOW_HANDLES_IMAGE_BOX = WINDOW_HANDLE_IMAGE_BOX | WINDOW_HANDLE_EXPANDED_IMAGE_BOX,
  WINDOW_HANDLES_BUTTON = WINDOW_HANDLE_BUTTON | WINDOW_HANDLE_RADIO_BUTTON | WINDOW_HANDLE_TOGGLE_BUTTON |
                          WINDOW_HANDLE_DRAG_BUTTON,
};

// Reads item i as a window handle: false when the item is missing, not an integer, 0, or refused
// by the registry (an unknown window or one gone with the manager, or another kind of object; the
// refusal is logged). The mobile additions to the module read their handles with it.
bool PyTuple_GetWindow(PyObject* args, int i, UI::CWindow** window);

// The handle of a window a register method made (0 for none or an unregistered window).
int64_t GetWindowHandle(const UI::CWindow* window);

void initwndMgr();
