#pragma once

// The skill registry: every skill the client knows, by number, with its record (type, names, texts,
// icons, motions, flags, weapons, levels and the formulas of its numbers). The locale load fills it
// from the skill description file and the skill table; scripts add skills from per-skill files
// (skill.RegisterSkill) and read it through the skill module. The player and the connection reach it
// through IAbstractSkill. Game thread only.
//
// Records are looked up at each use: LoadLocaleData empties the registry (Destroy) before it fills
// it again, and no pointer to a record survives that.

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AbstractSkill.h"
#include "Singleton.h"

class CGraphicImage;
class CPoly;
namespace python_skill {
struct SSkillFile;
}

class CPythonSkill : public CSingleton<CPythonSkill>, public IAbstractSkill {
 public:
  enum {
    SKILL_TYPE_NONE,
    SKILL_TYPE_ACTIVE,
    SKILL_TYPE_SUPPORT,
    SKILL_TYPE_GUILD,
    SKILL_TYPE_HORSE,
    SKILL_TYPE_MAX_NUM,
  };
  enum {
    SKILL_GRADE_COUNT = 3,
    SKILL_GRADE_STEP_COUNT = 20,
    SKILL_GRADEGAP = 25,
    SKILL_EFFECT_COUNT = 4,
  };

  // The attribute flags, by the keywords of the data files.
  enum : DWORD {
    SKILL_ATTRIBUTE_NEED_TARGET = 0x1,
    SKILL_ATTRIBUTE_TOGGLE = 0x2,
    SKILL_ATTRIBUTE_WEAPON_LIMITATION = 0x4,
    SKILL_ATTRIBUTE_MELEE_ATTACK = 0x8,
    SKILL_ATTRIBUTE_USE_HP = 0x10,
    SKILL_ATTRIBUTE_CAN_CHANGE_DIRECTION = 0x20,
    SKILL_ATTRIBUTE_STANDING_SKILL = 0x40,
    SKILL_ATTRIBUTE_ONLY_FOR_ALLIANCE = 0x80,
    SKILL_ATTRIBUTE_CAN_USE_FOR_ME = 0x100,
    SKILL_ATTRIBUTE_NEED_CORPSE = 0x200,
    SKILL_ATTRIBUTE_FAN_RANGE = 0x400,
    SKILL_ATTRIBUTE_CAN_USE_IF_NOT_ENOUGH = 0x800,
    SKILL_ATTRIBUTE_NEED_EMPTY_BOTTLE = 0x1000,
    SKILL_ATTRIBUTE_NEED_POISON_BOTTLE = 0x2000,
    SKILL_ATTRIBUTE_ATTACK_SKILL = 0x4000,
    SKILL_ATTRIBUTE_TIME_INCREASE_SKILL = 0x8000,
    SKILL_ATTRIBUTE_CHARGE_ATTACK = 0x10000,
    SKILL_ATTRIBUTE_PASSIVE = 0x20000,
    SKILL_ATTRIBUTE_CANNOT_LEVEL_UP = 0x40000,
    SKILL_ATTRIBUTE_ONLY_FOR_GUILD_WAR = 0x80000,
    SKILL_ATTRIBUTE_MOVING_SKILL = 0x100000,
    SKILL_ATTRIBUTE_HORSE_SKILL = 0x200000,
    SKILL_ATTRIBUTE_CIRCLE_RANGE = 0x400000,
    SKILL_ATTRIBUTE_SEARCH_TARGET = 0x800000,
    SKILL_ATTRIBUTE_IGNORE_BLOCK = 0x1000000,
  };

  // Bit n: weapon sub-type n of the item table may be used.
  enum : DWORD {
    SKILL_NEED_WEAPON_SWORD = 0x1,
    SKILL_NEED_WEAPON_DAGGER = 0x2,
    SKILL_NEED_WEAPON_BOW = 0x4,
    SKILL_NEED_WEAPON_TWO_HANDED = 0x8,
    SKILL_NEED_WEAPON_DOUBLE_SWORD = 0x2,  // the dagger's bit
    SKILL_NEED_WEAPON_BELL = 0x10,
    SKILL_NEED_WEAPON_FAN = 0x20,
    SKILL_NEED_WEAPON_ARROW = 0x40,
    SKILL_NEED_WEAPON_MOUNT_SPEAR = 0x80,
    SKILL_NEED_WEAPON_EMPTY_HAND = 0x800,
  };

  // The riding skill takes its icons from the support folder whatever its job.
  static constexpr DWORD c_iSkillIndex_Riding = 130;

