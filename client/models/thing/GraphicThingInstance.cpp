/*
 * Runs an animated scene object made of numbered parts, each a level-of-detail controller. Parts
 * and thing slots are reserved first, things are registered in the slots, and SetModelInstance
 * then fills a part with one level per thing of a slot; motions are registered by key and started
 * on all filled parts together. Each frame OnUpdate picks levels and advances the clock, a deform
 * pass poses the parts with the world matrix, and the render passes draw them. Part 0 is the body:
 * the bounding sphere, the height, the hit test and the accessory's placement are taken from it.
 */
#include "GraphicThingInstance.h"

#include <algorithm>
#include <cmath>

#include "AttributeInstance.h"
#include "Camera.h"
#include "CameraManager.h"
#include "NerimTrace.h"
#include "Timer.h"

namespace {

// The empty box is inverted, minimum above maximum, so the first real box merged into it replaces
// both ends.
const D3DXVECTOR3 kEmptyMin(100000.0f, 100000.0f, 100000.0f);
const D3DXVECTOR3 kEmptyMax(-100000.0f, -100000.0f, -100000.0f);

const char* FileName(const CResource* resource) {
  return resource ? resource->GetFileName() : "<null>";
}

}  // namespace

CDynamicPool<CGraphicThingInstance> CGraphicThingInstance::ms_kPool;

CGraphicThingInstance* CGraphicThingInstance::New() {
  return ms_kPool.Alloc();
}

void CGraphicThingInstance::Delete(CGraphicThingInstance* instance) {
  if (!instance) return;
  // Clearing before the return to the pool frees the controllers and drops the references to
  // things, which an idle pooled object would otherwise hold on to.
  instance->Clear();
  ms_kPool.Free(instance);
}

void CGraphicThingInstance::DestroySystem() {
  ms_kPool.Destroy();
}

CGraphicThingInstance::CGraphicThingInstance() {
  // Called from this constructor because a virtual call made while the base is being constructed
  // would not reach the OnInitialize of this class.
  Initialize();
}

CGraphicThingInstance::~CGraphicThingInstance() {
  // Called here directly, since this class's override can no longer be reached once the base
  // destructor runs.
  OnClear();
}

// ---- reset

void CGraphicThingInstance::OnInitialize() {
  CGraphicObjectInstance::OnInitialize();
  // Blocks the ordinary, blend and shadow-map passes and the hit test until the next deform pass
  // has posed the parts.
  m_bDeformed = 0;
  m_fLastLocalTime = m_fLocalTime = m_fDelay = m_fSecondElapsed = 0.0f;
  m_fAverageSecondElapsed = 0.03f;
  // A radius of 0 or below marks the sphere as not built; GetBoundingSphere then measures it on
  // first use.
  m_fRadius = -1.0f;
  m_v3Center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->ResetLocalTime();
}

void CGraphicThingInstance::OnClear() {
  // Controllers go first, while the motions and things their instances use are still referenced.
  // The slots are emptied but their number stays, so things can be registered again without
  // another ReserveModelThing.
  for (CGrannyLODController* controller : m_LODControllerVector) delete controller;
  m_LODControllerVector.clear();
  m_roMotionThingMap.clear();
  for (std::vector<CGraphicThing::TRef>& slot : m_modelThingSetVector) slot.clear();
}

// ---- building the parts

void CGraphicThingInstance::ReserveModelInstance(int count) {
  // Starts over: every earlier part is deleted along with its levels and attachments, and the new
  // ones stay empty until SetModelInstance fills them.
  for (CGrannyLODController* controller : m_LODControllerVector) delete controller;
  m_LODControllerVector.clear();
  for (int i = 0; i < count; ++i) m_LODControllerVector.push_back(new CGrannyLODController);
}

void CGraphicThingInstance::ReserveModelThing(int count) {
  // Unlike the parts, slots that fit the new count keep their things. A negative count becomes 0,
  // because the cast to size_t would turn it into a huge size.
  m_modelThingSetVector.resize(static_cast<size_t>(std::max(count, 0)));
}

bool CGraphicThingInstance::CheckModelInstanceIndex(int part) const {
  return part >= 0 && part < static_cast<int>(m_LODControllerVector.size());
}

