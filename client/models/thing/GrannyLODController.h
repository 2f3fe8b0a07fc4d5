#pragma once

// One part of a thing instance: a model instance per level of detail of the part's model (the
// full-detail one added first), the choice of the current one from the camera distances, and the
// bone attachments of other parts' controllers, which follow a level switch. All levels of a part
// share one software-skinning buffer from a process-wide pool of such buffers by 500-vertex class.
// Game thread only.

#include <deque>
#include <string>
#include <vector>

#include "GrannyModelInstance.h"
#include "GraphicBase.h"

class CGraphicThing;

class CGrannyLODController : public CGraphicBase {
 public:
  CGrannyLODController();
  ~CGrannyLODController() override;
  CGrannyLODController(const CGrannyLODController&) = delete;
  CGrannyLODController& operator=(const CGrannyLODController&) = delete;

  // Undoes the attachments both ways and deletes the model instances; the deform buffer stays.
  void Clear();
  // One more level: the given model of the thing (full detail first). With a skeleton controller,
  // the new instance follows that controller's current skeleton.
  void AddModel(CGraphicThing* thing, int modelIndex, CGrannyLODController* skeletonController = nullptr);

  void AttachModelInstance(CGrannyLODController* child, const char* boneName);
  void DetachModelInstance(CGrannyLODController* child);

  // Chooses the level and the update rate from the camera: targetDistance is the XY distance to the
  // camera's target, eyeDistance the distance to its eye.
  void UpdateLODLevel(float targetDistance, float eyeDistance);
  void SetCurrentModelInstance(CGrannyModelInstance* instance);

  // ---- forwarded to the current instance; callers check isModelInstance first
  void UpdateTime(float seconds);
  void SetLocalTime(float seconds);
  void ResetLocalTime();
  void SetMotionPointer(const CGrannyMotion* motion, float blendTime, int loopCount, float speedRatio);
  void ChangeMotionPointer(const CGrannyMotion* motion, int loopCount, float speed);
  void SetMotionAtEnd();
  void GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum);
  bool Intersect(const D3DXMATRIX* matrix, float* u, float* v, float* t);
  void Deform(const D3DXMATRIX* world);
  void DeformNoSkin(const D3DXMATRIX* world);
  void RenderWithOneTexture();
  void BlendRenderWithOneTexture();
  void RenderToShadowMap();
  void RenderShadow();
  // Every level, not only the current one.
  void DeformAll(const D3DXMATRIX* world);

  CGrannyModelInstance* GetModelInstance() const { return m_pCurrentModelInstance; }
  bool isModelInstance() const { return m_pCurrentModelInstance != nullptr; }
  // The level in use (0 full detail); the characters draw those of one level together.
  unsigned char GetLODLevel() const { return m_bLODLevel; }
  // Lowest detail at position 0, full detail last.
  const std::deque<CGrannyModelInstance*>& GetModelInstances() const { return m_que_pkModelInst; }
  unsigned GetUpdateRate() const { return m_dwUpdateRate; }
  float GetLODLimit() const { return m_fLODLimit; }
  CGraphicVertexBuffer* GetDeformVertexBuffer() const { return m_pkSharedDeformableVertexBuffer; }
  CGrannyLODController* GetParentController() const { return m_pParentController; }

  // ---- materials, on every level
  void SetMaterialImagePointer(const char* materialName, CGraphicImage* image);
  void SetMaterialData(const char* materialName, const SMaterialData& data);
  void SetSpecularInfo(const char* materialName, bool enable, float power);

  static void SetMinLODMode(bool enable) { ms_isMinLODModeEnable = enable; }
  static bool IsMinLODMode() { return ms_isMinLODModeEnable; }

 private:
  struct SAttachingModelData {
    CGrannyLODController* pkLODController;
    std::string strBoneName;
  };

  // Every level hangs from the parent at the bone (none: from nothing), so that no level keeps an
  // instance the parent may have deleted.
  void SetParentOnEveryLevel(const CGrannyModelInstance* parent, const char* boneName);
  void ReserveSharedDeformBuffer(int vertexCount);
  void RefreshAttachedModelInstance();
  void ForgetAttachment(CGrannyLODController* child);

  float m_fLODLimit = 0.0f;
  unsigned m_dwUpdateRate = CGrannyModelInstance::kMaxUpdateFrequency;
  std::vector<SAttachingModelData> m_AttachedModelDataVector;
  CGrannyLODController* m_pParentController = nullptr;
  unsigned char m_bLODLevel = 0;
  CGrannyModelInstance* m_pCurrentModelInstance = nullptr;
  std::deque<CGrannyModelInstance*> m_que_pkModelInst;  // owned
  // The thing of each model instance, one reference each, in the same order: the model resource
  // destroys its models whatever instances still use them.
  std::deque<CGraphicThing*> m_que_pkThing;
  CGraphicVertexBuffer* m_pkSharedDeformableVertexBuffer = nullptr;

  static bool ms_isMinLODModeEnable;
};

// The pool of shared deform buffers: 140 buffers at start-up (40 of 500 vertices, 20 of 1000,
// 20 of 1500, 40 of 2000 and 20 of 3000), all released at shutdown.
void GrannyCreateSharedDeformBuffer();
void GrannyDestroySharedDeformBuffer();
// Buffers pooled of each 500-vertex class (class k holds (k + 1) x 500 vertices), for tests.
size_t GrannySharedDeformBufferCount(int sizeClass);
