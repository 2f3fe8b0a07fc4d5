// The skill registry: its keyword maps, lookups by number and by name, the per-skill group files and
// the dump of every record to "test.txt".
#include "PythonSkill.h"

#include <cstdio>
#include <string>
#include <vector>

#include "GameType.h"
#include "GraphicImage.h"
#include "LocaleService.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Stl.h"
#include "TextFileLoader.h"

namespace python_skill {

using SSkillData = CPythonSkill::SSkillData;

// One row of a keyword table. What the number means depends on the table: a skill type, a single
// flag bit, or a player point number.
struct SKeyword {
  const char* name;
  DWORD value;
};

// Keys here must be lower case, because the type word is lowered before it is looked up. The four
// job words, "passive" and "mount_upgrade" all become the active type, so the record does not keep
// which word the file used.
const SKeyword kSkillTypes[] = {
    {"none", CPythonSkill::SKILL_TYPE_NONE},       {"active", CPythonSkill::SKILL_TYPE_ACTIVE},
    {"support", CPythonSkill::SKILL_TYPE_SUPPORT}, {"guild", CPythonSkill::SKILL_TYPE_GUILD},
    {"horse", CPythonSkill::SKILL_TYPE_HORSE},     {"warrior", CPythonSkill::SKILL_TYPE_ACTIVE},
    {"assassin", CPythonSkill::SKILL_TYPE_ACTIVE}, {"sura", CPythonSkill::SKILL_TYPE_ACTIVE},
    {"shaman", CPythonSkill::SKILL_TYPE_ACTIVE},   {"passive", CPythonSkill::SKILL_TYPE_ACTIVE},
    {"mount_upgrade", CPythonSkill::SKILL_TYPE_ACTIVE},
};

// Unlike the type words, these are matched exactly as the loader hands them over, with no change
// of case. Each value is one bit, so several keywords of a file can be combined with OR and taken
// apart again for the dump.
const SKeyword kAttributes[] = {
    {"NEED_TARGET", CPythonSkill::SKILL_ATTRIBUTE_NEED_TARGET},
    {"TOGGLE", CPythonSkill::SKILL_ATTRIBUTE_TOGGLE},
    {"WEAPON_LIMITATION", CPythonSkill::SKILL_ATTRIBUTE_WEAPON_LIMITATION},
    {"MELEE_ATTACK", CPythonSkill::SKILL_ATTRIBUTE_MELEE_ATTACK},
    {"USE_HP", CPythonSkill::SKILL_ATTRIBUTE_USE_HP},
    {"CAN_CHANGE_DIRECTION", CPythonSkill::SKILL_ATTRIBUTE_CAN_CHANGE_DIRECTION},
    {"STANDING_SKILL", CPythonSkill::SKILL_ATTRIBUTE_STANDING_SKILL},
    {"ONLY_FOR_ALLIANCE", CPythonSkill::SKILL_ATTRIBUTE_ONLY_FOR_ALLIANCE},
    {"CAN_USE_FOR_ME", CPythonSkill::SKILL_ATTRIBUTE_CAN_USE_FOR_ME},
    {"NEED_CORPSE", CPythonSkill::SKILL_ATTRIBUTE_NEED_CORPSE},
    {"FAN_RANGE", CPythonSkill::SKILL_ATTRIBUTE_FAN_RANGE},
    {"CAN_USE_IF_NOT_ENOUGH", CPythonSkill::SKILL_ATTRIBUTE_CAN_USE_IF_NOT_ENOUGH},
    {"NEED_EMPTY_BOTTLE", CPythonSkill::SKILL_ATTRIBUTE_NEED_EMPTY_BOTTLE},
    {"NEED_POISON_BOTTLE", CPythonSkill::SKILL_ATTRIBUTE_NEED_POISON_BOTTLE},
    {"ATTACK_SKILL", CPythonSkill::SKILL_ATTRIBUTE_ATTACK_SKILL},
    {"TIME_INCREASE_SKILL", CPythonSkill::SKILL_ATTRIBUTE_TIME_INCREASE_SKILL},
    {"CHARGE_ATTACK", CPythonSkill::SKILL_ATTRIBUTE_CHARGE_ATTACK},
    {"PASSIVE", CPythonSkill::SKILL_ATTRIBUTE_PASSIVE},
    {"CANNOT_LEVEL_UP", CPythonSkill::SKILL_ATTRIBUTE_CANNOT_LEVEL_UP},
    {"ONLY_FOR_GUILD_WAR", CPythonSkill::SKILL_ATTRIBUTE_ONLY_FOR_GUILD_WAR},
    {"MOVING_SKILL", CPythonSkill::SKILL_ATTRIBUTE_MOVING_SKILL},
    {"HORSE_SKILL", CPythonSkill::SKILL_ATTRIBUTE_HORSE_SKILL},
    {"CIRCLE_RANGE", CPythonSkill::SKILL_ATTRIBUTE_CIRCLE_RANGE},
    {"SEARCH_TARGET", CPythonSkill::SKILL_ATTRIBUTE_SEARCH_TARGET},
    {"IGNORE_BLOCK", CPythonSkill::SKILL_ATTRIBUTE_IGNORE_BLOCK},
};

// DAGGER and DOUBLE_SWORD share bit 0x2, so a mask set from either one is dumped with both names:
// 0x3 is written as "DAGGER|DOUBLE_SWORD|SWORD".
const SKeyword kNeedWeapons[] = {
    {"SWORD", CPythonSkill::SKILL_NEED_WEAPON_SWORD},
    {"DAGGER", CPythonSkill::SKILL_NEED_WEAPON_DAGGER},
    {"BOW", CPythonSkill::SKILL_NEED_WEAPON_BOW},
    {"TWO_HANDED", CPythonSkill::SKILL_NEED_WEAPON_TWO_HANDED},
    {"DOUBLE_SWORD", CPythonSkill::SKILL_NEED_WEAPON_DOUBLE_SWORD},
    {"BELL", CPythonSkill::SKILL_NEED_WEAPON_BELL},
    {"FAN", CPythonSkill::SKILL_NEED_WEAPON_FAN},
    {"ARROW", CPythonSkill::SKILL_NEED_WEAPON_ARROW},
    {"MOUNT_SPEAR", CPythonSkill::SKILL_NEED_WEAPON_MOUNT_SPEAR},
    {"EMPTY_HAND", CPythonSkill::SKILL_NEED_WEAPON_EMPTY_HAND},
};

// Text to text, hence its own row type instead of SKeyword. The constructor copies the rows into
// m_PathNameMap with the job words in upper case.
const struct {
  const char* job;
  const char* folder;
} kIconFolders[] = {
    {"WARRIOR", "warrior"}, {"ASSASSIN", "assassin"},      {"SURA", "sura"},
    {"SHAMAN", "shaman"},   {"PASSIVE", "passive"},        {"SUPPORT", "common/support"},
    {"GUILD", "common/guild"}, {"HORSE", "common/horse"},
};

// The formula variables and the player points they read, per map.
const SKeyword kStatusNames[] = {
    {"chain", 0},        {"HR", 204},         {"LV", 1},         {"Level", 1},           {"MaxHP", 6},
    {"MaxSP", 8},        {"MinMWEP", 200},    {"MinWEP", 200},   {"MaxMWEP", 201},       {"MaxWEP", 201},
    {"MinATK", 29},      {"AttackPower", 29}, {"AtkMin", 29},    {"MaxATK", 30},         {"AtkMax", 30},
    {"ATKSPD", 17},      {"DefencePower", 20}, {"DEF", 20},      {"MWEP", 22},           {"MagicAttackPower", 22},
    {"INT", 15},         {"STR", 12},         {"DEX", 14},       {"CON", 13},            {"lv", 1},
    {"maxhp", 6},        {"maxsp", 8},        {"ar", 204},       {"minmtk", 200},        {"maxmtk", 201},
    {"minatk", 29},      {"maxatk", 30},      {"minwep", 200},   {"maxwep", 201},        {"iq", 15},
    {"str", 12},         {"dex", 14},         {"con", 13},       {"odef", 20},           {"minmwep", 202},
    {"maxmwep", 203},
};
// The same variable names as the maximum table below; only atk, mtk and wep read different points.
// One formula can so give both ends of a range: "atk" reads point 29 here and point 30 there. A
// name added to one table belongs in the other too.
const SKeyword kNewMinStatusNames[] = {
    {"atk", 29}, {"mtk", 200}, {"wep", 200}, {"lv", 1}, {"ar", 204},
    {"iq", 15},  {"str", 12},  {"dex", 14},  {"con", 13},
};
const SKeyword kNewMaxStatusNames[] = {
    {"atk", 30}, {"mtk", 201}, {"wep", 201}, {"lv", 1}, {"ar", 204},
    {"iq", 15},  {"str", 12},  {"dex", 14},  {"con", 13},
};

// The array is taken by reference so that its length is deduced and a table can grow without a
// count to maintain.
template <size_t N>
void Fill(std::map<std::string, DWORD>* map, const SKeyword (&keywords)[N]) {
  // emplace keeps the value already stored under a name, so a repeated row or a second fill
  // changes nothing.
  for (const SKeyword& keyword : keywords) map->emplace(keyword.name, keyword.value);
}

// The keywords whose bit is set, in the map's order, joined by "|".
std::string JoinKeywords(const std::map<std::string, DWORD>& keywords, DWORD bits) {
  std::string text;
  for (const auto& [name, bit] : keywords) {
    // Tests for any common bit, which is exact as long as each keyword stands for a single bit. A
    // mask of 0 gives an empty text.
    if (!(bits & bit)) continue;
    if (!text.empty()) text += '|';
    text += name;
  }
  return text;
}

// The icon's name without its folder and extension; a name too short for an extension stays whole.
std::string IconBaseName(const std::string& fileName) {
  std::string name = fileName;
  const size_t slash = name.rfind('/');
  // A slash at position 0 is not treated as a folder separator, so it stays in the name.
  if (slash != std::string::npos && slash != 0) name = name.substr(slash + 1);
  // Cuts four bytes without looking for a dot, which fits a dot and three letters:
  // "warrior/abc_01.tga" becomes "abc_01". A name of exactly four bytes becomes empty.
  if (name.size() >= 4) name.resize(name.size() - 4);
  return name;
}

// A per-skill group file being read: its keys, and the number and file name its messages give.
// Keys of the locale's code page come first: "1256name" before "name".
struct SSkillFile {
  // Held by reference, so this struct must not outlive the loader; in RegisterSkill both are
  // locals of the same call, with the loader declared first.
  const CTextFileLoader& loader;
  DWORD skillIndex;
  const char* fileName;
  // The code page number as decimal text, put directly before a key without a separator.
  std::string codePage;

