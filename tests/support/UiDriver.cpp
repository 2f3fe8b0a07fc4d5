/*
 * Plays a fixed list of posts to the platform layer from a second thread, so a test can act as the
 * UI while its own thread runs the game side. The factories only build closures; nothing is posted
 * until Start's thread reaches them, in list order. Gates let either side hold the other at a
 * chosen step.
 */
#include "UiDriver.h"

#include <chrono>

#include "ZibarPlatformIOS.h"

namespace nerim::test {

void Gate::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  cv_.notify_all();
}

bool Gate::Wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers an Open that came before the wait and spurious wake-ups; open_ is not set
  // back, so later waits return at once.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return open_; });
}

bool Gate::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

UiDriver::~UiDriver() { Join(); }

void UiDriver::Start(std::vector<Step> steps) {
  // Join must come before a second Start: assigning over a joinable std::thread terminates the
  // program.
  thread_ = std::thread([steps = std::move(steps)] {
    for (const Step& step : steps) step();
  });
}

void UiDriver::Join() {
  if (thread_.joinable()) thread_.join();
}

UiDriver::Step UiDriver::Window(void* layer, int width, int height) {
  return [=] { NerimIOS_PostWindow(layer, width, height); };
}
UiDriver::Step UiDriver::WindowLost(int timeoutMs) {
  return [=] { NerimIOS_PostWindowLost(timeoutMs); };
}
UiDriver::Step UiDriver::Resize(int width, int height) {
  return [=] { NerimIOS_PostResize(width, height); };
}
UiDriver::Step UiDriver::Touch(int phase, int id, float x, float y) {
  return [=] { NerimIOS_PostTouch(phase, id, x, y); };
}
UiDriver::Step UiDriver::Text(const std::u16string& text) {
  // The capture copies the string, since the step runs after the caller's reference may be gone.
  return [=] {
    NerimIOS_PostText(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()));
  };
}
UiDriver::Step UiDriver::Key(int virtualKey, bool down) {
  return [=] { NerimIOS_PostKey(virtualKey, down ? 1 : 0); };
}
UiDriver::Step UiDriver::Focus(bool focused) {
  return [=] { NerimIOS_PostFocus(focused ? 1 : 0); };
}
UiDriver::Step UiDriver::Pause(bool paused) {
  return [=] { NerimIOS_PostPause(paused ? 1 : 0); };
}
UiDriver::Step UiDriver::Quit() {
  return [] { NerimIOS_PostQuit(); };
}
UiDriver::Step UiDriver::OpenGate(Gate& gate) {
  // Held by reference, so the gate must outlive the driver's thread.
  return [&gate] { gate.Open(); };
}
UiDriver::Step UiDriver::WaitGate(Gate& gate, int timeoutMs) {
  // The result is dropped: after a timeout the script carries on with its next step.
  return [&gate, timeoutMs] { gate.Wait(timeoutMs); };
}

}  // namespace nerim::test
