// Effects attached to the actor's bones or origin, the weapon traces' switches, and the targets of the
// actor's projectiles.
#include <cmath>
#include <string>

#include "ActorInstance.h"
#include "EffectInstance.h"
#include "EffectManager.h"
#include "NerimTrace.h"
#include "Timer.h"
#include "Utils.h"
#include "WeaponTrace.h"

namespace actor_instance_attach {

// The game clock's millisecond, or the engine clock's before the game clock exists.
DWORD NowMilliseconds() {
  return CTimer::ms_singleton ? CTimer::Instance().GetCurrentMillisecond() : ELTimer_GetMSec();
}

// A rotation and scale with each of its three axis rows made unit length (rows of no length stay).
void RemoveScale(D3DXMATRIX* matrix) {
  // The matrices here are used with row vectors, so each row of the 3x3 part is one axis of the
  // frame and its length is the scale along that axis: a row (0, 2, 0) has length 2 and becomes
  // (0, 1, 0). The fourth row, the translation, is not touched.
  for (int row = 0; row < 3; ++row) {
    float* axis = &matrix->m[row][0];
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length > 0.0001f)
      for (int column = 0; column < 3; ++column) axis[column] /= length;
  }
}

}  // namespace actor_instance_attach

// Returns the index of the new effect instance, the key DettachEffect takes, or 0 when nothing was
// attached. The instance is created before the bone is looked up, so each failure after that point
// has to destroy it again.
DWORD CActorInstance::AttachEffectByID(DWORD part, const char* bone, DWORD effectId,
                                       const D3DXVECTOR3* offset) {
  if (effectId == 0) return 0;
  CEffectManager* effects = CEffectManager::ms_singleton;
  if (!effects) return 0;

  TAttachingEffect effect;
  effect.dwEffectIndex = effects->GetEmptyIndex();
  effect.dwModelIndex = part;
  // Without an offset the matrix must be the identity, because the transform update multiplies it
  // in for every effect.
  if (offset)
    D3DXMatrixTranslation(&effect.matTranslation, offset->x, offset->y, offset->z);
  else
    D3DXMatrixIdentity(&effect.matTranslation);
  effect.isAttaching = TRUE;
  // An effect with this life stays in the list for as long as the manager reports it alive. The
  // end time of 0 has no effect, since only EFFECT_LIFE_WITH_TIME compares it with the clock.
  effect.iLifeType = EFFECT_LIFE_WITH_MOTION;
  effect.dwEndTime = 0;

  effects->CreateEffectInstance(effect.dwEffectIndex, effectId);
  if (!effects->IsAliveEffect(effect.dwEffectIndex)) {
    TraceError("CActorInstance::AttachEffectByID - effect data not found (effect=%u)",
               static_cast<unsigned>(effectId));
    effects->DestroyEffectInstance(effect.dwEffectIndex);
    return 0;
  }
  // An index of -1 binds the effect to the actor's origin: its transform is then the offset and
  // the actor's matrix alone.
  effect.iBoneIndex = -1;
  if (bone) {
    int index = 0;
    if (!FindBoneIndex(static_cast<int>(part), bone, &index)) {
      TraceError("CActorInstance::AttachEffectByID - bone not found (race=%u part=%u bone=%s effect=%u)",
                 static_cast<unsigned>(m_eRace), static_cast<unsigned>(part), bone,
                 static_cast<unsigned>(effectId));
      // The effect is not in the list yet, so no later update or clear would find this instance to
      // destroy it.
      effects->DestroyEffectInstance(effect.dwEffectIndex);
      return 0;
    }
    effect.iBoneIndex = index;
  }
  m_AttachingEffectList.push_back(effect);
  // Gives the new effect its matrix at once instead of at the next update. The call walks the
  // whole list and may erase finished effects, so AttachEffectByID must not be called from a loop
  // over m_AttachingEffectList.
  UpdateAttachingInstances();
  return effect.dwEffectIndex;
}

// The effect's id is the CRC of its path as StringPath writes it. __AttachRaceEffect builds its id
// in the same way, and its search for duplicates depends on the two staying alike.
DWORD CActorInstance::AttachEffectByName(DWORD part, const char* bone, const char* effectFileName) {
  if (!effectFileName) return 0;
  std::string path;
  StringPath(effectFileName, path);
  return AttachEffectByID(part, bone, GetCaseCRC32(path.c_str(), path.size()));
}