  std::string Localized(const char* key) const { return codePage + key; }
  // The plain key is tried only when the prefixed one is missing; the two lists are never merged.
  // False means that neither key is there.
  bool LocalizedTokens(const char* key, const CTokenVector** out) const {
    return loader.GetTokenVector(Localized(key), out) || loader.GetTokenVector(key, out);
  }
};

// The type keyword, in any case; false, logged, when it is missing or names no type.
bool ReadSkillFileType(const SSkillFile& file, const std::map<std::string, DWORD>& types, SSkillData* data) {
  std::string type;
  if (!file.loader.GetTokenString("type", &type)) {
    TraceError("CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s) - Failed to find key [type]",
               file.skillIndex, file.fileName);
    return false;
  }
  // Lets a file write "Warrior" or "WARRIOR"; the map's keys are all lower case.
  stl_lowers(type);
  const auto found = types.find(type);
  if (found == types.end()) {
    TraceError("Strange Skill Type - CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s)", file.skillIndex,
               file.fileName);
    return false;
  }
  // The narrowing loses nothing, since the table's values are the small SKILL_TYPE numbers.
  data->byType = static_cast<BYTE>(found->second);
  return true;
}

// The bits of a key's keywords; a keyword the map lacks is logged as a strange skill `what` and
// skipped.
DWORD ReadSkillFileKeywordBits(const SSkillFile& file, const char* key, const std::map<std::string, DWORD>& keywords,
                               const char* what) {
  DWORD bits = 0;
  const CTokenVector* tokens = nullptr;
  // These keys are optional: without one the mask is 0 and nothing is logged.
  if (!file.loader.GetTokenVector(key, &tokens)) return bits;
  for (const std::string& token : *tokens) {
    const auto found = keywords.find(token);
    if (found == keywords.end()) {
      TraceError("Strange Skill %s - CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s)", what,
                 file.skillIndex, file.fileName);
      // An unknown word costs only its own bit; the remaining words still count and the skill is
      // still registered.
      continue;
    }
    bits |= found->second;
  }
  return bits;
}

// The name (which must be there), the description, and the icon's file name below the image root
// (which must be there); false, logged, without one of those that must.
bool ReadSkillFileTexts(const SSkillFile& file, SSkillData* data, std::string* iconFileName) {
  // The order matters: the short circuit leaves the plain name unread when the locale's own is
  // found, so it cannot overwrite it. The error appears only after both lookups fail.
  if (!file.loader.GetTokenString(file.Localized("name"), &data->strName) &&
      !file.loader.GetTokenString("name", &data->strName)) {
    TraceError("CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s) - Failed to find [%s]", file.skillIndex,
               file.fileName, file.Localized("name").c_str());
    return false;
  }
  // The second result is ignored on purpose of the optional text: a skill without a description is
  // still accepted.
  if (!file.loader.GetTokenString(file.Localized("description"), &data->strDescription))
    file.loader.GetTokenString("description", &data->strDescription);
  // The icon key has no code page form, so every locale shares the same picture.
  if (!file.loader.GetTokenString("iconfilename", iconFileName)) {
    TraceError("CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s) - Failed to find [iconfilename]",
               file.skillIndex, file.fileName);
    return false;
  }
  return true;
}

// The condition lines, one a token, and the affects, three tokens each (description, minimum and
// maximum formula; a group left incomplete is dropped).
void ReadSkillFileLines(const SSkillFile& file, SSkillData* data) {
  const CTokenVector* tokens = nullptr;
  if (file.LocalizedTokens("conditiondata", &tokens)) data->ConditionDataVector.assign(tokens->begin(), tokens->end());
  if (file.LocalizedTokens("affectdata", &tokens)) {
    // Adding 2 to the index, rather than subtracting from the size, keeps the unsigned comparison
    // right for lists of 0 or 1 token. With 7 tokens the loop takes groups at 0 and 3 and drops
    // the seventh, as 6 + 2 is not below 7.
    for (size_t i = 0; i + 2 < tokens->size(); i += 3)
      data->AffectDataVector.push_back({(*tokens)[i], (*tokens)[i + 1], (*tokens)[i + 2]});
  }
}

// The formulas, the range, the levels and the motions, each only when its key is there (a motion
// without one is 0).
void ReadSkillFileNumbers(const SSkillFile& file, SSkillData* data) {
  const CTextFileLoader& loader = file.loader;
  // Formulas are stored as text and not checked here; they are parsed when a value is asked for at
  // some skill power, so a bad one does not stop the registration.
  loader.GetTokenString("cooltimeformula", &data->strCoolTimeFormula);
  loader.GetTokenString("targetcountformula", &data->strTargetCountFormula);
  loader.GetTokenString("motionloopcountformula", &data->strMotionLoopCountFormula);
  loader.GetTokenString("needspformula", &data->strNeedSPFormula);
  loader.GetTokenString("continuationspformula", &data->strContinuationSPFormula);

  // Without these keys the record's defaults stand: range 0, maximum level 20 and 1 level-up
  // point.
  loader.GetTokenDoubleWord("range", &data->dwTargetRange);
  loader.GetTokenByte("maxlevel", &data->byMaxLevel);
  loader.GetTokenByte("leveluppoint", &data->byLevelUpPoint);
  if (!loader.GetTokenWord("motionindex", &data->wMotionIndex)) data->wMotionIndex = 0;
  if (!loader.GetTokenWord("motionindexforme", &data->wMotionIndexForMe)) data->wMotionIndexForMe = 0;
}

}  // namespace python_skill

