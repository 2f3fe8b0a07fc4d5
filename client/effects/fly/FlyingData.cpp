/*
 * Fills a pooled object with the flight values of one script and registers the effects it names.
 * LoadScriptFile first calls Destroy, which sets the defaults, then reads the root keys and
 * finally hands each attachdata child to ReadAttachData. Optional keys fall back to a default,
 * while two required ones make the load fail. New, Delete and DestroySystem share one mutex, which
 * covers the pool but not the contents of the objects.
 */
#include "FlyingData.h"

#include <mutex>

#include "EffectManager.h"
#include "NerimTrace.h"
#include "Pool.h"
#include "TextFileLoader.h"
#include "Type.h"
#include "Utils.h"

namespace {

CDynamicPool<CFlyingData> g_flyingDataPool;
std::mutex g_flyingDataPoolMutex;

// Flags are integer keys, true only when present and not 0.
bool ReadFlag(const CTextFileLoader& loader, const char* key) {
  int value = 0;
  return loader.GetTokenInteger(key, &value) && value != 0;
}

// A file name without a drive is relative to the script's directory.
std::string CompletePath(const std::string& scriptPath, const std::string& name) {
  if (name.find(':') != std::string::npos) return name;
  std::string directory;
  GetOnlyPathName(scriptPath.c_str(), directory);
  // No separator is added here, so the directory has to come back with its trailing one.
  return directory + name;
}

}  // namespace

// Destroy holds the real defaults, such as a velocity of 200 and a range of 500; they replace the
// zeros of the member initialisers.
CFlyingData::CFlyingData() {
  Destroy();
}

CFlyingData* CFlyingData::New() {
  std::lock_guard<std::mutex> lock(g_flyingDataPoolMutex);
  return g_flyingDataPool.Alloc();
}

void CFlyingData::Delete(CFlyingData* data) {
  if (!data) return;
  // The object still belongs to the caller here, so it is emptied before the lock is taken and the
  // lock is held just for the pool.
  data->Destroy();
  std::lock_guard<std::mutex> lock(g_flyingDataPoolMutex);
  g_flyingDataPool.Free(data);
}

void CFlyingData::DestroySystem() {
  std::lock_guard<std::mutex> lock(g_flyingDataPoolMutex);
  g_flyingDataPool.Destroy();
}

