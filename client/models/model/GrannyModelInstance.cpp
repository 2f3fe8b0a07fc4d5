/*
 * Ties an instance to a shared model, poses its skeleton, skins its deformable vertices, and
 * answers bone, box and pick queries from the resulting pose. Setting a model takes a reference
 * and builds one binding and one matrix per mesh; Clear gives them back. Deform and DeformNoSkin
 * refresh the pose and the mesh matrices, and the queries read whatever pose was computed last. An
 * instance that follows a skeleton owner has no world pose of its own, so the owner must be posed
 * first for both to match.
 */
#include "GrannyModelInstance.h"

#include <algorithm>
#include <cstring>

#include "NerimTrace.h"

CDynamicPool<CGrannyModelInstance> CGrannyModelInstance::ms_kPool;
// Scratch space shared by the instances: it is filled and consumed within one sampling call in
// __UpdatePose, so nothing may rely on its contents afterwards.
CGrannyLocalPose CGrannyModelInstance::ms_kLocalPose;

namespace {

// Reinterprets the 16 floats in place without copying. Null stays null, which lets the bone
// queries hand a missing bone straight to their caller.
const D3DXMATRIX* AsMatrix(const float* m) {
  return reinterpret_cast<const D3DXMATRIX*>(m);
}

const float* AsFloats(const D3DXMATRIX* m) {
  return reinterpret_cast<const float*>(m);
}

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

}  // namespace

CGrannyLocalPose::~CGrannyLocalPose() {
  if (m_pgrnLocalPose) GrannyFreeLocalPose(m_pgrnLocalPose);
}

// The pose only grows: requests for 40, 60 and then 50 bones allocate at 40, reallocate at 60 and
// reuse the 60. Growing frees the old pose, so a pointer from an earlier call must not be kept.
granny_local_pose* CGrannyLocalPose::Get(int boneCount) {
  if (!m_pgrnLocalPose || m_boneCount < boneCount) {
    if (m_pgrnLocalPose) GrannyFreeLocalPose(m_pgrnLocalPose);
    // A skeleton without bones still gets a pose with room for one.
    m_boneCount = std::max(boneCount, 1);
    m_pgrnLocalPose = GrannyNewLocalPose(m_boneCount);
  }
  return m_pgrnLocalPose;
}

// ---- life cycle --------------------------------------------------------------------------------

CGrannyModelInstance* CGrannyModelInstance::New() {
  return ms_kPool.Alloc();
}

void CGrannyModelInstance::Delete(CGrannyModelInstance* instance) {
  if (!instance) return;
  // The model reference, bindings and poses are given up here, so the instance goes back to the
  // pool empty.
  instance->Clear();
  ms_kPool.Free(instance);
}

void CGrannyModelInstance::DestroySystem() {
  ms_kPool.Destroy();
}

CGrannyModelInstance::CGrannyModelInstance() = default;

CGrannyModelInstance::~CGrannyModelInstance() {
  Clear();
}

void CGrannyModelInstance::SetMainModelPointer(CGrannyModel* model,
                                               CGraphicVertexBuffer* sharedDeformBuffer) {
  // Without a slot to follow, the instance gets a world pose of its own.
  SetLinkedModelPointer(model, sharedDeformBuffer, nullptr);
}

