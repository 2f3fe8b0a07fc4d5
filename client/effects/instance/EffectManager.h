#pragma once

// The one registry of effects: loads effect scripts once under their effect id (the case-folded CRC
// of the normalised path), starts numbered instances, updates, sounds and draws them each frame
// (sorted so that instances of one effect draw together), and holds the two effect-hiding options.
//
// One lock guards the manager: the loading thread registers effects while the game thread runs.
// Every public operation takes it; the private functions never do. Registration parses the script
// outside it (the data pools and the resource manager lock themselves) and takes it to store. Off the game
// thread only registration may run, and it loads no texture or mesh: a cached instance registered there is
// started on the game thread, at the next Update or at the first creation of that effect.

#include <d3dx9.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EffectData.h"
#include "EffectInstance.h"
#include "Screen.h"
#include "Singleton.h"

class CEffectManager : public CScreen, public CSingleton<CEffectManager> {
 public:
  typedef std::map<uint32_t, CEffectData*> TEffectDataMap;
  typedef std::map<uint32_t, CEffectInstance*> TEffectInstanceMap;

  // The thread that constructs the manager is the game thread.
  CEffectManager();
  ~CEffectManager() override;

  void Destroy();

  // A reload replaces the data and deletes its managed and cached instances; it is refused (false,
  // with a trace) while an instance of CreateUnsafeEffectInstance still uses the old data.
  bool RegisterEffect(const char* path, bool reload = false, bool cache = false);
  bool RegisterEffect2(const char* path, unsigned* id, bool cache = false);
  bool GetEffectData(unsigned id, CEffectData** data);
  // The effect id of a path.
  static uint32_t GetEffectID(const char* path);

  unsigned GetEmptyIndex();
  void CreateEffectInstance(unsigned index, unsigned id);
  unsigned CreateEffect(unsigned id, const D3DXVECTOR3& position, const D3DXVECTOR3& rotation);
  unsigned CreateEffect(const char* path, const D3DXVECTOR3& position, const D3DXVECTOR3& rotation);
  bool DestroyEffectInstance(unsigned index);
  void DeactiveEffectInstance(unsigned index);
  void DeleteAllInstances();
  bool IsAliveEffect(unsigned index);

  bool SelectEffectInstance(unsigned index);
  void SetEffectInstanceGlobalMatrix(const D3DXMATRIX& matrix);
  void SetEffectInstancePosition(const D3DXVECTOR3& position);
  void ShowEffect();
  void HideEffect();
  void SetSelectedEffectAlwaysVisible();
  void ApplyAlwaysHidden();
  void ReleaseAlwaysHidden();

  // Instances their callers own and update; they go back with DestroyUnsafeEffectInstance.
  void CreateUnsafeEffectInstance(unsigned id, CEffectInstance** instance);
  bool DestroyUnsafeEffectInstance(CEffectInstance* instance);

  void Update();
  void UpdateSound();
  void Render();
  void RenderOneWiki(unsigned index);

  void SetEffectTextures(unsigned id, const std::vector<std::string>& files);
  void HideOnSomeEffects(unsigned char option, bool show);
  static uint8_t GetEffectOptionMask(const char* fileName);
  static bool IsEffectOptionHidden(uint8_t mask);
  void GetInfo(std::string* text);

  // Statistics and tests.
  size_t GetEffectDataCount();
  size_t GetInstanceCount();
  CEffectInstance* GetSelectedInstance();
  CEffectInstance* GetCachedInstance(unsigned id);
  CEffectInstance* GetInstance(unsigned index);
  void SetIndexCounter(int counter);
  int GetIndexCounter();

 private:
  // Stores parsed data under its id (the lock held); a reload replaces the old data.
  bool StoreEffectLocked(uint32_t id, CEffectData* data, bool reload, bool cache);
  void StartPendingCachesLocked();
  void StartCacheLocked(uint32_t id);
  unsigned GetEmptyIndexLocked();
  void CreateEffectInstanceLocked(unsigned index, unsigned id);
  unsigned CreateEffectLocked(unsigned id, const D3DXVECTOR3& position, const D3DXVECTOR3& rotation);
  void DeleteInstanceLocked(TEffectInstanceMap::iterator it);
  void DeleteAllInstancesLocked();
  bool OnGameThread() const { return std::this_thread::get_id() == m_gameThread; }

  std::mutex m_mutex;
  std::thread::id m_gameThread;
  TEffectDataMap m_kEftDataMap;
  TEffectInstanceMap m_kEftInstMap;
  std::map<uint32_t, CEffectInstance*> m_kEftCacheMap;
  // The unsafe instances not yet destroyed (their owners may hold them for a whole session): the
  // data they use is never replaced under them.
  std::set<CEffectInstance*> m_unsafeInstances;
  // Cached registrations made off the game thread, started on it later.
  std::set<uint32_t> m_pendingCaches;
  CEffectInstance* m_pSelectedEffectInstance = nullptr;
  int m_iIndexCounter = 1;
  std::vector<CEffectInstance*> m_renderList;
};
