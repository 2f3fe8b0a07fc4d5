/*
 * Keeps the levels of detail of one part as a deque of model instances, picks the current one from
 * the camera distances and forwards motion, deform and draw calls to it. AddModel builds the
 * levels, the first one added becoming current; UpdateLODLevel later switches through
 * SetCurrentModelInstance, which carries the motion over and re-links the attached controllers.
 * Skinning buffers come from lists shared by all controllers, one per size class, and go back when
 * a controller outgrows its buffer or dies. Parent and child controllers point at each other
 * without owning, so Clear has to undo both directions.
 */
#include "GrannyLODController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "GraphicThing.h"
#include "NerimTrace.h"

namespace {

constexpr int kClassVertices = 500;
constexpr int kClassCount = 9;  // 500 .. 4500 vertices
constexpr DWORD kDeformFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr float kNearTarget = 500.0f;
constexpr float kSmallModelLimit = 5000.0f;
constexpr float kLargeModelLimit = 25000.0f;

std::vector<CGraphicVertexBuffer*> gs_vbs[kClassCount];
CGraphicVertexBuffer gs_emptyVB;  // models without deformable vertices; never pooled

// Returns the buffer object even when Create fails, so callers get no null to test for. The
// failure is only logged, with the seconds passed since the first one.
CGraphicVertexBuffer* NewDeformBuffer(int vertexCount, int wanted) {
  static time_t s_firstFailure = 0;
  CGraphicVertexBuffer* buffer = new CGraphicVertexBuffer;
  if (!buffer->Create(vertexCount, kDeformFvf, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT)) {
    if (!s_firstFailure) s_firstFailure = std::time(nullptr);
    TraceError("NEW_ERROR %8d: %d(%d)", static_cast<int>(std::time(nullptr) - s_firstFailure), vertexCount,
               wanted);
  }
  return buffer;
}

void ReserveSharedVertexBuffers(int sizeClass, int count) {
  for (int i = 0; i < count; ++i)
    gs_vbs[sizeClass].push_back(
        NewDeformBuffer((sizeClass + 1) * kClassVertices, (sizeClass + 1) * kClassVertices));
}

void FreeDeformVertexBuffer(CGraphicVertexBuffer* buffer) {
  if (!buffer || buffer == &gs_emptyVB) return;
  // Subtracting 1 keeps a full class size in its own class: 500 vertices give 0, 1000 give 1 and
  // 4500 give 8. A buffer of 5000 gives 9, which has no list, so it is destroyed instead of
  // pooled.
  const int sizeClass = (static_cast<int>(buffer->GetVertexCount()) - 1) / kClassVertices;
  if (sizeClass < 0 || sizeClass >= kClassCount) {
    buffer->Destroy();
    delete buffer;
    return;
  }
  gs_vbs[sizeClass].push_back(buffer);
}

float MinMax(float low, float value, float high) {
  return std::min(std::max(low, value), high);
}

}  // namespace

bool CGrannyLODController::ms_isMinLODModeEnable = false;

// Classes 4 and 6 to 8 start empty. Their lists fill only when controllers hand back buffers that
// ReserveSharedDeformBuffer had to create.
void GrannyCreateSharedDeformBuffer() {
  ReserveSharedVertexBuffers(0, 40);
  ReserveSharedVertexBuffers(1, 20);
  ReserveSharedVertexBuffers(2, 20);
  ReserveSharedVertexBuffers(3, 40);
  ReserveSharedVertexBuffers(5, 20);
}

// Reaches just the buffers lying in the lists. One held by a controller returns to its list when
// that controller dies, so the controllers have to be gone before this runs.
void GrannyDestroySharedDeformBuffer() {
  for (std::vector<CGraphicVertexBuffer*>& list : gs_vbs) {
    for (CGraphicVertexBuffer* buffer : list) {
      buffer->Destroy();
      delete buffer;
    }
    list.clear();
  }
}

size_t GrannySharedDeformBufferCount(int sizeClass) {
  return sizeClass >= 0 && sizeClass < kClassCount ? gs_vbs[sizeClass].size() : 0;
}

CGrannyLODController::CGrannyLODController() = default;

CGrannyLODController::~CGrannyLODController() {
  // Clear leaves the buffer with the controller for its next models, so the destructor has to give
  // it back itself.
  FreeDeformVertexBuffer(m_pkSharedDeformableVertexBuffer);
  m_pkSharedDeformableVertexBuffer = nullptr;
  Clear();
}

