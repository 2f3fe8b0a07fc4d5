// The results of fighting: deaths, point changes, the target board, damage numbers, projectiles,
// player-versus-player and duel relations, affects, digging, a monster's drop list and effects on
// characters. Every record is read whole; the characters are reached through the character
// manager's interface, and the player's own state (status values, affects, its fighting lists) goes
// to the player, the stone farm's affect with the stone queue's limit.
#include <cstdint>
#include <cstring>
#include <string>

#include "AbstractApplication.h"
#include "MapManager.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonNetworkStream.h"
#include "SoundEngine.h"

namespace {

#pragma pack(push, 1)
// These records mirror the wire byte for byte, so field order, widths and the one-byte packing
// must stay as they are. With default alignment the DWORD would move from offset 1 to offset 4 and
// this record would take 8 bytes instead of 5.
struct TPacketGCDead {
  BYTE header;
  DWORD vid;
};
// The three unused bytes keep vid at offset 4; the rest adds up to 1 + 3 + 4 + 1 + 8 + 8 = 25
// bytes. The handler stores value as the new status and uses amount only to report a gain of
// money.
struct TPacketGCPointChange {
  BYTE header;
  BYTE unused[3];
  DWORD vid;
  BYTE type;
  int64_t amount;
  int64_t value;
};
struct TPacketGCPVP {
  BYTE header;
  DWORD vidSrc;
  DWORD vidDst;
  BYTE mode;
};
// Fixed start of a record of variable length: VIDs follow it, and the handler counts them from the
// bytes left in the packet, not from size.
struct TPacketGCDuelStart {
  BYTE header;
  WORD size;
};
// allianceFlag decides which fields count: with 1 the handler uses the two 64-bit alliance values,
// otherwise the percentage and the two 32-bit HP values.
struct TPacketGCTarget {
  BYTE header;
  DWORD vid;
  BYTE allianceFlag;
  int64_t allianceValue1;
  int64_t allianceValue2;
  BYTE hpPercent;
  DWORD hpValue1;
  DWORD hpValue2;
};
struct TPacketGCDamageInfo {
  BYTE header;
  DWORD vid;
  BYTE flag;
  int32_t damage;
};
struct TPacketGCCreateFly {
  BYTE header;
  BYTE type;
  DWORD shooterVID;
  DWORD targetVID;
};
// Both fly targeting records share this layout. The handler uses x and y, which are global
// coordinates, only when targetVID is 0 or no such character is found.
struct TPacketGCFlyTargeting {  // 71 and 69
  BYTE header;
  DWORD shooterVID;
  DWORD targetVID;
  int32_t x;
  int32_t y;
};
struct TPacketGCAffectAdd {
  BYTE header;
  SPacketAffectElement elem;
};
struct TPacketGCAffectRemove {
  BYTE header;
  DWORD type;
  BYTE pointIndex;
};
struct TPacketGCDigMotion {
  BYTE header;
  DWORD vid;
  DWORD targetVID;
  BYTE count;
};
// size counts this 12-byte head as well as the drop entries behind it, so the entries take size -
// 12 bytes.
struct TPacketGCTargetInfo {
  BYTE header;
  WORD size;
  DWORD race;
  BYTE unused[5];
};
struct TTargetDropEntry {
  DWORD vnum;
  BYTE count;
};
struct TPacketGCSpecialEffect {
  BYTE header;
  BYTE type;
  DWORD vid;
};
struct TPacketGCSpecificEffect {
  BYTE header;
  DWORD vid;
  char effectFile[128];
};
#pragma pack(pop)
// These checks stop the build when a type's width or the packing changes; otherwise the fields
// after the change would be read from the wrong bytes.
static_assert(sizeof(TPacketGCDead) == 5);
static_assert(sizeof(TPacketGCPointChange) == 25);
static_assert(sizeof(TPacketGCPVP) == 10);
static_assert(sizeof(TPacketGCTarget) == 31);
static_assert(sizeof(TPacketGCDamageInfo) == 10);
static_assert(sizeof(TPacketGCCreateFly) == 10);
static_assert(sizeof(TPacketGCFlyTargeting) == 17);
static_assert(sizeof(TPacketGCAffectRemove) == 6);
static_assert(sizeof(TPacketGCDigMotion) == 10);
static_assert(sizeof(TPacketGCTargetInfo) == 12);
static_assert(sizeof(TTargetDropEntry) == 5);
static_assert(sizeof(TPacketGCSpecialEffect) == 6);
static_assert(sizeof(TPacketGCSpecificEffect) == 133);

// The range check in RecvSpecialEffect and the size of the kind table both rest on these bounds,
// so a new kind needs a higher last number and a table entry together.
constexpr int kSpecialEffectFirst = 1;
constexpr int kSpecialEffectLast = 35;

// A name the server sends that becomes a file name: it must stay inside the game's data. The
// archives' own drive "d:" is data; ".." components, a leading separator and other drives are not.
bool IsDataFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  // A colon in second place marks a drive. Only "d:" followed at once by a separator passes:
  // "d:/effect/a.mse" goes on to the component check, while "d:a.mse" and "c:/a.mse" are refused
  // here.
  if (name.size() >= 2 && name[1] == ':') {
    const bool dataDrive =
        (name[0] == 'd' || name[0] == 'D') && name.size() >= 3 && (name[2] == '/' || name[2] == '\\');
    if (!dataDrive) return false;
  }
  size_t begin = 0;
  // Compares whole components, so "a/../b" is refused at its second component while "a..b/c"
  // passes. When the name ends in a separator, begin equals the size for one last empty component,
  // which is still a valid start for compare.
  while (begin <= name.size()) {
    size_t end = name.find_first_of("/\\", begin);
    // The last component has no separator behind it; ending it at the size sets begin to size + 1
    // below, which ends the loop.
    if (end == std::string::npos) end = name.size();
    if (name.compare(begin, end - begin, "..") == 0) return false;
    begin = end + 1;
  }
  return true;
}

