#pragma once

// A small frame clock: steps a frame counter by a fixed frame time, loops a number of passes (0 or
// less: without end) and never advances more than 20 frames in one update.

#include <cstdint>

class CFrameController {
 public:
  CFrameController() = default;
  virtual ~CFrameController() = default;

  void Clear();
  void Update(float elapsed);

  void SetMaxFrame(uint32_t count) { m_dwMaxFrame = count; }
  void SetStartFrame(uint32_t frame) { m_dwStartFrame = frame; }
  void SetLoopFlag(int flag) { m_isLoop = flag; }
  void SetLoopCount(int count) { m_iLoopCount = count; }
  void SetFrameTime(float seconds) {
    m_fFrameTime = seconds;
    m_fLeftTime = seconds;
  }

  uint8_t GetCurrentFrame() const { return static_cast<uint8_t>(m_dwcurFrame); }
  bool isActive(uint32_t frame = 0) const { return frame >= m_dwStartFrame && m_isActive != 0; }

 private:
  int m_isActive = 1;
  int m_dwcurFrame = 0;
  float m_fLeftTime = 0.0f;
  int m_iLoopCount = 0;
  int m_isLoop = 0;
  uint32_t m_dwMaxFrame = 0;
  float m_fFrameTime = 0.0f;
  uint32_t m_dwStartFrame = 0;
};
