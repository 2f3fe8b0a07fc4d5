#pragma once

// One posed, animated, skinned and drawable copy of a model. It plays motions through the model
// runtime's controls (cross-fades, immediate switches, copies from another instance), advances its
// clock at most `frequency` times per second of its own time, poses its skeleton (or follows the
// pose of a skeleton owner, such as another level of detail of the same part), can hang from a
// bone of another instance, skins its vertices into its own dynamic buffer or a shared one, and
// draws its meshes with a copy of the model's material palette. Instances come from a pool.
// Game thread only.

#include <cstdint>
#include <vector>

#include "GrannyModel.h"
#include "GrannyMotion.h"
#include "GraphicCollisionObject.h"
#include "GraphicVertexBuffer.h"
#include "Pool.h"

// A scratch local pose with its bone capacity; frees the pose with it.
class CGrannyLocalPose {
 public:
  CGrannyLocalPose() = default;
  virtual ~CGrannyLocalPose();
  CGrannyLocalPose(const CGrannyLocalPose&) = delete;
  CGrannyLocalPose& operator=(const CGrannyLocalPose&) = delete;

  // A pose of at least that many bones.
  granny_local_pose* Get(int boneCount);

 private:
  granny_local_pose* m_pgrnLocalPose = nullptr;
  int m_boneCount = 0;
};

class CGrannyModelInstance : public CGraphicCollisionObject {
 public:
  static constexpr int kMaxUpdateFrequency = 120;
  static constexpr float kChangeMotionBackSeconds = 0.3f;

  static CGrannyModelInstance* New();
  static void Delete(CGrannyModelInstance* instance);
  static void DestroySystem();
  static CDynamicPool<CGrannyModelInstance> ms_kPool;

  CGrannyModelInstance();
  ~CGrannyModelInstance() override;

  CGrannyModelInstance(const CGrannyModelInstance&) = delete;
  CGrannyModelInstance& operator=(const CGrannyModelInstance&) = delete;

  // ---- life cycle
  void SetMainModelPointer(CGrannyModel* model, CGraphicVertexBuffer* sharedDeformBuffer);
  // skeletonOwner: a slot holding the instance whose pose this one follows (the slot is read on every
  // pose and bone query, so its instance must outlive this one).
  void SetLinkedModelPointer(CGrannyModel* model, CGraphicVertexBuffer* sharedDeformBuffer,
                             CGrannyModelInstance** skeletonOwner);
  void Clear();
  bool IsEmpty() const;
  CGrannyModel* GetModel() const { return m_pModel; }
  void DestroyDeviceObjects();

  // ---- skeleton and bones
  bool SetParentModelInstance(const CGrannyModelInstance* parent, const char* boneName);
  bool SetParentModelInstance(const CGrannyModelInstance* parent, int boneIndex);
  bool GetBoneIndexByName(const char* boneName, int* boneIndex) const;
  // The bone's world or composite matrix in the pose in use; null for a bone out of range.
  const D3DXMATRIX* GetBoneMatrixPointer(int boneIndex) const;
  const D3DXMATRIX* GetCompositeBoneMatrixPointer(int boneIndex) const;
  int GetVertexCount() const;

  // ---- time and motions
  void SetLocalTime(float seconds) { m_fLocalTime = seconds; }
  void ResetLocalTime() { m_fLocalTime = 0.0f; }
  float GetLocalTime() const { return m_fLocalTime; }
  float GetLastLocalTime() const { return m_fSecondsElapsed; }
  void UpdateLocalTime(float seconds);
  // Sets the model clock to the local time at most `frequency` times per second of local time;
  // frequencies are held to 1..120, and 0 does nothing.
  void Update(unsigned frequency);
  void SetMotionPointer(const CGrannyMotion* motion, float blendSeconds, int loopCount, float speed);
  void ChangeMotionPointer(const CGrannyMotion* motion, int loopCount, float speed);
  void SetMotionAtEnd();
  void CopyMotion(CGrannyModelInstance* other, bool freeOther);
  void UpdateTransform(D3DXMATRIX* matrix, float seconds);

  // ---- pose, skinning and drawing
  void Deform(const D3DXMATRIX* world);
  void DeformNoSkin(const D3DXMATRIX* world);
  void RenderWithOneTexture();
  void BlendRenderWithOneTexture();
  void RenderWithoutTexture();
  void RenderMeshNodeListWithOneTexture(CGrannyMesh::EType meshType, CGrannyMaterial::EType materialType);
  void RenderMeshNodeListWithTwoTexture(CGrannyMesh::EType meshType, CGrannyMaterial::EType materialType);
  void RenderMeshNodeListWithoutTexture(CGrannyMesh::EType meshType, CGrannyMaterial::EType materialType);

  // The bone boxes of the meshes' bindings, all eight corners each, in the pose in use.
  void GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum);
  // Whether the current pick ray hits that box placed by the matrix.
  bool Intersect(const D3DXMATRIX* matrix, float* hitX, float* hitY, float* distance);

  // ---- materials (the instance's own palette)
  void SetMaterialImagePointer(const char* fileName, CGraphicImage* image);
  void SetMaterialData(const char* fileName, const SMaterialData& data);
  void SetSpecularInfo(const char* fileName, bool enable, float power);
  const CGrannyMaterialPalette& GetMaterialPalette() const { return m_kMtrlPal; }

  // Moves the instance to another shared deform buffer (its level-of-detail controller took a larger
  // one); the old one may then go back to its pool.
  void SetSharedDeformBuffer(CGraphicVertexBuffer* buffer) { m_pkSharedDeformableVertexBuffer = buffer; }
  // The deform buffer in use: the shared one, else the instance's own (null when neither).
  CGraphicVertexBuffer* GetDeformBuffer() const;
  const D3DXMATRIX* GetMeshMatrixPointer(int mesh) const;

 private:
  granny_world_pose* __GetWorldPosePtr() const;
  // The other instance whose pose this one follows; null when it has its own.
  const CGrannyModelInstance* __GetSkeletonOwner() const;
  void __UpdatePose(const D3DXMATRIX* world);
  void __GatherBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum);
  void __ForgetControl();
  // Binds a vertex buffer as stream 0; false when it has no device buffer.
  static bool __SetStream(IDirect3DVertexBuffer9* buffer, UINT stride);

  CGrannyModel* m_pModel = nullptr;
  granny_model_instance* m_pgrnModelInstance = nullptr;
  granny_control* m_pgrnCtrl = nullptr;
  const granny_animation* m_pgrnAni = nullptr;
  std::vector<D3DXMATRIX> m_meshMatrices;
  const CGrannyModelInstance* m_pParentInstance = nullptr;
  int m_iParentBoneIndex = 0;
  float m_fLocalTime = 0.0f;
  float m_fSecondsElapsed = 0.0f;
  uint32_t m_dwOldUpdateFrame = 0;
  CGrannyMaterialPalette m_kMtrlPal;
  granny_world_pose* m_pgrnWorldPoseReal = nullptr;
  std::vector<granny_mesh_binding*> m_vct_pgrnMeshBinding;
  // The largest bone index each skinned binding reads, checked against the pose in use.
  std::vector<int> m_maxBoneIndex;
  CGraphicVertexBuffer* m_pkSharedDeformableVertexBuffer = nullptr;
  CGraphicVertexBuffer m_kLocalDeformableVertexBuffer;
  CGrannyModelInstance** m_ppkSkeletonInst = nullptr;

  static CGrannyLocalPose ms_kLocalPose;
};
