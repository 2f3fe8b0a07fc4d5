/*
 * Keeps an emitter's settings in public fields and answers time-dependent questions by blending
 * the keys of the matching table. The object holds no clock: the caller passes the time to each
 * getter, so one set of settings can serve several callers at different times.
 */
#pragma once

// The emitter part of a particle element: how many particles appear, when, where and with which
// start values. Its tables are keyed by the element's local time within the current cycle.

#include <d3dx9.h>

#include <cstdint>

#include "Type.h"

class CEmitterProperty {
 public:
  // The order matters: Clear stores 0, which makes a point the default shape. Values are kept in a
  // uint8_t, so they must stay below 256.
  enum EEmitterShape {
    EMITTER_SHAPE_POINT,
    EMITTER_SHAPE_ELLIPSE,
    EMITTER_SHAPE_SQUARE,
    EMITTER_SHAPE_SPHERE
  };
  // Here too 0 is the default, which makes FREE the type after Clear.
  enum EAdvancedType { EMITTER_ADVANCED_TYPE_FREE, EMITTER_ADVANCED_TYPE_OUTER, EMITTER_ADVANCED_TYPE_INNER };

  CEmitterProperty() { Clear(); }
  virtual ~CEmitterProperty() = default;

  void Clear();

  uint8_t GetEmitterShape() const { return m_byEmitterShape; }
  uint8_t GetEmitterAdvancedType() const { return m_byEmitterAdvancedType; }
  bool isEmitFromEdge() const { return m_bEmitFromEdgeFlag != 0; }

  // This and the getters below read one table each and write the result through value, which must
  // point to a float.
  void GetEmittingSize(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmittingSize);
  }
  void GetEmittingAngularVelocity(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmittingAngularVelocity);
  }
  void GetEmittingDirectionX(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmittingDirectionX);
  }
  void GetEmittingDirectionY(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmittingDirectionY);
  }
  void GetEmittingDirectionZ(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmittingDirectionZ);
  }
  void GetEmittingVelocity(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmittingVelocity);
  }
  void GetEmissionCountPerSecond(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventEmissionCountPerSecond);
  }
  void GetParticleLifeTime(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventLifeTime);
  }
  void GetParticleSizeX(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventSizeX);
  }
  void GetParticleSizeY(float time, float* value) const {
    *value = GetTimeEventBlendValue(time, m_TimeEventSizeY);
  }

  // Callers write these fields directly and no range is checked on the way in.
  uint32_t m_dwMaxEmissionCount;
  float m_fCycleLength;
  int m_bCycleLoopFlag;
  int m_iLoopCount;
  uint8_t m_byEmitterShape;
  uint8_t m_byEmitterAdvancedType;
  int m_bEmitFromEdgeFlag;
  // The fixed size and direction are separate from the tables of similar name; GetEmittingSize and
  // the direction getters read only the tables.
  D3DXVECTOR3 m_v3EmittingSize;
  float m_fEmittingRadius;
  D3DXVECTOR3 m_v3EmittingDirection;
  TTimeEventTableFloat m_TimeEventEmittingSize;
  TTimeEventTableFloat m_TimeEventEmittingAngularVelocity;
  TTimeEventTableFloat m_TimeEventEmittingDirectionX;
  TTimeEventTableFloat m_TimeEventEmittingDirectionY;
  TTimeEventTableFloat m_TimeEventEmittingDirectionZ;
  TTimeEventTableFloat m_TimeEventEmittingVelocity;
  TTimeEventTableFloat m_TimeEventEmissionCountPerSecond;
  TTimeEventTableFloat m_TimeEventLifeTime;
  TTimeEventTableFloat m_TimeEventSizeX;
  TTimeEventTableFloat m_TimeEventSizeY;
};
