#pragma once

// The six clip planes of a view-projection matrix, with an optional bounding sphere in front of
// them, and the sphere-against-frustum test that culling runs for every object each frame.

#include "d3dx9.h"

// A position of the bounding-sphere tree: three floats.
struct Vector3d {
  float x, y, z;
};

// Result of a containment test.
enum ViewState {
  VS_INSIDE = 0,
  VS_PARTIAL = 1,
  VS_OUTSIDE = 2,
};

class Frustum {
 public:
  enum {
    PLANE_NEAR,
    PLANE_FAR,
    PLANE_LEFT,
    PLANE_RIGHT,
    PLANE_BOTTOM,
    PLANE_TOP,
    PLANE_NUM,
  };

  // viewProjection = view x projection (row vectors); the sphere is not used afterwards.
  void BuildViewFrustum(D3DXMATRIX& viewProjection);
  // The bounding sphere of the volume from nearZ to farZ, then the planes. fieldOfView is in
  // degrees and reaches the tangent unconverted: the sphere is only a quick rejection.
  void BuildViewFrustum2(D3DXMATRIX& viewProjection, float nearZ, float farZ, float fieldOfView, float aspect,
                         const D3DXVECTOR3& eye, const D3DXVECTOR3& viewDirection);
  ViewState ViewVolumeTest(const Vector3d& centre, float radius) const;

  bool m_bUsingSphere = false;
  D3DXVECTOR3 m_v3Center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  float m_fRadius = 0.0f;
  D3DXPLANE m_plane[PLANE_NUM] = {};
};