  // One affect line: a description with up to two float placeholders, and the formulas of its two
  // numbers.
  struct SAffectData {
    std::string strAffectDescription;
    std::string strAffectMinFormula;
    std::string strAffectMaxFormula;
  };
  struct SAffectDataNew {
    std::string strPointType;  // the description
    std::string strPointPoly;  // the formula
  };
  struct SRequireStatData {
    BYTE byPoint = 0;
    BYTE byLevel = 0;
  };
  struct SGradeData {
    std::string strName;
    CGraphicImage* pImage = nullptr;  // a resource of the resource manager, not owned
    WORD wMotionIndex = 0;
  };

  // The fields of a record, apart from its interface so that copies copy them all.
  struct SSkillFields {
    BYTE byType = SKILL_TYPE_ACTIVE;
    DWORD dwSkillIndex = 0;
    BYTE byMaxLevel = 20;
    BYTE byLevelUpPoint = 1;
    BYTE byLevelLimit = 0;
    BOOL bNoMotion = FALSE;
    std::string strName;
    std::string strIconFileName;
    std::string strDescription;
    std::vector<std::string> ConditionDataVector;
    std::vector<SAffectData> AffectDataVector;
    std::vector<SAffectDataNew> AffectDataNewVector;
    std::vector<SRequireStatData> RequireStatDataVector;
    std::string strCoolTimeFormula;
    std::string strTargetCountFormula;
    std::string strMotionLoopCountFormula;
    std::string strNeedSPFormula;
    std::string strContinuationSPFormula;
    std::string strDuration;
    DWORD dwSkillAttribute = 0;
    DWORD dwNeedWeapon = 0;
    DWORD dwTargetRange = 0;
    WORD wMotionIndex = 0;
    WORD wMotionIndexForMe = 0;
    BOOL isRequirement = FALSE;
    std::string strRequireSkillName;
    BYTE byRequireSkillLevel = 0;
    SGradeData GradeData[SKILL_EFFECT_COUNT];
    CGraphicImage* pImage = nullptr;  // a resource of the resource manager, not owned
  };

  struct SSkillData : public IAbstractSkillData, public SSkillFields {
    // Formula variable name -> player point; filled by the registry's constructor.
    typedef std::map<std::string, DWORD> TStatusNameMap;
    static TStatusNameMap ms_StatusNameMap;        // map index 0: every formula of a record
    static TStatusNameMap ms_NewMinStatusNameMap;  // map index 1: new affects' minimum
    static TStatusNameMap ms_NewMaxStatusNameMap;  // map index 2: new affects' maximum
    static constexpr DWORD MELEE_SKILL_TARGET_RANGE = 170;

    SSkillData() = default;
    // Every field copied (the image pointers as they are); the interface itself has no state.
    SSkillData(const SSkillData& other) : IAbstractSkillData(), SSkillFields(other) {}
    SSkillData& operator=(const SSkillData& other) {
      SSkillFields::operator=(other);
      return *this;
    }
    ~SSkillData() override = default;

    // ---- predicates: one flag each unless said
    bool IsNeedTarget() override;
    bool IsToggleSkill() override;
    bool IsUseHPSkill() override;
    bool CanChangeDirection() override;
    bool IsStandingSkill() override;
    bool IsOnlyForAlliance() override;
    bool CanUseForMe() override;
    bool IsNeedCorpse() override;
    bool IsFanRange() override;
    bool CanUseIfNotEnough() override;
    bool IsNeedEmptyBottle() override;
    bool IsNeedPoisonBottle() override;
    bool IsAttackSkill() override;
    bool IsChargeSkill() override;
    bool IsOnlyForGuildWar() override;
    bool IsMovingSkill() override;
    bool IsHorseSkill() override;
    bool IsCircleRange() override;
    bool IsAutoSearchTarget() override;
    // Not passive.
    bool IsCanUseSkill() override;
    // Without the weapon limitation any weapon; else the sub-type's bit of the mask.
    bool CanUseWeaponType(DWORD weaponType) override;
    bool IsNeedBow() override;
    bool IsNoMotion() override;

    DWORD GetType() override;
    // 170 for melee and charge skills, else the record's range.
    DWORD GetTargetRange() override;
    // The grade's motion while the switch SKILL_EFFECT_UPGRADE_ENABLE is on and the grade is 0 to 3.
    DWORD GetSkillMotionIndex(int grade) override;

    // ---- evaluators: an empty formula is 0; the value is truncated toward zero, a negative one 0
    // for the unsigned results (and every value held to its type's range).
    DWORD GetSkillCoolTime(float skillPower) override;
    DWORD GetTargetCount(float skillPower) override;
    DWORD GetMotionLoopCount(float skillPower) override;
    int GetNeedSP(float skillPower) override;
    DWORD GetContinuationSP(float skillPower);
    DWORD GetDuration(float skillPower);

