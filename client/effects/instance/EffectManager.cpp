/*
 * Keeps effect data in one map by effect id and running instances in another by index, and lets a
 * caller act on an instance either by index or through a single current selection. An effect has
 * to be registered first: creating an instance looks up its data and hands the instance a raw
 * pointer to it, so data may go only after the instances using it. From then on Update advances
 * the instances and deletes the dead ones, and Render sorts and draws those left. Methods ending
 * in Locked expect m_mutex to be held already, and since it is not recursive, calling a public
 * locking method from one of them would deadlock.
 */
#include "EffectManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "NerimTrace.h"
#include "StateManager.h"
#include "Utils.h"

namespace {

// The effects each hiding option hides: its bit is the option's.
struct SEffectOption {
  // Compared as a whole path, ignoring case, after the queried name has had its backslashes turned
  // into slashes. An entry written with backslashes would therefore never match.
  const char* path;
  // Has to equal 1 << option as HideOnSomeEffects computes it: 1 for option 0 and 2 for option 1.
  uint8_t mask;
};
const SEffectOption s_effectOptions[] = {
    {"d:/tolv work/pc/shaman/effect/3hosin_loop.mse", 1},
    {"d:/tolv work/pc/shaman/effect/boho_loop.mse", 1},
    {"d:/tolv work/pc/shaman/effect/6gicheon_hand.mse", 1},
    {"d:/tolv work/pc/shaman/effect/jeungryeok_hand.mse", 1},
    {"d:/tolv work/pc/shaman/effect/10kwaesok_loop.mse", 2},
    {"d:/tolv work/pc/sura/effect/gwigeom_loop.mse", 2},
    {"d:/tolv work/pc/sura/effect/fear_loop.mse", 2},
    {"d:/tolv work/pc/sura/effect/jumagap_loop.mse", 2},
    {"d:/tolv work/pc/sura/effect/muyeong_loop.mse", 2},
    {"d:/tolv work/pc/sura/effect/heuksin_loop.mse", 2},
    {"d:/tolv work/pc/warrior/effect/gyeokgongjang_loop.mse", 2},
    {"d:/tolv work/pc/warrior/effect/geom_sword_loop.mse", 2},
    {"d:/tolv work/pc/assassin/effect/gyeonggong_loop.mse", 2},
};

// Read while drawing (under the manager's lock) and written by the settings.
std::atomic<uint8_t> s_hidingMask{0};

// Compares byte by byte, after ruling out different lengths so that both indexes stay in range.
// The casts to unsigned char matter because std::tolower is undefined for negative values, which a
// plain char above 127 can have.
bool SameIgnoringCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Lets std::sort order pointers by the instances' own comparison, which must stay a strict weak
// ordering for the sort to be valid.
bool LessRenderOrder(const CEffectInstance* a, const CEffectInstance* b) {
  return a->LessRenderOrder(b);
}

}  // namespace

CEffectManager::CEffectManager() : m_gameThread(std::this_thread::get_id()) {
  m_renderList.reserve(256);
  // Every effect shows until the settings say otherwise.
  s_hidingMask = 0;
}

CEffectManager::~CEffectManager() {
  Destroy();
}

// A null path is hashed as the empty string instead of being rejected. No member is touched, so
// this needs no lock and is called before the mutex is taken.
uint32_t CEffectManager::GetEffectID(const char* path) {
  std::string normalised;
  StringPath(path ? path : "", normalised);
  return GetCaseCRC32(normalised.c_str(), normalised.size());
}

// Deletes the running and cached instances before the effect data they point to. Unsafe instances
// are merely forgotten here, because their callers own them; their data goes with the rest, so the
// owners should be finished with them by now.
void CEffectManager::Destroy() {
  std::lock_guard<std::mutex> lock(m_mutex);
  DeleteAllInstancesLocked();
  for (auto& entry : m_kEftCacheMap) CEffectInstance::Delete(entry.second);
  m_kEftCacheMap.clear();
  m_pendingCaches.clear();
  m_unsafeInstances.clear();
  for (auto& entry : m_kEftDataMap) CEffectData::Delete(entry.second);
  m_kEftDataMap.clear();
  m_pSelectedEffectInstance = nullptr;
}

