#pragma once

// The player's active quests as the server announces them (title, icon, a named clock counting down
// in seconds, a named counter), in the order they came; the quest-information record writes it
// through IAbstractQuest and the quest module reads it. A quest is found by its index through a map,
// and one that goes leaves a gap the list closes up before positions are read (or once the gaps
// outnumber the quests), so that no record walks the list. Game thread only.

#include <windows.h>

#include <unordered_map>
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

  void Clear();
  int GetQuestCount() const { return static_cast<int>(m_QuestPositionMap.size()); }
  // The quest at a list position; false outside the list. The pointer holds until the list changes.
  bool GetQuestInstancePtr(DWORD position, SQuestInstance** instance);
  // The clock's seconds left at the current second: clock value + start time - now, held to the int
  // range; 0 without a running clock.
  static int GetLeftTime(const SQuestInstance& instance);

 private:
  // A place of the list: a quest, or the gap one left.
  struct SQuestSlot {
    SQuestInstance quest;
    bool isGap = false;
  };

  SQuestInstance* __FindQuest(DWORD index);
  // Leaves a gap where the quest of the index was; nothing when there is none.
  void __RemoveQuest(DWORD index);
  // Moves the quests over the gaps, keeping their order.
  void __CloseGaps();
  static int __CurrentSecond();

  std::vector<SQuestSlot> m_QuestInstanceContainer;
  // Each quest's place in m_QuestInstanceContainer, by index.
  std::unordered_map<DWORD, size_t> m_QuestPositionMap;
};