    // ---- formulas
    // The point value of a formula variable of map 0, 1 or 2: true with *value set when a map knows
    // it; names beginning "JeungJi" are 0; any other name reads 0 as well. False for another map.
    static bool GetState(const char* name, int64_t* value, int mapIndex);
    // The same; a variable of the intelligence point reads buffIntelligence when it is not 0.
    static bool GetStateBuffNPC(const char* name, int64_t* value, int mapIndex, int buffIntelligence);
    // The evaluator's text parsed and its variables set ("SkillPoint" and "k" the power, "ar" a
    // hundredth of the point); a text that does not parse (an empty one included) logs the skill's
    // name and gives 0.
    float ProcessFormula(CPoly* poly, float skillPower, int mapIndex = 0);
    float ProcessFormulaBuffNPC(CPoly* poly, float skillPower, int mapIndex, int buffIntelligence);
    // The affect's line with its two numbers; null for an index past the end. The text stays valid
    // until the next call.
    const char* GetAffectDescription(DWORD affectIndex, float skillPower);
    const char* GetAffectBuffNPCDescription(DWORD affectIndex, float skillPower, int buffIntelligence);

   private:
    float Evaluate(const std::string& formula, float skillPower);
    template <typename Lookup>
    float ProcessWith(CPoly* poly, float skillPower, Lookup lookup);
  };

  CPythonSkill();
  ~CPythonSkill() override;

  // Empties the skill map; the keyword maps stay.
  void Destroy();

  bool GetSkillData(DWORD skillIndex, IAbstractSkillData** data) override;
  bool GetSkillData(DWORD skillIndex, SSkillData** data);
  // The first record, in number order, whose name is exactly the text.
  bool GetSkillDataByName(const char* name, SSkillData** data);

  void SetPathName(const char* pathName) { m_strPathName = pathName ? pathName : ""; }
  const char* GetPathName() const { return m_strPathName.c_str(); }

  // One per-skill group file; a number already registered is left as it is (true).
  bool RegisterSkill(DWORD skillIndex, const char* fileName);
  // The locale's description file and the shared skill table.
  bool RegisterSkillDesc(const char* fileName);
  bool RegisterSkillTable(const char* fileName);

  // The registry as tab-separated lines in "test.txt" of the working directory. (The name in
  // parentheses: a test framework's function-like TEST macro must not take the declaration.)
  void(TEST)();

  size_t GetSkillCount() const { return m_SkillDataMap.size(); }
  const std::map<DWORD, SSkillData>& GetSkillDataMap() const { return m_SkillDataMap; }

 private:
  // The picture resource of a path; null without a resource manager, or for another kind of file.
  static CGraphicImage* __GetImage(const std::string& path);
  // The grades of a per-skill group file.
  static void __ReadSkillFileGrades(const python_skill::SSkillFile& file, SSkillData* data);
  void __RegisterGradeIconImage(SSkillData& data, const char* folderName, const char* iconName);
  void __RegisterNormalIconImage(SSkillData& data, const char* folderName, const char* iconName);
  // One line of the description file; false stops the file.
  bool __RegisterSkillDescLine(const std::vector<std::string>& columns, DWORD lineNumber);
  // The icons of a description line's skill, by its job keyword as written and its icon's base name.
  void __RegisterDescIcons(SSkillData& data, const std::string& job, const std::string& iconName);
  void __RegisterSkillTableLine(const char* fileName, const std::vector<std::string>& columns,
                                DWORD lineNumber);

  std::map<DWORD, SSkillData> m_SkillDataMap;
  std::string m_strPathName;
  std::map<std::string, DWORD> m_SkillTypeIndexMap;
  std::map<std::string, DWORD> m_SkillAttributeIndexMap;
  std::map<std::string, DWORD> m_SkillNeedWeaponIndexMap;
  std::map<std::string, std::string> m_PathNameMap;  // job keyword -> icon sub-folder
};

// Splits text on any of the delimiter bytes; a token opened by a double quote runs to the next one,
// stored without the quotes. 0 when a token was found, -1 for a text without tokens, -2 for a quote
// left open (the tokens before it stay in out).
int SplitLine(const std::string& text, std::vector<std::string>* out, const char* delimiters);
// The source with every non-overlapping occurrence of the word replaced, scanning on after each; an
// empty word leaves the source as it is.
const std::string& string_replace_word(const char* source, int sourceLength, const char* word, int wordLength,
                                       const char* replacement, int replacementLength, std::string& out);
