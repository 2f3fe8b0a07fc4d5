// The player's skill slots: their skills, grades, levels and efficiencies, the dictionary from skill
// to slot, the toggle skills shown on by their affects, the combo flag and clearing.
#include "AbstractSkill.h"
#include "InstanceBase.h"
#include "LocaleService.h"
#include "NerimTrace.h"
#include "PythonPlayer.h"
#include "Timer.h"

namespace python_player_skill {

// The highest total level for which SetSkillLevel_ looks up efficiencies; anything above is logged
// and gets 0.
constexpr DWORD kMaxTotalLevel = 40;
// Where each grade's levels start in the total level.
constexpr int kGradeLevelBase[] = {0, 19, 29, 39};

}  // namespace python_player_skill

// Keeps the slot array and the dictionary in step. If a skill is set in two slots, the dictionary
// keeps the later one, while FindSkillSlotIndexBySkillIndex returns the lower.
void CPythonPlayer::SetSkill(DWORD slot, DWORD skillIndex) {
  if (slot >= SKILL_MAX_NUM) return;
  m_akSkillInstance[slot].dwIndex = skillIndex;
  m_kMap_dwSkillSlotIndex[skillIndex] = slot;
}

DWORD CPythonPlayer::GetSkillIndex(DWORD slot) const {
  return slot < SKILL_MAX_NUM ? m_akSkillInstance[slot].dwIndex : 0;
}

int CPythonPlayer::GetSkillGrade(DWORD slot) const {
  return slot < SKILL_MAX_NUM ? m_akSkillInstance[slot].iGrade : 0;
}

int CPythonPlayer::GetSkillLevel(DWORD slot) const {
  return slot < SKILL_MAX_NUM ? m_akSkillInstance[slot].iLevel : 0;
}

float CPythonPlayer::GetSkillCurrentEfficientPercentage(DWORD slot) const {
  return slot < SKILL_MAX_NUM ? m_akSkillInstance[slot].fcurEfficientPercentage : 0.0f;
}

float CPythonPlayer::GetSkillNextEfficientPercentage(DWORD slot) const {
  return slot < SKILL_MAX_NUM ? m_akSkillInstance[slot].fnextEfficientPercentage : 0.0f;
}

float CPythonPlayer::GetSkillCoolTime(DWORD slot) const {
  return slot < SKILL_MAX_NUM ? m_akSkillInstance[slot].fCoolTime : 0.0f;
}

float CPythonPlayer::GetSkillElapsedCoolTime(DWORD slot) const {
  if (slot >= SKILL_MAX_NUM) return 0.0f;
  return __ClockSeconds() - m_akSkillInstance[slot].fLastUsedTime;
}

bool CPythonPlayer::IsSkillActive(DWORD slot) const {
  return slot < SKILL_MAX_NUM && m_akSkillInstance[slot].bActive;
}

// True while the skill is still cooling down: with a cool time of 10 seconds it holds at 4 seconds
// elapsed and ends at exactly 10. With m_isCoolTime switched off no slot counts as cooling.
bool CPythonPlayer::__CheckRestSkillCoolTime(DWORD slot) {
  if (!m_isCoolTime || slot >= SKILL_MAX_NUM) return false;
  const SSkillInstance& skill = m_akSkillInstance[slot];
  if (skill.fCoolTime <= 0.0f) return false;
  return GetSkillElapsedCoolTime(slot) < skill.fCoolTime;
}

void CPythonPlayer::SetSkillLevel(DWORD slot, DWORD level) {
  if (slot >= SKILL_MAX_NUM) return;
  // The level is stored as given, with grade -1 in place of a real grade, and the efficiencies
  // stay as they were. SetSkillLevel_ is the one that splits a total level by grade.
  m_akSkillInstance[slot].iGrade = -1;
  m_akSkillInstance[slot].iLevel = static_cast<int>(level);
}

