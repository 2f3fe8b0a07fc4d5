// D3DX maths: vector, matrix, quaternion, plane and colour types with their operators, the small
// helpers as inline functions, and the out-of-line transforms and builders (d3dx_math.cpp).
// Row vectors, row-major matrices (p' = p x M, translation in _41.._43), right-handed builders only.
#pragma once

#include <windows.h>

#include <cmath>

#include "d3dbase.h"

// Defined with the Direct3D 9 records; only pointers to it are needed here.
typedef struct _D3DVIEWPORT9 D3DVIEWPORT9;

// The cast to FLOAT keeps angle arithmetic in single precision, so an expression of float operands
// is not widened to double.
#define D3DX_PI ((FLOAT)3.141592654f)
#define D3DX_1BYPI ((FLOAT)0.318309886f)
// The factor sits in its own parentheses so that it is worked out as one float constant, and the
// argument is evaluated once. D3DXToRadian(90) is 90 x 0.0174533, about 1.5708; an integer
// argument is converted to float by the multiplication.
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

// ---- Types ---------------------------------------------------------------------------------------

typedef struct D3DXVECTOR2 {
  // Being defaulted, this constructor leaves a plain local "D3DXVECTOR2 v;" with indeterminate
  // components, while "D3DXVECTOR2()" or "{}" yields zeros. Code that declares a vector without an
  // initialiser must write both components before reading them.
  D3DXVECTOR2() = default;
  // Reads two consecutive floats, with no null check. The constructor is not explicit, so a float
  // pointer converts silently where a vector is expected.
  D3DXVECTOR2(const FLOAT* f) : x(f[0]), y(f[1]) {}
  D3DXVECTOR2(FLOAT fx, FLOAT fy) : x(fx), y(fy) {}

  // Hands the vector to code that takes a float array and also makes v[i] work, v[1] being y. This
  // depends on x and y staying adjacent and in this order, with no member declared between them.
  operator FLOAT*() { return &x; }
  operator const FLOAT*() const { return &x; }

  D3DXVECTOR2& operator+=(const D3DXVECTOR2& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  D3DXVECTOR2& operator-=(const D3DXVECTOR2& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  D3DXVECTOR2& operator*=(FLOAT f) {
    x *= f;
    y *= f;
    return *this;
  }
  D3DXVECTOR2& operator/=(FLOAT f) {
    // One division followed by multiplications, so the last bit can differ from dividing each
    // component. A zero f is not caught: the inverse becomes infinite, and a component that is
    // itself zero turns into NaN.
    const FLOAT inv = 1.0f / f;
    x *= inv;
    y *= inv;
    return *this;
  }

  D3DXVECTOR2 operator+() const { return *this; }
  D3DXVECTOR2 operator-() const { return D3DXVECTOR2(-x, -y); }

  D3DXVECTOR2 operator+(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x + v.x, y + v.y); }
  D3DXVECTOR2 operator-(const D3DXVECTOR2& v) const { return D3DXVECTOR2(x - v.x, y - v.y); }
  D3DXVECTOR2 operator*(FLOAT f) const { return D3DXVECTOR2(x * f, y * f); }
  D3DXVECTOR2 operator/(FLOAT f) const {
    const FLOAT inv = 1.0f / f;
    return D3DXVECTOR2(x * inv, y * inv);
  }
  // A friend because the scalar is on the left, where a member operator could not take it. It
  // gives the same result as v * f.
  friend D3DXVECTOR2 operator*(FLOAT f, const D3DXVECTOR2& v) { return D3DXVECTOR2(f * v.x, f * v.y); }

  // Exact comparison without a tolerance: values that differ by rounding are unequal, 0 equals -0,
  // and a vector holding NaN is unequal even to itself.
  BOOL operator==(const D3DXVECTOR2& v) const { return x == v.x && y == v.y; }
  BOOL operator!=(const D3DXVECTOR2& v) const { return x != v.x || y != v.y; }

  FLOAT x, y;
} D3DXVECTOR2, *LPD3DXVECTOR2;

// Adds constructors and operators to D3DVECTOR but no data, so the layout is the same three floats
// and a pointer to this type converts to a D3DVECTOR pointer without a cast. A new data member or
// a virtual method here would break that.
typedef struct D3DXVECTOR3 : public D3DVECTOR {
  D3DXVECTOR3() = default;
  D3DXVECTOR3(const FLOAT* f) : D3DVECTOR{f[0], f[1], f[2]} {}
  // Lets a plain D3DVECTOR stand wherever a const D3DXVECTOR3& is taken, for example as the right
  // operand of + or +=.
  D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
  D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz) : D3DVECTOR{fx, fy, fz} {}

  operator FLOAT*() { return &x; }
  operator const FLOAT*() const { return &x; }

  D3DXVECTOR3& operator+=(const D3DXVECTOR3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  D3DXVECTOR3& operator-=(const D3DXVECTOR3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  D3DXVECTOR3& operator*=(FLOAT f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  D3DXVECTOR3& operator/=(FLOAT f) {
    // Uses the same reciprocal scheme as the two-component vector, with the same results for
    // rounding and for a zero divisor.
    const FLOAT inv = 1.0f / f;
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
  }

  D3DXVECTOR3 operator+() const { return *this; }
  D3DXVECTOR3 operator-() const { return D3DXVECTOR3(-x, -y, -z); }

  D3DXVECTOR3 operator+(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x + v.x, y + v.y, z + v.z); }
  D3DXVECTOR3 operator-(const D3DXVECTOR3& v) const { return D3DXVECTOR3(x - v.x, y - v.y, z - v.z); }
  D3DXVECTOR3 operator*(FLOAT f) const { return D3DXVECTOR3(x * f, y * f, z * f); }
  D3DXVECTOR3 operator/(FLOAT f) const {
    const FLOAT inv = 1.0f / f;
    return D3DXVECTOR3(x * inv, y * inv, z * inv);
  }
  friend D3DXVECTOR3 operator*(FLOAT f, const D3DXVECTOR3& v) {
    return D3DXVECTOR3(f * v.x, f * v.y, f * v.z);
  }

  BOOL operator==(const D3DXVECTOR3& v) const { return x == v.x && y == v.y && z == v.z; }
  BOOL operator!=(const D3DXVECTOR3& v) const { return x != v.x || y != v.y || z != v.z; }
} D3DXVECTOR3, *LPD3DXVECTOR3;

typedef struct D3DXVECTOR4 {
  D3DXVECTOR4() = default;
  D3DXVECTOR4(const FLOAT* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
  // The caller chooses w because it decides how a matrix acts: with row vectors the translation
  // row _41.._43 is multiplied by w, so w = 1 moves a point and w = 0 leaves a direction unmoved.
  D3DXVECTOR4(const D3DVECTOR& xyz, FLOAT fw) : x(xyz.x), y(xyz.y), z(xyz.z), w(fw) {}
  D3DXVECTOR4(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}

  operator FLOAT*() { return &x; }
  operator const FLOAT*() const { return &x; }

  D3DXVECTOR4& operator+=(const D3DXVECTOR4& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    w += v.w;
    return *this;
  }
  D3DXVECTOR4& operator-=(const D3DXVECTOR4& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    w -= v.w;
    return *this;
  }
  D3DXVECTOR4& operator*=(FLOAT f) {
    x *= f;
    y *= f;
    z *= f;
    w *= f;
    return *this;
  }
  D3DXVECTOR4& operator/=(FLOAT f) {
    const FLOAT inv = 1.0f / f;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
    return *this;
  }

  D3DXVECTOR4 operator+() const { return *this; }
  D3DXVECTOR4 operator-() const { return D3DXVECTOR4(-x, -y, -z, -w); }

  D3DXVECTOR4 operator+(const D3DXVECTOR4& v) const {
    return D3DXVECTOR4(x + v.x, y + v.y, z + v.z, w + v.w);
  }
  D3DXVECTOR4 operator-(const D3DXVECTOR4& v) const {
    return D3DXVECTOR4(x - v.x, y - v.y, z - v.z, w - v.w);
  }
  D3DXVECTOR4 operator*(FLOAT f) const { return D3DXVECTOR4(x * f, y * f, z * f, w * f); }
  // Divides w as well. Dividing by v.w therefore turns a homogeneous point into its w = 1 form:
  // (2, 4, 6, 2) / 2 is (1, 2, 3, 1).
  D3DXVECTOR4 operator/(FLOAT f) const {
    const FLOAT inv = 1.0f / f;
    return D3DXVECTOR4(x * inv, y * inv, z * inv, w * inv);
  }
  friend D3DXVECTOR4 operator*(FLOAT f, const D3DXVECTOR4& v) {
    return D3DXVECTOR4(f * v.x, f * v.y, f * v.z, f * v.w);
  }

  BOOL operator==(const D3DXVECTOR4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  BOOL operator!=(const D3DXVECTOR4& v) const { return x != v.x || y != v.y || z != v.z || w != v.w; }

  FLOAT x, y, z, w;
} D3DXVECTOR4, *LPD3DXVECTOR4;

// Like D3DXVECTOR3, this adds no data to its base record. The named elements and the array share
// storage through the base's union and count from different origins: _23 is m[1][2].
typedef struct D3DXMATRIX : public D3DMATRIX {
  D3DXMATRIX() = default;
  D3DXMATRIX(const FLOAT* f) {
    // Expects 16 floats, row after row. i / 4 is the row and i % 4 the column, so f[6] lands in
    // m[1][2], which is _23, and f[12] to f[14] fill the translation.
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = f[i];
  }
  D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
  D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23, FLOAT f24,
             FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42, FLOAT f43, FLOAT f44) {
    _11 = f11, _12 = f12, _13 = f13, _14 = f14;
    _21 = f21, _22 = f22, _23 = f23, _24 = f24;
    _31 = f31, _32 = f32, _33 = f33, _34 = f34;
    _41 = f41, _42 = f42, _43 = f43, _44 = f44;
  }

  // Indices are zero-based, unlike the member names: (3, 0) is _41, the x translation. There is no
  // range check, so both must stay below 4.
  FLOAT& operator()(UINT row, UINT col) { return m[row][col]; }
  FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }

  // Exposes the matrix as 16 consecutive floats in row order, which is the order the pointer
  // constructor reads.
  operator FLOAT*() { return &_11; }
  operator const FLOAT*() const { return &_11; }

  // Only declared here, because the body calls D3DXMatrixMultiply, which needs the complete matrix
  // type and is declared further down. The overload taking a FLOAT scales the elements instead.
  inline D3DXMATRIX& operator*=(const D3DXMATRIX& mat);
  D3DXMATRIX& operator+=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] += mat.m[i / 4][i % 4];
    return *this;
  }
  D3DXMATRIX& operator-=(const D3DXMATRIX& mat) {
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] -= mat.m[i / 4][i % 4];
    return *this;
  }
  D3DXMATRIX& operator*=(FLOAT f) {
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] *= f;
    return *this;
  }
  // Goes through the scalar *=, so one reciprocal is applied to 16 elements. A zero f makes them
  // infinite or NaN.
  D3DXMATRIX& operator/=(FLOAT f) { return *this *= 1.0f / f; }

  D3DXMATRIX operator+() const { return *this; }
  // The float literal selects the scalar overload, so this negates the elements and is unrelated
  // to the inverse. Zero elements become -0, which still compares equal to 0.
  D3DXMATRIX operator-() const { return *this * -1.0f; }

  inline D3DXMATRIX operator*(const D3DXMATRIX& mat) const;
  // The named copy is a temporary that += modifies and returns by reference; returning by value
  // copies it out before the temporary ends, and neither operand changes.
  D3DXMATRIX operator+(const D3DXMATRIX& mat) const { return D3DXMATRIX(*this) += mat; }
  D3DXMATRIX operator-(const D3DXMATRIX& mat) const { return D3DXMATRIX(*this) -= mat; }
  D3DXMATRIX operator*(FLOAT f) const { return D3DXMATRIX(*this) *= f; }
  D3DXMATRIX operator/(FLOAT f) const { return D3DXMATRIX(*this) /= f; }
  // Swapping the operands is correct for a scalar factor only. A product of two matrices depends
  // on their order.
  friend D3DXMATRIX operator*(FLOAT f, const D3DXMATRIX& mat) { return mat * f; }

  // Stops at the first differing element. The comparison is exact, so two matrices that reach the
  // same transform by different calculations may well compare unequal.
  BOOL operator==(const D3DXMATRIX& mat) const {
    for (int i = 0; i < 16; ++i)
      if (m[i / 4][i % 4] != mat.m[i / 4][i % 4]) return FALSE;
    return TRUE;
  }
  // Defined as the negation of ==, so the two stay opposite even for NaN elements: == gives FALSE
  // and this gives TRUE.
  BOOL operator!=(const D3DXMATRIX& mat) const { return !(*this == mat); }
} D3DXMATRIX, *LPD3DXMATRIX;

