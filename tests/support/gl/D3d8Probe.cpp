/*
 * Looks straight at zd3d's global device and forwards the two resets to zd3d.
 */
#include "D3d8Probe.h"

#include "zd3d_device.h"
#include "zd3d_egl.h"

namespace nerim::test {

bool D3d8DeviceAlive() {
  return zd3d::g_device != nullptr;
}

std::vector<uint8_t> ReadBackBuffer(uint32_t width, uint32_t height) {
  std::vector<uint8_t> bgra;
  if (!zd3d::g_device) return bgra;
  bgra.resize(static_cast<size_t>(width) * height * 4);
  // A failed read gives an empty result, the same as having no device.
  if (!zd3d::g_device->ReadBackbuffer(bgra.data(), width * 4)) bgra.clear();
  return bgra;
}

void DetachWindow() {
  zd3d::Egl_DetachWindow();
}
void ForgetUiHires() {
  zd3d::NerimUiHiresForget();
}

}  // namespace nerim::test
