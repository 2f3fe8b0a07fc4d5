// Double-precision references for the D3DX maths tests, written from the geometry (Rodrigues'
// rotation, Hamilton products, Gauss-Jordan elimination) rather than from the formulas under test,
// and the comparisons that hold float results to them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

#include "d3d9types.h"
#include "d3dx9math.h"

namespace nerim::test::maths {

// Float results against double references: the largest difference the tests accept.
constexpr double kTol = 4e-6;
constexpr double kPi = 3.14159265358979323846;

using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;
using Q = std::array<double, 4>;  // x, y, z, w
using M4 = std::array<std::array<double, 4>, 4>;

inline M4 Identity() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
  return m;
}

inline M4 FromD3DX(const D3DXMATRIX& f) {
  M4 m{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = f.m[i][j];
  return m;
}

inline D3DXMATRIX ToD3DX(const M4& m) {
  D3DXMATRIX f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) f.m[i][j] = float(m[i][j]);
  return f;
}

inline M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// Row vector times matrix.
inline V4 Mul(const V4& v, const M4& m) {
  V4 r{};
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) r[j] += v[k] * m[k][j];
  return r;
}

inline double Dot(const V3& a, const V3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline V3 Cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Norm(const V3& a) {
  return std::sqrt(Dot(a, a));
}
inline V3 Scale(const V3& a, double s) {
  return {a[0] * s, a[1] * s, a[2] * s};
}
inline V3 Add(const V3& a, const V3& b) {
  return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

// Rotates v by `angle` about the unit axis k, counter-clockwise seen from the tip of k.
inline V3 Rodrigues(const V3& v, const V3& k, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return Add(Add(Scale(v, c), Scale(Cross(k, v), s)), Scale(k, Dot(k, v) * (1.0 - c)));
}

// The row-vector matrix of a linear map of 3-space: row i is the image of basis vector i.
template <typename F>
M4 MatrixOfMap(F map) {
  M4 m = Identity();
  for (int i = 0; i < 3; ++i) {
    V3 e{};
    e[i] = 1.0;
    const V3 r = map(e);
    for (int j = 0; j < 3; ++j) m[i][j] = r[j];
  }
  return m;
}

inline M4 RotationRef(const V3& axis, double angle) {
  const double n = Norm(axis);
  const V3 k = Scale(axis, 1.0 / n);
  return MatrixOfMap([&](const V3& v) { return Rodrigues(v, k, angle); });
}

inline M4 TranslationRef(double x, double y, double z) {
  M4 m = Identity();
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
  return m;
}

inline M4 ScalingRef(double x, double y, double z) {
  M4 m = Identity();
  m[0][0] = x;
  m[1][1] = y;
  m[2][2] = z;
  return m;
}

// Hamilton product a*b (b applied first when rotating v as a v a*).
inline Q Hamilton(const Q& a, const Q& b) {
  const V3 av{a[0], a[1], a[2]}, bv{b[0], b[1], b[2]};
  const V3 v = Add(Add(Scale(bv, a[3]), Scale(av, b[3])), Cross(av, bv));
  return {v[0], v[1], v[2], a[3] * b[3] - Dot(av, bv)};
}

inline Q Conjugate(const Q& q) {
  return {-q[0], -q[1], -q[2], q[3]};
}

// v rotated by the unit quaternion q as q v q*.
inline V3 RotateByQuaternion(const Q& q, const V3& v) {
  const Q r = Hamilton(Hamilton(q, {v[0], v[1], v[2], 0.0}), Conjugate(q));
  return {r[0], r[1], r[2]};
}

inline M4 QuaternionMatrixRef(const Q& q) {
  return MatrixOfMap([&](const V3& v) { return RotateByQuaternion(q, v); });
}

inline double QDot(const Q& a, const Q& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// Slerp along the shorter arc, built as a rotation within the plane of q1 and q2.
inline Q SlerpRef(const Q& q1, Q q2, double t) {
  double d = QDot(q1, q2);
  if (d < 0) {
    for (double& c : q2) c = -c;
    d = -d;
  }
  d = std::min(d, 1.0);
  const double theta = std::acos(d);
  Q perp;
  for (int i = 0; i < 4; ++i) perp[i] = q2[i] - q1[i] * d;
  const double pn = std::sqrt(QDot(perp, perp));
  if (pn < 1e-300) return q1;
  Q r;
  for (int i = 0; i < 4; ++i) r[i] = q1[i] * std::cos(t * theta) + perp[i] / pn * std::sin(t * theta);
  return r;
}

// Inverse by Gauss-Jordan elimination with partial pivoting; false when singular.
inline bool InverseRef(const M4& m, M4* out) {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0.0) return false;
    for (int j = 0; j < 8; ++j) std::swap(a[col][j], a[pivot][j]);
    const double p = a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) (*out)[i][j] = a[i][j + 4];
  return true;
}

// Determinant by Laplace expansion along the first row.
inline double DeterminantRef(const M4& m) {
  auto det3 = [&](int skipCol) {
    int c[3], n = 0;
    for (int j = 0; j < 4; ++j)
      if (j != skipCol) c[n++] = j;
    return m[1][c[0]] * (m[2][c[1]] * m[3][c[2]] - m[2][c[2]] * m[3][c[1]]) -
           m[1][c[1]] * (m[2][c[0]] * m[3][c[2]] - m[2][c[2]] * m[3][c[0]]) +
           m[1][c[2]] * (m[2][c[0]] * m[3][c[1]] - m[2][c[1]] * m[3][c[0]]);
  };
  double det = 0.0;
  for (int j = 0; j < 4; ++j) det += (j % 2 ? -1.0 : 1.0) * m[0][j] * det3(j);
  return det;
}

inline double MaxAbs(const M4& m) {
  double r = 0.0;
  for (const auto& row : m)
    for (double v : row) r = std::max(r, std::fabs(v));
  return r;
}

// Float results against a reference: each element within tol x (scale + |ref|).
inline ::testing::AssertionResult Near(const D3DXMATRIX& got, const M4& ref, double tol, double scale = 1.0) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double g = got.m[i][j], r = ref[i][j];
      if (!(std::fabs(g - r) <= tol * (scale + std::fabs(r))))
        return ::testing::AssertionFailure()
               << "element [" << i << "][" << j << "] is " << g << ", reference " << r;
    }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const float* got, const double* ref, int n, double tol,
                                       double scale = 1.0) {
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(got[i] - ref[i]) <= tol * (scale + std::fabs(ref[i]))))
      return ::testing::AssertionFailure() << "component " << i << " is " << got[i] << ", reference " << ref[i];
  return ::testing::AssertionSuccess();
}