CPythonSkill::CPythonSkill() {
  using namespace python_skill;
  // The keyword maps must be filled before any skill file is read: with an empty type map every
  // file would be refused for a strange type.
  Fill(&m_SkillTypeIndexMap, kSkillTypes);
  Fill(&m_SkillAttributeIndexMap, kAttributes);
  Fill(&m_SkillNeedWeaponIndexMap, kNeedWeapons);
  for (const auto& icon : kIconFolders) m_PathNameMap.emplace(icon.job, icon.folder);
  // Static maps: a second registry adds nothing new.
  Fill(&SSkillData::ms_StatusNameMap, kStatusNames);
  Fill(&SSkillData::ms_NewMinStatusNameMap, kNewMinStatusNames);
  Fill(&SSkillData::ms_NewMaxStatusNameMap, kNewMaxStatusNames);
}

CPythonSkill::~CPythonSkill() = default;

// A null result is not an error for the callers here: the skill or grade is registered anyway,
// with a null image that users of the record must expect.
CGraphicImage* CPythonSkill::__GetImage(const std::string& path) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  if (!resources) return nullptr;
  CResource* resource = resources->GetResourcePointer(path.c_str());
  // The path comes from a data file and may name another kind of resource, so the type is checked
  // first; the static_cast below does no check of its own.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  return static_cast<CGraphicImage*>(resource);
}

