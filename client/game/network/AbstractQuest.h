#pragma once

// What the game connection asks of the quest list (the game features' CPythonQuest implements it and
// registers it by being constructed): the server's quest records registered, made, updated and
// deleted. While no list is registered the records only reach the game window.

#include <windows.h>

#include <string>

#include "Singleton.h"

class IAbstractQuest : public TAbstractSingleton<IAbstractQuest> {
 public:
  // One quest as the server announces it.
  struct SQuestInstance {
    DWORD dwIndex = 0;
    std::string strIconFileName;  // inside the quest icon folder; may be empty
    std::string strTitle;
    std::string strClockName;
    std::string strCounterName;
    int iClockValue = 0;  // seconds when last set; negative: no running clock
    int iCounterValue = 0;
    int iStartTime = 0;  // the game clock's second when added or when the clock was last set
  };

  IAbstractQuest() = default;
  ~IAbstractQuest() override = default;

  // Replaces any quest of the same index (moved to the end); its start time is the current second.
  virtual void RegisterQuestInstance(const SQuestInstance& instance) = 0;
  // The first quest of the index.
  virtual void DeleteQuestInstance(DWORD index) = 0;
  virtual bool IsQuest(DWORD index) = 0;
  // An empty quest of the index at the end, replacing any of the same index.
  virtual void MakeQuest(DWORD index) = 0;
  // Each changes the quest of the index; nothing when there is none.
  virtual void SetQuestTitle(DWORD index, const char* title) = 0;
  virtual void SetQuestClockName(DWORD index, const char* name) = 0;
  virtual void SetQuestCounterName(DWORD index, const char* name) = 0;
  virtual void SetQuestIconFileName(DWORD index, const char* name) = 0;
  // Restarts the clock's start time at the current second.
  virtual void SetQuestClockValue(DWORD index, int seconds) = 0;
  virtual void SetQuestCounterValue(DWORD index, int value) = 0;
};
