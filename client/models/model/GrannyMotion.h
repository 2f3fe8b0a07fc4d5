#pragma once

// One animation of a loaded .gr2 file, as the model instances play it.

#include "granny.h"

class CGrannyMotion {
 public:
  CGrannyMotion() = default;
  virtual ~CGrannyMotion() = default;

  bool BindGrannyAnimation(granny_animation* animation) {
    m_pgrnAni = animation;
    return true;
  }
  granny_animation* GetGrannyAnimationPointer() const { return m_pgrnAni; }
  // Seconds; 0 without an animation.
  float GetDuration() const { return m_pgrnAni ? m_pgrnAni->Duration : 0.0f; }

 private:
  granny_animation* m_pgrnAni = nullptr;
};
