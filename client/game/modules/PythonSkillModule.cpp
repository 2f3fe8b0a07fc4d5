/*
 * Exposes the skill registry to scripts as the module "skill". A typical method reads its
 * arguments, finds the record through FindSkill and turns one field or one computed number into a
 * Python object. The record pointer belongs to the registry, so it is used within the call and not
 * stored. Requirement questions go further: from the record to the required skill by name, then to
 * the local player's slot, grade and level. Icons leave as handles of the script handle registry.
 * SetPathName has to run before RegisterSkill, because the path is put in front of each file name
 * as it is registered.
 */
#include "PythonSkillModule.h"

#include <Python.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "AbstractPlayer.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "IconInstance.h"
#include "NerimTrace.h"
#include "Poly.h"
#include "PythonPlayer.h"
#include "PythonSkill.h"
#include "PythonUtils.h"
#include "ScriptHandle.h"

namespace skill_module {

typedef CPythonSkill::SSkillData SSkillData;

constexpr int kLevelPoint = 1;  // the required stat that is the character's level

// ---- arguments: every one is read before a record is looked up. Reading one may run the script's
// own code (__int__, __float__), and that code may reload the locale, which frees every record.

bool ReadArgument(PyObject* args, int at, int* out) {
  return PyTuple_GetInteger(args, at, out);
}

// The type of the output pointer picks the overload, so declaring a variable int or float in a
// method decides how the script's value is converted.
bool ReadArgument(PyObject* args, int at, float* out) {
  return PyTuple_GetFloat(args, at, out);
}

// The call's arguments in order, into the outputs given; false at the first missing or bad one.
template <typename... Out>
bool ReadArguments(PyObject* args, Out*... out) {
  int at = 0;
  // The fold runs left to right and stops at the first failure, so the outputs after it keep their
  // initial values. Each && operand finishes before the next starts, which keeps at++ in step: for
  // (&vnum, &index, &power) the positions read are 0, 1 and 2.
  return (ReadArgument(args, at++, out) && ...);
}

// The record of a skill number; null when the registry has none.
SSkillData* FindSkill(int vnum) {
  // A registry that does not exist is answered like an unknown number, so callers need only one
  // null test. A negative number is not refused here; the cast makes it a large unsigned one (-1
  // becomes 4294967295) and the registry decides.
  CPythonSkill* skills = CSingleton<CPythonSkill>::ms_singleton;
  SSkillData* data = nullptr;
  if (!skills || !skills->GetSkillData(static_cast<DWORD>(vnum), &data)) return nullptr;
  return data;
}

// The answer to a number without a record: the method's message, logged, and None.
PyObject* Missing(const char* method, int vnum) {
  // Three methods have wording of their own and the others share the last pattern. The choice
  // compares text, so the name given to SKILL_OR_ANSWER must match exactly or the shared pattern
  // is used. The buff NPC message names GetSkillAffectDescription, so that log line can come from
  // either of the two methods.
  if (std::strcmp(method, "GetSkillConditionDescription") == 0)
    return Py_BuildException("skill.GetSkillConditionDescription() - Failed to find skill by %d", vnum);
  if (std::strcmp(method, "GetBuffNPCSkillAffectDescription") == 0)
    return Py_BuildException("skill.GetSkillAffectDescription - Failed to find skill by %d", vnum);
  if (std::strcmp(method, "GetSkillNeedSP") == 0)
    return Py_BuildException("skill.GetSkillNeedSP Failed to find skill by %d", vnum);
  return Py_BuildException("skill.%s - Failed to find skill by %d", method, vnum);
}

// The record of vnum (its arguments read already), or the call's answer: the method's message.
#define SKILL_OR_ANSWER(method)        \
  SSkillData* data = FindSkill(vnum); \
  if (!data) return Missing(method, vnum);

PyObject* Text(const std::string& text) {
  return ZibarPy_BuildValue("s", text.c_str());
}

// A whole number as a script int (64 bits wide here, so unsigned 32-bit values stay positive).
PyObject* Int(long long value) {
  return PyInt_FromLong(static_cast<long>(value));
}

// Without an image the answer is handle 0 and nothing is registered. The kind given to Register
// marks the handle as an image, apart from the image instances that NewInstance registers.
PyObject* ImageHandle(CGraphicImage* image) {
  if (!image) return Py_BuildHandle(0);
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(image, SCRIPT_HANDLE_IMAGE));
}

