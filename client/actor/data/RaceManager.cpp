/*
 * Hands out race data by race number, reading a race from its files the first time it is asked
 * for. GetRaceDataPointer looks in the map; on a miss __LoadRaceData turns the number into a name
 * and the name into a source folder, then tries the folders of GetRaceResourcePaths until a race
 * file loads. Names must therefore be registered before a race is requested. One lock covers the
 * maps and the selection but is released while files are read, so the map is consulted a second
 * time at insertion.
 */
#include "RaceManager.h"

#include <utility>

#include "NerimTrace.h"

namespace race_manager {

// The folders below the resource root, in the search orders of the race number ranges.
constexpr const char* kResourceRoot = "d:/tolv work/";
// The leading '#' is a mark, not part of the path: __LoadRaceData strips it and then looks for
// "shape.msm" instead of a file named after the race.
constexpr const char* kSeasonFolders[] = {"#season1/npc/", "#season2/npc/", "#season1/monster/",
                                          "#season2/monster/"};

// The values index kFolderNames, so the two lists must keep the same order.
enum EFolder { GUILD, NPC, NPC2, NPC_PET, NPC_MOUNT, MONSTER, MONSTER2, FOLDER_NUM };
constexpr const char* kFolderNames[FOLDER_NUM] = {"guild/",     "npc/",     "npc2/",    "npc_pet/",
                                                  "npc_mount/", "monster/", "monster2/"};

// Each order below names all seven folders once, so it decides which folder is tried first, not
// whether one is tried.
struct SFolderOrder {
  EFolder folders[7];
};
constexpr SFolderOrder kGuildFirst = {{GUILD, NPC, NPC2, NPC_PET, NPC_MOUNT, MONSTER, MONSTER2}};
constexpr SFolderOrder kMonsterFirst = {{MONSTER, MONSTER2, NPC, NPC2, NPC_PET, NPC_MOUNT, GUILD}};
constexpr SFolderOrder kMonster2First = {{MONSTER2, MONSTER, NPC, NPC2, NPC_PET, NPC_MOUNT, GUILD}};
constexpr SFolderOrder kNpcFirst = {{NPC, NPC_MOUNT, NPC2, NPC_PET, MONSTER, MONSTER2, GUILD}};
constexpr SFolderOrder kNpcMountFirst = {{NPC_MOUNT, NPC, NPC2, NPC_PET, MONSTER, MONSTER2, GUILD}};
constexpr SFolderOrder kNpc2First = {{NPC2, NPC_PET, NPC, NPC_MOUNT, MONSTER, MONSTER2, GUILD}};
constexpr SFolderOrder kNpcPetFirst = {{NPC_PET, NPC2, NPC, NPC_MOUNT, MONSTER, MONSTER2, GUILD}};

// The tests run from top to bottom, and later ones rely on earlier ones having returned. Race 1500
// fails the first two and gets kMonster2First from the third, while 1800 is already taken by the
// second. Race 8507 gets kMonster2First but 8508 falls to kMonsterFirst, and 30000 matches no
// range and ends at kNpc2First.
const SFolderOrder& FolderOrderOf(DWORD race) {
  if (race == 20043 || (race >= 14000 && race <= 14999)) return kGuildFirst;
  if (race <= 1399 || (race >= 1701 && race <= 2000)) return kMonsterFirst;
  if (race <= 1700) return kMonster2First;
  if ((race >= 2001 && race <= 8000) || race == 8507 || race == 8510) return kMonster2First;
  if (race <= 9000) return kMonsterFirst;
  if (race >= 20233 && race <= 20299) return kNpcMountFirst;
  if (race <= 29999) return kNpcFirst;
  if (race >= 34001 && race <= 34199) return kNpcPetFirst;
  return kNpc2First;
}

}  // namespace race_manager

CRaceManager::CRaceManager() = default;

CRaceManager::~CRaceManager() {
  Destroy();
}

