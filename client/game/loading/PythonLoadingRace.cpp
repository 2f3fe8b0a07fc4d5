// The loading thread's race step: the eight player races made in the race manager, their shape files
// read, and every motion their job plays registered mode by mode, with the percentages of the idle and
// damage variants, the combos of each weapon and the bones that hold weapons and the back accessory.
// The file names come from the common tables and a few patterns; the animations the registrations name
// are kept loaded once the game thread has joined the thread. The tables the thread makes on first use
// are never destroyed: an exit destroys the statics made after its stop and join were registered
// before it joins the thread.
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GraphicThing.h"
#include "LoadingTables.h"
#include "MotionKey.h"
#include "NerimTrace.h"
#include "PythonLoading.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "Timer.h"

namespace python_loading_race {

// Serialises the loading thread's motion registrations, outermost of the motion-file locks, and
// guards the animations noted for pinning.
std::mutex s_msaMutex;
std::vector<CResource*> g_cachedMotions;  // in registration order, each once
std::set<CResource*> g_cachedMotionSet;

enum EJob : BYTE { JOB_WARRIOR = 0, JOB_ASSASSIN = 1, JOB_SURA = 2, JOB_SHAMAN = 3 };

// The parts the bones hold.
constexpr DWORD kPartWeapon = 1;
constexpr DWORD kPartWeaponLeft = 3;
constexpr DWORD kPartAcce = 5;

const char* ModeFolder(WORD mode) {
  static const char* const kFolders[MOTION_MODE_MAX_NUM] = {"",
                                                            "general/",
                                                            "onehand_sword/",
                                                            "twohand_sword/",
                                                            "dualhand_sword/",
                                                            "bow/",
                                                            "fan/",
                                                            "bell/",
                                                            "fishing/",
                                                            "horse/",
                                                            "horse_onehand_sword/",
                                                            "horse_twohand_sword/",
                                                            "horse_dualhand_sword/",
                                                            "horse_bow/",
                                                            "horse_fan/",
                                                            "horse_bell/",
                                                            "action/"};
  return mode < MOTION_MODE_MAX_NUM ? kFolders[mode] : "";
}

// W: a weapon on foot. The waits (one without a percentage, or two with theirs), walking, running, the
// damage variants and the combos 14 "combo_01.msa" to 13 + n "combo_0n.msa"; without combos, one attack
// 14 "attack.msa" (the bow).
TMotionDataList WeaponList(std::optional<std::pair<BYTE, BYTE>> waits, int combos) {
  static const char* const kCombos[] = {"combo_01.msa", "combo_02.msa", "combo_03.msa", "combo_04.msa",
                                        "combo_05.msa", "combo_06.msa", "combo_07.msa", "combo_08.msa"};
  TMotionDataList list;
  if (waits) {
    list.push_back({MOTION_WAIT, "wait.msa", waits->first});
    list.push_back({MOTION_WAIT, "wait_1.msa", waits->second});
  } else {
    list.push_back({MOTION_WAIT, "wait.msa", 0});
  }
  list.insert(list.end(), {{MOTION_WALK, "walk.msa", 0},
                           {MOTION_RUN, "run.msa", 0},
                           {MOTION_DAMAGE, "damage.msa", 50},
                           {MOTION_DAMAGE, "damage_1.msa", 50},
                           {MOTION_DAMAGE_BACK, "damage_2.msa", 50},
                           {MOTION_DAMAGE_BACK, "damage_3.msa", 50}});
  for (int i = 1; i <= combos; ++i)
    list.push_back({static_cast<WORD>(MOTION_NORMAL_ATTACK + i), kCombos[i - 1], 0});
  if (combos == 0) list.push_back({MOTION_COMBO_ATTACK_1, "attack.msa", 0});
  return list;
}

// H: riding.
TMotionDataList HorseList() {
  return {
      {MOTION_WAIT, "wait.msa", 90},         {MOTION_WAIT, "wait_1.msa", 9}, {MOTION_WAIT, "wait_2.msa", 1},
      {MOTION_WALK, "walk.msa", 0},          {MOTION_RUN, "run.msa", 0},     {MOTION_DAMAGE, "damage.msa", 0},
      {MOTION_DAMAGE_BACK, "damage.msa", 0}, {MOTION_DEAD, "dead.msa", 0},   {172, "skill_charge.msa", 0}};
}

// R: a weapon on horseback, with or without the splash skill.
TMotionDataList RidingWeaponList(bool splash) {
  TMotionDataList list = {{MOTION_COMBO_ATTACK_1, "combo_01.msa", 0},
                          {MOTION_COMBO_ATTACK_2, "combo_02.msa", 0},
                          {MOTION_COMBO_ATTACK_3, "combo_03.msa", 0},
                          {171, "skill_wildattack.msa", 0}};
  if (splash) list.push_back({173, "skill_splash.msa", 0});
  return list;
}

// B: the bow on horseback.
TMotionDataList HorseBowList() {
  return {{MOTION_WAIT, "wait.msa", 90},
          {MOTION_WAIT, "wait_1.msa", 9},
          {MOTION_WAIT, "wait_2.msa", 1},
          {MOTION_RUN, "run.msa", 0},
          {MOTION_DAMAGE, "damage.msa", 0},
          {MOTION_DEAD, "dead.msa", 0},
          {MOTION_COMBO_ATTACK_1, "attack.msa", 0},
          {171, "skill_wildattack.msa", 0},
          {173, "skill_splash.msa", 0}};
}

// What each job plays beyond what every job shares.
struct SFootWeapon {
  WORD mode;
  std::optional<std::pair<BYTE, BYTE>> waits;  // the two waits' percentages; none: one wait
  int combos;                                  // see WeaponList
};
struct SJobPlan {
  bool twoGeneralWaits;  // a second general wait: 70 and 30
  std::vector<SFootWeapon> weapons;
  bool horseSplash;           // the horse mode's own splash skill
  std::vector<WORD> riding;   // the weapons on horseback, each with a combo of three
  bool ridingSplash;          // their splash skill
  bool horseBow;              // the bow on horseback, its combo of one in three reserved
  const char* rightHandBone;  // the weapon's bone
  bool leftHand;              // a second weapon on "equip_left"
};

constexpr std::pair<BYTE, BYTE> kHalves{50, 50}, kMostly{70, 30};

const SJobPlan& JobPlan(BYTE job) {
  static const SJobPlan* const kPlans = new SJobPlan[4]{
      // JOB_WARRIOR
      {true,
       {{MOTION_MODE_ONEHAND_SWORD, kHalves, 7}, {MOTION_MODE_TWOHAND_SWORD, kMostly, 7}},
       false,
       {MOTION_MODE_HORSE_ONEHAND_SWORD, MOTION_MODE_HORSE_TWOHAND_SWORD},
       true,
       false,
       "equip_right_hand",
       false},
      // JOB_ASSASSIN
      {true,
       {{MOTION_MODE_ONEHAND_SWORD, kMostly, 7},
        {MOTION_MODE_DUALHAND_SWORD, kMostly, 8},
        {MOTION_MODE_BOW, kMostly, 0}},
       false,
       {MOTION_MODE_HORSE_ONEHAND_SWORD, MOTION_MODE_HORSE_DUALHAND_SWORD},
       true,
       true,
       "equip_right",
       true},
      // JOB_SURA
      {false,
       {{MOTION_MODE_ONEHAND_SWORD, std::nullopt, 7}},
       true,
       {MOTION_MODE_HORSE_ONEHAND_SWORD},
       false,
       false,
       "equip_right",
       false},
      // JOB_SHAMAN
      {false,
       {{MOTION_MODE_FAN, std::nullopt, 7}, {MOTION_MODE_BELL, std::nullopt, 7}},
       false,
       {MOTION_MODE_HORSE_FAN, MOTION_MODE_HORSE_BELL},
       false,
       false,
       "equip_right",
       true},
  };
  return kPlans[job < JOB_SHAMAN ? job : static_cast<BYTE>(JOB_SHAMAN)];
}

// The skill list: grade g of skill k is motion 50 + 25 g + k, its file the base name for grade 0 and
// the base name, "_" and g + 1 for the others; the shaman's first grade is a table of its own. The
// guild skills follow.
TMotionDataList SkillList(BYTE job, std::vector<std::string>* names) {
  TMotionDataList list;
  int firstGrade = 0;
  if (job == JOB_SHAMAN) {
    list = g_vShamanSkillMotionData;
    firstGrade = 1;
  }
  // The grade names live in *names; reserved so their texts do not move.
  names->reserve(kSkillMotionNameCount * 4);
  for (int grade = firstGrade; grade < 4; ++grade)
    for (const SSkillMotionName& skill : g_vSkillMotionName) {
      const std::string base = skill.names[job];
      names->push_back(grade == 0 ? base + ".msa" : base + "_" + std::to_string(grade + 1) + ".msa");
      list.push_back({static_cast<WORD>(MOTION_SKILL + 25 * grade + skill.k), names->back().c_str(), 0});
    }
  list.insert(list.end(), g_vGuildSkillMotionData.begin(), g_vGuildSkillMotionData.end());
  return list;
}

}  // namespace python_loading_race