// The vector part comes first and the scalar part w last, so the identity is (0, 0, 0, 1). Nothing
// here normalises; keeping rotations at unit length is up to the caller.
typedef struct D3DXQUATERNION {
  D3DXQUATERNION() = default;
  D3DXQUATERNION(const FLOAT* f) : x(f[0]), y(f[1]), z(f[2]), w(f[3]) {}
  D3DXQUATERNION(FLOAT fx, FLOAT fy, FLOAT fz, FLOAT fw) : x(fx), y(fy), z(fz), w(fw) {}

  operator FLOAT*() { return &x; }
  operator const FLOAT*() const { return &x; }

  D3DXQUATERNION& operator+=(const D3DXQUATERNION& q) {
    x += q.x;
    y += q.y;
    z += q.z;
    w += q.w;
    return *this;
  }
  D3DXQUATERNION& operator-=(const D3DXQUATERNION& q) {
    x -= q.x;
    y -= q.y;
    z -= q.z;
    w -= q.w;
    return *this;
  }
  // The quaternion product, defined after D3DXQuaternionMultiply is declared. It composes
  // rotations, whereas the FLOAT overload below only changes the length.
  inline D3DXQUATERNION& operator*=(const D3DXQUATERNION& q);
  D3DXQUATERNION& operator*=(FLOAT f) {
    x *= f;
    y *= f;
    z *= f;
    w *= f;
    return *this;
  }
  D3DXQUATERNION& operator/=(FLOAT f) { return *this *= 1.0f / f; }

  D3DXQUATERNION operator+() const { return *this; }
  // For a unit quaternion the negated value describes the same rotation, yet == reports the two as
  // different. Code that compares rotations has to allow for both signs.
  D3DXQUATERNION operator-() const { return D3DXQUATERNION(-x, -y, -z, -w); }

  // A plain component sum, as needed for blending. The sum of two unit quaternions is in general
  // not of unit length, so normalise it before using it as a rotation.
  D3DXQUATERNION operator+(const D3DXQUATERNION& q) const {
    return D3DXQUATERNION(x + q.x, y + q.y, z + q.z, w + q.w);
  }
  D3DXQUATERNION operator-(const D3DXQUATERNION& q) const {
    return D3DXQUATERNION(x - q.x, y - q.y, z - q.z, w - q.w);
  }
  inline D3DXQUATERNION operator*(const D3DXQUATERNION& q) const;
  D3DXQUATERNION operator*(FLOAT f) const { return D3DXQUATERNION(x * f, y * f, z * f, w * f); }
  D3DXQUATERNION operator/(FLOAT f) const { return *this * (1.0f / f); }
  friend D3DXQUATERNION operator*(FLOAT f, const D3DXQUATERNION& q) { return q * f; }

  BOOL operator==(const D3DXQUATERNION& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  BOOL operator!=(const D3DXQUATERNION& q) const { return x != q.x || y != q.y || z != q.z || w != q.w; }

  FLOAT x, y, z, w;
} D3DXQUATERNION, *LPD3DXQUATERNION;

// Holds the plane a*x + b*y + c*z + d = 0, with (a, b, c) as its normal. The normal need not be of
// unit length.
typedef struct D3DXPLANE {
  D3DXPLANE() = default;
  D3DXPLANE(const FLOAT* f) : a(f[0]), b(f[1]), c(f[2]), d(f[3]) {}
  D3DXPLANE(FLOAT fa, FLOAT fb, FLOAT fc, FLOAT fd) : a(fa), b(fb), c(fc), d(fd) {}

  operator FLOAT*() { return &a; }
  operator const FLOAT*() const { return &a; }

  // Scales d together with the normal, so for a nonzero f the plane stays where it is. What
  // changes is the scale of the values D3DXPlaneDotCoord returns; a negative f also swaps the two
  // sides.
  D3DXPLANE& operator*=(FLOAT f) {
    a *= f;
    b *= f;
    c *= f;
    d *= f;
    return *this;
  }
  D3DXPLANE& operator/=(FLOAT f) { return *this *= 1.0f / f; }

  D3DXPLANE operator+() const { return *this; }
  D3DXPLANE operator-() const { return D3DXPLANE(-a, -b, -c, -d); }

  D3DXPLANE operator*(FLOAT f) const { return D3DXPLANE(a * f, b * f, c * f, d * f); }
  D3DXPLANE operator/(FLOAT f) const { return *this * (1.0f / f); }
  friend D3DXPLANE operator*(FLOAT f, const D3DXPLANE& p) { return p * f; }

  // Compares coefficients, not geometry: (0, 1, 0, -2) and (0, 2, 0, -4) are the same plane but
  // unequal here.
  BOOL operator==(const D3DXPLANE& p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
  BOOL operator!=(const D3DXPLANE& p) const { return a != p.a || b != p.b || c != p.c || d != p.d; }

  FLOAT a, b, c, d;
} D3DXPLANE, *LPD3DXPLANE;

// Channels are stored as floats in the order r, g, b, a, while the packed DWORD form has alpha in
// its top byte. The conversions below reorder them, so the two forms must not be copied over each
// other as raw memory.
typedef struct D3DXCOLOR {
  D3DXCOLOR() = default;
  // Maps each byte 0..255 onto 0..1. For example 0x80FF4000 gives a = 128/255, about 0.502, r = 1,
  // g = 64/255, about 0.251, and b = 0.
  D3DXCOLOR(DWORD argb)
      : r(FLOAT((argb >> 16) & 0xff) * (1.0f / 255.0f)),
        g(FLOAT((argb >> 8) & 0xff) * (1.0f / 255.0f)),
        b(FLOAT(argb & 0xff) * (1.0f / 255.0f)),
        a(FLOAT((argb >> 24) & 0xff) * (1.0f / 255.0f)) {}
  // Takes the floats in the order r, g, b, a, so alpha is last here although it is the highest
  // byte of the packed form.
  D3DXCOLOR(const FLOAT* f) : r(f[0]), g(f[1]), b(f[2]), a(f[3]) {}
  D3DXCOLOR(const D3DCOLORVALUE& c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
  D3DXCOLOR(FLOAT fr, FLOAT fg, FLOAT fb, FLOAT fa) : r(fr), g(fg), b(fb), a(fa) {}

  // Each channel clamped to 0..1, then channel x 255 + 0.5 truncated.
  operator DWORD() const {
    // Channel returns at most 255, so the shifted bytes cannot overlap. D3DXCOLOR(1, 0.5f, 0, 1)
    // packs to 0xFFFF8000. Values outside 0..1 are lost in this step.
    return (Channel(a) << 24) | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b);
  }

  operator FLOAT*() { return &r; }
  operator const FLOAT*() const { return &r; }
  // These four conversions view the colour in place rather than copying it, so a write through the
  // non-const ones changes this object. They rely on both types being four floats in the order r,
  // g, b, a.
  operator D3DCOLORVALUE*() { return reinterpret_cast<D3DCOLORVALUE*>(&r); }
  operator const D3DCOLORVALUE*() const { return reinterpret_cast<const D3DCOLORVALUE*>(&r); }
  operator D3DCOLORVALUE&() { return *reinterpret_cast<D3DCOLORVALUE*>(&r); }
  operator const D3DCOLORVALUE&() const { return *reinterpret_cast<const D3DCOLORVALUE*>(&r); }

  // Arithmetic on colours is not clamped, so sums may exceed 1 and differences may go negative.
  // Intermediate results keep their full range until the conversion to DWORD limits them.
  D3DXCOLOR& operator+=(const D3DXCOLOR& c) {
    r += c.r;
    g += c.g;
    b += c.b;
    a += c.a;
    return *this;
  }
  D3DXCOLOR& operator-=(const D3DXCOLOR& c) {
    r -= c.r;
    g -= c.g;
    b -= c.b;
    a -= c.a;
    return *this;
  }
  D3DXCOLOR& operator*=(FLOAT f) {
    r *= f;
    g *= f;
    b *= f;
    a *= f;
    return *this;
  }
  D3DXCOLOR& operator/=(FLOAT f) { return *this *= 1.0f / f; }

  D3DXCOLOR operator+() const { return *this; }
  D3DXCOLOR operator-() const { return D3DXCOLOR(-r, -g, -b, -a); }

  D3DXCOLOR operator+(const D3DXCOLOR& c) const { return D3DXCOLOR(r + c.r, g + c.g, b + c.b, a + c.a); }
  D3DXCOLOR operator-(const D3DXCOLOR& c) const { return D3DXCOLOR(r - c.r, g - c.g, b - c.b, a - c.a); }
  D3DXCOLOR operator*(FLOAT f) const { return D3DXCOLOR(r * f, g * f, b * f, a * f); }
  D3DXCOLOR operator/(FLOAT f) const { return *this * (1.0f / f); }
  friend D3DXCOLOR operator*(FLOAT f, const D3DXCOLOR& c) { return c * f; }

  BOOL operator==(const D3DXCOLOR& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
  BOOL operator!=(const D3DXCOLOR& c) const { return r != c.r || g != c.g || b != c.b || a != c.a; }

  FLOAT r, g, b, a;

 private:
  static DWORD Channel(FLOAT v) {
    // Written so that NaN lands on 0 rather than in an undefined conversion.
    const FLOAT c = v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
    // Adding 0.5 turns truncation into rounding to nearest, so a byte unpacked and packed again
    // keeps its value: 64 becomes about 0.25098, then about 64.5, then 64. Without it a product
    // just under 64 would drop to 63.
    return DWORD(c * 255.0f + 0.5f);
  }
} D3DXCOLOR, *LPD3DXCOLOR;

// ---- Out-of-line functions (d3dx_math.cpp) -------------------------------------------------------
// Each takes its output first and returns it; the output may be one of the inputs.

D3DXVECTOR2* WINAPI D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV);
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV);
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM);
// Null matrices are left out of world x view x projection; a null viewport returns the projected
// coordinates as they are.
D3DXVECTOR3* WINAPI D3DXVec3Project(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DVIEWPORT9* pViewport,
                                    const D3DXMATRIX* pProjection, const D3DXMATRIX* pView,
                                    const D3DXMATRIX* pWorld);