// ---- registration

bool CEffectManager::RegisterEffect(const char* path, bool reload, bool cache) {
  if (!path) return false;
  const uint32_t id = GetEffectID(path);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A quick way out that spares parsing a known script again. It also means that a cache request
    // for an effect already registered changes nothing. StoreEffectLocked looks once more, since
    // the lock is released in between.
    if (!reload && m_kEftDataMap.count(id)) return true;
  }
  // The script is parsed outside the lock, so the game thread does not wait on the loading
  // thread's file reads; the data pools and the resource manager have locks of their own.
  CEffectData* data = CEffectData::New();
  // Nothing has been stored yet, so a reload whose script fails to load leaves the old data and
  // its instances as they were.
  if (!data->LoadScript(path)) {
    TraceError("CEffectManager::RegisterEffect - LoadScript(%s) Error", path);
    CEffectData::Delete(data);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  return StoreEffectLocked(id, data, reload, cache);
}

bool CEffectManager::RegisterEffect2(const char* path, unsigned* id, bool cache) {
  *id = GetEffectID(path);
  // The id has been written by now, so the caller has it even when registration fails.
  return RegisterEffect(path, false, cache);
}

// Takes ownership of data: on each path it is either put in the map or deleted, and the caller
// must not use it after a false return. True can also mean that data registered earlier was kept.
bool CEffectManager::StoreEffectLocked(uint32_t id, CEffectData* data, bool reload, bool cache) {
  auto found = m_kEftDataMap.find(id);
  if (found != m_kEftDataMap.end()) {
    if (!reload) {
      // Another thread registered the effect while this one parsed it: the first data stays.
      CEffectData::Delete(data);
      return true;
    }
    // Instances of the old data must not outlive it: the running ones and the cached one go with it,
    // and the unsafe ones, which their owners hold, keep it.
    const auto usesOld = [&](const CEffectInstance* instance) {
      return instance->GetEffectDataPointer() == found->second;
    };
    // Counted before anything is deleted, so a refused reload leaves the old effect entirely
    // intact.
    const auto held = std::count_if(m_unsafeInstances.begin(), m_unsafeInstances.end(), usesOld);
    if (held > 0) {
      TraceError("CEffectManager::RegisterEffect - reload of %s refused: %d unmanaged instances use it",
                 data->GetFileName(), static_cast<int>(held));
      CEffectData::Delete(data);
      return false;
    }
    for (auto it = m_kEftInstMap.begin(); it != m_kEftInstMap.end();) {
      // DeleteInstanceLocked erases the entry and invalidates its iterator, so the successor is
      // taken first. Erasing from a std::map leaves the other iterators valid.
      auto next = std::next(it);
      if (usesOld(it->second)) DeleteInstanceLocked(it);
      it = next;
    }
    auto cached = m_kEftCacheMap.find(id);
    if (cached != m_kEftCacheMap.end()) {
      CEffectInstance::Delete(cached->second);
      m_kEftCacheMap.erase(cached);
    }
    // The old cache and any waiting request are both dropped, so after a reload the effect has a
    // cached instance only if this call asks for one.
    m_pendingCaches.erase(id);
    CEffectData::Delete(found->second);
    m_kEftDataMap.erase(found);
  }
  // The id is free at this point, being either new or just erased, so emplace does insert and the
  // map takes over data.
  m_kEftDataMap.emplace(id, data);

  if (cache && m_kEftCacheMap.find(id) == m_kEftCacheMap.end()) {
    // Starting an instance takes images and loads meshes: game thread only.
    if (OnGameThread()) {
      StartCacheLocked(id);
    } else {
      m_pendingCaches.insert(id);
    }
  }
  return true;
}

