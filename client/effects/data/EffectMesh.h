#pragma once

// Effect meshes: the .mde file resource (a few textured triangles whose vertices change from frame
// to frame, in an old and a new format), and the mesh element of an effect script that names one.
//
// The mesh records come from a pool under a lock: resources load on whichever thread references
// them first (the game thread or the loading thread).

#include <d3dx9.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EffectElementBase.h"
#include "Resource.h"

class CGraphicImage;

// Position and one texture coordinate set.
struct SPTVertex {
  D3DXVECTOR3 position;
  D3DXVECTOR2 texCoord;
};
static_assert(sizeof(SPTVertex) == 20, "a vertex is 20 bytes");

class CEffectMesh : public CResource {
 public:
  struct SEffectFrameData {
    uint8_t byChangedFrame = 0;  // the new format's frame flag; kept, not drawn
    float fVisibility = 0.0f;
    uint32_t dwVertexCount = 0;
    uint32_t dwTextureVertexCount = 0;
    uint32_t dwIndexCount = 0;
    std::vector<SPTVertex> pVertices;  // index count vertices, three per triangle
  };

  struct SEffectMeshData {
    char szObjectName[32];
    char szDiffuseMapFileName[128];
    std::vector<SEffectFrameData> EffectFrameDataVector;
    std::vector<CGraphicImage*> pImageVector;  // not owned: the resource manager keeps the images

    static SEffectMeshData* New();
    static void Delete(SEffectMeshData* data);
    static void DestroySystem();
  };

  static int Type();

  explicit CEffectMesh(const char* fileName);
  ~CEffectMesh() override;

  uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_pEffectMeshDataVector.size()); }
  int GetFrameCount() const { return m_iFrameCount; }
  // index below GetMeshCount.
  SEffectMeshData* GetMeshDataPointer(uint32_t index) { return m_pEffectMeshDataVector[index]; }
  // Null for an index past the end.
  std::vector<CGraphicImage*>* GetTextureVectorPointer(uint32_t index);

 protected:
  bool OnLoad(int size, const void* data) override;
  void OnClear() override;
  bool OnIsEmpty() const override { return !m_isData; }
  bool OnIsType(int type) override;

 private:
  bool __LoadDataSafe(const uint8_t* data, size_t size, bool newFormat);
  void __LoadTextures(SEffectMeshData* mesh);

  int m_iMeshCount = 0;
  int m_iFrameCount = 0;
  std::vector<SEffectMeshData*> m_pEffectMeshDataVector;
  uint8_t m_isData = 0;
};

// The mesh element of an effect script: the effect mesh file to show, its frame clock, and per mesh
// of the file how it is drawn (billboard, blending, colour, texture animation, opacity keys).
class CEffectMeshScript : public CEffectElementBase {
 public:
  struct SMeshData {
    uint8_t byBillboardType = 0;
    int bBlendingEnable = 0;
    uint8_t byBlendingSrcType = 0;
    uint8_t byBlendingDestType = 0;
    uint8_t byColorOperationType = D3DTOP_MODULATE;
    D3DXCOLOR ColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    int bTextureAnimationLoopEnable = 0;
    float fTextureAnimationFrameDelay = 0.0f;
    uint32_t dwTextureAnimationStartFrame = 0;
    TTimeEventTableFloat TimeEventAlpha;
  };

  CEffectMeshScript() { OnClear(); }
  ~CEffectMeshScript() override = default;

  static CEffectMeshScript* New();
  static void Delete(CEffectMeshScript* data);
  static void DestroySystem();
  // The objects the pool has made so far (statistics).
  static size_t GetPoolSlotCount();

  const char* GetMeshFileName() const { return m_strMeshFileName.c_str(); }
  bool isMeshAnimationLoop() const { return m_isMeshAnimationLoop != 0; }
  int GetMeshAnimationLoopCount() const { return m_iMeshAnimationLoopCount; }
  float GetMeshAnimationFrameDelay() const { return m_fMeshAnimationFrameDelay; }
  size_t GetMeshElementCount() const { return m_MeshDataVector.size(); }

  bool GetMeshDataPointer(uint32_t index, SMeshData** data);
  uint8_t GetBillboardType(uint32_t index) const;
  bool isBlendingEnable(uint32_t index) const;
  uint8_t GetBlendingSrcType(uint32_t index) const;
  uint8_t GetBlendingDestType(uint32_t index) const;
  bool GetColorOperationType(uint32_t index, uint8_t* type) const;
  bool GetColorFactor(uint32_t index, D3DXCOLOR* factor) const;
  bool GetTimeTableAlphaPointer(uint32_t index, TTimeEventTableFloat** keys);

 protected:
  void OnClear() override;
  bool OnIsData() override { return !m_strMeshFileName.empty(); }
  bool OnLoadScript(CTextFileLoader& loader) override;

 private:
  int m_isMeshAnimationLoop = 0;
  int m_iMeshAnimationLoopCount = 0;
  float m_fMeshAnimationFrameDelay = 0.02f;
  std::vector<SMeshData> m_MeshDataVector;
  std::string m_strMeshFileName;
};
