// Per-device scissor rectangles of the Direct3D 9 front end, applied as GL scissor boxes by the
// Direct3D 8 device's draw path. Keyed by the device pointer so the device keeps no scissor state.
#pragma once

#include <cstdint>

// rect: left, top, right, bottom (right and bottom exclusive), in target coordinates. Any thread.
void NerimNativeSetScissor(const void* device, const int32_t* rect, bool enabled);
// Any thread.
void NerimNativeForgetScissor(const void* device);
// Render thread: sets glScissor and returns true when the device has an enabled rectangle; false
// otherwise (the caller then switches the scissor test off).
bool NerimNativeApplyScissor(const void* device, uint32_t logicalWidth, uint32_t logicalHeight, bool flipped,
                             uint32_t renderWidth, uint32_t renderHeight);