void CGrannyModelInstance::SetLinkedModelPointer(CGrannyModel* model,
                                                 CGraphicVertexBuffer* sharedDeformBuffer,
                                                 CGrannyModelInstance** skeletonOwner) {
  // This also drops the bone attachment and the clock, so a parent must be set after the model,
  // not before. A null model just leaves the instance empty.
  Clear();
  if (!model) return;
  m_pModel = model;
  m_pModel->AddReference();

  // A shared buffer takes precedence. Otherwise the instance makes its own, only for a model with
  // skinned vertices, in the 32-byte format the skinning writes: 12 for position, 12 for normal
  // and 8 for one texture coordinate set.
  if (sharedDeformBuffer)
    m_pkSharedDeformableVertexBuffer = sharedDeformBuffer;
  else if (model->GetDeformVertexCount() > 0)
    m_kLocalDeformableVertexBuffer.Create(model->GetDeformVertexCount(),
                                          D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DUSAGE_DYNAMIC,
                                          D3DPOOL_DEFAULT);

  granny_model* grannyModel = model->GetGrannyModelPointer();
  m_pgrnModelInstance = GrannyInstantiateModel(grannyModel);
  const granny_skeleton* skeleton = grannyModel ? grannyModel->Skeleton : nullptr;

  // A slot that holds null or this very instance means no owner, so the same slot can be passed to
  // the owner and its followers alike.
  const CGrannyModelInstance* owner = skeletonOwner && *skeletonOwner != this ? *skeletonOwner : nullptr;
  // The slot is stored rather than the instance in it, so followers pick up a later change of
  // owner. Either the slot or an own pose is set, not both.
  if (owner)
    m_ppkSkeletonInst = skeletonOwner;
  else if (skeleton)
    m_pgrnWorldPoseReal = GrannyNewWorldPose(skeleton->BoneCount);

  // Bindings translate mesh bones into indices of the pose that will be read: the owner's skeleton
  // for a follower, else the model's own.
  const granny_skeleton* target = skeleton;
  if (owner && owner->m_pModel && owner->m_pModel->GetGrannyModelPointer())
    target = owner->m_pModel->GetGrannyModelPointer()->Skeleton;

  const int meshCount = model->GetMeshCount();
  m_vct_pgrnMeshBinding.reserve(meshCount);
  m_maxBoneIndex.reserve(meshCount);
  for (int i = 0; i < meshCount; ++i) {
    const granny_mesh* mesh = model->GetMeshPointer(i)->GetGrannyMeshPointer();
    granny_mesh_binding* binding = GrannyNewMeshBinding(mesh, skeleton, target);
    m_vct_pgrnMeshBinding.push_back(binding);
    const int32_t* bones = GrannyGetMeshBindingToBoneIndices(binding);
    // At least one index is read, since a rigid mesh uses the first even with no bone bindings
    // listed. Three bindings to bones 4, 17 and 9 record 17, which Deform checks against the pose.
    const int count = mesh && mesh->BoneBindingCount > 1 ? mesh->BoneBindingCount : 1;
    m_maxBoneIndex.push_back(bones ? *std::max_element(bones, bones + count) : 0);
  }
  // IsEmpty looks at this list, so a model without meshes counts as empty and is never posed.
  if (meshCount > 0) m_meshMatrices.assign(meshCount, Identity());
  ResetLocalTime();
  // The material setters change this palette, leaving the model's own entries to its other
  // instances.
  m_kMtrlPal.Copy(model->GetMaterialPalette());
}

void CGrannyModelInstance::Clear() {
  m_kMtrlPal.Clear();
  m_kLocalDeformableVertexBuffer.Destroy();
  m_pkSharedDeformableVertexBuffer = nullptr;
  // Bindings, model instance and pose were made from the model's Granny data, so they are freed
  // before the model reference is released. Every pointer is then reset, which makes a second
  // Clear harmless.
  for (granny_mesh_binding* binding : m_vct_pgrnMeshBinding) GrannyFreeMeshBinding(binding);
  m_vct_pgrnMeshBinding.clear();
  m_maxBoneIndex.clear();
  m_meshMatrices.clear();
  if (m_pgrnModelInstance) GrannyFreeModelInstance(m_pgrnModelInstance);
  m_pgrnModelInstance = nullptr;
  m_pgrnCtrl = nullptr;
  m_pgrnAni = nullptr;
  if (m_pgrnWorldPoseReal) GrannyFreeWorldPose(m_pgrnWorldPoseReal);
  m_pgrnWorldPoseReal = nullptr;
  if (m_pModel) m_pModel->Release();
  m_pModel = nullptr;
  m_pParentInstance = nullptr;
  m_iParentBoneIndex = 0;
  m_fLocalTime = 0.0f;
  m_fSecondsElapsed = 0.0f;
  m_dwOldUpdateFrame = 0;
  m_ppkSkeletonInst = nullptr;
}

bool CGrannyModelInstance::IsEmpty() const {
  return !m_pModel || m_meshMatrices.empty();
}