// ---- the loading thread ----

void CPythonLoading::__LoadRace() {
  CRaceManager* races = CRaceManager::ms_singleton;
  if (!races) return;
  for (const SRaceData& row : g_vRaceData) races->CreateRace(row.race);
  for (const SRaceData& row : g_vRaceData) {
    if (__IsStopping()) return;
    CRaceData* race = nullptr;
    if (!races->GetRaceDataPointer(row.race, &race)) continue;
    if (!race->LoadRaceData(row.shapeFile)) {
      TraceError("CPythonLoading::__LoadRace - race %u: LoadRaceData(%s) ERROR",
                 static_cast<unsigned>(row.race), row.shapeFile);
      continue;
    }
    switch (row.race) {
      case 0:
      case 4:
        __LoadWarriorEx(race, row.motionFolder);
        break;
      case 1:
      case 5:
        __LoadAssassinEx(race, row.motionFolder);
        break;
      case 2:
      case 6:
        __LoadSuraEx(race, row.motionFolder);
        break;
      case 3:
      case 7:
        __LoadShamanEx(race, row.motionFolder);
        break;
      default:
        break;
    }
  }
}

void CPythonLoading::__LoadWarriorEx(CRaceData* race, const std::string& folder) {
  __LoadJobMotions(race, folder, python_loading_race::JOB_WARRIOR);
}