void CPythonSkill::Destroy() {
  // Frees the records but not their pictures, which belong to the resource manager.
  m_SkillDataMap.clear();
}

// Hands out a pointer into the map itself, so writes through it change the registry. Map nodes do
// not move, so registering further skills leaves the pointer valid. On false, *data is left
// untouched.
bool CPythonSkill::GetSkillData(DWORD skillIndex, SSkillData** data) {
  const auto found = m_SkillDataMap.find(skillIndex);
  if (found == m_SkillDataMap.end()) return false;
  *data = &found->second;
  return true;
}

bool CPythonSkill::GetSkillData(DWORD skillIndex, IAbstractSkillData** data) {
  // Goes through a local of the concrete type, which selects the other overload and lets the
  // compiler convert the pointer to the interface base. Casting the address of the caller's
  // pointer instead would skip that conversion.
  SSkillData* record = nullptr;
  if (!GetSkillData(skillIndex, &record)) return false;
  *data = record;
  return true;
}

bool CPythonSkill::GetSkillDataByName(const char* name, SSkillData** data) {
  if (!name) return false;
  // A walk over the whole map, since names are not indexed and need not be unique; the lowest
  // number wins. Prefer the lookup by number where it is known.
  for (auto& [number, record] : m_SkillDataMap) {
    if (record.strName == name) {
      *data = &record;
      return true;
    }
  }
  return false;
}

