// The character shadow: a small render target seen from a fixed sun direction above the camera's
// target, which the terrain and the chosen receivers project with the character-shadow texture
// matrix; and the per-frame collections of what receives that shadow (by height data under the
// character, by collision data toward the sun) and of the objects between the camera and the player,
// which are drawn see-through.

#include <algorithm>
#include <cmath>

#include "ActorInstanceInterface.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "MapOutdoor.h"
#include "NerimTrace.h"
#include "RangeTester.h"
#include "StateManager.h"

namespace map_outdoor_shadow {

// Asks for the render target to be made again (a new size) at the next shadow pass.
bool recreate = false;
// The lighting state the shadow pass found.
DWORD dwLightEnable = TRUE;

// The sun, seen from the camera's target: 5000 units away, up and to one side.
const D3DXVECTOR3 kSunOffset(-2165.0f, -1250.0f, 4330.0f);
// Width and height, in world units, of the square the shadow map covers around the camera's
// target. Casters outside it leave no shadow.
constexpr float kShadowProjectionSize = 2550.0f;

CCamera* ShadowCamera() {
  return CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
}

// Both the pass that draws the map and the matrix that projects it on the ground build their view
// here. If the two differed, shadows would slide away from their casters.
void SunView(const CCamera& camera, D3DXMATRIX* view) {
  const D3DXVECTOR3& target = camera.GetTarget();
  const D3DXVECTOR3 eye = target + kSunOffset;
  const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
  D3DXMatrixLookAtRH(view, &eye, &target, &up);
}

template <typename TFunctor>
void RangeTestScene(const D3DXVECTOR3& centre, float radius, TFunctor* functor) {
  // Without a culling manager the functor is never called, so callers must start with results that
  // mean nothing was found.
  if (!CSingleton<CCullingManager>::ms_singleton) return;
  RangeTester<TFunctor> tester(functor);
  CCullingManager::Instance().GetSpherePackFactory().RangeTest(Vector3d{centre.x, centre.y, centre.z}, radius,
                                                               &tester);
}

// Takes the pointer by reference and clears it, so releasing twice is harmless and later null
// checks see that the object is gone.
template <typename T>
void ReleaseShadowObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace map_outdoor_shadow

// This is the sun offset reversed and divided by 100, so it points from the sun toward the ground
// and is 50 units long. It is not a unit vector: code that adds it to a position moves by 50
// units.
const D3DXVECTOR3 CMapOutdoor::kShadowLightDirection(21.650597f, 12.500344f, -43.301193f);

// ---- the render target ------------------------------------------------------------------------------

void CMapOutdoor::SetShadowTextureSize(uint16_t size) {
  // Only a real change asks for a new target. The textures are not touched here;
  // BeginRenderCharacterShadowToTexture makes them again at its next call.
  if (m_wShadowMapSize != size) {
    map_outdoor_shadow::recreate = true;
    Tracenf("ShadowTextureSize changed %d -> %d", m_wShadowMapSize, size);
  }
  m_wShadowMapSize = size;
}

void CMapOutdoor::CreateCharacterShadowTexture() {
  if (GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW) return;
  ReleaseCharacterShadowTexture();
  if (!ms_lpd3dDevice) return;
  // The size must be settled before it is read below. A change here raises the recreate flag
  // again, which is why Begin clears that flag after this method returns and not before.
  if (IsLowTextureMemory()) SetShadowTextureSize(kLowMemoryShadowMapSize);

  // A one-texel border stays clear, so the shadow never smears over the edge of the texture.
  const DWORD size = m_wShadowMapSize;
  m_ShadowMapViewport.X = 1;
  m_ShadowMapViewport.Y = 1;
  // A size of 256 gives a viewport of 254 starting at 1, leaving texels 0 and 255 free. For sizes
  // up to 2 the result is held at 0, since the unsigned subtraction would otherwise wrap or leave
  // nothing useful.
  m_ShadowMapViewport.Width = size > 2 ? size - 2 : 0;
  m_ShadowMapViewport.Height = size > 2 ? size - 2 : 0;
  m_ShadowMapViewport.MinZ = 0.0f;
  m_ShadowMapViewport.MaxZ = 1.0f;

  // A failure at any step leaves the remaining pointers null, and Begin then refuses to start.
  // Objects in the default pool must be released before the device can be reset.
  if (FAILED(ms_lpd3dDevice->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5,
                                           D3DPOOL_DEFAULT, &m_lpCharacterShadowMapTexture, nullptr))) {
    m_lpCharacterShadowMapTexture = nullptr;
    TraceError("CMapOutdoor Unable to create Character Shadow render target texture\n");
    return;
  }
  // The surface holds its own reference to the texture, so it is released separately in
  // ReleaseCharacterShadowTexture.
  if (FAILED(m_lpCharacterShadowMapTexture->GetSurfaceLevel(0, &m_lpCharacterShadowMapRenderTargetSurface))) {
    m_lpCharacterShadowMapRenderTargetSurface = nullptr;
    TraceError("CMapOutdoor Unable to GetSurfaceLevel Character Shadow render target texture\n");
    return;
  }
  if (FAILED(ms_lpd3dDevice->CreateDepthStencilSurface(size, size, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE,
                                                       &m_lpCharacterShadowMapDepthSurface, nullptr))) {
    m_lpCharacterShadowMapDepthSurface = nullptr;
    TraceError("CMapOutdoor Unable to create Character Shadow depth Surface\n");
    return;
  }
}