// The id is taken by value because StartPendingCachesLocked passes an element of the very set that
// is erased from here. Erasing before the checks also makes that loop end: an id whose data is
// gone or which is cached already still leaves the set.
void CEffectManager::StartCacheLocked(uint32_t id) {
  m_pendingCaches.erase(id);
  auto data = m_kEftDataMap.find(id);
  if (data == m_kEftDataMap.end() || m_kEftCacheMap.count(id)) return;
  CEffectInstance* instance = CEffectInstance::New();
  instance->SetEffectDataPointer(data->second);
  m_kEftCacheMap.emplace(id, instance);
}

void CEffectManager::StartPendingCachesLocked() {
  while (!m_pendingCaches.empty()) StartCacheLocked(*m_pendingCaches.begin());
}

// Writes *data only on success. The pointer refers to the manager's own object and the lock is
// released on return, so it holds good until a reload of that effect or Destroy.
bool CEffectManager::GetEffectData(unsigned id, CEffectData** data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftDataMap.find(id);
  if (found == m_kEftDataMap.end()) return false;
  *data = found->second;
  return true;
}

// ---- managed instances

unsigned CEffectManager::GetEmptyIndex() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return GetEmptyIndexLocked();
}

// Gives the first unused index from the counter upwards, and never 0. Nothing is reserved: the
// index stays free until an instance is stored under it, so two calls without a creation between
// them can return the same number. CreateEffectLocked avoids this by holding the lock over both
// steps.
unsigned CEffectManager::GetEmptyIndexLocked() {
  unsigned index =
      m_iIndexCounter > 2100000000 || m_iIndexCounter < 1 ? 1u : static_cast<unsigned>(m_iIndexCounter);
  // The counter moves on from the starting value, not from the result. With the counter at 5 and
  // indexes 5 and 6 in use, it becomes 6 and the call returns 7. Restarting at 1 above 2100000000
  // keeps the addition clear of int overflow.
  m_iIndexCounter = static_cast<int>(index) + 1;
  while (m_kEftInstMap.count(index)) ++index;
  return index;
}

void CEffectManager::CreateEffectInstance(unsigned index, unsigned id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CreateEffectInstanceLocked(index, id);
}

// Id 0 is ignored silently, while an unknown id leaves a trace. Neither is reported to the caller,
// who can find out with IsAliveEffect or SelectEffectInstance.
void CEffectManager::CreateEffectInstanceLocked(unsigned index, unsigned id) {
  if (id == 0) return;
  auto data = m_kEftDataMap.find(id);
  if (data == m_kEftDataMap.end()) {
    Tracef("CEffectManager::CreateEffectInstance - NO DATA :%d\n", id);
    return;
  }
  if (m_pendingCaches.count(id)) StartCacheLocked(id);
  // An index in use keeps its present instance; the request is dropped and does not replace it.
  if (m_kEftInstMap.count(index)) return;
  CEffectInstance* instance = CEffectInstance::New();
  instance->SetEffectDataPointer(data->second);
  m_kEftInstMap.emplace(index, instance);
}

unsigned CEffectManager::CreateEffect(unsigned id, const D3DXVECTOR3& position, const D3DXVECTOR3& rotation) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CreateEffectLocked(id, position, rotation);
}

unsigned CEffectManager::CreateEffect(const char* path, const D3DXVECTOR3& position,
                                      const D3DXVECTOR3& rotation) {
  const uint32_t id = GetEffectID(path);
  std::lock_guard<std::mutex> lock(m_mutex);
  return CreateEffectLocked(id, position, rotation);
}