// Builds the record in a local and inserts it last, so a failure on the way leaves the registry as
// it was. Only the file itself, a known type, a name and an icon file name are required;
// everything else may be missing.
bool CPythonSkill::RegisterSkill(DWORD skillIndex, const char* fileName) {
  using namespace python_skill;
  // A null name becomes an empty text, so that the loader and the %s of the messages get a real
  // string.
  const char* name = fileName ? fileName : "";
  CTextFileLoader loader;
  if (!loader.Load(name)) {
    TraceError("CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s) - Failed to find file",
               skillIndex, name);
    return false;
  }
  const SSkillFile file{loader, skillIndex, name, std::to_string(LocaleService_GetCodePage())};

  SSkillData data;
  data.dwSkillIndex = skillIndex;
  // Comes first among the readers, so a file with a bad type is refused before its other keywords
  // are looked at or logged.
  if (!ReadSkillFileType(file, m_SkillTypeIndexMap, &data)) return false;
  data.dwSkillAttribute |= ReadSkillFileKeywordBits(file, "attribute", m_SkillAttributeIndexMap, "Attribute");
  data.dwNeedWeapon |= ReadSkillFileKeywordBits(file, "needweapon", m_SkillNeedWeaponIndexMap, "Need Weapon");
  std::string iconFileName;
  if (!ReadSkillFileTexts(file, &data, &iconFileName)) return false;
  ReadSkillFileLines(file, &data);
  __ReadSkillFileGrades(file, &data);
  ReadSkillFileNumbers(file, &data);
  // The full path is stored, image root included; the dump strips it again with IconBaseName.
  data.strIconFileName = g_strImagePath + iconFileName;
  data.pImage = __GetImage(data.strIconFileName);

  // A number registered already keeps its record.
  m_SkillDataMap.emplace(skillIndex, data);
  return true;
}

