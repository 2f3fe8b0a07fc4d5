/*
 * Turns a Granny file into models and motions and takes them down again. OnLoad reads the file
 * from memory and LoadNew takes one already read; both drop earlier contents, record who owns the
 * file and go on to __LoadContents. That checks the file's tables, builds models before motions,
 * and clears everything if a step fails. Models and motions depend on the file, so it is released
 * after them.
 */
#include "GraphicThing.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "NerimTrace.h"
#include "ResourceManager.h"

namespace {

// Sections whose contents the models copied into their own buffers; 0 and 3 hold what is read after
// the load (records, curves, skinned vertices).
constexpr int kCopiedSections[] = {1, 2, 4, 5};

// Guarded by the resource manager's load lock.
std::string g_modelLocalPath;

// Atomic because OnLoad tests it before taking the load lock; the exchange lets one thread write
// the message, once.
std::atomic<bool> g_tracedPlainLoad{false};

}  // namespace

std::string GetModelLocalPath() {
  // The string is copied under the lock, so a later load cannot change the caller's result. The
  // lock is recursive: a thread that is in the middle of a load can call this too.
  std::lock_guard<std::recursive_mutex> lock(CResourceManager::GetLoadLock());
  return g_modelLocalPath;
}

int CGraphicThing::Type() {
  static const int kType = StringToType("CGraphicThing");
  return kType;
}

CGraphicThing::CGraphicThing(const char* fileName) : CResource(fileName) {}

CGraphicThing::~CGraphicThing() {
  // Called here because virtual calls still reach this class's OnClear; from the base destructor
  // they would not.
  Clear();
}

bool CGraphicThing::OnIsType(int type) {
  return type == Type() || CResource::OnIsType(type);
}

bool CGraphicThing::OnIsEmpty() const {
  return m_pgrnFile == nullptr;
}

int CGraphicThing::GetModelCount() const {
  // Without a file the count is 0, which also makes the loops over the models do nothing.
  return m_pgrnFileInfo ? m_pgrnFileInfo->ModelCount : 0;
}

int CGraphicThing::GetMotionCount() const {
  return m_pgrnFileInfo ? m_pgrnFileInfo->AnimationCount : 0;
}

CGrannyMotion* CGraphicThing::GetMotionPointer(int index) {
  return index >= 0 && index < GetMotionCount() ? &m_motions[index] : nullptr;
}

bool CGraphicThing::CheckMotionIndex(int index) const {
  return m_pgrnFileInfo && index >= 0 && index < m_pgrnFileInfo->AnimationCount;
}

bool CGraphicThing::CreateDeviceObjects() {
  for (int i = 0; m_models && i < GetModelCount(); ++i) m_models[i].CreateDeviceObjects();
  return true;
}

void CGraphicThing::DestroyDeviceObjects() {
  for (int i = 0; m_models && i < GetModelCount(); ++i) m_models[i].DestroyDeviceObjects();
}

bool CGraphicThing::OnLoad(int size, const void* data) {
  if (size <= 0 || !data) return false;
  if (!CResourceManager::HasModelFileFunctions() && !g_tracedPlainLoad.exchange(true))
    TraceError(
        "CGraphicThing::OnLoad: no model-file functions are installed; %s loads without the file cache",
        GetFileName());
  std::lock_guard<std::recursive_mutex> lock(CResourceManager::GetLoadLock());
  // Dropped before the new pointer is stored, or the earlier file would be lost without being
  // freed.
  if (m_pgrnFile) OnClear();
  granny_file* file = GrannyReadEntireFileFromMemory(size, data);
  if (!file) {
    // The reader says why only on the runtime's log channel: the game log names the file.
    TraceError("[GR2_LOAD] Invalid or damaged file: %s", GetFileName());
    return false;
  }
  m_pgrnFile = file;
  m_bBorrowed = false;
  return __LoadContents();
}

// With borrowed false the file belongs to this object from here on, even when the load fails: the
// failure path clears and frees it. The caller keeps a borrowed file in either case.
bool CGraphicThing::LoadNew(granny_file* file, bool borrowed) {
  if (!file) return false;
  std::lock_guard<std::recursive_mutex> lock(CResourceManager::GetLoadLock());
  if (m_pgrnFile) OnClear();
  m_pgrnFile = file;
  m_bBorrowed = borrowed;
  return __LoadContents();
}

bool CGraphicThing::__LoadContents() {
  m_pgrnFileInfo = GrannyGetFileInfo(m_pgrnFile);
  const granny_file_info* info = m_pgrnFileInfo;
  // An empty table may have a null array; a count above 0 may not.
  if (!info || info->ModelCount < 0 || info->AnimationCount < 0 || (info->ModelCount > 0 && !info->Models) ||
      (info->AnimationCount > 0 && !info->Animations)) {
    TraceError("[GR2_LOAD] Invalid file info: %s", GetFileName());
    OnClear();
    return false;
  }
  if ((info->ModelCount > 0 && !__LoadModels()) || (info->AnimationCount > 0 && !__LoadMotions())) {
    TraceError("[GR2_LOAD] Failed loading models/animations: %s", GetFileName());
    OnClear();
    return false;
  }
  return true;
}

bool CGraphicThing::__LoadModels() {
  // Relative texture names are looked up beside the model: a name with a drive letter keeps the
  // path of the last relative one.
  const char* name = GetFileName();
  // "data\pc\a.gr2" stores the 8 characters "data\pc\", and "a.gr2" stores an empty path. The
  // length test comes first so that name[1] exists.
  if (std::strlen(name) >= 3 && name[1] != ':') {
    const char* slash = std::strrchr(name, '\\');
    g_modelLocalPath.assign(name, slash ? static_cast<size_t>(slash - name + 1) : 0);
  }

  const int count = m_pgrnFileInfo->ModelCount;
  m_models = std::make_unique<CGrannyModel[]>(count);
  for (int i = 0; i < count; ++i) {
    granny_model* model = m_pgrnFileInfo->Models[i];
    if (!model) {
      TraceError("[GR2_LOAD] Null model %d: %s", i, GetFileName());
      return false;
    }
    // Models already built are not undone here; __LoadContents clears them all.
    if (!m_models[i].CreateFromGrannyModelPointer(model)) return false;
  }
  // Trimmed only after the last model has copied its data. A borrowed file stays whole for its
  // owner.
  if (!m_bBorrowed)
    for (int section : kCopiedSections) GrannyFreeFileSection(m_pgrnFile, section);
  return true;
}

bool CGraphicThing::__LoadMotions() {
  const int count = m_pgrnFileInfo->AnimationCount;
  for (int i = 0; i < count; ++i) {
    if (!m_pgrnFileInfo->Animations[i]) {
      TraceError("[GR2_LOAD] Null animation %d: %s", i, GetFileName());
      return false;
    }
  }
  // Made once each entry is known to be non-null. The motions keep pointers into the file, so it
  // must outlive them.
  m_motions = std::make_unique<CGrannyMotion[]>(count);
  for (int i = 0; i < count; ++i) m_motions[i].BindGrannyAnimation(m_pgrnFileInfo->Animations[i]);
  return true;
}

// The models go whatever references instances still hold: the resource is what owns them.
void CGraphicThing::OnClear() {
  m_motions.reset();
  m_models.reset();
  // The flag is read before it is reset below; a borrowed file is just let go.
  if (m_pgrnFile && !m_bBorrowed) GrannyFreeFile(m_pgrnFile);
  m_pgrnFile = nullptr;
  m_pgrnFileInfo = nullptr;
  m_bBorrowed = false;
}
