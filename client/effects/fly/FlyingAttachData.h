#pragma once

// One attachment of a projectile script: an effect that flies with the projectile, how it is
// placed, and the trail it draws behind itself. Written by the projectile script reader, read by
// the flying instance and the fly trace.

#include <cstdint>
#include <string>

struct TFlyingAttachData {
  enum {
    TYPE_NONE,
    TYPE_EFFECT,  // the only type a projectile instantiates
  };
  enum {
    FLY_TYPE_NONE,
    FLY_TYPE_AT_PROJECTILE,
    FLY_TYPE_AT_DISTANCE,
    FLY_TYPE_SINE_WAVE,
    FLY_TYPE_RISING_DECAY,
  };

  int iType = TYPE_NONE;
  int iFlyType = FLY_TYPE_NONE;
  std::string strFilename;
  // The trail values mean something only while the trail is on.
  bool bHasTail = false;
  uint32_t dwTailColor = 0;  // ARGB
  float fTailLength = 0.0f;  // seconds a position stays
  float fTailSize = 0.0f;    // half width of the ribbon
  bool bRectShape = false;
  float fRoll = 0.0f;  // degrees
  float fDistance = 0.0f;
  float fPeriod = 0.0f;  // seconds
  float fAmplitude = 0.0f;
};
