#pragma once

// A colour that moves from a source to a destination over a time in milliseconds of the system's
// tick count; the sky box uses it for its colour changes.

#include <cstdint>

class CColorTransitionHelper {
 public:
  CColorTransitionHelper() = default;
  virtual ~CColorTransitionHelper() = default;

  void SetSrcColor(float r, float g, float b, float a);
  void SetTransition(float r, float g, float b, float a, uint32_t durationMs);
  void StartTransition();
  // Moves the colour to now; true while it is still changing. A duration of 0 arrives at once.
  bool Update();

  // A8R8G8B8.
  uint32_t GetCurColor() const { return m_dwCurColor; }
  bool isStart() const { return m_bStart; }

 private:
  uint32_t m_dwCurColor = 0;
  uint32_t m_dwStartTime = 0;
  uint32_t m_dwDuration = 0;
  bool m_bStart = false;
  float m_fSrcR = 0.0f, m_fSrcG = 0.0f, m_fSrcB = 0.0f, m_fSrcA = 0.0f;
  float m_fDstR = 0.0f, m_fDstG = 0.0f, m_fDstB = 0.0f, m_fDstA = 0.0f;
};