// The grades' names and icons, a pair of tokens a grade, from the code page's key only (there is no
// plain one); a count other than three pairs is logged, and the pairs given are read.
void CPythonSkill::__ReadSkillFileGrades(const python_skill::SSkillFile& file, SSkillData* data) {
  const CTokenVector* tokens = nullptr;
  if (!file.loader.GetTokenVector(file.Localized("gradedata"), &tokens)) return;
  // Only a warning. With 4 tokens grades 0 and 1 are filled, with 5 the odd one is ignored, and
  // with 8 the fourth pair is not read.
  if (tokens->size() != 6)
    TraceError("CPythonSkill::RegisterSkill(dwSkillIndex=%d, c_szFileName=%s) - Strange Grade Data Count",
               file.skillIndex, file.fileName);
  // GradeData has SKILL_EFFECT_COUNT (4) entries, but this loop stops at 3, so the last keeps an
  // empty name and a null image. Halving the token count keeps grade * 2 + 1 inside the list.
  for (size_t grade = 0; grade < SKILL_GRADE_COUNT && grade < tokens->size() / 2; ++grade) {
    data->GradeData[grade].strName = (*tokens)[grade * 2];
    data->GradeData[grade].pImage = __GetImage(g_strImagePath + (*tokens)[grade * 2 + 1]);
  }
}

void CPythonSkill::TEST() {
  // Mode "w" replaces the dump of an earlier call. If the file cannot be opened the call ends
  // silently.
  FILE* file = std::fopen("test.txt", "w");
  if (!file) return;
  for (const auto& [number, data] : m_SkillDataMap) {
    // The three tabs leave two empty columns between the name and the description.
    std::string line = data.strName + "\t\t\t" + data.strDescription + "\t";
    // Writes four condition columns whatever the record holds, so the columns after them stay in
    // place; a fifth condition and later ones are left out.
    for (size_t i = 0; i < 4; ++i) {
      if (i < data.ConditionDataVector.size()) line += data.ConditionDataVector[i];
      line += '\t';
    }
    line += python_skill::JoinKeywords(m_SkillAttributeIndexMap, data.dwSkillAttribute) + "\t";
    line += python_skill::JoinKeywords(m_SkillNeedWeaponIndexMap, data.dwNeedWeapon) + "\t";
    line += python_skill::IconBaseName(data.strIconFileName) + "\t";
    line += std::to_string(data.wMotionIndex) + "\t";
    // A motion of 0 or 1 leaves the column empty, while its tab is still written below.
    if (data.wMotionIndexForMe >= 2) line += std::to_string(data.wMotionIndexForMe);
    line += '\t';
    for (size_t i = 0; i < 3; ++i) {
      if (i < data.AffectDataVector.size()) {
        const SAffectData& affect = data.AffectDataVector[i];
        line += affect.strAffectDescription + "\t" + affect.strAffectMinFormula + "\t" + affect.strAffectMaxFormula;
      }
      // Tabs go between the three affects only, so the line does not end with one.
      if (i < 2) line += '\t';
    }
    // The line is passed as an argument and not as the format, because affect descriptions carry
    // float placeholders that fprintf would otherwise try to fill.
    std::fprintf(file, "%s\n", line.c_str());
  }
  std::fclose(file);
}