void CActorInstance::__AttachRaceEffect(const NRaceData::SAttachingData& attaching) {
  if (!attaching.pEffectData) return;
  const char* bone = attaching.isAttaching ? attaching.strAttachingBoneName.c_str() : nullptr;
  // The shape attached the race's effects already; every refresh (each change of a worn item) would
  // otherwise add one more of each.
  CEffectManager* effects = CEffectManager::ms_singleton;
  std::string path;
  StringPath(attaching.pEffectData->strFileName.c_str(), path);
  CEffectData* data = nullptr;
  int boneIndex = -1;
  // Without a bone name boneIndex stays -1 and so matches the effects bound to the origin. When
  // the effect data or the bone is not found, the search is skipped and the attach below deals
  // with the failure.
  if (effects && effects->GetEffectData(GetCaseCRC32(path.c_str(), path.size()), &data) &&
      (!bone || FindBoneIndex(PART_MAIN, bone, &boneIndex))) {
    for (const TAttachingEffect& effect : m_AttachingEffectList) {
      if (effect.dwModelIndex != PART_MAIN || effect.iBoneIndex != boneIndex) continue;
      const CEffectInstance* instance = effects->GetInstance(effect.dwEffectIndex);
      // List entries hold an instance index and no effect id, so sameness is judged by the effect
      // data the instance points to.
      if (instance && instance->GetEffectDataPointer() == data) return;
    }
  }
  AttachEffectByName(PART_MAIN, bone, attaching.pEffectData->strFileName.c_str());
}

// Builds the matrix in the order bone rotation, bone position, offset, actor transform. As the
// offset comes after the bone's rotation, it runs along the actor's axes: a bone at height 100
// with an offset of 20 in z puts the effect at 120, however the bone is turned.
void CActorInstance::__UpdateAttachingEffectTransform(const TAttachingEffect& effect) {
  CEffectManager* effects = CEffectManager::ms_singleton;
  // The selection must come first: SetEffectInstanceGlobalMatrix below is given no index.
  if (!effect.isAttaching || !effects || !effects->SelectEffectInstance(effect.dwEffectIndex)) return;
  D3DXMATRIX global;
  if (effect.iBoneIndex < 0) {
    global = effect.matTranslation;
  } else {
    D3DXMATRIX* bone = nullptr;
    if (!GetBoneMatrix(static_cast<int>(effect.dwModelIndex), effect.iBoneIndex, &bone)) return;
    D3DXMATRIX rotation = *bone;
    // The position is cleared here and put back from the bone as a separate matrix, so removing
    // the scale changes the axes but not where the effect sits.
    rotation._41 = rotation._42 = rotation._43 = 0.0f;
    actor_instance_attach::RemoveScale(&rotation);
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, bone->_41, bone->_42, bone->_43);
    D3DXMatrixMultiply(&global, &rotation, &translation);
    D3DXMatrixMultiply(&global, &global, &effect.matTranslation);
  }
  D3DXMatrixMultiply(&global, &global, GetTransform());
  effects->SetEffectInstanceGlobalMatrix(global);
}

void CActorInstance::UpdateAttachingInstances() {
  CEffectManager* effects = CEffectManager::ms_singleton;
  const DWORD now = actor_instance_attach::NowMilliseconds();
  for (auto it = m_AttachingEffectList.begin(); it != m_AttachingEffectList.end();) {
    // The game clock wraps: an end time is passed once the difference turns positive.
    const bool timeLeft = static_cast<int32_t>(now - it->dwEndTime) <= 0;
    // With now at 1500 and an end time of 1000 the difference is 500 and the effect ends. Across
    // the wrap, now 5 and end 0xFFFFFFF0 give 21, which also counts as passed.
    if (it->iLifeType != EFFECT_LIFE_WITH_TIME || timeLeft) {
      // Infinite effects are neither moved nor asked whether they still live; they leave the list
      // through DettachEffect or __ClearAttachingEffect.
      if (it->iLifeType == EFFECT_LIFE_INFINITE) {
        ++it;
        continue;
      }
      if (effects && effects->IsAliveEffect(it->dwEffectIndex)) {
        __UpdateAttachingEffectTransform(*it);
        ++it;
        continue;
      }
    }
    if (effects) effects->DestroyEffectInstance(it->dwEffectIndex);
    it = m_AttachingEffectList.erase(it);
  }
}

// Only moves effects and never erases, so ended ones wait for UpdateAttachingInstances. Effects on
// the origin are left out because they do not depend on a bone's matrix.
void CActorInstance::UpdateBoneAttachingInstances() {
  for (const TAttachingEffect& effect : m_AttachingEffectList)
    if (effect.iBoneIndex >= 0 && effect.iLifeType != EFFECT_LIFE_INFINITE)
      __UpdateAttachingEffectTransform(effect);
}

