#pragma once

// The outdoor map: the one map kind of the world. It reads the map's "Setting.txt", keeps the 3 x 3
// terrain and area cells around the player loaded (streaming them as the player crosses cells and
// dropping far ones one a minute), points a square of patch proxies at the patches around the
// player (a quadtree of bounding spheres over them, and three index buffers for three levels of
// detail shared by every patch), and answers the ground's questions: heights with and without
// objects, normals, water, baked shadow colours, attributes and picking.
//
// Positions: Update and the picking take world positions (y negated against the server's); the
// cells and patches use |y|, so either sign finds the same cell. The height queries take the
// server's orientation (y positive). Game thread only.
//
// The map also draws what it keeps: the terrain (culled by the quadtree, three levels of detail, each
// patch's splats, baked and character shadows and fog, on the device's transform or transformed on
// the CPU), its areas' objects opaque and blended, their effects, water, the guild areas, the
// objects between the camera and the player see-through, the sky box, clouds and lens flare, and on
// request a wire frame; its environment set drives the sky, flare, filter and tree light.
//
// The sources by concern: MapOutdoor.cpp (life cycle, "Setting.txt", the cell files),
// MapOutdoorUpdate.cpp (streaming and deletion), MapOutdoorQuadtree.cpp (quadtree, proxies and index
// buffers), MapOutdoorQueries.cpp (heights, ground data and picking), MapOutdoorRenderTerrain.cpp
// (the terrain pass on the device's transform, its culling, levels and counters),
// MapOutdoorRenderSoftware.cpp (the terrain transformed on the CPU), MapOutdoorRender.cpp (the other
// passes: areas, blockers, water, guild areas, wire frame, sky and flare), MapOutdoorShadow.cpp (the
// character shadow texture, shadow receivers and see-through blockers), MapOutdoorEnvironment.cpp
// (the environment set's hook-up, the seasonal tree, script effects and guild areas).

#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Area.h"
#include "CollisionData.h"
#include "GraphicImageInstance.h"
#include "GraphicIndexBuffer.h"
#include "LensFlare.h"
#include "MapBase.h"
#include "MonsterAreaInfo.h"
#include "Pool.h"
#include "Ray.h"
#include "ScreenFilter.h"
#include "SkyBox.h"
#include "TerrainImpl.h"
#include "TextureSet.h"
#include "d3dx9.h"

class CCamera;
class CGraphicObjectInstance;
class CSpeedTreeWrapper;
class CTerrain;
class CTerrainPatchProxy;
class CTerrainQuadtreeNode;

class CMapOutdoor : public CMapBase {
 public:
  static constexpr int kSlotCount = 9;          // the 3 x 3 cells, slot 4 under the player
  static constexpr int kMaxTerrainCount = 256;  // cells a side at most
  static constexpr int kCellUnits = 25600;
  static constexpr int kPatchUnits = 3200;
  static constexpr int kQuadsPerCell = 128;
  static constexpr int kQuadsPerPatch = 16;
  static constexpr int kIndexBufferCount = 3;        // levels of detail
  static constexpr int kIndexBufferCapacity = 1024;  // indices each buffer has room for
  static constexpr int kPatchVertexCount = 289;
  static constexpr int kPatchVertexStride = 24;
  // A view radius (in quads) above this is refused: it sizes the square of patch proxies, and no
  // proxy beyond the loaded 3 x 3 cells ever points at a patch.
  static constexpr int64_t kMaxViewRadius = 1024;
  // A height scale beyond this (either sign) is refused, as one that is not a number.
  static constexpr double kMaxHeightScale = 1e9;
  // The depth of water (raw height units) at which it is fully opaque.
  static constexpr float kOpaqueWaterDepth = 400.0f;
  // The floor of GetHeight where neither terrain nor an object is higher.
  static constexpr float kHeightFloor = -25000.0f;
  static constexpr uint32_t kGarbageDelayMs = 60001;

  // The cached height query finds objects by a 2-D point test when true, by a vertical ray when false.
  static bool MAPOUTDOOR_GET_HEIGHT_USE2D;

  // Heights by the 16 x 16-unit square, in 100 buckets; a full bucket is emptied before it takes more.
  struct SHeightCache {
    static constexpr int HASH_SIZE = 100;
    static constexpr size_t BUCKET_LIMIT = 200;
    struct SItem {
      uint32_t m_dwKey;
      float m_fHeight;
    };
    std::vector<SItem> m_akVct_kItem[HASH_SIZE];
    bool m_isUpdated = false;  // on after the first Update
  };

  // The height of the last reported object that has one at (x, y) (server orientation).
  struct FGetObjectHeight {
    FGetObjectHeight(float x, float y) : m_fRequestX(x), m_fRequestY(y) {}
    void operator()(CGraphicObjectInstance* object);

    bool m_bHeightFound = false;
    float m_fReturnHeight = 0.0f;
    float m_fRequestX;
    float m_fRequestY;
  };

