#pragma once

// The game's one background: the map manager with what the game needs around it. It turns a
// server position into a loaded map (Warp), drives the map every frame (streaming, ambience, snow,
// the portals of dungeon maps, target markers), draws its passes in the application's order, keeps
// the five view-distance sets and the shadow options the settings hand it, shows snow, the seasonal
// tree and guild areas, and stops characters that walk into background objects. It is the cameras'
// terrain (IAbstractBackground) and the projectiles' (NerimFlyingBackground). The application owns
// it as a member; the `background` module gives it to the scripts. Game thread only.
//
// Positions: Warp, the target positions and the module take global positions; Update takes the
// main character's local position in the server's orientation (y positive).

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "AbstractBackground.h"
#include "FlyingManager.h"
#include "MapManager.h"
#include "Singleton.h"
#include "SnowEnvironment.h"

class IAdvancingCharacter;

class CPythonBackground : public CMapManager,
                          public CSingleton<CPythonBackground>,
                          public NerimFlyingBackground,
                          public IAbstractBackground {
 public:
  enum { SHADOW_NONE, SHADOW_GROUND, SHADOW_GROUND_AND_SOLO, SHADOW_ALL, SHADOW_ALL_HIGH, SHADOW_ALL_MAX };
  enum EViewDistanceNum { DISTANCE0, DISTANCE1, DISTANCE2, DISTANCE3, DISTANCE4, NUM_DISTANCE_SET };
  // The parts of SetVisiblePart (the terrain pass's bits).
  enum EPart { PART_TERRAIN, PART_OBJECT, PART_CLOUD, PART_WATER, PART_TREE, PART_SKY, PART_NUM };

  struct SViewDistanceSet {
    float m_fFogStart = 0.0f;
    float m_fFogEnd = 0.0f;
    float m_fFarClip = 0.0f;
    D3DXVECTOR3 m_v3SkyBoxScale{0.0f, 0.0f, 0.0f};
  };

  // A target marker waiting for the terrain under it to load (world orientation).
  struct SReserveTargetEffect {
    int m_iLocalX = 0;
    int m_iLocalY = 0;
  };

  static constexpr const char* g_strEffectName = "d:/tolv work/effect/etc/direction/direction_land.mse";
  static constexpr const char* kXMasTreeMapName = "map_n_snowm_01";
  // The vertical reach of the portal ray.
  static constexpr float kPortalRayLength = 25000.0f;
  // The far clip a zero set is repaired to, and the answers without a map.
  static constexpr float kRepairedFarClip = 25600.0f;
  static constexpr float kNoMapFarClip = 50000.0f;

  CPythonBackground();
  ~CPythonBackground() override;

  // ---- life cycle
  // The atlas file name, then the map manager's Initialize (the atlas is read).
  void Initialize();
  // The property registry on the first call of the program, the map, the snow's buffers.
  void Create();
  // The map and the records, the snow, the guild areas hidden.
  void Destroy();

  // ---- world and position
  // Enters the map holding the global position (a position outside every map is logged and
  // changes nothing; a map that cannot load asks the application to quit). Another map than the
  // last has the minimap load its atlas (IAbstractWorldMiniMap).
  void Warp(uint32_t x, uint32_t y);
  void GlobalPositionToLocalPosition(LONG& x, LONG& y) const;
  void LocalPositionToGlobalPosition(LONG& x, LONG& y) const;
  const SMapInfo* GlobalPositionToMapInfo(uint32_t x, uint32_t y) const { return FindMapInfo(x, y); }
  const std::string& GetWarpMapName() const { return m_strMapName; }
  void RegisterDungeonMapName(const char* name);
  const std::set<std::string>& GetDungeonMapNameSet() const { return m_DungeonMapNameSet; }
  float GetTerrainHeight(float x, float y) override;
  // The cameras' terrain height: the map manager's height (objects included).
  float GetHeight(float x, float y) override;
  bool GetPickingPoint(D3DXVECTOR3* point);
  bool GetPickingPointWithRayOnlyTerrain(const CRay& ray, D3DXVECTOR3* point) override;
  uint32_t GetBaseX() const { return m_dwBaseX; }
  uint32_t GetBaseY() const { return m_dwBaseY; }

  // ---- per frame
  // Streams the map around the position, moves the snow, follows portals and target markers.
  void Update(float x, float y, float z);
  // Advances the snow and draws the map (and the guild areas when shown).
  void Render();
  void RenderSnow();
  void RenderSky();
  void RenderCloud();
  void RenderWater();
  void RenderEffect();
  void RenderPCBlocker();
  void RenderCollision();
  void RenderBeforeLensFlare();
  void RenderAfterLensFlare();
  void SetCharacterDirLight();
  void SetBackgroundDirLight();
  void RenderCharacterShadowToTexture();
  DWORD GetRenderShadowTime() const { return m_dwRenderShadowTime; }

  // ---- options
  void SetShadowQualityLevel(int level);
  void RefreshShadowQualityLevel();
  void SetShadowTargetLevel(int level);
  void RefreshShadowTargetLevel();
  int GetShadowQualityLevel() const { return m_iShadowQualityLevel; }
  int GetShadowTargetLevel() const { return m_iShadowTargetLevel; }
  // The settings' levels: the settings hand them over whenever they load or change them, and the
  // warp and the refreshes read this copy.
  void SetSystemShadowLevels(int qualityLevel, int targetLevel);
  int GetSystemShadowQualityLevel() const { return m_iSystemShadowQualityLevel; }
  int GetSystemShadowTargetLevel() const { return m_iSystemShadowTargetLevel; }
  void CreateCharacterShadowTexture();
  void ReleaseCharacterShadowTexture();
  bool SetVisiblePart(int part, bool visible);
  bool SetSplatLimit(int limit);
  // Set n (0 to 4) from a far distance: fog from half to 0.7 of it, sky box 0.6 of it. False (with
  // a trace) for a set outside 0 to 4.
  bool SetViewDistanceSet(int n, float farClip);
  bool SelectViewDistanceNum(int n);
  float GetFarClip();
  void GetDistanceSetInfo(int* n, float* fogStart, float* fogEnd, float* farClip) const;
  const SViewDistanceSet& GetViewDistanceSet(int n) const { return m_ViewDistanceSet[n]; }
  void EnableSnowEnvironment();
  void DisableSnowEnvironment();
  CSnowEnvironment& GetSnowEnvironment() { return m_SnowEnvironment; }
  void SetXMaxTree(int grade);
  int GetXMasTreeGrade() const { return m_iXMasTreeGrade; }
  void RegisterGuildArea(int x1, int y1, int x2, int y2);
  void ClearGuildArea();
  void VisibleGuildArea();
  void DisableGuildArea();
  bool IsVisibleGuildArea() const { return m_bVisibleGuildArea != 0; }

  // ---- target markers
  // At most this many marker ids live at once; a new id beyond them is refused with a trace (the
  // frame walks every marker, and the ids come from the server).
  static constexpr size_t kMaxTargetEffects = 256;
  void CreateTargetEffect(uint32_t id, uint32_t vid);
  void CreateTargetEffect(uint32_t id, long x, long y);
  void DeleteTargetEffect(uint32_t id);
  const std::map<uint32_t, uint32_t>& GetTargetEffectChrMap() const { return m_TargetEffectChrMap; }
  const std::map<uint32_t, SReserveTargetEffect>& GetReserveTargetEffectMap() const {
    return m_ReserveTargetEffectMap;
  }
  const std::set<int>& GetShowingPortalIDSet() const { return m_ShowingPortalIDSet; }

  // ---- characters that advance into objects
  // False when the character may go on; true when an object blocked it (its movement stopped).
  bool CheckAdvancing(IAdvancingCharacter* character);

  // True once the property registry has been made (at the first Create).
  bool IsPropertyCreated() const { return m_bPropertyCreated; }

 protected:
  void __CreateProperty();

 private:
  // The portal ids over the position (world orientation), refreshed on the areas when they change.
  void __UpdatePortal(const D3DXVECTOR3& position);
  void __UpdateTargetEffects();
  // Whether the marker id may live: one already living, or a new one while there is room.
  bool __TakeTargetEffectID(uint32_t id);

  std::string m_strMapName;
  CSnowEnvironment m_SnowEnvironment;
  int m_iXMasTreeGrade = 0;
  int m_iShadowQualityLevel = 0;
  int m_iShadowTargetLevel = 0;
  int m_eViewDistanceNum = DISTANCE0;
  BOOL m_bVisibleGuildArea = FALSE;
  DWORD m_dwRenderShadowTime = 0;
  uint32_t m_dwBaseX = 0;
  uint32_t m_dwBaseY = 0;
  SViewDistanceSet m_ViewDistanceSet[NUM_DISTANCE_SET];
  std::set<int> m_ShowingPortalIDSet;
  std::set<std::string> m_DungeonMapNameSet;
  std::map<uint32_t, uint32_t> m_TargetEffectChrMap;
  std::map<uint32_t, SReserveTargetEffect> m_ReserveTargetEffectMap;
  // Every living marker id: following a character, reserved or placed on the terrain.
  std::set<uint32_t> m_TargetEffectIDs;
  bool m_bTargetEffectsFullTraced = false;  // the refusal is traced once until there is room again
  // The settings' copy (see SetSystemShadowLevels).
  int m_iSystemShadowQualityLevel = 0;
  int m_iSystemShadowTargetLevel = 0;
  // The property registry is made once, at the first Create (the one background lives as long as
  // the program).
  bool m_bPropertyCreated = false;
};