bool CGraphicThingInstance::CheckModelThingIndex(int slot) const {
  return slot >= 0 && slot < static_cast<int>(m_modelThingSetVector.size());
}

CGrannyLODController* CGraphicThingInstance::GetLODControllerPointer(int part) const {
  return CheckModelInstanceIndex(part) ? m_LODControllerVector[part] : nullptr;
}

// Replaces whatever the slot held with a single thing; null just empties the slot. Further levels
// are added with RegisterLODThing.
void CGraphicThingInstance::RegisterModelThing(int slot, CGraphicThing* thing) {
  if (!CheckModelThingIndex(slot)) {
    TraceError("CGraphicThingInstance::RegisterModelThing(iModelThing=%d, pModelThing=%s)\n", slot,
               FileName(thing));
    return;
  }
  // The controllers keep their own references to the things of the instances they hold.
  m_modelThingSetVector[slot].clear();
  if (thing) RegisterLODThing(slot, thing);
}

void CGraphicThingInstance::RegisterLODThing(int slot, CGraphicThing* thing) {
  if (!CheckModelThingIndex(slot) || !thing) {
    TraceError("CGraphicThingInstance::RegisterLODThing(iModelThing=%d, pModelThing=%p)\n", slot,
               static_cast<void*>(thing));
    return;
  }
  // The order of registration becomes the order of the levels in SetModelInstance, so the
  // full-detail thing has to be registered first.
  m_modelThingSetVector[slot].emplace_back(thing);
}

// Rebuilds one part from all things of a slot, taking the same model index from each. A
// skeletonPart of -1 means that no other part's skeleton is used. An empty slot still returns true
// and leaves the part without a model instance.
bool CGraphicThingInstance::SetModelInstance(int part, int modelThing, int model, int skeletonPart) {
  if (!CheckModelInstanceIndex(part) || !CheckModelThingIndex(modelThing)) {
    TraceError(
        "CGraphicThingInstance::SetModelInstance(iDstModelInstance=%d, pModelThing=%d, iSrcModel=%d)\n", part,
        modelThing, model);
    return false;
  }
  CGrannyLODController* controller = m_LODControllerVector[part];
  if (!controller) return false;
  CGrannyLODController* skeleton = nullptr;
  if (skeletonPart != -1) {
    if (!CheckModelInstanceIndex(skeletonPart)) {
      TraceError(
          "CGraphicThingInstance::SetModelInstanceByOtherSkeletonInstance(iSkelInstance=%d, "
          "iDstModelInstance=%d, pModelThing=%d, iSrcModel=%d)\n",
          skeletonPart, part, modelThing, model);
      return false;
    }
    // The skeleton part has to be filled beforehand and differ from the part being built, which is
    // cleared below: AddModel adds nothing for an empty skeleton controller.
    skeleton = m_LODControllerVector[skeletonPart];
    if (!skeleton) return false;
  }
  // Clearing only after the checks leaves the part untouched when an index is bad. It also drops
  // the part's attachments, so these have to be made again after a rebuild.
  controller->Clear();
  for (const CGraphicThing::TRef& lodThing : m_modelThingSetVector[modelThing]) {
    // A null entry ends the build with false, and the levels added before it stay in the part.
    if (!lodThing) return false;
    controller->AddModel(lodThing.GetPointer(), model, skeleton);
  }
  return true;
}

void CGraphicThingInstance::AttachModelInstance(int dstPart, const char* boneName, int srcPart) {
  AttachModelInstance(dstPart, boneName, *this, srcPart);
}

void CGraphicThingInstance::AttachModelInstance(int dstPart, const char* boneName,
                                                CGraphicThingInstance& other, int srcPart) {
  if (!CheckModelInstanceIndex(dstPart) || !other.CheckModelInstanceIndex(srcPart)) {
    TraceError(
        "CGraphicThingInstance::AttachModelInstance(iDstModelInstance=%d, c_szBoneName=%s, "
        "iSrcModelInstance=%d)",
        dstPart, boneName, srcPart);
    return;
  }
  // The destination part becomes the parent that owns the bone, and the source part, possibly of
  // another object, hangs from it.
  m_LODControllerVector[dstPart]->AttachModelInstance(other.m_LODControllerVector[srcPart], boneName);
}

