// The model instance's clock and motions: cross-fades, immediate switches, copies between levels
// of detail, and the root motion of the playing controls.
#include "GrannyModelInstance.h"
#include "NerimTrace.h"

namespace {

constexpr float kTicksPerSecond = 120.0f;

// Local time in 120ths of a second; negative times count as 0, and huge ones stop at the top.
uint32_t TicksOf(float seconds) {
  // Converts at 120 ticks a second, dropping fractions: 1.51 s gives 181.
  const float ticks = seconds * kTicksPerSecond;
  // Written as a negated test so that a NaN, which fails every comparison, also gives 0.
  if (!(ticks > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32; converting anything larger to uint32_t would be
  // undefined.
  if (ticks >= 4294967040.0f) return 4294967040u;
  return static_cast<uint32_t>(ticks);
}

}  // namespace

// Only adds up time. The runtime's clock follows when Update passes its slot test, so several
// calls here may come before one clock change.
void CGrannyModelInstance::UpdateLocalTime(float seconds) {
  m_fLocalTime += seconds;
  m_fSecondsElapsed = seconds;
}

// Above 120 the step of 120 / frequency would be 0 and the slot test would divide by it.
void CGrannyModelInstance::Update(unsigned frequency) {
  if (frequency == 0 || !m_pgrnModelInstance) return;
  if (frequency > kMaxUpdateFrequency) frequency = kMaxUpdateFrequency;
  const uint32_t ticks = TicksOf(m_fLocalTime);
  const uint32_t step = kMaxUpdateFrequency / frequency;
  // Skips the call while the time is still in the slot of the last update. At frequency 30 the
  // step is 4, so ticks 120 to 123 share slot 30 and tick 124 passes. The integer step makes 50
  // behave as 60. Within the first step of ticks each call passes.
  if (step < ticks && ticks / step == m_dwOldUpdateFrame / step) return;
  m_dwOldUpdateFrame = ticks;
  GrannyFreeCompletedModelControls(m_pgrnModelInstance);
  GrannySetModelClock(m_pgrnModelInstance, m_fLocalTime);
}

void CGrannyModelInstance::__ForgetControl() {
  m_pgrnCtrl = nullptr;
}

void CGrannyModelInstance::SetMotionPointer(const CGrannyMotion* motion, float blendSeconds, int loopCount,
                                            float speed) {
  // An instance that follows another's pose plays nothing of its own.
  if (!m_pgrnWorldPoseReal || !m_pgrnModelInstance || !motion) return;
  // One reading of the clock serves both motions, so the fades cover the same span: at 10 s with a
  // blend of 0.2 the old one falls from 1 to 0 and the new one rises from 0 to 1 until 10.2.
  const float t = m_fLocalTime;
  granny_control* old = m_pgrnCtrl;
  if (old) {
    GrannySetControlEaseOutCurve(old, t, t + blendSeconds, 1.0f, 1.0f, 0.0f, 0.0f);
    GrannySetControlEaseIn(old, false);
    GrannySetControlEaseOut(old, true);
    GrannyCompleteControlAt(old, t + blendSeconds);
    // A control still fading is not complete and stays; the sweep in Update frees it later.
    GrannyFreeControlIfComplete(old);
  }
  // Forgotten before the new motion is played, so a failed play leaves no pointer to the old
  // control.
  __ForgetControl();

  m_pgrnAni = motion->GetGrannyAnimationPointer();
  granny_control* control = GrannyPlayControlledAnimation(t, m_pgrnAni, m_pgrnModelInstance);
  if (!control) return;
  m_pgrnCtrl = control;
  GrannySetControlSpeed(control, speed);
  GrannySetControlLoopCount(control, loopCount);
  // The old control may be freed by now: the pointer only tells whether there was a motion to
  // blend from.
  if (old) {
    GrannySetControlEaseIn(control, true);
    GrannySetControlEaseOut(control, false);
    if (blendSeconds > 0.0f)
      GrannySetControlEaseInCurve(control, t, t + blendSeconds, 0.0f, 0.0f, 1.0f, 1.0f);
  } else {
    GrannySetControlEaseIn(control, false);
    GrannySetControlEaseOut(control, false);
  }
  // Leaves the release to the runtime once nothing uses the control, so a finished motion needs no
  // free here.
  GrannyFreeControlOnceUnused(control);
}

// The new motion starts 0.3 s back, so it is already that far into its first loop at the next clock
// update.
void CGrannyModelInstance::ChangeMotionPointer(const CGrannyMotion* motion, int loopCount, float speed) {
  if (!m_pgrnModelInstance || !motion) return;
  const float start = m_fLocalTime - kChangeMotionBackSeconds;
  if (granny_control* old = m_pgrnCtrl) {
    // No easing on either side: the old motion ends at the instant the new one starts, for example
    // both at 4.7 when the local time is 5.0.
    GrannySetControlEaseIn(old, false);
    GrannySetControlEaseOut(old, false);
    GrannyCompleteControlAt(old, start);
    GrannyFreeControlIfComplete(old);
  }
  __ForgetControl();

  m_pgrnAni = motion->GetGrannyAnimationPointer();
  granny_control* control = GrannyPlayControlledAnimation(start, m_pgrnAni, m_pgrnModelInstance);
  if (!control) return;
  m_pgrnCtrl = control;
  GrannySetControlSpeed(control, speed);
  GrannySetControlLoopCount(control, loopCount);
  GrannySetControlEaseIn(control, false);
  GrannySetControlEaseOut(control, false);
  GrannyFreeControlOnceUnused(control);
}

void CGrannyModelInstance::SetMotionAtEnd() {
  // Moves the control's own clock, not the instance's, to the end of the motion.
  if (m_pgrnCtrl) GrannySetControlRawLocalClock(m_pgrnCtrl, GrannyGetControlLocalDuration(m_pgrnCtrl));
}

void CGrannyModelInstance::CopyMotion(CGrannyModelInstance* other, bool freeOther) {
  // With nothing playing to copy, this instance keeps its own motion. Copying from itself must
  // stop here, as the next steps would free the source before reading it.
  if (!other || other == this || !other->m_pgrnCtrl || GrannyControlIsComplete(other->m_pgrnCtrl)) return;
  if (!m_pgrnModelInstance) return;
  if (m_pgrnCtrl) GrannyFreeControl(m_pgrnCtrl);
  __ForgetControl();

  granny_control* source = other->m_pgrnCtrl;
  m_pgrnAni = other->m_pgrnAni;
  granny_control* control = GrannyPlayControlledAnimation(m_fLocalTime, m_pgrnAni, m_pgrnModelInstance);
  if (control) {
    m_pgrnCtrl = control;
    GrannySetControlSpeed(control, GrannyGetControlSpeed(source));
    GrannySetControlLoopCount(control, GrannyGetControlLoopCount(source));
    // The source's position in the motion is taken over as well, so both levels of detail show the
    // same moment even when their local times differ.
    GrannySetControlRawLocalClock(control, GrannyGetControlRawLocalClock(source));
    GrannySetControlEaseIn(control, true);
    GrannySetControlEaseOut(control, false);
    GrannyFreeControlOnceUnused(control);
  }
  // The source is freed last, after its speed, loop count and clock have been read.
  if (freeOther) {
    GrannyFreeControl(source);
    other->__ForgetControl();
  }
}

void CGrannyModelInstance::UpdateTransform(D3DXMATRIX* matrix, float seconds) {
  if (!m_pgrnModelInstance) {
    TraceError("CGrannyModelIstance::UpdateTransform - m_pgrnModelInstance = NULL");
    return;
  }
  if (!matrix) return;
  float* m = reinterpret_cast<float*>(matrix);
  // The matrix is both input and output: the root motion of the given seconds is applied to it in
  // place.
  GrannyUpdateModelMatrix(m_pgrnModelInstance, seconds, m, m, false);
}
