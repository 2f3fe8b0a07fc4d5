// The two files of the locale load: the skill description file (one skill a line: job, names, texts,
// flags, weapons, icons, motions, affects, levels) and the skill table (the server's numbers for the
// same skills, and the first affect's formula made into a minimum and a maximum); the skill icons'
// file names; and the two string helpers they use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameType.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonSkill.h"
#include "Stl.h"
#include "VornPackManager.h"

namespace python_skill_tables {

// The columns of the description file.
enum {
  DESC_VNUM,
  DESC_JOB,
  DESC_NAME,
  DESC_NAME1,
  DESC_NAME2,
  DESC_DESCRIPTION,
  DESC_CONDITION1,
  DESC_CONDITION2,
  DESC_CONDITION3,
  DESC_UNUSED,
  DESC_ATTRIBUTE,
  DESC_NEED_WEAPON,
  DESC_ICON_NAME,
  DESC_MOTION_INDEX,
  DESC_MOTION_INDEX_GRADE_NUM,
  DESC_TARGET_COUNT_FORMULA,
  DESC_MOTION_LOOP_COUNT_FORMULA,
  DESC_AFFECT_DESCRIPTION_1,  // then minimum and maximum; four groups of three
  DESC_LEVEL_LIMIT = 29,
  DESC_MAX_LEVEL = 30,
};
constexpr size_t kAffectGroups = 4;
constexpr size_t kDescFolderSize = 64;  // the icon folder is cut to what its buffer holds
constexpr int kMaxGradeMotions = 4;

// The columns of the skill table.
enum {
  TABLE_VNUM = 0,
  TABLE_MAX_LEVEL = 4,
  TABLE_LEVEL_LIMIT = 5,
  TABLE_POINT_POLY = 7,
  TABLE_SP_COST_POLY = 8,
  TABLE_DURATION_POLY = 9,
  TABLE_DURATION_SP_COST_POLY = 10,
  TABLE_COOLDOWN_POLY = 11,
  TABLE_TARGET_RANGE = 25,
  TABLE_COLUMN_COUNT = 27,
};

// The C decimal conversion: leading blanks, a sign, digits; anything else reads as 0. Values past
// 64 bits saturate instead of overflowing.
long long Decimal(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

bool ReadTextFile(const char* fileName, CMemoryTextFileLoader* lines) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  CMappedFile file;
  const void* data = nullptr;
  if (!packs || !fileName || !packs->Get(file, fileName, &data)) return false;
  lines->Bind(static_cast<int>(file.Size()), data);
  return true;
}

}  // namespace python_skill_tables

// ---- string helpers

int SplitLine(const std::string& text, std::vector<std::string>* out, const char* delimiters) {
  out->clear();
  out->reserve(10);
  const char* delimiterSet = delimiters ? delimiters : "";
  auto isDelimiter = [&](char c) { return c != '\0' && std::strchr(delimiterSet, c) != nullptr; };
  auto skip = [&](size_t at) {
    while (at < text.size() && isDelimiter(text[at])) ++at;
    return at;
  };

  size_t at = skip(0);
  if (at >= text.size()) return -1;
  while (at < text.size()) {
    if (text[at] == '"') {
      const size_t close = text.find('"', at + 1);
      if (close == std::string::npos) return -2;
      out->emplace_back(text, at + 1, close - at - 1);
      at = close + 1;
    } else {
      size_t end = at;
      while (end < text.size() && !isDelimiter(text[end])) ++end;
      out->emplace_back(text, at, end - at);
      at = end;
    }
    at = skip(at);
  }
  return 0;
}

const std::string& string_replace_word(const char* source, int sourceLength, const char* word, int wordLength,
                                       const char* replacement, int replacementLength, std::string& out) {
  out.clear();
  if (!source || sourceLength <= 0) return out;
  const size_t size = static_cast<size_t>(sourceLength);
  if (!word || wordLength <= 0) {
    out.assign(source, size);
    return out;
  }
  const size_t wordSize = static_cast<size_t>(wordLength);
  const size_t replacementSize = replacement && replacementLength > 0 ? static_cast<size_t>(replacementLength) : 0;
  size_t room = size;
  if (replacementSize > wordSize) room += (size / wordSize) * (replacementSize - wordSize);
  out.reserve(room);

  for (size_t at = 0; at < size;) {
    if (at + wordSize <= size && std::memcmp(source + at, word, wordSize) == 0) {
      out.append(replacement ? replacement : "", replacementSize);
      at += wordSize;
    } else {
      out += source[at++];
    }
  }
  return out;
}

