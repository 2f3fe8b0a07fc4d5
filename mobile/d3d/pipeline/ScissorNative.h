// Per-device scissor rectangles of the Direct3D 9 front end, applied as GL scissor boxes by the
// Direct3D 8 device's draw path. Keyed by the device pointer so the device keeps no scissor state.
#pragma once

#include <atomic>
#include <cstdint>

// rect: left, top, right, bottom (right and bottom exclusive), in target coordinates. Any thread.
void NerimNativeSetScissor(const void* device, const int32_t* rect, bool enabled);
// Any thread.
void NerimNativeForgetScissor(const void* device);
// Raised by every change of the registry (any thread); never 0. A caller may keep Apply's answer
// and the box it set while the generation stays the same.
extern std::atomic<uint64_t> g_nerimScissorGeneration;
inline uint64_t NerimNativeScissorGeneration() { return g_nerimScissorGeneration.load(std::memory_order_acquire); }

// Render thread: sets glScissor and returns true when the device has an enabled rectangle; false
// otherwise (the caller then switches the scissor test off).
bool NerimNativeApplyScissor(const void* device, uint32_t logicalWidth, uint32_t logicalHeight, bool flipped,
                             uint32_t renderWidth, uint32_t renderHeight);
