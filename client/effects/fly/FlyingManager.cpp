/*
 * Turns a script path into a stored id, an index into that id, and either one into a projectile in
 * flight. Both register forms meet in LoadFlyingData, and each launch ends in
 * CreateFlyingInstanceFlyTarget, which looks up the script, creates the instance and appends it to
 * the live list. Update then steps that list and drops the instances that report their end. A
 * script must be registered before a launch names it, and live instances must go before the
 * scripts they point to, the order Destroy keeps.
 */
#include "FlyingManager.h"

#include <cmath>
#include <string>

#include "ActorInstanceInterface.h"
#include "EffectRandom.h"
#include "FlyTarget.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "NerimTrace.h"
#include "Utils.h"

namespace {

// Spellings of a path that normalise alike share one id, so the registry treats them as the same
// script.
uint32_t FlyingDataID(const char* path) {
  std::string normalised;
  StringPath(path, normalised);
  return GetCaseCRC32(normalised.c_str(), normalised.size());
}

}  // namespace

CFlyingManager::CFlyingManager() = default;

CFlyingManager::~CFlyingManager() {
  Destroy();
}

// The caller must already hold m_mutex; std::mutex is not recursive, so locking again in here
// would be undefined behaviour.
CFlyingData* CFlyingManager::FindDataLocked(uint32_t id) const {
  auto found = m_kMap_pkFlyData.find(id);
  return found == m_kMap_pkFlyData.end() ? nullptr : found->second;
}

bool CFlyingManager::RegisterFlyingData(const char* path) {
  return path && LoadFlyingData(path, FlyingDataID(path), false);
}

bool CFlyingManager::RegisterFlyingData(const char* path, uint32_t& id) {
  id = FlyingDataID(path ? path : "");
  return path && LoadFlyingData(path, id, true);
}

// Looks the id up twice, before and after the unlocked read, because another thread can store the
// same script in between. The first look only saves a needless parse; the emplace decides.
bool CFlyingManager::LoadFlyingData(const char* path, uint32_t id, bool loud) {
  auto reportExisting = [&] {
    if (loud) TraceError("CFlyingManager::RegisterFlyingData - Already exists flying data named [%s]", path);
    return false;
  };
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (FindDataLocked(id)) return reportExisting();
  }
  // The script is read outside the lock: the game thread does not wait on the loading thread's files.
  CFlyingData* data = CFlyingData::New();
  if (!data->LoadScriptFile(path)) {
    if (loud)
      TraceError("CEffectManager::RegisterFlyingData %s - Failed to load flying data file", path);
    else
      Tracenf("CEffectManager::RegisterFlyingData %s - Failed to load flying data file", path);
    CFlyingData::Delete(data);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // emplace leaves an existing entry alone, so the pointer that live projectiles may hold stays
  // valid and only this thread's own copy is discarded.
  if (!m_kMap_pkFlyData.emplace(id, data).second) {
    // Another thread stored the script while this one read it.
    CFlyingData::Delete(data);
    return reportExisting();
  }
  return true;
}

bool CFlyingManager::RegisterIndexedFlyData(uint32_t index, uint8_t flyType, const char* path) {
  uint32_t id = 0;
  // Success needs a script new to the registry: one already stored ends here too, and the index
  // gets no entry.
  if (!RegisterFlyingData(path, id)) {
    TraceError(
        "CFlyingManager::RegisterIndexFlyData(dwIndex=%d, c_szFileName=%s) - Failed to load flying data file",
        static_cast<int>(index), path ? path : "");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  SIndexFlyData entry;
  entry.byType = flyType;
  entry.dwFlyDataID = id;
  m_kMap_dwIndexFlyData.emplace(index, entry);
  return true;
}

bool CFlyingManager::GetIndexFlyData(uint32_t index, SIndexFlyData* data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kMap_dwIndexFlyData.find(index);
  if (found == m_kMap_dwIndexFlyData.end()) return false;
  *data = found->second;
  return true;
}

size_t CFlyingManager::GetFlyingDataCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kMap_pkFlyData.size();
}

CFlyingInstance* CFlyingManager::CreateFlyingInstanceFlyTarget(uint32_t id, const D3DXVECTOR3& start,
                                                               const CFlyTarget& target, bool applyDamage) {
  CFlyingData* data = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    data = FindDataLocked(id);
  }
  // Registered data stays until Destroy, which runs on this thread.
  if (!data) return nullptr;
  CFlyingInstance* instance = CFlyingInstance::New();
  instance->Create(data, start, target, applyDamage);
  m_kLst_pkFlyInst.push_back(instance);
  instance->SetSerialNumber(m_IDCounter++);
  return instance;
}

