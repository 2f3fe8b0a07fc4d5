// Attack inputs: the race's normal attack and the combo chains, each step taken inside the previous
// step's input window or reserved for its next-combo time; mounted chains start over at the second step.
#include "ActorInstance.h"
#include "NerimTrace.h"

namespace actor_instance_combo {

// A normal attack takes the next input in its last tenth.
constexpr float kNormalAttackInputShare = 0.9f;
constexpr float kComboBlendSeconds = 0.1f;
// Race 1 swings at most this fast in a combo: a faster ratio is lowered by the step at each combo step.
constexpr DWORD kSlowedComboRace = 1;
constexpr float kSlowedComboSpeed = 1.7f;
constexpr float kSlowedComboStep = 0.2f;

}  // namespace actor_instance_combo

bool CActorInstance::IsBowMode() const {
  return m_wcurMotionMode == MOTION_MODE_BOW || m_wcurMotionMode == MOTION_MODE_HORSE_BOW;
}

bool CActorInstance::IsHandMode() const {
  return m_wcurMotionMode == MOTION_MODE_GENERAL || m_wcurMotionMode == MOTION_MODE_HORSE;
}

bool CActorInstance::IsTwoHandMode() const {
  return m_wcurMotionMode == MOTION_MODE_TWOHAND_SWORD;
}

WORD CActorInstance::__GetCurrentComboType() const {
  if (IsBowMode() || IsHandMode() || __IsMountingHorse()) return 0;
  return m_wcurComboType;
}

bool CActorInstance::__CanInputNormalAttackCommand() const {
  if (__IsWaitMotion()) return true;
  if (!m_pkCurRaceMotionData || !m_pkCurRaceMotionData->isAttackingMotion()) return false;
  if (m_pkCurRaceMotionData->GetMotionAttackDataPointer()->iMotionType != 1) return false;
  return GetAttackingElapsedTime() >
         actor_instance_combo::kNormalAttackInputShare * m_pkCurRaceMotionData->GetMotionDuration();
}

bool CActorInstance::InputNormalAttackCommand(float direction) {
  if (!__CanInputNormalAttackCommand()) return false;
  m_fAtkDirRot = direction;
  return NormalAttack(direction, actor_instance_combo::kComboBlendSeconds);
}

bool CActorInstance::NormalAttack(float direction, float blend) {
  WORD index = 0;
  if (!m_pkCurRaceData || !m_pkCurRaceData->GetNormalAttackIndex(m_wcurMotionMode, &index)) return false;
  BlendRotation(direction, blend);
  SetAdvancingRotation(direction);
  InterceptOnceMotion(index, actor_instance_combo::kComboBlendSeconds, 0, m_fAtkSpd);
  __OnAttack(index);
  NEW_SetAtkPixelPosition(NEW_GetCurPixelPositionRef());
  return true;
}

void CActorInstance::ComboAttack(DWORD motionIndex, float direction, float blend) {
  BlendRotation(direction, blend);
  SetAdvancingRotation(direction);
  InterceptOnceMotion(motionIndex, blend, 0, m_fAtkSpd);
  __OnAttack(static_cast<WORD>(motionIndex));
  NEW_SetAtkPixelPosition(NEW_GetCurPixelPositionRef());
}

bool CActorInstance::InputComboAttackCommand(float direction) {
  m_fAtkDirRot = direction;
  if (m_isPreInput) return false;

  if (m_dwcurComboIndex != 0) {
    const float elapsed = GetAttackingElapsedTime();
    const CRaceMotionData* motion = m_pkCurRaceMotionData;
    if (motion && motion->IsComboInputTimeData()) {
      if (elapsed > motion->GetComboInputEndTime()) {
        // Too late for this chain; a bow shoots again from the first step.
        if (IsBowMode()) m_isNextPreInput = TRUE;
        return false;
      }
      if (!(elapsed > motion->GetNextComboTime())) {
        // Early in the window: the step waits for the next-combo time (ComboProcess).
        if (elapsed > motion->GetComboInputStartTime()) m_isPreInput = TRUE;
        return false;
      }
    } else {
      const float duration = motion ? motion->GetMotionDuration() : 0.0f;
      if (!(elapsed > actor_instance_combo::kNormalAttackInputShare * duration)) return false;
    }
  }
  __RunNextCombo();
  return true;
}

void CActorInstance::__RunNextCombo() {
  if (m_eRace == actor_instance_combo::kSlowedComboRace &&
      m_fAtkSpd >= actor_instance_combo::kSlowedComboSpeed)
    m_fAtkSpd -= actor_instance_combo::kSlowedComboStep;

  ++m_dwcurComboIndex;
  const WORD type = __GetCurrentComboType();
  if (m_dwcurComboIndex == 0) {
    TraceError("CActorInstance::__RunNextCombo(wComboType=%d, wComboIndex=%d)", type,
               static_cast<int>(m_dwcurComboIndex));
    return;
  }
  CRaceData::SComboAttackData* combo = nullptr;
  if (!m_pkCurRaceData || !m_pkCurRaceData->GetComboDataPointer(m_wcurMotionMode, type, &combo) || !combo) {
    TraceError(
        "CActorInstance::__RunNextCombo(wComboType=%d, wComboIndex=%d) - "
        "m_pkCurRaceData->GetComboDataPointer(m_wcurMotionMode=%d, &pComboData) == NULL",
        type, static_cast<int>(m_dwcurComboIndex), m_wcurMotionMode);
    return;
  }
  const DWORD step = m_dwcurComboIndex - 1;
  if (step >= combo->ComboIndexVector.size()) {
    TraceError(
        "CActorInstance::__RunNextCombo(wComboType=%d, wComboIndex=%d) - (dwComboArrayIndex=%d) >= "
        "(pComboData->ComboIndexVector.size()=%d)",
        type, static_cast<int>(m_dwcurComboIndex), static_cast<int>(step),
        static_cast<int>(combo->ComboIndexVector.size()));
    return;
  }

  const DWORD motion = combo->ComboIndexVector[step];
  BlendRotation(m_fAtkDirRot, actor_instance_combo::kComboBlendSeconds);
  SetAdvancingRotation(m_fAtkDirRot);
  InterceptOnceMotion(motion, actor_instance_combo::kComboBlendSeconds, 0, m_fAtkSpd);
  __OnAttack(static_cast<WORD>(motion));
  NEW_SetAtkPixelPosition(NEW_GetCurPixelPositionRef());

  // Mounted, the chain goes on from its second step.
  if (__IsMountingHorse() && m_dwcurComboIndex == combo->ComboIndexVector.size()) m_dwcurComboIndex = 1;
}

void CActorInstance::__ClearCombo() {
  m_dwcurComboIndex = 0;
  m_isPreInput = FALSE;
  m_pkCurRaceMotionData = nullptr;
}

void CActorInstance::ComboProcess() {
  if (m_dwcurComboIndex != 0) {
    if (!m_pkCurRaceMotionData) {
      // The whole combo ends: left running, this would be traced again every frame.
      Tracef("Attacking motion data is NULL! : %d\n", static_cast<int>(m_dwcurComboIndex));
      __ClearCombo();
      return;
    }
    if (m_isPreInput && GetAttackingElapsedTime() > m_pkCurRaceMotionData->GetNextComboTime()) {
      __RunNextCombo();
      m_isPreInput = FALSE;
    }
    return;
  }
  m_isPreInput = FALSE;
  if (!IsUsingSkill() && m_isNextPreInput) {
    __RunNextCombo();
    m_isNextPreInput = FALSE;
  }
}