void CFlyingData::Destroy() {
  m_AttachDataVector.clear();
  m_strFilename.clear();
  m_bSpreading = false;
  m_bMaintainParallel = false;
  m_fInitVel = 200.0f;
  m_fConeAngle = 0.0f;
  m_fRollAngle = 0.0f;
  m_v3AngVel = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_fGravity = 0.0f;
  m_fBombRange = 10.0f;
  m_strBombEffectName.clear();
  m_dwBombEffectID = 0;
  m_bIsHoming = false;
  m_fHomingMaxAngle = 3.0f;
  m_fHomingStartTime = 0.0f;
  m_bHitOnBackground = false;
  m_bHitOnAnotherMonster = false;
  m_iPierceCount = 0;
  m_fRange = 500.0f;
  m_v3Accel = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// On failure the object may be partly filled: a script without range returns false with its
// velocity and angles already set. Callers must go by the result.
bool CFlyingData::LoadScriptFile(const char* path) {
  Destroy();
  if (!path) return false;
  // Stored before loading, so the name is there after a failed load too.
  m_strFilename = path;
  StringPath(m_strFilename);

  CEffectScriptLoader loader;
  if (!loader.Load(path)) return false;

  m_bSpreading = ReadFlag(loader, "spreadingflag");
  m_bMaintainParallel = ReadFlag(loader, "maintainparallelflag");
  if (!GetTokenFiniteFloat(loader, "initialvelocity", &m_fInitVel)) return false;
  // The results of optional reads like this one are ignored, which relies on a failed read leaving
  // the member at the default from Destroy.
  GetTokenFiniteFloat(loader, "coneangle", &m_fConeAngle);
  GetTokenFiniteFloat(loader, "rollangle", &m_fRollAngle);
  GetTokenFiniteVector3(loader, "angularvelocity", &m_v3AngVel);
  GetTokenFiniteFloat(loader, "gravity", &m_fGravity);
  m_bHitOnBackground = ReadFlag(loader, "hitonbackground");
  m_bHitOnAnotherMonster = ReadFlag(loader, "hitonanothermonster");
  if (!loader.GetTokenInteger("piercecount", &m_iPierceCount)) m_iPierceCount = 0;
  GetTokenFiniteFloat(loader, "bombrange", &m_fBombRange);
  std::string bombEffect;
  // The name is just remembered here. Registration waits until range, the last required key, has
  // been read, so a rejected script registers no effects.
  const bool hasBombEffect = loader.GetTokenString("bombeffect", &bombEffect) && !bombEffect.empty();
  m_bIsHoming = ReadFlag(loader, "homingflag");
  if (!GetTokenFiniteFloat(loader, "homingstarttime", &m_fHomingStartTime)) m_fHomingStartTime = 0.0f;
  // A missing key gives 0, not the 3 set by Destroy. At 0 the homing code of the projectile turns
  // it by nothing, so a homing script needs this key to steer.
  if (!GetTokenFiniteFloat(loader, "homingmaxangle", &m_fHomingMaxAngle)) m_fHomingMaxAngle = 0.0f;
  if (!GetTokenFiniteFloat(loader, "range", &m_fRange)) return false;
  GetTokenFiniteVector3(loader, "acceleration", &m_v3Accel);

  if (hasBombEffect) {
    m_strBombEffectName = CompletePath(path, bombEffect);
    if (CEffectManager* effects = CEffectManager::ms_singleton) {
      // id starts at 0, the value for which a projectile plays no bomb effect. Without a manager
      // the ID is worked out from the name and nothing is registered.
      unsigned id = 0;
      effects->RegisterEffect2(m_strBombEffectName.c_str(), &id, false);
      m_dwBombEffectID = id;
    } else {
      m_dwBombEffectID = CEffectManager::GetEffectID(m_strBombEffectName.c_str());
    }
  }

  for (DWORD i = 0; i < loader.GetChildNodeCount(); ++i) {
    loader.SelectChildNodeAt(i);
    if (loader.GetCurrentGroupName() == "attachdata")
      ReadAttachData(loader);
    else
      TraceError("CFlyingData::LoadScriptFile Wrong Data : %s", m_strFilename.c_str());
    // Back to the root, so that the next index again counts the root's children and not those of
    // the group just read.
    loader.SelectRootNode();
  }
  return true;
}

// Expects the loader to stand on the attachdata group. A group without a type is dropped whole,
// before its effect is registered.
void CFlyingData::ReadAttachData(CEffectScriptLoader& loader) {
  TFlyingAttachData attach;
  if (!loader.GetTokenInteger("type", &attach.iType)) return;
  // Keys left out take 0: an open period or roll would place the effect at NaN.
  if (!loader.GetTokenInteger("flytype", &attach.iFlyType)) attach.iFlyType = 0;
  std::string file;
  if (loader.GetTokenString("attachfile", &file) && !file.empty()) {
    attach.strFilename = CompletePath(loader.GetFileName(), file);
    if (CEffectManager* effects = CEffectManager::ms_singleton)
      effects->RegisterEffect(attach.strFilename.c_str(), false, false);
  }
  attach.bHasTail = ReadFlag(loader, "tailflag");
  if (attach.bHasTail) {
    // Read through a DWORD because dwTailColor is a uint32_t, a different type to a pointer on
    // this platform.
    DWORD color = 0;
    if (loader.GetTokenDoubleWord("tailcolor", &color)) attach.dwTailColor = color;
    GetTokenFiniteFloat(loader, "taillength", &attach.fTailLength);
    GetTokenFiniteFloat(loader, "tailsize", &attach.fTailSize);
    // A missing key means rectangular, unlike the default in TFlyingAttachData: absent gives true,
    // 1 gives true, 0 gives false.
    int rect = 1;
    attach.bRectShape = !loader.GetTokenInteger("tailshaperect", &rect) || rect != 0;
  }
  GetTokenFiniteFloat(loader, "roll", &attach.fRoll);
  GetTokenFiniteFloat(loader, "distance", &attach.fDistance);
  GetTokenFiniteFloat(loader, "period", &attach.fPeriod);
  GetTokenFiniteFloat(loader, "amplitude", &attach.fAmplitude);
  m_AttachDataVector.push_back(std::move(attach));
}