// The effect type of each special effect kind (1 to 35), and whether it is played where the
// character stands instead of fixed to it.
struct SSpecialEffectKind {
  // The type is the number handed to the character manager, not the one in the packet; the
  // packet's number is the index into the table below.
  DWORD type;
  bool create;
};
// Indexed directly by the packet's type, so the order matters: kind 1 gives type 13 attached, kind
// 9 gives type 21 created in place. Entry 0 only fills the index below the first kind. Type 278 is
// left out because RecvSpecificEffect registers its files under it.
constexpr SSpecialEffectKind kSpecialEffectKinds[kSpecialEffectLast + 1] = {
    {0, false},    {13, false},  {14, false},  {15, false},  {16, false},  {17, false},  {18, false},
    {19, false},   {20, false},  {21, true},   {22, true},   {264, true},  {265, false}, {266, true},
    {267, true},   {268, true},  {269, false}, {270, false}, {271, false}, {272, false}, {273, false},
    {274, false},  {275, false}, {276, false}, {277, false}, {279, false}, {280, false}, {283, false},
    {284, false},  {285, false}, {286, false}, {287, false}, {288, false}, {289, false}, {290, false},
    {291, false},
};
// The effect type an effect file from the server is registered under.
constexpr UINT kSpecificEffectType = 278;
// Digging plays this motion.
constexpr WORD kDigMotion = 325;
// The stone farm's affect: while it holds, the stone queue takes 6 stones instead of 3.
constexpr DWORD kAutoRavokFarmAffect = 832;
// RecvAffectRemovePacket puts this limit back when the farm affect ends.
constexpr BYTE kAutoFarmLimit = 3;
constexpr BYTE kExtendedAutoFarmLimit = 6;

// May be null. Handlers that already hold an instance from FindCharacter call through it without a
// check, because that instance could only come from an existing manager.
IAbstractCharacterManager* CombatCharacters() {
  return IAbstractCharacterManager::ms_singleton;
}

// Null when there is no player or the player has no main actor, so callers test the result before
// use.
CInstanceBase* CombatMainCharacter() {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  return player ? player->NEW_GetMainActorPtr() : nullptr;
}

