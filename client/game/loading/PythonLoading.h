#pragma once

// The start-up data loader: the application starts its thread at the end of app.Create, and the
// thread registers the client's fixed data (the items' sound files, the characters' dust gaps, effects and
// colours, the indexed projectiles with their effects, the NPC names and race heights, and the eight player
// races with their motions) while the login screens run. The network client joins it when it enters the
// select phase; from then on the game thread may read what it registered, and it keeps the races' animations
// loaded for the run. The emoticon texts of the chat are registered by the join itself, on the game thread:
// the login screens' scripts use that list meanwhile; so are the dungeon map names, which go into the
// background (the game thread's alone). The same class carries the operations that run later on the game
// thread: the guild building list, the skill slots of the main character, the map entry after a warp and the
// title names.
//
// Threads: the game thread constructs the loader, begins, joins and ends the thread. The loading
// thread holds ms_mutex from its first step to its last (nothing else takes it). A stop request ends
// its run at its next step (a race, a projectile, a table), with what it registered so far. The
// process's exit, whatever calls it, stops and joins a thread still running before the statics made
// before the thread go; the statics the thread makes itself are never destroyed. It parses files and
// takes resource pointers only: it loads no texture, mesh or animation and makes no device object,
// instance or reference. It writes the managers that lock themselves (the flying, effect and race
// managers) through their locks; the unlocked tables it writes (the player races' data, the animations
// to keep, the characters' effect, colour and dust tables through the character manager, the items'
// sound files through the ground items) are read by
// the game thread only after the join, and the scripts' own registrations into them join first. Its motion
// registrations take a lock of their own (outermost of the motion-file locks).

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Singleton.h"

class CRaceData;
class CResource;
struct SMotionData;
typedef struct _object PyObject;

class CPythonLoading : public CSingleton<CPythonLoading> {
 public:
  // One skill slot of the main character and the skill index it takes.
  struct SSkillSlot {
    DWORD slot;
    DWORD skill;
    bool operator==(const SSkillSlot&) const = default;
  };

  typedef void (*TSleepFunc)(DWORD milliseconds);
  // Starts a thread that runs body; throws std::system_error when no thread can be made.
  typedef std::thread (*TThreadStartFunc)(void (*body)());

  CPythonLoading();
  ~CPythonLoading() override;

  // Starts the loading thread unless it was started, then sleeps 100 ms. False (traced) when the
  // thread cannot be created: start-up stops there.
  bool BeginThreadLoading();
  // Waits for the thread once, then registers the emoticon texts; returns at once when there is no
  // thread or it was joined already.
  void JoinThreadLoading();
  // The same after asking the thread to stop at its next step: the application is ending, and what
  // the thread has still to register will not be used.
  void StopThreadLoading();
  // Waits for a thread still joinable (and registers the texts as a join does), clears both flags
  // and tears the resource manager down (its resources and the static cache). The application's
  // last step of Destroy.
  void EndThreadLoading();

  bool IsStarted() const { return m_isStarted.load(std::memory_order_acquire); }
  bool IsJoined() const { return m_isJoined.load(std::memory_order_acquire); }

  // What BeginThreadLoading sleeps with (Sleep by default); null restores it. Tests do not wait.
  static void SetSleepFunction(TSleepFunc sleep);
  // What starts the thread (std::thread by default); null restores it. Tests make it fail.
  static void SetThreadStartFunction(TThreadStartFunc start);

  // ---- game thread ----
  // After the join: keeps every animation the loading thread's motion registrations named loaded for
  // the run, one static-cache reference each in registration order (the resource manager's teardown
  // drops them). The number kept; traced with the time taken.
  size_t PinCachedMotions();
  // The joins of the application's Clear and Destroy: the animations are forgotten, not kept.
  void DropCachedMotions();

  // The guild building list (tab-separated): each listed building's model registered as a race in its
  // type's folder, and its script dictionary appended to the list, which *list receives (a new
  // reference) when given. False (the list dropped) when the file cannot be read or the interpreter
  // cannot make the list.
  static bool LoadGuildBuilding(const char* path, PyObject** list = nullptr);
  // The slot-to-skill pairs of a job (0 to 3), skill group and empire, in the order they are set
  // (a later pair for the same slot overrides an earlier one); none for a job above 3.
  static std::vector<SSkillSlot> RegisterSkills(BYTE job, BYTE skillGroup, BYTE empire);
  // Enters the map at a global position once the server announced the main character: the world
  // rebuilt there (the connection's warp), the main character's skills, then the next network pass
  // switches the scripts to the game phase.
  void LoadBackground(long x, long y);
  // The texts of the twenty titles, once per run (later calls give none); script errors cleared.
  static std::vector<std::string> RegisterLocaleNames();
  // The twenty title texts as "localeInfo" holds them now; "NoName" for a missing, non-string or
  // empty one.
  static std::vector<std::string> __RegisterTitleName();

  // Held by the loading thread for the whole of its work.
  static std::mutex ms_mutex;

 private:
  // The body of the loading thread.
  static void __LoadData();
  static void __LoadEffect();
  // The name and title colours.
  static void __RegisterColor();
  static void __RegisterEmotionIcon();
  static void __LoadNPCList();
  static void __LoadRaceHeight();
  // Waits for the thread and registers on the game thread what the thread leaves to the join; false
  // (nothing done) when there is no thread to join.
  bool __JoinThread();
  // Whether the thread was asked to stop; read between its steps.
  static bool __IsStopping();
  // Registered with atexit when the first thread starts: stops and joins a thread still running.
  static void __StopAtExit();
  static void __RegisterEmoticonStrings();
  // The dungeon map names, into the background (at the join, on the game thread).
  static void __RegisterDungeonMapNames();

  // The player races: each made empty in the race manager, its shape file read, and every motion of
  // its job registered.
  static void __LoadRace();
  static void __LoadWarriorEx(CRaceData* race, const std::string& folder);
  static void __LoadAssassinEx(CRaceData* race, const std::string& folder);
  static void __LoadSuraEx(CRaceData* race, const std::string& folder);
  static void __LoadShamanEx(CRaceData* race, const std::string& folder);
  static void __LoadJobMotions(CRaceData* race, const std::string& folder, BYTE job);
  static void __SetIntroMotions(CRaceData* race, const std::string& folder);
  static void __SetGeneralMotion(CRaceData* race, const std::string& folder);
  static void __LoadAction(CRaceData* race, const std::string& folder);
  static void __LoadWedding(CRaceData* race, const std::string& folder);
  static void __LoadFishing(CRaceData* race, const std::string& folder);
  // Registers the mode and the rows from folder; nothing (not even the mode) for no rows.
  static void __LoadMotionData(CRaceData* race, const std::vector<SMotionData>& rows, WORD mode,
                               const std::string& folder);
  // Registers folder + file and notes its animation for PinCachedMotions.
  static void __RegisterCacheMotionData(CRaceData* race, WORD mode, WORD motion, const std::string& folder,
                                        const char* file, BYTE percentage);
  static void __LoadComboType(CRaceData* race, WORD mode);

  // Guarded by the loaders' thread lock (PythonLoading.cpp): the game thread begins and joins the
  // thread, and the process's exit may join it on any thread.
  std::thread m_thread;
  // Written by the game thread only; atomic so that every caller (the select phase, Clear,
  // Destroy) sees one state.
  std::atomic<bool> m_isStarted{false};
  std::atomic<bool> m_isJoined{false};
};