void CGraphicThingInstance::DetachModelInstance(int dstPart, CGraphicThingInstance& other, int srcPart) {
  if (!CheckModelInstanceIndex(dstPart) || !other.CheckModelInstanceIndex(srcPart)) {
    TraceError("CGraphicThingInstance::AttachModelInstance(iDstModelInstance=%d, iSrcModelInstance=%d)",
               dstPart, srcPart);
    return;
  }
  m_LODControllerVector[dstPart]->DetachModelInstance(other.m_LODControllerVector[srcPart]);
}

// The index belongs to the model of the level now in use, so it is best looked up again after a
// level switch.
bool CGraphicThingInstance::FindBoneIndex(int part, const char* boneName, int* index) const {
  CGrannyLODController* controller = GetLODControllerPointer(part);
  if (!controller || !controller->isModelInstance()) return false;
  return controller->GetModelInstance()->GetBoneIndexByName(boneName, index);
}

// ---- materials

void CGraphicThingInstance::SetMaterialImagePointer(int part, const char* imageName, CGraphicImage* image) {
  if (!CheckModelInstanceIndex(part)) {
    TraceError(
        "CGraphicThingInstance::SetMaterialImagePointer(ePart(%d)<uPartCount(%d), c_szImageName=%s, "
        "pImage=%s) - "
        "ePart OUT OF RANGE",
        part, GetModelInstanceCount(), imageName, FileName(image));
    return;
  }
  if (!m_LODControllerVector[part]) {
    TraceError(
        "CGraphicThingInstance::SetMaterialImagePointer(ePart(%d), c_szImageName=%s, pImage=%s) - ePart Data "
        "is "
        "NULL",
        part, imageName, FileName(image));
    return;
  }
  m_LODControllerVector[part]->SetMaterialImagePointer(imageName, image);
}

void CGraphicThingInstance::SetMaterialData(int part, const char* materialName, const SMaterialData& data) {
  if (!CheckModelInstanceIndex(part)) {
    TraceError("CGraphicThingInstance::SetMaterialData(ePart(%d)<uPartCount(%d)) - ePart OUT OF RANGE", part,
               GetModelInstanceCount());
    return;
  }
  if (!m_LODControllerVector[part]) {
    TraceError("CGraphicThingInstance::SetMaterialData(ePart(%d)) - ePart Data is NULL", part);
    return;
  }
  m_LODControllerVector[part]->SetMaterialData(materialName, data);
}

void CGraphicThingInstance::SetSpecularInfo(int part, const char* materialName, bool enable, float power) {
  if (!CheckModelInstanceIndex(part)) {
    TraceError("CGraphicThingInstance::SetSpecularInfo(ePart(%d)<uPartCount(%d)) - ePart OUT OF RANGE", part,
               GetModelInstanceCount());
    return;
  }
  if (!m_LODControllerVector[part]) {
    TraceError("CGraphicThingInstance::SetSpecularInfo(ePart(%d)) - ePart Data is NULL", part);
    return;
  }
  m_LODControllerVector[part]->SetSpecularInfo(materialName, enable, power);
}

// ---- motions

void CGraphicThingInstance::RegisterMotionThing(uint32_t key, CGraphicThing* thing) {
  // The first thing registered under a key stays; a later one with the same key is ignored.
  if (m_roMotionThingMap.count(key)) return;
  m_roMotionThingMap.emplace(key, CGraphicThing::TRef(thing));
}

bool CGraphicThingInstance::CheckMotionThingIndex(uint32_t key) const {
  return m_roMotionThingMap.count(key) != 0;
}

// True means only that the key is registered. The thing itself can be null, which is why SetMotion
// and ChangeMotion test both.
bool CGraphicThingInstance::GetMotionThingPointer(uint32_t key, CGraphicThing** thing) const {
  const auto found = m_roMotionThingMap.find(key);
  if (found == m_roMotionThingMap.end()) return false;
  *thing = found->second.GetPointer();
  return true;
}

