/*
 * Ties a resource's data to its reference count. The first reference reaches Load, which reads the
 * file through the pack manager and passes the bytes to the subclass, and m_state records the
 * outcome. The last release queues the object with the resource manager or, in immediate mode or
 * without a manager, clears it on the spot.
 */
#include "Resource.h"

#include <cstring>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Timer.h"
#include "Utils.h"
#include "VornPackManager.h"

bool CResource::ms_bDeleteImmediately = false;

namespace {

// Reads path through the pack manager; false when it is not found (or no pack manager exists).
bool ReadFile(CMappedFile& file, const char* path, const void** data) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  return packs && packs->Get(file, path, data);
}

}  // namespace

CResource::CResource(const char* name) : m_stFileName(name ? name : "") {}

CResource::~CResource() = default;

int CResource::StringToType(const char* name) {
  return static_cast<int>(GetCRC32(name, name ? std::strlen(name) : 0));
}

void CResource::SetDeleteImmediately(bool enable) {
  ms_bDeleteImmediately = enable;
}

bool CResource::CreateDeviceObjects() {
  return true;
}

void CResource::DestroyDeviceObjects() {}

bool CResource::OnIsType(int type) {
  static const int kType = StringToType("CResource");
  return type == kType;
}

void CResource::OnConstruct() {
  CReferenceObject::OnConstruct();
  Load();
}

// The base version is not called, so the object outlives its last reference here; once cleared,
// its next first reference loads it again.
void CResource::OnSelfDestruct() {
  if (!ms_bDeleteImmediately) {
    if (CResourceManager* manager = CResourceManager::ms_singleton) {
      manager->ReserveDeletingResource(this);
      return;
    }
  }
  Clear();
}

void CResource::Load() {
  // The lock is recursive, so an OnLoad that loads another resource on the same thread does not
  // deadlock.
  std::lock_guard<std::recursive_mutex> lock(CResourceManager::GetLoadLock());
  // STATE_ERROR also returns here: a failed load is not retried until Clear or Reload. A resource
  // referenced again before it is cleared keeps its data.
  if (m_state != STATE_EMPTY) return;

  const uint32_t start = ELTimer_GetMSec();
  CMappedFile file;
  const void* data = nullptr;
  if (ReadFile(file, m_stFileName.c_str(), &data)) {
    // Covers the read only, not the parsing below.
    m_loadTime = static_cast<int>(ELTimer_GetMSec() - start);
    CResourceManager* manager = CResourceManager::ms_singleton;
    const bool model = manager && CResourceManager::HasModelFileFunctions() &&
                       OnIsType(CResourceManager::GetGraphicThingType());
    const int size = static_cast<int>(file.Size());
    if (model ? manager->LoadGraphicThing(this, size, data, m_stFileName) : OnLoad(size, data)) {
      m_state = STATE_EXIST;
    } else {
      Tracef("CResource::Load Error %s\n", m_stFileName.c_str());
      m_state = STATE_ERROR;
    }
    return;
  }
  // Without a file, the subclass still decides: accepting size 0 and null data makes the resource
  // STATE_EXIST.
  if (OnLoad(0, nullptr)) {
    m_state = STATE_EXIST;
  } else {
    Tracef("CResource::Load file not exist %s\n", m_stFileName.c_str());
    m_state = STATE_ERROR;
  }
}

void CResource::Reload() {
  std::lock_guard<std::recursive_mutex> lock(CResourceManager::GetLoadLock());
  OnClear();
  m_state = STATE_EMPTY;
  Tracef("CResource::Reload %s\n", m_stFileName.c_str());

  CMappedFile file;
  const void* data = nullptr;
  bool loaded;
  if (ReadFile(file, m_stFileName.c_str(), &data))
    loaded = OnLoad(static_cast<int>(file.Size()), data);
  else
    loaded = OnLoad(0, nullptr);
  m_state = loaded ? STATE_EXIST : STATE_ERROR;
}

void CResource::Clear() {
  OnClear();
  m_state = STATE_EMPTY;
}
