#pragma once

// The base of every object placed in the 3-D scene (thing instances and the actors on them, trees,
// effect instances, dungeon blocks): transform, the shown and always-hidden gates of every render
// pass, the node in the culling tree, the collision instances built from the object's shapes, the
// attribute instance that answers height queries over it, eight portal ids and a bounding-box cache
// that derived classes fill. Nothing is recomputed implicitly: callers call Transform after
// changing position, rotation or scale. Game thread only.

#include <cstdint>
#include <vector>

#include "CollisionInstance.h"
#include "GraphicCollisionObject.h"

class CAttributeInstance;
class SpherePack;

class CGraphicObjectInstance : public CGraphicCollisionObject {
 public:
  // Kind numbers of GetType.
  enum : uint32_t {
    ID_THING = 0xADF21F13,  // thing instances and the outdoor world's dungeon blocks
    ID_TREE = 0x8AC9F7A6,
    ID_EFFECT = 0x1CFA97C6,
    ID_ACTOR = 0x29A76C24,
  };
  static constexpr int kPortalCount = 8;

  CGraphicObjectInstance();
  ~CGraphicObjectInstance() override;

  // Full reset: unregisters from culling, destroys the collision instances, identity transforms,
  // then OnInitialize.
  void Initialize();
  // The lighter reset of an object that is reused: the rotation matrix, the always-hidden flag,
  // the collision instances and the bounding-box cache stay. Then OnClear.
  void Clear();

  // ---- the render gates: shown, and bit 0 of always-hidden clear
  bool isShow() const { return m_isVisible == 1 && (m_isAlwaysHidden & 1) == 0; }
  bool Render();
  void BlendRender();
  void RenderToShadowMap();
  void RenderShadow();
  void RenderPCBlocker();
  void Deform();
  // Not gated: OnUpdate, then the culling sphere follows.
  void Update();
  void Show() { m_isVisible = 1; }
  void Hide() { m_isVisible = 0; }
  void ApplyAlwaysHidden() { m_isAlwaysHidden = 1; }
  void ReleaseAlwaysHidden() { m_isAlwaysHidden = 0; }
  bool IsShown() const { return m_isVisible == 1; }
  bool IsAlwaysHidden() const { return (m_isAlwaysHidden & 1) != 0; }

  // ---- transform
  void SetPosition(float x, float y, float z);
  void SetPosition(const D3DXVECTOR3& position);
  const D3DXVECTOR3& GetPosition() const { return m_v3Position; }
  // Degrees. The one-angle form turns about z and zeroes yaw and pitch.
  void SetRotation(float roll);
  void SetRotation(float yaw, float pitch, float roll);
  // The stored angles are left as they are.
  void SetRotationQuaternion(const D3DXQUATERNION& rotation);
  float GetYaw() const { return m_fYaw; }
  float GetPitch() const { return m_fPitch; }
  float GetRoll() const { return m_fRoll; }
  void SetScaleWorld(float x, float y, float z);
  const D3DXVECTOR3& GetScale() const { return m_v3Scale; }
  void SetAcceScale(float x, float y, float z);
  void SetAcceScale(const D3DXVECTOR3& scale, unsigned char centreFlag);
  // World matrix = scale x rotation, then the position added to the translation row.
  void Transform();
  const D3DXMATRIX* GetTransform() const { return &m_worldMatrix; }

  // ---- culling
  void RegisterBoundingSphere();
  // Follows a moved or resized object in the culling tree; a move within the binding distance
  // costs one query and one distance test.
  void UpdateBoundingSphere();
  // Leaves culling for good and shows the object.
  void DisableCulling();
  SpherePack* GetCullingNode() const { return m_CullingHandle; }

  // ---- collision
  void AddCollision(const CStaticCollisionData* data, const D3DXMATRIX* matrix);
  void UpdateCollisionData(const std::vector<CStaticCollisionData>* shapes);
  bool CollisionDynamicSphere(const CDynamicSphereInstance& sphere) const;
  bool MovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const;
  D3DXVECTOR3 GetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const;
  size_t GetCollisionInstanceCount() const { return m_StaticCollisionInstanceVector.size(); }
  CBaseCollisionInstance* GetCollisionInstanceData(size_t index) const;

  // ---- height
  void SetHeightInstance(CAttributeInstance* instance) { m_pHeightAttributeInstance = instance; }
  CAttributeInstance* GetHeightInstance() const { return m_pHeightAttributeInstance; }
  void UpdateHeightInstance(CAttributeInstance* instance);
  bool IsObjectHeight() const { return m_pHeightAttributeInstance != nullptr; }
  bool GetObjectHeight(float x, float y, float* height);

  // ---- portals: ids 0 to 7; other indices are ignored and read as 0
  void SetPortal(unsigned index, int id);
  int GetPortal(unsigned index) const;

  // ---- the bounding-box cache, filled by the derived class
  const D3DXVECTOR4* GetBBoxCorners() const { return m_v4TBBox; }
  const D3DXVECTOR3& GetBBoxMin() const { return m_v3TBBoxMin; }
  const D3DXVECTOR3& GetBBoxMax() const { return m_v3TBBoxMax; }
  const D3DXVECTOR3& GetModelBBoxMin() const { return m_v3BBoxMin; }
  const D3DXVECTOR3& GetModelBBoxMax() const { return m_v3BBoxMax; }

  // ---- what the derived class supplies
  virtual uint32_t GetType() const = 0;
  virtual void OnInitialize();
  // The world-space sphere that culling uses.
  virtual bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) = 0;
  virtual void OnRender() = 0;
  virtual void OnBlendRender() = 0;
  virtual void OnRenderToShadowMap() = 0;
  virtual void OnRenderShadow() = 0;
  virtual void OnRenderPCBlocker() = 0;
  virtual void OnClear();
  virtual void OnUpdate();
  virtual void OnDeform();
  virtual void OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) = 0;
  virtual void OnUpdateHeighInstance(CAttributeInstance* instance) = 0;
  virtual bool OnGetObjectHeight(float x, float y, float* height) = 0;

 protected:
  void ClearCollision();
  void UnregisterCulling();

  D3DXVECTOR3 m_v3Position;
  D3DXVECTOR3 m_v3Scale;
  float m_fYaw = 0.0f;
  float m_fPitch = 0.0f;
  float m_fRoll = 0.0f;
  D3DXMATRIX m_mRotation;
  unsigned char m_isVisible = 1;
  unsigned char m_isAlwaysHidden = 0;
  D3DXMATRIX m_worldMatrix;

  D3DXVECTOR4 m_v4TBBox[8];
  D3DXVECTOR3 m_v3TBBoxMin;
  D3DXVECTOR3 m_v3TBBoxMax;
  D3DXVECTOR3 m_v3BBoxMin;
  D3DXVECTOR3 m_v3BBoxMax;

  unsigned char m_abyPortalID[kPortalCount] = {};
  SpherePack* m_CullingHandle = nullptr;
  std::vector<CBaseCollisionInstance*> m_StaticCollisionInstanceVector;  // owned
  CAttributeInstance* m_pHeightAttributeInstance = nullptr;              // not owned

  unsigned char m_bAcceCenter = 0;
  D3DXVECTOR3 m_v3AcceScale;
  D3DXMATRIX m_matAcceWorld;
  D3DXMATRIX m_matAcceScale;
  D3DXMATRIX m_matScale;
};