// Seeded generator of test inputs.
class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen_); }
  D3DXVECTOR3 Vec3(float r) { return D3DXVECTOR3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
  D3DXVECTOR4 Vec4(float r) { return D3DXVECTOR4(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
  D3DXMATRIX Matrix(float r) {
    D3DXMATRIX m;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m.m[i][j] = Uniform(-r, r);
    return m;
  }
  // Random entries with a heavy diagonal: comfortably invertible.
  D3DXMATRIX WellConditioned() {
    D3DXMATRIX m = Matrix(1.0f);
    for (int i = 0; i < 4; ++i) m.m[i][i] += (m.m[i][i] < 0 ? -4.0f : 4.0f);
    return m;
  }
  D3DXQUATERNION UnitQuaternion() {
    D3DXQUATERNION q;
    double n;
    do {
      q = D3DXQUATERNION(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
      n = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
    } while (n < 0.1);
    return D3DXQUATERNION(float(q.x / n), float(q.y / n), float(q.z / n), float(q.w / n));
  }

 private:
  std::mt19937 gen_;
};

inline V3 ToV3(const D3DXVECTOR3& v) {
  return {v.x, v.y, v.z};
}
inline Q ToQ(const D3DXQUATERNION& q) {
  return {q.x, q.y, q.z, q.w};
}
inline D3DXQUATERNION ToD3DX(const Q& q) {
  return D3DXQUATERNION(float(q[0]), float(q[1]), float(q[2]), float(q[3]));
}

}  // namespace nerim::test::maths
