/*
 * Puts an emitter back to an empty state, with zero numbers and no keys. The constructor depends
 * on it because the plain fields have no initialisers, so a field added to the class must be reset
 * here too.
 */
#include "EmitterProperty.h"

void CEmitterProperty::Clear() {
  m_dwMaxEmissionCount = 0;
  m_fCycleLength = 0.0f;
  m_bCycleLoopFlag = 0;
  m_iLoopCount = 0;
  m_byEmitterShape = 0;
  m_byEmitterAdvancedType = 0;
  m_bEmitFromEdgeFlag = 0;
  m_v3EmittingSize = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_fEmittingRadius = 0.0f;
  m_v3EmittingDirection = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_TimeEventEmittingSize.clear();
  m_TimeEventEmittingAngularVelocity.clear();
  m_TimeEventEmittingDirectionX.clear();
  m_TimeEventEmittingDirectionY.clear();
  m_TimeEventEmittingDirectionZ.clear();
  m_TimeEventEmittingVelocity.clear();
  m_TimeEventEmissionCountPerSecond.clear();
  m_TimeEventLifeTime.clear();
  m_TimeEventSizeX.clear();
  m_TimeEventSizeY.clear();
}
