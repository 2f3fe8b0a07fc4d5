#pragma once

// The projectile registry: loads each projectile script once under its id (the case-folded CRC of
// the normalised path), maps the small indices the server announces to scripts, launches projectiles
// toward an object or a position, and steps and draws the live ones, destroying those that end.
//
// The start-up loading thread registers indexed scripts while the game thread runs: m_mutex guards
// the two maps (and the data taken from and returned to the pool with them); registration parses the
// script outside it. Launching, stepping, drawing and the live list are game-thread only.

#include <d3dx9.h>

#include <cstdint>
#include <list>
#include <map>
#include <mutex>

#include "Singleton.h"

class CFlyingData;
class CFlyingInstance;
class CFlyTarget;
class IActorInstance;

// The outdoor map as projectiles see it: the terrain height under a point.
class NerimFlyingBackground {
 public:
  virtual ~NerimFlyingBackground() = default;
  virtual float GetTerrainHeight(float x, float y) = 0;
};

class CFlyingManager : public CSingleton<CFlyingManager> {
 public:
  // Fly types of the indexed scripts.
  enum EIndexFlyType {
    INDEX_FLY_TYPE_NORMAL = 0,
    INDEX_FLY_TYPE_FIRE_CRACKER = 1,
    INDEX_FLY_TYPE_AUTO_FIRE = 2,
  };

  struct SIndexFlyData {
    uint8_t byType = 0;
    uint32_t dwFlyDataID = 0;
  };

  CFlyingManager();
  ~CFlyingManager() override;

  // ---- registration (any thread)
  // False, silently, when the script is already registered.
  bool RegisterFlyingData(const char* path);
  // The id is written first, whatever the result.
  bool RegisterFlyingData(const char* path, uint32_t& id);
  // An index keeps its first mapping.
  bool RegisterIndexedFlyData(uint32_t index, uint8_t flyType, const char* path);

  // ---- launches (game thread)
  CFlyingInstance* CreateFlyingInstanceFlyTarget(uint32_t id, const D3DXVECTOR3& start,
                                                 const CFlyTarget& target, bool applyDamage);
  // From the shooter's position toward the target actor (none: an empty target), without damage.
  void CreateIndexedFly(uint32_t index, IActorInstance* shooter, IActorInstance* target);
  CFlyingInstance* CreateIndexedFlyingInstanceFlyTarget(uint32_t index, const D3DXVECTOR3& start,
                                                        const CFlyTarget& target);

  // ---- the frame (game thread)
  void Update();
  void Render();
  void DeleteAllInstances();
  // Everything goes: live projectiles, data, both maps, the terrain source; serials restart at 0.
  void Destroy();

  void SetFlyingBackground(NerimFlyingBackground* background) { m_pMapManager = background; }
  NerimFlyingBackground* GetFlyingBackground() const { return m_pMapManager; }

  // Statistics and tests.
  size_t GetFlyingDataCount();
  size_t GetInstanceCount() const { return m_kLst_pkFlyInst.size(); }
  const std::list<CFlyingInstance*>& GetInstanceList() const { return m_kLst_pkFlyInst; }
  bool GetIndexFlyData(uint32_t index, SIndexFlyData* data);

 private:
  CFlyingData* FindDataLocked(uint32_t id) const;
  // Both forms of RegisterFlyingData; loud: an existing script and a failed load are errors.
  bool LoadFlyingData(const char* path, uint32_t id, bool loud);

  std::mutex m_mutex;
  std::map<uint32_t, CFlyingData*> m_kMap_pkFlyData;        // guarded by m_mutex
  std::list<CFlyingInstance*> m_kLst_pkFlyInst;             // game thread
  std::map<uint32_t, SIndexFlyData> m_kMap_dwIndexFlyData;  // guarded by m_mutex
  NerimFlyingBackground* m_pMapManager = nullptr;           // not owned
  int m_IDCounter = 0;                                      // launch serial numbers
};