// The map is emptied under the lock, but the races are deleted after its release, so other callers
// do not wait for that. Race pointers handed out earlier must not be used after this call.
void CRaceManager::Destroy() {
  std::map<DWORD, CRaceData*> races;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    races.swap(m_RaceDataMap);
    m_pSelectedRaceData = nullptr;
  }
  for (auto& [race, data] : races) CRaceData::Delete(data);
}

// Keyed by race name, not number, so races registered under one name share the source folder.
void CRaceManager::RegisterRaceSrcName(const char* name, const char* srcName) {
  if (!name || !srcName) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_kMap_stRaceName_stSrcName.emplace(name, srcName);
}

void CRaceManager::RegisterRaceName(DWORD race, const char* name) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_kMap_dwRaceKey_stRaceName.emplace(race, name);
}

void CRaceManager::SetPathName(const char* pathName) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_strPathName = pathName ? pathName : "";
}

// No separator is added, so the path name needs its own trailing slash: "a/" and "b.msa" give
// "a/b.msa", while "./b.msa" comes back unchanged. A null name gives the path name alone.
const char* CRaceManager::GetFullPathFileName(const char* name) {
  // The answer lives in a buffer of the calling thread: another thread's call cannot overwrite it
  // while this one reads it.
  thread_local std::string answer;
  if (!name) name = "";
  if (name[0] == '.') {
    answer = name;
  } else {
    std::lock_guard<std::mutex> lock(m_lock);
    answer = m_strPathName + name;
  }
  return answer.c_str();
}

void CRaceManager::CreateRace(DWORD race) {
  bool created = false;
  {
    // The pool's lock is taken under the manager's, never the other way round.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_RaceDataMap.count(race)) {
      CRaceData* data = CRaceData::New();
      data->SetRace(race);
      m_RaceDataMap.emplace(race, data);
      created = true;
    }
  }
  // The flag carries the outcome out of the locked block, so both traces are written without
  // holding the lock.
  if (created)
    Tracenf("CRaceManager::CreateRace(dwRaceIndex=%d)", static_cast<int>(race));
  else
    TraceError("RaceManager::CreateRace : Race %u already created", static_cast<unsigned>(race));
}

// Does not load: a race must have been created or requested before it can be selected.
void CRaceManager::SelectRace(DWORD race) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_RaceDataMap.find(race);
  if (it != m_RaceDataMap.end()) m_pSelectedRaceData = it->second;
}

CRaceData* CRaceManager::GetSelectedRaceDataPointer() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pSelectedRaceData;
}

bool CRaceManager::GetRaceDataPointer(DWORD race, CRaceData** data) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_RaceDataMap.find(race);
    if (it != m_RaceDataMap.end()) {
      *data = it->second;
      return true;
    }
  }

  // Loaded without the lock: a long load does not hold up the other thread.
  CRaceData* loaded = __LoadRaceData(race);
  // *data keeps its old value on this path, so callers must check the answer before using it.
  if (!loaded) {
    TraceError("CRaceManager::GetRaceDataPointer: cannot load data by dwRaceIndex %lu",
               static_cast<unsigned long>(race));
    return false;
  }

  CRaceData* duplicate = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto [it, inserted] = m_RaceDataMap.emplace(race, loaded);
    if (!inserted) duplicate = loaded;  // another thread inserted it meanwhile: its copy wins
    *data = it->second;
  }
  // Null unless another thread inserted first. The losing copy was never put in the map or handed
  // out, so nobody else can hold it.
  CRaceData::Delete(duplicate);
  return true;
}

void CRaceManager::SetRaceHeight(int race, float height) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_kMap_iRaceKey_fRaceHeight.emplace(race, height);
}

