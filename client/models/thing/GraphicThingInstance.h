#pragma once

// A scene object made of Granny models: part slots, each a level-of-detail controller, built from
// model resources (model-thing slots, each a list of level-of-detail things) and animated with
// motion resources by key. It attaches parts to bones of its own parts or of other instances, runs
// the animation clock with a speed factor and an inserted delay, picks the level of detail from the
// camera, deforms and draws every part in each pass, and answers the bounding sphere, boxes and
// picking. Actors derive from it; static world objects and ground items are plain instances.
// Pooled. Game thread only.

#include <cstdint>
#include <map>
#include <vector>

#include "GrannyLODController.h"
#include "GraphicObjectInstance.h"
#include "GraphicThing.h"
#include "Pool.h"

class CGraphicThingInstance : public CGraphicObjectInstance {
 public:
  static constexpr int kAccessoryPart = 5;

  CGraphicThingInstance();
  ~CGraphicThingInstance() override;

  static CGraphicThingInstance* New();
  static void Delete(CGraphicThingInstance* instance);
  static void DestroySystem();

  // ---- building the parts
  void ReserveModelInstance(int count);
  void ReserveModelThing(int count);
  void RegisterModelThing(int slot, CGraphicThing* thing);
  void RegisterLODThing(int slot, CGraphicThing* thing);
  bool SetModelInstance(int part, int modelThing, int model, int skeletonPart = -1);
  void AttachModelInstance(int dstPart, const char* boneName, int srcPart);
  void AttachModelInstance(int dstPart, const char* boneName, CGraphicThingInstance& other, int srcPart);
  void DetachModelInstance(int dstPart, CGraphicThingInstance& other, int srcPart);
  bool CheckModelInstanceIndex(int part) const;
  bool CheckModelThingIndex(int slot) const;
  CGrannyLODController* GetLODControllerPointer(int part) const;
  bool FindBoneIndex(int part, const char* boneName, int* index) const;
  int GetModelInstanceCount() const { return static_cast<int>(m_LODControllerVector.size()); }

  // ---- materials, on every level of the part
  void SetMaterialImagePointer(int part, const char* imageName, CGraphicImage* image);
  void SetMaterialData(int part, const char* materialName, const SMaterialData& data);
  void SetSpecularInfo(int part, const char* materialName, bool enable, float power);

  // ---- motions
  void RegisterMotionThing(uint32_t key, CGraphicThing* thing);
  bool CheckMotionThingIndex(uint32_t key) const;
  bool IsMotionThing() const { return !m_roMotionThingMap.empty(); }
  bool GetMotionThingPointer(uint32_t key, CGraphicThing** thing) const;
  bool SetMotion(uint32_t key, float blendTime = 0.0f, int loopCount = 0, float speedRatio = 1.0f);
  bool ChangeMotion(uint32_t key, int loopCount = 0, float speed = 1.0f);
  void SetMotionAtEnd();
  void SetEndStopMotion() { SetMotionAtEnd(); }

  // ---- clock
  void InsertDelay(float seconds) { m_fDelay = seconds; }
  float GetLocalTime() const { return m_fLocalTime; }
  float GetSecondElapsed() const { return m_fSecondElapsed; }
  float GetAverageSecondElapsed() const { return m_fAverageSecondElapsed; }
  void SetSpeedFactor(float factor) { m_fSpeedFactor = factor; }
  void __SetLocalTime(float seconds);

  // ---- transforms and bones
  bool GetBoneMatrix(int part, int bone, D3DXMATRIX** matrix) const;
  bool GetCompositeBoneMatrix(int part, int bone, D3DXMATRIX** matrix) const;
  void UpdateTransform(D3DXMATRIX* matrix, float seconds, int part = 0);
  void RecalcAccePositionMatrixFromBoneMatrix();

  // ---- per frame
  void UpdateLODLevel();
  void DeformAll();
  void DeformNoSkin();
  void RenderWithOneTexture();
  void BlendRenderWithOneTexture();

  // ---- queries
  bool GetBoundBox(int part, D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const;
  void GetBoundBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) const;
  float GetHeight() const;
  bool HaveBlendThing() const;
  bool Intersect(float* u, float* v, float* t);
  bool Picking(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float& x, float& y) const;
  bool IsDeformed() const { return m_bDeformed != 0; }

  // ---- the scene object's slots
  uint32_t GetType() const override { return ID_THING; }
  void OnInitialize() override;
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override;
  void OnRender() override;
  void OnBlendRender() override;
  void OnRenderToShadowMap() override;
  void OnRenderShadow() override;
  void OnRenderPCBlocker() override;
  void OnClear() override;
  void OnUpdate() override;
  void OnDeform() override;
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) override;
  void OnUpdateHeighInstance(CAttributeInstance* instance) override;
  bool OnGetObjectHeight(float x, float y, float* height) override;
  virtual void CalculateBBox();
  // The model-space box of part 0; the stored bounding centre stays in model space.
  virtual bool GetBoundingAABB(D3DXVECTOR3& minimum, D3DXVECTOR3& maximum);
  // The culling sphere from part 0's box in its current pose (the outdoor world rebuilds it once
  // a placed building is posed).
  void BuildBoundingSphere();

 protected:
  template <typename Step>
  void DeformParts(Step step);

  unsigned char m_bDeformed = 0;
  float m_fLastLocalTime = 0.0f;
  float m_fLocalTime = 0.0f;
  float m_fDelay = 0.0f;
  float m_fSecondElapsed = 0.0f;
  float m_fAverageSecondElapsed = 0.3f;
  float m_fSpeedFactor = 1.0f;
  float m_fRadius = -1.0f;
  D3DXVECTOR3 m_v3Center;
  D3DXVECTOR3 m_v3Min;
  D3DXVECTOR3 m_v3Max;

  std::vector<CGrannyLODController*> m_LODControllerVector;             // owned
  std::vector<std::vector<CGraphicThing::TRef>> m_modelThingSetVector;  // level-of-detail things
  std::map<uint32_t, CGraphicThing::TRef> m_roMotionThingMap;

 private:
  static CDynamicPool<CGraphicThingInstance> ms_kPool;
};
