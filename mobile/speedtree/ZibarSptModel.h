// The tree runtime's in-memory model: what the loader reads out of a converted tree file, the
// settings the tree object gives it, and the tables Compute prepares for geometry requests. One model
// is shared by a main tree and all its instances (reference-counted); every model is linked into one
// list so that a camera or clock change can mark them all. Game thread only: nothing here is locked.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "tree files are read in place, little-endian");

namespace ZibarSpt {

// One leaf card: the angles that turn it and the four corners around a leaf centre.
struct SLeafCluster {
  float azimuthOffset;
  float pitchOffset;
  float rockingPhase;
  float corners[12];  // x, y, z of corners 0 to 3
};
static_assert(sizeof(SLeafCluster) == 60);

struct SCollision {
  uint32_t type;  // 0 sphere, 1 vertical cylinder, 2 kept but not turned into a shape
  float position[3];
  float dimensions[3];
};
static_assert(sizeof(SCollision) == 28);

// The 336-byte header record of the "HEAD" chunk, byte for byte.
struct SHeader {
  uint16_t branchLevelCount;
  uint16_t frondLevelCount;
  uint16_t leafLevelCount;
  uint16_t leafLevelMode;  // 1 levels fade into each other, 3 always level 0, else discrete
  uint32_t flags;          // kHasBillboardLevel | kHas360Images | kHasFixedBillboard
  float boundingBox[6];    // minimum x, y, z, maximum x, y, z
  float treeSize;
  float sizeVariance;
  uint8_t unread44[4];
  uint32_t lightingMethods[4];  // branch, leaf, frond, one kept but unused
  uint32_t windMethods[3];      // branch, leaf, frond
  uint32_t leafRocking;
  float unused80;
  float lodNear;
  float lodFar;
  float windStrength;
  float rockingAmplitude;
  float rockingFrequency;
  float materials[3][13];  // branch, leaf, frond
  float fadeWidth;
  float fadeSharpness;
  float fadeExponent;
  uint8_t unread272[64];
};
static_assert(sizeof(SHeader) == 336);
static_assert(offsetof(SHeader, lightingMethods) == 48 && offsetof(SHeader, lodNear) == 84);
static_assert(offsetof(SHeader, materials) == 104 && offsetof(SHeader, fadeWidth) == 260);

constexpr uint32_t kHasBillboardLevel = 1, kHas360Images = 2, kHasFixedBillboard = 4;

// The 132-byte billboard record of the "BILL" chunk, byte for byte.
struct SBillboardRecord {
  float halfWidth;
  float bottom;
  float top;
  float texCoords[8];  // s, t of corners 0 to 3
  uint32_t imageCount;
  float firstImageAzimuth;
  float fixedCorners[12];
  float fixedTexCoords[8];
};
static_assert(sizeof(SBillboardRecord) == 132);

constexpr uint32_t kMaxVertices = 65535, kMaxStrips = 65535, kMaxStripIndices = 65535;
constexpr uint32_t kMaxLeaves = 65535, kMax360Images = 64;

// Per-vertex arrays of an indexed part, by attribute flag.
enum EIndexedFlag : uint32_t {
  kCoords = 0x001,
  kNormals = 0x002,
  kBinormals = 0x004,
  kTangents = 0x008,
  kTexCoords0 = 0x010,
  kTexCoords1 = 0x020,
  kColors = 0x040,
  kWindWeights = 0x080,
  kWindMatrixIndices = 0x100,
  kUnusedArrays = 0x200,
  kBranchTangentsWhenLit = 0x400,  // carries no data
};

// Per-leaf arrays of a leaf level, by attribute flag.
enum ELeafFlag : uint32_t {
  kLeafColorsPrecomputed = 0x01,
  kLeafColors = 0x02,
  kLeafNormals = 0x04,
  kLeafBinormals = 0x08,
  kLeafTangents = 0x10,
  kLeafWindWeights = 0x20,
  kLeafWindMatrixIndices = 0x40,
};

}  // namespace ZibarSpt

// Branches or fronds: vertex arrays shared by every level, and each level's strips over them. An
// absent array is empty.
struct SZibarSptIndexed {
  uint32_t m_vertexCount = 0;
  uint32_t m_flags = 0;
  std::vector<float> m_coords, m_normals, m_binormals, m_tangents;
  std::vector<float> m_texCoords0, m_texCoords1;
  std::vector<unsigned long> m_colors;  // the 32-bit file values
  std::vector<float> m_windWeights;
  std::vector<uint8_t> m_windMatrixIndices;
  // The 0x200 arrays and the trailing byte blocks are read over and not kept.
  std::vector<uint16_t> m_indexPool;             // every strip of every level, one after the other
  std::vector<uint16_t> m_levelStripCounts;      // per level
  std::vector<uint32_t> m_levelFirstStrips;      // per level
  std::vector<uint16_t> m_stripLengths;          // per strip
  std::vector<uint32_t> m_stripStarts;           // per strip, in the pool
  std::vector<const uint16_t*> m_stripPointers;  // per strip (FinishStrips)

