/*
 * Builds the script module "player" from a table of static functions that wrap the player
 * singleton, the character manager and the guild object. Most rows go through the templates Plain,
 * OneInt, TwoInts and ThreeInts, which read the integers, look up the player and pass both to a
 * small function whose Python object goes straight back to the script. Rows with other argument
 * types or another answer on failure read the tuple themselves. The singletons are looked up on
 * each call and may be null, so a row then answers None, a neutral value or an error, depending on
 * the row. initPlayer creates the module first and then adds the item rows, the input rows and the
 * constants.
 */
#include "PythonPlayerModule.h"

#include <Python.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "AbstractApplication.h"
#include "AbstractCharacterManager.h"
#include "AbstractGuild.h"
#include "GameSwitches.h"
#include "GameType.h"
#include "InstanceBase.h"
#include "PythonPlayer.h"
#include "PythonPlayerModuleRows.h"
#include "PythonUtils.h"
#include "ScriptHandle.h"

namespace player_module {

// Null while there is no player object, so callers test the result before use. The pointer is
// borrowed: nothing in the rows stores it beyond the call or deletes it.
CPythonPlayer* Player() {
  return CPythonPlayer::ms_singleton;
}

// Null both without a player and when the player has no actor to give, so one test by the caller
// covers the two cases.
CInstanceBase* MainCharacter() {
  CPythonPlayer* player = Player();
  return player ? player->NEW_GetMainActorPtr() : nullptr;
}

IAbstractCharacterManager* Characters() {
  return IAbstractCharacterManager::ms_singleton;
}

// The VID arrives as a signed script integer and is looked up as a DWORD, so -1 is searched for as
// 4294967295. Null also means that there is no character manager yet.
CInstanceBase* Character(int vid) {
  IAbstractCharacterManager* characters = Characters();
  return characters ? characters->GetInstancePtr(static_cast<DWORD>(vid)) : nullptr;
}

// Reads an item position that scripts may give in two forms, as a cell alone or as a window and a
// cell. The position starts at argument first, and extra is how many arguments the caller expects
// after it. pos and next are written only when the answer is POS_READ_OK.
EPosRead ReadItemPos(PyObject* args, int first, int extra, SItemPos* pos, int* next) {
  // The form is told by what is left between the leading and the trailing arguments. With 4
  // arguments, first 1 and extra 1, count is 2, so arguments 1 and 2 are window and cell, and next
  // becomes 3, the index of the trailing argument.
  const Py_ssize_t count = PyTuple_Size(args) - first - extra;
  if (count == 1) {
    // A single number is a cell of the INVENTORY window.
    WORD cell = 0;
    if (!PyTuple_GetInteger(args, first, &cell)) return POS_READ_BAD;
    *pos = SItemPos(INVENTORY, cell);
    *next = first + 1;
    return POS_READ_OK;
  }
  // With two numbers the window comes first, then the cell. Both must be readable, or the position
  // is refused as a whole.
  if (count == 2) {
    BYTE window = 0;
    WORD cell = 0;
    if (!PyTuple_GetInteger(args, first, &window) || !PyTuple_GetInteger(args, first + 1, &cell))
      return POS_READ_BAD;
    *pos = SItemPos(window, cell);
    *next = first + 2;
    return POS_READ_OK;
  }
  // Any other count lands here, also zero or a negative one from too short a tuple. It is kept
  // apart from POS_READ_BAD because BadPos answers the two differently.
  return POS_READ_COUNT;
}

// Turns a failed ReadItemPos into the row's answer. The bad-argument error is raised only when the
// row asks for it and a number could not be read; a wrong count takes the other way even when
// raises is true.
PyObject* BadPos(EPosRead read, bool raises) {
  return raises && read == POS_READ_BAD ? Py_BadArgument() : Py_BuildException();
}

}  // namespace player_module

