/*
 * Keeps the quests in a vector in the order they were registered, with a map from quest index to
 * vector position for lookups. A removal blanks its slot and erases the map entry, so the two
 * sizes differ exactly when there are gaps, and reading by position closes those first. Whatever
 * moves a slot must rewrite its map entry. The setters go through __FindQuest and ignore an index
 * that isn't held.
 */
#include "PythonQuest.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "Timer.h"

int CPythonQuest::__CurrentSecond() {
  return CTimer::ms_singleton ? static_cast<int>(CTimer::Instance().GetCurrentSecond()) : 0;
}

CPythonQuest::SQuestInstance* CPythonQuest::__FindQuest(DWORD index) {
  const auto found = m_QuestPositionMap.find(index);
  return found == m_QuestPositionMap.end() ? nullptr : &m_QuestInstanceContainer[found->second].quest;
}

void CPythonQuest::__RemoveQuest(DWORD index) {
  const auto found = m_QuestPositionMap.find(index);
  if (found == m_QuestPositionMap.end()) return;
  SQuestSlot& slot = m_QuestInstanceContainer[found->second];
  slot.quest = SQuestInstance{};
  slot.isGap = true;
  // Erased before the gaps are counted below: with two of three quests removed, 3 - 1 = 2 gaps
  // outnumber 1 quest and the list closes up.
  m_QuestPositionMap.erase(found);
  // Closing up when the gaps outnumber the quests keeps the list within twice its quests, and costs
  // each removal a constant share.
  if (m_QuestInstanceContainer.size() - m_QuestPositionMap.size() > m_QuestPositionMap.size()) __CloseGaps();
}

void CPythonQuest::__CloseGaps() {
  size_t kept = 0;
  for (SQuestSlot& slot : m_QuestInstanceContainer) {
    if (slot.isGap) continue;
    m_QuestPositionMap[slot.quest.dwIndex] = kept;
    // The check avoids moving a slot onto itself, which could empty its strings.
    if (&m_QuestInstanceContainer[kept] != &slot) m_QuestInstanceContainer[kept] = std::move(slot);
    ++kept;
  }
  m_QuestInstanceContainer.resize(kept);
}

void CPythonQuest::Clear() {
  m_QuestInstanceContainer.clear();
  m_QuestPositionMap.clear();
}

void CPythonQuest::RegisterQuestInstance(const SQuestInstance& instance) {
  // Registering an index again replaces its quest and moves it to the end, which keeps one slot
  // per index.
  __RemoveQuest(instance.dwIndex);
  m_QuestPositionMap[instance.dwIndex] = m_QuestInstanceContainer.size();
  m_QuestInstanceContainer.push_back(SQuestSlot{instance});
  // Overrides any start time the caller filled in.
  m_QuestInstanceContainer.back().quest.iStartTime = __CurrentSecond();
}

void CPythonQuest::DeleteQuestInstance(DWORD index) {
  __RemoveQuest(index);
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
    // Restarts the count, so the new value runs from now.
    quest->iStartTime = __CurrentSecond();
  }
}

void CPythonQuest::SetQuestCounterValue(DWORD index, int value) {
  if (SQuestInstance* quest = __FindQuest(index)) quest->iCounterValue = value;
}

bool CPythonQuest::GetQuestInstancePtr(DWORD position, SQuestInstance** instance) {
  if (m_QuestInstanceContainer.size() != m_QuestPositionMap.size()) __CloseGaps();
  if (position >= m_QuestInstanceContainer.size()) return false;
  *instance = &m_QuestInstanceContainer[position].quest;
  return true;
}

int CPythonQuest::GetLeftTime(const SQuestInstance& instance) {
  if (instance.iClockValue < 0) return 0;
  // A clock of 60 started at 100 has 30 left at 130, and -10 at 170: a clock that has run out goes
  // negative.
  const int64_t left = static_cast<int64_t>(instance.iClockValue) + instance.iStartTime - __CurrentSecond();
  return static_cast<int>(std::clamp<int64_t>(left, INT_MIN, INT_MAX));
}