// A new image instance showing the image; one without an image shows nothing until the script
// gives it one, and without a device the picture simply does not load.
PyObject* NewInstance(CGraphicImage* image) {
  // Each call takes another instance, so asking twice for the same skill gives the script two
  // handles, each to be given back through DeleteIconInstance.
  CGraphicImageInstance* instance = CGraphicImageInstance::New();
  instance->SetImagePointer(image);
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(instance, SCRIPT_HANDLE_IMAGE_INSTANCE));
}

// Keeps the icon methods inside GradeData whatever the script passes: -1 gives 0, 1 stays 1 and 7
// gives 2. The upper bound is written out here, so it must remain a valid index of GradeData if
// the number of grades changes. GetGradeData does not use this and refuses a bad grade instead.
int ClampGrade(int grade) {
  return grade < 0 ? 0 : grade > 2 ? 2 : grade;
}

CPythonPlayer* Player() {
  return CSingleton<CPythonPlayer>::ms_singleton;
}

// The required skill of a record, found by its name; none for a record that names none.
SSkillData* RequiredSkill(const SSkillData& data) {
  // The link between two skills is the name text, not a number, so a renamed skill must be renamed
  // in the records that require it too. The empty name is tested before the lookup, so the
  // registry is not searched for it.
  CPythonSkill* skills = CSingleton<CPythonSkill>::ms_singleton;
  SSkillData* required = nullptr;
  if (!skills || data.strRequireSkillName.empty() ||
      !skills->GetSkillDataByName(data.strRequireSkillName.c_str(), &required))
    return nullptr;
  return required;
}

// The slot holding a skill of the local player.
bool PlayerSlot(const SSkillData& skill, DWORD* slot) {
  // False covers two cases, no local player and no slot for the skill. Callers use the slot number
  // only after true.
  CPythonPlayer* player = Player();
  return player && player->FindSkillSlotIndexBySkillIndex(skill.dwSkillIndex, slot);
}

// False when the record requires a skill the player holds below its required level, ungraded.
bool RequirementMet(const SSkillData& data) {
  // The cases that cannot be judged count as met: a required skill the registry does not know, no
  // local player, or a player without a slot for that skill.
  if (!data.isRequirement) return true;
  SSkillData* required = RequiredSkill(data);
  DWORD slot = 0;
  if (!required || !PlayerSlot(*required, &slot)) return true;
  // PlayerSlot has just returned true, which it does only when the player exists, so the pointer
  // needs no second null test.
  CPythonPlayer* player = Player();
  // Both halves must hold for a refusal. With a required level of 5, grade 0 and level 4 is
  // refused, grade 0 and level 5 passes, and grade 1 passes at level 1, because a graded skill is
  // not measured by its level here.
  return !(player->GetSkillGrade(slot) <= 0 && player->GetSkillLevel(slot) < data.byRequireSkillLevel);
}

// ---- registration

PyObject* skillSetPathName(PyObject*, PyObject* args) {
  // Sets the prefix for the files registered after this call. Without a registry nothing is stored
  // and the answer is still None.
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BadArgument();
  if (CPythonSkill* skills = CSingleton<CPythonSkill>::ms_singleton) skills->SetPathName(path);
  return Py_BuildNone();
}

PyObject* skillRegisterSkill(PyObject*, PyObject* args) {
  int vnum = 0;
  char* fileName = nullptr;
  if (!PyTuple_GetInteger(args, 0, &vnum) || !PyTuple_GetString(args, 1, &fileName)) return Py_BadArgument();
  CPythonSkill* skills = CSingleton<CPythonSkill>::ms_singleton;
  // The two parts are joined as they are, with no separator added, so the path must end with its
  // own: "a/" and "b.txt" give "a/b.txt", while "a" and "b.txt" give "ab.txt". Without a registry
  // the string is just the file name and serves only the message below.
  const std::string path = std::string(skills ? skills->GetPathName() : "") + fileName;
  if (!skills || !skills->RegisterSkill(static_cast<DWORD>(vnum), path.c_str()))
    return Py_BuildException("skill.RegisterSkill - Failed to find skill data file : %d, %s", vnum, path.c_str());
  return Py_BuildNone();
}

