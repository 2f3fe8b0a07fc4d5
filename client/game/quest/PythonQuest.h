#pragma once

// The player's active quests as the server announces them (title, icon, a named clock counting down
// in seconds, a named counter), in the order they came; the quest-information record writes it
// through IAbstractQuest and the quest module reads it. Game thread only.

#include <windows.h>

#include <vector>

#include "AbstractQuest.h"
#include "Singleton.h"

class CPythonQuest : public CSingleton<CPythonQuest>, public IAbstractQuest {
 public:
  using SQuestInstance = IAbstractQuest::SQuestInstance;
  enum { QUEST_MAX_NUM = 5 };  // the windows' slots; the list holds any number

  CPythonQuest() = default;
  ~CPythonQuest() override = default;

  void RegisterQuestInstance(const SQuestInstance& instance) override;
  void DeleteQuestInstance(DWORD index) override;
  bool IsQuest(DWORD index) override;
  void MakeQuest(DWORD index) override;
  void SetQuestTitle(DWORD index, const char* title) override;
  void SetQuestClockName(DWORD index, const char* name) override;
  void SetQuestCounterName(DWORD index, const char* name) override;
  void SetQuestIconFileName(DWORD index, const char* name) override;
  void SetQuestClockValue(DWORD index, int seconds) override;
  void SetQuestCounterValue(DWORD index, int value) override;

  void Clear() { m_QuestInstanceContainer.clear(); }
  int GetQuestCount() const { return static_cast<int>(m_QuestInstanceContainer.size()); }
  // The quest at a list position; false outside the list.
  bool GetQuestInstancePtr(DWORD position, SQuestInstance** instance);
  // The clock's seconds left at the current second: clock value + start time - now, held to the int
  // range; 0 without a running clock.
  static int GetLeftTime(const SQuestInstance& instance);

 private:
  SQuestInstance* __FindQuest(DWORD index);
  static int __CurrentSecond();

  std::vector<SQuestInstance> m_QuestInstanceContainer;
};