void CGrannyLODController::Clear() {
  // Has to run before the current instance is nulled: DetachModelInstance returns at once for a
  // child without one, and the parent would keep its entry for this controller.
  if (m_pParentController) m_pParentController->DetachModelInstance(this);
  m_pCurrentModelInstance = nullptr;
  m_pParentController = nullptr;
  // The instances go before their things are released, since a thing's models can be destroyed
  // with its last reference.
  for (CGrannyModelInstance* instance : m_que_pkModelInst) CGrannyModelInstance::Delete(instance);
  m_que_pkModelInst.clear();
  for (CGraphicThing* thing : m_que_pkThing) thing->Release();
  m_que_pkThing.clear();
  // The children's instances hang from bones of the instances just deleted: every level of theirs
  // lets go, not only the current one, which a later level switch would otherwise bring back.
  for (SAttachingModelData& attached : m_AttachedModelDataVector) {
    attached.pkLODController->SetParentOnEveryLevel(nullptr, nullptr);
    attached.pkLODController->m_pParentController = nullptr;
  }
  m_AttachedModelDataVector.clear();
}

void CGrannyLODController::ReserveSharedDeformBuffer(int vertexCount) {
  CGraphicVertexBuffer*& held = m_pkSharedDeformableVertexBuffer;
  // The buffer only grows: a level that needs fewer vertices than an earlier one uses the buffer
  // already held.
  if (held && static_cast<int>(held->GetVertexCount()) >= vertexCount) return;
  CGraphicVertexBuffer* old = held;
  if (!old && vertexCount == 0) {
    held = &gs_emptyVB;
    return;
  }
  const int sizeClass = (std::max(vertexCount, 1) - 1) / kClassVertices;
  // The size test must stay first: 4501 vertices give class 9, past the end of gs_vbs. Such a
  // buffer is created with 5000 vertices, rounded up like the others. A need of 1200 gives class
  // 2, so a pooled buffer of 1500 is taken if there is one.
  if (vertexCount > kClassCount * kClassVertices || gs_vbs[sizeClass].empty()) {
    held = NewDeformBuffer((sizeClass + 1) * kClassVertices, vertexCount);
  } else {
    held = gs_vbs[sizeClass].back();
    gs_vbs[sizeClass].pop_back();
  }
  // The levels added earlier skin into the old buffer: they move to the new one before it goes back.
  for (CGrannyModelInstance* instance : m_que_pkModelInst) instance->SetSharedDeformBuffer(held);
  FreeDeformVertexBuffer(old);
}

void CGrannyLODController::AddModel(CGraphicThing* thing, int modelIndex,
                                    CGrannyLODController* skeletonController) {
  if (!thing) return;
  // The part that lends its skeleton must be filled first; otherwise no level is added here and
  // nothing is logged.
  if (skeletonController && skeletonController->m_que_pkModelInst.empty()) return;
  thing->AddReference();
  if (modelIndex < 0 || modelIndex >= thing->GetModelCount()) {
    thing->Release();
    return;
  }
  CGrannyModel* model = thing->GetModelPointer(modelIndex);
  CGrannyModelInstance* instance = CGrannyModelInstance::New();
  ReserveSharedDeformBuffer(model->GetDeformVertexCount());
  // The skeleton controller passes the address of its current pointer, not the instance itself, so
  // that a level switch over there shows through it.
  instance->SetLinkedModelPointer(
      model, m_pkSharedDeformableVertexBuffer,
      skeletonController ? &skeletonController->m_pCurrentModelInstance : nullptr);

  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  instance->DeformNoSkin(&identity);
  // The first level sets the switching range of the whole part. A box of 120 x 80 x 180 has a
  // largest side of 180, below 500, so the limit is 5000; with a side of 700 it would be 25000.
  if (!m_pCurrentModelInstance) {
    m_pCurrentModelInstance = instance;
    D3DXVECTOR3 low(100000.0f, 100000.0f, 100000.0f), high(-100000.0f, -100000.0f, -100000.0f);
    instance->GetBoundBox(&low, &high);
    const float extent =
        std::max({std::fabs(high.x - low.x), std::fabs(high.y - low.y), std::fabs(high.z - low.z), 0.0f});
    m_fLODLimit = extent < 500.0f ? kSmallModelLimit : kLargeModelLimit;
  }
  // The reference stays while the instance lives.
  m_que_pkModelInst.push_front(instance);
  // Adding at the front leaves the first, full-detail level at the back, where UpdateLODLevel
  // expects it.
  m_que_pkThing.push_front(thing);
}

