// Arbitrary bytes as a converted tree file. What loads is computed (scaled, transformed, flipped or
// not), then asked for its geometry at several levels of detail and at explicit levels, from several
// camera directions and clock times, through the main tree and an instance; every array an answer
// points at is read to the length its counts give, so a count that disagrees with its array shows.
// The file is copied into a block of exactly its size so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SpeedTreeRT.h"

namespace {

using SGeometry = CSpeedTreeRT::SGeometry;

// Everything read is summed, so that it is read.
struct SSink {
  float floats = 0;
  uint32_t integers = 0;

  void Floats(const float* values, size_t count) {
    if (!values) return;
    for (size_t i = 0; i < count; ++i) floats += values[i];
  }
  template <typename T>
  void Integers(const T* values, size_t count) {
    if (!values) return;
    for (size_t i = 0; i < count; ++i) integers += static_cast<uint32_t>(values[i]);
  }
};

void ReadIndexed(const SGeometry::SIndexed& part, SSink& sink) {
  const size_t n = part.m_usVertexCount;
  sink.Floats(part.m_pCoords, 3 * n);
  sink.Floats(part.m_pNormals, 3 * n);
  sink.Floats(part.m_pBinormals, 3 * n);
  sink.Floats(part.m_pTangents, 3 * n);
  sink.Floats(part.m_pTexCoords0, 2 * n);
  sink.Floats(part.m_pTexCoords1, 2 * n);
  sink.Floats(part.m_pWindWeights, n);
  sink.Integers(part.m_pColors, n);
  sink.Integers(part.m_pWindMatrixIndices, n);
  sink.Floats(&part.m_fAlphaTestValue, 1);
  for (unsigned short strip = 0; strip < part.m_usStripCount; ++strip) {
    const unsigned short length = part.m_pStripLengths[strip];
    const unsigned short* indices = part.m_pStrips[strip];
    for (unsigned short i = 0; i < length; ++i) {
      sink.integers += indices[i];
      // Every index names a vertex: read its coordinates where they are given.
      if (part.m_pCoords) sink.Floats(part.m_pCoords + 3 * indices[i], 3);
    }
  }
}

void ReadLeaves(const SGeometry::SLeaf& leaves, SSink& sink) {
  if (!leaves.m_bIsActive) return;
  const size_t n = leaves.m_usLeafCount;
  sink.Floats(&leaves.m_fAlphaTestValue, 1);
  sink.Floats(leaves.m_pCenterCoords, 3 * n);
  sink.Floats(leaves.m_pNormals, 3 * n);
  sink.Floats(leaves.m_pBinormals, 3 * n);
  sink.Floats(leaves.m_pTangents, 3 * n);
  sink.Floats(leaves.m_pWindWeights, n);
  sink.Integers(leaves.m_pColors, n);
  sink.Integers(leaves.m_pWindMatrixIndices, n);
  sink.Integers(leaves.m_pLeafMapIndices, n);
  sink.Integers(leaves.m_pLeafClusterIndices, n);
  for (size_t leaf = 0; leaf < n; ++leaf) {
    if (leaves.m_pLeafMapTexCoords) sink.Floats(leaves.m_pLeafMapTexCoords[leaf], 8);
    if (leaves.m_pLeafCorners) sink.Floats(leaves.m_pLeafCorners[leaf], 16);
  }
}

void ReadBillboard(const SGeometry::SBillboard& billboard, SSink& sink) {
  if (!billboard.m_bIsActive) return;
  sink.Floats(billboard.m_pTexCoords, 8);
  sink.Floats(billboard.m_pCoords, 12);
  sink.Floats(&billboard.m_fAlphaTestValue, 1);
}

void ReadGeometry(const SGeometry& geometry, SSink& sink) {
  ReadIndexed(geometry.m_sBranches, sink);
  ReadIndexed(geometry.m_sFronds, sink);
  for (const SGeometry::SLeaf& leaves : geometry.m_sLeaves) ReadLeaves(leaves, sink);
  for (const SGeometry::SBillboard& billboard : geometry.m_sBillboards) ReadBillboard(billboard, sink);
  ReadBillboard(geometry.m_sFixedBillboard, sink);
}

void ReadTexturesAndCollisions(const CSpeedTreeRT& tree, SSink& sink) {
  CSpeedTreeRT::STextures textures;
  tree.GetTextures(textures);
  sink.integers += static_cast<uint32_t>(std::strlen(textures.m_pBranchTextureFilename));
  for (unsigned int i = 0; i < textures.m_uiNumLeafTextures; ++i)
    sink.integers += static_cast<uint32_t>(std::strlen(textures.m_pLeafTextureFilenames[i]));
  for (unsigned int i = 0; i < textures.m_uiNumFrondTextures; ++i)
    sink.integers += static_cast<uint32_t>(std::strlen(textures.m_pFrondTextureFilenames[i]));
  if (textures.m_pCompositeFilename)
    sink.integers += static_cast<uint32_t>(std::strlen(textures.m_pCompositeFilename));
  if (textures.m_pSelfShadowFilename)
    sink.integers += static_cast<uint32_t>(std::strlen(textures.m_pSelfShadowFilename));
  for (unsigned int i = 0; i < tree.GetCollisionObjectCount(); ++i) {
    unsigned int type = 0;
    float position[3], dimensions[3];
    tree.GetCollisionObject(i, type, position, dimensions);
    sink.integers += type;
    sink.Floats(position, 3);
    sink.Floats(dimensions, 3);
  }
  float box[6];
  tree.GetBoundingBox(box);
  sink.Floats(box, 6);
  sink.Floats(tree.GetBranchMaterial(), 13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const std::vector<unsigned char> block(data, data + size);
  // The last byte picks the switches, so that every seed is tried with them both ways.
  const uint8_t mode = size ? data[size - 1] : 0;
  CSpeedTreeRT::SetTextureFlip(mode & 1);
  CSpeedTreeRT::SetDropToBillboard(mode & 2);
  const float origin[3] = {0, 0, 0}, east[3] = {1, 0, 0};
  CSpeedTreeRT::SetCamera(origin, east);
  CSpeedTreeRT::SetTime(0);

  CSpeedTreeRT tree;
  if (!tree.LoadTree(block.data(), static_cast<unsigned int>(block.size()))) return 0;
  SSink sink;
  ReadTexturesAndCollisions(tree, sink);
  if (mode & 4) tree.SetTreeSize(20, 0);
  if (mode & 8) {
    tree.SetBranchLightingMethod(CSpeedTreeRT::LIGHTING_DYNAMIC);
    tree.SetLeafLightingMethod(CSpeedTreeRT::LIGHTING_DYNAMIC);
    tree.SetFrondWindMethod(CSpeedTreeRT::WIND_CPU);
    tree.SetLeafWindMethod(CSpeedTreeRT::WIND_CPU);
  }
  // A quarter turn about z and a move, as a row-major row-vector transform.
  const float matrix[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  if (!tree.Compute(mode & 16 ? matrix : nullptr)) return 0;
  ReadTexturesAndCollisions(tree, sink);

  CSpeedTreeRT* instance = tree.MakeInstance();
  const float directions[3][3] = {{1, 0, 0}, {-0.3f, 0.8f, 2}, {0, 0, 0}};
  const float times[3] = {0, 1.5f, 1000};
  SGeometry geometry;
  for (int view = 0; view < 3; ++view) {
    CSpeedTreeRT::SetCamera(nullptr, directions[view]);
    CSpeedTreeRT::SetTime(times[view]);
    tree.SetWindStrength(0.25f * view, -1, -1);
    for (float lod : {1.0f, 0.7f, 0.5f, 0.33f, 0.0f}) {
      tree.SetLodLevel(lod);
      tree.GetGeometry(geometry);
      ReadGeometry(geometry, sink);
    }
    for (short level : {0, 1, 2, 7}) {
      tree.GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_ALL, level, level, level);
      ReadGeometry(geometry, sink);
    }
  }
  if (instance) {
    instance->SetTreePosition(500, 40, 0);
    instance->ComputeLodLevel();
    instance->GetGeometry(geometry);
    ReadGeometry(geometry, sink);
    delete instance;
  }
  volatile float floats = sink.floats;
  volatile uint32_t integers = sink.integers;
  (void)floats;
  (void)integers;
  return 0;
}
