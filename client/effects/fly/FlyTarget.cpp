/*
 * Links targets to the objects they follow, so that neither side is left pointing at a dead one. A
 * target following an object is listed in that object's set, and the object uses the set to
 * release its targets. A released target becomes a fixed position.
 */
#include "FlyTarget.h"

#include <vector>

IFlyTargetableObject::~IFlyTargetableObject() {
  // The derived object is gone here, so its position cannot be asked: the targets keep the last one
  // they read.
  for (CFlyTarget* target : m_FlyTargeterSet) target->ForgetObject();
  m_FlyTargeterSet.clear();
}

void IFlyTargetableObject::ClearFlyTargeter() {
  // NotifyTargetClear leaves the set alone, so the loop walks a set that does not change.
  for (CFlyTarget* target : m_FlyTargeterSet) target->NotifyTargetClear();
  m_FlyTargeterSet.clear();
}

CFlyTarget::CFlyTarget() = default;

CFlyTarget::CFlyTarget(IFlyTargetableObject* object) : m_pFlyTarget(object), m_eType(TYPE_OBJECT) {
  if (m_pFlyTarget)
    EnterObject();
  else
    m_eType = TYPE_NONE;
}

CFlyTarget::CFlyTarget(const D3DXVECTOR3& position)
    : m_v3FlyTargetPosition(position), m_eType(TYPE_POSITION) {}

CFlyTarget::CFlyTarget(const CFlyTarget& other) {
  *this = other;
}

CFlyTarget& CFlyTarget::operator=(const CFlyTarget& other) {
  if (this == &other) return *this;
  // Must run while the old pointer is still held, or the old object would keep this target in its
  // set.
  LeaveObject();
  m_eType = other.m_eType;
  m_v3FlyTargetPosition = other.m_v3FlyTargetPosition;
  m_pFlyTarget = other.m_pFlyTarget;
  // A copy registers on its own, as the object has to release each target separately.
  EnterObject();
  return *this;
}

CFlyTarget::~CFlyTarget() {
  // Otherwise the object would later call into a destroyed target.
  LeaveObject();
}

void CFlyTarget::Clear() {
  LeaveObject();
  m_eType = TYPE_NONE;
  m_pFlyTarget = nullptr;
}

void CFlyTarget::NotifyTargetClear() {
  // Takes the position one last time while the object can still answer.
  if (m_eType == TYPE_OBJECT && m_pFlyTarget) m_v3FlyTargetPosition = m_pFlyTarget->OnGetFlyTargetPosition();
  m_eType = TYPE_POSITION;
  m_pFlyTarget = nullptr;
}

const D3DXVECTOR3& CFlyTarget::GetFlyTargetPosition() {
  if (m_eType == TYPE_OBJECT && m_pFlyTarget) m_v3FlyTargetPosition = m_pFlyTarget->OnGetFlyTargetPosition();
  return m_v3FlyTargetPosition;
}

void CFlyTarget::ForgetObject() {
  if (m_eType == TYPE_OBJECT) m_eType = TYPE_POSITION;
  m_pFlyTarget = nullptr;
}

void CFlyTarget::LeaveObject() {
  if (m_pFlyTarget) m_pFlyTarget->m_FlyTargeterSet.erase(this);
}

void CFlyTarget::EnterObject() {
  if (m_pFlyTarget) m_pFlyTarget->m_FlyTargeterSet.insert(this);
}
