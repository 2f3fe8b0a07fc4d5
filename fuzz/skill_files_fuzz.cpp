// Arbitrary bytes as the skill description file, the skill table and a per-skill group file
// (seeds/SkillFilesFuzz.h), read into a registry under either code page; then every record's
// predicates, motions and numbers at a few powers, its affect lines (at most 64 bytes outside the
// Arabic code page), its lookup by name, and the registry's dump.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ActorFuzzWorld.h"
#include "GameSwitches.h"
#include "LocaleService.h"
#include "NetDoubles.h"
#include "PythonSkill.h"
#include "Util.h"
#include "seeds/SkillFilesFuzz.h"

namespace skill_files_fuzz {

using SSkillData = CPythonSkill::SSkillData;

nerim::test::net::RecordingPlayer* Player() {
  static nerim::test::net::RecordingPlayer* player = [] {
    auto* p = new nerim::test::net::RecordingPlayer;
    p->record = false;
    // Points the formulas read: level, strength, intelligence, attack values, weapons, hit rate.
    for (auto [point, value] : {std::pair{1, 42}, {12, 30}, {15, 25}, {29, 120}, {30, 160}, {200, 20},
                                {201, 30}, {202, 40}, {203, 50}, {204, 150}})
      p->status[point] = value;
    return p;
  }();
  return player;
}

size_t Walk(SSkillData& data) {
  size_t sum = 0;
  for (float power : {0.0f, 0.5f, 1.0f, -3.0f, 1e30f}) {
    sum += data.GetSkillCoolTime(power) + data.GetTargetCount(power) + data.GetMotionLoopCount(power) +
           static_cast<size_t>(data.GetNeedSP(power)) + data.GetContinuationSP(power) + data.GetDuration(power);
    for (DWORD i = 0; i <= data.AffectDataVector.size(); ++i) {
      const char* text = data.GetAffectDescription(i, power);
      const char* buff = data.GetAffectBuffNPCDescription(i, power, 77);
      if ((i == data.AffectDataVector.size()) != (text == nullptr) || (buff == nullptr) != (text == nullptr))
        __builtin_trap();
      if (buff && std::strlen(buff) > 64) __builtin_trap();
      if (text && GetDefaultCodePage() != 1256 && std::strlen(text) > 64) __builtin_trap();
      sum += text ? std::strlen(text) : 0;
    }
  }
  for (int upgrade : {0, 1}) {
    SKILL_EFFECT_UPGRADE_ENABLE = upgrade;
    for (int grade = -1; grade <= 4; ++grade) sum += data.GetSkillMotionIndex(grade);
  }
  SKILL_EFFECT_UPGRADE_ENABLE = 0;
  for (DWORD weapon : {0u, 2u, 11u, 40u}) sum += data.CanUseWeaponType(weapon);
  sum += data.GetTargetRange() + data.IsNeedBow() + data.IsCanUseSkill() + data.IsNoMotion() + data.GetType();
  return sum;
}

}  // namespace skill_files_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace skill_files_fuzz;
  namespace input = nerim::fuzz::skill_files;
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("skill-files-fuzz");
  (void)world;
  Player();
  if (size < input::kHeadSize || size > (1u << 16)) return 0;
  const uint8_t flags = data[0];
  size_t rest = size - input::kHeadSize;
  const size_t descSize = std::min<size_t>(data[1] | data[2] << 8, rest);
  rest -= descSize;
  const size_t tableSize = std::min<size_t>(data[3] | data[4] << 8, rest);
  rest -= tableSize;
  const uint8_t* at = data + input::kHeadSize;
  if (!nerim::fuzz::WriteFuzzFile("locale/xx/SkillDesc.txt", at, descSize) ||
      !nerim::fuzz::WriteFuzzFile("locale/common/SkillTable.txt", at + descSize, tableSize) ||
      !nerim::fuzz::WriteFuzzFile("skill/one.txt", at + descSize + tableSize, rest))
    return 0;
  MULTI_LOCALE_CODE = flags & 1 ? 1256 : 949;
  SetDefaultCodePage(flags & 2 ? 1256 : 1254);

  CPythonSkill skills;
  skills.RegisterSkillDesc("locale/xx/SkillDesc.txt");
  skills.RegisterSkillTable("locale/common/SkillTable.txt");
  skills.RegisterSkill(77, "skill/one.txt");
  if (!skills.GetSkillDataMap().empty()) skills.RegisterSkill(skills.GetSkillDataMap().begin()->first, "skill/one.txt");

  size_t sum = 0;
  for (const auto& [vnum, unused] : skills.GetSkillDataMap()) {
    SSkillData* record = nullptr;
    if (!skills.GetSkillData(vnum, &record)) __builtin_trap();
    sum += Walk(*record);
    // A name is found (a name holding a NUL byte is looked up by its C text, and may not be).
    SSkillData* named = nullptr;
    const bool found = skills.GetSkillDataByName(record->strName.c_str(), &named);
    if (record->strName.find('\0') == std::string::npos && (!found || named->strName != record->strName))
      __builtin_trap();
  }
  (skills.TEST)();
  if (sum == 0xFFFFFFFFu) std::puts("");
  return 0;
}