void CGrannyLODController::ForgetAttachment(CGrannyLODController* child) {
  m_AttachedModelDataVector.erase(
      std::remove_if(m_AttachedModelDataVector.begin(), m_AttachedModelDataVector.end(),
                     [child](const SAttachingModelData& data) { return data.pkLODController == child; }),
      m_AttachedModelDataVector.end());
}

void CGrannyLODController::SetParentOnEveryLevel(const CGrannyModelInstance* parent, const char* boneName) {
  for (CGrannyModelInstance* instance : m_que_pkModelInst) {
    // Without a parent the bone name is not read, so callers that detach pass null for both.
    if (parent)
      instance->SetParentModelInstance(parent, boneName);
    else
      instance->SetParentModelInstance(nullptr, 0);
  }
}

void CGrannyLODController::AttachModelInstance(CGrannyLODController* child, const char* boneName) {
  if (!child->m_pCurrentModelInstance) return;
  // With no current instance here the pair is only recorded; the bones are linked when
  // RefreshAttachedModelInstance next runs.
  if (m_pCurrentModelInstance) {
    child->SetParentOnEveryLevel(m_pCurrentModelInstance, boneName);
    if (!child->m_pCurrentModelInstance) return;
  }
  child->m_pParentController = this;
  // Dropping an earlier entry keeps one per child, so attaching again at another bone replaces the
  // old bone.
  ForgetAttachment(child);
  m_AttachedModelDataVector.push_back({child, boneName ? boneName : ""});
}

void CGrannyLODController::DetachModelInstance(CGrannyLODController* child) {
  if (!child->m_pCurrentModelInstance) return;
  if (m_pCurrentModelInstance) child->SetParentOnEveryLevel(nullptr, nullptr);
  ForgetAttachment(child);
  child->m_pParentController = nullptr;
}

void CGrannyLODController::UpdateLODLevel(float targetDistance, float eyeDistance) {
  const size_t count = m_que_pkModelInst.size();
  if (count < 2) return;
  if (targetDistance <= kNearTarget) {
    m_dwUpdateRate = CGrannyModelInstance::kMaxUpdateFrequency;
    if (m_pCurrentModelInstance != m_que_pkModelInst.back())
      SetCurrentModelInstance(m_que_pkModelInst.back());
    return;
  }
  const float left = MinMax(0.0f, m_fLODLimit - eyeDistance, m_fLODLimit);
  // The rate falls from 120 at the eye to 30 at the limit, cut to steps of 10. With a limit of
  // 5000 and the eye 3000 away, left is 2000, 2000 * 90 / 5000 + 30 is 66, and the rate becomes
  // 60.
  const int rate = m_fLODLimit > 0.0f ? static_cast<int>(left * 90.0f / m_fLODLimit + 30.0f) : 30;
  m_dwUpdateRate = static_cast<unsigned>(rate / 10 * 10);

  const int last = static_cast<int>(count) - 1;
  int level;
  if (m_fLODLimit <= kSmallModelLimit) {
    // Small models step down at fixed distances. With four levels and the eye at 1800 the band is
    // 2 and the level 3 - 2 = 1; with two levels the band is cut to 1, giving level 0.
    const int band = eyeDistance < 500.0f ? 0 : eyeDistance < 1500.0f ? 1 : eyeDistance < 2500.0f ? 2 : 3;
    level = last - std::min(last, band);
  } else {
    // Large models divide the limit evenly. With 25000 and three levels, an eye at 10000 leaves
    // 15000, and 15000 / 8333 gives level 1. At distance 0 the result is 3, which the clamp below
    // brings back to 2.
    level = static_cast<int>(left / (m_fLODLimit / static_cast<float>(count)));
  }
  if (ms_isMinLODModeEnable) level = 0;
  level = std::min(level, last);
  m_bLODLevel = static_cast<unsigned char>(level);
  if (m_pCurrentModelInstance != m_que_pkModelInst[level]) SetCurrentModelInstance(m_que_pkModelInst[level]);
}

void CGrannyLODController::SetCurrentModelInstance(CGrannyModelInstance* instance) {
  // The motion is copied while the old level is still the current one; after the next line its
  // pointer would be lost. A current instance must therefore exist.
  instance->CopyMotion(m_pCurrentModelInstance, true);
  m_pCurrentModelInstance = instance;
  RefreshAttachedModelInstance();
  if (m_pParentController && m_pParentController->m_pCurrentModelInstance)
    m_pParentController->RefreshAttachedModelInstance();
}

