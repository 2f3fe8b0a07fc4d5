#pragma once

// A large prefabricated piece of a dungeon map, placed like other area objects: one model instance
// per model of its file, posed and skinned into one buffer the block's instances share, drawn by the
// area's dungeon pass with two textures, multiplied into the frame by the shadow pass, and answering
// collision and height queries. To the rest of the scene it is a thing instance (picking and the
// see-through pass treat it as one). Pooled by the area. Game thread only.

#include <vector>

#include "GrannyModelInstance.h"
#include "GraphicObjectInstance.h"
#include "GraphicVertexBuffer.h"

class CGraphicThing;

class CDungeonModelInstance : public CGrannyModelInstance {
 public:
  CDungeonModelInstance() = default;
  ~CDungeonModelInstance() override = default;

  // The rigid two-texture meshes without textures, multiplied into the frame by the texture factor
  // (white); the caller's later stages (a shadow texture) darken it. Puts back what it saves.
  void RenderDungeonBlockShadow();
};

class CDungeonBlock : public CGraphicObjectInstance {
 public:
  // The culling sphere's margin around the model box.
  static constexpr float kBoundingSphereMargin = 150.0f;

  CDungeonBlock();
  ~CDungeonBlock() override;
  CDungeonBlock(const CDungeonBlock&) = delete;
  CDungeonBlock& operator=(const CDungeonBlock&) = delete;

  // One model instance per model of the file, in file order, sharing one deform buffer that holds
  // the largest model's vertices. False (with a trace) when the file has no model.
  bool Load(const char* fileName);
  // The world matrix, then each instance's clock (at 30 updates a second) and its deformation.
  void Update();
  // The rigid meshes whose materials carry a second texture; the caller sets the texture stages.
  void Render();
  // From the box of the last model instance: its middle, and half its diagonal plus the margin. A
  // block without models is a point at its origin with the margin alone.
  void BuildBoundingSphere();

  const std::vector<CDungeonModelInstance*>& GetModelInstances() const { return m_ModelInstanceContainer; }
  const CGraphicVertexBuffer& GetDeformableVertexBuffer() const { return m_kDeformableVertexBuffer; }
  const D3DXVECTOR3& GetLocalCenter() const { return m_v3Center; }
  float GetRadius() const { return m_fRadius; }

  // ---- the scene object's slots
  uint32_t GetType() const override { return ID_THING; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override;
  void OnRender() override {}
  void OnBlendRender() override {}
  void OnRenderToShadowMap() override {}
  void OnRenderShadow() override;
  void OnRenderPCBlocker() override {}
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) override;
  void OnUpdateHeighInstance(CAttributeInstance* instance) override;
  bool OnGetObjectHeight(float x, float y, float* height) override;

 private:
  // Releases the model and deletes the instances; the sphere goes back to 0.
  void __Destroy();

  CGraphicThing* m_pThing = nullptr;                             // one reference held
  std::vector<CDungeonModelInstance*> m_ModelInstanceContainer;  // owned
  CGraphicVertexBuffer m_kDeformableVertexBuffer;
  D3DXVECTOR3 m_v3Center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  float m_fRadius = 0.0f;
};