// With row vectors pM1 acts first and pM2 second, since (p x M1) x M2 = p x (M1 x M2). A full
// transform is therefore built as world x view x projection.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
FLOAT WINAPI D3DXMatrixfDeterminant(const D3DXMATRIX* pM);
FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* pM);
// Writes the determinant when pDeterminant is set, also when it is 0; a determinant of 0 returns
// null and leaves pOut as it was.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM);
D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z);
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ);
D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll);
D3DXMATRIX* WINAPI D3DXMatrixTransformation(D3DXMATRIX* pOut, const D3DXVECTOR3* pScalingCenter,
                                            const D3DXQUATERNION* pScalingRotation,
                                            const D3DXVECTOR3* pScaling, const D3DXVECTOR3* pRotationCenter,
                                            const D3DXQUATERNION* pRotation,
                                            const D3DXVECTOR3* pTranslation);
D3DXMATRIX* WINAPI D3DXMatrixLookAtRH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp);
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovRH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf);
D3DXMATRIX* WINAPI D3DXMatrixOrthoRH(D3DXMATRIX* pOut, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf);
D3DXMATRIX* WINAPI D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* pOut, FLOAT l, FLOAT r, FLOAT b, FLOAT t, FLOAT zn,
                                              FLOAT zf);

// Once the normal has unit length, D3DXPlaneDotCoord returns true distances rather than scaled
// ones.
D3DXPLANE* WINAPI D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP);

