/*
 * Builds effect data from a script file and gives it back to the pools. LoadScript reads the
 * bounding sphere, creates one element for each mesh, particle or light group and lets it read its
 * own group, then looks for the sound script that matches the path. The element lists own what the
 * Alloc methods add, and Delete empties them before the object's own slot is freed. The pool of
 * effect data is shared between threads, so access to it goes through one mutex.
 */
#include "EffectData.h"

#include <cctype>
#include <mutex>

#include "Pool.h"
#include "SoundScript.h"

namespace {

CDynamicPool<CEffectData> g_effectDataPool;
std::mutex g_effectDataPoolMutex;

// The sound scripts of effects under this directory live under "sound/".
const char kEffectRoot[] = "d:/tolv work/";
// The size of the array counts the closing null, which is taken off here.
constexpr size_t kEffectRootLength = sizeof kEffectRoot - 1;

// Every backslash a slash, every other character lower-cased the C library's way.
std::string NormalisedPath(const char* path) {
  std::string name = path ? path : "";
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

CEffectData* CEffectData::New() {
  std::lock_guard<std::mutex> lock(g_effectDataPoolMutex);
  return g_effectDataPool.Alloc();
}

void CEffectData::Delete(CEffectData* data) {
  if (!data) return;
  // The elements go back before the lock is taken, so this pool's mutex is not held while they are
  // deleted.
  data->Clear();
  std::lock_guard<std::mutex> lock(g_effectDataPoolMutex);
  g_effectDataPool.Free(data);
}

void CEffectData::DestroySystem() {
  {
    // The inner block releases the mutex before the element pools are destroyed. No effect data
    // may be in use by then.
    std::lock_guard<std::mutex> lock(g_effectDataPoolMutex);
    g_effectDataPool.Destroy();
  }
  CParticleSystemData::DestroySystem();
  CEffectMeshScript::DestroySystem();
  CLightData::DestroySystem();
}

void CEffectData::Clear() {
  m_fBoundingSphereRadius = 0.0f;
  m_v3BoundingSpherePosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  for (CParticleSystemData* particle : m_vec_pParticleSystemData) CParticleSystemData::Delete(particle);
  m_vec_pParticleSystemData.clear();
  for (CLightData* light : m_vec_pLightData) CLightData::Delete(light);
  m_vec_pLightData.clear();
  for (CEffectMeshScript* mesh : m_vec_pMeshScript) CEffectMeshScript::Delete(mesh);
  m_vec_pMeshScript.clear();
}

CParticleSystemData* CEffectData::GetParticlePointer(size_t index) const {
  return index < m_vec_pParticleSystemData.size() ? m_vec_pParticleSystemData[index] : nullptr;
}

CParticleSystemData* CEffectData::AllocParticle() {
  CParticleSystemData* data = CParticleSystemData::New();
  // The element joins the list before it is loaded, so Clear finds it even when its script fails.
  m_vec_pParticleSystemData.push_back(data);
  return data;
}

CEffectMeshScript* CEffectData::AllocMesh() {
  CEffectMeshScript* data = CEffectMeshScript::New();
  m_vec_pMeshScript.push_back(data);
  return data;
}

CLightData* CEffectData::AllocLight() {
  CLightData* data = CLightData::New();
  m_vec_pLightData.push_back(data);
  return data;
}

// Expects the lower-case, forward-slash form made by NormalisedPath. "d:/tolv work/fx/hit.mse"
// gives "sound/fx/hit.mss"; a path outside the root, or nothing but the root, gives an empty
// string.
std::string CEffectData::SoundScriptPathOf(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  if (name.find(kEffectRoot) == std::string::npos || name.size() <= kEffectRootLength) return "";
  return "sound/" + name.substr(kEffectRootLength) + ".mss";
}

bool CEffectData::LoadScript(const char* path) {
  // The name is stored before loading, so an object whose script fails still carries it. The
  // loader gets the path as it was passed in.
  m_strFileName = NormalisedPath(path);

  CEffectScriptLoader loader;
  if (!loader.Load(path)) return false;

  if (!GetTokenFiniteFloat(loader, "boundingsphereradius", &m_fBoundingSphereRadius))
    m_fBoundingSphereRadius = 0.0f;
  if (!GetTokenFiniteVector3(loader, "boundingsphereposition", &m_v3BoundingSpherePosition))
    m_v3BoundingSpherePosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

  for (DWORD i = 0; i < loader.GetChildNodeCount(); ++i) {
    loader.SelectChildNodeAt(i);
    const std::string& group = loader.GetCurrentGroupName();
    // A group of another name leaves this null and is skipped without making the load fail.
    CEffectElementBase* element = nullptr;
    if (group == "mesh")
      element = AllocMesh();
    else if (group == "particle")
      element = AllocParticle();
    else if (group == "light")
      element = AllocLight();
    bool loaded = true;
    if (element) {
      // The element comes from a pool, so it is reset before it reads its group.
      element->Clear();
      loaded = element->LoadScript(loader);
    }
    // The root must be selected again before the next round, because the children are picked by
    // index from there. It comes before the failure check, so both ways pass through it.
    loader.SelectRootNode();
    // The elements made so far stay in the lists until the object is cleared or deleted.
    if (!loaded) return false;
  }

  const std::string soundScript = SoundScriptPathOf(m_strFileName);
  // The result is ignored on purpose of the return value: an effect whose sound script cannot be
  // read still counts as loaded.
  if (!soundScript.empty()) LoadSoundScriptData(soundScript.c_str());
  return true;
}

bool CEffectData::LoadSoundScriptData(const char* path) {
  std::vector<NSound::SSoundData> sounds;
  if (!NSound::LoadSoundInformationPiece(path, sounds)) return false;
  // Reached only after a successful read into the local list, so a failure cannot leave
  // m_SoundInstanceVector half filled.
  NSound::DataToInstance(sounds, &m_SoundInstanceVector);
  return true;
}

size_t CEffectData::GetPoolSlotCount() {
  std::lock_guard<std::mutex> lock(g_effectDataPoolMutex);
  return g_effectDataPool.GetSlotCount();
}
