// The shell window's mouse pointer as SDL system cursors.
#include <SDL.h>

#include "NerimHost.h"

namespace nerim::host {
namespace {

// Main thread only. The cursor belongs to the window it was made for: SDL frees its cursors when
// the video goes, so one made for an earlier window is forgotten, never freed again.
SDL_Cursor* g_cursor = nullptr;
const void* g_cursorWindow = nullptr;
PointerShape g_shape = PointerShape::Arrow;

bool SystemCursor(PointerShape shape, SDL_SystemCursor* out) {
  switch (shape) {
    case PointerShape::Arrow:
      *out = SDL_SYSTEM_CURSOR_ARROW;
      return true;
    case PointerShape::Crosshair:
      *out = SDL_SYSTEM_CURSOR_CROSSHAIR;
      return true;
    case PointerShape::Hand:
      *out = SDL_SYSTEM_CURSOR_HAND;
      return true;
    case PointerShape::No:
      *out = SDL_SYSTEM_CURSOR_NO;
      return true;
    case PointerShape::SizeAll:
      *out = SDL_SYSTEM_CURSOR_SIZEALL;
      return true;
    case PointerShape::SizeWE:
      *out = SDL_SYSTEM_CURSOR_SIZEWE;
      return true;
    case PointerShape::SizeNS:
      *out = SDL_SYSTEM_CURSOR_SIZENS;
      return true;
    case PointerShape::SizeNWSE:
      *out = SDL_SYSTEM_CURSOR_SIZENWSE;
      return true;
    case PointerShape::Hidden:
      break;
  }
  return false;
}

}  // namespace

bool Shell_SetCursor(PointerShape shape) {
  const void* window = Shell_SdlWindow();
  if (window != g_cursorWindow) {
    g_cursor = nullptr;
    g_cursorWindow = window;
    g_shape = PointerShape::Arrow;
  }
  if (!window) return false;
  if (shape == PointerShape::Hidden) {
    SDL_ShowCursor(SDL_DISABLE);
    g_shape = shape;
    return true;
  }
  SDL_SystemCursor id;
  if (!SystemCursor(shape, &id)) return false;
  SDL_Cursor* cursor = SDL_CreateSystemCursor(id);
  if (!cursor) return false;
  SDL_SetCursor(cursor);
  if (g_cursor) SDL_FreeCursor(g_cursor);
  g_cursor = cursor;
  SDL_ShowCursor(SDL_ENABLE);
  g_shape = shape;
  return true;
}

PointerShape Shell_Cursor() {
  return Shell_SdlWindow() == g_cursorWindow ? g_shape : PointerShape::Arrow;
}

}  // namespace nerim::host