D3DXQUATERNION* WINAPI D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle);
D3DXQUATERNION* WINAPI D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch,
                                                         FLOAT roll);
// Rotates by q1, then by q2.
D3DXQUATERNION* WINAPI D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                              const D3DXQUATERNION* pQ2);

// ---- Inline functions ----------------------------------------------------------------------------

inline D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
  // Passes this object as both output and left operand, which works only because the out-of-line
  // functions accept an output that is also an input. An implementation writing straight into pOut
  // while still reading pM1 would break this operator.
  D3DXMatrixMultiply(this, this, &mat);
  return *this;
}
inline D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
  // Left uninitialised on purpose, as the multiply fills it. a * b applies a first, then b.
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, this, &mat);
  return out;
}
inline D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
  // Keeps the same order as the matrix operator: after q1 *= q2 the result rotates by the old q1,
  // then by q2. It has the same need for an output that may be an input.
  D3DXQuaternionMultiply(this, this, &q);
  return *this;
}
inline D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
  D3DXQUATERNION out;
  D3DXQuaternionMultiply(&out, this, &q);
  return out;
}

// Two-component vectors.
inline FLOAT D3DXVec2Length(const D3DXVECTOR2* pV) {
  // The squares are formed in single precision, so components beyond roughly 1.8e19 overflow and
  // the length becomes infinite.
  return std::sqrt(pV->x * pV->x + pV->y * pV->y);
}
// Saves the square root when only a comparison is needed; compare the result with the square of
// the limit, for example with 25 for a distance of 5.
inline FLOAT D3DXVec2LengthSq(const D3DXVECTOR2* pV) {
  return pV->x * pV->x + pV->y * pV->y;
}
inline FLOAT D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y;
}
// The z component of the 3-D cross product.
inline FLOAT D3DXVec2CCW(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  // Positive when pV2 lies counter-clockwise from pV1 with y pointing up: (1, 0) and (0, 1) give
  // 1, and swapping them gives -1. Parallel vectors, or a zero vector, give 0.
  return pV1->x * pV2->y - pV1->y * pV2->x;
}
inline D3DXVECTOR2* D3DXVec2Add(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  pOut->x = pV1->x + pV2->x;
  pOut->y = pV1->y + pV2->y;
  return pOut;
}
inline D3DXVECTOR2* D3DXVec2Subtract(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  pOut->x = pV1->x - pV2->x;
  pOut->y = pV1->y - pV2->y;
  return pOut;
}
// Works per component, so the result may be neither input: (1, 5) and (3, 2) give (1, 2). Together
// with the maximum this grows a bounding box. If a comparison involves NaN, the component of pV2
// is taken.
inline D3DXVECTOR2* D3DXVec2Minimize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  pOut->x = pV1->x < pV2->x ? pV1->x : pV2->x;
  pOut->y = pV1->y < pV2->y ? pV1->y : pV2->y;
  return pOut;
}
inline D3DXVECTOR2* D3DXVec2Maximize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  pOut->x = pV1->x > pV2->x ? pV1->x : pV2->x;
  pOut->y = pV1->y > pV2->y ? pV1->y : pV2->y;
  return pOut;
}
inline D3DXVECTOR2* D3DXVec2Scale(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV, FLOAT s) {
  pOut->x = pV->x * s;
  pOut->y = pV->y * s;
  return pOut;
}
// s = 0 gives pV1 and s = 1 gives pV2 up to rounding: from 2 to 6 with s = 0.25 the result is 3. s
// is not clamped, so values outside 0..1 extrapolate.
inline D3DXVECTOR2* D3DXVec2Lerp(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2, FLOAT s) {
  pOut->x = pV1->x + s * (pV2->x - pV1->x);
  pOut->y = pV1->y + s * (pV2->y - pV1->y);
  return pOut;
}

