// The scripted UI-thread driver: a thread that plays posts in order, the way the game view
// and the app shell post them, with gates to meet the game thread at chosen points.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nerim::test {

// A one-shot signal between two threads.
class Gate {
 public:
  void Open();
  // True when the gate opened within the time.
  bool Wait(int timeoutMs = 10000);
  bool IsOpen();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

class UiDriver {
 public:
  using Step = std::function<void()>;

  ~UiDriver();
  // Runs the steps in order on the driver thread.
  void Start(std::vector<Step> steps);
  void Join();

  // Steps that post events.
  static Step Window(void* layer, int width, int height);
  static Step WindowLost(int timeoutMs);
  static Step Resize(int width, int height);
  static Step Touch(int phase, int id, float x, float y);
  static Step Text(const std::u16string& text);
  static Step Key(int virtualKey, bool down);
  static Step Focus(bool focused);
  static Step Pause(bool paused);
  static Step Quit();
  // Steps that meet the game thread.
  static Step OpenGate(Gate& gate);
  static Step WaitGate(Gate& gate, int timeoutMs = 10000);

 private:
  std::thread thread_;
};

}  // namespace nerim::test