bool CGraphicThingInstance::SetMotion(uint32_t key, float blendTime, int loopCount, float speedRatio) {
  CGraphicThing* thing = nullptr;
  // Everything is checked before any part is touched, so on false all parts keep the motion they
  // had.
  if (!GetMotionThingPointer(key, &thing) || !thing || !thing->CheckMotionIndex(0)) return false;
  const CGrannyMotion* motion = thing->GetMotionPointer(0);
  // The parts all receive the same motion with the same blend time, which keeps them in step;
  // empty parts are skipped.
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->SetMotionPointer(motion, blendTime, loopCount, speedRatio);
  return true;
}

bool CGraphicThingInstance::ChangeMotion(uint32_t key, int loopCount, float speed) {
  CGraphicThing* thing = nullptr;
  if (!GetMotionThingPointer(key, &thing) || !thing || !thing->CheckMotionIndex(0)) return false;
  const CGrannyMotion* motion = thing->GetMotionPointer(0);
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->ChangeMotionPointer(motion, loopCount, speed);
  return true;
}

void CGraphicThingInstance::SetMotionAtEnd() {
  // Empty parts need no test here because the controller's own method checks for a current
  // instance.
  for (CGrannyLODController* controller : m_LODControllerVector) controller->SetMotionAtEnd();
}

// ---- clock

void CGraphicThingInstance::__SetLocalTime(float seconds) {
  // The old time is kept before it is overwritten, so the pair spans the jump just as it spans a
  // frame after OnUpdate.
  m_fLastLocalTime = m_fLocalTime;
  m_fLocalTime = seconds;
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->SetLocalTime(seconds);
}

// ---- transforms and bones

bool CGraphicThingInstance::GetBoneMatrix(int part, int bone, D3DXMATRIX** matrix) const {
  // The output is nulled before the part is looked up, so a failed call leaves null and no stale
  // pointer. On success it points to a matrix reached through the current level's instance, not to
  // a copy, and should not be kept across a level switch or a rebuild of the part.
  if (!matrix) return false;
  *matrix = nullptr;
  CGrannyLODController* controller = GetLODControllerPointer(part);
  if (!controller || !controller->isModelInstance()) return false;
  *matrix = const_cast<D3DXMATRIX*>(controller->GetModelInstance()->GetBoneMatrixPointer(bone));
  return *matrix != nullptr;
}

bool CGraphicThingInstance::GetCompositeBoneMatrix(int part, int bone, D3DXMATRIX** matrix) const {
  if (!matrix) return false;
  *matrix = nullptr;
  CGrannyLODController* controller = GetLODControllerPointer(part);
  if (!controller || !controller->isModelInstance()) return false;
  *matrix = const_cast<D3DXMATRIX*>(controller->GetModelInstance()->GetCompositeBoneMatrixPointer(bone));
  return *matrix != nullptr;
}

void CGraphicThingInstance::UpdateTransform(D3DXMATRIX* matrix, float seconds, int part) {
  CGrannyLODController* controller = GetLODControllerPointer(part);
  if (controller && controller->isModelInstance())
    controller->GetModelInstance()->UpdateTransform(matrix, seconds);
}

// Builds the accessory's own world matrix, scaled about a point taken from the body's spine bone.
// If the bone is missing, the last accessory scale matrix is used again, but rotation and position
// are still brought up to date.
void CGraphicThingInstance::RecalcAccePositionMatrixFromBoneMatrix() {
  if (m_LODControllerVector.empty()) return;
  CGrannyLODController* body = m_LODControllerVector[0];
  if (!body->isModelInstance()) return;
  int bone = 0;
  const D3DXMATRIX* boneMatrix = nullptr;
  if (body->GetModelInstance()->GetBoneIndexByName("Bip01 Spine2", &bone))
    boneMatrix = body->GetModelInstance()->GetBoneMatrixPointer(bone);
  if (boneMatrix) {
    // With the flag set the scaling centre is the bone itself; otherwise it is moved by -18 in x
    // and fixed at -40 in y. A bone at (5, 3, 120) then gives (-13, -40, 120).
    const D3DXVECTOR3 centre = m_bAcceCenter ? D3DXVECTOR3(boneMatrix->_41, boneMatrix->_42, boneMatrix->_43)
                                             : D3DXVECTOR3(boneMatrix->_41 - 18.0f, -40.0f, boneMatrix->_43);
    // An all-zero quaternion yields the identity matrix in the quaternion formula, so scaling runs
    // along the unrotated axes. The null arguments below leave out rotation and translation.
    const D3DXQUATERNION noRotation(0.0f, 0.0f, 0.0f, 0.0f);
    D3DXMatrixTransformation(&m_matAcceScale, &centre, &noRotation, &m_v3AcceScale, nullptr, nullptr,
                             nullptr);
  }
  // With row vectors the left matrix acts first: object scale, accessory scale, then rotation. The
  // position is added to the translation row afterwards so that none of them alters it.
  D3DXMatrixMultiply(&m_matAcceWorld, &m_matScale, &m_matAcceScale);
  D3DXMatrixMultiply(&m_matAcceWorld, &m_matAcceWorld, &m_mRotation);
  m_matAcceWorld._41 += m_v3Position.x;
  m_matAcceWorld._42 += m_v3Position.y;
  m_matAcceWorld._43 += m_v3Position.z;
}

