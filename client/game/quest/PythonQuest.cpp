#include "PythonQuest.h"

#include <algorithm>
#include <climits>

#include "Timer.h"

int CPythonQuest::__CurrentSecond() {
  return CTimer::ms_singleton ? static_cast<int>(CTimer::Instance().GetCurrentSecond()) : 0;
}

CPythonQuest::SQuestInstance* CPythonQuest::__FindQuest(DWORD index) {
  for (SQuestInstance& quest : m_QuestInstanceContainer)
    if (quest.dwIndex == index) return &quest;
  return nullptr;
}

void CPythonQuest::RegisterQuestInstance(const SQuestInstance& instance) {
  const DWORD index = instance.dwIndex;
  m_QuestInstanceContainer.erase(
      std::remove_if(m_QuestInstanceContainer.begin(), m_QuestInstanceContainer.end(),
                     [index](const SQuestInstance& quest) { return quest.dwIndex == index; }),
      m_QuestInstanceContainer.end());
  m_QuestInstanceContainer.push_back(instance);
  m_QuestInstanceContainer.back().iStartTime = __CurrentSecond();
}

void CPythonQuest::DeleteQuestInstance(DWORD index) {
  const auto found = std::find_if(m_QuestInstanceContainer.begin(), m_QuestInstanceContainer.end(),
                                  [index](const SQuestInstance& quest) { return quest.dwIndex == index; });
  if (found != m_QuestInstanceContainer.end()) m_QuestInstanceContainer.erase(found);
}

bool CPythonQuest::IsQuest(DWORD index) {
  return __FindQuest(index) != nullptr;
}

void CPythonQuest::MakeQuest(DWORD index) {
  SQuestInstance quest;
  quest.dwIndex = index;
  RegisterQuestInstance(quest);
}

void CPythonQuest::SetQuestTitle(DWORD index, const char* title) {
  if (SQuestInstance* quest = __FindQuest(index)) quest->strTitle = title ? title : "";
}

void CPythonQuest::SetQuestClockName(DWORD index, const char* name) {
  if (SQuestInstance* quest = __FindQuest(index)) quest->strClockName = name ? name : "";
}

void CPythonQuest::SetQuestCounterName(DWORD index, const char* name) {
  if (SQuestInstance* quest = __FindQuest(index)) quest->strCounterName = name ? name : "";
}

void CPythonQuest::SetQuestIconFileName(DWORD index, const char* name) {
  if (SQuestInstance* quest = __FindQuest(index)) quest->strIconFileName = name ? name : "";
}

void CPythonQuest::SetQuestClockValue(DWORD index, int seconds) {
  if (SQuestInstance* quest = __FindQuest(index)) {
    quest->iClockValue = seconds;
    quest->iStartTime = __CurrentSecond();
  }
}

void CPythonQuest::SetQuestCounterValue(DWORD index, int value) {
  if (SQuestInstance* quest = __FindQuest(index)) quest->iCounterValue = value;
}

bool CPythonQuest::GetQuestInstancePtr(DWORD position, SQuestInstance** instance) {
  if (position >= m_QuestInstanceContainer.size()) return false;
  *instance = &m_QuestInstanceContainer[position];
  return true;
}

int CPythonQuest::GetLeftTime(const SQuestInstance& instance) {
  if (instance.iClockValue < 0) return 0;
  const int64_t left = static_cast<int64_t>(instance.iClockValue) + instance.iStartTime - __CurrentSecond();
  return static_cast<int>(std::clamp<int64_t>(left, INT_MIN, INT_MAX));
}