// This method and ClearSkillData look at neither their arguments nor the registry, so calling them
// leaves the records as they are. Records enter through RegisterSkill.
PyObject* skillLoadSkillData(PyObject*, PyObject*) {
  return Py_BuildNone();
}

PyObject* skillClearSkillData(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// ---- texts

PyObject* skillGetSkillName(PyObject*, PyObject* args) {
  int vnum = 0, grade = -1;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  PyObject* second = nullptr;
  // The grade is optional. Asking for the object first tells an absent argument, which leaves
  // grade at -1, from one that is present but not a number, which is a bad argument.
  if (PyTuple_GetObject(args, 1, &second) && !PyTuple_GetInteger(args, 1, &grade)) return Py_BadArgument();
  // The macro declares data and can return from the method at this point. It therefore needs a
  // local called vnum and has to stand after the last argument is read.
  SKILL_OR_ANSWER("GetSkillName");
  // A grade outside the table falls through to the plain name instead of being clamped or refused,
  // and so does the -1 of an absent argument.
  if (grade >= 0 && grade < CPythonSkill::SKILL_GRADE_COUNT) return Text(data->GradeData[grade].strName);
  return Text(data->strName);
}

PyObject* skillGetSkillDescription(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillDescription");
  return Text(data->strDescription);
}

PyObject* skillGetSkillType(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillType");
  return Int(data->byType);
}

PyObject* skillGetSkillConditionDescriptionCount(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillConditionDescriptionCount");
  // The indexes GetSkillConditionDescription accepts run from 0 to one below this count.
  return Int(static_cast<long long>(data->ConditionDataVector.size()));
}

PyObject* skillGetSkillConditionDescription(PyObject*, PyObject* args) {
  int vnum = 0, index = 0;
  if (!ReadArguments(args, &vnum, &index)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillConditionDescription");
  // The sign is tested before the cast, since a negative int turned into size_t would be a huge
  // number. With 3 lines the indexes 0 to 2 give text, and 3 or -1 gives None without a log
  // message.
  if (index < 0 || static_cast<size_t>(index) >= data->ConditionDataVector.size()) return Py_BuildNone();
  return Text(data->ConditionDataVector[index]);
}

PyObject* skillGetSkillAffectDescriptionCount(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillAffectDescriptionCount");
  return Int(static_cast<long long>(data->AffectDataVector.size()));
}

// The affect's line, or None for an index past the end.
PyObject* AffectText(const char* text) {
  return text ? ZibarPy_BuildValue("s", text) : Py_BuildNone();
}

PyObject* skillGetBuffNPCSkillAffectDescription(PyObject*, PyObject* args) {
  int vnum = 0, index = 0, intelligence = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &index, &power, &intelligence)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetBuffNPCSkillAffectDescription");
  // The index is not checked here. A negative one becomes a large unsigned number through the
  // cast, and the record's null answer is what AffectText turns into None.
  return AffectText(data->GetAffectBuffNPCDescription(static_cast<DWORD>(index), power, intelligence));
}

PyObject* skillGetSkillAffectDescription(PyObject*, PyObject* args) {
  int vnum = 0, index = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &index, &power)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillAffectDescription");
  return AffectText(data->GetAffectDescription(static_cast<DWORD>(index), power));
}

// ---- numbers at a power

PyObject* skillGetSkillCoolTime(PyObject*, PyObject* args) {
  int vnum = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &power)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillCoolTime");
  // The power goes to the record just as the script gave it, with no range enforced here. The SP,
  // continuation SP and duration methods below do the same.
  return Int(data->GetSkillCoolTime(power));
}

PyObject* skillGetSkillNeedSP(PyObject*, PyObject* args) {
  int vnum = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &power)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillNeedSP");
  return Int(data->GetNeedSP(power));
}