// ---- per frame

void CGraphicThingInstance::UpdateLODLevel() {
  const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  if (!camera) {
    TraceError("CGraphicThingInstance::UpdateLODLevel - GetCurrentCamera() == NULL");
    return;
  }
  const D3DXVECTOR3& target = camera->GetTarget();
  const D3DXVECTOR3& eye = camera->GetEye();
  // Height is left out of the target distance, so an object straight above or below the target
  // still counts as near. The eye distance below uses all three axes.
  const float tx = m_v3Position.x - target.x, ty = m_v3Position.y - target.y;
  const float targetDistance = std::sqrt(tx * tx + ty * ty);
  const D3DXVECTOR3 toEye = m_v3Position - eye;
  const float eyeDistance = D3DXVec3Length(&toEye);
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->UpdateLODLevel(targetDistance, eyeDistance);
}

void CGraphicThingInstance::OnUpdate() {
  // Levels are chosen before the clock moves, so this frame's time step goes to the instance that
  // will be drawn.
  UpdateLODLevel();
  const float elapsed = CTimer::Instance().GetElapsedSecond() * m_fSpeedFactor;
  float step;
  // A pending delay uses up time before the animation moves. With a delay of 0.05 and frames of
  // 0.03, the first frame gives a step of 0 and leaves 0.02; the second gives a step of 0.01 and
  // ends the delay. The delay runs in time already scaled by the speed factor.
  if (m_fDelay > elapsed) {
    m_fDelay -= elapsed;
    step = 0.0f;
  } else {
    step = elapsed - m_fDelay;
    m_fDelay = 0.0f;
  }
  m_fSecondElapsed = step;
  m_fLastLocalTime = m_fLocalTime;
  m_fLocalTime += step;
  // A running average that moves a quarter of the way to each new step: from 0.03, a step of 0.05
  // gives 0.035.
  m_fAverageSecondElapsed += (step - m_fAverageSecondElapsed) * 0.25f;
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->UpdateTime(step);
}

// Shared walk of the three deform passes: it opens the gate for drawing and hands each filled part
// its matrix. Parts go in index order, so the body is posed before any higher part that reads its
// bones.
template <typename Step>
void CGraphicThingInstance::DeformParts(Step step) {
  m_bDeformed = 1;
  for (size_t part = 0; part < m_LODControllerVector.size(); ++part) {
    CGrannyLODController* controller = m_LODControllerVector[part];
    if (!controller->isModelInstance()) continue;
    if (part == kAccessoryPart) {
      // Recomputed on each pass, because the matrix depends on the spine bone's current pose as
      // well as on the object's transform.
      RecalcAccePositionMatrixFromBoneMatrix();
      step(controller, &m_matAcceWorld);
    } else {
      step(controller, &m_worldMatrix);
    }
  }
}

void CGraphicThingInstance::OnDeform() {
  DeformParts([](CGrannyLODController* c, const D3DXMATRIX* m) { c->Deform(m); });
}

void CGraphicThingInstance::DeformAll() {
  DeformParts([](CGrannyLODController* c, const D3DXMATRIX* m) { c->DeformAll(m); });
}