void CGrannyLODController::RefreshAttachedModelInstance() {
  if (!m_pCurrentModelInstance) return;
  for (size_t i = 0; i < m_AttachedModelDataVector.size(); ++i) {
    const SAttachingModelData& data = m_AttachedModelDataVector[i];
    if (data.pkLODController->m_pCurrentModelInstance)
      data.pkLODController->SetParentOnEveryLevel(m_pCurrentModelInstance, data.strBoneName.c_str());
    else
      TraceError(
          "CGrannyLODController::RefreshAttachedModelInstance : "
          "m_AttachedModelDataVector[%d]->pkLODController->GetModelIntance()==NULL",
          static_cast<int>(i));
  }
}

// Like most of the forwards below, this uses the current instance unchecked, while SetMotionAtEnd,
// GetBoundBox and Intersect accept a controller without one.
void CGrannyLODController::UpdateTime(float seconds) {
  m_pCurrentModelInstance->Update(m_dwUpdateRate);
  m_pCurrentModelInstance->UpdateLocalTime(seconds);
}

void CGrannyLODController::SetLocalTime(float seconds) {
  m_pCurrentModelInstance->SetLocalTime(seconds);
}

void CGrannyLODController::ResetLocalTime() {
  m_pCurrentModelInstance->ResetLocalTime();
}

void CGrannyLODController::SetMotionPointer(const CGrannyMotion* motion, float blendTime, int loopCount,
                                            float speedRatio) {
  m_pCurrentModelInstance->SetMotionPointer(motion, blendTime, loopCount, speedRatio);
}

void CGrannyLODController::ChangeMotionPointer(const CGrannyMotion* motion, int loopCount, float speed) {
  m_pCurrentModelInstance->ChangeMotionPointer(motion, loopCount, speed);
}

void CGrannyLODController::SetMotionAtEnd() {
  if (m_pCurrentModelInstance) m_pCurrentModelInstance->SetMotionAtEnd();
}

void CGrannyLODController::GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) {
  if (m_pCurrentModelInstance) m_pCurrentModelInstance->GetBoundBox(minimum, maximum);
}

bool CGrannyLODController::Intersect(const D3DXMATRIX* matrix, float* u, float* v, float* t) {
  return m_pCurrentModelInstance && m_pCurrentModelInstance->Intersect(matrix, u, v, t);
}

void CGrannyLODController::Deform(const D3DXMATRIX* world) {
  m_pCurrentModelInstance->Deform(world);
}

void CGrannyLODController::DeformNoSkin(const D3DXMATRIX* world) {
  m_pCurrentModelInstance->DeformNoSkin(world);
}

void CGrannyLODController::DeformAll(const D3DXMATRIX* world) {
  // The levels share one skinning buffer, so a later level writes over an earlier one, and the
  // full-detail level at the back comes last.
  for (CGrannyModelInstance* instance : m_que_pkModelInst) instance->Deform(world);
}

void CGrannyLODController::RenderWithOneTexture() {
  m_pCurrentModelInstance->RenderWithOneTexture();
}

void CGrannyLODController::BlendRenderWithOneTexture() {
  m_pCurrentModelInstance->BlendRenderWithOneTexture();
}

void CGrannyLODController::RenderToShadowMap() {
  m_pCurrentModelInstance->RenderWithoutTexture();
}

void CGrannyLODController::RenderShadow() {
  m_pCurrentModelInstance->RenderWithOneTexture();
}

// Setting every level keeps the image across a level switch. Levels added afterwards do not
// receive it, so the models have to be in place first.
void CGrannyLODController::SetMaterialImagePointer(const char* materialName, CGraphicImage* image) {
  for (CGrannyModelInstance* instance : m_que_pkModelInst)
    instance->SetMaterialImagePointer(materialName, image);
}

void CGrannyLODController::SetMaterialData(const char* materialName, const SMaterialData& data) {
  for (CGrannyModelInstance* instance : m_que_pkModelInst) instance->SetMaterialData(materialName, data);
}

void CGrannyLODController::SetSpecularInfo(const char* materialName, bool enable, float power) {
  for (CGrannyModelInstance* instance : m_que_pkModelInst)
    instance->SetSpecularInfo(materialName, enable, power);
}
