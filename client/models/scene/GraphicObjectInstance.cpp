/*
 * Holds what scene objects share: placement, visibility, a culling node, collision shapes and a
 * height source. Setters store position, rotation and scale, and Transform combines them into the
 * world matrix. Update runs the derived class's step and then moves the culling sphere, while the
 * drawing calls pass to their hooks only when the object is shown. The culling manager switches
 * that visibility through the node.
 */
#include "GraphicObjectInstance.h"

#include <cstring>

#include "CullingManager.h"
#include "SpherePack.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

CGraphicObjectInstance::CGraphicObjectInstance() {
  // The base's own Initialize: a derived class's OnInitialize runs from its own constructor.
  Initialize();
}

CGraphicObjectInstance::~CGraphicObjectInstance() {
  // The node points back at this object, so it must leave the tree before the object is gone.
  UnregisterCulling();
  m_pHeightAttributeInstance = nullptr;
  ClearCollision();
}

void CGraphicObjectInstance::UnregisterCulling() {
  if (!m_CullingHandle) return;
  // The manager may already be destroyed, and its tree with it; then only the handle is dropped.
  if (CSingleton<CCullingManager>::ms_singleton) CCullingManager::Instance().Unregister(m_CullingHandle);
  m_CullingHandle = nullptr;
}

void CGraphicObjectInstance::ClearCollision() {
  // The list owns its instances: pointers from GetCollisionInstanceData must not be used after
  // this.
  for (CBaseCollisionInstance* instance : m_StaticCollisionInstanceVector) instance->Destroy();
  m_StaticCollisionInstanceVector.clear();
}

void CGraphicObjectInstance::Initialize() {
  UnregisterCulling();
  m_pHeightAttributeInstance = nullptr;
  m_isVisible = 1;
  m_isAlwaysHidden = 0;
  m_v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_v3Scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
  m_fYaw = m_fPitch = m_fRoll = 0.0f;
  D3DXMatrixIdentity(&m_mRotation);
  D3DXMatrixIdentity(&m_worldMatrix);
  D3DXMatrixIdentity(&m_matAcceWorld);
  D3DXMatrixIdentity(&m_matAcceScale);
  D3DXMatrixIdentity(&m_matScale);
  m_v3AcceScale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  for (D3DXVECTOR4& corner : m_v4TBBox) corner = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
  m_v3TBBoxMin = m_v3TBBoxMax = m_v3BBoxMin = m_v3BBoxMax = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  std::memset(m_abyPortalID, 0, sizeof m_abyPortalID);
  ClearCollision();
  OnInitialize();
}

// Narrower than Initialize: collision shapes, bounding boxes and the always-hidden flag are not
// reset here.
void CGraphicObjectInstance::Clear() {
  UnregisterCulling();
  m_pHeightAttributeInstance = nullptr;
  m_isVisible = 1;
  m_v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_v3Scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
  m_fYaw = m_fPitch = m_fRoll = 0.0f;
  D3DXMatrixIdentity(&m_worldMatrix);
  D3DXMatrixIdentity(&m_matAcceWorld);
  D3DXMatrixIdentity(&m_matAcceScale);
  D3DXMatrixIdentity(&m_matScale);
  m_v3AcceScale = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_bAcceCenter = 0;
  std::memset(m_abyPortalID, 0, sizeof m_abyPortalID);
  OnClear();
}

// ---- render gates

bool CGraphicObjectInstance::Render() {
  if (!isShow()) return false;
  OnRender();
  return true;
}

void CGraphicObjectInstance::BlendRender() {
  if (isShow()) OnBlendRender();
}

void CGraphicObjectInstance::RenderToShadowMap() {
  if (isShow()) OnRenderToShadowMap();
}

void CGraphicObjectInstance::RenderShadow() {
  if (isShow()) OnRenderShadow();
}

void CGraphicObjectInstance::RenderPCBlocker() {
  if (isShow()) OnRenderPCBlocker();
}

void CGraphicObjectInstance::Deform() {
  // Gated like the drawing calls, so hidden objects cost no deformation.
  if (isShow()) OnDeform();
}