void CGraphicThingInstance::DeformNoSkin() {
  DeformParts([](CGrannyLODController* c, const D3DXMATRIX* m) { c->DeformNoSkin(m); });
}

void CGraphicThingInstance::RenderWithOneTexture() {
  // Nothing is drawn before a first deform pass, as the parts have not yet been posed for this
  // object.
  if (!m_bDeformed) return;
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->RenderWithOneTexture();
}

void CGraphicThingInstance::BlendRenderWithOneTexture() {
  if (!m_bDeformed) return;
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->BlendRenderWithOneTexture();
}

void CGraphicThingInstance::OnRender() {
  RenderWithOneTexture();
}

void CGraphicThingInstance::OnBlendRender() {
  BlendRenderWithOneTexture();
}

void CGraphicThingInstance::OnRenderToShadowMap() {
  if (!m_bDeformed) return;
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->RenderToShadowMap();
}

void CGraphicThingInstance::OnRenderShadow() {
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->RenderShadow();
}

void CGraphicThingInstance::OnRenderPCBlocker() {
  for (CGrannyLODController* controller : m_LODControllerVector)
    if (controller->isModelInstance()) controller->RenderWithOneTexture();
}

// ---- queries

void CGraphicThingInstance::BuildBoundingSphere() {
  // Measures the body alone. A box from (-30, -40, 0) to (30, 40, 240) has a diagonal of 260,
  // giving centre (0, 0, 120) and radius 130 + 50 = 180. Without a body the inverted box gives
  // centre 0 and a radius of about 173255.
  D3DXVECTOR3 low = kEmptyMin, high = kEmptyMax;
  if (!m_LODControllerVector.empty() && m_LODControllerVector[0]->isModelInstance())
    m_LODControllerVector[0]->GetBoundBox(&low, &high);
  m_v3Center = (low + high) * 0.5f;
  const D3DXVECTOR3 span = high - low;
  m_fRadius = D3DXVec3Length(&span) * 0.5f + 50.0f;
}

bool CGraphicThingInstance::GetBoundingSphere(D3DXVECTOR3& centre, float& radius) {
  // Measured once and then kept: later calls reuse the radius until BuildBoundingSphere runs again
  // or OnInitialize resets it. The centre follows the world matrix, so Transform has to run after
  // a move for culling to see it.
  if (m_fRadius <= 0.0f) BuildBoundingSphere();
  radius = m_fRadius;
  D3DXVec3TransformCoord(&centre, &m_v3Center, &m_worldMatrix);
  return true;
}

bool CGraphicThingInstance::GetBoundBox(int part, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const {
  *minimum = kEmptyMin;
  *maximum = kEmptyMax;
  // On false the caller is left with the inverted empty box, which can still be merged with others
  // without effect.
  CGrannyLODController* controller = GetLODControllerPointer(part);
  if (!controller || !controller->isModelInstance()) return false;
  controller->GetBoundBox(minimum, maximum);
  return true;
}

void CGraphicThingInstance::GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const {
  *minimum = kEmptyMin;
  *maximum = kEmptyMax;
  for (CGrannyLODController* controller : m_LODControllerVector) {
    if (!controller->isModelInstance()) continue;
    // A model instance starts its box afresh: the union is taken here.
    D3DXVECTOR3 low = kEmptyMin, high = kEmptyMax;
    controller->GetBoundBox(&low, &high);
    D3DXVec3Minimize(minimum, minimum, &low);
    D3DXVec3Maximize(maximum, maximum, &high);
  }
}

float CGraphicThingInstance::GetHeight() const {
  D3DXVECTOR3 low, high;
  // Without a body the height is 0, and the inverted box, whose difference would read as 200000,
  // is not used.
  if (!GetBoundBox(0, &low, &high)) return 0.0f;
  return std::fabs(high.z - low.z);
}

bool CGraphicThingInstance::HaveBlendThing() const {
  for (CGrannyLODController* controller : m_LODControllerVector) {
    if (!controller->isModelInstance()) continue;
    // Looks at the meshes of the level in use only, so the answer can change with a level switch.
    const CGrannyModel* model = controller->GetModelInstance()->GetModel();
    if (!model) continue;
    for (int mesh = 0; mesh < model->GetMeshCount(); ++mesh)
      if (model->GetMeshPointer(mesh)->IsBlend()) return true;
  }
  return false;
}

bool CGraphicThingInstance::Intersect(float* u, float* v, float* t) {
  // The hit test covers only the body, and a hidden object or one not yet deformed cannot be hit.
  if (!isShow() || !m_bDeformed || m_LODControllerVector.empty()) return false;
  return m_LODControllerVector[0]->Intersect(&m_worldMatrix, u, v, t);
}

bool CGraphicThingInstance::Picking(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& x,
                                    float& y) const {
  return m_pHeightAttributeInstance && m_pHeightAttributeInstance->Picking(origin, direction, x, y);
}

void CGraphicThingInstance::OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) {
  // Each shape gets its own collision instance, built with the world matrix as it stands, so
  // Transform has to come first.
  for (const CStaticCollisionData& shape : *shapes) AddCollision(&shape, &m_worldMatrix);
}