void CPythonLoading::__LoadAssassinEx(CRaceData* race, const std::string& folder) {
  __LoadJobMotions(race, folder, python_loading_race::JOB_ASSASSIN);
}

void CPythonLoading::__LoadSuraEx(CRaceData* race, const std::string& folder) {
  __LoadJobMotions(race, folder, python_loading_race::JOB_SURA);
}

void CPythonLoading::__LoadShamanEx(CRaceData* race, const std::string& folder) {
  __LoadJobMotions(race, folder, python_loading_race::JOB_SHAMAN);
}

void CPythonLoading::__LoadJobMotions(CRaceData* race, const std::string& folder, BYTE job) {
  namespace r = python_loading_race;
  if (!race) return;
  const r::SJobPlan& plan = r::JobPlan(job);

  __SetIntroMotions(race, folder);
  __SetGeneralMotion(race, folder);
  // The general wait registered just now is the first of two.
  if (plan.twoGeneralWaits) race->SetMotionRandomWeight(MOTION_MODE_GENERAL, MOTION_WAIT, 0, 70);
  TMotionDataList general;
  if (plan.twoGeneralWaits) general.push_back({MOTION_WAIT, "wait_1.msa", 30});
  general.push_back({MOTION_COMBO_ATTACK_1, "attack.msa", 50});
  general.push_back({MOTION_COMBO_ATTACK_1, "attack_1.msa", 50});
  __LoadMotionData(race, general, MOTION_MODE_GENERAL, folder + "general/");
  __LoadComboType(race, MOTION_MODE_GENERAL);

  std::vector<std::string> skillNames;
  __LoadMotionData(race, r::SkillList(job, &skillNames), MOTION_MODE_GENERAL, folder + "skill/");
  __LoadAction(race, folder);
  __LoadWedding(race, folder);

  for (const r::SFootWeapon& weapon : plan.weapons) {
    __LoadMotionData(race, r::WeaponList(weapon.waits, weapon.combos), weapon.mode,
                     folder + r::ModeFolder(weapon.mode));
    __LoadComboType(race, weapon.mode);
  }
  __LoadFishing(race, folder);

  // Riding: the horse, then each riding weapon with its three-step combo.
  TMotionDataList horse = r::HorseList();
  if (plan.horseSplash) horse.push_back({173, "skill_splash.msa", 0});
  __LoadMotionData(race, horse, MOTION_MODE_HORSE, folder + r::ModeFolder(MOTION_MODE_HORSE));
  for (WORD mode : plan.riding) {
    __LoadMotionData(race, r::RidingWeaponList(plan.ridingSplash), mode, folder + r::ModeFolder(mode));
    race->ReserveComboAttack(mode, 0, 3);
    race->RegisterComboAttack(mode, 0, 0, MOTION_COMBO_ATTACK_1);
    race->RegisterComboAttack(mode, 0, 1, MOTION_COMBO_ATTACK_2);
    race->RegisterComboAttack(mode, 0, 2, MOTION_COMBO_ATTACK_3);
  }
  if (plan.horseBow) {
    // Three steps reserved, the first alone set.
    __LoadMotionData(race, r::HorseBowList(), MOTION_MODE_HORSE_BOW,
                     folder + r::ModeFolder(MOTION_MODE_HORSE_BOW));
    race->ReserveComboAttack(MOTION_MODE_HORSE_BOW, 0, 3);
    race->RegisterComboAttack(MOTION_MODE_HORSE_BOW, 0, 0, MOTION_COMBO_ATTACK_1);
  }

  race->RegisterAttachingBoneName(r::kPartWeapon, plan.rightHandBone);
  if (plan.leftHand) race->RegisterAttachingBoneName(r::kPartWeaponLeft, "equip_left");
  race->RegisterAttachingBoneName(r::kPartAcce, "Bip01 Spine2");
}

