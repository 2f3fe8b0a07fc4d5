#pragma once

// World-space collision instances, one kind per built shape, each from its own pool. An instance
// is made by BuildCollisionInstance, never changes afterwards and goes back to its pool with
// Destroy. The three tests take a moving sphere: does it touch the shape (over its movement),
// does its movement run into the shape, and how far to push it back.

#include "CollisionData.h"

class CBaseCollisionInstance {
 public:
  // A new instance of the shape's kind under the object matrix; none for the box-like type 1 and
  // for types outside the table.
  static CBaseCollisionInstance* BuildCollisionInstance(const CStaticCollisionData* data,
                                                        const D3DXMATRIX* objectMatrix);

  // A debug drawing in opaque white.
  virtual void Render(D3DFILLMODE fillMode = D3DFILL_SOLID) = 0;
  virtual D3DXVECTOR3 OnGetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const = 0;
  virtual bool OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const = 0;
  virtual bool OnCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const = 0;

  // Back to the pool; the pointer is dead afterwards.
  void Destroy() { OnDestroy(); }

 protected:
  CBaseCollisionInstance() = default;
  // Instances end in their pool, which destroys them by their own type.
  ~CBaseCollisionInstance() = default;

  virtual void OnDestroy() = 0;
};

struct TSphereData {
  D3DXVECTOR3 v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  float fRadius = 0.0f;
};

struct TCylinderData {
  D3DXVECTOR3 v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);  // the centre of the base
  float fRadius = 0.0f;
  float fHeight = 0.0f;  // the cylinder stands along +z
};

struct TPlaneData {
  D3DXVECTOR3 v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 v3Normal = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 v3QuadPosition[4] = {};  // A, B, C, D: A-B and C-D along x, A-C and B-D along y
  // In-plane unit normals pointing into the quad: of A-B and A-C (corner A), of D-B and D-C (D).
  D3DXVECTOR3 v3InsideVector[4] = {};
};

struct TBoxData {
  D3DXVECTOR3 v3Min = D3DXVECTOR3(0.0f, 0.0f, 0.0f);  // ordered per axis: v3Min <= v3Max
  D3DXVECTOR3 v3Max = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};

struct TOBBData {
  D3DXVECTOR3 v3Min = D3DXVECTOR3(0.0f, 0.0f, 0.0f);  // ordered per axis, world axes
  D3DXVECTOR3 v3Max = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXMATRIX matRot;  // the object matrix without its translation
};

class CSphereCollisionInstance final : public CBaseCollisionInstance {
 public:
  TSphereData& GetAttribute() { return m_attribute; }
  const TSphereData& GetAttribute() const { return m_attribute; }

  void Render(D3DFILLMODE fillMode) override;
  D3DXVECTOR3 OnGetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const override;
  bool OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;
  bool OnCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;

 protected:
  void OnDestroy() override;

 private:
  TSphereData m_attribute;
};

class CCylinderCollisionInstance final : public CBaseCollisionInstance {
 public:
  // The most positions a long movement is cut into: a tiny radius would otherwise ask for
  // hundreds of millions of steps.
  static constexpr int kMaxMovementSteps = 4096;

  TCylinderData& GetAttribute() { return m_attribute; }
  const TCylinderData& GetAttribute() const { return m_attribute; }

  void Render(D3DFILLMODE fillMode) override;
  D3DXVECTOR3 OnGetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const override;
  bool OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;
  bool OnCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;

 protected:
  void OnDestroy() override;

 private:
  bool CollideAxis(const CDynamicSphereInstance& sphere) const;

  TCylinderData m_attribute;
};

class CPlaneCollisionInstance final : public CBaseCollisionInstance {
 public:
  TPlaneData& GetAttribute() { return m_attribute; }
  const TPlaneData& GetAttribute() const { return m_attribute; }

  void Render(D3DFILLMODE fillMode) override;
  D3DXVECTOR3 OnGetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const override;
  bool OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;
  bool OnCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;

 protected:
  void OnDestroy() override;

 private:
  TPlaneData m_attribute;
};

class CAABBCollisionInstance final : public CBaseCollisionInstance {
 public:
  TBoxData& GetAttribute() { return m_attribute; }
  const TBoxData& GetAttribute() const { return m_attribute; }

  void Render(D3DFILLMODE fillMode) override;
  D3DXVECTOR3 OnGetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const override;
  bool OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;
  bool OnCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;

 protected:
  void OnDestroy() override;

 private:
  TBoxData m_attribute;
};

class COBBCollisionInstance final : public CBaseCollisionInstance {
 public:
  TOBBData& GetAttribute() { return m_attribute; }
  const TOBBData& GetAttribute() const { return m_attribute; }

  void Render(D3DFILLMODE fillMode) override;
  D3DXVECTOR3 OnGetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const override;
  bool OnMovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;
  bool OnCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const override;

 protected:
  void OnDestroy() override;

 private:
  bool TestPoint(const D3DXVECTOR3& point, float radius) const;

  TOBBData m_attribute;
};

// Frees the five instance pools at shutdown; instances still held are dead afterwards.
void DestroyCollisionInstanceSystem();