void CMapOutdoor::ReleaseCharacterShadowTexture() {
  map_outdoor_shadow::ReleaseShadowObject(m_lpCharacterShadowMapRenderTargetSurface);
  map_outdoor_shadow::ReleaseShadowObject(m_lpCharacterShadowMapDepthSurface);
  map_outdoor_shadow::ReleaseShadowObject(m_lpCharacterShadowMapTexture);
}

// Returns true only when the device now draws into the shadow map. Each false return comes before
// any state is saved, and End then does nothing, so the two calls stay balanced either way.
bool CMapOutdoor::BeginRenderCharacterShadowToTexture() {
  CCamera* camera = map_outdoor_shadow::ShadowCamera();
  if (!camera || !ms_lpd3dDevice) return false;
  if (map_outdoor_shadow::recreate) {
    CreateCharacterShadowTexture();
    map_outdoor_shadow::recreate = false;
  }
  // Without a render target there is nothing to draw into.
  if (!m_lpCharacterShadowMapRenderTargetSurface || !m_lpCharacterShadowMapDepthSurface) return false;

  CStateManager& state = CStateManager::Instance();
  map_outdoor_shadow::SunView(*camera, &m_matLightView);
  D3DXMATRIX projection;
  // The projection is orthographic, so a caster's shadow keeps its size at any depth. The target
  // lies about 5000 units from the sun's eye, well between the planes at 1 and 15000.
  D3DXMatrixOrthoRH(&projection, map_outdoor_shadow::kShadowProjectionSize,
                    map_outdoor_shadow::kShadowProjectionSize, 1.0f, 15000.0f);
  m_bCharacterShadowBegun = true;
  state.SaveTransform(D3DTS_VIEW, &m_matLightView);
  state.SaveTransform(D3DTS_PROJECTION, &projection);
  map_outdoor_shadow::dwLightEnable = state.GetRenderState(D3DRS_LIGHTING);
  state.SaveRenderState(D3DRS_LIGHTING, FALSE);
  // Casters are drawn in one flat grey. The terrain multiplies by this map, so 0x80, about half,
  // darkens the ground to roughly half its brightness.
  state.SaveRenderState(D3DRS_TEXTUREFACTOR, 0xFF808080);
  // The stage states are set and not saved, so they still hold after End. The terrain pass sets
  // these same ones itself before it draws.
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

  // Both getters add a reference to the surface they return; End gives these back.
  ms_lpd3dDevice->GetDepthStencilSurface(&m_lpBackupDepthSurface);
  ms_lpd3dDevice->GetRenderTarget(0, &m_lpBackupRenderTargetSurface);
  ms_lpd3dDevice->SetRenderTarget(0, m_lpCharacterShadowMapRenderTargetSurface);
  ms_lpd3dDevice->SetDepthStencilSurface(m_lpCharacterShadowMapDepthSurface);
  // White means no shadow when multiplied. The clear comes before the smaller viewport is set,
  // because Clear is limited to the viewport and the one-texel border has to turn white as well.
  ms_lpd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
  ms_lpd3dDevice->GetViewport(&m_BackupViewport);
  ms_lpd3dDevice->SetViewport(&m_ShadowMapViewport);
  return true;
}

