/*
 * Extracts six inward-facing planes from a view-projection matrix and classifies spheres by their
 * signed distance to each. The optional bounding sphere rejects distant objects before the planes
 * are tried.
 */
#include "Frustum.h"

#include <cmath>

void Frustum::BuildViewFrustum(D3DXMATRIX& m) {
  m_bUsingSphere = false;
  // With row vectors each clip coordinate is a matrix column. Direct3D keeps 0 <= z <= w, so near
  // is the z column alone, while the other planes combine a column with w.
  m_plane[PLANE_NEAR] = D3DXPLANE(m._13, m._23, m._33, m._43);
  m_plane[PLANE_FAR] = D3DXPLANE(m._14 - m._13, m._24 - m._23, m._34 - m._33, m._44 - m._43);
  m_plane[PLANE_LEFT] = D3DXPLANE(m._14 + m._11, m._24 + m._21, m._34 + m._31, m._44 + m._41);
  m_plane[PLANE_RIGHT] = D3DXPLANE(m._14 - m._11, m._24 - m._21, m._34 - m._31, m._44 - m._41);
  m_plane[PLANE_BOTTOM] = D3DXPLANE(m._14 + m._12, m._24 + m._22, m._34 + m._32, m._44 + m._42);
  m_plane[PLANE_TOP] = D3DXPLANE(m._14 - m._12, m._24 - m._22, m._34 - m._32, m._44 - m._42);
  // Unit normals make plane results true distances that can be compared with a radius.
  for (D3DXPLANE& plane : m_plane) D3DXPlaneNormalize(&plane, &plane);
}

void Frustum::BuildViewFrustum2(D3DXMATRIX& viewProjection, float nearZ, float farZ, float fieldOfView,
                                float aspect, const D3DXVECTOR3& eye, const D3DXVECTOR3& viewDirection) {
  const float length = farZ - nearZ;
  const float height = length * std::tan(fieldOfView * 0.5f);
  const float width = height * aspect;
  const float centreDepth = nearZ + length * 0.5f;
  const float gap = centreDepth - length;
  m_fRadius = std::sqrt(width * width + height * height + gap * gap);
  m_v3Center = eye + viewDirection * centreDepth;
  BuildViewFrustum(viewProjection);
  // Set last, because BuildViewFrustum clears it.
  m_bUsingSphere = true;
}

ViewState Frustum::ViewVolumeTest(const Vector3d& centre, float radius) const {
  if (m_bUsingSphere) {
    const float dx = centre.x - m_v3Center.x, dy = centre.y - m_v3Center.y, dz = centre.z - m_v3Center.z;
    const float reach = m_fRadius + radius;
    // Comparing squares avoids a square root.
    if (reach * reach < dx * dx + dy * dy + dz * dz) return VS_OUTSIDE;
  }
  float nearest = 0.0f;
  for (int i = 0; i < PLANE_NUM; ++i) {
    const D3DXPLANE& p = m_plane[i];
    const float distance = p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d;
    if (distance <= -radius) return VS_OUTSIDE;
    if (i == 0 || distance < nearest) nearest = distance;
  }
  // For radius 10, a nearest distance of 25 is inside and 4 is partial. A sphere just beyond a
  // corner may pass each plane and also count as partial.
  return nearest <= radius ? VS_PARTIAL : VS_INSIDE;
}
