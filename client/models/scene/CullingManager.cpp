/*
 * Links graphic objects to a sphere tree and turns the tree's answers into visibility or result
 * lists. Each node carries its object as user data, which the callbacks cast back, so an object
 * must be unregistered before it dies.
 */
#include "CullingManager.h"

#include "GraphicObjectInstance.h"

CCullingManager::CCullingManager() : m_factory(new SpherePackFactory(10000, 6400.0f, 1600.0f, 400.0f)) {}

CCullingManager::~CCullingManager() {
  delete m_factory;
}

SpherePack* CCullingManager::Register(CGraphicObjectInstance* object) {
  D3DXVECTOR3 centre;
  float radius;
  object->GetBoundingSphere(centre, radius);
  return m_factory->AddSphere_({centre.x, centre.y, centre.z}, radius, object, false, SPF_LEAF_TREE);
}

void CCullingManager::Unregister(SpherePack* node) {
  m_factory->Remove(node);
}

void CCullingManager::Update() {
  m_factory->Process();
}

void CCullingManager::Process() {
  if (!HasDevice()) return;
  // The frustum is built from both matrices, so they are refreshed first.
  UpdateViewMatrix();
  UpdateProjMatrix();
  BuildViewFrustum();
  m_factory->FrustumTest(ms_frustum, this);
}

void CCullingManager::VisibilityCallback(const Frustum&, SpherePack* sphere, ViewState state) {
  CGraphicObjectInstance* object = static_cast<CGraphicObjectInstance*>(sphere->GetUserData());
  // A sphere partly in view counts as visible; only one fully outside hides its object.
  if (state == VS_OUTSIDE)
    object->Hide();
  else
    object->Show();
}

void CCullingManager::RangeTestCallback(const Vector3d&, float, SpherePack* sphere, ViewState state) {
  if (state != VS_OUTSIDE) m_list.push_back(static_cast<CGraphicObjectInstance*>(sphere->GetUserData()));
}

void CCullingManager::RayTraceCallback(const Vector3d&, const Vector3d&, float length, const Vector3d&,
                                       SpherePack* sphere) {
  // With a limit of 500 a hit at 600 is dropped and one at exactly 500 is kept.
  if (m_fMaxDistance > 0.0f && m_fMaxDistance < length) return;
  m_list.push_back(static_cast<CGraphicObjectInstance*>(sphere->GetUserData()));
}