void CPythonLoading::__SetIntroMotions(CRaceData* race, const std::string& folder) {
  race->RegisterMotionMode(MOTION_MODE_GENERAL);
  for (const SMotionData& row : g_vIntroMotionData)
    __RegisterCacheMotionData(race, MOTION_MODE_GENERAL, row.motion, folder + "intro/", row.file,
                              row.percentage);
}

void CPythonLoading::__SetGeneralMotion(CRaceData* race, const std::string& folder) {
  race->RegisterMotionMode(MOTION_MODE_GENERAL);
  for (const SMotionData& row : g_vGeneralMotionData)
    __RegisterCacheMotionData(race, MOTION_MODE_GENERAL, row.motion, folder + "general/", row.file,
                              row.percentage);
}

void CPythonLoading::__LoadAction(CRaceData* race, const std::string& folder) {
  for (WORD mode : {static_cast<WORD>(MOTION_MODE_GENERAL), static_cast<WORD>(MOTION_MODE_WEDDING_DRESS)}) {
    race->RegisterMotionMode(mode);
    for (const SMotionData& row : g_vActionMotionData)
      __RegisterCacheMotionData(race, mode, row.motion, folder + "action/", row.file, row.percentage);
  }
}

void CPythonLoading::__LoadWedding(CRaceData* race, const std::string& folder) {
  race->RegisterMotionMode(MOTION_MODE_WEDDING_DRESS);
  for (const SMotionData& row : g_vWeddingMotionData)
    __RegisterCacheMotionData(race, MOTION_MODE_WEDDING_DRESS, row.motion, folder + "wedding/", row.file,
                              row.percentage);
}