void CMapOutdoor::EndRenderCharacterShadowToTexture() {
  // The states go back whenever Begin saved them, also when the device gave no render target to
  // keep: left on the stacks they would grow by a frame's worth every frame.
  if (!m_bCharacterShadowBegun) return;
  m_bCharacterShadowBegun = false;
  if (ms_lpd3dDevice && m_lpBackupRenderTargetSurface) {
    ms_lpd3dDevice->SetViewport(&m_BackupViewport);
    ms_lpd3dDevice->SetDepthStencilSurface(m_lpBackupDepthSurface);
    ms_lpd3dDevice->SetRenderTarget(0, m_lpBackupRenderTargetSurface);
  }
  // Gives back the references taken in Begin. Kept, they would pile up each frame and stop the
  // device from being reset.
  map_outdoor_shadow::ReleaseShadowObject(m_lpBackupRenderTargetSurface);
  map_outdoor_shadow::ReleaseShadowObject(m_lpBackupDepthSurface);

  CStateManager& state = CStateManager::Instance();
  // One restore for each transform and render state that Begin saved; a state added there needs
  // its counterpart here.
  state.RestoreTransform(D3DTS_VIEW);
  state.RestoreTransform(D3DTS_PROJECTION);
  state.RestoreRenderState(D3DRS_LIGHTING);
  state.RestoreRenderState(D3DRS_TEXTUREFACTOR);
}

// Chains camera space to world, world to the sun's view, and that to shadow-map coordinates. It
// must run with the same camera target as the shadow pass and before the terrain is drawn. Without
// a camera the earlier matrices stay.
void CMapOutdoor::SetInverseViewAndDynamicShaodwMatrices() {
  CCamera* camera = map_outdoor_shadow::ShadowCamera();
  if (!camera) return;
  m_matViewInverse = camera->GetInverseViewMatrix();
  map_outdoor_shadow::SunView(*camera, &m_matLightView);
  m_matDynamicShadow = m_matViewInverse * m_matLightView * m_matDynamicShadowScale;
}

// ---- shadow receivers and see-through blockers ------------------------------------------------------

void CMapOutdoor::FGetShadowReceiverFromHeightData::operator()(CGraphicObjectInstance* object) {
  ++m_dwVisitedCount;
  float height = 0.0f;
  // The second point is tried only if the object has no height at the first, so height comes from
  // whichever point succeeded.
  if (!object->GetObjectHeight(m_fFromX, m_fFromY, &height) &&
      !object->GetObjectHeight(m_fToX, m_fToY, &height))
    return;
  if (m_dwCount < kMaxShadowReceivers)
    m_pkReceiverInstance[m_dwCount++] = object;
  else
    ++m_dwOverflowCount;
  // Runs for objects past the array's end too: they are counted as overflow but still set the
  // height. With several hits, the height of the last one visited remains.
  m_fReturnHeight = height;
  m_bReceiverFound = true;
}

