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
// The sources by concern: MapOutdoor.cpp (life cycle, "Setting.txt", the cell files),
// MapOutdoorUpdate.cpp (streaming and deletion), MapOutdoorQuadtree.cpp (quadtree, proxies and index
// buffers), MapOutdoorQueries.cpp (heights, ground data and picking).

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GraphicIndexBuffer.h"
#include "MapBase.h"
#include "MonsterAreaInfo.h"
#include "Pool.h"
#include "Ray.h"
#include "TextureSet.h"
#include "d3dx9.h"

class CArea;
class CGraphicObjectInstance;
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
  void OnBeginEnvironment() override;
  void ApplyLight(DWORD version, const D3DLIGHT9& light) override;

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
  // ---- cells
  CTerrain* m_pTerrain[kSlotCount] = {};
  CArea* m_pArea[kSlotCount] = {};
  std::vector<CTerrain*> m_TerrainVector;  // loaded, the old neighbourhood's until queued
  std::vector<CArea*> m_AreaVector;
  std::vector<CTerrain*> m_TerrainDeleteVector;  // waiting for deletion
  std::vector<CArea*> m_AreaDeleteVector;

  // ---- map size and position
  int64_t m_lViewRadius = 0;  // in quads
  float m_fHeightScale = 0.0f;
  int16_t m_sTerrainCountX = 0, m_sTerrainCountY = 0;
  int16_t m_sCurCoordX = -1, m_sCurCoordY = -1;
  int16_t m_sPrevCoordX = -1, m_sPrevCoordY = -1;
  int64_t m_lCurCoordStartX = 0, m_lCurCoordStartY = 0;  // origin of the current cell
  int64_t m_lCurPatchX = 0, m_lCurPatchY = 0;
  int64_t m_lOldPatchX = -1, m_lOldPatchY = -1;  // the last patch the proxies were pointed for
  uint32_t m_dwBaseX = 0, m_dwBaseY = 0;
  D3DXVECTOR3 m_v3Player = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

  // ---- terrain drawing
  std::unique_ptr<CTerrainPatchProxy[]> m_pTerrainPatchProxyList;
  uint16_t m_wPatchCount = 0;
  std::unique_ptr<CTerrainQuadtreeNode> m_pRootNode;
  CGraphicIndexBuffer m_IndexBuffer[kIndexBufferCount];
  uint16_t m_wNumIndices[kIndexBufferCount] = {};
  int m_iPatchTerrainVertexCount = 0;
  int m_iPatchTerrainVertexSize = 0;
  bool m_bSettingTerrainVisible = false;
  float m_fTerrainTexCoordBase = 1.0f / 3200.0f;
  D3DXMATRIX m_matSplatAlpha;
  D3DXMATRIX m_matStaticShadow;
  D3DXMATRIX m_matDynamicShadowScale;
  D3DXMATRIX m_matScreen;

  // ---- owned data
  CTextureSet m_TextureSet;
  CDynamicPool<CMonsterAreaInfo> m_kPool_kMonsterAreaInfo;
  std::vector<CMonsterAreaInfo*> m_MonsterAreaInfoPtrVector;
  SHeightCache m_kHeightCache;

  float m_fOpaqueWaterDepth = kOpaqueWaterDepth;

  // ---- flags set by others
  bool m_bDungeon = false;
  bool m_bEnablePortal = false;

  // ---- environment
  std::string m_envDataName;             // from "Setting.txt"
  std::string m_strEnvironmentDataPath;  // resolved at load
};
