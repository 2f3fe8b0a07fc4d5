/*
 * Answers the scripts' questions about the player's guild by reading the guild singleton and
 * turning what it holds into Python values. Handlers that need the guild fetch the pointer anew
 * and give a fixed placeholder when it, or the entry asked for, is absent. Skill numbers reach the
 * guild's slots through a shared map: SetSkillIndex has to fill it before GetSkillLevel can find a
 * slot, and Destroy empties it together with the guild. At start-up the method table is registered
 * under the name "guild" and the authority bits are added to it as constants.
 */
#include "PythonGuildModule.h"

#include <Python.h>

#include <string>

#include "AbstractPlayer.h"
#include "GuildMarkManager.h"
#include "LocaleService.h"
#include "PythonGuild.h"
#include "PythonUtils.h"

namespace guild_module {

typedef CPythonGuild::SGuildMemberData TMember;
typedef CPythonGuild::SGuildGradeData TGrade;

// The guild level from which no experience is asked any more.
constexpr DWORD kGuildLevelMax = 20;

// Null while no guild model exists, so the callers test it before use. They ask again on each call
// and keep no pointer between calls.
CPythonGuild* Guild() {
  return CPythonGuild::ms_singleton;
}

// The size is passed explicitly, so a text with a NUL inside reaches the script whole.
PyObject* Text(const std::string& text) {
  return PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* Unsigned(DWORD value) {
  return ZibarPy_BuildValue("I", value);
}

// Narrows to int; values that may need the full DWORD range, such as ids and money, go through
// Unsigned instead.
PyObject* Int(long value) {
  return ZibarPy_BuildValue("i", static_cast<int>(value));
}

// A guild's name by id, "" when unknown.
std::string GuildName(DWORD guildID) {
  std::string name;
  CPythonGuild* guild = Guild();
  // Clearing on failure keeps out anything the lookup may have left in the string.
  if (!guild || !guild->GetGuildName(guildID, &name)) name.clear();
  return name;
}

// No argument at the place: one missing, not one of the wrong type.
bool IsMissing(PyObject* args, Py_ssize_t i) {
  // The order matters: PyTuple_GET_SIZE checks nothing itself and may only be applied to a real
  // tuple.
  return !args || !PyTuple_Check(args) || PyTuple_GET_SIZE(args) <= i;
}

// The level of a guild skill slot; slots outside the guild's 12 answer 0.
int SkillLevelOfSlot(long long slot) {
  CPythonGuild* guild = Guild();
  // The wide signed parameter holds both a script's int and a DWORD from the slot map without
  // wrapping. A script's -1 fails the first bound, and an index stored from -1, now 4294967295,
  // fails the second, so the array is read only with 0 to 11.
  if (!guild || slot < 0 || slot >= CPythonGuild::GUILD_SKILL_MAX_NUM) return 0;
  return guild->GetGuildSkillDataRef().bySkillLevel[slot];
}

// ---- the record

PyObject* guildIsGuildEnable(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Int(guild && guild->IsGuildEnable() ? 1 : 0);
}

PyObject* guildGetGuildID(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Unsigned(guild ? guild->GetGuildInfoRef().dwGuildID : 0);
}

PyObject* guildHasGuildLand(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Int(guild ? static_cast<long>(guild->GetGuildInfoRef().bHasLand) : 0);
}

// With an id, that guild's name or "Noname"; without one, this guild's own.
PyObject* guildGetGuildName(PyObject*, PyObject* args) {
  // A missing argument has to be told from a mistyped one here: the first asks for the player's
  // own guild, the second fails the parse below and answers None.
  if (IsMissing(args, 0)) {
    CPythonGuild* guild = Guild();
    return ZibarPy_BuildValue("s", guild ? guild->GetGuildInfoRef().szGuildName : "");
  }
  int guildID = 0;
  if (!PyTuple_GetInteger(args, 0, &guildID)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  std::string name;
  // Only the lookup by id answers "Noname"; the own name above is "" without a guild.
  if (!guild || !guild->GetGuildName(static_cast<DWORD>(guildID), &name)) name = "Noname";
  return Text(name);
}

// The record holds just the master's PID, so the name comes from the member list. A master who is
// not in that list gives "Noname", the same as having no guild.
PyObject* guildGetGuildMasterName(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  TMember* master = nullptr;
  if (!guild || !guild->GetMemberDataPtrByPID(guild->GetGuildInfoRef().dwMasterPID, &master))
    return ZibarPy_BuildValue("s", "Noname");
  return Text(master->strName);
}

// Slots outside 0..5 (negative ones too) stand for guild id 0; no slot at all answers "".
PyObject* guildGetEnemyGuildName(PyObject*, PyObject* args) {
  if (IsMissing(args, 0)) return ZibarPy_BuildValue("s", "");
  int slot = 0;
  if (!PyTuple_GetInteger(args, 0, &slot)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  // The sign is tested before the cast, since -1 would otherwise be asked as slot 4294967295. The
  // upper end is left to GetEnemyGuildID.
  const DWORD enemy = guild && slot >= 0 ? guild->GetEnemyGuildID(static_cast<DWORD>(slot)) : 0;
  return Text(GuildName(enemy));
}

PyObject* guildGetGuildMoney(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Unsigned(guild ? guild->GetGuildInfoRef().dwGuildMoney : 0);
}

PyObject* guildGetGuildLevel(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Unsigned(guild ? guild->GetGuildInfoRef().dwGuildLevel : 0);
}

// (experience, experience still needed); (0, 0) from level 20 on.
PyObject* guildGetGuildExperience(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  // A copy; without a guild a default-constructed record takes its place, so the code below needs
  // no second null check.
  const CPythonGuild::TGuildInfo info = guild ? guild->GetGuildInfoRef() : CPythonGuild::TGuildInfo();
  // Tested before the experience table is asked, so the table is not consulted for the last level
  // or beyond.
  if (info.dwGuildLevel >= kGuildLevelMax) return ZibarPy_BuildValue("(ii)", 0, 0);
  const DWORD last = LocaleService_GetLastExp(static_cast<int>(info.dwGuildLevel));
  // With 1000 asked for the level and 300 gained the answer is (300, 700). The subtraction is
  // unsigned, but the cast brings the sign back: 1200 gained of 1000 gives -200 as the second
  // number.
  return ZibarPy_BuildValue("(ii)", static_cast<int>(info.dwCurrentExperience),
                            static_cast<int>(last - info.dwCurrentExperience));
}

// Answers (current, maximum) from the guild's record. GetMemberCount asks the guild for its count
// instead, so the two answers come from different sources.
PyObject* guildGetGuildMemberCount(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  const CPythonGuild::TGuildInfo info = guild ? guild->GetGuildInfoRef() : CPythonGuild::TGuildInfo();
  return ZibarPy_BuildValue("(ii)", static_cast<int>(info.dwCurrentMemberCount),
                            static_cast<int>(info.dwMaxMemberCount));
}

// The getter is a template argument because a method table entry can hold only a plain function.
// Each instantiation is such a function with its getter built in, and another DWORD getter needs
// just a new table line.
template <DWORD (CPythonGuild::*Get)() const>
PyObject* Summary(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Unsigned(guild ? (guild->*Get)() : 0);
}

// ---- the board

PyObject* guildGetGuildBoardCommentCount(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Int(guild ? static_cast<long>(guild->GetGuildBoardCommentVector().size()) : 0);
}

PyObject* guildGetGuildBoardCommentData(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  // The placeholder has the same three fields as a real comment, so a script can unpack either.
  // The negative test comes before the index is compared as an unsigned size.
  if (!guild || index < 0 || static_cast<size_t>(index) >= guild->GetGuildBoardCommentVector().size())
    return ZibarPy_BuildValue("(iss)", 0, "Noname", "Noname");
  // Refers into the guild's own vector, so it is read at once and not kept past this call.
  const CPythonGuild::SGuildBoardCommentData& comment = guild->GetGuildBoardCommentVector()[index];
  return ZibarPy_BuildValue("(iss)", static_cast<int>(comment.dwCommentID), comment.strName.c_str(),
                            comment.strComment.c_str());
}

// ---- skills

PyObject* guildGetGuildSkillPoint(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Int(guild ? guild->GetGuildSkillDataRef().bySkillPoint : 0);
}

// Answers (current, maximum) of the guild's points, both taken from one copy of the skill record.
PyObject* guildGetDragonPowerPoint(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  const CPythonGuild::SGuildSkillData skills =
      guild ? guild->GetGuildSkillDataRef() : CPythonGuild::SGuildSkillData();
  return ZibarPy_BuildValue("(ii)", static_cast<int>(skills.wGuildPoint),
                            static_cast<int>(skills.wMaxGuildPoint));
}

// Takes the slot itself, whereas GetSkillLevel takes a skill number and goes through the script's
// map first.
PyObject* guildGetGuildSkillLevel(PyObject*, PyObject* args) {
  int slot = 0;
  if (!PyTuple_GetInteger(args, 0, &slot)) return Py_BuildException();
  return Int(SkillLevelOfSlot(slot));
}

// The level of the slot the scripts mapped the skill to; 0 for a skill without one.
PyObject* guildGetSkillLevel(PyObject*, PyObject* args) {
  int skill = 0;
  if (!PyTuple_GetInteger(args, 0, &skill)) return Py_BuildException();
  // After SetSkillIndex(100, 3), asking for skill 100 reads the level of slot 3. Using find rather
  // than the subscript operator keeps a mere question from adding an entry to the map.
  const auto found = g_GuildSkillSlotToIndexMap.find(static_cast<DWORD>(skill));
  return Int(found == g_GuildSkillSlotToIndexMap.end() ? 0 : SkillLevelOfSlot(found->second));
}

PyObject* guildSetSkillIndex(PyObject*, PyObject* args) {
  int skill = 0, index = 0;
  if (!PyTuple_GetInteger(args, 0, &skill) || !PyTuple_GetInteger(args, 1, &index))
    return Py_BuildException();
  // SetSkillIndex(100, 3) followed by SetSkillIndex(100, 5) leaves 3. A skill can be mapped anew
  // only after Destroy has cleared the map.
  g_GuildSkillSlotToIndexMap.emplace(static_cast<DWORD>(skill),
                                     static_cast<DWORD>(index));  // the first stays
  return Py_BuildNone();
}

PyObject* guildGetSkillIndex(PyObject*, PyObject* args) {
  int skill = 0;
  if (!PyTuple_GetInteger(args, 0, &skill)) return Py_BuildException();
  const auto found = g_GuildSkillSlotToIndexMap.find(static_cast<DWORD>(skill));
  // 0 stands both for a skill that was never mapped and for one mapped to slot 0.
  return Int(found == g_GuildSkillSlotToIndexMap.end() ? 0 : static_cast<long>(found->second));
}

// ---- grades (the grade argument modulo 256)

PyObject* guildGetGradeData(PyObject*, PyObject* args) {
  int grade = 0;
  if (!PyTuple_GetInteger(args, 0, &grade)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  TGrade* data = nullptr;
  // The cast brings the argument into a byte, so 257 asks for grade 1 and -1 for grade 255. An
  // unknown grade gives "?" with no authority bits.
  if (!guild || !guild->GetGradeDataPtr(static_cast<BYTE>(grade), &data))
    return ZibarPy_BuildValue("(si)", "?", 0);
  return ZibarPy_BuildValue("(si)", data->strName.c_str(), static_cast<int>(data->byAuthorityFlag));
}

PyObject* guildGetGradeName(PyObject*, PyObject* args) {
  int grade = 0;
  if (!PyTuple_GetInteger(args, 0, &grade)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  TGrade* data = nullptr;
  if (!guild || !guild->GetGradeDataPtr(static_cast<BYTE>(grade), &data)) return ZibarPy_BuildValue("s", "?");
  return Text(data->strName);
}

// ---- members (indices of the grade order)

PyObject* guildGetMemberCount(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  return Unsigned(guild ? guild->GetMemberCount() : 0);
}

// The shared bounds check for the calls that take a member index. The result points at the guild's
// own data, so callers read it at once and do not free it; null covers a missing guild, a negative
// index and one the guild refuses.
TMember* MemberAt(int index) {
  CPythonGuild* guild = Guild();
  TMember* member = nullptr;
  if (!guild || index < 0 || !guild->GetMemberDataPtr(static_cast<DWORD>(index), &member)) return nullptr;
  return member;
}

PyObject* guildGetMemberData(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  const TMember* member = MemberAt(index);
  // Keeps the seven fields of a real member; the PID of -1 is what tells a script that there is
  // none.
  if (!member) return ZibarPy_BuildValue("(isiiiii)", -1, "", 0, 0, 0, 0, 0);
  return ZibarPy_BuildValue("(isiiiii)", static_cast<int>(member->dwPID), member->strName.c_str(),
                            static_cast<int>(member->byGrade), static_cast<int>(member->byJob),
                            static_cast<int>(member->byLevel), static_cast<int>(member->dwOffer),
                            static_cast<int>(member->byGeneralFlag));
}

PyObject* guildMemberIndexToPID(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  const TMember* member = MemberAt(index);
  // A PID is built as an unsigned number, which sets it apart from the -1 for no member.
  return member ? Unsigned(member->dwPID) : Int(-1);
}

PyObject* guildIsMember(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  // The cast also settles negative indices: -1 becomes 4294967295, which is not below the member
  // count.
  return Int(guild && static_cast<DWORD>(index) < guild->GetMemberCount() ? 1 : 0);
}

PyObject* guildIsMemberByName(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  TMember* member = nullptr;
  // The lookup wants somewhere to put the member, but only its success is used.
  return Int(guild && guild->GetMemberDataPtrByName(name, &member) ? 1 : 0);
}

// Every asked bit among the authority of the main player's grade.
PyObject* guildMainPlayerHasAuthority(PyObject*, PyObject* args) {
  int bits = 0;
  if (!PyTuple_GetInteger(args, 0, &bits)) return Py_BuildException();
  CPythonGuild* guild = Guild();
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  TMember* member = nullptr;
  TGrade* grade = nullptr;
  // Each step feeds the next: the player's name finds the member, and the member's grade finds the
  // authority bits. The short circuit keeps the member pointer from being read before its lookup
  // has succeeded.
  if (!guild || !player || !guild->GetMemberDataPtrByName(player->GetName(), &member) ||
      !guild->GetGradeDataPtr(member->byGrade, &grade))
    return Int(0);
  // What remains are the bits asked for that the grade lacks. Asking 3 of a grade with 1 leaves 2
  // and answers 0, while a grade with 7 leaves nothing and answers 1. Asking for no bits answers
  // 1.
  return Int((bits & ~static_cast<int>(grade->byAuthorityFlag)) == 0 ? 1 : 0);
}

PyObject* guildDestroy(PyObject*, PyObject*) {
  if (CPythonGuild* guild = Guild()) guild->Destroy();
  // Cleared even when there is no guild, so the scripts have to map their skill slots again
  // afterwards.
  g_GuildSkillSlotToIndexMap.clear();
  return Py_BuildNone();
}

PyObject* guildGetGuildBuildingList(PyObject*, PyObject*) {
  CPythonGuild* guild = Guild();
  PyObject* list = guild ? guild->GetGuildBuildingList() : nullptr;
  if (!list) return PyList_New(0);
  // The guild keeps its list, while a method must return a reference that its caller owns. Without
  // the increment, the script's release would use up the guild's own reference. The script gets
  // the very list, not a copy.
  Py_INCREF(list);
  return list;
}

// ---- marks

PyObject* guildGuildIDToMarkID(PyObject*, PyObject* args) {
  int guildID = 0;
  if (!PyTuple_GetInteger(args, 0, &guildID)) return Py_BuildException();
  CGuildMarkManager* marks = CGuildMarkManager::ms_singleton;
  // Without the mark manager the answer is the invalid id, not 0.
  return Unsigned(marks ? marks->GetMarkID(static_cast<DWORD>(guildID)) : CGuildMarkManager::INVALID_MARK_ID);
}

// "" for a negative mark id or one beyond the last image.
PyObject* guildGetMarkImageFilenameByMarkID(PyObject*, PyObject* args) {
  int markID = 0;
  if (!PyTuple_GetInteger(args, 0, &markID)) return Py_BuildException();
  CGuildMarkManager* marks = CGuildMarkManager::ms_singleton;
  std::string path;
  // A mark id packs two numbers: the quotient by the marks per image is the image, the remainder
  // the place in it. Were there 100 marks per image, mark 250 would be place 50 of image 2.
  if (!marks || markID < 0 ||
      !marks->GetMarkImageFilename(static_cast<DWORD>(markID) / CGuildMarkImage::MARK_TOTAL_COUNT, path))
    path.clear();
  return Text(path);
}

PyObject* guildGetMarkIndexByMarkID(PyObject*, PyObject* args) {
  int markID = 0;
  if (!PyTuple_GetInteger(args, 0, &markID)) return Py_BuildException();
  // The remainder that goes with the quotient used for the image's file name; both must divide by
  // the same count.
  return Unsigned(static_cast<DWORD>(markID) % CGuildMarkImage::MARK_TOTAL_COUNT);
}

// Static because the interpreter keeps pointers into the table after registration. The null entry
// ends it, so new methods go above that. GetSkillLevel and GetSkillMaxLevelNew share one handler
// and give the same answer.
PyMethodDef s_methods[] = {
    {"IsGuildEnable", guildIsGuildEnable, METH_VARARGS, nullptr},
    {"GuildIDToMarkID", guildGuildIDToMarkID, METH_VARARGS, nullptr},
    {"GetMarkImageFilenameByMarkID", guildGetMarkImageFilenameByMarkID, METH_VARARGS, nullptr},
    {"GetMarkIndexByMarkID", guildGetMarkIndexByMarkID, METH_VARARGS, nullptr},
    {"GetGuildID", guildGetGuildID, METH_VARARGS, nullptr},
    {"HasGuildLand", guildHasGuildLand, METH_VARARGS, nullptr},
    {"GetGuildName", guildGetGuildName, METH_VARARGS, nullptr},
    {"GetGuildMasterName", guildGetGuildMasterName, METH_VARARGS, nullptr},
    {"GetEnemyGuildName", guildGetEnemyGuildName, METH_VARARGS, nullptr},
    {"GetGuildMoney", guildGetGuildMoney, METH_VARARGS, nullptr},
    {"GetGuildBoardCommentCount", guildGetGuildBoardCommentCount, METH_VARARGS, nullptr},
    {"GetGuildBoardCommentData", guildGetGuildBoardCommentData, METH_VARARGS, nullptr},
    {"GetGuildLevel", guildGetGuildLevel, METH_VARARGS, nullptr},
    {"GetGuildExperience", guildGetGuildExperience, METH_VARARGS, nullptr},
    {"GetGuildMemberCount", guildGetGuildMemberCount, METH_VARARGS, nullptr},
    {"GetGuildMemberLevelSummary", Summary<&CPythonGuild::GetGuildMemberLevelSummary>, METH_VARARGS, nullptr},
    {"GetGuildMemberLevelAverage", Summary<&CPythonGuild::GetGuildMemberLevelAverage>, METH_VARARGS, nullptr},
    {"GetGuildExperienceSummary", Summary<&CPythonGuild::GetGuildExperienceSummary>, METH_VARARGS, nullptr},
    {"GetGuildSkillPoint", guildGetGuildSkillPoint, METH_VARARGS, nullptr},
    {"GetDragonPowerPoint", guildGetDragonPowerPoint, METH_VARARGS, nullptr},
    {"GetGuildSkillLevel", guildGetGuildSkillLevel, METH_VARARGS, nullptr},
    {"GetSkillLevel", guildGetSkillLevel, METH_VARARGS, nullptr},
    {"GetSkillMaxLevelNew", guildGetSkillLevel, METH_VARARGS, nullptr},
    {"SetSkillIndex", guildSetSkillIndex, METH_VARARGS, nullptr},
    {"GetSkillIndex", guildGetSkillIndex, METH_VARARGS, nullptr},
    {"GetGradeData", guildGetGradeData, METH_VARARGS, nullptr},
    {"GetGradeName", guildGetGradeName, METH_VARARGS, nullptr},
    {"GetMemberCount", guildGetMemberCount, METH_VARARGS, nullptr},
    {"GetMemberData", guildGetMemberData, METH_VARARGS, nullptr},
    {"MemberIndexToPID", guildMemberIndexToPID, METH_VARARGS, nullptr},
    {"IsMember", guildIsMember, METH_VARARGS, nullptr},
    {"IsMemberByName", guildIsMemberByName, METH_VARARGS, nullptr},
    {"MainPlayerHasAuthority", guildMainPlayerHasAuthority, METH_VARARGS, nullptr},
    {"Destroy", guildDestroy, METH_VARARGS, nullptr},
    {"GetGuildBuildingList", guildGetGuildBuildingList, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace guild_module

void initguild() {
  PyObject* module =
      ZibarPy_InitModule("guild", guild_module::s_methods);
  // Without a module there is nothing to add the constants to.
  if (!module) return;
  PyModule_AddIntConstant(module, "AUTH_ADD_MEMBER", CPythonGuild::AUTH_ADD_MEMBER);
  PyModule_AddIntConstant(module, "AUTH_REMOVE_MEMBER", CPythonGuild::AUTH_REMOVE_MEMBER);
  PyModule_AddIntConstant(module, "AUTH_NOTICE", CPythonGuild::AUTH_NOTICE);
  PyModule_AddIntConstant(module, "AUTH_SKILL", CPythonGuild::AUTH_SKILL);
  PyModule_AddIntConstant(module, "ENEMY_GUILD_SLOT_MAX_COUNT", CPythonGuild::ENEMY_GUILD_SLOT_MAX_COUNT);
}