namespace player_module_rows {

using player_module::Character;
using player_module::MainCharacter;
using player_module::Player;

// Point types the rows read by name.
constexpr DWORD kPointExp = 3;
// Both GetElk and GetMoney read this point, so the two script names give the same number.
constexpr DWORD kPointElk = 11;
// The one type that GetStatus adjusts before answering.
constexpr DWORD kPointAttSpeed = 17;
constexpr DWORD kPointCheque = 145;
// Compared with GetWeaponType of the player's character when the attack speed is asked for.
constexpr int kTwoHandedWeaponType = 3;
// The grade that GetAlignmentData answers when there is no character to ask.
constexpr int kNoAlignmentGrade = 4;
// Upper bound for the day in DayEvents; it also keeps the day within a BYTE before the cast.
constexpr int kCalendarLastDay = 31;
// The byState value that marks a party member's record as the leader's.
constexpr BYTE kPartyStateLeader = 1;
// Divisor that folds a race into a job in GetJob.
constexpr int kJobCount = 4;

// Gives the script a new reference, as a row's result must be; callers return it at once.
PyObject* Int(long value) {
  return PyInt_FromLong(value);
}

// Scripts get the integers 1 and 0 here, not Python's True and False.
PyObject* Bool(bool value) {
  return PyInt_FromLong(value ? 1 : 0);
}

// ---- rows without arguments

template <PyObject* (*Answer)(CPythonPlayer&)>
PyObject* Plain(PyObject*, PyObject*) {
  // Answer is a template parameter, so each use makes its own function with the signature
  // PyMethodDef needs. It takes the player by reference, so the functions behind it need no null
  // test. Arguments passed by the script are ignored, not refused.
  CPythonPlayer* player = Player();
  return player ? Answer(*player) : Py_BuildNone();
}

// ---- rows of one integer argument (a slot, a VID, a type); None when it is missing or no number

template <PyObject* (*Answer)(CPythonPlayer&, int)>
PyObject* OneInt(PyObject*, PyObject* args) {
  // The argument is read before the player is looked up, so a bad one gets the same answer with or
  // without a player. Further arguments are not looked at.
  int value = 0;
  if (!PyTuple_GetInteger(args, 0, &value)) return Py_BuildException();
  CPythonPlayer* player = Player();
  return player ? Answer(*player, value) : Py_BuildNone();
}

// ---- rows of two integer arguments

template <PyObject* (*Answer)(CPythonPlayer&, int, int)>
PyObject* TwoInts(PyObject*, PyObject* args) {
  // Both numbers must be readable before Answer runs, so a row never acts on the first one with a
  // zero in place of the second.
  int first = 0;
  int second = 0;
  if (!PyTuple_GetInteger(args, 0, &first) || !PyTuple_GetInteger(args, 1, &second))
    return Py_BuildException();
  CPythonPlayer* player = Player();
  return player ? Answer(*player, first, second) : Py_BuildNone();
}

// ---- rows of three integer arguments

template <PyObject* (*Answer)(CPythonPlayer&, int, int, int)>
PyObject* ThreeInts(PyObject*, PyObject* args) {
  // As with two integers, Answer runs only after all three are read, and they reach it in script
  // order.
  int first = 0;
  int second = 0;
  int third = 0;
  if (!PyTuple_GetInteger(args, 0, &first) || !PyTuple_GetInteger(args, 1, &second) ||
      !PyTuple_GetInteger(args, 2, &third))
    return Py_BuildException();
  CPythonPlayer* player = Player();
  return player ? Answer(*player, first, second, third) : Py_BuildNone();
}

// Stands behind StartMouseWalking, EndMouseWalking and Render: scripts can call these names with
// any arguments, and nothing happens.
PyObject* Nothing(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// ---- the calendar

// The ids of a day's events in list order; an empty list for any other day.
PyObject* DayEvents(CPythonPlayer& player, int day) {
  // Stays empty for a day out of range as well as for a day without an entry, so the script can
  // loop over the answer without testing for None.
  std::vector<long> ids;
  const auto& calendar = player.GetCalendar();
  // The range is tested before the cast to the BYTE key. Without the test, day 257 would wrap to 1
  // and answer with the events of the first day.
  const auto found =
      day >= 1 && day <= kCalendarLastDay ? calendar.find(static_cast<BYTE>(day)) : calendar.end();
  if (found != calendar.end())
    for (const event_struct_& event : found->second) ids.push_back(event.id);
  return ZibarPy_BuildIntList(ids);
}

// The first event of that id over the days in ascending order; None when no day holds it.
PyObject* DayEventDataByID(CPythonPlayer& player, int id) {
  // The calendar is keyed by day and not by event id, so this walks the days and their events
  // until the first match, and the cost grows with the number of events.
  for (const auto& [day, events] : player.GetCalendar()) {
    for (const event_struct_& event : events) {
      if (event.id != id) continue;
      // The script unpacks these 12 items by position, and value3 stands before value1 and value2,
      // so the order must not change. Each number is cast to the width its format letter reads,
      // because a variadic call does not convert arguments to fit the format.
      return ZibarPy_BuildValue(
          "(iiiiiisskkkk)", static_cast<int>(event.kind), static_cast<int>(event.value3),
          static_cast<int>(event.value1), static_cast<int>(event.value2),
          static_cast<int32_t>(event.start_time), static_cast<int32_t>(event.end_time), event.name,
          event.text, static_cast<unsigned long>(event.values[0]),
          static_cast<unsigned long>(event.values[1]), static_cast<unsigned long>(event.values[2]),
          static_cast<unsigned long>(event.values[3]));
    }
  }
  return Py_BuildNone();
}

// Asks the application and not the player, so it answers before a player exists. Without an
// application the answer is 0.
PyObject* playerGetServerTime(PyObject*, PyObject*) {
  IAbstractApplication* application = IAbstractApplication::ms_singleton;
  return Int(application ? static_cast<long>(application->GetServerTimeStamp()) : 0);
}

// ---- automatic potions: only the two records there are; another type is a bad argument

PyObject* playerGetAutoPotionInfo(PyObject*, PyObject* args) {
  int type = 0;
  CPythonPlayer* player = Player();
  CPythonPlayer::SAutoPotionInfo* info = nullptr;
  // The order of the tests matters: type must be read and the player known before the record is
  // asked for. The assignment in the last operand means info is not null once the condition has
  // passed.
  if (!PyTuple_GetInteger(args, 0, &type) || !player || !(info = player->GetAutoPotionInfo(type)))
    return Py_BadArgument();
  // The tuple is the on flag, current amount, total amount and inventory slot, the same order in
  // which SetAutoPotionInfo takes them after the type.
  return ZibarPy_BuildValue("(iiii)", info->bActivated ? 1 : 0, static_cast<int>(info->currentAmount),
                            static_cast<int>(info->totalAmount), static_cast<int>(info->inventorySlotIndex));
}

PyObject* playerSetAutoPotionInfo(PyObject*, PyObject* args) {
  int type = 0;
  int on = 0;
  // Holds the current amount, the total amount and the slot, in argument order, until all five
  // arguments are known to be good.
  int values[3] = {};
  CPythonPlayer* player = Player();
  CPythonPlayer::SAutoPotionInfo* info = nullptr;
  if (!PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetInteger(args, 1, &on) ||
      !PyTuple_GetInteger(args, 2, &values[0]) || !PyTuple_GetInteger(args, 3, &values[1]) ||
      !PyTuple_GetInteger(args, 4, &values[2]) || !player || !(info = player->GetAutoPotionInfo(type)))
    return Py_BadArgument();
  // The record is first touched here, after each check has passed, so a bad call leaves it as it
  // was. Any nonzero flag counts as on.
  info->bActivated = on != 0;
  info->currentAmount = values[0];
  info->totalAmount = values[1];
  info->inventorySlotIndex = values[2];
  return Py_BuildNone();
}

// ---- the game window and the effects

PyObject* playerSetGameWindow(PyObject*, PyObject* args) {
  // The window is handed to the player as the object it is, and this row takes no reference of its
  // own. Without a player the call still answers None, while a missing argument raises.
  PyObject* window = nullptr;
  if (!PyTuple_GetObject(args, 0, &window)) return Py_BadArgument();
  if (CPythonPlayer* player = Player()) player->SetGameWindow(window);
  return Py_BuildNone();
}

// One body for two script names: RegisterEffect passes false for Cache and RegisterCacheEffect
// passes true.
template <bool Cache>
PyObject* RegisterEffect(PyObject*, PyObject* args) {
  int index = 0;
  char* file = nullptr;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetString(args, 1, &file)) return Py_BadArgument();
  // A missing player counts as a failed registration, so the script gets the error with the index
  // and file name and does not go on as if the effect were there.
  CPythonPlayer* player = Player();
  if (!player || !player->RegisterEffect(static_cast<DWORD>(index), file, Cache))
    return Py_BuildException("CPythonPlayer::RegisterEffect(eEft=%d, szFileName=%s", index, file);
  return Py_BuildNone();
}

// ---- the main character

PyObject* SetMainCharacterIndex(CPythonPlayer& player, int vid) {
  player.SetMainCharacterIndex(static_cast<DWORD>(vid));
  // The character manager must follow the player's choice. Most rows reach the main character
  // through the player, but GetMainCharacterPart asks the manager, and the two would speak of
  // different characters if only one were told.
  if (IAbstractCharacterManager* characters = player_module::Characters())
    characters->SetMainInstance(static_cast<DWORD>(vid));
  return Py_BuildNone();
}

PyObject* GetMainCharacterIndex(CPythonPlayer& player) {
  return Int(static_cast<long>(player.GetMainCharacterIndex()));
}

PyObject* GetName(CPythonPlayer& player) {
  return ZibarPy_BuildValue("s", player.GetName());
}

// Answers the three coordinates as a tuple of floats in the order x, y, z.
PyObject* GetMainCharacterPosition(CPythonPlayer& player) {
  D3DXVECTOR3 position;
  player.NEW_GetMainActorPosition(&position);
  return ZibarPy_BuildValue("(fff)", position.x, position.y, position.z);
}

PyObject* IsMainCharacterIndex(CPythonPlayer& player, int vid) {
  return Bool(player.IsMainCharacterIndex(static_cast<DWORD>(vid)));
}

// A question about the player's character and the character of a VID; 0 without either.
template <bool (CInstanceBase::*Ask)(CInstanceBase&)>
PyObject* AboutOther(CPythonPlayer&, int vid) {
  // The question has a direction: the player's character is the one asked and the VID's character
  // is the argument. For CanAttackInstance this means whether the main character can attack the
  // other, not the reverse.
  CInstanceBase* main = MainCharacter();
  CInstanceBase* other = Character(vid);
  return Bool(main && other && (main->*Ask)(*other));
}

PyObject* GetCharacterDistance(CPythonPlayer&, int vid) {
  CInstanceBase* main = MainCharacter();
  CInstanceBase* other = Character(vid);
  // The answer -1 says that one of the two characters is missing, which a script can tell from a
  // distance of 0.
  return ZibarPy_BuildValue("f", main && other ? main->GetDistance(other) : -1.0f);
}

// Ask is a plain function taking the character by reference, so it is called only when there is a
// main character; otherwise the answer is 0.
template <bool (*Ask)(CInstanceBase&)>
PyObject* AboutMain(CPythonPlayer&) {
  CInstanceBase* main = MainCharacter();
  return Bool(main && Ask(*main));
}

// This and the next two functions only give member calls the free-function form that AboutMain
// takes as its parameter.
bool IsActingEmotion(CInstanceBase& main) {
  return main.IsActingEmotion();
}
bool IsInSafe(CInstanceBase& main) {
  return main.IsInSafe();
}
bool IsMountingHorse(CInstanceBase& main) {
  return main.IsMountingHorse();
}

// Show is fixed at compile time for the ShowPlayer and HidePlayer rows. Only the character's
// graphic object is switched, and without a character the call does nothing.
template <bool Show>
PyObject* ShowOrHide(CPythonPlayer&) {
  if (CInstanceBase* main = MainCharacter()) {
    if (Show)
      main->GetGraphicThingInstanceRef().Show();
    else
      main->GetGraphicThingInstanceRef().Hide();
  }
  return Py_BuildNone();
}

// The fighting lists.
template <bool (CPythonPlayer::*Ask)(DWORD) const>
PyObject* InList(CPythonPlayer& player, int vid) {
  // Unlike AboutOther, this needs no character instance for the VID: the player object answers
  // from the number alone.
  return Bool((player.*Ask)(static_cast<DWORD>(vid)));
}

PyObject* IsObserverMode(CPythonPlayer& player) {
  return Bool(player.IsObserverMode());
}

PyObject* ActEmotion(CPythonPlayer& player, int emotion) {
  player.ActEmotion(static_cast<DWORD>(emotion));
  return Py_BuildNone();
}

PyObject* EndKeyWalkingImmediately(CPythonPlayer& player) {
  player.NEW_Stop();
  return Py_BuildNone();
}

// ---- skills

PyObject* SetSkill(CPythonPlayer& player, int slot, int skill) {
  player.SetSkill(static_cast<DWORD>(slot), static_cast<DWORD>(skill));
  return Py_BuildNone();
}

// A slot's value read through a getter of the player.
template <typename R, R (CPythonPlayer::*Get)(DWORD) const>
PyObject* SlotValue(CPythonPlayer& player, int slot) {
  // R is the getter's return type and picks the Python type of the answer. The efficiency
  // percentages are float and stay float, since passing them through Int would cut 0.75 to 0; a
  // bool becomes 1 or 0, and grades, levels and skill indexes become integers.
  const R value = (player.*Get)(static_cast<DWORD>(slot));
  if constexpr (std::is_floating_point_v<R>) {
    return PyFloat_FromDouble(value);
  } else if constexpr (std::is_same_v<R, bool>) {
    return Bool(value);
  } else {
    return Int(static_cast<long>(value));
  }
}

PyObject* GetSkillSlotIndex(CPythonPlayer& player, int skill) {
  DWORD slot = 0;
  // A skill without a slot answers None and not 0, because 0 would read as the first slot index.
  // Scripts must test for None before using the result as a number.
  if (!player.GetSkillSlotIndex(static_cast<DWORD>(skill), &slot)) return Py_BuildNone();
  return Int(static_cast<long>(slot));
}

PyObject* ClearSkillDict(CPythonPlayer& player) {
  player.ClearSkillDict();
  return Py_BuildNone();
}

PyObject* IsSkillCoolTime(CPythonPlayer& player, int slot) {
  return Bool(player.IsSkillCoolTime(static_cast<DWORD>(slot)));
}

PyObject* GetSkillCoolTime(CPythonPlayer& player, int slot) {
  // Both values are for the same slot: first the whole cooldown, then the part that has elapsed.
  return ZibarPy_BuildValue("(ff)", player.GetSkillCoolTime(static_cast<DWORD>(slot)),
                            player.GetSkillElapsedCoolTime(static_cast<DWORD>(slot)));
}

PyObject* AffectIndexToSkillIndex(CPythonPlayer& player, int affect) {
  DWORD skill = 0;
  // The reset keeps the failure answer at 0 whatever the call may have left in skill. Here a
  // failed lookup is a number, not None as in GetSkillSlotIndex.
  if (!player.AffectIndexToSkillIndex(static_cast<DWORD>(affect), &skill)) skill = 0;
  return Int(static_cast<long>(skill));
}

PyObject* ToggleCoolTime(CPythonPlayer& player) {
  return Bool(player.__ToggleCoolTime());
}

PyObject* ToggleLevelLimit(CPythonPlayer& player) {
  return Bool(player.__ToggleLevelLimit());
}

// ---- identity and status

PyObject* GetJob(CPythonPlayer& player) {
  // Races that differ by a multiple of 4 share a job: races 1 and 5 both give 1, and race 4 gives
  // 0.
  return Int(static_cast<long>(player.GetRace() % kJobCount));
}

PyObject* GetRace(CPythonPlayer& player) {
  return Int(static_cast<long>(player.GetRace()));
}

PyObject* GetPlayTime(CPythonPlayer& player) {
  return Int(static_cast<long>(player.GetPlayTime()));
}

PyObject* SetPlayTime(CPythonPlayer& player, int time) {
  player.SetPlayTime(static_cast<DWORD>(time));
  return Py_BuildNone();
}

// The point type is fixed at compile time, so these rows take no argument. They answer the stored
// value as it is, without the weapon adjustment of GetStatus.
template <DWORD Type>
PyObject* StatusOf(CPythonPlayer& player) {
  return Int(static_cast<long>(player.GetStatus(Type)));
}

// The attack speed shows less while the player's character holds a two-handed weapon.
PyObject* GetStatus(CPythonPlayer& player, int type) {
  // Works on a copy, so the reduction below shows only in the answer and the player's stored point
  // keeps its full value. Calls for the same type therefore do not add up.
  int64_t value = player.GetStatus(static_cast<DWORD>(type));
  if (type == static_cast<int>(kPointAttSpeed)) {
    // Without a main character the weapon is unknown and the stored attack speed is answered
    // unchanged.
    CInstanceBase* main = MainCharacter();
    if (main && main->GetWeaponType() == kTwoHandedWeaponType)
      value -= TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE;
  }
  return Int(static_cast<long>(value));
}

PyObject* playerSetStatus(PyObject*, PyObject* args) {
  int type = 0;
  // The value is read as a 64-bit number, which is why this row does its own reading and does not
  // use TwoInts.
  long long value = 0;
  if (!PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetLongLong(args, 1, &value))
    return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->SetStatus(static_cast<DWORD>(type), value);
  return Py_BuildNone();
}

// The id comes from the character instance and not from the player object, so it is 0 while the
// main character does not exist.
PyObject* GetGuildID(CPythonPlayer&) {
  CInstanceBase* main = MainCharacter();
  return Int(main ? static_cast<long>(main->GetGuildID()) : 0);
}

PyObject* GetGuildName(CPythonPlayer&) {
  CInstanceBase* main = MainCharacter();
  IAbstractGuild* guild = IAbstractGuild::ms_singleton;
  std::string name;
  // The tests run from left to right, so the guild object is asked only when both pointers are
  // there. Clearing the name drops anything a failed lookup may have written, and the script gets
  // an empty string, not None.
  if (!main || !guild || !guild->GetGuildName(main->GetGuildID(), &name)) name.clear();
  return ZibarPy_BuildValue("s", name.c_str());
}

PyObject* GetAlignmentData(CPythonPlayer&) {
  CInstanceBase* main = MainCharacter();
  // Keeps the answer a pair even without a character, so a script can always unpack it: alignment
  // 0 and grade 4.
  if (!main) return ZibarPy_BuildValue("(ii)", 0, kNoAlignmentGrade);
  return ZibarPy_BuildValue("(ii)", main->GetAlignment(), static_cast<int>(main->GetAlignmentGrade()));
}

PyObject* GetPKMode(CPythonPlayer& player) {
  return Int(player.GetPKMode());
}

PyObject* CanEscapeState(CPythonPlayer& player) {
  // Either state alone is enough for 0; the answer is 1 only when the player is neither dead nor
  // in the poly state.
  return Bool(!player.IsDead() && !player.IsPoly());
}

// ---- quick slots

PyObject* RequestAddLocalQuickSlot(CPythonPlayer& player, int local, int type, int position) {
  // The request functions answer None whatever comes of the request, so a script that needs the
  // outcome has to read the slot back.
  player.RequestAddLocalQuickSlot(static_cast<DWORD>(local), static_cast<DWORD>(type),
                                  static_cast<DWORD>(position));
  return Py_BuildNone();
}

PyObject* RequestAddToEmptyLocalQuickSlot(CPythonPlayer& player, int type, int position) {
  player.RequestAddToEmptyLocalQuickSlot(static_cast<DWORD>(type), static_cast<DWORD>(position));
  return Py_BuildNone();
}

PyObject* RequestDeleteGlobalQuickSlot(CPythonPlayer& player, int global) {
  player.RequestDeleteGlobalQuickSlot(static_cast<DWORD>(global));
  return Py_BuildNone();
}

PyObject* RequestMoveGlobalQuickSlotToLocalQuickSlot(CPythonPlayer& player, int global, int local) {
  player.RequestMoveGlobalQuickSlotToLocalQuickSlot(static_cast<DWORD>(global), static_cast<DWORD>(local));
  return Py_BuildNone();
}

PyObject* RequestUseLocalQuickSlot(CPythonPlayer& player, int local) {
  player.RequestUseLocalQuickSlot(static_cast<DWORD>(local));
  return Py_BuildNone();
}

PyObject* LocalQuickSlotIndexToGlobalQuickSlotIndex(CPythonPlayer& player, int local) {
  return Int(static_cast<long>(player.LocalQuickSlotIndexToGlobalQuickSlotIndex(static_cast<DWORD>(local))));
}

PyObject* GetQuickPage(CPythonPlayer& player) {
  return Int(static_cast<long>(player.GetQuickPage()));
}

PyObject* SetQuickPage(CPythonPlayer& player, int page) {
  player.SetQuickPage(page);
  return Py_BuildNone();
}

// Serves GetLocalQuickSlot and GetGlobalQuickSlot, whose getters share one signature; only the
// meaning of the slot index differs.
template <void (CPythonPlayer::*Get)(DWORD, DWORD*, DWORD*) const>
PyObject* QuickSlotData(CPythonPlayer& player, int slot) {
  // Both start at 0 so that the pair is (0, 0) if the getter writes nothing for this slot.
  DWORD type = 0;
  DWORD position = 0;
  (player.*Get)(static_cast<DWORD>(slot), &type, &position);
  return ZibarPy_BuildValue("(ii)", static_cast<int>(type), static_cast<int>(position));
}

PyObject* RemoveQuickSlotByValue(CPythonPlayer& player, int type, int position) {
  player.RemoveQuickSlotByValue(type, position);
  return Py_BuildNone();
}

PyObject* IsQuickSlotExpanded(CPythonPlayer& player) {
  return Bool(player.IsQuickSlotExpanded());
}

PyObject* SetQuickSlotExpanded(CPythonPlayer& player, int on) {
  player.SetQuickSlotExpanded(on != 0);
  return Py_BuildNone();
}

PyObject* RequestAddGlobalQuickSlot(CPythonPlayer& player, int global, int type, int position) {
  player.RequestAddGlobalQuickSlot(static_cast<DWORD>(global), static_cast<DWORD>(type),
                                   static_cast<DWORD>(position));
  return Py_BuildNone();
}

PyObject* RequestMoveGlobalQuickSlot(CPythonPlayer& player, int from, int to) {
  player.RequestMoveGlobalQuickSlot(static_cast<DWORD>(from), static_cast<DWORD>(to));
  return Py_BuildNone();
}

PyObject* RequestUseGlobalQuickSlot(CPythonPlayer& player, int global) {
  player.RequestUseGlobalQuickSlot(static_cast<DWORD>(global));
  return Py_BuildNone();
}

// ---- target, frame and life cycle

PyObject* ClearTarget(CPythonPlayer& player) {
  // Clearing is setting target 0, with the same other two arguments as in SetTarget; a change to
  // those belongs in both places.
  player.SetTarget(0, 1, false);
  return Py_BuildNone();
}

PyObject* SetTarget(CPythonPlayer& player, int vid) {
  player.SetTarget(static_cast<DWORD>(vid), 1, false);
  return Py_BuildNone();
}

PyObject* OpenCharacterMenu(CPythonPlayer& player, int vid) {
  player.OpenCharacterMenu(static_cast<DWORD>(vid));
  return Py_BuildNone();
}

PyObject* Update(CPythonPlayer& player) {
  player.Update();
  return Py_BuildNone();
}

PyObject* Clear(CPythonPlayer& player) {
  player.Clear();
  return Py_BuildNone();
}

PyObject* GetTargetVID(CPythonPlayer& player) {
  return Int(static_cast<long>(player.GetTargetVID()));
}

PyObject* RefreshInventory(CPythonPlayer& player) {
  player.RefreshInventory();
  return Py_BuildNone();
}

// ---- party

PyObject* IsPartyMember(CPythonPlayer& player, int vid) {
  return Bool(player.IsPartyMemberByVID(static_cast<DWORD>(vid)));
}

// Folds the success flag and the out pointer into one pointer that is null for a PID without a
// record. The record is the player's, so the rows read it at once and do not keep it.
CPythonPlayer::SPartyMemberInfo* PartyMember(CPythonPlayer& player, int pid) {
  CPythonPlayer::SPartyMemberInfo* member = nullptr;
  return player.GetPartyMemberPtr(static_cast<DWORD>(pid), &member) ? member : nullptr;
}

PyObject* IsPartyLeader(CPythonPlayer& player, int vid) {
  DWORD pid = 0;
  // Party records are found by PID, so the VID is translated first. A VID that belongs to no
  // member stops here with 0.
  if (!player.PartyMemberVIDToPID(static_cast<DWORD>(vid), &pid)) return Bool(false);
  CPythonPlayer::SPartyMemberInfo* member = PartyMember(player, static_cast<int>(pid));
  return Bool(member && member->byState == kPartyStateLeader);
}

PyObject* IsPartyLeaderByPID(CPythonPlayer& player, int pid) {
  CPythonPlayer::SPartyMemberInfo* member = PartyMember(player, pid);
  return Bool(member && member->byState == kPartyStateLeader);
}

PyObject* GetPartyMemberHPPercentage(CPythonPlayer& player, int pid) {
  CPythonPlayer::SPartyMemberInfo* member = PartyMember(player, pid);
  // A PID outside the party gives 0, the same number as a member whose percentage is 0.
  return Int(member ? member->byHPPercentage : 0);
}

PyObject* GetPartyMemberState(CPythonPlayer& player, int pid) {
  CPythonPlayer::SPartyMemberInfo* member = PartyMember(player, pid);
  return Int(member ? member->byState : 0);
}

PyObject* GetPartyMemberAffects(CPythonPlayer& player, int pid) {
  CPythonPlayer::SPartyMemberInfo* member = PartyMember(player, pid);
  // An unknown member answers the plain integer 0 and not a tuple, so a script has to check for
  // that before unpacking seven values.
  if (!member) return Int(0);
  // The seven shorts are widened to int by the variadic call, which is what the format letter i
  // reads.
  const short* a = member->sAffects;
  return ZibarPy_BuildValue("(iiiiiii)", a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

PyObject* RemovePartyMember(CPythonPlayer& player, int pid) {
  player.RemovePartyMember(static_cast<DWORD>(pid));
  return Py_BuildNone();
}

PyObject* ExitParty(CPythonPlayer& player) {
  player.ExitParty();
  return Py_BuildNone();
}

PyObject* PartyMemberVIDToPID(CPythonPlayer& player, int vid) {
  DWORD pid = 0;
  // PID 0 stands for a VID that is not in the party.
  if (!player.PartyMemberVIDToPID(static_cast<DWORD>(vid), &pid)) pid = 0;
  return Int(static_cast<long>(pid));
}

// ---- emotion icons: the image is handed out as a handle of the script handle registry

PyObject* playerRegisterEmotionIcon(PyObject*, PyObject* args) {
  // The file name is a string, so the integer templates do not fit and the row reads its own
  // arguments. Without a player nothing is registered and the answer is still None.
  int emotion = 0;
  char* file = nullptr;
  if (!PyTuple_GetInteger(args, 0, &emotion) || !PyTuple_GetString(args, 1, &file))
    return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->RegisterEmotionIcon(emotion, file);
  return Py_BuildNone();
}

PyObject* GetEmotionIconImage(CPythonPlayer& player, int emotion) {
  CGraphicImage* image = player.GetEmotionIconImage(emotion);
  // Handle 0 tells the script that there is no image for this emotion, and nothing is entered in
  // the registry.
  if (!image) return Py_BuildHandle(0);
  // The script gets a handle registered under the image type, not a raw pointer.
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(image, SCRIPT_HANDLE_IMAGE));
}

// Gives HasMobilePhoneNumber its fixed answer. It runs through Plain, so without a player the
// script sees None and not 0.
PyObject* Zero(CPythonPlayer&) {
  return Int(0);
}

// Reads the flag and keeps nothing.
PyObject* IgnoreInt(CPythonPlayer&, int) {
  return Py_BuildNone();
}

// ---- the roulette window's fixed layout

constexpr int kRouletteChances[] = {325, 105, 75, 40, 25, 10};
// The 20 slots run round the edge of a square in steps of 44, with x first: along the first row
// from 25 to 245, then y from 46 to 266, back along the last row, and up to (25, 90), one step
// from the start. The order is the path, so a slot's index is its place on it.
constexpr int kRouletteSlotPositions[][2] = {
    {25, 46},   {69, 46},   {113, 46},  {157, 46},  {201, 46},  {245, 46},  {245, 90},
    {245, 134}, {245, 178}, {245, 222}, {245, 266}, {201, 266}, {157, 266}, {113, 266},
    {69, 266},  {25, 266},  {25, 222},  {25, 178},  {25, 134},  {25, 90},
};
// These numbers are what scripts pass to GetRouletteData, so they must not be renumbered.
enum { ROULETTE_DATA_CHANCES = 0, ROULETTE_DATA_SLOT_POSITIONS = 1 };

// Takes over the caller's reference to item whether or not the append works. PyList_Append adds a
// reference of its own, so without the release each item would leak. A null item, from a failed
// creation, counts as a failure and is tolerated by Py_XDECREF.
bool AppendNew(PyObject* list, PyObject* item) {
  const bool appended = item && PyList_Append(list, item) == 0;
  Py_XDECREF(item);
  return appended;
}

PyObject* playerGetRouletteData(PyObject*, PyObject* args) {
  int kind = 0;
  if (!PyTuple_GetInteger(args, 0, &kind)) return Py_BuildException();
  PyObject* list = PyList_New(0);
  if (!list) return nullptr;
  // Once this turns false, the && in the loops below stops any further item from being created, so
  // no Python call is made on top of the pending error. A kind that is neither of the two known
  // ones leaves it true and answers an empty list.
  bool ok = true;
  if (kind == ROULETTE_DATA_CHANCES) {
    for (int chance : kRouletteChances) ok = ok && AppendNew(list, PyInt_FromLong(chance));
  } else if (kind == ROULETTE_DATA_SLOT_POSITIONS) {
    for (const auto& position : kRouletteSlotPositions)
      ok = ok && AppendNew(list, Py_BuildValue("[ii]", position[0], position[1]));
  }
  // The half-filled list is released, and the null result lets the Python error already set reach
  // the script.
  if (!ok) {
    Py_DECREF(list);
    return nullptr;
  }
  return list;
}

// A pure conversion that needs no player; unlike the integer templates, it raises when the
// argument is missing or unreadable.
PyObject* playerSlotTypeToInvenType(PyObject*, PyObject* args) {
  BYTE slotType = 0;
  if (!PyTuple_GetInteger(args, 0, &slotType)) return Py_BadArgument();
  return Int(SlotTypeToInvenType(slotType));
}

PyObject* playerCheckAffect(PyObject*, PyObject* args) {
  unsigned int type = 0;
  BYTE point = 0;
  if (!PyTuple_GetUnsignedInteger(args, 0, &type) || !PyTuple_GetInteger(args, 1, &point))
    return Py_BadArgument();
  CPythonPlayer* player = Player();
  // GetAffectDataIndex answers 0xFFFFFFFF when it has no entry, so any other index means the
  // affect is there. Without a player the answer is 0, not None.
  return Bool(player && player->GetAffectDataIndex(type, point) != 0xFFFFFFFF);
}

PyObject* playerGetMainCharacterPart(PyObject*, PyObject* args) {
  int part = 0;
  if (!PyTuple_GetInteger(args, 0, &part)) return Py_BadArgument();
  IAbstractCharacterManager* characters = player_module::Characters();
  // Takes the main character from the manager and not from the player, so this row works without a
  // player object. It relies on SetMainCharacterIndex having told the manager which character is
  // the main one.
  CInstanceBase* main = characters ? characters->GetMainInstancePtr() : nullptr;
  return Int(main ? static_cast<long>(main->GetPartData(static_cast<UINT>(part))) : 0);
}

}  // namespace player_module_rows

namespace player_module {

namespace rows = player_module_rows;
using CP = CPythonPlayer;

// The table must live as long as the module, because Python's function objects keep pointing at
// its entries. The names are what scripts call, and METH_VARARGS makes args a tuple, which the
// readers rely on. The last row of nulls ends the table, so new rows go above it.
PyMethodDef g_playerCharacterMethods[] = {
    {"GetDayEvents", rows::OneInt<rows::DayEvents>, METH_VARARGS, nullptr},
    {"GetDayEventDataByID", rows::OneInt<rows::DayEventDataByID>, METH_VARARGS, nullptr},
    {"GetServerTime", rows::playerGetServerTime, METH_VARARGS, nullptr},
    {"GetAutoPotionInfo", rows::playerGetAutoPotionInfo, METH_VARARGS, nullptr},
    {"SetAutoPotionInfo", rows::playerSetAutoPotionInfo, METH_VARARGS, nullptr},
    {"SetGameWindow", rows::playerSetGameWindow, METH_VARARGS, nullptr},
    {"RegisterEffect", rows::RegisterEffect<false>, METH_VARARGS, nullptr},
    {"RegisterCacheEffect", rows::RegisterEffect<true>, METH_VARARGS, nullptr},
    {"SetMainCharacterIndex", rows::OneInt<rows::SetMainCharacterIndex>, METH_VARARGS, nullptr},
    {"GetMainCharacterIndex", rows::Plain<rows::GetMainCharacterIndex>, METH_VARARGS, nullptr},
    {"GetMainCharacterName", rows::Plain<rows::GetName>, METH_VARARGS, nullptr},
    {"GetMainCharacterPosition", rows::Plain<rows::GetMainCharacterPosition>, METH_VARARGS, nullptr},
    {"IsMainCharacterIndex", rows::OneInt<rows::IsMainCharacterIndex>, METH_VARARGS, nullptr},
    {"CanAttackInstance", rows::OneInt<rows::AboutOther<&CInstanceBase::IsAttackableInstance>>, METH_VARARGS,
     nullptr},
    {"IsActingEmotion", rows::Plain<rows::AboutMain<rows::IsActingEmotion>>, METH_VARARGS, nullptr},
    {"IsPVPInstance", rows::OneInt<rows::AboutOther<&CInstanceBase::IsPVPInstance>>, METH_VARARGS, nullptr},
    {"IsSameEmpire", rows::OneInt<rows::AboutOther<&CInstanceBase::IsSameEmpire>>, METH_VARARGS, nullptr},
    {"IsChallengeInstance", rows::OneInt<rows::InList<&CP::IsChallengeInstance>>, METH_VARARGS, nullptr},
    {"IsRevengeInstance", rows::OneInt<rows::InList<&CP::IsRevengeInstance>>, METH_VARARGS, nullptr},
    {"IsCantFightInstance", rows::OneInt<rows::InList<&CP::IsCantFightInstance>>, METH_VARARGS, nullptr},
    {"GetCharacterDistance", rows::OneInt<rows::GetCharacterDistance>, METH_VARARGS, nullptr},
    {"IsInSafeArea", rows::Plain<rows::AboutMain<rows::IsInSafe>>, METH_VARARGS, nullptr},
    {"IsMountingHorse", rows::Plain<rows::AboutMain<rows::IsMountingHorse>>, METH_VARARGS, nullptr},
    {"IsObserverMode", rows::Plain<rows::IsObserverMode>, METH_VARARGS, nullptr},
    {"ActEmotion", rows::OneInt<rows::ActEmotion>, METH_VARARGS, nullptr},
    {"ShowPlayer", rows::Plain<rows::ShowOrHide<true>>, METH_VARARGS, nullptr},
    {"HidePlayer", rows::Plain<rows::ShowOrHide<false>>, METH_VARARGS, nullptr},
    {"EndKeyWalkingImmediately", rows::Plain<rows::EndKeyWalkingImmediately>, METH_VARARGS, nullptr},
    {"StartMouseWalking", rows::Nothing, METH_VARARGS, nullptr},
    {"EndMouseWalking", rows::Nothing, METH_VARARGS, nullptr},
    {"SetSkill", rows::TwoInts<rows::SetSkill>, METH_VARARGS, nullptr},
    {"GetSkillIndex", rows::OneInt<rows::SlotValue<DWORD, &CP::GetSkillIndex>>, METH_VARARGS, nullptr},
    {"GetSkillSlotIndex", rows::OneInt<rows::GetSkillSlotIndex>, METH_VARARGS, nullptr},
    {"GetSkillGrade", rows::OneInt<rows::SlotValue<int, &CP::GetSkillGrade>>, METH_VARARGS, nullptr},
    {"GetSkillLevel", rows::OneInt<rows::SlotValue<int, &CP::GetSkillLevel>>, METH_VARARGS, nullptr},
    {"GetSkillCurrentEfficientPercentage",
     rows::OneInt<rows::SlotValue<float, &CP::GetSkillCurrentEfficientPercentage>>, METH_VARARGS, nullptr},
    {"GetSkillNextEfficientPercentage",
     rows::OneInt<rows::SlotValue<float, &CP::GetSkillNextEfficientPercentage>>, METH_VARARGS, nullptr},
    {"ClearSkillDict", rows::Plain<rows::ClearSkillDict>, METH_VARARGS, nullptr},
    {"GetName", rows::Plain<rows::GetName>, METH_VARARGS, nullptr},
    {"GetJob", rows::Plain<rows::GetJob>, METH_VARARGS, nullptr},
    {"GetRace", rows::Plain<rows::GetRace>, METH_VARARGS, nullptr},
    {"GetPlayTime", rows::Plain<rows::GetPlayTime>, METH_VARARGS, nullptr},
    {"SetPlayTime", rows::OneInt<rows::SetPlayTime>, METH_VARARGS, nullptr},
    {"IsSkillCoolTime", rows::OneInt<rows::IsSkillCoolTime>, METH_VARARGS, nullptr},
    {"GetSkillCoolTime", rows::OneInt<rows::GetSkillCoolTime>, METH_VARARGS, nullptr},
    {"IsSkillActive", rows::OneInt<rows::SlotValue<bool, &CP::IsSkillActive>>, METH_VARARGS, nullptr},
    {"AffectIndexToSkillIndex", rows::OneInt<rows::AffectIndexToSkillIndex>, METH_VARARGS, nullptr},
    {"GetEXP", rows::Plain<rows::StatusOf<rows::kPointExp>>, METH_VARARGS, nullptr},
    {"GetStatus", rows::OneInt<rows::GetStatus>, METH_VARARGS, nullptr},
    {"SetStatus", rows::playerSetStatus, METH_VARARGS, nullptr},
    {"GetElk", rows::Plain<rows::StatusOf<rows::kPointElk>>, METH_VARARGS, nullptr},
    {"GetMoney", rows::Plain<rows::StatusOf<rows::kPointElk>>, METH_VARARGS, nullptr},
    {"GetCheque", rows::Plain<rows::StatusOf<rows::kPointCheque>>, METH_VARARGS, nullptr},
    {"GetGuildID", rows::Plain<rows::GetGuildID>, METH_VARARGS, nullptr},
    {"GetGuildName", rows::Plain<rows::GetGuildName>, METH_VARARGS, nullptr},
    {"GetAlignmentData", rows::Plain<rows::GetAlignmentData>, METH_VARARGS, nullptr},
    {"RequestAddLocalQuickSlot", rows::ThreeInts<rows::RequestAddLocalQuickSlot>, METH_VARARGS, nullptr},
    {"RequestAddToEmptyLocalQuickSlot", rows::TwoInts<rows::RequestAddToEmptyLocalQuickSlot>, METH_VARARGS,
     nullptr},
    {"RequestDeleteGlobalQuickSlot", rows::OneInt<rows::RequestDeleteGlobalQuickSlot>, METH_VARARGS, nullptr},
    {"RequestMoveGlobalQuickSlotToLocalQuickSlot",
     rows::TwoInts<rows::RequestMoveGlobalQuickSlotToLocalQuickSlot>, METH_VARARGS, nullptr},
    {"RequestUseLocalQuickSlot", rows::OneInt<rows::RequestUseLocalQuickSlot>, METH_VARARGS, nullptr},
    {"LocalQuickSlotIndexToGlobalQuickSlotIndex",
     rows::OneInt<rows::LocalQuickSlotIndexToGlobalQuickSlotIndex>, METH_VARARGS, nullptr},
    {"GetQuickPage", rows::Plain<rows::GetQuickPage>, METH_VARARGS, nullptr},
    {"SetQuickPage", rows::OneInt<rows::SetQuickPage>, METH_VARARGS, nullptr},
    {"GetLocalQuickSlot", rows::OneInt<rows::QuickSlotData<&CP::GetLocalQuickSlotData>>, METH_VARARGS,
     nullptr},
    {"GetGlobalQuickSlot", rows::OneInt<rows::QuickSlotData<&CP::GetGlobalQuickSlotData>>, METH_VARARGS,
     nullptr},
    {"RemoveQuickSlotByValue", rows::TwoInts<rows::RemoveQuickSlotByValue>, METH_VARARGS, nullptr},
    {"IsQuickSlotExpanded", rows::Plain<rows::IsQuickSlotExpanded>, METH_VARARGS, nullptr},
    {"SetQuickSlotExpanded", rows::OneInt<rows::SetQuickSlotExpanded>, METH_VARARGS, nullptr},
    {"RequestAddGlobalQuickSlot", rows::ThreeInts<rows::RequestAddGlobalQuickSlot>, METH_VARARGS, nullptr},
    {"RequestMoveGlobalQuickSlot", rows::TwoInts<rows::RequestMoveGlobalQuickSlot>, METH_VARARGS, nullptr},
    {"RequestUseGlobalQuickSlot", rows::OneInt<rows::RequestUseGlobalQuickSlot>, METH_VARARGS, nullptr},
    {"ClearTarget", rows::Plain<rows::ClearTarget>, METH_VARARGS, nullptr},
    {"SetTarget", rows::OneInt<rows::SetTarget>, METH_VARARGS, nullptr},
    {"OpenCharacterMenu", rows::OneInt<rows::OpenCharacterMenu>, METH_VARARGS, nullptr},
    {"Update", rows::Plain<rows::Update>, METH_VARARGS, nullptr},
    {"Render", rows::Nothing, METH_VARARGS, nullptr},
    {"Clear", rows::Plain<rows::Clear>, METH_VARARGS, nullptr},
    {"IsPartyMember", rows::OneInt<rows::IsPartyMember>, METH_VARARGS, nullptr},
    {"IsPartyLeader", rows::OneInt<rows::IsPartyLeader>, METH_VARARGS, nullptr},
    {"IsPartyLeaderByPID", rows::OneInt<rows::IsPartyLeaderByPID>, METH_VARARGS, nullptr},
    {"GetPartyMemberHPPercentage", rows::OneInt<rows::GetPartyMemberHPPercentage>, METH_VARARGS, nullptr},
    {"GetPartyMemberState", rows::OneInt<rows::GetPartyMemberState>, METH_VARARGS, nullptr},
    {"GetPartyMemberAffects", rows::OneInt<rows::GetPartyMemberAffects>, METH_VARARGS, nullptr},
    {"RemovePartyMember", rows::OneInt<rows::RemovePartyMember>, METH_VARARGS, nullptr},
    {"ExitParty", rows::Plain<rows::ExitParty>, METH_VARARGS, nullptr},
    {"PartyMemberVIDToPID", rows::OneInt<rows::PartyMemberVIDToPID>, METH_VARARGS, nullptr},
    {"GetPKMode", rows::Plain<rows::GetPKMode>, METH_VARARGS, nullptr},
    {"HasMobilePhoneNumber", rows::Plain<rows::Zero>, METH_VARARGS, nullptr},
    {"RegisterEmotionIcon", rows::playerRegisterEmotionIcon, METH_VARARGS, nullptr},
    {"GetEmotionIconImage", rows::OneInt<rows::GetEmotionIconImage>, METH_VARARGS, nullptr},
    {"SetWeaponAttackBonusFlag", rows::OneInt<rows::IgnoreInt>, METH_VARARGS, nullptr},
    {"ToggleCoolTime", rows::Plain<rows::ToggleCoolTime>, METH_VARARGS, nullptr},
    {"ToggleLevelLimit", rows::Plain<rows::ToggleLevelLimit>, METH_VARARGS, nullptr},
    {"GetTargetVID", rows::Plain<rows::GetTargetVID>, METH_VARARGS, nullptr},
    {"GetRouletteData", rows::playerGetRouletteData, METH_VARARGS, nullptr},
    {"SlotTypeToInvenType", rows::playerSlotTypeToInvenType, METH_VARARGS, nullptr},
    {"CheckAffect", rows::playerCheckAffect, METH_VARARGS, nullptr},
    {"RefreshInventory", rows::Plain<rows::RefreshInventory>, METH_VARARGS, nullptr},
    {"CanEscapeState", rows::Plain<rows::CanEscapeState>, METH_VARARGS, nullptr},
    {"GetMainCharacterPart", rows::playerGetMainCharacterPart, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace player_module

void initPlayer() {
  // The mobile additions made the module; its rows join it here.
  PyObject* module = ZibarPy_InitModule("player", player_module::g_playerCharacterMethods);
  // Without a module there is nothing to extend, so the remaining steps are skipped.
  if (!module) return;
  // The same module name is passed again, so these rows join the module made above and do not form
  // a second one. The constants follow last, on the module object itself.
  ZibarPy_InitModule("player", player_module::g_playerItemMethods);
  ZibarPy_InitModule("player", player_module::g_playerInputMethods);
  player_module::AddPlayerConstants(module);
}
