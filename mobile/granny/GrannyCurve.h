// Animation curves decoded from a file's curve data, and their evaluation.
#pragma once

#include <cstdint>

#include "granny.h"

namespace ZibarGranny {

enum ECurveKind : uint8_t {
  CURVE_IDENTITY = 0,
  CURVE_CONSTANT = 1,
  CURVE_BSPLINE = 2,    // knots and controls
  CURVE_KEYFRAMES = 3,  // one key per time step
};

constexpr int kMaxCurveDegree = 7;
constexpr int kMaxCurveDimension = 9;

struct SCurve {
  const float* knots;
  const float* controls;
  int32_t count;  // keyframes or knots
  uint8_t kind;
  uint8_t degree;
  uint8_t dimension;  // 3 position, 4 orientation, 9 scale-shear
};

// False, with a logged error and the identity left, for a format the runtime does not read.
bool MakeCurve(const granny_curve2* curve, int dimension, SCurve* out);
bool IsCurveIdentity(const SCurve& curve, const float* identity, float tolerance);
// The curve's first orientation, turned to the rest orientation's side.
void GetOrientationReference(const SCurve& curve, const float restOrientation[4], float out[4]);
// The curve's `dimension` values at time t; the wraps let a B-spline borrow knots from the previous or
// next loop.
void EvaluateCurve(const SCurve& curve, int dimension, bool mayWrapBefore, bool mayWrapAfter, float duration,
                   float timeStep, float t, const float* identity, float* out);

}  // namespace ZibarGranny
