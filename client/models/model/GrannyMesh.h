#pragma once

// One mesh of a model, ready to draw: where its vertices start in the model's static buffer (rigid
// meshes, copied once) or in a deform buffer (skinned meshes, skinned every frame by each model
// instance), where its indices start in the model's index buffer, its binding to the model's
// skeleton, its deformer, and its triangle groups sorted by the type of their material.
// Built once when the model file loads; read by the game thread.

#include <cstdint>
#include <vector>

#include "GrannyMaterialPalette.h"
#include "granny.h"

class CGrannyMesh {
 public:
  enum EType {
    TYPE_RIGID,
    TYPE_DEFORM,
    TYPE_MAX_NUM,
  };

  // A draw of one triangle group.
  struct STriGroupNode {
    int32_t idxPos;  // first index in the model's index buffer
    int32_t triCount;
    int32_t mtrlIndex;  // palette entry
  };
  typedef std::vector<STriGroupNode> TTriGroupNodeList;

  CGrannyMesh() = default;
  virtual ~CGrannyMesh();

  CGrannyMesh(const CGrannyMesh&) = delete;
  CGrannyMesh& operator=(const CGrannyMesh&) = delete;

  // Binds the mesh to the skeleton, makes the deformer of a skinned mesh, registers its materials
  // and builds its triangle-group lists; false with a "[GR2_LOAD]" trace line on bad data.
  bool CreateFromGrannyMeshPointer(granny_skeleton* skeleton, granny_mesh* mesh, int vertexBase,
                                   int indexBase, CGrannyMaterialPalette& palette);
  void Destroy();

  // 16-bit indices at destination + index base x 2 bytes.
  void LoadIndices(void* destination) const;
  // A rigid mesh's vertices in its static layout at destination + vertex base x the layout's size.
  void NEW_LoadVertices(void* destination) const;
  // A skinned mesh's vertices, posed by the matrices, in the 32-byte layout at destination + vertex
  // base x 32 bytes.
  void DeformPNTVertices(void* destination, const float* matrices, const granny_mesh_binding* binding) const;

  // Switches the static layout to the 40-byte one with both texture coordinate sets.
  void SetPNT2Mesh();
  void RebuildTriGroupNodeList() {}

  const TTriGroupNodeList& GetTriGroupNodeList(int materialType) const {
    return m_triGroupLists[materialType];
  }
  granny_mesh* GetGrannyMeshPointer() const { return m_pgrnMesh; }
  const granny_mesh_binding* GetGrannyMeshBindingPointer() const { return m_pgrnMeshBinding; }
  int GetVertexCount() const;
  int GetIndexCount() const;
  int GetVertexBasePosition() const { return m_vertexBasePos; }
  int GetIndexBasePosition() const { return m_indexBasePos; }
  bool CanDeformPNTVertices() const { return m_canDeformPNTVertex; }
  bool IsBlend() const { return m_isBlend; }
  EType GetType() const { return m_canDeformPNTVertex ? TYPE_DEFORM : TYPE_RIGID; }
  // The static layout: 32 bytes, or 40 after SetPNT2Mesh.
  const granny_data_type_definition* GetStaticLayout() const { return m_pgrnMeshType; }
  int GetStaticVertexSize() const;

 private:
  // Triangle groups must lie inside the mesh's indices, and indices below its vertex count.
  bool __CheckTopology() const;

  granny_data_type_definition* m_pgrnMeshType = GrannyPNT332VertexType;
  granny_mesh* m_pgrnMesh = nullptr;
  granny_mesh_binding* m_pgrnMeshBinding = nullptr;
  granny_mesh_deformer* m_pgrnMeshDeformer = nullptr;
  std::vector<int> m_mtrlIndexVector;
  TTriGroupNodeList m_triGroupLists[CGrannyMaterial::TYPE_MAX_NUM];
  int m_vertexBasePos = 0;
  int m_indexBasePos = 0;
  bool m_canDeformPNTVertex = false;
  bool m_isBlend = false;
};
