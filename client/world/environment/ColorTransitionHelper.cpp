#include "ColorTransitionHelper.h"

#include <windows.h>

#include <algorithm>

namespace {

// channel x 255 truncated; colours outside 0..1 are held to a byte.
uint32_t TransitionChannelByte(float channel) {
  const float scaled = channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

void CColorTransitionHelper::SetSrcColor(float r, float g, float b, float a) {
  m_fSrcR = r;
  m_fSrcG = g;
  m_fSrcB = b;
  m_fSrcA = a;
}

void CColorTransitionHelper::SetTransition(float r, float g, float b, float a, uint32_t durationMs) {
  m_fDstR = r;
  m_fDstG = g;
  m_fDstB = b;
  m_fDstA = a;
  m_dwDuration = durationMs;
}

void CColorTransitionHelper::StartTransition() {
  m_bStart = true;
  m_dwStartTime = GetTickCount();
}

bool CColorTransitionHelper::Update() {
  // The tick count wraps: the time passed is taken modulo 2^32.
  const uint32_t elapsed = GetTickCount() - m_dwStartTime;
  float t = 1.0f;
  if (m_dwDuration != 0) t = std::clamp(float(elapsed) / float(m_dwDuration), 0.0f, 1.0f);

  // At the end the destination itself, not a sum that rounding may leave a hair away from it.
  auto blend = [t](float src, float dst) { return t >= 1.0f ? dst : src + (dst - src) * t; };
  const float r = blend(m_fSrcR, m_fDstR);
  const float g = blend(m_fSrcG, m_fDstG);
  const float b = blend(m_fSrcB, m_fDstB);
  const float a = blend(m_fSrcA, m_fDstA);
  m_dwCurColor = (TransitionChannelByte(a) << 24) | (TransitionChannelByte(r) << 16) |
                 (TransitionChannelByte(g) << 8) | TransitionChannelByte(b);

  const bool changing = t != 1.0f || r != m_fDstR || g != m_fDstG || b != m_fDstB || a != m_fDstA;
  if (!changing) m_bStart = false;
  return changing;
}
