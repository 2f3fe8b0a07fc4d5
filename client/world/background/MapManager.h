#pragma once

// The current map for the rest of the client: the list of the world's maps (the atlas), the one live
// outdoor map, the registry of environment records, the property registry of placed objects and the
// tree forest. Every question the game asks of the ground goes through it and is answered safely
// without a map (0, false or white, with a log line for the heights). It is also the world a pushed
// actor asks whether a point is blocked (IPhysicsWorld::ms_pWorld points at it for its whole life).
// The background (CPythonBackground) is its one instance. Game thread only.
//
// Positions: the atlas and the server give global positions; LoadMap and the height queries take
// the map's local ones (server orientation, y positive); UpdateMap negates y on the way to the map.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MapOutdoor.h"
#include "PhysicsWorld.h"
#include "PropertyManager.h"
#include "Screen.h"
#include "SpeedTreeForest.h"

struct SEnvironmentData;

class CMapManager : public CScreen, public IPhysicsWorld {
 public:
  static constexpr uint32_t kCellUnits = 25600;

  // One line of the atlas: a map's name (also its folder), its global corner and size in cells,
  // and its exclusive ends.
  struct SMapInfo {
    std::string m_strName;
    uint32_t m_dwBaseX = 0;
    uint32_t m_dwBaseY = 0;
    uint32_t m_dwSizeX = 0;
    uint32_t m_dwSizeY = 0;
    uint32_t m_dwEndX = 0;
    uint32_t m_dwEndY = 0;
  };

  CMapManager();
  ~CMapManager() override;

  CMapManager(const CMapManager&) = delete;
  CMapManager& operator=(const CMapManager&) = delete;

  virtual void Clear();
  virtual void AllocMap();
  // Loads the named map around a local position and makes its environment record 0 current. False
  // (logged) when the map is not an outdoor map or cannot load.
  virtual bool LoadMap(const std::string& name, float x, float y, float z);
  // Blocked ground (attribute bit 1) at a world position of the ready map; false without one.
  bool isPhysicalCollision(const D3DXVECTOR3& position) override;

  // ---- life cycle
  // No current record, then the atlas is read (its lines appended to the list).
  void Initialize();
  // Clears an existing map; otherwise makes one with the reserved terrain path.
  void Create();
  // Every environment record and the map go.
  void Destroy();

  bool IsMapOutdoor() const { return m_pMap != nullptr; }
  // The map; callers check IsMapOutdoor first.
  CMapOutdoor& GetMapOutdoorRef() { return *m_pMap; }
  bool IsMapReady() const { return m_pMap && m_pMap->IsReady(); }

  // An object about to be destroyed leaves the map's per-frame lists (nothing without a map).
  void ForgetObject(const CGraphicObjectInstance* object);

  // ---- per frame (world position with y negated on the way in)
  void UpdateMap(float x, float y, float z);
  void UpdateAroundAmbience(float x, float y, float z);

  // ---- ground queries (local positions, server orientation)
  float GetHeight(float x, float y);
  float GetTerrainHeight(float x, float y);
  bool GetWaterHeight(int x, int y, long* height);
  bool GetNormal(int x, int y, D3DXVECTOR3* normal);
  // White (0xFFFFFFFF) without a ready map.
  DWORD GetShadowMapColor(float x, float y);
  bool isAttrOn(float x, float y, uint8_t attr);
  bool isAttrOn(int x, int y, uint8_t attr);

  // ---- portals of the nine area cells (ready map only)
  void RefreshPortal();
  void ClearPortal();
  void AddShowingPortalID(int id);

  // ---- the terrain pass's switches and counters (ready map only; zeros and an empty list without)
  void SetTerrainRenderSort(CMapOutdoor::ETerrainRenderSort sort);
  void SetTransparentTree(bool transparent);
  // The patch and splat counts of the last frame drawn, (sum of squared splats) / patches, and the
  // splat count of each patch drawn, in drawing order.
  const std::vector<int>& GetRenderedSplatNum(int* patches, int* splats, float* ratio) const;
  void GetRenderedGraphicThingInstanceNum(DWORD* opaque, DWORD* blended) const;

  // ---- the terrain path
  bool IsSoftwareTilingEnable() const;
  // Takes effect at the next Create.
  void ReserveSoftwareTilingEnable(bool enable) { m_bSoftwareTilingReserved = enable; }
  bool IsSoftwareTilingReserved() const { return m_bSoftwareTilingReserved; }

  // ---- environment records
  // Loads a record from its file under the index; false (nothing registered) when the file does
  // not load. A record already under the index is replaced; when it is the current one, the new
  // record becomes current (and the map's) before the old one is freed.
  bool RegisterEnvironmentData(uint32_t index, const char* fileName);
  bool GetEnvironmentData(uint32_t index, const SEnvironmentData** data) const;
  // Makes the record current and hands it to the map (nothing without a map).
  void ResetEnvironmentDataPtr(const SEnvironmentData* data);
  // Forces fog on or off in every record made current from now on (and in the current one).
  void SetEnvironmentFog(bool enable);
  // Fog, material and light 0 of the current record for the world drawn next.
  void BeginEnvironment();
  // Puts back the lighting and fog switches BeginEnvironment saved.
  void EndEnvironment();
  const SEnvironmentData* GetCurrentEnvironmentData() const { return mc_pcurEnvironmentData; }
  int GetFogOverride() const { return m_iFogOverride; }
  size_t GetEnvironmentDataCount() const { return m_EnvironmentDataMap.size(); }

  // ---- the atlas
  const std::vector<SMapInfo>& GetMapInfoVector() const { return m_MapInfoVector; }
  // The first map in atlas order holding the global position, or null.
  const SMapInfo* FindMapInfo(uint32_t x, uint32_t y) const;
  void SetAtlasInfoFileName(const std::string& fileName) { m_strAtlasInfoFileName = fileName; }
  // Appends the atlas lines of a buffer (the atlas file's bytes): "name baseX baseY width height".
  // A line that does not hold all five, has no name, a size below 1 or an end beyond 32 bits is
  // skipped without a word.
  void AppendMapInfo(const void* data, int size);

  CPropertyManager& GetPropertyManager() { return m_PropertyManager; }
  CSpeedTreeForestDirectX& GetForest() { return m_Forest; }

 protected:
  void __LoadMapInfoVector();
  // Hands the record the fog override, makes it current and gives it to the map.
  void __SetCurrentEnvironmentData(SEnvironmentData* data, bool reset);

  CPropertyManager m_PropertyManager;
  std::map<uint32_t, std::unique_ptr<SEnvironmentData>> m_EnvironmentDataMap;
  const SEnvironmentData* mc_pcurEnvironmentData = nullptr;  // not owned: a record of the map above
  int32_t m_iFogOverride = -1;                               // -1: none; else 0 or 1
  std::unique_ptr<CMapOutdoor> m_pMap;
  CSpeedTreeForestDirectX m_Forest;
  std::vector<SMapInfo> m_MapInfoVector;
  bool m_bSoftwareTilingReserved = false;
  std::string m_strAtlasInfoFileName;
  // BeginEnvironment saved the two switches that EndEnvironment puts back.
  bool m_bEnvironmentStatesSaved = false;
};