// A result other than null also proves that the character manager exists; the handlers below rely
// on this.
CInstanceBase* FindCharacter(DWORD vid) {
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  return characters ? characters->GetInstancePtr(vid) : nullptr;
}

// The main character's instance when it has this VID.
bool IsMainCharacter(DWORD vid) {
  // The answer is a yes or no, not the instance. It needs a player, a main actor and a matching
  // VID, so a matching VID alone is not enough while the actor is absent.
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  return player && player->NEW_GetMainActorPtr() && player->IsMainCharacterIndex(vid);
}

}  // namespace

// Returns false only when the record cannot be read. A VID without a character is no error: the
// record has been consumed and there is nobody to let die.
bool CPythonNetworkStream::RecvDeadPacket() {
  TPacketGCDead packet;
  if (!m_kPacket.Read(&packet)) {
    TraceError("CPythonNetworkStream::RecvDeadPacket Error");
    return false;
  }
  CInstanceBase* instance = FindCharacter(packet.vid);
  if (!instance) return true;
  if (IsMainCharacter(packet.vid)) {
    Tracen("On MainActor");
    // The game-over window is opened only in duel mode 0; in other modes the player object is
    // still told of the death.
    if (CombatCharacters()->GetDuelMode(instance) == 0) __CallWindow(PHASE_WINDOW_GAME, "OnGameOver", "()");
    if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->NotifyDeadMainCharacter();
  }
  // Runs for the main character too, after the window and the player have been told.
  CombatCharacters()->Die(instance);
  return true;
}

// Splits on whose point changed: another character only has its level updated, while the main
// character's status, saved selection slot and windows all follow the change.
bool CPythonNetworkStream::RecvPointChange() {
  TPacketGCPointChange packet;
  if (!m_kPacket.Read(&packet)) {
    TraceError("Recv Point Change Packet Error");
    return false;
  }
  // Comes before the split below, so the point effect is requested for other characters as well as
  // for the main one.
  if (IAbstractCharacterManager* characters = CombatCharacters()) characters->ShowPointEffect(packet.type, packet.vid);
  if (!IsMainCharacter(packet.vid)) {
    CInstanceBase* instance = FindCharacter(packet.vid);
    if (instance && packet.type == POINT_LEVEL)
      CombatCharacters()->SetLevel(instance, static_cast<DWORD>(packet.value));
    return true;
  }

  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    player->SetStatus(packet.type, packet.value);
    // Energy at zero also clears its end time, which RecvAffectAddPacket sets when an energy
    // affect arrives.
    if (packet.type == POINT_ENERGY && packet.value == 0) player->SetStatus(POINT_ENERGY_END_TIME, 0);
  }
  // An index outside the account's slots leaves slot null: the writes to the slot are then
  // skipped, but the status and the windows are still refreshed.
  TSimplePlayerInformation* slot = m_dwSelectedCharacterIndex < PLAYER_PER_ACCOUNT
                                       ? &m_akSimplePlayerInfo[m_dwSelectedCharacterIndex]
                                       : nullptr;
  // Shared step for level and the four base stats: writes the chosen byte field of the slot, then
  // refreshes status and skills. The slot field holds one byte, while SetStatus above was handed
  // the whole value.
  auto setStat = [&](BYTE TSimplePlayerInformation::*field) {
    if (slot) slot->*field = static_cast<BYTE>(packet.value);
    __RefreshStatus();
    __RaiseRefresh(REFRESH_SKILL);
  };
  switch (packet.type) {
    case POINT_LEVEL:
      setStat(&TSimplePlayerInformation::byLevel);
      break;
    case POINT_ST:
      setStat(&TSimplePlayerInformation::byST);
      break;
    case POINT_HT:
      setStat(&TSimplePlayerInformation::byHT);
      break;
    case POINT_DX:
      setStat(&TSimplePlayerInformation::byDX);
      break;
    case POINT_IQ:
      setStat(&TSimplePlayerInformation::byIQ);
      break;
    // Play time is only noted in the slot; this case asks for no window refresh.
    case POINT_PLAYTIME:
      if (slot) slot->dwPlayMinutes = static_cast<DWORD>(packet.value);
      break;
    // These are points to spend on skills, so only the skill window is refreshed and not the
    // status.
    case POINT_STAT_POINT_SKILL:
    case POINT_SUB_SKILL:
    case POINT_HORSE_SKILL:
      __RaiseRefresh(REFRESH_SKILL);
      break;
    case POINT_STAT_RESET:
      __RefreshStatus();
      break;
    // The remaining points refresh the status. For gold and cheque a positive amount is also
    // reported as picked up; spending, with an amount of zero or less, changes the status without
    // that message.
    default:
      __RefreshStatus();
      if (packet.type == POINT_GOLD && packet.amount > 0)
        __CallWindow(PHASE_WINDOW_GAME, "OnPickMoney", "(L)", static_cast<long long>(packet.amount));
      else if (packet.type == POINT_CHEQUE && packet.amount > 0)
        __CallWindow(PHASE_WINDOW_GAME, "OnPickCheque", "(i)", static_cast<int>(packet.amount));
      break;
  }
  return true;
}