// Creates, selects and places an instance under one lock. The index is returned even when the id
// has no data; it then names no instance and the selection is empty, so later calls on the
// selection do nothing.
unsigned CEffectManager::CreateEffectLocked(unsigned id, const D3DXVECTOR3& position,
                                            const D3DXVECTOR3& rotation) {
  const unsigned index = GetEmptyIndexLocked();
  CreateEffectInstanceLocked(index, id);
  auto found = m_kEftInstMap.find(index);
  m_pSelectedEffectInstance = found == m_kEftInstMap.end() ? nullptr : found->second;
  if (!m_pSelectedEffectInstance) return index;
  D3DXMATRIX matrix;
  // Angles are in degrees, and the order of arguments is yaw, pitch, roll: rotation.x turns about
  // the Y axis, rotation.y about X and rotation.z about Z. A rotation of (90, 0, 0) is thus a
  // quarter turn about Y.
  D3DXMatrixRotationYawPitchRoll(&matrix, D3DXToRadian(rotation.x), D3DXToRadian(rotation.y),
                                 D3DXToRadian(rotation.z));
  // Direct3D matrices keep the translation in the fourth row, which the rotation call has left at
  // zero.
  matrix._41 = position.x;
  matrix._42 = position.y;
  matrix._43 = position.z;
  m_pSelectedEffectInstance->SetGlobalMatrix(matrix);
  return index;
}

void CEffectManager::DeleteInstanceLocked(TEffectInstanceMap::iterator it) {
  // The selection never outlives its instance.
  if (m_pSelectedEffectInstance == it->second) m_pSelectedEffectInstance = nullptr;
  // The iterator is dead after the erase below, so callers that loop must have stepped past it
  // already.
  CEffectInstance::Delete(it->second);
  m_kEftInstMap.erase(it);
}

bool CEffectManager::DestroyEffectInstance(unsigned index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftInstMap.find(index);
  if (found == m_kEftInstMap.end()) return false;
  DeleteInstanceLocked(found);
  return true;
}

void CEffectManager::DeactiveEffectInstance(unsigned index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftInstMap.find(index);
  // The instance stays in the map, so its index remains taken until Update finds it no longer
  // alive and deletes it.
  if (found != m_kEftInstMap.end()) found->second->SetDeactive();
}

void CEffectManager::DeleteAllInstances() {
  std::lock_guard<std::mutex> lock(m_mutex);
  DeleteAllInstancesLocked();
}

// Covers the numbered instances alone: cached and unsafe ones stay, and so does the effect data.
void CEffectManager::DeleteAllInstancesLocked() {
  for (auto& entry : m_kEftInstMap) CEffectInstance::Delete(entry.second);
  m_kEftInstMap.clear();
  m_pSelectedEffectInstance = nullptr;
}

bool CEffectManager::IsAliveEffect(unsigned index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftInstMap.find(index);
  // An index never used and one whose effect has ended and been removed give the same answer,
  // false.
  return found != m_kEftInstMap.end() && found->second->isAlive();
}

// ---- the selection

bool CEffectManager::SelectEffectInstance(unsigned index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftInstMap.find(index);
  // A failed selection clears the previous one, so the calls that follow cannot alter the wrong
  // instance by accident.
  m_pSelectedEffectInstance = found == m_kEftInstMap.end() ? nullptr : found->second;
  return m_pSelectedEffectInstance != nullptr;
}

void CEffectManager::SetEffectInstanceGlobalMatrix(const D3DXMATRIX& matrix) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->SetGlobalMatrix(matrix);
}

void CEffectManager::SetEffectInstancePosition(const D3DXVECTOR3& position) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->SetPosition(position);
}

void CEffectManager::ShowEffect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->Show();
}

void CEffectManager::HideEffect() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->Hide();
}

void CEffectManager::SetSelectedEffectAlwaysVisible() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->DisableCulling();
}

void CEffectManager::ApplyAlwaysHidden() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->ApplyAlwaysHidden();
}

void CEffectManager::ReleaseAlwaysHidden() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pSelectedEffectInstance) m_pSelectedEffectInstance->ReleaseAlwaysHidden();
}

