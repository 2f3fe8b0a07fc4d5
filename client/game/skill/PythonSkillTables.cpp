// The two files of the locale load: the skill description file (one skill a line: job, names, texts,
// flags, weapons, icons, motions, affects, levels) and the skill table (the server's numbers for the
// same skills, and the first affect's formula made into a minimum and a maximum); the skill icons'
// file names; and the two string helpers they use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GameType.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "PythonSkill.h"
#include "Stl.h"
#include "VornPackManager.h"

namespace python_skill_tables {

using SSkillData = CPythonSkill::SSkillData;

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

// One line of the description file by column; a column the line does not reach reads as empty.
class CDescLine {
 public:
  explicit CDescLine(const std::vector<std::string>& columns) : m_columns(columns) {}

  // Whether the line has the column, empty or not.
  bool Reaches(size_t column) const { return column < m_columns.size(); }
  const std::string& operator[](size_t column) const {
    static const std::string kEmpty;
    return Reaches(column) ? m_columns[column] : kEmpty;
  }
  long long Number(size_t column) const { return Decimal((*this)[column]); }

 private:
  const std::vector<std::string>& m_columns;
};

// The skill number of a line, or false with the line's error logged: no column, no number, no job.
bool ReadDescSkillNumber(const CDescLine& line, DWORD lineNumber, DWORD* skillIndex) {
  if (!line.Reaches(DESC_VNUM)) {
    TraceError("SkillDesc.line(%d).NO_VNUM_ERROR\n", lineNumber);
    return false;
  }
  *skillIndex = static_cast<DWORD>(line.Number(DESC_VNUM));
  if (*skillIndex == 0) {
    TraceError("SkillDesc.line(%d).NO_INDEX_ERROR\n", lineNumber);
    return false;
  }
  if (!line.Reaches(DESC_JOB)) {
    TraceError("SkillDesc.line(%d).NO_JOB_ERROR\n", lineNumber);
    return false;
  }
  return true;
}

// The record's type from the job keyword in any case; false, logged, for a keyword of no type.
bool SetDescType(SSkillData& data, const CDescLine& line, const std::map<std::string, DWORD>& types) {
  std::string type = line[DESC_JOB];
  stl_lowers(type);
  const auto found = types.find(type);
  if (found == types.end()) {
    TraceError("CPythonSkill::RegisterSkillDesc(dwSkillIndex=%d, strType=%s).STRANGE_SKILL_TYPE", data.dwSkillIndex,
               type.c_str());
    return false;
  }
  data.byType = static_cast<BYTE>(found->second);
  return true;
}

// The name, the grades' names (an empty one is the skill's), the description and the condition lines.
void SetDescTexts(SSkillData& data, const CDescLine& line) {
  data.strName = line[DESC_NAME];
  data.GradeData[0].strName = line[DESC_NAME];
  data.GradeData[1].strName = line[DESC_NAME1].empty() ? line[DESC_NAME] : line[DESC_NAME1];
  data.GradeData[2].strName = line[DESC_NAME2].empty() ? line[DESC_NAME] : line[DESC_NAME2];
  data.strDescription = line[DESC_DESCRIPTION];
  data.ConditionDataVector.clear();
  for (size_t column = DESC_CONDITION1; column <= DESC_CONDITION3; ++column)
    if (!line[column].empty()) data.ConditionDataVector.push_back(line[column]);
}

// The bits of the "|"-separated keywords of a cell; a keyword the map lacks is logged as a strange
// skill `what` and skipped.
DWORD DescKeywordBits(const std::string& cell, const std::map<std::string, DWORD>& keywords, DWORD skillIndex,
                      const char* what) {
  DWORD bits = 0;
  std::vector<std::string> parts;
  SplitLine(cell, &parts, "|");
  for (const std::string& part : parts) {
    const auto found = keywords.find(part);
    if (found == keywords.end()) {
      TraceError("CPythonSkill::RegisterSkillDesc(dwSkillIndex=%d) - Strange Skill %s(%s)", skillIndex, what,
                 part.c_str());
      continue;
    }
    bits |= found->second;
  }
  return bits;
}

// The motion: an empty motion column plays none. A line short of the column has motion 0 and keeps
// its no-motion flag.
void SetDescMotion(SSkillData& data, const CDescLine& line) {
  if (!line.Reaches(DESC_MOTION_INDEX)) {
    data.wMotionIndex = 0;
    return;
  }
  data.bNoMotion = line[DESC_MOTION_INDEX].empty() ? TRUE : FALSE;
  data.wMotionIndex = static_cast<WORD>(line.Number(DESC_MOTION_INDEX));
}

void SetDescFormulas(SSkillData& data, const CDescLine& line) {
  if (line.Reaches(DESC_TARGET_COUNT_FORMULA)) data.strTargetCountFormula = line[DESC_TARGET_COUNT_FORMULA];
  if (line.Reaches(DESC_MOTION_LOOP_COUNT_FORMULA))
    data.strMotionLoopCountFormula = line[DESC_MOTION_LOOP_COUNT_FORMULA];
}

// The affect groups whose description is given; they are appended, so a repeated number adds its
// lines again.
void AppendDescAffects(SSkillData& data, const CDescLine& line) {
  data.AffectDataNewVector.clear();
  for (size_t group = 0; group < kAffectGroups; ++group) {
    const size_t first = DESC_AFFECT_DESCRIPTION_1 + group * 3;
    if (line[first].empty()) continue;
    data.AffectDataVector.push_back({line[first], line[first + 1], line[first + 2]});
  }
}

// Grade k's motion is the skill's plus k gaps for the first n grades, the skill's own for the rest;
// false, logged, for more grade motions than there are grades.
bool SetDescGradeMotions(SSkillData& data, const CDescLine& line) {
  const long long gradeMotions = line.Number(DESC_MOTION_INDEX_GRADE_NUM);
  if (gradeMotions > kMaxGradeMotions) {
    TraceError("%s[%s] Skill grade motion [%d] Out Of Range.", data.strName.c_str(),
               line[DESC_MOTION_INDEX_GRADE_NUM].c_str(), kMaxGradeMotions);
    return false;
  }
  for (int grade = 0; grade < CPythonSkill::SKILL_EFFECT_COUNT; ++grade) {
    const bool upgraded = grade < gradeMotions;
    data.GradeData[grade].wMotionIndex =
        static_cast<WORD>(upgraded ? data.wMotionIndex + CPythonSkill::SKILL_GRADEGAP * grade : data.wMotionIndex);
  }
  return true;
}

// The level limit, and the maximum level: an empty one is the limit when that is 2 or more, else 20.
void SetDescLevels(SSkillData& data, const CDescLine& line) {
  if (line.Reaches(DESC_LEVEL_LIMIT)) data.byLevelLimit = static_cast<BYTE>(line.Number(DESC_LEVEL_LIMIT));
  if (!line.Reaches(DESC_MAX_LEVEL)) return;
  if (!line[DESC_MAX_LEVEL].empty())
    data.byMaxLevel = static_cast<BYTE>(line.Number(DESC_MAX_LEVEL));
  else
    data.byMaxLevel = data.byLevelLimit >= 2 ? data.byLevelLimit : 20;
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
  const CDescLine line(columns);
  DWORD skillIndex = 0;
  if (!ReadDescSkillNumber(line, lineNumber, &skillIndex)) return true;

  // A repeated number updates the record it has.
  SSkillData& data = m_SkillDataMap[skillIndex];
  data.dwSkillIndex = skillIndex;
  if (!SetDescType(data, line, m_SkillTypeIndexMap)) return true;

  SetDescTexts(data, line);
  data.dwSkillAttribute |= DescKeywordBits(line[DESC_ATTRIBUTE], m_SkillAttributeIndexMap, skillIndex, "Attribute");
  data.dwNeedWeapon |= DescKeywordBits(line[DESC_NEED_WEAPON], m_SkillNeedWeaponIndexMap, skillIndex, "Need Weapon");
  __RegisterDescIcons(data, line[DESC_JOB], line[DESC_ICON_NAME]);
  SetDescMotion(data, line);
  SetDescFormulas(data, line);
  AppendDescAffects(data, line);

  if (!line.Reaches(DESC_MOTION_INDEX_GRADE_NUM)) return true;
  if (!SetDescGradeMotions(data, line)) return false;
  SetDescLevels(data, line);
  return true;
}

// Icons: the riding skill's from the support folder; the others by the job as written, a folder of
// one icon for support, guild and horse skills, one per grade for active ones.
void CPythonSkill::__RegisterDescIcons(SSkillData& data, const std::string& job, const std::string& iconName) {
  std::string folder;
  bool gradeIcons = false, normalIcon = false;
  if (data.dwSkillIndex == c_iSkillIndex_Riding) {
    folder = g_strImagePath + "skill/common/support/";
    gradeIcons = true;
  } else if (const auto path = m_PathNameMap.find(job); path != m_PathNameMap.end()) {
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
  if (folder.size() > python_skill_tables::kDescFolderSize) folder.resize(python_skill_tables::kDescFolderSize);
  if (gradeIcons) __RegisterGradeIconImage(data, folder.c_str(), iconName.c_str());
  if (normalIcon) __RegisterNormalIconImage(data, folder.c_str(), iconName.c_str());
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