void CGraphicObjectInstance::Update() {
  // Not gated by visibility: a hidden object must keep moving its sphere, or culling could not
  // find it back in view. The hook goes first because it may change the position the sphere is
  // taken from.
  OnUpdate();
  UpdateBoundingSphere();
}

// ---- transform

void CGraphicObjectInstance::SetPosition(float x, float y, float z) {
  // The world matrix does not follow until Transform is called.
  m_v3Position = D3DXVECTOR3(x, y, z);
}

void CGraphicObjectInstance::SetPosition(const D3DXVECTOR3& position) {
  m_v3Position = position;
}

void CGraphicObjectInstance::SetRotation(float roll) {
  m_fYaw = 0.0f;
  m_fPitch = 0.0f;
  m_fRoll = roll;
  // Angles are kept in degrees and converted only for the matrix.
  D3DXMatrixRotationZ(&m_mRotation, roll * kDegreesToRadians);
}

void CGraphicObjectInstance::SetRotation(float yaw, float pitch, float roll) {
  m_fYaw = yaw;
  m_fPitch = pitch;
  m_fRoll = roll;
  // D3DX applies roll about Z first, then pitch about X, then yaw about Y.
  D3DXMatrixRotationYawPitchRoll(&m_mRotation, yaw * kDegreesToRadians, pitch * kDegreesToRadians,
                                 roll * kDegreesToRadians);
}

void CGraphicObjectInstance::SetRotationQuaternion(const D3DXQUATERNION& rotation) {
  // Sets only the matrix; the three angle fields are not derived from the quaternion.
  D3DXMatrixRotationQuaternion(&m_mRotation, &rotation);
}

void CGraphicObjectInstance::SetScaleWorld(float x, float y, float z) {
  m_v3Scale = D3DXVECTOR3(x, y, z);
  D3DXMatrixScaling(&m_matScale, x, y, z);
}

void CGraphicObjectInstance::SetAcceScale(float x, float y, float z) {
  m_v3AcceScale = D3DXVECTOR3(x, y, z);
}

void CGraphicObjectInstance::SetAcceScale(const D3DXVECTOR3& scale, unsigned char centreFlag) {
  m_v3AcceScale = scale;
  m_bAcceCenter = centreFlag;
}

void CGraphicObjectInstance::Transform() {
  // With row vectors the left matrix acts first: scale, then rotation, then position. With scale
  // 2, a roll of 90 degrees and position (100, 0, 0), the point (1, 0, 0) becomes (2, 0, 0), then
  // (0, 2, 0), then (100, 2, 0).
  D3DXMatrixMultiply(&m_worldMatrix, &m_matScale, &m_mRotation);
  m_worldMatrix._41 += m_v3Position.x;
  m_worldMatrix._42 += m_v3Position.y;
  m_worldMatrix._43 += m_v3Position.z;
}

// ---- culling

void CGraphicObjectInstance::RegisterBoundingSphere() {
  // Any earlier node goes first, so an object has at most one in the tree.
  UnregisterCulling();
  if (CSingleton<CCullingManager>::ms_singleton) m_CullingHandle = CCullingManager::Instance().Register(this);
}

void CGraphicObjectInstance::UpdateBoundingSphere() {
  SpherePack* node = m_CullingHandle;
  if (!node) return;
  D3DXVECTOR3 centre;
  float radius;
  GetBoundingSphere(centre, radius);
  const Vector3d position = {centre.x, centre.y, centre.z};
  // A changed radius also affects how the node fits its parent, so the node takes both values
  // itself. The steps below handle a pure move.
  if (radius != node->GetRadius()) {
    node->NewPosRadius(position, radius);
    return;
  }
  node->SetCenter(position);
  SpherePack* parent = node->GetParent();
  // A node without a parent, or one already queued for integration, needs only its new centre.
  if (!parent || node->HasSpherePackFlag(SPF_INTEGRATE)) return;
  const Vector3d& p = parent->GetPos();
  const float dx = p.x - position.x, dy = p.y - position.y, dz = p.z - position.z;
  // Squared values avoid a root. With a binding distance of 100, an offset of (60, 70, 0) gives
  // 8500 and stays; (60, 80, 0) gives 10000 and leaves the parent.
  if (dx * dx + dy * dy + dz * dz < node->GetBindingDistance2()) return;
  SpherePackFactory* factory = node->GetFactory();
  // The parent is queued for a new size, and the node is cut loose before the parent is told of
  // the loss. Integration comes last, when the node has no parent; the tree's next Process then
  // finds it a place.
  factory->AddRecompute(parent);
  node->Unlink();
  node->SetParent(nullptr);
  parent->LostChild(node);
  factory->AddIntegrate(node);
}