// Takes a skill index, not a slot, so SetSkill must have entered the skill first; otherwise
// nothing happens. A gradeKind of 4 or more leaves grade and level alone but still updates the
// efficiencies.
void CPythonPlayer::SetSkillLevel_(DWORD skillIndex, DWORD gradeKind, DWORD totalLevel) {
  DWORD slot;
  if (!GetSkillSlotIndex(skillIndex, &slot) || slot >= SKILL_MAX_NUM) return;
  SSkillInstance& skill = m_akSkillInstance[slot];
  if (gradeKind < std::size(python_player_skill::kGradeLevelBase)) {
    skill.iGrade = static_cast<int>(gradeKind);
    // Total level 25 in grade 1 becomes level 6, and 40 in grade 3 becomes level 1. The cast makes
    // the subtraction signed, so a total below the base gives a negative level and not a huge one.
    skill.iLevel = static_cast<int>(totalLevel) - python_player_skill::kGradeLevelBase[gradeKind];
  }
  if (totalLevel > python_player_skill::kMaxTotalLevel) {
    skill.fcurEfficientPercentage = 0.0f;
    skill.fnextEfficientPercentage = 0.0f;
    TraceError("CPythonPlayer::SetSkillLevel(SlotIndex=%d, SkillLevel=%d)", slot, totalLevel);
    return;
  }
  // The power is a percentage: 37 becomes 0.37. Converting to float first keeps the division from
  // cutting it to 0. At total level 40 the next line asks for the power of level 41.
  skill.fcurEfficientPercentage = static_cast<float>(LocaleService_GetSkillPower(totalLevel)) / 100.0f;
  skill.fnextEfficientPercentage = static_cast<float>(LocaleService_GetSkillPower(totalLevel + 1)) / 100.0f;
}

bool CPythonPlayer::GetSkillSlotIndex(DWORD skillIndex, DWORD* slot) {
  const auto found = m_kMap_dwSkillSlotIndex.find(skillIndex);
  if (found == m_kMap_dwSkillSlotIndex.end()) return false;
  *slot = found->second;
  return true;
}

// Reads the slots and not the dictionary. The two can disagree after NEW_ClearSkillData(false),
// which resets every slot but may keep dictionary entries.
bool CPythonPlayer::FindSkillSlotIndexBySkillIndex(DWORD skillIndex, DWORD* slot) const {
  for (DWORD i = 0; i < SKILL_MAX_NUM; ++i) {
    if (m_akSkillInstance[i].dwIndex != skillIndex) continue;
    *slot = i;
    return true;
  }
  return false;
}

bool CPythonPlayer::AffectIndexToSkillIndex(DWORD affect, DWORD* skillIndex) const {
  const auto found = m_kMap_dwAffectIndexToSkillIndex.find(affect);
  if (found == m_kMap_dwAffectIndexToSkillIndex.end()) return false;
  *skillIndex = found->second;
  return true;
}

void CPythonPlayer::__ActivateSkillSlot(DWORD slot) {
  if (slot >= SKILL_MAX_NUM) {
    Tracenf("CPythonPlayer::ActivavteSkill(dwSlotIndex=%d/%d) - OUT OF RANGE", slot, SKILL_MAX_NUM);
    return;
  }
  // The flag changes before the window is told, so a handler that asks IsSkillActive already sees
  // the new state. __DeactivateSkillSlot keeps the same order.
  m_akSkillInstance[slot].bActive = TRUE;
  __CallGameWindow("ActivateSkillSlot", "(i)", slot);
}

void CPythonPlayer::__DeactivateSkillSlot(DWORD slot) {
  if (slot >= SKILL_MAX_NUM) {
    Tracenf("CPythonPlayer::DeactivavteSkill(dwSlotIndex=%d/%d) - OUT OF RANGE", slot, SKILL_MAX_NUM);
    return;
  }
  m_akSkillInstance[slot].bActive = FALSE;
  __CallGameWindow("DeactivateSkillSlot", "(i)", slot);
}

// Null without the skill singleton, for a slot out of range or when the lookup fails, so callers
// must test the result.
IAbstractSkillData* CPythonPlayer::__GetSkillData(DWORD slot) {
  IAbstractSkill* skills = IAbstractSkill::ms_singleton;
  if (!skills || slot >= SKILL_MAX_NUM) return nullptr;
  IAbstractSkillData* data = nullptr;
  return skills->GetSkillData(m_akSkillInstance[slot].dwIndex, &data) ? data : nullptr;
}

namespace python_player_skill {

// The slot of the toggle skill an affect shows, if it has one.
bool ToggleSkillSlotOfAffect(CPythonPlayer& player, UINT affect, DWORD* slot) {
  DWORD skillIndex;
  if (!player.AffectIndexToSkillIndex(affect, &skillIndex)) return false;
  IAbstractSkill* skills = IAbstractSkill::ms_singleton;
  IAbstractSkillData* data = nullptr;
  // A skill that is not a toggle is turned down here, so its affect never lights a slot. The
  // output slot is written only when the function returns true.
  if (!skills || !skills->GetSkillData(skillIndex, &data) || !data || !data->IsToggleSkill()) return false;
  return player.GetSkillSlotIndex(skillIndex, slot);
}

}  // namespace python_player_skill

