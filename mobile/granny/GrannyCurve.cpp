/*
 * Turns a curve stored in a file into a small descriptor and evaluates it at a time t. MakeCurve
 * picks the kind from the stored format and points the descriptor at the file's own floats, so
 * that data must outlive it. EvaluateCurve picks a template instance by dimension, which then
 * branches on the kind: copy the constant, copy one key, blend the B-spline, or copy the caller's
 * identity. The degree and dimension limits that MakeCurve checks keep the fixed arrays of the
 * B-spline large enough.
 */
#include "GrannyCurve.h"

#include <cmath>
#include <cstring>

#include "GrannyRuntime.h"

namespace ZibarGranny {
namespace {

constexpr const char* kCurveSource = "GrannyCurve";

// A few floats: a plain loop the compiler keeps inline.
void CopyFloats(float* to, const float* from, int count) {
  for (int k = 0; k < count; ++k) to[k] = from[k];
}

SCurve Identity(int dimension) {
  return {nullptr, nullptr, 0, CURVE_IDENTITY, 0, static_cast<uint8_t>(dimension)};
}

// Leaves the identity in out, so a caller that goes on after the false still holds a curve it can
// evaluate.
bool Unsupported(int format, int dimension, SCurve* out) {
  Log(GrannyErrorLogMessage, GrannyCurveLogMessage, kCurveSource, __LINE__,
      "Unsupported curve format %d (dimension %d), convert the file with gr2conv", format, dimension);
  *out = Identity(dimension);
  return false;
}

// Floor division and the matching non-negative remainder.
int FloorDiv(int a, int b) {
  // C++ division truncates toward zero, so -1 / 3 gives 0; the correction makes it -1, which pairs
  // with Modulo(-1, 3) = 2.
  const int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int Modulo(int a, int b) {
  const int r = a % b;
  return r < 0 ? r + b : r;
}

// Keyframe of time t: a time within a thousandth of a step before a key counts as that key, so that
// t = k x step lands on key k whichever precision t and the step were rounded in.
int KeyframeIndex(float t, float timeStep, int count) {
  const double step = timeStep;
  if (!(step > 0) || !std::isfinite(step)) return 0;
  // With a step of 0.1, t = 0.29999 gives 2.9999 + 0.001 and lands on key 3, while t = 0.2995
  // stays on key 2.
  double index = std::floor(static_cast<double>(t) / step + 0.001);
  if (!(index >= 0)) index = 0;  // also NaN
  if (index > count - 1) index = count - 1;
  return static_cast<int>(index);
}

// kDimension is the curve's dimension when known when compiling (0: read D at run time), so that
// the copies of 3, 4 and 9 floats stay inline.
template <int kDimension>
void EvaluateBSpline(const SCurve& curve, int dimension, bool mayWrapBefore, bool mayWrapAfter,
                     float duration, float t, float* out) {
  const int D = kDimension ? kDimension : dimension;
  // When wrapping, the last knot coincides with the first knot of the next loop, so indices repeat
  // every L knots, not every n.
  const int n = curve.count, d = curve.degree, L = n - 1;
  // A single knot would make L zero, and the wrapping below divides by L.
  if (n < 2) mayWrapBefore = mayWrapAfter = false;
  // The first knot above t (n when none), found by halving: knots ascend.
  int low = 0, high = n;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (curve.knots[middle] > t)
      high = middle;
    else
      low = middle + 1;
  }
  int u = low < n - 1 ? low : n - 1;

  if (d == 0) {
    if (mayWrapAfter && u >= L) u = Modulo(u, L);
    CopyFloats(out, curve.controls + static_cast<size_t>(u) * D, D);
    return;
  }

  float K[2 * kMaxCurveDegree];
  float P[kMaxCurveDegree + 1][kMaxCurveDimension];
  // Gathers the d knots on either side of t. With knots 0, 1, 2, 3, degree 2, a duration of 3 and
  // t = 2.5, u is 3 and j runs from 1 to 4; wrapping after maps j = 3 and 4 to knots 0 and 1 one
  // loop later, so K = {1, 2, 3, 4}. Without wrapping, indices past either end repeat the end
  // knot.
  for (int m = 0; m < 2 * d; ++m) {
    const int j = u - d + m;
    int index, wraps = 0;
    if (j < 0) {
      index = mayWrapBefore ? Modulo(j, L) : 0;
      wraps = mayWrapBefore ? FloorDiv(j, L) : 0;
    } else if (j < L) {
      index = j;
    } else if (mayWrapAfter) {
      index = Modulo(j, L);
      wraps = j / L;
    } else {
      index = j < n ? j : n - 1;
    }
    K[m] = curve.knots[index] + static_cast<float>(wraps) * duration;
    // Degree d blends d + 1 controls, so the later knots contribute their times alone.
    if (m <= d) CopyFloats(P[m], curve.controls + static_cast<size_t>(index) * D, D);
  }
  if (D == 4) {
    // Keep neighbouring quaternions on one side, so the blend takes the short way round.
    for (int m = 1; m <= d; ++m) {
      // The previous control may already have been flipped, so the pass must run upward for the
      // whole chain to agree.
      const float dot =
          P[m][0] * P[m - 1][0] + P[m][1] * P[m - 1][1] + P[m][2] * P[m - 1][2] + P[m][3] * P[m - 1][3];
      if (dot < 0)
        for (int k = 0; k < 4; ++k) P[m][k] = -P[m][k];
    }
  }
  for (int r = 1; r <= d; ++r) {
    // Runs downward because P[l] needs P[l - 1] from the round before; going upward would read a
    // value already overwritten.
    for (int l = d; l >= r; --l) {
      const float denominator = K[l + d - r] - K[l - 1];
      // Repeated knots can make the span zero; a = 0 then takes the earlier point instead of
      // dividing by zero. In the example above, round 1 gives a = 0.25 for l = 2 and 0.75 for l =
      // 1, and round 2 gives 0.5.
      const float a = denominator != 0 ? (t - K[l - 1]) / denominator : 0.0f;
      for (int k = 0; k < D; ++k) P[l][k] = (1 - a) * P[l - 1][k] + a * P[l][k];
    }
  }
  CopyFloats(out, P[d], D);
}

template <int kDimension>
void Evaluate(const SCurve& curve, int dimension, bool mayWrapBefore, bool mayWrapAfter, float duration,
              float timeStep, float t, const float* identity, float* out) {
  const int D = kDimension ? kDimension : dimension;
  switch (curve.kind) {
    case CURVE_CONSTANT:
      CopyFloats(out, curve.controls, D);
      return;
    case CURVE_KEYFRAMES:
      CopyFloats(out, curve.controls + static_cast<size_t>(KeyframeIndex(t, timeStep, curve.count)) * D, D);
      return;
    case CURVE_BSPLINE:
      EvaluateBSpline<kDimension>(curve, D, mayWrapBefore, mayWrapAfter, duration, t, out);
      return;
    default:
      CopyFloats(out, identity, D);
      return;
  }
}

}  // namespace

bool MakeCurve(const granny_curve2* curve, int dimension, SCurve* out) {
  *out = Identity(dimension);
  const void* data = curve ? curve->CurveData : nullptr;
  // Missing data counts as success: the curve stays the identity and nothing is logged.
  if (!data || dimension < 1 || dimension > kMaxCurveDimension) return true;
  const auto* header = static_cast<const granny_curve_data_header*>(data);
  const int D = dimension;
  switch (header->Format) {
    case 0: {
      const auto* keys = static_cast<const granny_curve_data_keyframes*>(data);
      if (keys->Controls && D > 0) {
        // Whole keys only: 10 floats at dimension 3 make 3 keys, and the leftover float is
        // ignored.
        const int32_t count = keys->ControlCount / D;
        if (count > 0) *out = {nullptr, keys->Controls, count, CURVE_KEYFRAMES, 0, static_cast<uint8_t>(D)};
      }
      return true;
    }
    case 1: {
      const auto* spline = static_cast<const granny_curve_data_knots_controls*>(data);
      const int32_t knots = spline->KnotCount;
      if (knots == 0) return true;
      // The product is taken in 64 bits, since a large knot count times D could overflow 32 and
      // match by accident.
      if (knots < 0 || !spline->Knots || !spline->Controls ||
          static_cast<int64_t>(spline->ControlCount) != static_cast<int64_t>(knots) * D)
        return Unsupported(header->Format, D, out);
      // One knot spans no interval to blend over, so its control is a constant whatever the degree
      // says.
      if (knots == 1) {
        *out = {nullptr, spline->Controls, 1, CURVE_CONSTANT, 0, static_cast<uint8_t>(D)};
        return true;
      }
      if (header->Degree > kMaxCurveDegree) return Unsupported(header->Format, D, out);
      *out = {spline->Knots, spline->Controls, knots, CURVE_BSPLINE, header->Degree, static_cast<uint8_t>(D)};
      return true;
    }
    case 2:
      return true;
    case 3: {
      const auto* constant = static_cast<const granny_curve_data_constant*>(data);
      if (constant->ControlCount < D || !constant->Controls) return Unsupported(header->Format, D, out);
      *out = {nullptr, constant->Controls, 1, CURVE_CONSTANT, 0, static_cast<uint8_t>(D)};
      return true;
    }
    case 4:
      if (D != 3) return Unsupported(header->Format, D, out);
      *out = {nullptr, static_cast<const granny_curve_data_constant3*>(data)->Controls, 1, CURVE_CONSTANT, 0,
              3};
      return true;
    case 5:
      if (D != 4) return Unsupported(header->Format, D, out);
      *out = {nullptr, static_cast<const granny_curve_data_constant4*>(data)->Controls, 1, CURVE_CONSTANT, 0,
              4};
      return true;
    default:
      return Unsupported(header->Format, D, out);
  }
}

// A keyframed or B-spline curve is reported as not the identity even if its values all equal it,
// because they are not scanned.
bool IsCurveIdentity(const SCurve& curve, const float* identity, float tolerance) {
  if (curve.kind == CURVE_IDENTITY) return true;
  if (curve.kind != CURVE_CONSTANT) return false;
  for (int k = 0; k < curve.dimension; ++k) {
    // Written as a negated <= so that a NaN control fails the test.
    if (!(std::fabs(curve.controls[k] - identity[k]) <= tolerance)) return false;
  }
  return true;
}

// Needs a curve of dimension 4, as it reads four controls. q and -q are the same rotation, so
// flipping the sign when the dot product is negative changes the side but not the orientation.
void GetOrientationReference(const SCurve& curve, const float restOrientation[4], float out[4]) {
  static const float kIdentity[4] = {0, 0, 0, 1};
  const float* first = curve.kind == CURVE_IDENTITY || !curve.controls ? kIdentity : curve.controls;
  const float dot = first[0] * restOrientation[0] + first[1] * restOrientation[1] +
                    first[2] * restOrientation[2] + first[3] * restOrientation[3];
  for (int k = 0; k < 4; ++k) out[k] = dot < 0 ? -first[k] : first[k];
}

void EvaluateCurve(const SCurve& curve, int dimension, bool mayWrapBefore, bool mayWrapAfter, float duration,
                   float timeStep, float t, const float* identity, float* out) {
  // Passing the common dimensions as template arguments fixes the copy loops' lengths when
  // compiling; any other dimension takes the run-time path with the same result.
  switch (dimension) {
    case 3:
      return Evaluate<3>(curve, dimension, mayWrapBefore, mayWrapAfter, duration, timeStep, t, identity, out);
    case 4:
      return Evaluate<4>(curve, dimension, mayWrapBefore, mayWrapAfter, duration, timeStep, t, identity, out);
    case 9:
      return Evaluate<9>(curve, dimension, mayWrapBefore, mayWrapAfter, duration, timeStep, t, identity, out);
    default:
      return Evaluate<0>(curve, dimension, mayWrapBefore, mayWrapAfter, duration, timeStep, t, identity, out);
  }
}

}  // namespace ZibarGranny