// Keeps trees, things and building actors touched by any of the four swept spheres. A tree is kept
// once and ends the loop, while a building may be kept once per sphere; the collector drops the
// repeats.
void CMapOutdoor::PCBlocker_SInstanceList::operator()(CGraphicObjectInstance* object) {
  if (!m_pkCamera) return;
  ++m_dwVisitedCount;
  auto keep = [this, object] {
    if (m_dwInstCount < kMaxPCBlockers)
      m_apkInst[m_dwInstCount++] = object;
    else
      ++m_dwOverflowCount;
  };
  const uint32_t type = object->GetType();
  for (const CDynamicSphereInstance& sphere : m_kDynamicSphere) {
    if (!object->CollisionDynamicSphere(sphere)) continue;
    if (type == CGraphicObjectInstance::ID_TREE) {
      keep();
      return;
    }
    bool building = type == CGraphicObjectInstance::ID_THING;
    if (type == CGraphicObjectInstance::ID_ACTOR) {
      auto* actor = dynamic_cast<IActorInstance*>(object);
      building = actor && actor->IsBuilding();
    }
    if (!building) continue;
    // Not beyond the camera's target: what stands behind the player hides nothing.
    D3DXVECTOR3 centre;
    float radius = 0.0f;
    object->GetBoundingSphere(centre, radius);
    // The dot product of the horizontal view direction and the offset from the target is positive
    // beyond the target. Looking along (1000, 0) at a target with x = 5000, a building centred at
    // 4000 is kept and one at 6000 is not.
    if (m_fViewX * (centre.x - m_fTargetX) + m_fViewY * (centre.y - m_fTargetY) <= 0.0f) keep();
  }
}

void CMapOutdoor::FGetShadowReceiverFromCollisionData::operator()(CGraphicObjectInstance* object) {
  const uint32_t type = object->GetType();
  if (type == CGraphicObjectInstance::ID_TREE || type == CGraphicObjectInstance::ID_ACTOR ||
      type == CGraphicObjectInstance::ID_EFFECT)
    return;
  // The cheap type test comes first, so the collision test is run only for objects that could
  // receive the shadow.
  if (!object->CollisionDynamicSphere(m_kDynamicSphere)) return;
  m_pkVct_pkShadowReceiver->push_back(object);
  m_bCollide = true;
}

bool CMapOutdoor::__IsShadowReceiver(const CGraphicObjectInstance* object) const {
  return std::find(m_ShadowReceiverVector.begin(), m_ShadowReceiverVector.end(), object) !=
         m_ShadowReceiverVector.end();
}

bool CMapOutdoor::__IsPCBlocker(const CGraphicObjectInstance* object) const {
  return std::find(m_PCBlockerVector.begin(), m_PCBlockerVector.end(), object) != m_PCBlockerVector.end();
}

// The lists hold plain pointers and do not own the objects, so this has to be called before an
// object is destroyed. It only compares addresses and is harmless for objects in none of the
// lists.
void CMapOutdoor::ForgetObject(const CGraphicObjectInstance* object) {
  std::erase(m_ShadowReceiverVector, object);
  std::erase(m_PCBlockerVector, object);
  std::erase(m_kCollisionReceiverCandidates, object);
}

// Looks for objects with height data under the character or at a point two light steps away. World
// y is negative over the map while the height query takes it positive, hence the absolute values.
// From (1000, -2000) with kShadowLightDirection, the second point is about (1043.3, 1975).
void CMapOutdoor::__CollectShadowReceiver(const D3DXVECTOR3& position, const D3DXVECTOR3& lightDirection) {
  FGetShadowReceiverFromHeightData receivers;
  receivers.m_fFromX = position.x;
  receivers.m_fFromY = std::fabs(position.y);
  receivers.m_fToX = position.x + 2.0f * lightDirection.x;
  receivers.m_fToY = std::fabs(position.y + 2.0f * lightDirection.y);
  map_outdoor_shadow::RangeTestScene(position, 10.0f, &receivers);
  if (!receivers.m_bReceiverFound) return;
  for (uint32_t i = 0; i < receivers.m_dwCount; ++i) {
    CGraphicObjectInstance* object = receivers.m_pkReceiverInstance[i];
    if (!__IsShadowReceiver(object)) m_ShadowReceiverVector.push_back(object);
  }
}

