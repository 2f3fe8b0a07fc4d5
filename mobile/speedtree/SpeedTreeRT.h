// The tree runtime: one tree object per placed tree. A main tree loads a converted tree file, takes
// its settings and is computed once; instances made from it share its model and carry only their
// own position and level of detail. Geometry requests hand out pointers into the shared model,
// valid while it lives. Every failing call stores its message as the last error text
// (GetCurrentError). Game thread only.
#pragma once

#include <cstddef>

struct SZibarSptModel;

class CSpeedTreeRT {
 public:
  // Lighting method 1 selects the precomputed colours; 0 gives normals for lighting at draw time.
  enum ELightingMethod { LIGHTING_DYNAMIC = 0, LIGHTING_PRECOMPUTED = 1 };
  // Wind method 1 makes a private copy of the coordinates; 2 drops the wind data.
  enum EWindMethod { WIND_SHADER = 0, WIND_CPU = 1, WIND_NONE = 2 };

  // The texture names of the loaded file; they point into the model and live as long as it.
  struct STextures {
    const char* m_pBranchTextureFilename = "";  // never null: absent is a zero-length text
    unsigned int m_uiNumLeafTextures = 0;
    const char* const* m_pLeafTextureFilenames = nullptr;  // null when there are none
    unsigned int m_uiNumFrondTextures = 0;
    const char* const* m_pFrondTextureFilenames = nullptr;
    const char* m_pCompositeFilename = nullptr;   // null unless the file names it
    const char* m_pSelfShadowFilename = nullptr;  // null unless the file names it
  };

  // What a geometry request fills: pointers into the model, counts and alpha-test values. Alpha-test
  // values run from the model's opaque value (84, drawn normally) to 255 (faded out); a level of -1
  // means nothing to draw. An absent array is a null pointer, never an empty one.
  struct SGeometry {
    struct SIndexed {
      int m_nLevel = -1;  // the level in use
      unsigned short m_usStripCount = 0;
      const unsigned short* m_pStripLengths = nullptr;
      const unsigned short* const* m_pStrips = nullptr;  // each strip's first index
      unsigned short m_usVertexCount = 0;
      const unsigned long* m_pColors = nullptr;  // one packed 32-bit colour per vertex
      const float* m_pNormals = nullptr;
      const float* m_pBinormals = nullptr;
      const float* m_pTangents = nullptr;
      const float* m_pCoords = nullptr;      // x, y, z per vertex
      const float* m_pTexCoords0 = nullptr;  // s, t per vertex
      const float* m_pTexCoords1 = nullptr;
      const float* m_pWindWeights = nullptr;
      const unsigned char* m_pWindMatrixIndices = nullptr;
      float m_fAlphaTestValue = -1.0f;
    };
    struct SLeaf {
      bool m_bIsActive = false;
      float m_fAlphaTestValue = -1.0f;
      int m_nLevel = -1;
      unsigned short m_usLeafCount = 0;
      const unsigned char* m_pLeafMapIndices = nullptr;
      const unsigned char* m_pLeafClusterIndices = nullptr;
      const float* m_pCenterCoords = nullptr;             // x, y, z per leaf
      const float* const* m_pLeafMapTexCoords = nullptr;  // per leaf: s, t of corners 0 to 3
      const float* const* m_pLeafCorners = nullptr;       // per leaf: x, y, z, 0 of corners 0 to 3
      const unsigned long* m_pColors = nullptr;
      const float* m_pNormals = nullptr;
      const float* m_pBinormals = nullptr;
      const float* m_pTangents = nullptr;
      const float* m_pWindWeights = nullptr;
      const unsigned char* m_pWindMatrixIndices = nullptr;
    };
    struct SBillboard {
      bool m_bIsActive = false;
      const float* m_pTexCoords = nullptr;  // s, t of corners 0 to 3
      const float* m_pCoords = nullptr;     // x, y, z of corners 0 to 3
      float m_fAlphaTestValue = -1.0f;
    };

    SIndexed m_sBranches;
    SIndexed m_sFronds;
    SLeaf m_sLeaves[2];  // the second only while two leaf levels fade into each other
    SBillboard m_sBillboards[2];
    SBillboard m_sFixedBillboard;
  };