// Three-component vectors.
inline FLOAT D3DXVec3Length(const D3DXVECTOR3* pV) {
  return std::sqrt(pV->x * pV->x + pV->y * pV->y + pV->z * pV->z);
}
inline FLOAT D3DXVec3LengthSq(const D3DXVECTOR3* pV) {
  return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z;
}
// Equals the product of both lengths and the cosine of the angle between them, so it is 0 for
// perpendicular vectors and negative when they point more than 90 degrees apart.
inline FLOAT D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z;
}
inline D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  // The results wait in locals because pOut may be pV1 or pV2; storing x at once would spoil the
  // inputs for y and z. (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping the inputs flips
  // the sign.
  const FLOAT x = pV1->y * pV2->z - pV1->z * pV2->y;
  const FLOAT y = pV1->z * pV2->x - pV1->x * pV2->z;
  const FLOAT z = pV1->x * pV2->y - pV1->y * pV2->x;
  pOut->x = x;
  pOut->y = y;
  pOut->z = z;
  return pOut;
}
inline D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  pOut->x = pV1->x + pV2->x;
  pOut->y = pV1->y + pV2->y;
  pOut->z = pV1->z + pV2->z;
  return pOut;
}
inline D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  pOut->x = pV1->x - pV2->x;
  pOut->y = pV1->y - pV2->y;
  pOut->z = pV1->z - pV2->z;
  return pOut;
}
inline D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  pOut->x = pV1->x < pV2->x ? pV1->x : pV2->x;
  pOut->y = pV1->y < pV2->y ? pV1->y : pV2->y;
  pOut->z = pV1->z < pV2->z ? pV1->z : pV2->z;
  return pOut;
}
inline D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  pOut->x = pV1->x > pV2->x ? pV1->x : pV2->x;
  pOut->y = pV1->y > pV2->y ? pV1->y : pV2->y;
  pOut->z = pV1->z > pV2->z ? pV1->z : pV2->z;
  return pOut;
}
inline D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s) {
  pOut->x = pV->x * s;
  pOut->y = pV->y * s;
  pOut->z = pV->z * s;
  return pOut;
}
// Each component is read before it is written and no component depends on another, so pOut may be
// either input without the locals the cross product needs.
inline D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, FLOAT s) {
  pOut->x = pV1->x + s * (pV2->x - pV1->x);
  pOut->y = pV1->y + s * (pV2->y - pV1->y);
  pOut->z = pV1->z + s * (pV2->z - pV1->z);
  return pOut;
}