void CGraphicObjectInstance::DisableCulling() {
  UnregisterCulling();
  // Culling may have hidden the object, and without a node no callback would show it again.
  m_isVisible = 1;
}

// ---- collision

void CGraphicObjectInstance::AddCollision(const CStaticCollisionData* data, const D3DXMATRIX* matrix) {
  // A shape that cannot be built gives null and is not stored, so the loops below need no null
  // test.
  if (CBaseCollisionInstance* instance = CBaseCollisionInstance::BuildCollisionInstance(data, matrix))
    m_StaticCollisionInstanceVector.push_back(instance);
}

void CGraphicObjectInstance::UpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) {
  // Shapes of an earlier call go first, so repeated calls do not pile them up.
  ClearCollision();
  OnUpdateCollisionData(shapes);
}

bool CGraphicObjectInstance::CollisionDynamicSphere(const CDynamicSphereInstance& sphere) const {
  for (const CBaseCollisionInstance* instance : m_StaticCollisionInstanceVector)
    if (instance->OnCollisionDynamicSphere(sphere)) return true;
  return false;
}

bool CGraphicObjectInstance::MovementCollisionDynamicSphere(const CDynamicSphereInstance& sphere) const {
  for (const CBaseCollisionInstance* instance : m_StaticCollisionInstanceVector)
    if (instance->OnMovementCollisionDynamicSphere(sphere)) return true;
  return false;
}

D3DXVECTOR3 CGraphicObjectInstance::GetCollisionMovementAdjust(const CDynamicSphereInstance& sphere) const {
  // The first shape in the list that the movement hits decides alone; adjustments are not summed.
  // No hit gives a zero vector.
  for (const CBaseCollisionInstance* instance : m_StaticCollisionInstanceVector)
    if (instance->OnMovementCollisionDynamicSphere(sphere))
      return instance->OnGetCollisionMovementAdjust(sphere);
  return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

CBaseCollisionInstance* CGraphicObjectInstance::GetCollisionInstanceData(size_t index) const {
  return index < m_StaticCollisionInstanceVector.size() ? m_StaticCollisionInstanceVector[index] : nullptr;
}

// ---- height

void CGraphicObjectInstance::UpdateHeightInstance(CAttributeInstance* instance) {
  // Cleared first, so if the hook sets nothing, GetObjectHeight returns false instead of using the
  // old source.
  m_pHeightAttributeInstance = nullptr;
  OnUpdateHeighInstance(instance);
}

bool CGraphicObjectInstance::GetObjectHeight(float x, float y, float* height) {
  // The output height is left untouched in this case.
  if (!m_pHeightAttributeInstance) return false;
  return OnGetObjectHeight(x, y, height);
}

// ---- portals

void CGraphicObjectInstance::SetPortal(unsigned index, int id) {
  // The id is cut to one byte, so 256 would be stored as 0. An index out of range is ignored here
  // and reads as 0 in GetPortal, like an unset slot.
  if (index < kPortalCount) m_abyPortalID[index] = static_cast<unsigned char>(id);
}

int CGraphicObjectInstance::GetPortal(unsigned index) const {
  return index < kPortalCount ? m_abyPortalID[index] : 0;
}

// ---- defaults of the derived class's slots

void CGraphicObjectInstance::OnInitialize() {
  std::memset(m_abyPortalID, 0, sizeof m_abyPortalID);
}

void CGraphicObjectInstance::OnClear() {}
void CGraphicObjectInstance::OnUpdate() {}
void CGraphicObjectInstance::OnDeform() {}