void CGrannyModelInstance::DestroyDeviceObjects() {
  m_kLocalDeformableVertexBuffer.Destroy();
  // The shared buffer is only forgotten, because the instance does not own it.
  m_pkSharedDeformableVertexBuffer = nullptr;
}

CGraphicVertexBuffer* CGrannyModelInstance::GetDeformBuffer() const {
  if (m_pkSharedDeformableVertexBuffer) return m_pkSharedDeformableVertexBuffer;
  // The instance's own buffer counts only once it has a device buffer, so callers need just a null
  // test.
  return m_kLocalDeformableVertexBuffer.GetD3DVertexBuffer()
             ? const_cast<CGraphicVertexBuffer*>(&m_kLocalDeformableVertexBuffer)
             : nullptr;
}

const D3DXMATRIX* CGrannyModelInstance::GetMeshMatrixPointer(int mesh) const {
  return mesh >= 0 && mesh < static_cast<int>(m_meshMatrices.size()) ? &m_meshMatrices[mesh] : nullptr;
}

// ---- skeleton and bones ------------------------------------------------------------------------

const CGrannyModelInstance* CGrannyModelInstance::__GetSkeletonOwner() const {
  // An own pose rules out following. The slot is read afresh each time and may hold null by now.
  if (m_pgrnWorldPoseReal || !m_ppkSkeletonInst) return nullptr;
  const CGrannyModelInstance* owner = *m_ppkSkeletonInst;
  return owner != this ? owner : nullptr;
}

granny_world_pose* CGrannyModelInstance::__GetWorldPosePtr() const {
  if (m_pgrnWorldPoseReal) return m_pgrnWorldPoseReal;
  const CGrannyModelInstance* owner = __GetSkeletonOwner();
  // An owner follows no one else's pose in turn: only its own counts.
  return owner ? owner->m_pgrnWorldPoseReal : nullptr;
}

bool CGrannyModelInstance::SetParentModelInstance(const CGrannyModelInstance* parent, const char* boneName) {
  int bone = 0;
  // On failure the previous attachment stays as it was.
  if (!parent || !parent->GetBoneIndexByName(boneName, &bone)) return false;
  m_pParentInstance = parent;
  m_iParentBoneIndex = bone;
  return true;
}

bool CGrannyModelInstance::SetParentModelInstance(const CGrannyModelInstance* parent, int boneIndex) {
  // The index is not checked here: one out of range later yields no parent matrix, and the pose is
  // then sampled unattached. A null parent detaches. No reference is taken, so the parent must
  // outlive the attachment.
  m_pParentInstance = parent;
  m_iParentBoneIndex = boneIndex;
  return true;
}

bool CGrannyModelInstance::GetBoneIndexByName(const char* boneName, int* boneIndex) const {
  const granny_model* model = m_pModel ? m_pModel->GetGrannyModelPointer() : nullptr;
  int32_t index = 0;
  if (!model || !GrannyFindBoneByName(model->Skeleton, boneName, &index)) return false;
  // Callers may pass null to ask only whether the bone exists; a failed search leaves the output
  // untouched.
  if (boneIndex) *boneIndex = index;
  return true;
}

const D3DXMATRIX* CGrannyModelInstance::GetBoneMatrixPointer(int boneIndex) const {
  // The world matrix places the bone itself, which suits attachments and bone boxes.
  return AsMatrix(GrannyGetWorldPose4x4(__GetWorldPosePtr(), boneIndex));
}

const D3DXMATRIX* CGrannyModelInstance::GetCompositeBoneMatrixPointer(int boneIndex) const {
  // The composite matrix also undoes the bind pose, so it carries mesh vertices directly to their
  // posed place.
  return AsMatrix(GrannyGetWorldPoseComposite4x4(__GetWorldPosePtr(), boneIndex));
}

int CGrannyModelInstance::GetVertexCount() const {
  return m_pModel ? m_pModel->GetVertexCount() : 0;
}

// ---- pose and skinning -------------------------------------------------------------------------

