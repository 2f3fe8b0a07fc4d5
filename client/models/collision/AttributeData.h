#pragma once

// A model's attribute file (".mdatr"): its static collision shapes and its height geometry, the
// triangles characters walk on (bridges, floors, stairs). Loaded once through the resource manager
// and shared; CAttributeInstance places it in the world.

#include <string>
#include <vector>

#include "CollisionData.h"
#include "Resource.h"

class CAttributeData : public CResource {
 public:
  struct SHeightData {
    char szName[32] = {};
    std::vector<D3DXVECTOR3> v3VertexVector;  // every three consecutive vertices form a triangle
  };

  explicit CAttributeData(const char* fileName);
  ~CAttributeData() override;

  static int Type();

  const std::vector<CStaticCollisionData>& GetCollisionDataVector() const {
    return m_StaticCollisionDataVector;
  }
  void AddCollisionData(const CStaticCollisionData& data) { m_StaticCollisionDataVector.push_back(data); }

  size_t GetHeightDataCount() const { return m_HeightDataVector.size(); }
  bool GetHeightDataPointer(size_t index, const SHeightData** data) const;

  float GetMaximizeRadius() const { return m_fMaximizeRadius; }

 protected:
  // The file is checked against its size before anything is sized from its counts; a file that
  // does not hold what it announces is refused and leaves the resource empty.
  bool OnLoad(int size, const void* data) override;
  void OnClear() override;
  bool OnIsEmpty() const override;
  bool OnIsType(int type) override;
  void OnSelfDestruct() override;

 private:
  float m_fMaximizeRadius = 0.0f;
  std::vector<CStaticCollisionData> m_StaticCollisionDataVector;
  std::vector<SHeightData> m_HeightDataVector;
};
