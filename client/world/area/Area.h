#pragma once

// One area cell: the objects placed on one cell of an outdoor map. It reads "AreaData.txt" (trees,
// buildings, effects, dungeon blocks) and "AreaAmbienceData.txt" (ambience sounds) from the cell's
// folder, resolves each record through its property, creates the scene object for it and keeps the
// lists the map's update and render passes walk: trees, buildings, dungeon blocks, animated
// buildings, shadow casters, ambience sounds and the effects by index. Dungeon maps filter the
// lists by portal number. Areas and everything they own come from pools, because the map streams
// cells in and out as the player moves. Game thread only.
//
// The map's calls: New, SetMapOutDoor, SetCoordinate, Load, EnablePortal(true) when the map has
// portals; every frame Update, UpdateAroundAmbience and the render calls; Delete when it drops the
// cell.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Pool.h"
#include "PropertyRecords.h"
#include "Screen.h"
#include "d3dx9.h"

class CAttributeInstance;
class CDungeonBlock;
class CEffectInstance;
class CGraphicThingInstance;
class CMapOutdoor;
class CSpeedTreeWrapper;
class MaSoundInstance;

// The squared distance of two positions.
float SPixelPosition_CalculateDistanceSq3d(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

class CArea {
 public:
  static constexpr int kPortalIDCount = 8;
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  // One placed object as the two area files give it.
  struct SObjectData {
    D3DXVECTOR3 Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    uint32_t dwCRC = 0;
    uint8_t abyPortalID[kPortalIDCount] = {};
    float fYaw = 0.0f, fPitch = 0.0f, fRoll = 0.0f;  // degrees
    float fHeightBias = 0.0f;
    uint32_t dwRange = 0;                   // ambience only
    float fMaxVolumeAreaPercentage = 0.0f;  // ambience only
  };

  // An ambience sound placed by the area: a point, a range, and the property that names its sounds
  // and how they play. It plays through the sound engine's reused 3-D voices, so it touches a voice
  // it started only while that voice still plays its file; a voice another sound took is forgotten.
  struct SAmbienceInstance : public CScreen {
    typedef void (SAmbienceInstance::*TUpdateFunc)(float x, float y, float z);

    SAmbienceInstance();
    ~SAmbienceInstance() override;
    SAmbienceInstance(const SAmbienceInstance&) = delete;
    SAmbienceInstance& operator=(const SAmbienceInstance&) = delete;

    // The routine of the property's play type ("ONCE", "STEP", "LOOP", compared exactly); none for
    // any other text.
    void SelectUpdateFunc();
    void UpdateOnceSound(float x, float y, float z);
    void UpdateStepSound(float x, float y, float z);
    void UpdateLoopSound(float x, float y, float z);

    // Whether the listener at (x, y, z) is in range, with its distance.
    bool __IsInRange(float x, float y, float z, float* distance) const;
    // 1.0 inside the full-volume part of the range, falling linearly to 0 at its edge.
    float __GetVolumeFromDistance(float distance) const;
    // Plays the first sound of the list at the instance's point; null when none plays.
    MaSoundInstance* __PlayFirstSound() const;

    float fx = 0.0f, fy = 0.0f, fz = 0.0f;
    uint32_t dwRange = 0;
    float fMaxVolumeAreaPercentage = 0.0f;
    // The voice last started. A once sound only marks with it that this stay in range has played
    // (it never uses the voice); a loop sound checks the voice before each use.
    MaSoundInstance* pSoundInstance = nullptr;
    float fNextPlayTime = 0.0f;  // game seconds
    prt::TPropertyAmbience AmbienceData;
    TUpdateFunc pfnUpdate = nullptr;
  };

  // What one record made.
  struct SObjectInstance {
    SObjectInstance();
    virtual ~SObjectInstance();
    SObjectInstance(const SObjectInstance&) = delete;
    SObjectInstance& operator=(const SObjectInstance&) = delete;

    // Clears the parts' scene objects, detaches the ambience instance and forgets every part.
    void Clear();

    uint32_t dwType = prt::PROPERTY_TYPE_NONE;
    CAttributeInstance* pAttributeInstance = nullptr;
    std::shared_ptr<CSpeedTreeWrapper> pTree;
    int isShadowFlag = 0;
    CGraphicThingInstance* pThingInstance = nullptr;
    uint32_t dwEffectID = kNone;
    uint32_t dwEffectInstanceIndex = kNone;
    SAmbienceInstance* pAmbienceInstance = nullptr;
    CDungeonBlock* pDungeonBlock = nullptr;
  };

  // A property identifier with a count: the records of the map's drawing statistics.
  struct SCRCWithNumber {
    uint32_t dwCRC = 0;
    uint32_t dwNumber = 0;
  };

  typedef std::vector<SObjectData> TObjectDataVector;
  typedef std::vector<SObjectInstance*> TObjectInstanceVector;
  typedef std::vector<std::shared_ptr<CSpeedTreeWrapper>> TTreeInstanceVector;
  typedef std::vector<CGraphicThingInstance*> TThingInstanceVector;
  typedef std::vector<CDungeonBlock*> TDungeonBlockVector;
  typedef std::vector<SAmbienceInstance*> TAmbienceInstanceVector;
  typedef std::map<uint32_t, CEffectInstance*> TEffectInstanceMap;

  CArea();
  virtual ~CArea();
  CArea(const CArea&) = delete;
  CArea& operator=(const CArea&) = delete;

  static CArea* New();
  static void Delete(CArea* area);
  // Destroys the five pools (areas first, so their objects go back before their pools go).
  static void DestroySystem();

  void SetMapOutDoor(CMapOutdoor* map) { m_pOwnerOutdoorMap = map; }
  CMapOutdoor* GetOwner() const { return m_pOwnerOutdoorMap; }
  void SetCoordinate(uint16_t x, uint16_t y);
  void GetCoordinate(uint16_t* x, uint16_t* y) const;

  // folder ends in a separator. Always true: a file that is missing or malformed only logs.
  bool Load(const char* folder);
  // Destroys every object, list and effect and turns portal filtering off; the coordinates and
  // the owner stay.
  void Clear();

  // ---- the lists and passes
  void Refresh();
  void EnablePortal(bool enable) { m_bPortalEnable = enable; }
  bool IsPortalEnabled() const { return m_bPortalEnable; }
  void ClearPortal() { m_kSet_ShowingPortalID.clear(); }
  void AddShowingPortalID(int id) { m_kSet_ShowingPortalID.insert(id); }
  void RefreshPortal();
  void Update();
  void UpdateAroundAmbience(float x, float y, float z);
  void RenderEffect();
  void CollectRenderingObject(std::vector<CGraphicThingInstance*>& list) const;
  void CollectBlendRenderingObject(std::vector<CGraphicThingInstance*>& list) const;
  void RenderCollision();
  void RenderDungeon();

  // ---- what the map and the tests read
  const TObjectDataVector& GetObjectDataVector() const { return m_ObjectDataVector; }
  const TObjectInstanceVector& GetObjectInstanceVector() const { return m_ObjectInstanceVector; }
  const TTreeInstanceVector& GetTreeInstanceVector() const { return m_TreeInstanceVector; }
  const TThingInstanceVector& GetThingInstanceVector() const { return m_ThingInstanceVector; }
  const TDungeonBlockVector& GetDungeonBlockVector() const { return m_DungeonBlockVector; }
  const TThingInstanceVector& GetAnimatedThingVector() const { return m_AnimatedThingVector; }
  const TThingInstanceVector& GetShadowThingVector() const { return m_ShadowThingVector; }
  const TAmbienceInstanceVector& GetAmbienceInstanceVector() const { return m_AmbienceInstanceVector; }
  const TEffectInstanceMap& GetEffectInstanceMap() const { return m_EffectInstanceMap; }
  const std::set<int>& GetShowingPortalIDSet() const { return m_kSet_ShowingPortalID; }

  // Slots handed out by each pool and not given back (tests and statistics).
  static size_t GetAreaInUseCount();
  static size_t GetObjectInstanceInUseCount();
  static size_t GetAttributeInstanceInUseCount();
  static size_t GetAmbienceInstanceInUseCount();
  static size_t GetDungeonBlockInUseCount();

  // Orders records by property identifier.
  static bool ObjectDataComp(const SObjectData& a, const SObjectData& b) { return a.dwCRC < b.dwCRC; }

 private:
  // ---- reading the two files (AreaLoad.cpp)
  bool __LoadObject(const char* fileName);
  bool __LoadAmbience(const char* fileName);
  void __Load_BuildObjectInstances();

  // ---- setting up one object
  void __SetObjectInstance(SObjectInstance* instance, const SObjectData* data);
  void __SetObjectInstance_SetTree(SObjectInstance* instance, const SObjectData* data, const char* treeFile);
  void __SetObjectInstance_SetBuilding(SObjectInstance* instance, const SObjectData* data,
                                       const prt::TPropertyBuilding& building);
  void __SetObjectInstance_SetEffect(SObjectInstance* instance, const SObjectData* data,
                                     const prt::TPropertyEffect& effect);
  void __SetObjectInstance_SetAmbience(SObjectInstance* instance, const SObjectData* data,
                                       const CProperty* property);
  void __SetObjectInstance_SetDungeonBlock(SObjectInstance* instance, const SObjectData* data,
                                           const prt::TPropertyDungeonBlock& block);
  void __LoadAttribute(SObjectInstance* instance, const std::string& fileName);

  void __Clear_DestroyObjectInstance(SObjectInstance* instance);
  // Gives an effect instance back to the effect manager.
  static void __DestroyEffectInstance(CEffectInstance* instance);

  TObjectDataVector m_ObjectDataVector;
  TObjectInstanceVector m_ObjectInstanceVector;

  TTreeInstanceVector m_TreeInstanceVector;
  TThingInstanceVector m_ThingInstanceVector;
  TDungeonBlockVector m_DungeonBlockVector;
  TThingInstanceVector m_AnimatedThingVector;
  TThingInstanceVector m_ShadowThingVector;
  TAmbienceInstanceVector m_AmbienceInstanceVector;
  TEffectInstanceMap m_EffectInstanceMap;
  // The effects of a frame in draw order; kept so that drawing allocates nothing once it has grown.
  std::vector<CEffectInstance*> m_kRenderingEffectInstanceVector;

  uint16_t m_wX = 255, m_wY = 255;
  CMapOutdoor* m_pOwnerOutdoorMap = nullptr;  // not owned

  bool m_bPortalEnable = false;
  std::set<int> m_kSet_ShowingPortalID;

  static CDynamicPool<CArea> ms_kPool;
  static CDynamicPool<SObjectInstance> ms_ObjectInstancePool;
  static CDynamicPool<CAttributeInstance> ms_AttributeInstancePool;
  static CDynamicPool<SAmbienceInstance> ms_AmbienceInstancePool;
  static CDynamicPool<CDungeonBlock> ms_DungeonBlockInstancePool;
};
