#include "ScissorNative.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

namespace {

struct ClipRecord {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = false;
};

std::mutex s_clipsMutex;
std::map<const void*, ClipRecord> clips;  // guarded by s_clipsMutex

// The last lookup of Apply (render thread only): the device, its record (found false when it had
// none) and the generation it was read at.
struct LastLookup {
  const void* device = nullptr;
  uint64_t generation = 0;
  bool found = false;
  ClipRecord record;
};
LastLookup s_last;

GLint Scaled(double v, double scale) { return static_cast<GLint>(std::floor(v * scale + 0.5)); }

}  // namespace

// Raised under s_clipsMutex by every change of clips, read without it: Apply keeps the answer of
// its last lookup while nothing changed, and so may the draw path.
std::atomic<uint64_t> g_nerimScissorGeneration{1};

void NerimNativeSetScissor(const void* device, const int32_t* rect, bool enabled) {
  if (!rect) return;
  std::lock_guard<std::mutex> guard(s_clipsMutex);
  ClipRecord& r = clips[device];
  r.left = rect[0];
  r.top = rect[1];
  r.right = rect[2];
  r.bottom = rect[3];
  r.enabled = enabled;
  g_nerimScissorGeneration.fetch_add(1, std::memory_order_release);
}

void NerimNativeForgetScissor(const void* device) {
  std::lock_guard<std::mutex> guard(s_clipsMutex);
  clips.erase(device);
  g_nerimScissorGeneration.fetch_add(1, std::memory_order_release);
}

bool NerimNativeApplyScissor(const void* device, uint32_t logicalWidth, uint32_t logicalHeight, bool flipped,
                             uint32_t renderWidth, uint32_t renderHeight) {
  if (s_last.device != device || s_last.generation != g_nerimScissorGeneration.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(s_clipsMutex);
    auto it = clips.find(device);
    s_last.device = device;
    s_last.generation = g_nerimScissorGeneration.load(std::memory_order_relaxed);
    s_last.found = it != clips.end();
    if (s_last.found) s_last.record = it->second;
  }
  if (!s_last.found || !s_last.record.enabled) return false;
  const ClipRecord& r = s_last.record;
  // 64-bit arithmetic: sizes above INT32_MAX or extreme rectangles must not overflow.
  const int64_t w = logicalWidth, h = logicalHeight;
  const int64_t left = std::clamp<int64_t>(r.left, 0, w);
  const int64_t top = std::clamp<int64_t>(r.top, 0, h);
  const int64_t bottom = std::clamp<int64_t>(r.bottom, top, h);
  const int64_t right = std::clamp<int64_t>(r.right, left, w);
  const int64_t y = flipped ? top : h - bottom;
  if (w > 0 && h > 0 && renderWidth != 0 && renderHeight != 0 &&
      (renderWidth != logicalWidth || renderHeight != logicalHeight)) {
    const double sx = static_cast<double>(renderWidth) / static_cast<double>(w);
    const double sy = static_cast<double>(renderHeight) / static_cast<double>(h);
    const GLint x0 = Scaled(static_cast<double>(left), sx);
    const GLint y0 = Scaled(static_cast<double>(y), sy);
    glScissor(x0, y0, Scaled(static_cast<double>(right), sx) - x0,
              Scaled(static_cast<double>(y + bottom - top), sy) - y0);
  } else {
    glScissor(static_cast<GLint>(left), static_cast<GLint>(y), static_cast<GLsizei>(right - left),
              static_cast<GLsizei>(bottom - top));
  }
  return true;
}