// Each mode acts twice: first on the player's own lists, then on the character manager's key for
// the pair. Modes 0 and 2 clear both VIDs from the lists, 1 records a challenge and 3 a revenge.
// Only mode 2 inserts the key.
bool CPythonNetworkStream::RecvPVPPacket() {
  TPacketGCPVP packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const bool mainIsDst = player && IsMainCharacter(packet.vidDst);
  const bool mainIsSrc = player && IsMainCharacter(packet.vidSrc);
  switch (packet.mode) {
    case 0:
    case 2:
      if (player) {
        player->ForgetInstance(packet.vidSrc);
        player->ForgetInstance(packet.vidDst);
      }
      break;
    case 1:
    case 3:
      // The side matters. With mode 1, the main character as destination remembers the source as
      // challenger; as source it remembers the destination as one it cannot fight yet. Pairs
      // without the main character leave these lists alone.
      if (mainIsDst) {
        if (packet.mode == 1)
          player->RememberChallengeInstance(packet.vidSrc);
        else
          player->RememberRevengeInstance(packet.vidSrc);
      }
      if (mainIsSrc) player->RememberCantFightInstance(packet.vidDst);
      break;
    default:
      break;
  }
  // Needs no main character in the pair, so relations between two other players are kept up to
  // date too.
  if (IAbstractCharacterManager* characters = CombatCharacters()) {
    switch (packet.mode) {
      case 0:
      case 1:
      case 3:
        characters->RemovePVPKey(packet.vidSrc, packet.vidDst);
        break;
      case 2:
        characters->InsertPVPKey(packet.vidSrc, packet.vidDst);
        break;
      default:
        break;
    }
  }
  // Both boards are refreshed last, so the scripts run after the lists and the keys have changed.
  __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoardByVID", "(i)", packet.vidSrc);
  __CallWindow(PHASE_WINDOW_GAME, "RefreshTargetBoardByVID", "(i)", packet.vidDst);
  return true;
}

bool CPythonNetworkStream::RecvDuelStartPacket() {
  TPacketGCDuelStart head;
  if (!m_kPacket.Read(&head)) return false;
  CInstanceBase* main = CombatMainCharacter();
  IAbstractCharacterManager* characters = CombatCharacters();
  // Checked before the VIDs are read: without a main character there is nobody to pair them with,
  // and the record is refused.
  if (!main || !characters) {
    TraceError("CPythonNetworkStream::RecvDuelStartPacket - MainCharacter is NULL");
    return false;
  }
  // Only the VIDs inside the packet; a remainder of less than one VID is left to the packet's end.
  const int count = m_kPacket.GetRemaining() / static_cast<int>(sizeof(DWORD));
  // Pairs the main character's VID with each listed one. With 11 bytes left, 11 / 4 gives 2 keys
  // and 3 bytes stay unread.
  for (int i = 0; i < count; ++i) {
    DWORD vid;
    if (!m_kPacket.Read(&vid)) return false;
    characters->InsertDUELKey(m_dwMainActorVID, vid);
  }
  // The number of listed VIDs picks the mode: none gives 1, one or more gives 2. It is set after
  // the keys and before the name texts are refreshed.
  characters->SetDuelMode(main, count > 0 ? 2 : 1);
  __CallWindow(PHASE_WINDOW_GAME, "CloseTargetBoard", "()");
  characters->RefreshAllPCTextTail();
  return true;
}

