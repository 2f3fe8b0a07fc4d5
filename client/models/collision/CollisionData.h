#pragma once

// Collision shapes as a model's attribute file gives them, the moving sphere that stands for an
// actor, the pooled world-space instances built from the shapes under an object's matrix, and the
// closest points of two segments that the cylinder tests and the actor code use.
//
// Matrices are row-vector transforms: a point p goes to p x M.

#include <cstdint>

#include "d3dx9.h"

struct CStaticCollisionData {
  enum EType : uint32_t {
    COLLISION_TYPE_PLANE = 0,
    COLLISION_TYPE_BOX = 1,  // read from files but never built
    COLLISION_TYPE_SPHERE = 2,
    COLLISION_TYPE_CYLINDER = 3,
    COLLISION_TYPE_AABB = 4,
    COLLISION_TYPE_OBB = 5,
  };

  uint32_t dwType = 0;
  char szName[32] = {};
  D3DXVECTOR3 v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);  // in the model's space
  float fDimensions[3] = {};                               // meaning depends on the type
  D3DXQUATERNION quatRotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
};

// The sphere under test: it moved from the last position to the current one.
struct CDynamicSphereInstance {
  D3DXVECTOR3 v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 v3LastPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  float fRadius = 0.0f;
};

// The closest points PA on segment A0-A1 and PB on segment B0-B1. Segments shorter than 0.1 count
// as their first point; nearly parallel ones meet around the middle of their overlap.
void IntersectLineSegments(const D3DXVECTOR3& a0, const D3DXVECTOR3& a1, const D3DXVECTOR3& b0,
                           const D3DXVECTOR3& b1, D3DXVECTOR3& pa, D3DXVECTOR3& pb);
