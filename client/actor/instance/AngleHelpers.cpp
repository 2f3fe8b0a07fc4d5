/*
 * Works out angles in degrees: blending between two, the heading from one point to another, and
 * the gap and turning side between two headings. The functions depend on their arguments alone and
 * share no state. GetInterpolatedRotation picks the shorter way round, shifts one end by a full
 * turn where needed and leaves the rest to GetLinearInterpolation.
 */
#include "AngleHelpers.h"

#include <algorithm>
#include <cmath>

#include "d3dx9.h"

float GetLinearInterpolation(float begin, float end, float t) {
  return begin + (end - begin) * t;
}

float GetInterpolatedRotation(float begin, float end, float t) {
  if (begin < end) {
    // The way back across 0, in whole degrees.
    const float across = std::trunc(std::fabs(360.0f - end + begin));
    // From 10 to 350 the direct way is 340 and the way across 0 is 20, so the blend runs from 370
    // down to 350.
    if (end - begin <= across) return GetLinearInterpolation(begin, end, t);
    return GetLinearInterpolation(begin, end - 360.0f, t) + 360.0f;
  }
  if (360.0f - begin + end > begin - end) return GetLinearInterpolation(begin, end, t);
  return GetLinearInterpolation(begin, end + 360.0f, t);
}

float GetDegreeFromPosition2(float x1, float y1, float x2, float y2) {
  D3DXVECTOR3 way(std::floor(x2 - x1), std::floor(y2 - y1), 0.0f);
  D3DXVec3Normalize(&way, &way);
  // A unit vector's component may round a hair past 1, where acos has no answer.
  const float angle = std::acos(std::clamp(-way.y, -1.0f, 1.0f)) * 57.295776f;
  // The arc cosine covers only 0 to 180, so the sign of x picks the half: (1, 0) gives 90 and (-1,
  // 0) gives 270.
  return way.x < 0.0f ? 360.0f - angle : angle;
}

float GetDegreeDifference(float a, float b) {
  if (a < 180.0f) {
    if (b < a) return a - b;
    const float d = b - a;
    return d > 180.0f ? 360.0f - d : d;
  }
  if (b > a) return b - a;
  const float d = a - b;
  return d > 180.0f ? 360.0f - d : d;
}

int GetRotatingDirection(float a, float b) {
  if (a < 180.0f) {
    // From 10 to 350 the way across 0 is 20, so the answer is right; from 10 to 90 it is 280, so
    // the answer is left.
    if (b < a || 360.0f - b + a < 180.0f) return DEGREE_DIRECTION_RIGHT;
    return DEGREE_DIRECTION_LEFT;
  }
  if (b > a || 360.0f - a + b < 180.0f) return DEGREE_DIRECTION_LEFT;
  return DEGREE_DIRECTION_RIGHT;
}

float CameraRotationToCharacterRotation(float cameraRotation) {
  // Camera angle 0 gives 180 and 200 gives 340; the extra full turn in 540 keeps the result from
  // going negative for camera angles up to 540.
  return std::fmod(540.0f - cameraRotation, 360.0f);
}
