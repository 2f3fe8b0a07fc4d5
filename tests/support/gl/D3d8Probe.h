// What the front-end tests need to see of the Direct3D 8 device underneath. The Direct3D 8 and 9
// headers cannot share a source file, so this looks through a plain interface; game thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace nerim::test {

// True while a Direct3D 8 device is alive (every Direct3D 8 resource keeps its device alive).
bool D3d8DeviceAlive();
// The back buffer, top row first, as B, G, R, A bytes; empty without a device.
std::vector<uint8_t> ReadBackBuffer(uint32_t width, uint32_t height);
// Forgets the window surface and the high-resolution UI option between tests.
void DetachWindow();
void ForgetUiHires();

}  // namespace nerim::test