  // Where the ray meets the height data of the last reported thing instance it hits.
  struct FGetPickingPoint {
    FGetPickingPoint(const D3DXVECTOR3& start, const D3DXVECTOR3& direction)
        : m_v3Start(start), m_v3Dir(direction) {}
    void operator()(CGraphicObjectInstance* object);

    D3DXVECTOR3 m_v3Start;
    D3DXVECTOR3 m_v3Dir;
    D3DXVECTOR3 m_v3PickingPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    bool m_bPicked = false;
  };

  // Picks the loaded cells to drop: those beyond the neighbour on the side away from the player's
  // half of the current cell, in x (side 1: right of it, 0: left) and then in y (3: below, 2: above).
  template <typename TCell>
  struct FPushToDeleteVector {
    void operator()(TCell* cell);

    int32_t m_iXSide = 0;
    int32_t m_iYSide = 0;
    uint16_t m_wCurCoordX = 0;
    uint16_t m_wCurCoordY = 0;
    std::vector<TCell*> m_ReturnVector;
  };
  using FPushTerrainToDeleteVector = FPushToDeleteVector<CTerrain>;
  using FPushAreaToDeleteVector = FPushToDeleteVector<CArea>;

  // ---- drawing: the parts the background module switches, in its constants' bit numbers
  enum EPart { PART_TERRAIN, PART_OBJECT, PART_CLOUD, PART_WATER, PART_TREE, PART_SKY, PART_NUM };
  enum ETerrainRenderSort { DISTANCE_SORT, TEXTURE_SORT };
  static constexpr int kDefaultSplatLimit = 50000;
  static constexpr int kWaterFrameCount = 30;
  static constexpr uint32_t kWaterFrameMs = 70;
  static constexpr uint16_t kDefaultShadowMapSize = 512;
  static constexpr uint16_t kLowMemoryShadowMapSize = 128;
  static constexpr size_t kMaxShadowReceivers = 100;
  static constexpr size_t kMaxPCBlockers = 512;
  static constexpr int kSoftwareRingSize = 8;
  static constexpr const char* kWhiteTextureFileName = "d:/tolv work/special/white.dds";
  static constexpr const char* kPCBlockerAlphaFileName = "d:/tolv Work/special/PCBlockerAlpha.dds";
  static constexpr const char* kWaterTextureFormat = "d:/tolv Work/special/water/%02d.dds";
  static constexpr const char* kFlareFolder = "d:/tolv work/environment";
  // The sun's direction for the shadow receivers (length 50).
  static const D3DXVECTOR3 kShadowLightDirection;

  // A patch of the frame: its distance from the eye and its proxy index.
  using TPatchEntry = std::pair<float, long>;

  // The screen-space vertex the CPU path writes (the first 40 bytes go to the device) and the
  // frame's pipeline it is transformed with.
  struct SoftwareTransformPatch_STLVertex {
    D3DXVECTOR4 kPosition;  // screen x, y, z and 1 / w
    DWORD dwDiffuse;
    DWORD dwSpecular;
    D3DXVECTOR2 kTexTile;
    D3DXVECTOR2 kTexSplat;
    D3DXVECTOR2 kTexStaticShadow;
    D3DXVECTOR2 kTexDynamicShadow;
  };
  struct SoftwareTransformPatch_SRenderState {
    D3DXMATRIX m_m4Proj;
    D3DXMATRIX m_m4Frustum;  // view x projection
    D3DXMATRIX m_m4DynamicShadow;
    D3DLIGHT9 m_kLight;
    D3DMATERIAL9 m_kMtrl;
    D3DXVECTOR3 m_v3Player;  // the last update position, y made positive
    DWORD m_dwFogColor;
    float m_fScreenHalfWidth;
    float m_fScreenHalfHeight;  // negative: screen y runs down
    float m_fFogNearDistance;
    float m_fFogFarDistance;
    float m_fFogNearTransZ;
    float m_fFogFarTransZ;
    float m_fFogLenInv;
  };

  // The receivers of the character shadow found by their height data under the character and one
  // sun step away.
  struct FGetShadowReceiverFromHeightData {
    void operator()(CGraphicObjectInstance* object);

    uint32_t m_dwOverflowCount = 0;
    uint32_t m_dwCount = 0;
    uint32_t m_dwVisitedCount = 0;
    bool m_bReceiverFound = false;
    float m_fFromX = 0.0f, m_fFromY = 0.0f;
    float m_fToX = 0.0f, m_fToY = 0.0f;
    float m_fReturnHeight = 0.0f;
    CGraphicObjectInstance* m_pkReceiverInstance[kMaxShadowReceivers] = {};
  };

  // The objects between the camera and the player, found by four spheres swept along the line of
  // sight; only those not beyond the camera's target are kept (trees always).
  struct PCBlocker_SInstanceList {
    void operator()(CGraphicObjectInstance* object);