PyObject* skillGetSkillContinuationSP(PyObject*, PyObject* args) {
  int vnum = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &power)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillContinuationSP");
  return Int(data->GetContinuationSP(power));
}

PyObject* skillGetDuration(PyObject*, PyObject* args) {
  int vnum = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &power)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetDuration");
  return Int(data->GetDuration(power));
}

// ---- levels and requirements

PyObject* skillGetSkillMaxLevel(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillMaxLevel");
  return Int(data->byMaxLevel);
}

PyObject* skillGetSkillLevelUpPoint(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillLevelUpPoint");
  return Int(data->byLevelUpPoint);
}

PyObject* skillGetSkillLevelLimit(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillLevelLimit");
  return Int(data->byLevelLimit);
}

PyObject* skillIsSkillRequirement(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("IsSkillRequirement");
  if (!data->isRequirement) return Int(0);
  SSkillData* required = RequiredSkill(*data);
  if (!required) {
    // A required name the registry cannot find is logged and answered with 0, so the script goes
    // on as if the skill had no requirement; None is kept for an unknown vnum.
    Tracenf("skill.IsSkillRequirement - Failed to find skill : [%d/%s] can't find [%s]\n", vnum,
            data->strName.c_str(), data->strRequireSkillName.c_str());
    return Int(0);
  }
  DWORD slot = 0;
  // The requirement is reported only when the local player has a slot for the required skill. This
  // agrees with RequirementMet, which lets the skill through when there is no such slot.
  return Int(PlayerSlot(*required, &slot) ? data->isRequirement : 0);
}

PyObject* skillGetSkillRequirementData(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillRequirementData");
  SSkillData* required = RequiredSkill(*data);
  // The pair keeps its shape without a requirement, so a script can always unpack two values. The
  // O format takes its own reference to None, so none has to be added here.
  if (!required) return Py_BuildValue("(Oi)", Py_None, 0);
  // A step of at least 1 keeps the division below from dividing by zero when the required skill's
  // byLevelUpPoint is 0.
  const int step = required->byLevelUpPoint > 1 ? required->byLevelUpPoint : 1;
  // Rounds up to whole steps. A required level of 5 with a step of 2 gives (5 + 1) / 2 = 3, a
  // level of 4 gives 5 / 2 = 2, and a level of 0 gives 0.
  const int steps = (data->byRequireSkillLevel + step - 1) / step;
  return ZibarPy_BuildValue("(si)", data->strRequireSkillName.c_str(), steps);
}

PyObject* skillGetSkillRequireStatCount(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillRequireStatCount");
  return Int(static_cast<long long>(data->RequireStatDataVector.size()));
}