// Four-component vectors.
inline FLOAT D3DXVec4Length(const D3DXVECTOR4* pV) {
  return std::sqrt(pV->x * pV->x + pV->y * pV->y + pV->z * pV->z + pV->w * pV->w);
}
inline FLOAT D3DXVec4LengthSq(const D3DXVECTOR4* pV) {
  return pV->x * pV->x + pV->y * pV->y + pV->z * pV->z + pV->w * pV->w;
}
// Includes the w product. For two points with w = 1 that adds 1 to the three-component result.
inline FLOAT D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}
inline D3DXVECTOR4* D3DXVec4Add(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  pOut->x = pV1->x + pV2->x;
  pOut->y = pV1->y + pV2->y;
  pOut->z = pV1->z + pV2->z;
  pOut->w = pV1->w + pV2->w;
  return pOut;
}
inline D3DXVECTOR4* D3DXVec4Subtract(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  pOut->x = pV1->x - pV2->x;
  pOut->y = pV1->y - pV2->y;
  pOut->z = pV1->z - pV2->z;
  pOut->w = pV1->w - pV2->w;
  return pOut;
}
inline D3DXVECTOR4* D3DXVec4Minimize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  pOut->x = pV1->x < pV2->x ? pV1->x : pV2->x;
  pOut->y = pV1->y < pV2->y ? pV1->y : pV2->y;
  pOut->z = pV1->z < pV2->z ? pV1->z : pV2->z;
  pOut->w = pV1->w < pV2->w ? pV1->w : pV2->w;
  return pOut;
}
inline D3DXVECTOR4* D3DXVec4Maximize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  pOut->x = pV1->x > pV2->x ? pV1->x : pV2->x;
  pOut->y = pV1->y > pV2->y ? pV1->y : pV2->y;
  pOut->z = pV1->z > pV2->z ? pV1->z : pV2->z;
  pOut->w = pV1->w > pV2->w ? pV1->w : pV2->w;
  return pOut;
}
// Scales w too, so a homogeneous point divided by its w afterwards keeps its position for a
// nonzero s. Use the three-component form to scale a position.
inline D3DXVECTOR4* D3DXVec4Scale(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, FLOAT s) {
  pOut->x = pV->x * s;
  pOut->y = pV->y * s;
  pOut->z = pV->z * s;
  pOut->w = pV->w * s;
  return pOut;
}
inline D3DXVECTOR4* D3DXVec4Lerp(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2, FLOAT s) {
  pOut->x = pV1->x + s * (pV2->x - pV1->x);
  pOut->y = pV1->y + s * (pV2->y - pV1->y);
  pOut->z = pV1->z + s * (pV2->z - pV1->z);
  pOut->w = pV1->w + s * (pV2->w - pV1->w);
  return pOut;
}