  // Parts of a geometry request.
  enum EGeometry : unsigned long {
    GEOMETRY_BRANCHES = 1,
    GEOMETRY_FRONDS = 2,
    GEOMETRY_LEAVES = 4,
    GEOMETRY_BILLBOARDS = 8,
    GEOMETRY_ALL = 15,
  };

  CSpeedTreeRT();
  ~CSpeedTreeRT();
  CSpeedTreeRT(const CSpeedTreeRT&) = delete;
  CSpeedTreeRT& operator=(const CSpeedTreeRT&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;

  // Whether the next Compute (of any tree) flips texture coordinates.
  static void SetTextureFlip(bool flip);

  // Loads a converted tree file from memory or from disk. A tree already computed, or an instance,
  // cannot load; a failed load keeps the previous model.
  bool LoadTree(const unsigned char* block, unsigned int size);
  bool LoadTree(const char* path);

  // Refused once the model is computed (the error text says so and nothing changes).
  void SetBranchLightingMethod(ELightingMethod method);
  void SetLeafLightingMethod(ELightingMethod method);
  void SetFrondLightingMethod(ELightingMethod method);
  void SetBranchWindMethod(EWindMethod method);
  void SetLeafWindMethod(EWindMethod method);
  void SetFrondWindMethod(EWindMethod method);
  void SetLocalMatrices(unsigned int start, unsigned int count);  // stored only

  void SetNumLeafRockingGroups(unsigned int count);  // stored only
  void SetTreeSize(float size, float variance);
  void SetLeafRockingState(bool on);
  void SetLodLimits(float nearDistance, float farDistance);
  void SetLodLevel(float level);  // 1.0 nearest and most detailed, 0.0 farthest
  void SetTreePosition(float x, float y, float z);
  static void SetDropToBillboard(bool on);
  static void SetNumWindMatrices(unsigned int count);  // at most 32 are kept
  static void SetLightState(unsigned int light, bool on);
  static void SetLightAttributes(unsigned int light, const float* attributes);  // 16 floats

  // Prepares the model: size scale, an optional row-major 4x4 transform, texture flip, the tables of
  // the geometry requests. The seed and the flag are not used.
  bool Compute(const float* matrix = nullptr, unsigned int seed = 1, bool compositeStrips = true);
  // A new tree object sharing this computed model, or null.
  CSpeedTreeRT* MakeInstance();

  // The rocking phase does not jump: a negative previous strength stands for the current one and a
  // previous offset of -1 for the current offset.
  void SetWindStrength(float strength, float previousStrength = -1.0f, float previousOffset = -1.0f);
  // The level of detail from the distance between the camera and this tree.
  void ComputeLodLevel();

  const float* GetTreePosition() const;
  float GetLodLevel() const;
  unsigned short GetNumBranchLodLevels() const;
  unsigned short GetNumFrondLodLevels() const;
  unsigned short GetNumLeafLodLevels() const;
  // Minimum x, y, z, maximum x, y, z (scaled by Compute).
  void GetBoundingBox(float* box) const;
  const float* GetBranchMaterial() const;  // 13 floats: diffuse, ambient, specular, emissive, power
  const float* GetLeafMaterial() const;
  const float* GetFrondMaterial() const;
  void GetTextures(STextures& textures) const;
  unsigned int GetCollisionObjectCount() const;
  // Writes nothing for an index not below the count.
  void GetCollisionObject(unsigned int index, unsigned int& type, float* position, float* dimensions) const;

  // parts: EGeometry bits; parts not asked for are left as they are. A negative level lets the level
  // of detail choose; any other value asks for that level. Nothing happens before Compute.
  void GetGeometry(SGeometry& geometry, unsigned long parts = GEOMETRY_ALL, short branchLevel = -1,
                   short frondLevel = -1, short leafLevel = -1);

  // The camera for leaf cards, billboards and the level of detail; either may be null.
  static void SetCamera(const float* position, const float* direction);
  // The runtime clock in seconds, for leaf rocking.
  static void SetTime(float seconds);
  static const char* GetCurrentError();

 private:
  // An instance: one more reference to a computed model.
  CSpeedTreeRT(SZibarSptModel* model, const CSpeedTreeRT* parent, float lodLevel);

  SZibarSptModel* m_pModel;
  const CSpeedTreeRT* m_pParent;  // the tree this instance was made from; only compared with null
  float m_afPosition[3];
  float m_fLodLevel;
};