    uint32_t m_dwVisitedCount = 0;
    uint32_t m_dwInstCount = 0;
    uint32_t m_dwOverflowCount = 0;
    CGraphicObjectInstance* m_apkInst[kMaxPCBlockers] = {};
    CDynamicSphereInstance m_kDynamicSphere[4];
    CCamera* m_pkCamera = nullptr;
    float m_fViewX = 0.0f, m_fViewY = 0.0f;      // target - eye
    float m_fTargetX = 0.0f, m_fTargetY = 0.0f;  // the camera's target
  };

  // The receivers whose collision data one sweep of a sphere toward the sun touches.
  struct FGetShadowReceiverFromCollisionData {
    void operator()(CGraphicObjectInstance* object);

    bool m_bCollide = false;
    std::vector<CGraphicObjectInstance*>* m_pkVct_pkShadowReceiver = nullptr;
    CDynamicSphereInstance m_kDynamicSphere;
  };

  // The seasonal tree and the index of its effect.
  struct SXMasTree {
    std::shared_ptr<CSpeedTreeWrapper> m_pkTree;
    int m_iEffectID = -1;
  };

  CMapOutdoor();
  ~CMapOutdoor() override;

  CMapOutdoor(const CMapOutdoor&) = delete;
  CMapOutdoor& operator=(const CMapOutdoor&) = delete;

  // ---- life cycle (MapOutdoor.cpp)
  // Destroy, then Initialize.
  void Clear() override;
  // The defaults of a constructed map; rebuilds nothing. Always true.
  bool Initialize() override;
  // Drops every cell, the proxies, index buffers and quadtree, the cell pools and the monster-area
  // records, and clears the forest. Always true.
  bool Destroy() override;
  // Destroy, then the settings, proxies, index buffers and quadtree, and the 3 x 3 cells around
  // (x, y) (world orientation). False, with the map left empty, when "Setting.txt" cannot be read or
  // fails its checks; a cell's own failures only log.
  bool Load(float x, float y, float z) override;
  bool LoadSetting(const char* fileName);
  // Loads one cell unless it is loaded already; the patch arguments are not used. LoadTerrain is
  // false when the cell's "AreaProperty.txt" is missing or wrong; a failed area load keeps the cell.
  virtual bool LoadTerrain(uint16_t x, uint16_t y, int64_t patchX, int64_t patchY);
  virtual bool LoadArea(uint16_t x, uint16_t y, int64_t patchX, int64_t patchY);
  // Hands a cell the map's height scale and water opacity depth.
  void CopySettingFromGlobalSetting(CTerrain* terrain) const;
  // The folder that holds the map's files: the parent map's when the property file names one.
  const std::string& GetMapFolder() const;

  // The loaded cells of the current 3 x 3 into their slots.
  void AssignTerrainPtr();
  virtual void OnPreAssignTerrainPtr() {}
  // The cell in slot 0..8; false and null for an empty slot or one above 8.
  bool GetTerrainPointer(uint8_t slot, CTerrain** terrain) const;
  bool GetAreaPointer(uint8_t slot, CArea** area) const;
  // False and no change when either count is outside 1..256.
  bool SetTerrainCount(int64_t countX, int64_t countY);
  void GetTerrainCount(int16_t* countX, int16_t* countY) const;
  void GetBaseXY(uint32_t* x, uint32_t* y) const;
  void SetBaseXY(uint32_t x, uint32_t y);
  // The environment file resolved at load.
  const std::string& GetEnvironmentDataName() const { return m_strEnvironmentDataPath; }
  // The environment file name "Setting.txt" gives; empty without one.
  const std::string& GetSettingEnvironmentName() const { return m_envDataName; }
  CTextureSet* GetTextureSet() { return &m_TextureSet; }

  // Portal filtering for every area cell, those loading later included.
  void EnablePortal(bool enable);
  bool IsEnablePortal() const { return m_bEnablePortal; }
  // A dungeon hides objects from heights and picking.
  void SetDungeon(bool dungeon) { m_bDungeon = dungeon; }
  bool IsDungeon() const { return m_bDungeon; }