// Matrices.
inline D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut) {
  // Row and column are equal at i = 0, 5, 10 and 15, the diagonal, which gets 1.
  for (int i = 0; i < 16; ++i) pOut->m[i / 4][i % 4] = (i / 4 == i % 4) ? 1.0f : 0.0f;
  return pOut;
}
// Tests for exact ones and zeros. A matrix multiplied by its inverse is often off by rounding and
// then gives FALSE.
inline BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* pM) {
  for (int i = 0; i < 16; ++i)
    if (pM->m[i / 4][i % 4] != ((i / 4 == i % 4) ? 1.0f : 0.0f)) return FALSE;
  return TRUE;
}

// Quaternions.
inline FLOAT D3DXQuaternionLength(const D3DXQUATERNION* pQ) {
  return std::sqrt(pQ->x * pQ->x + pQ->y * pQ->y + pQ->z * pQ->z + pQ->w * pQ->w);
}
inline FLOAT D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) {
  return pQ->x * pQ->x + pQ->y * pQ->y + pQ->z * pQ->z + pQ->w * pQ->w;
}
// For unit quaternions this is the cosine of half the angle between the two rotations. A negative
// value means the inputs lie on opposite sides of the sign ambiguity, which D3DXQuaternionSlerp
// checks.
inline FLOAT D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
  return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}