PyObject* skillGetSkillRequireStatData(PyObject*, PyObject* args) {
  int vnum = 0, index = 0;
  if (!ReadArguments(args, &vnum, &index)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetSkillRequireStatData");
  // A bad index answers the pair (0, 0) rather than None, so unpacking still works.
  if (index < 0 || static_cast<size_t>(index) >= data->RequireStatDataVector.size())
    return Py_BuildValue("(ii)", 0, 0);
  const CPythonSkill::SRequireStatData& stat = data->RequireStatDataVector[index];
  return Py_BuildValue("(ii)", static_cast<int>(stat.byPoint), static_cast<int>(stat.byLevel));
}

PyObject* skillCanLevelUpSkill(PyObject*, PyObject* args) {
  int vnum = 0, level = 0;
  if (!ReadArguments(args, &vnum, &level)) return Py_BadArgument();
  SKILL_OR_ANSWER("CanLevelUpSkill");
  // The level comes from the script, not from the player's slot. With a maximum of 20, level 19
  // goes on to the other tests and level 20 ends here.
  if (level >= data->byMaxLevel) return Int(0);
  if (!RequirementMet(*data)) return Int(0);
  // Without a player each stat counts as 0, so an entry that asks for more than 0 fails and one
  // that asks for 0 passes.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // All entries must hold, and the first one missed ends the call. Reaching the asked value is
  // enough: for 10, a stat of 10 passes and 9 does not.
  for (const CPythonSkill::SRequireStatData& stat : data->RequireStatDataVector)
    if ((player ? player->GetStatus(stat.byPoint) : 0) < stat.byLevel) return Int(0);
  // This flag blocks the skill even when level, requirement and stats all allow it.
  if (data->dwSkillAttribute & CPythonSkill::SKILL_ATTRIBUTE_CANNOT_LEVEL_UP) return Int(0);
  return Int(1);
}

PyObject* skillIsLevelUpSkill(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("IsLevelUpSkill");
  // Having a record is the whole test: a known number answers 1, an unknown one has already been
  // answered with None.
  return Int(1);
}

// Answers the requirement part of CanLevelUpSkill alone, so a script can tell whether that part is
// what holds a skill back. Scripts find the method by the spelling in s_methods, so changing it
// breaks their calls.
PyObject* skillCheckRequirementSueccess(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("CheckRequirementSueccess");
  return Int(RequirementMet(*data) ? 1 : 0);
}

PyObject* skillGetNeedCharacterLevel(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetNeedCharacterLevel");
  // The level is stored as one stat entry among others. The first entry for it wins, and a skill
  // without one answers 0.
  for (const CPythonSkill::SRequireStatData& stat : data->RequireStatDataVector)
    if (stat.byPoint == kLevelPoint) return Int(stat.byLevel);
  return Int(0);
}

// ---- flags

PyObject* skillIsToggleSkill(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("IsToggleSkill");
  return Int(data->IsToggleSkill() ? 1 : 0);
}

PyObject* skillIsUseHPSkill(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("IsUseHPSkill");
  return Int(data->IsUseHPSkill() ? 1 : 0);
}

PyObject* skillIsStandingSkill(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("IsStandingSkill");
  return Int(data->IsStandingSkill() ? 1 : 0);
}

PyObject* skillCanUseSkill(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("CanUseSkill");
  return Int(data->IsCanUseSkill() ? 1 : 0);
}

// ---- icons: the getters answer a missing skill with "" or 0, not an error

PyObject* skillGetIconName(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SSkillData* data = FindSkill(vnum);
  // The chosen text becomes a temporary std::string that lives until Text has built the script's
  // string.
  return Text(data ? data->strIconFileName : "");
}

PyObject* skillGetIconImage(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SSkillData* data = FindSkill(vnum);
  // A missing record and a record without an image both end as handle 0, so the script cannot tell
  // them apart here.
  return ImageHandle(data ? data->pImage : nullptr);
}

PyObject* skillGetIconImageNew(PyObject*, PyObject* args) {
  int vnum = 0, grade = 0;
  if (!ReadArguments(args, &vnum, &grade)) return Py_BadArgument();
  SSkillData* data = FindSkill(vnum);
  // The record is tested before its grade table is indexed, and the clamp keeps the index inside
  // it, so grade 7 shows the icon of grade 2.
  return ImageHandle(data ? data->GradeData[ClampGrade(grade)].pImage : nullptr);
}

PyObject* skillGetIconInstance(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetIconInstance");
  // An unknown number has already been answered with None, so no instance is made for it. A known
  // skill without an image still gets an instance, which the script owns and must delete.
  return NewInstance(data->pImage);
}

PyObject* skillGetIconInstanceNew(PyObject*, PyObject* args) {
  int vnum = 0, grade = 0;
  if (!ReadArguments(args, &vnum, &grade)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetIconInstanceNew");
  return NewInstance(data->GradeData[ClampGrade(grade)].pImage);
}

// Only an image instance of the registry goes back to its pool: 0 is nothing to delete, any other
// number is refused.
PyObject* skillDeleteIconInstance(PyObject*, PyObject* args) {
  return DeleteIconInstanceArgument(args);
}

// ---- grades and new affects

PyObject* skillGetGradeData(PyObject*, PyObject* args) {
  int vnum = 0, grade = 0;
  if (!ReadArguments(args, &vnum, &grade)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetGradeData");
  // A grade outside the table is logged and refused, because clamping would hand the script
  // another grade's name and motion.
  if (grade < 0 || grade >= CPythonSkill::SKILL_GRADE_COUNT) return Py_BuildException("Strange grade index [%d]", grade);
  const CPythonSkill::SGradeData& gradeData = data->GradeData[grade];
  return ZibarPy_BuildValue("(si)", gradeData.strName.c_str(), static_cast<int>(gradeData.wMotionIndex));
}

PyObject* skillGetNewAffectDataCount(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!ReadArguments(args, &vnum)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetNewAffectDataCount");
  return Int(static_cast<long long>(data->AffectDataNewVector.size()));
}

PyObject* skillGetNewAffectData(PyObject*, PyObject* args) {
  int vnum = 0, index = 0;
  float power = 0.0f;
  if (!ReadArguments(args, &vnum, &index, &power)) return Py_BadArgument();
  SKILL_OR_ANSWER("GetNewAffectData");
  // Valid indexes are those below GetNewAffectDataCount. This check has to come before the
  // reference is taken, since the vector does not check its index.
  if (index < 0 || static_cast<size_t>(index) >= data->AffectDataNewVector.size())
    return Py_BuildException(" skill.GetNewAffectData - Strange AffectIndex %d", index);
  const CPythonSkill::SAffectDataNew& affect = data->AffectDataNewVector[index];
  // The random numbers at their lower bound in the minimum, at their upper in the maximum.
  CPoly low, high;
  // Two separate CPoly objects get the same formula text, so their results differ only through the
  // random mode each is given.
  low.SetRandom(1);
  high.SetRandom(2);
  low.SetStr(affect.strPointPoly);
  high.SetStr(affect.strPointPoly);
  // The last argument repeats the mode set on the CPoly, 1 for low and 2 for high, so each pair
  // must be changed together. The two results are named after the bounds used; nothing compares or
  // sorts them.
  const float min = data->ProcessFormula(&low, power, 1);
  const float max = data->ProcessFormula(&high, power, 2);
  return ZibarPy_BuildValue("(sff)", affect.strPointType.c_str(), static_cast<double>(min), static_cast<double>(max));
}

PyObject* skillTEST(PyObject*, PyObject*) {
  if (CPythonSkill* skills = CSingleton<CPythonSkill>::ms_singleton) skills->TEST();
  return Py_BuildNone();
}

#undef SKILL_OR_ANSWER

// Maps the names scripts call to the functions above. The row of nulls marks the end and must stay
// last. Python keeps pointers to these rows after the module is made, so the table needs static
// lifetime.
PyMethodDef s_methods[] = {
    {"SetPathName", skillSetPathName, METH_VARARGS, nullptr},
    {"RegisterSkill", skillRegisterSkill, METH_VARARGS, nullptr},
    {"LoadSkillData", skillLoadSkillData, METH_VARARGS, nullptr},
    {"ClearSkillData", skillClearSkillData, METH_VARARGS, nullptr},
    {"GetSkillName", skillGetSkillName, METH_VARARGS, nullptr},
    {"GetSkillDescription", skillGetSkillDescription, METH_VARARGS, nullptr},
    {"GetSkillType", skillGetSkillType, METH_VARARGS, nullptr},
    {"GetSkillConditionDescriptionCount", skillGetSkillConditionDescriptionCount, METH_VARARGS, nullptr},
    {"GetSkillConditionDescription", skillGetSkillConditionDescription, METH_VARARGS, nullptr},
    {"GetSkillAffectDescriptionCount", skillGetSkillAffectDescriptionCount, METH_VARARGS, nullptr},
    {"GetBuffNPCSkillAffectDescription", skillGetBuffNPCSkillAffectDescription, METH_VARARGS, nullptr},
    {"GetSkillAffectDescription", skillGetSkillAffectDescription, METH_VARARGS, nullptr},
    {"GetSkillCoolTime", skillGetSkillCoolTime, METH_VARARGS, nullptr},
    {"GetSkillNeedSP", skillGetSkillNeedSP, METH_VARARGS, nullptr},
    {"GetSkillContinuationSP", skillGetSkillContinuationSP, METH_VARARGS, nullptr},
    {"GetSkillMaxLevel", skillGetSkillMaxLevel, METH_VARARGS, nullptr},
    {"GetSkillLevelUpPoint", skillGetSkillLevelUpPoint, METH_VARARGS, nullptr},
    {"GetSkillLevelLimit", skillGetSkillLevelLimit, METH_VARARGS, nullptr},
    {"IsSkillRequirement", skillIsSkillRequirement, METH_VARARGS, nullptr},
    {"GetSkillRequirementData", skillGetSkillRequirementData, METH_VARARGS, nullptr},
    {"GetSkillRequireStatCount", skillGetSkillRequireStatCount, METH_VARARGS, nullptr},
    {"GetSkillRequireStatData", skillGetSkillRequireStatData, METH_VARARGS, nullptr},
    {"CanLevelUpSkill", skillCanLevelUpSkill, METH_VARARGS, nullptr},
    {"IsLevelUpSkill", skillIsLevelUpSkill, METH_VARARGS, nullptr},
    {"CheckRequirementSueccess", skillCheckRequirementSueccess, METH_VARARGS, nullptr},
    {"GetNeedCharacterLevel", skillGetNeedCharacterLevel, METH_VARARGS, nullptr},
    {"IsToggleSkill", skillIsToggleSkill, METH_VARARGS, nullptr},
    {"IsUseHPSkill", skillIsUseHPSkill, METH_VARARGS, nullptr},
    {"IsStandingSkill", skillIsStandingSkill, METH_VARARGS, nullptr},
    {"CanUseSkill", skillCanUseSkill, METH_VARARGS, nullptr},
    {"GetIconName", skillGetIconName, METH_VARARGS, nullptr},
    {"GetIconImage", skillGetIconImage, METH_VARARGS, nullptr},
    {"GetIconImageNew", skillGetIconImageNew, METH_VARARGS, nullptr},
    {"GetIconInstance", skillGetIconInstance, METH_VARARGS, nullptr},
    {"GetIconInstanceNew", skillGetIconInstanceNew, METH_VARARGS, nullptr},
    {"DeleteIconInstance", skillDeleteIconInstance, METH_VARARGS, nullptr},
    {"GetGradeData", skillGetGradeData, METH_VARARGS, nullptr},
    {"GetNewAffectDataCount", skillGetNewAffectDataCount, METH_VARARGS, nullptr},
    {"GetNewAffectData", skillGetNewAffectData, METH_VARARGS, nullptr},
    {"GetDuration", skillGetDuration, METH_VARARGS, nullptr},
    {"TEST", skillTEST, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The value is a long because that is what PyModule_AddIntConstant takes.
struct SIntConstant {
  const char* name;
  long value;
};

// This array has no closing row: the loop in initskill takes its length from the type, so an added
// null row would be registered as a constant.
const SIntConstant s_constants[] = {
    {"SKILL_TYPE_NONE", CPythonSkill::SKILL_TYPE_NONE},
    {"SKILL_TYPE_ACTIVE", CPythonSkill::SKILL_TYPE_ACTIVE},
    {"SKILL_TYPE_SUPPORT", CPythonSkill::SKILL_TYPE_SUPPORT},
    {"SKILL_TYPE_GUILD", CPythonSkill::SKILL_TYPE_GUILD},
    {"SKILL_TYPE_HORSE", CPythonSkill::SKILL_TYPE_HORSE},
    {"SKILL_TYPE_MAX_NUM", CPythonSkill::SKILL_TYPE_MAX_NUM},
    {"SKILL_GRADE_COUNT", CPythonSkill::SKILL_GRADE_COUNT},
    {"SKILL_GRADE_STEP_COUNT", CPythonSkill::SKILL_GRADE_STEP_COUNT},
    {"SKILL_GRADEGAP", CPythonSkill::SKILL_GRADEGAP},
    {"SKILL_EFFECT_COUNT", CPythonSkill::SKILL_EFFECT_COUNT},
};

}  // namespace skill_module

// The constants go in after the methods because they need the module object. When it cannot be
// made the function returns at once and nothing is added.
void initskill() {
  PyObject* module = ZibarPy_InitModule("skill", skill_module::s_methods);
  if (!module) return;
  for (const skill_module::SIntConstant& constant : skill_module::s_constants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