bool CPythonNetworkStream::RecvTargetPacket() {
  TPacketGCTarget packet;
  if (!m_kPacket.Read(&packet)) {
    TraceError("Recv Target Packet Error");
    return false;
  }
  // The alliance form returns early: it needs no character for the VID and leaves
  // m_dwTargetBoardVID as it was.
  if (packet.allianceFlag == 1) {
    __CallWindow(PHASE_WINDOW_GAME, "SetHPAllianceTargetBoard", "(iLL)", packet.vid,
                 static_cast<long long>(packet.allianceValue1),
                 static_cast<long long>(packet.allianceValue2));
    return true;
  }
  CInstanceBase* main = CombatMainCharacter();
  CInstanceBase* target = FindCharacter(packet.vid);
  IAbstractCharacterManager* characters = CombatCharacters();
  // Without both characters no view right can be judged, so the board is closed; the remembered
  // board VID stays unchanged on this path.
  if (!main || !target || !characters) {
    __CallWindow(PHASE_WINDOW_GAME, "CloseTargetBoard", "()");
    return true;
  }
  // A dead target changes nothing: no window call is made and the remembered VID stays.
  if (characters->IsDead(target)) return true;
  if (characters->IsBuilding(target)) {
    __CallWindow(PHASE_WINDOW_GAME, "CloseTargetBoardIfDifferent", "(i)", packet.vid);
  } else if (characters->CanViewTargetHP(main, target)) {
    __CallWindow(PHASE_WINDOW_GAME, "SetHPTargetBoard", "(iiii)", packet.vid, packet.hpPercent, packet.hpValue1,
                 packet.hpValue2);
  } else {
    __CallWindow(PHASE_WINDOW_GAME, "CloseTargetBoard", "()");
  }
  // Remembered for buildings and for targets whose HP may not be seen as well.
  // RecvDamageInfoPacket compares against it to mark hits on the current target.
  m_dwTargetBoardVID = packet.vid;
  return true;
}

bool CPythonNetworkStream::RecvDamageInfoPacket() {
  TPacketGCDamageInfo packet;
  if (!m_kPacket.Read(&packet)) {
    TraceError("Recv Target Packet Error");
    return false;
  }
  CInstanceBase* instance = FindCharacter(packet.vid);
  // A negative damage is dropped before the cast, which would turn -1 into 4294967295.
  if (instance && packet.damage >= 0) {
    // The last two arguments tell the manager whether the one hit is the main character and
    // whether it is the target remembered by RecvTargetPacket.
    CombatCharacters()->AddDamageEffect(instance, static_cast<DWORD>(packet.damage), packet.flag,
                                  IsMainCharacter(packet.vid), packet.vid == m_dwTargetBoardVID);
  }
  return true;
}

bool CPythonNetworkStream::RecvCreateFlyPacket() {
  TPacketGCCreateFly packet;
  if (!m_kPacket.Read(&packet)) return false;
  CInstanceBase* shooter = FindCharacter(packet.shooterVID);
  CInstanceBase* target = FindCharacter(packet.targetVID);
  // A projectile needs both ends; when either character is unknown the record is consumed without
  // effect.
  if (shooter && target) CombatCharacters()->CreateIndexedFly(packet.type, shooter, target);
  return true;
}

bool CPythonNetworkStream::RecvFlyTargetingPacket() {
  return __RecvFlyTargeting(false);
}

bool CPythonNetworkStream::RecvAddFlyTargetingPacket() {
  return __RecvFlyTargeting(true);
}

