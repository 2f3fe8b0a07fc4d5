#pragma once

// One placement of attribute data under a world matrix: the height triangles in world space,
// answering height queries and picking. Pooled.

#include <vector>

#include "AttributeData.h"
#include "Pool.h"

class CAttributeInstance {
 public:
  CAttributeInstance();
  virtual ~CAttributeInstance();
  CAttributeInstance(const CAttributeInstance&) = delete;
  CAttributeInstance& operator=(const CAttributeInstance&) = delete;

  static CAttributeInstance* New();
  static void Delete(CAttributeInstance* instance);
  static void DestroySystem();

  // Holds one reference to the data (after Clear).
  void SetObjectPointer(CAttributeData* data);
  CAttributeData* GetObjectPointer() const { return m_roAttributeData; }
  // Transforms the height triangles into world space under the matrix.
  void RefreshObject(const D3DXMATRIX& world);
  void Clear();

  // The highest surface at (x, y) among the triangles over the point, folded into the incoming
  // value of height (which the caller sets first, e.g. to the terrain height). The query's y axis
  // runs opposite to the world's: the point looked at is (x, -y). False when no triangle is over it.
  bool GetHeight(float x, float y, float* height) const;
  // The point of the triangles hit by the line through origin along direction that lies nearest to
  // the origin in the XY plane; points behind the origin count.
  bool Picking(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& x, float& y) const;

  float GetRadius() const { return m_fCollisionRadius; }
  const D3DXMATRIX& GetMatrix() const { return m_matGlobal; }
  const std::vector<std::vector<D3DXVECTOR3>>& GetHeightDataVector() const { return m_v3HeightDataVector; }

 private:
  float m_fCollisionRadius = 0.0f;
  D3DXMATRIX m_matGlobal;
  std::vector<std::vector<D3DXVECTOR3>> m_v3HeightDataVector;  // one list per height group
  CAttributeData* m_roAttributeData = nullptr;                 // one reference held

  static CDynamicPool<CAttributeInstance> ms_kPool;
};

// Whether (px, py) lies in the triangle (x0, y0), (x1, y1), (x2, y2), either winding; a point on
// an edge's line counts when it lies within the triangle's bounding rectangle.
bool IsInTriangle2D(float x0, float y0, float x1, float y1, float x2, float y2, float px, float py);