void CGrannyModelInstance::__UpdatePose(const D3DXMATRIX* world) {
  // A follower skips sampling and goes on to the mesh matrices with its owner's pose.
  if (m_pgrnWorldPoseReal && m_pgrnModelInstance) {
    const granny_skeleton* skeleton = GrannyGetSourceSkeleton(m_pgrnModelInstance);
    const int boneCount = skeleton ? skeleton->BoneCount : 0;
    granny_local_pose* local = ms_kLocalPose.Get(boneCount);
    // This is the parent's pose as last computed; a parent updated later in the frame leaves this
    // instance one pose behind.
    const D3DXMATRIX* parent =
        m_pParentInstance ? m_pParentInstance->GetBoneMatrixPointer(m_iParentBoneIndex) : nullptr;
    GrannySampleModelAnimationsAccelerated(m_pgrnModelInstance, boneCount,
                                           parent ? AsFloats(parent) : nullptr, local, m_pgrnWorldPoseReal);
    GrannyFreeCompletedModelControls(m_pgrnModelInstance);
  }

  // Skinned meshes are skinned into model space and placed by the world matrix; a rigid mesh
  // follows the first bone of its binding.
  const D3DXMATRIX& placement = world ? *world : CGraphicBase::ms_matIdentity;
  granny_world_pose* pose = __GetWorldPosePtr();
  for (size_t i = 0; i < m_meshMatrices.size(); ++i) {
    const CGrannyMesh* mesh = m_pModel->GetMeshPointer(static_cast<int>(i));
    if (mesh->CanDeformPNTVertices()) {
      m_meshMatrices[i] = placement;
      continue;
    }
    const int32_t* bones = GrannyGetMeshBindingToBoneIndices(m_vct_pgrnMeshBinding[i]);
    // The bone applies first, then the world matrix. If the bone moves 10 along x and the world
    // turns 90 degrees about z and moves 100 along x, the origin goes to (10,0,0), then
    // (100,10,0); the reverse order would give (110,0,0). With no pose or bone, the world matrix
    // alone places the mesh.
    const float* composite = GrannyGetWorldPoseComposite4x4(pose, bones ? bones[0] : 0);
    if (composite)
      D3DXMatrixMultiply(&m_meshMatrices[i], AsMatrix(composite), &placement);
    else
      m_meshMatrices[i] = placement;
  }
}

void CGrannyModelInstance::DeformNoSkin(const D3DXMATRIX* world) {
  if (IsEmpty()) return;
  // Bones and mesh matrices become current while the deform buffer keeps its earlier vertices.
  __UpdatePose(world);
}

void CGrannyModelInstance::Deform(const D3DXMATRIX* world) {
  if (IsEmpty()) return;
  __UpdatePose(world);
  // Rigid meshes are fully placed by their matrices, so a model without skinned ones needs no
  // buffer.
  if (!m_pModel->CanDeformPNTVertices()) return;
  granny_world_pose* pose = __GetWorldPosePtr();
  if (!pose) return;

  // A shared buffer smaller than the model is treated as a failed lock: the skinning would write
  // past its end.
  const int count = m_pModel->GetDeformVertexCount();
  CGraphicVertexBuffer* buffer = GetDeformBuffer();
  void* vertices = nullptr;
  if (!buffer || buffer->GetVertexCount() < static_cast<unsigned>(count) ||
      !buffer->LockRange(static_cast<unsigned>(count), &vertices)) {
    TraceError("GRANNY DEFORM DYNAMIC BUFFER LOCK ERROR");
    return;
  }
  // Every binding indexes this one array without a bound of its own, hence the per-mesh test
  // below. A mesh that fails it leaves its part of the buffer unwritten.
  const float* matrices = GrannyGetWorldPoseComposite4x4Array(pose);
  for (size_t i = 0; i < m_vct_pgrnMeshBinding.size(); ++i) {
    const CGrannyMesh* mesh = m_pModel->GetMeshPointer(static_cast<int>(i));
    // A skeleton owner's pose may hold fewer bones than this binding was made for.
    if (mesh->CanDeformPNTVertices() && GrannyGetWorldPoseComposite4x4(pose, m_maxBoneIndex[i]))
      mesh->DeformPNTVertices(vertices, matrices, m_vct_pgrnMeshBinding[i]);
  }
  buffer->Unlock();
}