  // Compute's copies: texture coordinates with t negated when flipping, the coordinates under wind
  // method 1.
  std::vector<float> m_flippedTexCoords0, m_flippedTexCoords1;
  std::vector<float> m_windCoords;

  uint32_t LevelCount() const { return static_cast<uint32_t>(m_levelStripCounts.size()); }
};

struct SZibarSptLeafLod {
  uint32_t m_leafCount = 0;
  uint32_t m_flags = 0;
  std::vector<uint8_t> m_mapIndices;
  std::vector<uint8_t> m_clusterIndices;
  std::vector<float> m_centres;
  std::vector<unsigned long> m_colorsPrecomputed, m_colors;
  std::vector<float> m_normals, m_binormals, m_tangents;
  std::vector<float> m_windWeights;
  std::vector<uint8_t> m_windMatrixIndices;

  // Compute's tables. The level's corner table holds 16 floats (four corners of x, y, z and a 0)
  // for each cluster its leaves use, in m_usedClusters order; each leaf points at its map's flipped
  // coordinates and at its cluster's corners in this table.
  std::vector<uint8_t> m_usedClusters;
  std::vector<float> m_cornerTable;
  std::vector<const float*> m_leafMapTexCoords;
  std::vector<const float*> m_leafCorners;
  std::vector<float> m_windCentres;  // under leaf wind method 1
};

struct SZibarSptModel {
  SZibarSptModel();
  ~SZibarSptModel();
  SZibarSptModel(const SZibarSptModel&) = delete;
  SZibarSptModel& operator=(const SZibarSptModel&) = delete;

  // Reads a whole converted tree file into this freshly constructed model. On failure writes the
  // message into error; the model is then thrown away by the caller.
  bool Load(const uint8_t* data, size_t size, std::string& error);
  // Copies the settings out of the header record.
  void ResetSettingsFromFile();
  // Prepares the model (scale, transform, texture flip, corner and pointer tables); matrix is a
  // row-major 4x4 transform or null.
  void Compute(const float* matrix);
  // Turns every leaf card to the camera and rocks it; then scales the corners into each level.
  void UpdateLeafCorners();

  static SZibarSptModel* ms_pFirst;

  uint32_t m_refCount = 1;
  bool m_loaded = false;
  bool m_computed = false;
  SZibarSptModel* m_pPrevious = nullptr;
  SZibarSptModel* m_pNext = nullptr;

  // Loaded.
  ZibarSpt::SHeader m_header{};
  std::vector<float> m_leafSizeFactors;
  std::string m_branchTextureName;
  std::string m_compositeName, m_selfShadowName, m_fourthName;
  bool m_hasCompositeName = false, m_hasSelfShadowName = false, m_hasFourthName = false;
  std::vector<std::string> m_leafTextureNames, m_frondTextureNames;
  std::vector<const char*> m_leafTextureNamePointers, m_frondTextureNamePointers;
  std::vector<ZibarSpt::SCollision> m_collisions;
  SZibarSptIndexed m_branches, m_fronds;
  std::vector<ZibarSpt::SLeafCluster> m_leafClusters;
  std::vector<float> m_leafMapTexCoords;  // 8 floats per leaf map
  std::vector<uint8_t> m_leafMapUnflipped;
  std::vector<SZibarSptLeafLod> m_leafLods;
  ZibarSpt::SBillboardRecord m_billboard{};
  std::vector<float> m_360TexCoords;  // 8 floats per image

  // Settings.
  int32_t m_lightingMethods[4] = {0, 0, 0, 0};  // branch, leaf, frond, kept
  int32_t m_windMethods[3] = {2, 2, 2};
  float m_unusedSetting = 0.5f;
  float m_materials[3][13];
  uint32_t m_localMatrixStart = 0, m_localMatrixCount = 4, m_leafRockingGroups = 3;
  float m_requestedSize = 0.0f, m_sizeVariance = 0.0f;
  float m_sizeScale = 1.0f;
  float m_opaqueAlpha = 84.0f;
  float m_lodNear = 100.0f, m_lodFar = 1100.0f;
  float m_windStrength = 0.25f;
  float m_rockingPhaseOffset = 0.0f;
  bool m_leafRocking = true;
  bool m_leafCornersNeedUpdate = true;
  bool m_textureFlip = false;

  // Computed.
  std::vector<float> m_flippedLeafMapTexCoords;
  std::vector<float> m_clusterCorners;  // 16 floats per cluster
  float m_flippedBillboardTexCoords[8] = {};
  float m_flippedFixedTexCoords[8] = {};
  std::vector<float> m_flipped360TexCoords;
  float m_billboardCorners[2][12] = {};  // written by each billboard request
};

// The indices into m_lightingMethods, m_windMethods and m_materials.
enum ESptPart { kSptBranch = 0, kSptLeaf = 1, kSptFrond = 2 };