// ---- unmanaged instances

void CEffectManager::CreateUnsafeEffectInstance(unsigned id, CEffectInstance** instance) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto data = m_kEftDataMap.find(id);
  // When there is no data *instance is left unwritten, so the caller should set it to null
  // beforehand to recognise the failure.
  if (data == m_kEftDataMap.end()) {
    Tracef("CEffectManager::CreateUnsafeEffectInstance - NO DATA :%d\n", id);
    return;
  }
  if (m_pendingCaches.count(id)) StartCacheLocked(id);
  CEffectInstance* created = CEffectInstance::New();
  created->SetEffectDataPointer(data->second);
  // Membership in this set is what makes StoreEffectLocked refuse a reload of the effect's data.
  m_unsafeInstances.insert(created);
  *instance = created;
}

// Expects a pointer from CreateUnsafeEffectInstance, passed once. Membership in the set is not
// checked, so true says only that the pointer was not null.
bool CEffectManager::DestroyUnsafeEffectInstance(CEffectInstance* instance) {
  if (!instance) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_unsafeInstances.erase(instance);
  CEffectInstance::Delete(instance);
  return true;
}

// ---- per frame

void CEffectManager::Update() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Update belongs to the game thread, so caches requested by the loading thread can be started
  // here.
  StartPendingCachesLocked();
  for (auto it = m_kEftInstMap.begin(); it != m_kEftInstMap.end();) {
    auto next = std::next(it);
    it->second->Update();
    // Dead instances go in the same pass that finds them, before the next Render can collect them.
    if (!it->second->isAlive()) DeleteInstanceLocked(it);
    it = next;
  }
}

void CEffectManager::UpdateSound() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& entry : m_kEftInstMap) entry.second->UpdateSound();
}

void CEffectManager::Render() {
  std::lock_guard<std::mutex> lock(m_mutex);
  CStateManager& states = CStateManager::Instance();
  states.SetTexture(0, nullptr);
  states.SetTexture(1, nullptr);
  // The list is rebuilt for each frame, as its raw pointers may have been deleted since the last
  // one. Clearing keeps the storage, so a normal frame allocates nothing.
  m_renderList.clear();
  if (m_renderList.capacity() < 256) m_renderList.reserve(256);
  for (auto& entry : m_kEftInstMap) {
    CEffectInstance* instance = entry.second;
    // Skipping affects drawing alone: Update still advances a hidden effect, which reappears at
    // its current point when the option is turned back. Previews are drawn by RenderOneWiki
    // instead.
    if (instance->IsHiddenByEffectOption() || instance->isPreview()) continue;
    m_renderList.push_back(instance);
  }
  std::sort(m_renderList.begin(), m_renderList.end(), LessRenderOrder);
  for (CEffectInstance* instance : m_renderList) instance->Render();
}

void CEffectManager::RenderOneWiki(unsigned index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CStateManager& states = CStateManager::Instance();
  states.SetTexture(0, nullptr);
  states.SetTexture(1, nullptr);
  auto found = m_kEftInstMap.find(index);
  if (found == m_kEftInstMap.end()) {
    TraceError("!RenderOne, not found");
    return;
  }
  // Marking it as a preview keeps Render from drawing the same instance in the ordinary scene.
  found->second->SetPreview();
  found->second->Show();
  found->second->Render();
}

// ---- options and statistics

void CEffectManager::SetEffectTextures(unsigned id, const std::vector<std::string>& files) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto data = m_kEftDataMap.find(id);
  if (data == m_kEftDataMap.end()) {
    Tracef("CEffectManager::SetEffectTextures - NO DATA :%d\n", id);
    return;
  }
  // Files and particle systems are paired by position, and the surplus on either side is ignored:
  // three files for two particle systems change two textures. The change is made in the shared
  // effect data, not in one instance.
  const size_t count = std::min(files.size(), data->second->GetParticleCount());
  for (size_t i = 0; i < count; ++i) data->second->GetParticlePointer(i)->ChangeTexture(files[i].c_str());
}