void CMapOutdoor::__CollectCollisionPCBlocker(const D3DXVECTOR3& eye, const D3DXVECTOR3& position,
                                              float distance) {
  CCamera* camera = map_outdoor_shadow::ShadowCamera();
  PCBlocker_SInstanceList list;  // about 4 KiB: on the stack, nothing allocated per frame
  PCBlocker_SInstanceList* blockers = &list;
  const D3DXVECTOR3 middle = (eye + position) * 0.5f;
  // The line from eye to character is split at its middle, and each half is swept once in each
  // direction. The spheres' radius is half the given distance, so objects beside the line are
  // caught too.
  const D3DXVECTOR3 from[4] = {eye, middle, position, middle};
  const D3DXVECTOR3 to[4] = {middle, position, middle, eye};
  for (int i = 0; i < 4; ++i) {
    blockers->m_kDynamicSphere[i].v3LastPosition = from[i];
    blockers->m_kDynamicSphere[i].v3Position = to[i];
    blockers->m_kDynamicSphere[i].fRadius = distance * 0.5f;
  }
  // A null camera makes the functor return at once for each object, so no blockers are found and
  // the view fields are not read.
  blockers->m_pkCamera = camera;
  if (camera) {
    blockers->m_fViewX = camera->GetTarget().x - camera->GetEye().x;
    blockers->m_fViewY = camera->GetTarget().y - camera->GetEye().y;
    blockers->m_fTargetX = camera->GetTarget().x;
    blockers->m_fTargetY = camera->GetTarget().y;
  }
  map_outdoor_shadow::RangeTestScene(eye, distance, blockers);

  for (uint32_t i = 0; i < blockers->m_dwInstCount; ++i) {
    CGraphicObjectInstance* object = blockers->m_apkInst[i];
    if (object->GetType() == CGraphicObjectInstance::ID_TREE && !m_bTransparentTree) continue;
    // An object already receiving the shadow is not made see-through, so receivers should be
    // collected before this runs. The second test removes repeats, both from the four spheres and
    // from earlier calls.
    if (__IsShadowReceiver(object) || __IsPCBlocker(object)) continue;
    m_PCBlockerVector.push_back(object);
  }
  // Farthest from the eye first, so nearer see-through objects blend over them.
  std::sort(m_PCBlockerVector.begin(), m_PCBlockerVector.end(),
            [&eye](const CGraphicObjectInstance* a, const CGraphicObjectInstance* b) {
              const D3DXVECTOR3 da = a->GetPosition() - eye, db = b->GetPosition() - eye;
              // Squared lengths give the same order without the roots. The comparison must stay
              // strict, as std::sort requires that no element comes before itself.
              return D3DXVec3LengthSq(&da) > D3DXVec3LengthSq(&db);
            });
}

void CMapOutdoor::__CollectCollisionShadowReceiver(const D3DXVECTOR3& position,
                                                   const D3DXVECTOR3& lightDirection) {
  // The candidate list is a member so that its memory is reused between calls; clearing it removes
  // the last call's objects.
  m_kCollisionReceiverCandidates.clear();
  FGetShadowReceiverFromCollisionData receivers;
  receivers.m_pkVct_pkShadowReceiver = &m_kCollisionReceiverCandidates;
  // The sphere starts one light step from the character and ends at two. With
  // kShadowLightDirection, that is a sweep from 50 to 100 units away.
  receivers.m_kDynamicSphere.v3LastPosition = position + lightDirection;
  receivers.m_kDynamicSphere.v3Position = position + lightDirection * 2.0f;
  receivers.m_kDynamicSphere.fRadius = 50.0f;
  map_outdoor_shadow::RangeTestScene(position, 100.0f, &receivers);
  if (!receivers.m_bCollide) return;
  // Objects already chosen as blockers are left out, the reverse of the check made when blockers
  // are collected, so whichever list took an object first keeps it.
  for (CGraphicObjectInstance* object : m_kCollisionReceiverCandidates)
    if (!__IsPCBlocker(object) && !__IsShadowReceiver(object)) m_ShadowReceiverVector.push_back(object);
}