// Common body of the two targeting records. The flag is passed on to SetFlyTarget and otherwise
// only turns on the trace and the error text.
bool CPythonNetworkStream::__RecvFlyTargeting(bool add) {
  TPacketGCFlyTargeting packet;
  if (!m_kPacket.Read(&packet)) return false;
  LONG x = packet.x;
  LONG y = packet.y;
  // Converts both coordinates in place. This has to come before the ground height is looked up,
  // since the point below is built from the local values.
  __GlobalPositionToLocalPosition(x, y);
  if (add) Tracef("VID [%d] Added to target settings\n", static_cast<int>(packet.shooterVID));
  CInstanceBase* shooter = FindCharacter(packet.shooterVID);
  if (!shooter) {
    if (add)
      TraceError("CPythonNetworkStream::RecvFlyTargetingPacket() - dwShooterVID[%d] NOT EXIST",
                 static_cast<int>(packet.shooterVID));
    return true;
  }
  // The target's actor, or the point 60 above the ground there (in the world's axes, as the actors'
  // projectile targets are).
  CInstanceBase* target = packet.targetVID != 0 ? FindCharacter(packet.targetVID) : nullptr;
  // Stays at the origin when a target actor is found; SetFlyTarget receives both the actor and the
  // point.
  D3DXVECTOR3 point(0.0f, 0.0f, 0.0f);
  if (!target) {
    CMapManager* map = CSingleton<CPythonBackground>::ms_singleton;
    const float height = map ? map->GetHeight(static_cast<float>(x), static_cast<float>(y)) : 0.0f;
    // The y axis is negated for the world's axes. Local (100, 200) on ground of height 50 gives
    // (100, -200, 110); without a map the height counts as 0 and the point lies at 60.
    point = D3DXVECTOR3(static_cast<float>(x), -static_cast<float>(y), height + 60.0f);
  }
  CombatCharacters()->SetFlyTarget(shooter, target, point, add);
  return true;
}

bool CPythonNetworkStream::RecvAffectAddPacket() {
  TPacketGCAffectAdd packet;
  if (!m_kPacket.Read(&packet)) return false;
  const SPacketAffectElement& elem = packet.elem;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // Goes with RecvAffectRemovePacket, which sets the limit back to 3 for the same affect type.
  if (player && elem.type == kAutoRavokFarmAffect) player->SetAutoFarmLimit(kExtendedAutoFarmLimit);
  if (elem.pointIndex == POINT_ENERGY) {
    IAbstractApplication* application = IAbstractApplication::ms_singleton;
    // The packet carries a duration, but the status holds an end time: server time 1000 and
    // duration 60 store 1060. The cast makes the sum 64-bit.
    if (player && application)
      player->SetStatus(POINT_ENERGY_END_TIME, static_cast<int64_t>(application->GetServerTimeStamp()) + elem.duration);
    __RefreshStatus();
  }
  // An affect the player refuses (too many held) is not the scripts' either.
  if (player && !player->AddAffect(elem.type, elem)) return true;
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_NEW_AddAffect", "(iiii)", elem.type, elem.pointIndex,
               elem.pointValue, elem.duration);
  return true;
}

bool CPythonNetworkStream::RecvAffectRemovePacket() {
  TPacketGCAffectRemove packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    if (packet.type == kAutoRavokFarmAffect) player->SetAutoFarmLimit(kAutoFarmLimit);
    player->RemoveAffect(packet.type, packet.pointIndex);
  }
  // The scripts are told even when there is no player object, as they are when an affect is added.
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_NEW_RemoveAffect", "(ii)", packet.type, packet.pointIndex);
  return true;
}

bool CPythonNetworkStream::RecvDigMotionPacket() {
  TPacketGCDigMotion packet;
  if (!m_kPacket.Read(&packet)) return false;
  CInstanceBase* digger = FindCharacter(packet.vid);
  if (!digger) return true;
  // Turning is optional: with an unknown target the digger still plays the motion in the direction
  // it faces.
  if (CInstanceBase* target = FindCharacter(packet.targetVID)) CombatCharacters()->LookAt(digger, target);
  // Pushes the motion once per count, so a count of 3 pushes three and 0 only turns the digger.
  for (int i = 0; i < packet.count; ++i) CombatCharacters()->PushOnceMotion(digger, kDigMotion, 0.1f, 1.0f);
  return true;
}