// ---- icons

void CPythonSkill::__RegisterGradeIconImage(SSkillData& data, const char* folderName, const char* iconName) {
  for (int grade = 1; grade <= SKILL_GRADE_COUNT; ++grade) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02d", grade);
    data.GradeData[grade - 1].pImage =
        __GetImage(std::string(folderName) + iconName + suffix + ".sub");
  }
}

void CPythonSkill::__RegisterNormalIconImage(SSkillData& data, const char* folderName, const char* iconName) {
  CGraphicImage* image = __GetImage(std::string(folderName) + iconName + ".sub");
  data.pImage = image;
  for (int grade = 0; grade < SKILL_GRADE_COUNT; ++grade) data.GradeData[grade].pImage = image;
}

// ---- the description file

bool CPythonSkill::RegisterSkillDesc(const char* fileName) {
  CMemoryTextFileLoader lines;
  if (!python_skill_tables::ReadTextFile(fileName, &lines)) return false;
  std::vector<std::string> columns;
  for (DWORD line = 0; line < lines.GetLineCount(); ++line) {
    if (!lines.SplitLineByTab(line, &columns)) continue;
    if (!__RegisterSkillDescLine(columns, line + 1)) return false;
  }
  return true;
}

bool CPythonSkill::__RegisterSkillDescLine(const std::vector<std::string>& columns, DWORD lineNumber) {
  using namespace python_skill_tables;
  static const std::string kEmpty;
  const size_t count = columns.size();
  auto column = [&](size_t index) -> const std::string& { return index < count ? columns[index] : kEmpty; };

  if (count < 1) {
    TraceError("SkillDesc.line(%d).NO_VNUM_ERROR\n", lineNumber);
    return true;
  }
  const DWORD skillIndex = static_cast<DWORD>(Decimal(column(DESC_VNUM)));
  if (skillIndex == 0) {
    TraceError("SkillDesc.line(%d).NO_INDEX_ERROR\n", lineNumber);
    return true;
  }
  if (count < 2) {
    TraceError("SkillDesc.line(%d).NO_JOB_ERROR\n", lineNumber);
    return true;
  }

  // A repeated number updates the record it has.
  SSkillData& data = m_SkillDataMap[skillIndex];
  data.dwSkillIndex = skillIndex;

  std::string type = column(DESC_JOB);
  stl_lowers(type);
  const auto typeFound = m_SkillTypeIndexMap.find(type);
  if (typeFound == m_SkillTypeIndexMap.end()) {
    TraceError("CPythonSkill::RegisterSkillDesc(dwSkillIndex=%d, strType=%s).STRANGE_SKILL_TYPE", skillIndex,
               type.c_str());
    return true;
  }
  data.byType = static_cast<BYTE>(typeFound->second);

  data.strName = column(DESC_NAME);
  data.GradeData[0].strName = column(DESC_NAME);
  data.GradeData[1].strName = column(DESC_NAME1);
  data.GradeData[2].strName = column(DESC_NAME2);
  if (data.GradeData[1].strName.empty()) data.GradeData[1].strName = column(DESC_NAME);
  if (data.GradeData[2].strName.empty()) data.GradeData[2].strName = column(DESC_NAME);

  data.strDescription = column(DESC_DESCRIPTION);

  data.ConditionDataVector.clear();
  for (size_t i = DESC_CONDITION1; i <= DESC_CONDITION3; ++i)
    if (!column(i).empty()) data.ConditionDataVector.push_back(column(i));

  std::vector<std::string> parts;
  SplitLine(column(DESC_ATTRIBUTE), &parts, "|");
  for (const std::string& part : parts) {
    const auto bit = m_SkillAttributeIndexMap.find(part);
    if (bit == m_SkillAttributeIndexMap.end()) {
      TraceError("CPythonSkill::RegisterSkillDesc(dwSkillIndex=%d) - Strange Skill Attribute(%s)", skillIndex,
                 part.c_str());
      continue;
    }
    data.dwSkillAttribute |= bit->second;
  }
  SplitLine(column(DESC_NEED_WEAPON), &parts, "|");
  for (const std::string& part : parts) {
    const auto bit = m_SkillNeedWeaponIndexMap.find(part);
    if (bit == m_SkillNeedWeaponIndexMap.end()) {
      TraceError("CPythonSkill::RegisterSkillDesc(dwSkillIndex=%d) - Strange Skill Need Weapon(%s)", skillIndex,
                 part.c_str());
      continue;
    }
    data.dwNeedWeapon |= bit->second;
  }

  // Icons: the riding skill's from the support folder; the others by the job as written, a folder
  // of one icon for support, guild and horse skills, one per grade for active ones.
  std::string folder;
  bool gradeIcons = false, normalIcon = false;
  if (skillIndex == c_iSkillIndex_Riding) {
    folder = g_strImagePath + "skill/common/support/";
    gradeIcons = true;
  } else if (const auto path = m_PathNameMap.find(column(DESC_JOB)); path != m_PathNameMap.end()) {
    folder = g_strImagePath + "skill/" + path->second + "/";
    switch (data.byType) {
      case SKILL_TYPE_SUPPORT:
      case SKILL_TYPE_GUILD:
      case SKILL_TYPE_HORSE:
        normalIcon = true;
        break;
      case SKILL_TYPE_ACTIVE:
        gradeIcons = true;
        break;
      default:
        break;
    }
  }
  if (folder.size() > kDescFolderSize) folder.resize(kDescFolderSize);
  if (gradeIcons) __RegisterGradeIconImage(data, folder.c_str(), column(DESC_ICON_NAME).c_str());
  if (normalIcon) __RegisterNormalIconImage(data, folder.c_str(), column(DESC_ICON_NAME).c_str());

  if (count > DESC_MOTION_INDEX) {
    if (column(DESC_MOTION_INDEX).empty()) {
      data.bNoMotion = TRUE;
      data.wMotionIndex = 0;
    } else {
      data.bNoMotion = FALSE;
      data.wMotionIndex = static_cast<WORD>(Decimal(column(DESC_MOTION_INDEX)));
    }
  } else {
    data.wMotionIndex = 0;
  }

  if (count > DESC_TARGET_COUNT_FORMULA) data.strTargetCountFormula = column(DESC_TARGET_COUNT_FORMULA);
  if (count > DESC_MOTION_LOOP_COUNT_FORMULA)
    data.strMotionLoopCountFormula = column(DESC_MOTION_LOOP_COUNT_FORMULA);

  // Affects are appended: a repeated number adds its lines again.
  data.AffectDataNewVector.clear();
  for (size_t group = 0; group < kAffectGroups; ++group) {
    const size_t first = DESC_AFFECT_DESCRIPTION_1 + group * 3;
    if (column(first).empty()) continue;
    data.AffectDataVector.push_back({column(first), column(first + 1), column(first + 2)});
  }

  if (count <= DESC_MOTION_INDEX_GRADE_NUM) return true;

  const long long gradeMotions = Decimal(column(DESC_MOTION_INDEX_GRADE_NUM));
  if (gradeMotions > kMaxGradeMotions) {
    TraceError("%s[%s] Skill grade motion [%d] Out Of Range.", data.strName.c_str(),
               column(DESC_MOTION_INDEX_GRADE_NUM).c_str(), kMaxGradeMotions);
    return false;
  }
  for (int grade = 0; grade < SKILL_EFFECT_COUNT; ++grade) {
    const bool upgraded = grade < gradeMotions;
    data.GradeData[grade].wMotionIndex =
        static_cast<WORD>(upgraded ? data.wMotionIndex + SKILL_GRADEGAP * grade : data.wMotionIndex);
  }

  if (count > DESC_LEVEL_LIMIT) data.byLevelLimit = static_cast<BYTE>(Decimal(column(DESC_LEVEL_LIMIT)));
  if (count > DESC_MAX_LEVEL) {
    if (!column(DESC_MAX_LEVEL).empty())
      data.byMaxLevel = static_cast<BYTE>(Decimal(column(DESC_MAX_LEVEL)));
    else
      data.byMaxLevel = data.byLevelLimit >= 2 ? data.byLevelLimit : 20;
  }
  return true;
}