void CActorInstance::DettachEffect(DWORD effectIndex) {
  CEffectManager* effects = CEffectManager::ms_singleton;
  for (auto it = m_AttachingEffectList.begin(); it != m_AttachingEffectList.end();) {
    if (it->dwEffectIndex != effectIndex) {
      ++it;
      continue;
    }
    if (effects) effects->DestroyEffectInstance(it->dwEffectIndex);
    it = m_AttachingEffectList.erase(it);
  }
}

void CActorInstance::__ClearAttachingEffect() {
  m_bEffectInitialized = FALSE;
  if (CEffectManager* effects = CEffectManager::ms_singleton)
    for (const TAttachingEffect& effect : m_AttachingEffectList)
      effects->DestroyEffectInstance(effect.dwEffectIndex);
  m_AttachingEffectList.clear();
}

// ---- weapon traces

void CActorInstance::__ShowWeaponTrace() {
  for (CWeaponTrace* trace : m_WeaponTraceVector) trace->TurnOn();
}

void CActorInstance::__HideWeaponTrace() {
  for (CWeaponTrace* trace : m_WeaponTraceVector) trace->TurnOff();
}

void CActorInstance::__DestroyWeaponTrace() {
  // Delete leaves the stored pointers dangling, so the vector is emptied before the show and hide
  // loops can run over it again.
  for (CWeaponTrace* trace : m_WeaponTraceVector) CWeaponTrace::Delete(trace);
  m_WeaponTraceVector.clear();
}

// ---- fly targets

void CActorInstance::SetFlyTarget(const CFlyTarget& target) {
  m_kFlyTarget = target;
}

// The first target becomes the current one directly; while that one is valid, further targets line
// up behind it in the order they came.
void CActorInstance::AddFlyTarget(const CFlyTarget& target) {
  if (!m_kFlyTarget.IsValidTarget()) {
    m_kFlyTarget = target;
    return;
  }
  // Any emptying of the queue is seen here, by the next target queued.
  if (m_kQue_kFlyTarget.empty()) m_isFlyTargetRefused = false;
  // The flag keeps a full queue from tracing on each refused target: one trace is written, then
  // silence until a call finds the queue empty.
  if (m_kQue_kFlyTarget.size() >= kMaxQueuedFlyTargets) {
    if (!m_isFlyTargetRefused)
      TraceError("CActorInstance::AddFlyTarget - %zu queued, new ones are refused until the shots take them",
                 m_kQue_kFlyTarget.size());
    m_isFlyTargetRefused = true;
    return;
  }
  m_kQue_kFlyTarget.push_back(target);
}

void CActorInstance::ClearFlyTarget() {
  m_kFlyTarget.Clear();
  m_kBackupFlyTarget.Clear();
  m_kQue_kFlyTarget.clear();
}

bool CActorInstance::__IsNeedFlyTargetMotion() const {
  // Without motion data the answer is true, so an unknown motion is treated as one that needs a
  // target.
  if (!m_pkCurRaceMotionData) return true;
  for (size_t i = 0; i < m_pkCurRaceMotionData->GetMotionEventDataCount(); ++i) {
    const NMotionEvent::SMotionEventData* event = nullptr;
    if (!m_pkCurRaceMotionData->GetMotionEventDataPointer(i, &event) || !event) continue;
    if (event->iType == NMotionEvent::MOTION_EVENT_TYPE_FLY ||
        event->iType == NMotionEvent::MOTION_EVENT_TYPE_WARP ||
        event->iType == NMotionEvent::MOTION_EVENT_TYPE_EFFECT_TO_TARGET)
      return true;
  }
  return false;
}

D3DXVECTOR3 CActorInstance::OnGetFlyTargetPosition() {
  // A radius that is not positive is taken to mean the sphere was not built yet; m_v3Center is
  // read only after this.
  if (m_fRadius <= 0.0f) BuildBoundingSphere();
  D3DXVECTOR3 point = m_v3Center;
  if (m_pkCurRaceData) {
    D3DXVECTOR3 adjust;
    if (m_pkCurRaceData->GetFlyTargetAdjustPosition(&adjust) == 1) point += adjust;
  }
  constexpr float kMountedTargetRise = 110.0f;
  // The rise is added before the actor's transform, so it follows the actor's own z axis and
  // scale: a centre at height 90 becomes 200.
  if (__IsMountingHorse()) point.z += kMountedTargetRise;
  D3DXVECTOR3 world;
  D3DXVec3TransformCoord(&world, &point, GetTransform());
  return world;
}