inline D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* pOut) {
  pOut->x = pOut->y = pOut->z = 0.0f;
  pOut->w = 1.0f;
  return pOut;
}
// (0, 0, 0, -1) also leaves vectors unrotated but returns FALSE, because only the exact form
// written by D3DXQuaternionIdentity is recognised.
inline BOOL D3DXQuaternionIsIdentity(const D3DXQUATERNION* pQ) {
  return pQ->x == 0.0f && pQ->y == 0.0f && pQ->z == 0.0f && pQ->w == 1.0f;
}
// Reverses the rotation of a unit quaternion. For any other nonzero length the true inverse also
// needs a division by D3DXQuaternionLengthSq.
inline D3DXQUATERNION* D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  pOut->x = -pQ->x;
  pOut->y = -pQ->y;
  pOut->z = -pQ->z;
  pOut->w = pQ->w;
  return pOut;
}
// Spherical interpolation along the shorter arc: t = 0 gives q1, t = 1 gives q2 (or -q2, the same
// rotation). Nearly parallel inputs fall back to a linear blend, where sin(angle) would vanish.
inline D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                           const D3DXQUATERNION* pQ2, FLOAT t) {
  // The dot product is the cosine only if both inputs have unit length; they are not normalised
  // here, so that is a precondition.
  FLOAT cosAngle = D3DXQuaternionDot(pQ1, pQ2);
  FLOAT sign = 1.0f;
  // A negative cosine means that going to pQ2 directly takes the longer way round. Using -q2, the
  // same rotation, makes the cosine positive and shortens the arc; the sign is kept for the
  // weight.
  if (cosAngle < 0.0f) {
    cosAngle = -cosAngle;
    sign = -1.0f;
  }
  // Linear weights, which stay in force if the angle is too small for the spherical ones below.
  FLOAT k1 = 1.0f - t;
  FLOAT k2 = t;
  // The limit corresponds to an angle of about 1.8 degrees. Below it the linear result is not
  // renormalised, but for unit inputs and t within 0..1 its length falls short of 1 by no more
  // than about 0.000125.
  if (cosAngle < 0.9995f) {
    const FLOAT angle = std::acos(cosAngle);
    const FLOAT invSin = 1.0f / std::sin(angle);
    // The weights keep the result at unit length and the turning speed even. With the inputs 90
    // degrees apart and t = 0.5, both are sin(45) / sin(90), about 0.7071, whose squares add up to
    // 1.
    k1 = std::sin((1.0f - t) * angle) * invSin;
    k2 = std::sin(t * angle) * invSin;
  }
  k2 *= sign;
  // Copies are taken before the first write, so pOut may be either input.
  const D3DXQUATERNION q1 = *pQ1;
  const D3DXQUATERNION q2 = *pQ2;
  pOut->x = k1 * q1.x + k2 * q2.x;
  pOut->y = k1 * q1.y + k2 * q2.y;
  pOut->z = k1 * q1.z + k2 * q2.z;
  pOut->w = k1 * q1.w + k2 * q2.w;
  return pOut;
}

// Planes.
inline FLOAT D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV) {
  // Covers the two functions below as special cases: w = 1 matches D3DXPlaneDotCoord and w = 0
  // matches D3DXPlaneDotNormal.
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}
// Signed distance of a point, scaled by the normal's length.
inline FLOAT D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
  // For the plane (0, 1, 0, -2) and the point (5, 3, 0) this is 3 - 2 = 1: the point is one unit
  // out on the side the normal faces. 0 means on the plane, negative means behind it.
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}
// Leaves out d because a direction has no position. A result of 0 means the direction runs
// parallel to the plane.
inline FLOAT D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}
inline D3DXPLANE* D3DXPlaneScale(D3DXPLANE* pOut, const D3DXPLANE* pP, FLOAT s) {
  pOut->a = pP->a * s;
  pOut->b = pP->b * s;
  pOut->c = pP->c * s;
  pOut->d = pP->d * s;
  return pOut;
}

// Colours.
inline D3DXCOLOR* D3DXColorNegative(D3DXCOLOR* pOut, const D3DXCOLOR* pC) {
  pOut->r = 1.0f - pC->r;
  pOut->g = 1.0f - pC->g;
  pOut->b = 1.0f - pC->b;
  pOut->a = pC->a;
  return pOut;
}
// Alpha is summed like the other channels: two opaque colours give alpha 2, which shows as 1 only
// after packing to DWORD.
inline D3DXCOLOR* D3DXColorAdd(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
  pOut->r = pC1->r + pC2->r;
  pOut->g = pC1->g + pC2->g;
  pOut->b = pC1->b + pC2->b;
  pOut->a = pC1->a + pC2->a;
  return pOut;
}
// Alpha is subtracted too, so the difference of two opaque colours has alpha 0 and is fully
// transparent if used as it is.
inline D3DXCOLOR* D3DXColorSubtract(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
  pOut->r = pC1->r - pC2->r;
  pOut->g = pC1->g - pC2->g;
  pOut->b = pC1->b - pC2->b;
  pOut->a = pC1->a - pC2->a;
  return pOut;
}
// Alpha is scaled with the rest. To darken a colour without changing its opacity, restore a
// afterwards.
inline D3DXCOLOR* D3DXColorScale(D3DXCOLOR* pOut, const D3DXCOLOR* pC, FLOAT s) {
  pOut->r = pC->r * s;
  pOut->g = pC->g * s;
  pOut->b = pC->b * s;
  pOut->a = pC->a * s;
  return pOut;
}
// Multiplies channel by channel, as when tinting: white with alpha 1 leaves the other colour
// unchanged, and a zero channel removes that channel.
inline D3DXCOLOR* D3DXColorModulate(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2) {
  pOut->r = pC1->r * pC2->r;
  pOut->g = pC1->g * pC2->g;
  pOut->b = pC1->b * pC2->b;
  pOut->a = pC1->a * pC2->a;
  return pOut;
}
// Blends alpha along with the colour channels and does not clamp s, so values outside 0..1 can
// push channels out of range.
inline D3DXCOLOR* D3DXColorLerp(D3DXCOLOR* pOut, const D3DXCOLOR* pC1, const D3DXCOLOR* pC2, FLOAT s) {
  pOut->r = pC1->r + s * (pC2->r - pC1->r);
  pOut->g = pC1->g + s * (pC2->g - pC1->g);
  pOut->b = pC1->b + s * (pC2->b - pC1->b);
  pOut->a = pC1->a + s * (pC2->a - pC1->a);
  return pOut;
}
