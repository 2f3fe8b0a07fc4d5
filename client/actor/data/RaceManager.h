#pragma once

// The registry of races: race numbers to race data, loaded on first demand from the race's folder (its
// race file and motion list) or made empty for a filler (the start-up loader, the chrmgr module). It
// keeps each race's name (a folder word, or '#' and a direct path), the source folders shared race
// names use, a path prefix for script-given file names, the selected race and the races' heights.
//
// Threads: the data-loading thread and the game thread. m_lock guards every field; it is never held
// while a race loads, and it is taken before a pool lock (CreateRace takes a race data object under
// it). Two threads loading one race keep the first inserted copy.

#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "RaceData.h"
#include "Singleton.h"

class CRaceManager : public CSingleton<CRaceManager> {
 public:
  CRaceManager();
  ~CRaceManager() override;

  // Every race deleted, the selection cleared; names, source names and heights stay.
  void Destroy();

  // The folder to use in place of a race name; the first registration wins.
  void RegisterRaceSrcName(const char* name, const char* srcName);
  // The race's folder word, or '#' followed by the folder path; the first registration wins.
  void RegisterRaceName(DWORD race, const char* name);

  void SetPathName(const char* pathName);
  // name when it begins with '.', else the path name followed by name; valid until the calling
  // thread's next call.
  const char* GetFullPathFileName(const char* name);

  // An empty race, unless the race exists (traced).
  void CreateRace(DWORD race);
  // Selects the race when it exists; otherwise the selection stays.
  void SelectRace(DWORD race);
  CRaceData* GetSelectedRaceDataPointer();
  // The race, loaded from its folders on first demand (outside the lock); false (traced) when it
  // cannot be loaded, and the next request tries again.
  bool GetRaceDataPointer(DWORD race, CRaceData** data);

  // The first height of a race stays; 0 for a race without one.
  void SetRaceHeight(int race, float height);
  float GetRaceHeight(int race);

  // The folders tried for a race, in order (the race resource path rule).
  static std::vector<std::string> GetRaceResourcePaths(DWORD race);

 private:
  // A new race data object from the race's folders, or null (traced).
  CRaceData* __LoadRaceData(DWORD race);
  // Reads a motion list into the race: every line's motion under MOTION_MODE_GENERAL. False when the
  // file cannot be read.
  bool __LoadRaceMotionList(CRaceData& raceData, const std::string& directory, const std::string& listFile);

  std::map<DWORD, CRaceData*> m_RaceDataMap;                       // guarded by m_lock
  std::map<std::string, std::string> m_kMap_stRaceName_stSrcName;  // guarded by m_lock
  std::map<DWORD, std::string> m_kMap_dwRaceKey_stRaceName;        // guarded by m_lock
  std::string m_strPathName;                                       // guarded by m_lock
  CRaceData* m_pSelectedRaceData = nullptr;  // guarded by m_lock
  std::mutex m_lock;
  std::map<int, float> m_kMap_iRaceKey_fRaceHeight;  // guarded by m_lock
};