// Sets or clears one bit without the manager's lock. The atomic operations keep two simultaneous
// changes to different options from losing one another. Options above 1 are ignored.
void CEffectManager::HideOnSomeEffects(unsigned char option, bool show) {
  if (option > 1) return;
  const uint8_t bit = static_cast<uint8_t>(1u << option);
  if (show) {
    // With both options hiding the mask is 3; showing option 0 computes 3 & 0xFE = 2, which leaves
    // option 1 hiding.
    s_hidingMask.fetch_and(static_cast<uint8_t>(~bit));
  } else {
    s_hidingMask.fetch_or(bit);
  }
}

// Tells which option governs a script, whether or not it is hiding at the moment. The full path
// must match, so a bare file name gives 0, as does null.
uint8_t CEffectManager::GetEffectOptionMask(const char* fileName) {
  if (!fileName) return 0;
  std::string name = fileName;
  std::replace(name.begin(), name.end(), '\\', '/');
  for (const SEffectOption& option : s_effectOptions)
    if (SameIgnoringCase(name, option.path)) return option.mask;
  return 0;
}

bool CEffectManager::IsEffectOptionHidden(uint8_t mask) {
  // An effect with mask 0 is never hidden. One with mask 2 stays visible while only option 0
  // hides, since 2 & 1 is 0.
  return (mask & s_hidingMask.load()) != 0;
}

// Appends to the caller's text without clearing it. The first two numbers are the sizes of the
// data and instance maps; the rest are pool slot counts. The casts to int match the %d formats,
// and snprintf cuts the line at 511 characters.
void CEffectManager::GetInfo(std::string* text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  char line[512];
  std::snprintf(
      line, sizeof line,
      "Effect: Inst - ED %d, EI %d Pool - PSI %d, MI %d, LI %d, PI %d, EI %d, ED %d, PSD %d, EM %d, LD %d",
      static_cast<int>(m_kEftDataMap.size()), static_cast<int>(m_kEftInstMap.size()),
      static_cast<int>(CParticleSystemInstance::GetPoolSlotCount()),
      static_cast<int>(CEffectMeshInstance::GetPoolSlotCount()),
      static_cast<int>(CLightInstance::GetPoolSlotCount()),
      static_cast<int>(CParticleInstance::GetPoolSlotCount()),
      static_cast<int>(CEffectInstance::GetPoolSlotCount()),
      static_cast<int>(CEffectData::GetPoolSlotCount()),
      static_cast<int>(CParticleSystemData::GetPoolSlotCount()),
      static_cast<int>(CEffectMeshScript::GetPoolSlotCount()),
      static_cast<int>(CLightData::GetPoolSlotCount()));
  text->append(line);
}

size_t CEffectManager::GetEffectDataCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kEftDataMap.size();
}

size_t CEffectManager::GetInstanceCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_kEftInstMap.size();
}

CEffectInstance* CEffectManager::GetSelectedInstance() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pSelectedEffectInstance;
}

// Null also while the cache is still waiting for the game thread to start it.
CEffectInstance* CEffectManager::GetCachedInstance(unsigned id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftCacheMap.find(id);
  return found == m_kEftCacheMap.end() ? nullptr : found->second;
}

// The lock ends with the call, so the pointer is good only until the instance is deleted, which
// the next Update may do.
CEffectInstance* CEffectManager::GetInstance(unsigned index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_kEftInstMap.find(index);
  return found == m_kEftInstMap.end() ? nullptr : found->second;
}

void CEffectManager::SetIndexCounter(int counter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Taken as given: a value below 1 or above 2100000000 is put right by the next search for an
  // index, which then starts from 1.
  m_iIndexCounter = counter;
}

int CEffectManager::GetIndexCounter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_iIndexCounter;
}