void CPythonLoading::__LoadFishing(CRaceData* race, const std::string& folder) {
  race->RegisterMotionMode(MOTION_MODE_FISHING);
  for (const SMotionData& row : g_vFishingMotionData)
    __RegisterCacheMotionData(race, MOTION_MODE_FISHING, row.motion, folder + "fishing/", row.file,
                              row.percentage);
}

void CPythonLoading::__LoadMotionData(CRaceData* race, const std::vector<SMotionData>& rows, WORD mode,
                                      const std::string& folder) {
  if (rows.empty()) return;
  race->RegisterMotionMode(mode);
  for (const SMotionData& row : rows)
    __RegisterCacheMotionData(race, mode, row.motion, folder, row.file, row.percentage);
}

void CPythonLoading::__RegisterCacheMotionData(CRaceData* race, WORD mode, WORD motion,
                                               const std::string& folder, const char* file, BYTE percentage) {
  namespace r = python_loading_race;
  const std::string path = folder + file;
  std::lock_guard<std::mutex> lock(r::s_msaMutex);
  // A pointer only: the animation loads when the game thread pins it after the join.
  CGraphicThing* animation = race->RegisterMotionData(mode, motion, path.c_str(), percentage);
  if (animation && r::g_cachedMotionSet.insert(animation).second) r::g_cachedMotions.push_back(animation);
}

void CPythonLoading::__LoadComboType(CRaceData* race, WORD mode) {
  typedef std::vector<WORD> TCombo;
  static const std::vector<TCombo>& kSingle = *new std::vector<TCombo>{{14}};
  static const std::vector<TCombo>& kBlade =
      *new std::vector<TCombo>{{14, 15, 16, 17}, {14, 15, 16, 18, 20}, {14, 15, 16, 18, 19, 17}};
  static const std::vector<TCombo>& kDual =
      *new std::vector<TCombo>{{14, 15, 16, 17}, {14, 15, 16, 18, 20}, {14, 15, 16, 18, 19, 21}};
  const std::vector<TCombo>* combos = nullptr;
  switch (mode) {
    case MOTION_MODE_GENERAL:
    case MOTION_MODE_BOW:
      combos = &kSingle;
      break;
    case MOTION_MODE_ONEHAND_SWORD:
    case MOTION_MODE_TWOHAND_SWORD:
    case MOTION_MODE_FAN:
    case MOTION_MODE_BELL:
      combos = &kBlade;
      break;
    case MOTION_MODE_DUALHAND_SWORD:
      combos = &kDual;
      break;
    default:
      return;
  }
  for (size_t type = 0; type < combos->size(); ++type) {
    const TCombo& combo = (*combos)[type];
    race->ReserveComboAttack(mode, static_cast<WORD>(type), static_cast<DWORD>(combo.size()));
    for (size_t step = 0; step < combo.size(); ++step)
      race->RegisterComboAttack(mode, static_cast<WORD>(type), static_cast<DWORD>(step), combo[step]);
  }
}

// ---- game thread ----

size_t CPythonLoading::PinCachedMotions() {
  namespace r = python_loading_race;
  std::vector<CResource*> motions;
  {
    std::lock_guard<std::mutex> lock(r::s_msaMutex);
    motions.swap(r::g_cachedMotions);
    r::g_cachedMotionSet.clear();
  }
  CResourceManager* resources = CResourceManager::ms_singleton;
  if (!resources || motions.empty()) return 0;
  const DWORD start = ELTimer_GetMSec();
  for (CResource* motion : motions) resources->LoadStaticCache(motion->GetFileName());
  Tracenf("CPythonLoading::PinCachedMotions - %u animations kept loaded (%u ms)",
          static_cast<unsigned>(motions.size()), static_cast<unsigned>(ELTimer_GetMSec() - start));
  return motions.size();
}

void CPythonLoading::DropCachedMotions() {
  namespace r = python_loading_race;
  std::lock_guard<std::mutex> lock(r::s_msaMutex);
  r::g_cachedMotions.clear();
  r::g_cachedMotionSet.clear();
}
