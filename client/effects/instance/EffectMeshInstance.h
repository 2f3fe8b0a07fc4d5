#pragma once

// A mesh element of a running effect: steps the effect mesh's vertex frames and each mesh's texture
// frames, and draws every mesh as a textured triangle list faded by the texture factor.

#include <vector>

#include "EffectElementBaseInstance.h"
#include "EffectMesh.h"
#include "FrameController.h"
#include "Ref.h"

class CGraphicImageInstance;

class CEffectMeshInstance : public CEffectElementBaseInstance {
 public:
  struct STextureInstance {
    CFrameController TextureFrameController;
    std::vector<CGraphicImageInstance*> TextureInstanceVector;
  };

  CEffectMeshInstance() { Initialize(); }
  ~CEffectMeshInstance() override { OnDestroy(); }

  static CEffectMeshInstance* New();
  static void Delete(CEffectMeshInstance* instance);
  static void DestroySystem();
  static size_t GetPoolSlotCount();

  const CFrameController& GetMeshFrameController() const { return m_MeshFrameController; }
  const std::vector<STextureInstance>& GetTextureInstances() const { return m_TextureInstanceVector; }

 protected:
  void OnSetDataPointer(CEffectElementBase* data) override;
  void OnInitialize() override {}
  void OnDestroy() override;
  bool OnUpdate(float elapsed) override;
  void OnRender() override;

 private:
  bool isActiveTexture(uint32_t frame) const;
  void BillboardMatrix(uint32_t mesh, D3DXMATRIX& matrix) const;

  CEffectMeshScript* m_pMeshScript = nullptr;
  CEffectMesh* m_pEffectMesh = nullptr;
  CFrameController m_MeshFrameController;
  std::vector<STextureInstance> m_TextureInstanceVector;
  CRef<CEffectMesh> m_roMesh;
};