void CFlyingManager::CreateIndexedFly(uint32_t index, IActorInstance* shooter, IActorInstance* target) {
  SIndexFlyData entry;
  if (!GetIndexFlyData(index, &entry)) {
    TraceError("CFlyingManager::CreateIndexedFly(dwIndex=%d) - Not registered index",
               static_cast<int>(index));
    return;
  }
  if (!shooter) return;
  D3DXVECTOR3 start;
  shooter->GetPixelPosition(&start);
  // The actor is followed through its targetable part, a second base of the actor class.
  CFlyTarget objectTarget(dynamic_cast<IFlyTargetableObject*>(target));

  switch (entry.byType) {
    case INDEX_FLY_TYPE_NORMAL:
      CreateFlyingInstanceFlyTarget(entry.dwFlyDataID, start, objectTarget, false);
      break;
    case INDEX_FLY_TYPE_AUTO_FIRE:
      start.z += 100.0f;
      CreateFlyingInstanceFlyTarget(entry.dwFlyDataID, start, objectTarget, false);
      break;
    case INDEX_FLY_TYPE_FIRE_CRACKER: {
      // Adding 360 before fmod keeps small rotations positive: 30 gives -60, then 300, and the
      // random spread makes it 270 to 330.
      const float angle =
          std::fmod(shooter->GetRotation() - 90.0f + 360.0f, 360.0f) + NerimEffect_frandom(-30.0f, 30.0f);
      const float distance = NerimEffect_frandom(2000.0f, 5000.0f);
      // Kept from before the launch point is raised, so the aim's height counts from the shooter:
      // 1000 to 2500 above it, which is 800 to 2300 above the raised start.
      const D3DXVECTOR3 base = start;
      start.z += 200.0f;
      const float height = NerimEffect_frandom(1000.0f, 2500.0f);
      const float radians = D3DXToRadian(angle);
      const D3DXVECTOR3 aim(base.x + distance * std::cos(radians), base.y + distance * std::sin(radians),
                            base.z + height);
      CreateFlyingInstanceFlyTarget(entry.dwFlyDataID, start, CFlyTarget(aim), false);
      break;
    }
    // An unlisted type launches nothing and leaves no trace message.
    default:
      break;
  }
}

// Unlike CreateIndexedFly, this launches with damage on and returns the instance, so the caller
// can set its handler and owner. The pointer holds only until the projectile ends or the list is
// cleared.
CFlyingInstance* CFlyingManager::CreateIndexedFlyingInstanceFlyTarget(uint32_t index,
                                                                      const D3DXVECTOR3& start,
                                                                      const CFlyTarget& target) {
  SIndexFlyData entry;
  if (!GetIndexFlyData(index, &entry)) {
    TraceError("CFlyingManager::CreateIndexedFlyingInstanceFlyTarget(dwIndex=%d) - Not registered index",
               static_cast<int>(index));
    return nullptr;
  }
  return CreateFlyingInstanceFlyTarget(entry.dwFlyDataID, start, target, true);
}

// A launch made while this loop runs does not disturb it: push_back on a std::list keeps iterators
// valid, and the new projectile is reached later in the same pass.
void CFlyingManager::Update() {
  for (auto it = m_kLst_pkFlyInst.begin(); it != m_kLst_pkFlyInst.end();) {
    CFlyingInstance* instance = *it;
    if (instance->Update()) {
      ++it;
      continue;
    }
    CFlyingInstance::Delete(instance);
    it = m_kLst_pkFlyInst.erase(it);
  }
}

void CFlyingManager::Render() {
  for (CFlyingInstance* instance : m_kLst_pkFlyInst) instance->Render();
}

void CFlyingManager::DeleteAllInstances() {
  for (CFlyingInstance* instance : m_kLst_pkFlyInst) CFlyingInstance::Delete(instance);
  m_kLst_pkFlyInst.clear();
}

void CFlyingManager::Destroy() {
  // Instances go first, since each refers to script data it does not own.
  DeleteAllInstances();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_kMap_pkFlyData) CFlyingData::Delete(entry.second);
    m_kMap_pkFlyData.clear();
    m_kMap_dwIndexFlyData.clear();
  }
  m_pMapManager = nullptr;
  m_IDCounter = 0;
}