bool CPythonNetworkStream::RecvTargetInfoPacket() {
  TPacketGCTargetInfo head;
  if (!m_kPacket.Read(&head)) {
    TraceError("RecvTargetInfoPacket: Header error");
    return false;
  }
  // The size must cover at least the 12-byte head, which also keeps the subtractions below from
  // going negative.
  if (head.size <= 11) {
    TraceError("RecvTargetInfoPacket: Data size error");
    return false;
  }
  // Clears the list of this race before entries are added, so a repeated record replaces the list
  // instead of extending it. A record of just the head leaves it empty.
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_ClearTargetMonsterDropInfo", "(i)", head.race);
  if (head.size == sizeof(head)) return true;
  // Tests the announced length against what the packet still holds before the first entry is
  // handed to the scripts.
  if (m_kPacket.GetRemaining() < head.size - static_cast<int>(sizeof(head))) {
    TraceError("RecvTargetInfoPacket: Item buffer error");
    return false;
  }
  // Whole entries only; a remainder under one entry is left to the packet's end.
  const int count = (head.size - static_cast<int>(sizeof(head))) / static_cast<int>(sizeof(TTargetDropEntry));
  // A size of 24 leaves 12 bytes after the head, which makes 12 / 5 = 2 entries.
  for (int i = 0; i < count; ++i) {
    TTargetDropEntry entry;
    if (!m_kPacket.Read(&entry)) {
      TraceError("RecvTargetInfoPacket: Item buffer error");
      return false;
    }
    __CallWindow(PHASE_WINDOW_GAME, "BINARY_AddTargetMonsterDropInfo", "(iii)", head.race, entry.vnum,
                 entry.count);
  }
  return true;
}

bool CPythonNetworkStream::RecvSpecialEffect() {
  TPacketGCSpecialEffect packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Guards the table index below. An unknown number is logged but returns true, because the record
  // has been read in full.
  if (packet.type < kSpecialEffectFirst || packet.type > kSpecialEffectLast) {
    TraceError("%d is not a special effect number.TPacketGCSpecialEffect", packet.type);
    return true;
  }
  // The red and the blue potion's effect on the main character: the potion sound.
  if ((packet.type == 1 || packet.type == 2) && packet.vid == GetMainActorVID()) {
    if (IAbstractGroundItems* items = __GameGroundItems()) items->PlayUsePotionSound();
  }
  if (CInstanceBase* instance = FindCharacter(packet.vid)) {
    // The index is within the table because of the range check above.
    const SSpecialEffectKind& kind = kSpecialEffectKinds[packet.type];
    if (kind.create)
      CombatCharacters()->CreateSpecialEffect(instance, kind.type);
    else
      CombatCharacters()->AttachSpecialEffect(instance, kind.type);
  }
  return true;
}

bool CPythonNetworkStream::RecvSpecificEffect() {
  TPacketGCSpecificEffect packet;
  if (!m_kPacket.Read(&packet)) return false;
  const std::string file = NetFieldText(packet.effectFile);
  // No name means no effect to show, which is not an error.
  if (file.empty()) return true;
  if (!IsDataFileName(file)) {
    TraceError("CPythonNetworkStream::RecvSpecificEffect - refused effect file name [%s]",
               nerim::updater::Printable(file).c_str());
    return true;
  }
  if (CInstanceBase* instance = FindCharacter(packet.vid)) {
    // Registration has to come first, since attaching names only the type. Type 278 is shared by
    // all files sent this way, so it is registered again for each record that finds its character.
    CombatCharacters()->RegisterEffect(kSpecificEffectType, "", file.c_str(), false);
    CombatCharacters()->AttachSpecialEffect(instance, kSpecificEffectType);
  }
  // Depends on the file name alone and stands outside the character check, so the alert sounds
  // even when the VID is unknown here.
  if (file.find("yellow_tigerman_24_1") != std::string::npos) {
    if (SoundEngine* sound = SoundEngine::ms_singleton) sound->PlaySound2D("sound/ambience/gm_alert.wav");
  }
  return true;
}