float CRaceManager::GetRaceHeight(int race) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A lookup with operator[] would insert 0 for an unknown race, and the emplace in SetRaceHeight
  // could then no longer store the real height.
  auto it = m_kMap_iRaceKey_fRaceHeight.find(race);
  return it == m_kMap_iRaceKey_fRaceHeight.end() ? 0.0f : it->second;
}

// Eleven folders: seven under the resource root in the race's order, then the four season folders
// without the root. Race 101 starts with "d:/tolv work/monster/" and ends with
// "#season2/monster/".
std::vector<std::string> CRaceManager::GetRaceResourcePaths(DWORD race) {
  std::vector<std::string> paths;
  for (race_manager::EFolder folder : race_manager::FolderOrderOf(race).folders)
    paths.push_back(std::string(race_manager::kResourceRoot) + race_manager::kFolderNames[folder]);
  for (const char* season : race_manager::kSeasonFolders) paths.emplace_back(season);
  return paths;
}

CRaceData* CRaceManager::__LoadRaceData(DWORD race) {
  std::string name, srcName;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_kMap_dwRaceKey_stRaceName.find(race);
    if (it == m_kMap_dwRaceKey_stRaceName.end()) return nullptr;
    name = it->second;
    auto src = m_kMap_stRaceName_stSrcName.find(name);
    // Both names are copied, so the lock can go before any file is read. Without a registered
    // source, the race name serves as the folder too.
    srcName = src == m_kMap_stRaceName_stSrcName.end() ? name : src->second;
  }
  if (name.empty()) return nullptr;

  if (name[0] == '#') {
    // A direct path: the folder holds "shape.msm" and "motlist.txt".
    const std::string directory = name.substr(1);
    // Nothing is inserted between folder and file, so the registered path must end in a slash:
    // "#season1/npc/guard/" gives "season1/npc/guard/shape.msm".
    const std::string raceFile = directory + "shape.msm";
    CRaceData* data = CRaceData::New();
    data->SetRace(race);
    if (!data->LoadRaceData(raceFile.c_str())) {
      TraceError("CRaceManager::RegisterRacePath(race=%u).LoadRaceData(%s)", static_cast<unsigned>(race),
                 raceFile.c_str());
      CRaceData::Delete(data);
      return nullptr;
    }
    // The answer is ignored: a race whose motion list cannot be read still counts as loaded.
    __LoadRaceMotionList(*data, directory, directory + "motlist.txt");
    return data;
  }

  const std::vector<std::string> folders = GetRaceResourcePaths(race);
  CRaceData* data = CRaceData::New();
  for (size_t i = 0; i < folders.size(); ++i) {
    // The folder comes from the source name, the file from the race name.
    std::string directory = folders[i] + srcName + "/";
    std::string raceFile;
    if (directory[0] == '#') {
      directory.erase(0, 1);
      raceFile = directory + "shape.msm";
    } else {
      // Race name "wolf_red" with source "wolf" gives "d:/tolv work/monster/wolf/wolf_red.msm".
      raceFile = directory + name + ".msm";
    }

    // Set again for each folder, because Destroy ran on the object after the previous failed try.
    data->SetRace(race);
    if (data->LoadRaceData(raceFile.c_str())) {
      __LoadRaceMotionList(*data, directory, directory + data->GetMotionListFileName());
      return data;
    }
    // A miss in an earlier folder is a normal part of the search; only the last folder's failure
    // is traced as an error.
    if (i + 1 < folders.size()) {
      Tracenf("CRaceManager::RegisterRacePath : RACE[%u] LOAD MSMFILE[%s] ERROR. Will Find Another Path.",
              static_cast<unsigned>(race), raceFile.c_str());
      // A file that failed part-way leaves nothing behind for the next folder's file.
      data->Destroy();
    } else {
      TraceError("CRaceManager::RegisterRacePath : RACE[%u] LOAD MSMFILE[%s] ERROR",
                 static_cast<unsigned>(race), raceFile.c_str());
    }
  }
  CRaceData::Delete(data);
  return nullptr;
}
