/*
 * Turns elapsed time into frame steps: Update ends a pass when the counter reaches the maximum,
 * then either restarts it or deactivates the clock.
 */
#include "FrameController.h"

void CFrameController::Clear() {
  m_isActive = 1;
  m_dwcurFrame = 0;
  m_fLeftTime = 0.0f;
}

void CFrameController::Update(float elapsed) {
  m_fLeftTime -= elapsed;
  for (int i = 0; i < 20 && m_fLeftTime < 0.0f; ++i) {
    m_fLeftTime += m_fFrameTime;
    ++m_dwcurFrame;
    if (static_cast<uint32_t>(m_dwcurFrame) < m_dwMaxFrame) continue;
    bool finished = !m_isLoop;
    if (!finished) {
      // A count of 3 finishes on the third pass; 0 never equals 1, so it keeps looping.
      const int left = m_iLoopCount--;
      if (left == 1) {
        finished = true;
      } else if (left <= 0) {
        m_iLoopCount = 0;
      }
    }
    if (finished) {
      m_iLoopCount = 1;
      m_isActive = 0;
      m_dwcurFrame = 0;
      return;
    }
    m_dwcurFrame = 0;
  }
}
