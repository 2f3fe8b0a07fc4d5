#pragma once

// The start-up data loader: the application starts its thread at the end of app.Create, and the
// thread registers the client's fixed data (the indexed projectiles with their effects, and reads the
// NPC list and the race heights) while the login screens run. The network client joins it when it
// enters the select phase; from then on the game thread may read what it registered. The emoticon
// texts of the chat are registered by the join itself, on the game thread: the login screens' scripts
// use that list meanwhile.
// The same class carries the operations that run later on the game thread: the skill slots of the main
// character, the map entry after a warp and the title names.
//
// Threads: the game thread constructs the loader, begins, joins and ends the thread. The loading
// thread holds ms_mutex from its first step to its last (nothing else takes it). It parses files and
// takes resource pointers only: it loads no texture or mesh and makes no device object, instance or
// reference. It writes the managers that lock themselves (the flying and effect managers) through
// their locks; the unlocked tables it writes are read by the game thread only after the join.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Singleton.h"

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
  static void __LoadNPCList();
  static void __LoadRaceHeight();
  // Waits for the thread and registers on the game thread what the thread leaves to the join.
  void __JoinThread();
  static void __RegisterEmoticonStrings();

  std::thread m_thread;
  // Written by the game thread only; atomic so that every caller (the select phase, Clear,
  // Destroy) sees one state.
  std::atomic<bool> m_isStarted{false};
  std::atomic<bool> m_isJoined{false};
};