void CGraphicThingInstance::OnUpdateHeighInstance(CAttributeInstance* instance) {
  SetHeightInstance(instance);
}

bool CGraphicThingInstance::OnGetObjectHeight(float x, float y, float* height) {
  // False without a height instance, in which case the height is not written here.
  return m_pHeightAttributeInstance && m_pHeightAttributeInstance->GetHeight(x, y, height);
}

// Fills the base's bounding-box cache: the model box over all parts, its eight corners in the
// world, and the axis-aligned box around them. The cache does not follow the object, so this has
// to run again after a change of transform or pose.
void CGraphicThingInstance::CalculateBBox() {
  GetBoundBox(&m_v3BBoxMin, &m_v3BBoxMax);
  const D3DXVECTOR3& a = m_v3BBoxMin;
  const D3DXVECTOR3& b = m_v3BBoxMax;
  const D3DXVECTOR4 corners[8] = {{a.x, a.y, a.z, 1.0f}, {a.x, b.y, a.z, 1.0f}, {b.x, a.y, a.z, 1.0f},
                                  {b.x, b.y, a.z, 1.0f}, {a.x, a.y, b.z, 1.0f}, {a.x, b.y, b.z, 1.0f},
                                  {b.x, a.y, b.z, 1.0f}, {b.x, b.y, b.z, 1.0f}};
  // All eight corners are needed, not just the two ends. A 10 x 10 square turned by 45 degrees
  // about its corner at 0 sends its ends to x = 0 both times, while the other two corners reach x
  // = -7.1 and 7.1.
  for (int i = 0; i < 8; ++i) D3DXVec4Transform(&m_v4TBBox[i], &corners[i], &m_worldMatrix);
  // Starting from a real corner avoids artificial limits, so the box is right wherever the object
  // stands.
  m_v3TBBoxMin = m_v3TBBoxMax = D3DXVECTOR3(m_v4TBBox[0].x, m_v4TBBox[0].y, m_v4TBBox[0].z);
  for (const D3DXVECTOR4& c : m_v4TBBox) {
    m_v3TBBoxMin = D3DXVECTOR3(std::min(m_v3TBBoxMin.x, c.x), std::min(m_v3TBBoxMin.y, c.y),
                               std::min(m_v3TBBoxMin.z, c.z));
    m_v3TBBoxMax = D3DXVECTOR3(std::max(m_v3TBBoxMax.x, c.x), std::max(m_v3TBBoxMax.y, c.y),
                               std::max(m_v3TBBoxMax.z, c.z));
  }
}

bool CGraphicThingInstance::GetBoundingAABB(D3DXVECTOR3& minimum, D3DXVECTOR3& maximum) {
  // Returns the body's box as measured, without applying the world matrix. The result is always
  // true; with no body the caller receives the inverted empty box.
  D3DXVECTOR3 low = kEmptyMin, high = kEmptyMax;
  if (!m_LODControllerVector.empty() && m_LODControllerVector[0]->isModelInstance())
    m_LODControllerVector[0]->GetBoundBox(&low, &high);
  m_v3Min = low;
  m_v3Max = high;
  m_v3Center = (low + high) * 0.5f;
  minimum = low;
  maximum = high;
  return true;
}
