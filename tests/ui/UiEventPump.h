// What the application will do with the platform's input each frame, reduced to the window
// manager's routing (test only; the application core brings its own): window messages become
// routing calls the way its window procedure hands them on, the keyboard state reports key-downs
// and key-ups, the cursor read becomes a mouse move at the client resolution, and the update pass
// runs. Game thread only.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "InputKeyboard.h"
#include "WindowManager.h"

namespace nerim::test {

class UiEventPump : public CInputKeyboard {
 public:
  explicit UiEventPump(UI::CWindowManager& manager);

  // Waits up to waitMs for the UI thread's events, then runs one frame.
  void Frame(int waitMs);
  void Dispatch(uint32_t message, uint64_t wParam, int64_t lParam);

 protected:
  void OnKeyDown(int key) override;
  void OnKeyUp(int key) override;

 private:
  UI::CWindowManager& manager_;
};

// Frames counted on the game thread, waited for on the UI thread: a step posted before the wait
// has been seen whole once two frames begun after it have ended (the first pumps it and reads the
// cursor, the second delivers a button message held back until that read).
class FrameClock {
 public:
  void BeginFrame();
  void EndFrame();
  bool WaitTwoFrames(int timeoutMs = 10000);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint64_t begun_ = 0;  // guarded by mutex_
  uint64_t ended_ = 0;  // guarded by mutex_
};

}  // namespace nerim::test