// ---- the skill table

bool CPythonSkill::RegisterSkillTable(const char* fileName) {
  CMemoryTextFileLoader lines;
  if (!python_skill_tables::ReadTextFile(fileName, &lines)) return false;
  std::vector<std::string> columns;
  for (DWORD line = 0; line < lines.GetLineCount(); ++line) {
    if (!lines.SplitLineByTab(line, &columns)) continue;
    __RegisterSkillTableLine(fileName, columns, line);
  }
  return true;
}

void CPythonSkill::__RegisterSkillTableLine(const char* fileName, const std::vector<std::string>& columns,
                                            DWORD lineNumber) {
  using namespace python_skill_tables;
  if (columns.size() != TABLE_COLUMN_COUNT) {
    Tracef("CPythonSkill::RegisterSkillTable(%s) - Strange Token Count [Line:%d / TokenCount:%d]\n", fileName,
           lineNumber, static_cast<int>(columns.size()));
    return;
  }
  const DWORD skillIndex = static_cast<DWORD>(Decimal(columns[TABLE_VNUM]));
  const auto found = m_SkillDataMap.find(skillIndex);
  if (found == m_SkillDataMap.end()) {
    Tracef("CPythonSkill::RegisterSkillTable(%s) - NOT EXIST SkillDesc [Vnum:%d Line:%d]\n", fileName, skillIndex,
           lineNumber);
    return;
  }
  SSkillData& data = found->second;

  if (!columns[TABLE_SP_COST_POLY].empty()) data.strNeedSPFormula = columns[TABLE_SP_COST_POLY];
  if (!columns[TABLE_COOLDOWN_POLY].empty()) data.strCoolTimeFormula = columns[TABLE_COOLDOWN_POLY];
  if (!columns[TABLE_DURATION_SP_COST_POLY].empty())
    data.strContinuationSPFormula = columns[TABLE_DURATION_SP_COST_POLY];
  if (!columns[TABLE_TARGET_RANGE].empty())
    data.dwTargetRange = static_cast<DWORD>(Decimal(columns[TABLE_TARGET_RANGE]));
  data.strDuration = columns[TABLE_DURATION_POLY];
  if (!columns[TABLE_MAX_LEVEL].empty()) {
    const int maxLevel = static_cast<int>(Decimal(columns[TABLE_MAX_LEVEL]));
    if (static_cast<unsigned>(maxLevel) >= 2) data.byMaxLevel = static_cast<BYTE>(maxLevel);
  }
  if (!columns[TABLE_LEVEL_LIMIT].empty() && data.byLevelLimit >= 2)
    data.byLevelLimit = static_cast<BYTE>(Decimal(columns[TABLE_LEVEL_LIMIT]));

  if ((skillIndex >= 151 && skillIndex <= 157) || skillIndex == 34) return;
  if (data.AffectDataVector.empty()) return;

  // The first affect's formula as a range: the random number's bounds and the attack values' lower
  // and upper ends, by substring.
  SAffectData& affect = data.AffectDataVector[0];
  const std::string& formula = columns[TABLE_POINT_POLY];
  const bool ranged = formula.find("atk") != std::string::npos || formula.find("mwep") != std::string::npos ||
                      formula.find("number") != std::string::npos;
  if (!ranged) {
    affect.strAffectMinFormula = formula;
    affect.strAffectMaxFormula.clear();
    return;
  }
  auto rewrite = [&](const char* random, const char* attack, const char* magic) {
    std::string text = formula, next;
    const auto replace = [&](const char* word, const char* with) {
      string_replace_word(text.data(), static_cast<int>(text.size()), word, static_cast<int>(std::strlen(word)),
                          with, static_cast<int>(std::strlen(with)), next);
      text.swap(next);
    };
    replace("number", random);
    replace("atk", attack);
    replace("mwep", magic);
    if (skillIndex == 1) text += "* 3";
    return text;
  };
  affect.strAffectMinFormula = rewrite("min", "minatk", "minmwep");
  affect.strAffectMaxFormula = rewrite("max", "maxatk", "maxmwep");
}
