#pragma once

// Trees in the scene. A main tree per tree file loads the file, prepares the model and builds the
// vertex and index buffers and textures once; every placed tree is an instance made from it that
// shares all of that and owns only its runtime object (its position and level of detail), its
// bounding volumes and its collision instances. Game thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "GraphicImageInstance.h"
#include "GraphicObjectInstance.h"
#include "SpeedTreeRT.h"
#include "d3d9.h"

class CSpeedTreeForest;
class CSpeedTreeForestDirectX;

class CSpeedTreeWrapper : public CGraphicObjectInstance,
                          public std::enable_shared_from_this<CSpeedTreeWrapper> {
 public:
  // Leaves are expanded into a fixed scratch space of this many cards a draw.
  static constexpr unsigned kMaxLeavesPerSlot = 1365;
  static constexpr UINT kBranchStride = 32;
  static constexpr UINT kLeafStride = 24;
  static constexpr UINT kLeafCardBytes = 6 * kLeafStride;

  CSpeedTreeWrapper();
  ~CSpeedTreeWrapper() override;
  CSpeedTreeWrapper(const CSpeedTreeWrapper&) = delete;
  CSpeedTreeWrapper& operator=(const CSpeedTreeWrapper&) = delete;

  // ---- scene object
  uint32_t GetType() const override { return ID_TREE; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override;
  void OnRender() override;
  void OnBlendRender() override {}
  void OnRenderToShadowMap() override {}
  void OnRenderShadow() override {}
  void OnRenderPCBlocker() override;
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) override;
  void OnUpdateHeighInstance(CAttributeInstance*) override {}
  bool OnGetObjectHeight(float, float, float*) override { return false; }

  // Stores the position here, in the runtime object and in the base.
  void SetPosition(float x, float y, float z);
  const float* GetPosition() const { return m_afPos; }
  // The base's world box from the model box placed by the object's transform.
  void CalculateBBox();

  // ---- main tree and instances
  bool LoadTree(const char* fileName, const uint8_t* data, uint32_t dataSize, unsigned int seed,
                float treeSize, float variance);
  std::shared_ptr<CSpeedTreeWrapper> MakeInstance();
  std::vector<std::shared_ptr<CSpeedTreeWrapper>> GetInstances(unsigned int& count) const;
  void DeleteInstance(const std::shared_ptr<CSpeedTreeWrapper>& instance);
  // Every tree is drawn at its most detailed level.
  void Advance();
  bool IsInstance() const { return m_bIsInstance; }
  CSpeedTreeRT* GetSpeedTree() const { return m_pSpeedTree.get(); }

  // ---- drawing: per tree file on the main tree, then per instance
  void SetupBranchForTreeType() const;
  void SetupFrondForTreeType() const;
  void SetupLeafForTreeType() const;
  void RenderBranches() const;
  void RenderFronds() const;
  void RenderLeaves() const;
  void RenderBillboards() const;

  static void SetVertexShaders(IDirect3DVertexDeclaration9* branchDeclaration,
                               IDirect3DVertexDeclaration9* leafDeclaration,
                               IDirect3DVertexShader9* leafShader);

  static IDirect3DVertexDeclaration9* ms_dwBranchVertexShader;
  static IDirect3DVertexDeclaration9* ms_pLeafVertexShaderDecl;
  static IDirect3DVertexShader9* ms_pLeafVertexShader;  // never created
  static bool ms_bSelfShadowOn;

 private:
  friend class CSpeedTreeForest;
  friend class CSpeedTreeForestDirectX;

  // One indexed part's device side: level-0 strips in one index buffer, and each level's strip
  // lengths, drawn from level 0's strip starts (a level without strips, and any past the last with
  // strips, has no lengths).
  struct SIndexedBuffers {
    IDirect3DVertexBuffer9* m_pVertexBuffer = nullptr;
    uint32_t m_unVertexCount = 0;
    IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
    uint32_t m_unIndexCount = 0;                          // level 0's indices
    std::vector<uint32_t> m_vStripStarts;                 // per level-0 strip
    std::vector<std::vector<uint16_t>> m_vvStripLengths;  // per level, up to the last with strips
  };

  void SetupBuffers();
  void SetupIndexedBuffers(const CSpeedTreeRT::SGeometry::SIndexed& part, unsigned short levelCount,
                           bool fronds, SIndexedBuffers& out);
  void SetupLeafBuffers();
  void ReleaseSharedResources();
  void RenderIndexed(const SIndexedBuffers& buffers, const CSpeedTreeRT::SGeometry::SIndexed& part) const;
  void BindIndexed(const SIndexedBuffers& buffers) const;
  void UpdateLeafCards(const CSpeedTreeRT::SGeometry::SLeaf& slot, IDirect3DVertexBuffer9* buffer) const;
  bool LeafSlotDrawable(const CSpeedTreeRT::SGeometry::SLeaf& slot) const;
  // Steps shared by OnRender and OnRenderPCBlocker: declarations, clock, level and camera.
  void PrepareSingleDraw();

  std::unique_ptr<CSpeedTreeRT> m_pSpeedTree;
  std::shared_ptr<CSpeedTreeRT::STextures> m_pTextureInfo;
  bool m_bIsInstance = false;
  std::vector<std::shared_ptr<CSpeedTreeWrapper>> m_vInstances;
  std::shared_ptr<CSpeedTreeWrapper> m_pInstanceOf;
  std::shared_ptr<CSpeedTreeRT::SGeometry> m_pGeometryCache;

  SIndexedBuffers m_kBranch;
  SIndexedBuffers m_kFrond;

  unsigned short m_usNumLeafLods = 0;
  std::shared_ptr<std::vector<IDirect3DVertexBuffer9*>> m_pLeafVertexBuffer;  // one per leaf level
  std::shared_ptr<std::vector<uint16_t>> m_pLeafCounts;                       // leaves in each buffer

  float m_afPos[3] = {0, 0, 0};
  float m_afBoundingBox[6] = {0, 0, 0, 0, 0, 0};

  CGraphicImageInstance m_BranchImageInstance;
  CGraphicImageInstance m_ShadowImageInstance;
  CGraphicImageInstance m_CompositeImageInstance;
};