// ---- bounding box and picking ------------------------------------------------------------------

// All eight corners of each bone box, placed by their bone's world matrix, grow the box: two opposite
// corners alone give a box smaller than the mesh for a bone turned by other than a multiple of 90
// degrees. The box feeds the level-of-detail distance limit, the culling sphere and picking.
void CGrannyModelInstance::__GatherBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) {
  // The results are only widened, so the caller must seed them with an inverted box. No world
  // placement is applied: the box is in the space of the pose.
  granny_world_pose* pose = __GetWorldPosePtr();
  if (!pose || !m_pModel) return;
  for (size_t i = 0; i < m_vct_pgrnMeshBinding.size(); ++i) {
    const granny_mesh* mesh = m_pModel->GetMeshPointer(static_cast<int>(i))->GetGrannyMeshPointer();
    const int32_t* bones = GrannyGetMeshBindingToBoneIndices(m_vct_pgrnMeshBinding[i]);
    if (!mesh || !bones || !mesh->BoneBindings) continue;
    for (int j = 0; j < mesh->BoneBindingCount; ++j) {
      const float* world = GrannyGetWorldPose4x4(pose, bones[j]);
      if (!world) continue;
      const granny_bone_binding& binding = mesh->BoneBindings[j];
      // The bits of k pick the maximum or minimum on x, y and z: k = 5 is binary 101, giving
      // maximum x, minimum y and maximum z.
      for (int k = 0; k < 8; ++k) {
        D3DXVECTOR3 corner(k & 1 ? binding.OBBMax[0] : binding.OBBMin[0], k & 2 ? binding.OBBMax[1] : binding.OBBMin[1],
                           k & 4 ? binding.OBBMax[2] : binding.OBBMin[2]);
        D3DXVec3TransformCoord(&corner, &corner, AsMatrix(world));
        minimum->x = std::min(minimum->x, corner.x);
        minimum->y = std::min(minimum->y, corner.y);
        minimum->z = std::min(minimum->z, corner.z);
        maximum->x = std::max(maximum->x, corner.x);
        maximum->y = std::max(maximum->y, corner.y);
        maximum->z = std::max(maximum->z, corner.z);
      }
    }
  }
}

void CGrannyModelInstance::GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) {
  if (!m_pgrnModelInstance || !minimum || !maximum) return;
  *minimum = D3DXVECTOR3(100000.0f, 100000.0f, 100000.0f);
  *maximum = D3DXVECTOR3(-100000.0f, -100000.0f, -100000.0f);
  // The inverted start lets the first corner replace both ends: x values of -5 and 12 give -5 to
  // 12. With no bone boxes the minimum stays above the maximum.
  __GatherBoundBox(minimum, maximum);
}

bool CGrannyModelInstance::Intersect(const D3DXMATRIX* matrix, float* hitX, float* hitY, float* distance) {
  if (!m_pgrnModelInstance) return false;
  *distance = 100000000.0f;
  D3DXVECTOR3 minimum(10000000.0f, 10000000.0f, 10000000.0f);
  D3DXVECTOR3 maximum(-10000000.0f, -10000000.0f, -10000000.0f);
  __GatherBoundBox(&minimum, &maximum);
  // The box is in pose space, so the matrix has to supply the world placement.
  return IntersectCube(matrix, minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z,
                       CGraphicBase::ms_vtPickRayOrig, CGraphicBase::ms_vtPickRayDir, hitX, hitY, distance);
}

// ---- materials ---------------------------------------------------------------------------------

void CGrannyModelInstance::SetMaterialImagePointer(const char* fileName, CGraphicImage* image) {
  // Material changes last until the next model is set, which clears the palette and copies the new
  // model's, so they must be applied after it.
  m_kMtrlPal.SetMaterialImagePointer(fileName, image);
}

void CGrannyModelInstance::SetMaterialData(const char* fileName, const SMaterialData& data) {
  m_kMtrlPal.SetMaterialData(fileName, data);
}

void CGrannyModelInstance::SetSpecularInfo(const char* fileName, bool enable, float power) {
  m_kMtrlPal.SetSpecularInfo(fileName, enable, power);
}
