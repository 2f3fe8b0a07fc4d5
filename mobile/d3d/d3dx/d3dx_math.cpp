// D3DX maths: the out-of-line vector, matrix, plane and quaternion functions. No state, no locks,
// no allocation. Every function reads all of its inputs before it writes the output, so the output
// may alias an input.
#include <cmath>

#include "d3d9types.h"
#include "d3dx9math.h"

namespace {

// Lengths are taken in double so that very small or very large vectors neither underflow to a
// false zero nor overflow to infinity before the division.
double Length3(float x, float y, float z) {
  // For x = 1e30 the square is 1e60, beyond the float range of about 3.4e38 but well within
  // double. Each first factor is widened before its multiplication for this reason.
  return std::sqrt(double(x) * x + double(y) * y + double(z) * z);
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
  const double len = Length3(v.x, v.y, v.z);
  // A zero vector has no direction, so it stays zero instead of becoming NaN through 0 / 0.
  // Callers that build axes from it then get zero axes.
  if (len == 0.0) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return D3DXVECTOR3(float(v.x / len), float(v.y / len), float(v.z / len));
}

// The order of the arguments matters: swapping them flips the sign of the result.
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

void SetIdentity(D3DXMATRIX* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = i == j ? 1.0f : 0.0f;
}

// With row vectors, a x b applies `a` first and `b` second. The result is built in a local and
// returned by value, so callers may store it over either input.
D3DXMATRIX Product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

D3DXMATRIX TranslationOf(float x, float y, float z) {
  D3DXMATRIX r;
  SetIdentity(&r);
  // Vectors are rows, so the translation sits in the fourth row, where the w of 1 picks it up.
  r._41 = x;
  r._42 = y;
  r._43 = z;
  return r;
}

// (x, y, z, 1) x m.
D3DXVECTOR4 TransformPoint(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
  // The fourth row is added unscaled because w is taken as 1. The resulting w is 1 for an affine
  // matrix and varies with the point for a perspective one.
  return D3DXVECTOR4(v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41,
                     v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
                     v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43,
                     v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44);
}

D3DXVECTOR3 DivideByW(const D3DXVECTOR4& p) {
  // A point with w = 0 has no finite projection; it becomes the origin, which avoids infinities
  // and NaN.
  if (p.w == 0.0f) return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return D3DXVECTOR3(p.x / p.w, p.y / p.w, p.z / p.w);
}

// Determinant and, when `adjugate` is set, the adjugate, through the 2x2 minors of the upper and
// lower row pairs. Double keeps the cancellation of nearly singular matrices from losing digits.
double Cofactors(const D3DXMATRIX& m, double adjugate[4][4]) {
  double a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m.m[i][j];

  // The s values are the minors of rows 0 and 1, for the column pairs 01, 02, 03, 12, 13 and 23 in
  // that order.
  const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

  // The c values are the minors of rows 2 and 3, numbered over the same column pairs, so s0
  // (columns 01) is matched by c5 (columns 23), s1 by c4 and so on.
  const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  // Laplace expansion along the two row pairs: each upper minor times the lower minor of the other
  // two columns. The signs of the terms follow from the column pairs, so they cannot be reordered
  // apart from their factors.
  const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (!adjugate) return det;

  // The entries are already transposed, so m x adjugate = det x identity and D3DXMatrixInverse
  // only has to divide. Columns 0 and 1 combine upper-row elements with the c minors, columns 2
  // and 3 lower-row elements with the s minors.
  adjugate[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
  adjugate[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
  adjugate[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
  adjugate[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;

  adjugate[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
  adjugate[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
  adjugate[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
  adjugate[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;

  adjugate[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
  adjugate[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
  adjugate[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
  adjugate[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;

  adjugate[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
  adjugate[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
  adjugate[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
  adjugate[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
  return det;
}

// Rows x, y, z as columns, the eye moved to the origin.
void LookAt(D3DXMATRIX* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& zAxis, const D3DXVECTOR3& up) {
  // `zAxis` is expected to be of unit length. xAxis is normalized because `up` need be neither
  // unit nor perpendicular to `zAxis`; yAxis is then the product of two perpendicular unit vectors
  // and needs no division. If the first cross product is zero, as with a zero `up`, the x and y
  // columns come out zero and the matrix has no inverse.
  const D3DXVECTOR3 xAxis = Normalized(Cross(up, zAxis));
  const D3DXVECTOR3 yAxis = Cross(zAxis, xAxis);
  out->_11 = xAxis.x;
  out->_12 = yAxis.x;
  out->_13 = zAxis.x;
  out->_14 = 0.0f;
  out->_21 = xAxis.y;
  out->_22 = yAxis.y;
  out->_23 = zAxis.y;
  out->_24 = 0.0f;
  out->_31 = xAxis.z;
  out->_32 = yAxis.z;
  out->_33 = zAxis.z;
  out->_34 = 0.0f;
  // The translation is the negated eye position measured along the new axes, so the eye itself
  // maps to the origin. With the eye at (0, 0, 5) and a z axis of (0, 0, 1), _43 is -5.
  out->_41 = -Dot(xAxis, eye);
  out->_42 = -Dot(yAxis, eye);
  out->_43 = -Dot(zAxis, eye);
  out->_44 = 1.0f;
}

// The projection builders start from this and set only the elements that are not zero.
void Zero(D3DXMATRIX* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = 0.0f;
}

}  // namespace

// ---- Vectors -------------------------------------------------------------------------------------

D3DXVECTOR2* WINAPI D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV) {
  // Both components are read into locals before the output is written, since `pOut` may be `pV`.
  const float x = pV->x, y = pV->y;
  const double len = std::sqrt(double(x) * x + double(y) * y);
  if (len == 0.0) {
    pOut->x = pOut->y = 0.0f;
  } else {
    pOut->x = float(x / len);
    pOut->y = float(y / len);
  }
  return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  *pOut = Normalized(*pV);
  return pOut;
}

// Keeps the resulting w for the caller; D3DXVec3TransformCoord is the variant that divides by it.
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  *pOut = TransformPoint(*pV, *pM);
  return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  *pOut = DivideByW(TransformPoint(*pV, *pM));
  return pOut;
}

// Treats the vector as a direction with w = 0, so the fourth row plays no part. The result is not
// normalized, and under non-uniform scaling a surface normal needs the inverse transpose of the
// matrix to stay perpendicular.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR3 v = *pV;
  const D3DXMATRIX& m = *pM;
  pOut->x = v.x * m._11 + v.y * m._21 + v.z * m._31;
  pOut->y = v.x * m._12 + v.y * m._22 + v.z * m._32;
  pOut->z = v.x * m._13 + v.y * m._23 + v.z * m._33;
  return pOut;
}

D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  // The copy keeps the later lines on the original values when `pOut` is `pV`. Here w scales the
  // translation row: 1 moves the vector as a point, 0 leaves the translation out.
  const D3DXVECTOR4 v = *pV;
  const D3DXMATRIX& m = *pM;
  pOut->x = v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41;
  pOut->y = v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42;
  pOut->z = v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43;
  pOut->w = v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44;
  return pOut;
}

D3DXVECTOR3* WINAPI D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                                    const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                                    const D3DXMATRIX* pWorld) {
  D3DXMATRIX combined;
  // Each of the three matrices may be null and then counts as identity. The order world, view,
  // projection is the order in which they act on the row vector.
  SetIdentity(&combined);
  if (pWorld) combined = *pWorld;
  if (pView) combined = Product(combined, *pView);
  if (pProjection) combined = Product(combined, *pProjection);

  D3DXVECTOR3 p = DivideByW(TransformPoint(*pV, combined));
  if (pViewport) {
    // Maps x and y from -1..1 to the viewport, and z from 0..1 to MinZ..MaxZ. Y is flipped because
    // screen rows grow downwards. In an 800 x 600 viewport at (0, 0), the point (0, 0) lands on
    // (400, 300) and y = 1 on row 0. Without a viewport the divided coordinates are returned as
    // they are.
    const D3DVIEWPORT9& vp = *pViewport;
    p.x = float(vp.X) + (1.0f + p.x) * float(vp.Width) * 0.5f;
    p.y = float(vp.Y) + (1.0f - p.y) * float(vp.Height) * 0.5f;
    p.z = vp.MinZ + p.z * (vp.MaxZ - vp.MinZ);
  }
  *pOut = p;
  return pOut;
}

// ---- Matrices ------------------------------------------------------------------------------------

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  *pOut = Product(*pM1, *pM2);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
  // Transposing in place would overwrite elements that are still to be read, hence the copy.
  const D3DXMATRIX m = *pM;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pOut->m[i][j] = m.m[j][i];
  return pOut;
}

FLOAT WINAPI D3DXMatrixfDeterminant(const D3DXMATRIX* pM) {
  // A null adjugate makes Cofactors stop after the determinant.
  return float(Cofactors(*pM, nullptr));
}

FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* pM) {
  return D3DXMatrixfDeterminant(pM);
}

D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
  double adjugate[4][4];
  const double det = Cofactors(*pM, adjugate);
  // The float determinant decides, so that a caller never sees a 0 determinant with an inverse.
  const float fdet = float(det);
  // The determinant is reported even when there is no inverse. In that case null is returned and
  // `pOut` is left untouched, so callers have to test the result. A determinant of 1e-50 counts as
  // 0 here because it is too small for a float.
  if (pDeterminant) *pDeterminant = fdet;
  if (fdet == 0.0f) return nullptr;
  // The double value is used for the division to keep its precision; it cannot be 0 when its float
  // form is not. For a scaling by 2 the determinant is 8 and the first adjugate entry 4, which
  // gives 0.5.
  const double inv = 1.0 / det;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) pOut->m[i][j] = float(adjugate[i][j] * inv);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
  SetIdentity(pOut);
  pOut->_11 = sx;
  pOut->_22 = sy;
  pOut->_33 = sz;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
  *pOut = TranslationOf(x, y, z);
  return pOut;
}

// The angle is in radians. Row vectors put +s above the diagonal, so a positive quarter turn takes
// the y axis to the z axis.
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  SetIdentity(pOut);
  pOut->_22 = c;
  pOut->_23 = s;
  pOut->_32 = -s;
  pOut->_33 = c;
  return pOut;
}

// A positive quarter turn takes the x axis to the y axis.
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  SetIdentity(pOut);
  pOut->_11 = c;
  pOut->_12 = s;
  pOut->_21 = -s;
  pOut->_22 = c;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  // The axis may have any length, as it is normalized first. A zero axis stays zero and leaves
  // just the cosine on the first three diagonal elements.
  const D3DXVECTOR3 a = Normalized(*pV);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  pOut->_11 = t * a.x * a.x + c;
  pOut->_12 = t * a.x * a.y + s * a.z;
  pOut->_13 = t * a.x * a.z - s * a.y;
  pOut->_14 = 0.0f;
  pOut->_21 = t * a.x * a.y - s * a.z;
  pOut->_22 = t * a.y * a.y + c;
  pOut->_23 = t * a.y * a.z + s * a.x;
  pOut->_24 = 0.0f;
  pOut->_31 = t * a.x * a.z + s * a.y;
  pOut->_32 = t * a.y * a.z - s * a.x;
  pOut->_33 = t * a.z * a.z + c;
  pOut->_34 = 0.0f;
  pOut->_41 = pOut->_42 = pOut->_43 = 0.0f;
  pOut->_44 = 1.0f;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
  // The formulas hold for a unit quaternion, and no normalization is done here. For a quarter turn
  // about z, (0, 0, 0.7071, 0.7071), both zz and zw are 0.5, so _11 is 0 and _12 is 1, as in
  // D3DXMatrixRotationZ.
  const D3DXQUATERNION q = *pQ;
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
  pOut->_11 = 1.0f - 2.0f * (yy + zz);
  pOut->_12 = 2.0f * (xy + zw);
  pOut->_13 = 2.0f * (xz - yw);
  pOut->_14 = 0.0f;
  pOut->_21 = 2.0f * (xy - zw);
  pOut->_22 = 1.0f - 2.0f * (xx + zz);
  pOut->_23 = 2.0f * (yz + xw);
  pOut->_24 = 0.0f;
  pOut->_31 = 2.0f * (xz + yw);
  pOut->_32 = 2.0f * (yz - xw);
  pOut->_33 = 1.0f - 2.0f * (xx + yy);
  pOut->_34 = 0.0f;
  pOut->_41 = pOut->_42 = pOut->_43 = 0.0f;
  pOut->_44 = 1.0f;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
  // Rz(roll) x Rx(pitch) x Ry(yaw), multiplied out.
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  // Roll acts first, then pitch, then yaw, all in radians. Changing that order changes every
  // product below, and D3DXQuaternionRotationYawPitchRoll has to keep to the same one.
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const float cr = std::cos(roll), sr = std::sin(roll);
  pOut->_11 = cr * cy + sr * sp * sy;
  pOut->_12 = sr * cp;
  pOut->_13 = sr * sp * cy - cr * sy;
  pOut->_14 = 0.0f;
  pOut->_21 = cr * sp * sy - sr * cy;
  pOut->_22 = cr * cp;
  pOut->_23 = sr * sy + cr * sp * cy;
  pOut->_24 = 0.0f;
  pOut->_31 = cp * sy;
  pOut->_32 = -sp;
  pOut->_33 = cp * cy;
  pOut->_34 = 0.0f;
  pOut->_41 = pOut->_42 = pOut->_43 = 0.0f;
  pOut->_44 = 1.0f;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTransformation(D3DXMATRIX* pOut, const D3DXVECTOR3* pScalingCenter,
                                            const D3DXQUATERNION* pScalingRotation,
                                            const D3DXVECTOR3* pScaling, const D3DXVECTOR3* pRotationCenter,
                                            const D3DXQUATERNION* pRotation,
                                            const D3DXVECTOR3* pTranslation) {
  // A null centre or translation counts as zero, and a null scaling or rotation skips its step.
  // `pOut` is written only at the end, after all inputs have been used.
  const D3DXVECTOR3 sc = pScalingCenter ? *pScalingCenter : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  const D3DXVECTOR3 rc = pRotationCenter ? *pRotationCenter : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  const D3DXVECTOR3 t = pTranslation ? *pTranslation : D3DXVECTOR3(0.0f, 0.0f, 0.0f);

  // Moving the scaling centre to the origin first keeps it fixed under the scaling: with centre x
  // = 1 and scale 2, x = 3 goes to 2, then 4, then back to 5.
  D3DXMATRIX m = TranslationOf(-sc.x, -sc.y, -sc.z);
  if (pScalingRotation) {
    D3DXMATRIX sr;
    D3DXMatrixRotationQuaternion(&sr, pScalingRotation);
    // A rotation's inverse is its transpose; it never fails as a general inverse could.
    D3DXMATRIX srInv;
    D3DXMatrixTranspose(&srInv, &sr);
    // Turning into the scaling axes, scaling and turning back stretches along rotated axes. The
    // transpose is the inverse only when `pScalingRotation` is a unit quaternion.
    m = Product(m, srInv);
    if (pScaling) {
      D3DXMATRIX s;
      D3DXMatrixScaling(&s, pScaling->x, pScaling->y, pScaling->z);
      m = Product(m, s);
    }
    m = Product(m, sr);
  } else if (pScaling) {
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, pScaling->x, pScaling->y, pScaling->z);
    m = Product(m, s);
  }
  // Two moves in one: back from the scaling centre and on to the rotation centre.
  m = Product(m, TranslationOf(sc.x - rc.x, sc.y - rc.y, sc.z - rc.z));
  if (pRotation) {
    D3DXMATRIX r;
    D3DXMatrixRotationQuaternion(&r, pRotation);
    m = Product(m, r);
  }
  // Undoes the move to the rotation centre and adds the final translation, which is therefore not
  // rotated.
  m = Product(m, TranslationOf(rc.x + t.x, rc.y + t.y, rc.z + t.z));
  *pOut = m;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp) {
  const D3DXVECTOR3 eye = *pEye, at = *pAt, up = *pUp;
  // In a right-handed view the z axis points from the target back to the eye, so what lies ahead
  // has negative z.
  LookAt(pOut, eye, Normalized(D3DXVECTOR3(eye.x - at.x, eye.y - at.y, eye.z - at.z)), up);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
  // `fovy` is the full vertical angle in radians, and `aspect` is width over height. `aspect` must
  // not be 0, nor `zn` equal to `zf`, because both feed divisors.
  const float s = 1.0f / std::tan(fovy * 0.5f);
  Zero(pOut);
  pOut->_11 = s / aspect;
  pOut->_22 = s;
  pOut->_33 = zf / (zn - zf);
  // Together with _34 = -1, which makes w equal to -z, this maps z = -zn to 0 and z = -zf to 1.
  // With zn = 1 and zf = 101, _33 and _43 are both -1.01: z = -1 gives 0 / 1, and z = -101 gives
  // 101 / 101.
  pOut->_34 = -1.0f;
  pOut->_43 = zn * zf / (zn - zf);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf) {
  Zero(pOut);
  pOut->_11 = 2.0f / w;
  pOut->_22 = 2.0f / h;
  // Depth is linear here because w stays 1: z = -zn gives 0 and z = -zf gives 1.
  pOut->_33 = 1.0f / (zn - zf);
  pOut->_43 = zn / (zn - zf);
  pOut->_44 = 1.0f;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn,
                                              FLOAT zf) {
  Zero(pOut);
  pOut->_11 = 2.0f / (r - l);
  pOut->_22 = 2.0f / (t - b);
  pOut->_33 = 1.0f / (zn - zf);
  // Shifts the box so that l maps to -1 and r to 1. With l = 0 and r = 800, _11 is 0.0025 and _41
  // is -1, so x = 400 lands on 0. Passing b greater than t turns y over in the same way.
  pOut->_41 = (l + r) / (l - r);
  pOut->_42 = (t + b) / (b - t);
  pOut->_43 = zn / (zn - zf);
  pOut->_44 = 1.0f;
  return pOut;
}

// ---- Planes and quaternions ----------------------------------------------------------------------

D3DXPLANE* WINAPI D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
  const D3DXPLANE p = *pP;
  // The length comes from the normal (a, b, c) alone, but d is divided by it too, so the plane
  // stays where it is: (0, 3, 4, 10) becomes (0, 0.6, 0.8, 2). A zero normal gives an all-zero
  // plane.
  const double len = Length3(p.a, p.b, p.c);
  if (len == 0.0) {
    pOut->a = pOut->b = pOut->c = pOut->d = 0.0f;
  } else {
    pOut->a = float(p.a / len);
    pOut->b = float(p.b / len);
    pOut->c = float(p.c / len);
    pOut->d = float(p.d / len);
  }
  return pOut;
}

D3DXQUATERNION* WINAPI D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  const D3DXVECTOR3 a = Normalized(*pV);
  // A unit quaternion holds the sine and cosine of half the angle, since rotating a vector applies
  // it twice.
  const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
  pOut->x = a.x * s;
  pOut->y = a.y * s;
  pOut->z = a.z * s;
  pOut->w = c;
  return pOut;
}

D3DXQUATERNION* WINAPI D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch,
                                                         FLOAT roll) {
  const float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
  const float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
  const float cr = std::cos(roll * 0.5f), sr = std::sin(roll * 0.5f);
  // The product of the three half-angle quaternions, with roll acting first, then pitch, then yaw.
  pOut->x = cy * sp * cr + sy * cp * sr;
  pOut->y = sy * cp * cr - cy * sp * sr;
  pOut->z = cy * cp * sr - sy * sp * cr;
  pOut->w = cy * cp * cr + sy * sp * sr;
  return pOut;
}

D3DXQUATERNION* WINAPI D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                              const D3DXQUATERNION* pQ2) {
  // Computes b x a in the usual quaternion notation, so the rotation of `pQ1` acts first, matching
  // the order of D3DXMatrixMultiply. The copies allow `pOut` to be either input.
  const D3DXQUATERNION a = *pQ1, b = *pQ2;
  pOut->x = b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y;
  pOut->y = b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x;
  pOut->z = b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w;
  pOut->w = b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z;
  return pOut;
}
