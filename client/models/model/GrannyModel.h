#pragma once

// A model of a loaded .gr2 file in its draw-ready form: one CGrannyMesh per mesh binding, one
// static vertex buffer holding every rigid mesh's vertices, one 16-bit index buffer holding every
// mesh's indices, the material palette, and four draw lists by mesh type (rigid, skinned) and
// material type (opaque, blend). Built once when the file loads; model instances hold references
// to it, but its owner (the model resource) destroys it directly. Game thread for drawing; the
// build runs wherever the resource loads.

#include <cstdint>
#include <memory>
#include <vector>

#include "GrannyMesh.h"
#include "GraphicIndexBuffer.h"
#include "GraphicVertexBuffer.h"
#include "ReferenceObject.h"

class CGrannyModel : public CReferenceObject {
 public:
  struct SMeshNode {
    int iMesh;
    const CGrannyMesh* pMesh;
  };
  typedef std::vector<SMeshNode> TMeshNodeList;

  CGrannyModel();
  ~CGrannyModel() override;

  CGrannyModel(const CGrannyModel&) = delete;
  CGrannyModel& operator=(const CGrannyModel&) = delete;

  // Builds the meshes, buffers and lists; false (with a "[GR2_LOAD]" trace line) on bad data or
  // when a buffer cannot be made.
  bool CreateFromGrannyModelPointer(granny_model* model);
  void Destroy();

  bool CreateDeviceObjects();
  void DestroyDeviceObjects();

  granny_model* GetGrannyModelPointer() const { return m_pgrnModel; }
  int GetMeshCount() const;
  CGrannyMesh* GetMeshPointer(int index) const { return m_meshes[index].get(); }
  CGrannyMaterialPalette& GetMaterialPalette() { return m_kMtrlPal; }
  const CGrannyMaterialPalette& GetMaterialPalette() const { return m_kMtrlPal; }
  const TMeshNodeList& GetMeshNodeList(CGrannyMesh::EType meshType,
                                       CGrannyMaterial::EType materialType) const {
    return m_meshNodeLists[meshType][materialType];
  }

  int GetVertexCount() const { return m_vertexCount; }
  int GetDeformVertexCount() const { return m_deformVertexCount; }
  int GetRigidVertexCount() const { return m_rigidVertexCount; }
  int GetIndexCount() const { return m_idxCount; }
  bool CanDeformPNTVertices() const { return m_canDeformPNVertices; }
  bool IsBlend() const { return m_bHaveBlendThing; }
  // The union of the meshes' vertex members: 0x2 position, 0x10 normal, 0x100 and 0x200 the two
  // texture coordinate sets.
  uint32_t GetVertexFormat() const { return m_dwFvF; }
  // What the rigid meshes were written in: 32 bytes a vertex, or 40 for format 0x312.
  int GetStaticVertexSize() const;

  IDirect3DVertexBuffer9* GetPNTD3DVertexBuffer() const { return m_pntVertexBuffer.GetD3DVertexBuffer(); }
  IDirect3DIndexBuffer9* GetD3DIndexBuffer() const { return m_idxBuffer.GetD3DIndexBuffer(); }

  // Skins every skinned mesh into destination with the composite matrices and the instance's mesh
  // bindings (one per mesh).
  void DeformPNTVertices(void* destination, const float* matrices,
                         const std::vector<granny_mesh_binding*>& bindings) const;

 private:
  bool __LoadMeshes();
  bool __LoadVertices();
  bool __LoadIndices();

  granny_model* m_pgrnModel = nullptr;
  std::vector<std::unique_ptr<CGrannyMesh>> m_meshes;
  CGraphicVertexBuffer m_pntVertexBuffer;
  CGraphicIndexBuffer m_idxBuffer;
  TMeshNodeList m_meshNodeLists[CGrannyMesh::TYPE_MAX_NUM][CGrannyMaterial::TYPE_MAX_NUM];
  int m_deformVertexCount = 0;
  int m_rigidVertexCount = 0;
  int m_vertexCount = 0;
  int m_idxCount = 0;
  bool m_canDeformPNVertices = false;
  CGrannyMaterialPalette m_kMtrlPal;
  bool m_bHaveBlendThing = false;
  uint32_t m_dwFvF = 0;
};