  // ---- streaming (MapOutdoorUpdate.cpp)
  // Streams cells and patches around (x, y) (world orientation; |y| is used). Always true.
  bool Update(float x, float y, float z) override;
  void UpdateAroundAmbience(float x, float y, float z) override;
  // Points the proxies at the patches within the view radius of quad (qx, qy) of the current cell.
  void ConvertTerrainToTnL(int64_t quadX, int64_t quadY);
  void AssignPatch(int64_t proxyIndex, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  void UpdateQuadTreeHeights(CTerrainQuadtreeNode* node);
  // Queues the far cells for deletion when more than nine cells of a kind are loaded.
  virtual void UpdateAreaList(int64_t quadX, int64_t quadY);
  virtual void __ClearGarvage();
  // Deletes at most one waiting cell, terrain first, at least 60001 ms after the last deletion of
  // any map.
  virtual void __UpdateGarvage();
  virtual void DestroyTerrain();
  virtual void DestroyArea();

  // ---- quadtree and index buffers (MapOutdoorQuadtree.cpp)
  // A square of view radius / 8 + 2 proxies a side, and the index buffers.
  void CreateTerrainPatchProxyList();
  void BuildQuadTree();
  void FreeQuadTree();
  void SubDivideNode(CTerrainQuadtreeNode* node);
  void SetIndexBuffer();
  // Makes level 0, 1 or 2 current: a strip of count - 2 triangles, or a list of count / 3.
  bool SelectIndexBuffer(uint8_t level, uint16_t* primitiveCount, D3DPRIMITIVETYPE* primitiveType);
  float __GetNoFogDistance() const;
  float __GetFogDistance() const;
  // The border blocks of the index lists (b: the block's top-left vertex, w: the grid width 17). A
  // level-1 block of 2 x 2 quads touching the top, left, ... sides of the patch; a level-2 block of
  // 4 x 4 quads as four 2 x 2 blocks, each drawn for the border sides it touches.
  void ADDLvl1TL(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1T(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1TR(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1L(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1R(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1BL(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1B(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl1BR(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2TL(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2T(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2TR(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2L(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2R(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2BL(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2B(WORD* indices, uint16_t& count, int b, int w);
  void ADDLvl2BR(WORD* indices, uint16_t& count, int b, int w);

  // ---- queries (MapOutdoorQueries.cpp); heights take the server's orientation
  float GetTerrainHeight(float x, float y);
  float GetHeight(float x, float y) override;
  virtual float GetCacheHeight(float x, float y);
  bool GetNormal(int x, int y, D3DXVECTOR3* normal);
  bool GetWaterHeight(int x, int y, long* height);
  DWORD GetShadowMapColor(float x, float y);
  bool isAttrOn(float x, float y, uint8_t attr);
  bool isAttrOn(int x, int y, uint8_t attr);
  // Picking rays in world orientation: objects' height data and the terrain, the nearer wins.
  bool GetPickingPoint(D3DXVECTOR3* point);
  bool GetPickingPointWithRay(const CRay& ray, D3DXVECTOR3* point);
  bool GetPickingPointWithRayOnlyTerrain(const CRay& ray, D3DXVECTOR3* point);
  bool __PickTerrainHeight(float& t, const D3DXVECTOR3& start, const D3DXVECTOR3& end, float step,
                           float length, float limit, D3DXVECTOR3* point);
  void __HeightCache_Init();
  // A position's whole units toward zero, held to the 32-bit range (NaN as 0).
  static int64_t TruncPosition(float v) {
    if (std::fabs(v) < 2147483648.0f) return static_cast<int64_t>(v);
    if (v > 0.0f) return 2147483647;
    return v < 0.0f ? -2147483647 - 1 : 0;
  }
  void __HeightCache_Update();

  // ---- the environment and the drawing
  // The tree light and wind of the environment set.
  void OnBeginEnvironment() override;
  // Remembers the version (the software path relights a patch only for a new one) and sets light 0.
  void ApplyLight(DWORD version, const D3DLIGHT9& light) override;

  // ---- the terrain pass (MapOutdoorRenderTerrain.cpp, MapOutdoorRenderSoftware.cpp)
  void SetVisiblePart(int part, bool visible);
  bool IsVisiblePart(int part) const;
  void InitializeVisibleParts() { m_dwVisiblePart = 0xFFFFFFFFu; }
  // No patch is drawn once this many splats were drawn in a frame (the first patch's first splat is).
  void SetSplatLimit(int limit) { m_iSplatLimit = limit; }
  int GetSplatLimit() const { return m_iSplatLimit; }
  // The patch and splat counts of the last frame drawn, with (sum of squared splats per patch) /
  // patches; the splat count of each patch drawn, in drawing order.
  const std::vector<int>& GetRenderedSplatNum(int* patches, int* splats, float* average) const;
  void GetRenderedGraphicThingInstanceNum(DWORD* opaque, DWORD* blended) const;
  // The texture-set indices drawn as splats in the last frame, each once, ascending.
  const std::vector<int32_t>& GetRenderedTextureNumVector() const { return m_RenderedTextureNumVector; }
  void SetTerrainRenderSort(ETerrainRenderSort sort) { m_eTerrainRenderSort = sort; }
  ETerrainRenderSort GetTerrainRenderSort() const { return m_eTerrainRenderSort; }
  void SetTransparentTree(bool transparent) { m_bTransparentTree = transparent; }
  bool IsTransparentTree() const { return m_bTransparentTree; }
  void SetDrawWireFrame(bool draw) { m_bDrawWireFrame = draw; }
  bool IsDrawWireFrame() const { return m_bDrawWireFrame; }

  void RenderTerrain();
  // The six planes of the view frustum (near, far, left, right, bottom, top), normalised.
  void BuildViewFrustum(const D3DXMATRIX& viewProjection);
  // The patches of the last terrain pass, nearest first.
  const std::vector<TPatchEntry>& GetPatchVector() const { return m_PatchVector; }

  // ---- the other passes (MapOutdoorRender.cpp)
  void RenderArea(bool renderAmbience = true);
  void RenderBlendArea();
  void RenderEffect();
  void RenderPCBlocker();
  void RenderWater();
  void RenderMarkedArea();
  void RenderSky();
  void RenderCloud();
  void RenderBeforeLensFlare();
  void RenderAfterLensFlare();
  void RenderCollision();
  // The wire frame of a patch, as lines over the current level's edges.
  void DrawWireFrame(long patchIndex, WORD primitiveCount, D3DPRIMITIVETYPE primitiveType);
  bool LoadWaterTexture();
  void UnloadWaterTexture();
  // The system time the guild areas' pulse counts from (set by the first guild-area pass).
  static DWORD GetMarkedAreaStartTime();
  // The water picture of a frame number (0..29), or null.
  IDirect3DTexture9* GetWaterTexture(int frame) const;
  IDirect3DIndexBuffer9* GetWireFrameIndexBuffer(uint8_t level) const {
    return level < kIndexBufferCount ? m_WireFrameIndexBuffer[level].GetD3DIndexBuffer() : nullptr;
  }
  uint16_t GetWireFrameIndexCount(uint8_t level) const {
    return level < kIndexBufferCount ? m_wNumWireFrameIndices[level] : 0;
  }

  // ---- the character shadow and what receives it (MapOutdoorShadow.cpp)
  // A new size takes effect at the next shadow pass.
  void SetShadowTextureSize(uint16_t size);
  uint16_t GetShadowTextureSize() const { return m_wShadowMapSize; }
  void CreateCharacterShadowTexture();
  void ReleaseCharacterShadowTexture();
  // Makes the shadow texture the render target, seen from the sun above the camera's target; false
  // without a current camera.
  bool BeginRenderCharacterShadowToTexture();
  void EndRenderCharacterShadowToTexture();
  void SetDrawShadow(bool draw) { m_bDrawShadow = draw; }
  void SetDrawCharacterShadow(bool draw) { m_bDrawChrShadow = draw; }
  bool IsDrawShadow() const { return m_bDrawShadow; }
  bool IsDrawCharacterShadow() const { return m_bDrawChrShadow; }
  void SetInverseViewAndDynamicShaodwMatrices();
  IDirect3DTexture9* GetCharacterShadowTexture() const { return m_lpCharacterShadowMapTexture; }
  const D3DVIEWPORT9& GetShadowMapViewport() const { return m_ShadowMapViewport; }
  const D3DXMATRIX& GetDynamicShadowMatrix() const { return m_matDynamicShadow; }
  const std::vector<CGraphicObjectInstance*>& GetShadowReceiverVector() const {
    return m_ShadowReceiverVector;
  }
  const std::vector<CGraphicObjectInstance*>& GetPCBlockerVector() const { return m_PCBlockerVector; }
  // An object going away leaves the shadow receivers and the see-through blockers: the update
  // collects them, and a building actor whose fade ends in the same frame is freed before the
  // passes that draw the lists.
  void ForgetObject(const CGraphicObjectInstance* object);

  // ---- the environment set and the world extras (MapOutdoorEnvironment.cpp)
  void SetEnvironmentSkyBox();
  void SetEnvironmentLensFlare();
  void XMasTree_Set(float x, float y, float z, const char* treeFile, const char* effectFile);
  void XMasTree_Destroy();
  void SpecialEffect_Create(DWORD id, float x, float y, float z, const char* effectFile);
  void SpecialEffect_Delete(DWORD id);
  void RegisterGuildArea(int left, int top, int right, int bottom);
  void ClearGuildArea();
  // The guild areas as marked squares of the cells in the 3 x 3.
  void VisibleMarkedArea();
  void DisableMarkedArea();
  const std::list<RECT>& GetGuildAreaList() const { return m_rkList_kGuildArea; }
  const SXMasTree& GetXMasTree() const { return m_kXMas; }
  const std::map<DWORD, int>& GetSpecialEffectMap() const { return m_kMap_dwID_iEffectID; }
  CSkyBox& GetSkyBox() { return m_SkyBox; }
  CLensFlare& GetLensFlare() { return m_LensFlare; }
  CScreenFilter& GetScreenFilter() { return m_ScreenFilter; }

  // ---- monster areas
  void RemoveAllMonsterAreaInfo();

  // ---- what the drawing code and the tests read
  int64_t GetViewRadius() const { return m_lViewRadius; }
  float GetHeightScale() const { return m_fHeightScale; }
  float GetWaterOpacityDepth() const { return m_fOpaqueWaterDepth; }
  bool IsTerrainVisible() const { return m_bSettingTerrainVisible; }
  void GetCurCoordinate(int16_t* x, int16_t* y) const;
  void GetPrevCoordinate(int16_t* x, int16_t* y) const;
  void GetCurPatch(int64_t* x, int64_t* y) const;
  void GetLastPatch(int64_t* x, int64_t* y) const;
  const D3DXVECTOR3& GetLastUpdatePosition() const { return m_v3Player; }
  uint16_t GetPatchCount() const { return m_wPatchCount; }
  CTerrainPatchProxy* GetTerrainPatchProxy(size_t index) const;
  CTerrainQuadtreeNode* GetQuadTreeRoot() const { return m_pRootNode.get(); }
  uint16_t GetIndexCount(uint8_t level) const { return level < kIndexBufferCount ? m_wNumIndices[level] : 0; }
  const CGraphicIndexBuffer* GetIndexBuffer(uint8_t level) const {
    return level < kIndexBufferCount ? &m_IndexBuffer[level] : nullptr;
  }
  const std::vector<CTerrain*>& GetTerrainVector() const { return m_TerrainVector; }
  const std::vector<CTerrain*>& GetTerrainDeleteVector() const { return m_TerrainDeleteVector; }
  const std::vector<CArea*>& GetAreaVector() const { return m_AreaVector; }
  const std::vector<CArea*>& GetAreaDeleteVector() const { return m_AreaDeleteVector; }
  const SHeightCache& GetHeightCache() const { return m_kHeightCache; }
  float GetTerrainTexCoordBase() const { return m_fTerrainTexCoordBase; }
  const D3DXMATRIX& GetSplatAlphaMatrix() const { return m_matSplatAlpha; }
  const D3DXMATRIX& GetStaticShadowMatrix() const { return m_matStaticShadow; }
  const D3DXMATRIX& GetDynamicShadowScaleMatrix() const { return m_matDynamicShadowScale; }
  const D3DXMATRIX& GetScreenMatrix() const { return m_matScreen; }
  size_t GetMonsterAreaInfoCount() const { return m_MonsterAreaInfoPtrVector.size(); }

 protected:
  void OnRender() override;
  void OnSetEnvironmentDataPtr() override;
  void OnResetEnvironmentDataPtr() override;

  // The per-frame area work after the streaming; needs a current camera.
  void __Game_UpdateArea(const D3DXVECTOR3& position);
  void __UpdateAroundAreaList();

  // ---- the terrain pass
  void __RenderTerrain_RecurseRenderQuadTree(CTerrainQuadtreeNode* node, bool test = true);
  // 0: outside the frustum, 1: crossing it, 2: inside.
  int __RenderTerrain_RecurseRenderQuadTree_CheckBoundingCircle(const D3DXVECTOR3& center,
                                                                float radius) const;
  void __RenderTerrain_AppendPatch(const D3DXVECTOR3& center, float distance, long patchIndex);
  // Where a walk over the frame's patches stopped, and with which level of detail.
  struct STerrainWalk {
    std::vector<TPatchEntry>::const_iterator next;  // the first patch not drawn: the flat ones start here
    uint8_t level = 0;
    WORD primitiveCount = 0;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    bool limited = false;  // the splat limit ended the frame's drawing
  };
  // Both paths' walk: the frame's counters reset, then the patches nearest first up to the first at
  // the far split, each with the level of its distance, drawn by draw(patch, count, type, fogged)
  // (fogged from the near split on) with its wire frame, until the splat limit. In
  // MapOutdoorTerrainWalk.h.
  template <typename DrawPatch>
  STerrainWalk __RenderTerrain_WalkSplatPatches(float fogNear, float fogFar, DrawPatch draw);
  // The cell of a proxy's patch, or null when the proxy points at none.
  CTerrain* __RenderTerrain_GetPatchTerrain(const CTerrainPatchProxy& proxy) const;
  // The splats of a patch to draw, in texture order: each texture of the set after the first that the
  // cell uses and the patch has tiles of, until the frame's splat limit (the one that reaches it is
  // drawn). Each is counted as drawn and its texture recorded. Answers how many it wrote to out.
  size_t __RenderTerrain_TakePatchSplats(const CTerrain& terrain, uint16_t patchNum,
                                         std::array<uint8_t, CTerrainImpl::MAXTERRAINTEXTURES>* out);
  void __RenderTerrain_RenderHardwareTransformPatch();
  void __HardwareTransformPatch_RenderPatchSplat(long patchIndex, WORD primitiveCount,
                                                 D3DPRIMITIVETYPE primitiveType);
  void __HardwareTransformPatch_RenderPatchNone(long patchIndex, WORD primitiveCount,
                                                D3DPRIMITIVETYPE primitiveType);
  // The fog colour and distances of the frame's terrain, from the environment set or the defaults.
  void __RenderTerrain_GetFog(DWORD* colour, float* nearDistance, float* farDistance, float defaultNear,
                              float defaultFar) const;
  // Moves the level on for a patch at that distance (never back down within a frame).
  void __RenderTerrain_UpdateLevel(float distance, uint8_t* level, WORD* primitiveCount,
                                   D3DPRIMITIVETYPE* primitiveType);
  // Counts one patch's splats into the frame's counters.
  void __RenderTerrain_CountPatch(int splats);
  void __RenderTerrain_RecordTexture(int index);

  void __RenderTerrain_RenderSoftwareTransformPatch();
  void __SoftwareTransformPatch_BuildPipeline(SoftwareTransformPatch_SRenderState& state);
  void __SoftwareTransformPatch_RenderPatchSplat(SoftwareTransformPatch_SRenderState& state, long patchIndex,
                                                 WORD primitiveCount, D3DPRIMITIVETYPE primitiveType,
                                                 bool fog);
  void __SoftwareTransformPatch_RenderPatchNone(SoftwareTransformPatch_SRenderState& state, long patchIndex,
                                                WORD primitiveCount, D3DPRIMITIVETYPE primitiveType);
  bool __SoftwareTransformPatch_SetTransform(SoftwareTransformPatch_SRenderState& state,
                                             SoftwareTransformPatch_STLVertex* vertices,
                                             CTerrainPatchProxy* proxy, uint16_t cellX, uint16_t cellY,
                                             bool fog, bool characterShadow);
  bool __SoftwareTransformPatch_SetSplatStream(SoftwareTransformPatch_STLVertex* vertices);
  bool __SoftwareTransformPatch_SetShadowStream(SoftwareTransformPatch_STLVertex* vertices);
  void __SoftwareTransformPatch_ApplyStaticShadowRenderState();
  void __SoftwareTransformPatch_RestoreStaticShadowRenderState();
  void __SoftwareTransformPatch_ApplyDynamicShadowRenderState();
  void __SoftwareTransformPatch_RestoreDynamicShadowRenderState();
  void __SoftwareTransformPatch_ApplyFogShadowRenderState();
  void __SoftwareTransformPatch_RestoreFogShadowRenderState();
  void __SoftwareTransformPatch_Initialize();
  bool __SoftwareTransformPatch_Create();
  void __SoftwareTransformPatch_Destroy();

  // ---- the other passes
  void RecurseRenderAttr(CTerrainQuadtreeNode* node, bool test = true);
  void DrawPatchAttr(long patchIndex);
  // One line list a level: each edge of the level's triangles once.
  void __BuildWireFrameIndexBuffers(const std::vector<WORD>* lists, const uint16_t* counts);

  // ---- shadow receivers and see-through blockers, collected each frame
  void __CollectShadowReceiver(const D3DXVECTOR3& position, const D3DXVECTOR3& lightDirection);
  void __CollectCollisionPCBlocker(const D3DXVECTOR3& eye, const D3DXVECTOR3& position, float distance);
  void __CollectCollisionShadowReceiver(const D3DXVECTOR3& position, const D3DXVECTOR3& lightDirection);
  bool __IsShadowReceiver(const CGraphicObjectInstance* object) const;
  bool __IsPCBlocker(const CGraphicObjectInstance* object) const;

  void __XMasTree_Create(float x, float y, float z, const char* treeFile, const char* effectFile);

 private:
  // The loaded cell under a truncated position (y made positive), or null when that cell lies outside
  // the current 3 x 3 (whatever the slot formula would wrap to) or its slot is empty.
  CTerrain* __GetTerrainUnder(int64_t ux, int64_t uy) const {
    const int64_t dx = ux / kCellUnits - uint8_t(m_sCurCoordX), dy = uy / kCellUnits - uint8_t(m_sCurCoordY);
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1) return nullptr;
    return m_pTerrain[(dx + 1) + 3 * (dy + 1)];
  }
  // The loaded cell (cellX, cellY) when it lies in the current 3 x 3, or null.
  CTerrain* __GetTerrainOfCell(int64_t cellX, int64_t cellY) const;
  void __ResolveEnvironmentPath();

 protected:
  // Initialize gives the fields declared here without a value theirs, at construction and again when
  // Clear makes the map new: their defaults are written there once.

  // ---- cells
  CTerrain* m_pTerrain[kSlotCount] = {};
  CArea* m_pArea[kSlotCount] = {};
  std::vector<CTerrain*> m_TerrainVector;  // loaded, the old neighbourhood's until queued
  std::vector<CArea*> m_AreaVector;
  std::vector<CTerrain*> m_TerrainDeleteVector;  // waiting for deletion
  std::vector<CArea*> m_AreaDeleteVector;

  // ---- map size and position
  int64_t m_lViewRadius;  // in quads
  float m_fHeightScale;
  int16_t m_sTerrainCountX, m_sTerrainCountY;
  int16_t m_sCurCoordX, m_sCurCoordY;
  int16_t m_sPrevCoordX, m_sPrevCoordY;
  int64_t m_lCurCoordStartX, m_lCurCoordStartY;  // origin of the current cell
  int64_t m_lCurPatchX, m_lCurPatchY;
  int64_t m_lOldPatchX, m_lOldPatchY;  // the last patch the proxies were pointed for
  uint32_t m_dwBaseX, m_dwBaseY;
  D3DXVECTOR3 m_v3Player;

  // ---- terrain drawing
  std::unique_ptr<CTerrainPatchProxy[]> m_pTerrainPatchProxyList;
  uint16_t m_wPatchCount;
  std::unique_ptr<CTerrainQuadtreeNode> m_pRootNode;
  CGraphicIndexBuffer m_IndexBuffer[kIndexBufferCount];
  uint16_t m_wNumIndices[kIndexBufferCount];
  int m_iPatchTerrainVertexCount;
  int m_iPatchTerrainVertexSize;
  bool m_bSettingTerrainVisible;
  float m_fTerrainTexCoordBase;
  D3DXMATRIX m_matSplatAlpha;
  D3DXMATRIX m_matStaticShadow;
  D3DXMATRIX m_matDynamicShadowScale;
  D3DXMATRIX m_matScreen;

  // ---- owned data
  CTextureSet m_TextureSet;
  CDynamicPool<CMonsterAreaInfo> m_kPool_kMonsterAreaInfo;
  std::vector<CMonsterAreaInfo*> m_MonsterAreaInfoPtrVector;
  SHeightCache m_kHeightCache;

  float m_fOpaqueWaterDepth;

  // ---- flags set by others
  bool m_bDungeon;
  bool m_bEnablePortal;

  // ---- environment
  std::string m_envDataName;             // from "Setting.txt"
  std::string m_strEnvironmentDataPath;  // resolved at load

  // ---- drawing
  uint32_t m_dwVisiblePart;
  int m_iSplatLimit;
  ETerrainRenderSort m_eTerrainRenderSort;
  bool m_bTransparentTree;
  bool m_bDrawWireFrame;
  bool m_bDrawShadow;
  bool m_bDrawChrShadow;
  DWORD m_dwLightVersion;
  D3DXPLANE m_plane[6];
  float m_fXforDistanceCaculation = 0.0f;  // the frame's eye, x and y negated
  float m_fYforDistanceCaculation = 0.0f;
  std::vector<TPatchEntry> m_PatchVector;  // the frame's visible patches; keeps its room
  uint8_t m_bySelectedIndexBuffer = 0;     // the level SelectIndexBuffer made current
  // The counters of the last frame drawn.
  int m_iRenderedPatchNum;
  int m_iRenderedSplatNum;
  int m_iRenderedSplatNumSqSum;
  std::vector<int> m_RenderedSplatNumVector;
  std::vector<int32_t> m_RenderedTextureNumVector;
  bool m_abRenderedTexture[256];
  DWORD m_dwRenderedGraphicThingInstanceNum;
  DWORD m_dwRenderedGraphicThingBlendInstanceNum;
  static std::vector<CArea::SCRCWithNumber> m_dwRenderedCRCWithNumberVector;
  // The patch translation (identity, row 4 x and y set per patch) and the frame's matrices.
  D3DXMATRIX m_matWorldForCommonUse;
  D3DXMATRIX m_matTexTileScale;  // one repeat of a ground texture per 640 units
  D3DXMATRIX m_matViewInverse;
  D3DXMATRIX m_matLightView;      // the sun's view for the character shadow
  D3DXMATRIX m_matDynamicShadow;  // inverse view x sun view x shadow projection

  // The CPU path's rings: 8 buffers of 289 textured screen vertices, 8 of bare ones.
  IDirect3DVertexBuffer9* m_pkVBSplat[kSoftwareRingSize] = {};
  IDirect3DVertexBuffer9* m_pkVBNone[kSoftwareRingSize] = {};
  uint32_t m_dwSplatPos = 0;
  uint32_t m_dwNonePos = 0;
  std::vector<SoftwareTransformPatch_STLVertex> m_kSoftwareVertices;  // 289, the working patch

  // The wire frame's line lists, one a level.
  CGraphicIndexBuffer m_WireFrameIndexBuffer[kIndexBufferCount];
  uint16_t m_wNumWireFrameIndices[kIndexBufferCount];

  // ---- shadow
  uint16_t m_wShadowMapSize;
  IDirect3DTexture9* m_lpCharacterShadowMapTexture = nullptr;
  IDirect3DSurface9* m_lpCharacterShadowMapRenderTargetSurface = nullptr;
  IDirect3DSurface9* m_lpCharacterShadowMapDepthSurface = nullptr;
  D3DVIEWPORT9 m_ShadowMapViewport = {};
  IDirect3DSurface9* m_lpBackupRenderTargetSurface = nullptr;
  IDirect3DSurface9* m_lpBackupDepthSurface = nullptr;
  D3DVIEWPORT9 m_BackupViewport = {};
  // Between a Begin of the shadow pass that saved the states and its End.
  bool m_bCharacterShadowBegun = false;
  std::vector<CGraphicObjectInstance*> m_ShadowReceiverVector;
  std::vector<CGraphicObjectInstance*> m_PCBlockerVector;
  std::vector<CGraphicObjectInstance*> m_kCollisionReceiverCandidates;  // reused each frame

  // ---- owned drawing objects
  CSkyBox m_SkyBox;
  CLensFlare m_LensFlare;
  CScreenFilter m_ScreenFilter;
  CGraphicImageInstance m_WaterInstances[kWaterFrameCount];
  CGraphicImageInstance m_attrImageInstance;                 // white
  CGraphicImageInstance m_BuildingTransparentImageInstance;  // the see-through alpha

  // ---- world extras
  std::list<RECT> m_rkList_kGuildArea;  // newest first
  SXMasTree m_kXMas;
  std::map<DWORD, int> m_kMap_dwID_iEffectID;
};