// The window hears of every affect, but a slot is activated only if the affect belongs to a toggle
// skill found in the dictionary. ResetAffect mirrors this.
void CPythonPlayer::SetAffect(UINT affect) {
  __CallGameWindow("SetAffect", "(i)", affect);
  DWORD slot;
  if (python_player_skill::ToggleSkillSlotOfAffect(*this, affect, &slot)) __ActivateSkillSlot(slot);
}

void CPythonPlayer::ResetAffect(UINT affect) {
  __CallGameWindow("ResetAffect", "(i)", affect);
  DWORD slot;
  if (python_player_skill::ToggleSkillSlotOfAffect(*this, affect, &slot)) __DeactivateSkillSlot(slot);
}

void CPythonPlayer::ClearAffects() {
  // Only the window is told; the bActive flags of the slots are not touched, unlike in
  // ResetAffect.
  __CallGameWindow("ClearAffects", "()");
}

// The argument governs the dictionary alone: without all, only skills whose data has type 1 are
// removed, and those without data stay. The slots are reset either way. An entry that stays still
// lets SetSkillLevel_ find its slot.
void CPythonPlayer::NEW_ClearSkillData(bool all) {
  RemoveZididoroEffect(0);
  for (auto it = m_kMap_dwSkillSlotIndex.begin(); it != m_kMap_dwSkillSlotIndex.end();) {
    bool remove = all;
    if (!remove) {
      IAbstractSkill* skills = IAbstractSkill::ms_singleton;
      IAbstractSkillData* data = nullptr;
      remove = skills && skills->GetSkillData(it->first, &data) && data && data->GetType() == 1;
    }
    // erase returns the iterator after the removed entry; advancing the erased one would be
    // undefined.
    it = remove ? m_kMap_dwSkillSlotIndex.erase(it) : std::next(it);
  }
  for (SSkillInstance& skill : m_akSkillInstance) {
    skill = SSkillInstance{};
    skill.fnextEfficientPercentage = 0.05f;
  }
  __CallGameWindow("BINARY_CheckGameButton", "()");
}

// Resets more than the dictionary: the private shop, observer and stamina states and the automatic
// hunt go back too. The skill slots keep their contents; NEW_ClearSkillData clears those.
void CPythonPlayer::ClearSkillDict() {
  m_kMap_dwSkillSlotIndex.clear();
  m_isOpenPrivateShop = false;
  m_isObserverMode = false;
  m_isConsumingStamina = false;
  m_fConsumeStaminaPerSec = 0.0f;
  // The automatic hunt stops with its timers; the queue empties, the stones keep their marks.
  __AutoHuntSwitchOff();
  m_bAutoHuntMonsters = false;
  m_bAutoHuntStones = false;
  m_lAutoHuntRestartTime = 0;
  m_lAutoHuntPauseUntil = 0;
  m_lAutoHuntTargetDeadline = 0;
  m_vecAutoFarmQueue.clear();
  m_byAutoFarmLimit = 3;
  __ClearAutoAttackTargetActorID();
}

// Returns the new state, not the former one.
bool CPythonPlayer::__ToggleCoolTime() {
  m_isCoolTime = !m_isCoolTime;
  return m_isCoolTime;
}

bool CPythonPlayer::__ToggleLevelLimit() {
  m_isLevelLimit = !m_isLevelLimit;
  return m_isLevelLimit;
}

// Needs the combo skill in the dictionary at level 1 or more, for switching off as well as on.
void CPythonPlayer::SetComboSkillFlag(int on) {
  DWORD slot;
  if (!GetSkillSlotIndex(SKILL_INDEX_COMBO, &slot)) {
    Tracef("CPythonPlayer::SetComboSkillFlag(killIndex=%d) - Can't Find Slot Index\n", SKILL_INDEX_COMBO);
    return;
  }
  const int level = GetSkillLevel(slot);
  if (level < 1) {
    Tracef("CPythonPlayer::SetComboSkillFlag(skillIndex=%d, skillLevel=%d) - Invalid Combo Skill Level\n",
           SKILL_INDEX_COMBO, level);
    return;
  }
  CInstanceBase* main = NEW_GetMainActorPtr();
  // Without a main actor the combo type cannot be applied, so the slot is not changed either and
  // the two stay in agreement.
  if (!main) return;
  if (on) {
    // Levels above 2 share the second combo type: level 1 gives 1, level 2 gives 2 and level 5
    // gives 2. Type 0 is used for off.
    main->SetComboType(static_cast<UINT>(std::min(level, 2)));
    __ActivateSkillSlot(slot);
  } else {
    main->SetComboType(0);
    __DeactivateSkillSlot(slot);
  }
}
