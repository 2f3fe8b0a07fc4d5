// The actor packets of the Game phase: characters announced, completed, updated, moved, owned,
// snapped to a position and removed, and a buff NPC's skill. Each handler decodes its record and
// hands it to the registry of announced actors (a buff NPC's skill to the character manager, its
// motion from the skill registry). Monster names and the weapon's power come from the game tables.
#include <cstring>

#include "AbstractSkill.h"
#include "ItemManager.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonNetworkStream.h"
#include "PythonNonPlayer.h"

namespace {

// Actor types (the chr module's constants).
enum { TYPE_ENEMY = 0, TYPE_NPC = 1, TYPE_STONE = 2, TYPE_BUILDING = 5, TYPE_PC = 6, TYPE_OBJECT = 10 };

// The last player or NPC announced, waiting for its additional information. There is one: a
// second announcement replaces the first.
SNetworkActorData gs_kPendingActor;

// Races that are never shown.
bool IsHiddenRace(DWORD race) {
  const DWORD low = race & 0xFFFF;
  return low == 20025 || low == 20038 || low == 20039;
}

// The weapon's attack values for the player's status, from the item table: a weapon's own, a weapon
// costume's those of the real weapon in its equipment cell; anything else has no power.
void __SetWeaponPower(IAbstractPlayer& player, unsigned int weaponItem) {
  CItemManager* items = CItemManager::ms_singleton;
  CItemData* item = nullptr;
  if (!items || !items->GetItemDataPointer(weaponItem, &item)) {
    player.SetWeaponPower(0, 0, 0, 0, 0);
    return;
  }
  if (item->GetType() == CItemData::ITEM_TYPE_COSTUME &&
      item->GetSubType() == CItemData::COSTUME_TYPE_WEAPON) {
    const DWORD weapon = player.GetItemIndex(SItemPos(INVENTORY, c_Equipment_Weapon));
    if (!items->GetItemDataPointer(weapon, &item)) {
      player.SetWeaponPower(0, 0, 0, 0, 0);
      return;
    }
  } else if (item->GetType() != CItemData::ITEM_TYPE_WEAPON) {
    player.SetWeaponPower(0, 0, 0, 0, 0);
    return;
  }
  player.SetWeaponPower(static_cast<DWORD>(item->GetValue(3)), static_cast<DWORD>(item->GetValue(4)),
                        static_cast<DWORD>(item->GetValue(1)), static_cast<DWORD>(item->GetValue(2)),
                        static_cast<DWORD>(item->GetValue(5)));
}

// The monster table's name of a race, when the table knows it.
bool GetMonsterTableName(DWORD race, std::string* name) {
  const char* tableName = nullptr;
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  if (!mobs || !mobs->GetName(race, &tableName)) return false;
  *name = tableName;
  return true;
}

}  // namespace

// ---- helpers the other families share ----

void CPythonNetworkStream::__GlobalPositionToLocalPosition(LONG& x, LONG& y) {
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
    background->GlobalPositionToLocalPosition(x, y);
}

void CPythonNetworkStream::__LocalPositionToGlobalPosition(LONG& x, LONG& y) {
  if (CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
    background->LocalPositionToGlobalPosition(x, y);
}

bool CPythonNetworkStream::__CanActMainInstance() {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* main = player ? player->NEW_GetMainActorPtr() : nullptr;
  return main && characters && characters->CanAct(main);
}

bool CPythonNetworkStream::__IsPlayerAttacking() {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* main = player ? player->NEW_GetMainActorPtr() : nullptr;
  return main && characters && characters->IsAttacking(main);
}

void CPythonNetworkStream::__ClearNetworkActorManager() {
  if (m_pkNetActorMgr) m_pkNetActorMgr->Destroy();
}

// ---- decoders ----

bool CPythonNetworkStream::__DecodeCharacterAppend(SNetworkActorData* actor, bool* show) {
  TPacketGCCharacterAdd packet;
  if (!m_kPacket.Read(&packet)) return false;
  LONG x = packet.x, y = packet.y;
  __GlobalPositionToLocalPosition(x, y);

  actor->m_bType = packet.bType;
  actor->m_dwVID = packet.dwVID;
  actor->m_dwStateFlags = packet.bStateFlag;
  actor->m_dwRace = packet.wRaceNum;
  actor->m_dwMovSpd = packet.bMovingSpeed;
  actor->m_dwAtkSpd = packet.bAttackSpeed;
  actor->m_fRot = packet.angle;
  actor->m_kAffectFlags.CopyWords(packet.dwAffectFlag[0], packet.dwAffectFlag[1]);
  actor->SetPosition(x, y);

  // Players and NPCs are shown with their additional information.
  if (packet.bType == TYPE_NPC || packet.bType == TYPE_PC) {
    gs_kPendingActor = *actor;
    *show = false;
    return true;
  }
  // Others take the monster table's name of the race (none when the table does not know it).
  GetMonsterTableName(actor->m_dwRace, &actor->m_stName);
  *show = true;
  return true;
}

bool CPythonNetworkStream::__DecodeCharacterAdditionalInfo(SNetworkActorData* actor, bool* show) {
  TPacketGCCharacterAdditionalInfo packet;
  if (!m_kPacket.Read(&packet)) return false;
  *show = false;
  if (IsHiddenRace(gs_kPendingActor.m_dwRace)) return true;
  if (packet.dwVID != gs_kPendingActor.m_dwVID) {
    const std::string name = NetFieldText(packet.name);
    TraceError("TPacketGCCharacterAdditionalInfo name=%s vid=%d race=%d Error",
               nerim::updater::Printable(name).c_str(), static_cast<int>(packet.dwVID),
               static_cast<int>(gs_kPendingActor.m_dwRace));
    return true;
  }

  *actor = gs_kPendingActor;
  actor->m_stName = NetFieldText(packet.name);
  actor->m_dwArmor = packet.awPart[CHR_EQUIPPART_ARMOR];
  actor->m_dwWeapon = packet.awPart[CHR_EQUIPPART_WEAPON];
  actor->m_dwHair = packet.awPart[CHR_EQUIPPART_HAIR];
  actor->m_dwAcce = packet.awPart[CHR_EQUIPPART_ACCE];
  actor->m_dwEmpireID = packet.bEmpire;
  actor->m_dwGuildID = packet.dwGuildID;
  actor->m_dwLevel = packet.dwLevel;
  actor->m_sAlignment = packet.sAlignment;
  std::memcpy(actor->m_alBattleInfo, packet.alBattleInfo, sizeof(actor->m_alBattleInfo));
  actor->m_byPKMode = packet.bPKMode;
  actor->m_dwMountVnum = packet.dwMountVnum;
  actor->m_dwArrow = packet.dwArrow;
  // An NPC's "@NPCNAME@" (its first one) or empty name takes the monster table's name; a name of its
  // own, or a race the table does not know, keeps the name as sent.
  std::string tableName;
  if (actor->m_bType == TYPE_NPC && GetMonsterTableName(actor->m_dwRace, &tableName)) {
    const size_t placeholder = actor->m_stName.find("@NPCNAME@");
    if (placeholder != std::string::npos) {
      actor->m_stName.replace(placeholder, sizeof("@NPCNAME@") - 1, tableName);
    } else if (actor->m_stName.empty()) {
      actor->m_stName = tableName;
    }
  }
  // The country code keeps all 3 bytes of its field.
  actor->m_stCountryFlag.assign(packet.country_flag,
                                NetFieldLength(packet.country_flag, sizeof(packet.country_flag)));
  *show = true;
  return true;
}

bool CPythonNetworkStream::__DecodeCharacterAppendNew(SNetworkActorData* actor, bool* show) {
  TraceError("TPacketGCCharacterAdd2 is packet that doesn't write.");
  TPacketGCCharacterAdd2 packet;
  if (!m_kPacket.Read(&packet)) return false;
  *show = false;
  if (IsHiddenRace(packet.wRaceNum)) return true;
  LONG x = packet.x, y = packet.y;
  __GlobalPositionToLocalPosition(x, y);

  actor->m_stName = NetFieldText(packet.name);
  actor->m_bType = packet.bType;
  actor->m_dwVID = packet.dwVID;
  actor->m_dwStateFlags = packet.bStateFlag;
  actor->m_dwEmpireID = packet.bEmpire;
  actor->m_dwRace = packet.wRaceNum;
  actor->m_dwMovSpd = packet.bMovingSpeed;
  actor->m_dwAtkSpd = packet.bAttackSpeed;
  actor->m_fRot = packet.angle;
  actor->SetPosition(x, y);
  actor->m_dwArmor = packet.awPart[CHR_EQUIPPART_ARMOR];
  actor->m_dwWeapon = packet.awPart[CHR_EQUIPPART_WEAPON];
  actor->m_dwHair = packet.awPart[CHR_EQUIPPART_HAIR];
  actor->m_dwAcce = packet.awPart[CHR_EQUIPPART_ACCE];
  actor->m_dwArrow = packet.dwArrow;
  actor->m_kAffectFlags.CopyWords(packet.dwAffectFlag[0], packet.dwAffectFlag[1]);
  actor->m_dwGuildID = packet.dwGuildID;
  actor->m_sAlignment = packet.sAlignment;
  std::memcpy(actor->m_alBattleInfo, packet.alBattleInfo, sizeof(actor->m_alBattleInfo));
  actor->m_byPKMode = packet.bPKMode;
  actor->m_dwMountVnum = packet.dwMountVnum;
  *show = true;
  return true;
}

bool CPythonNetworkStream::__DecodeCharacterUpdate(SNetworkUpdateActorData* update) {
  TPacketGCCharacterUpdate packet;
  if (!m_kPacket.Read(&packet)) return false;
  update->m_dwVID = packet.dwVID;
  update->m_dwGuildID = packet.dwGuildID;
  update->m_dwArmor = packet.awPart[CHR_EQUIPPART_ARMOR];
  update->m_dwWeapon = packet.awPart[CHR_EQUIPPART_WEAPON];
  update->m_dwHair = packet.awPart[CHR_EQUIPPART_HAIR];
  update->m_dwAcce = packet.awPart[CHR_EQUIPPART_ACCE];
  update->m_dwArrow = packet.dwArrow;
  update->m_dwMovSpd = packet.bMovingSpeed;
  update->m_dwAtkSpd = packet.bAttackSpeed;
  update->m_sAlignment = packet.sAlignment;
  std::memcpy(update->m_alBattleInfo, packet.alBattleInfo, sizeof(update->m_alBattleInfo));
  update->m_byPKMode = packet.bPKMode;
  update->m_dwMountVnum = packet.dwMountVnum;
  update->m_dwStateFlags = packet.bStateFlag;
  update->m_kAffectFlags.Clear();
  update->m_kAffectFlags.CopyWords(packet.dwAffectFlag[0], packet.dwAffectFlag[1]);
  return true;
}

bool CPythonNetworkStream::__DecodeCharacterMove(SNetworkMoveActorData* move) {
  TPacketGCMove packet;
  if (!m_kPacket.Read(&packet)) return false;
  LONG x = packet.lX, y = packet.lY;
  __GlobalPositionToLocalPosition(x, y);
  move->m_dwVID = packet.dwVID;
  move->m_dwTime = packet.dwTime;
  move->m_lPosX = x;
  move->m_lPosY = y;
  move->m_fRot = static_cast<float>(packet.bRot) * 5.0f;
  move->m_dwFunc = packet.bFunc;
  move->m_dwArg = packet.bArg;
  move->m_dwDuration = packet.dwDuration;
  return true;
}

bool CPythonNetworkStream::__DecodeCharacterDelete(DWORD* vid) {
  TPacketGCCharacterDelete packet;
  if (!m_kPacket.Read(&packet)) return false;
  *vid = packet.dwVID;
  return true;
}

bool CPythonNetworkStream::__DecodeOwnership(DWORD* ownerVID, DWORD* ownedVID) {
  TPacketGCOwnership packet;
  if (!m_kPacket.Read(&packet)) return false;
  *ownerVID = packet.dwOwnerVID;
  *ownedVID = packet.dwVictimVID;
  return true;
}

bool CPythonNetworkStream::__DecodeSyncPositionHead(int* count) {
  TPacketGCSyncPosition packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The framing read the same size, so it is the packet's: whole elements only, a remainder is
  // skipped with the packet.
  if (packet.wSize < sizeof(packet)) return false;
  *count = (packet.wSize - static_cast<int>(sizeof(packet))) /
           static_cast<int>(sizeof(TPacketGCSyncPositionElement));
  return true;
}

bool CPythonNetworkStream::__DecodeSyncPositionElement(TPacketGCSyncPositionElement* element) {
  if (!m_kPacket.Read(element)) return false;
  LONG x = element->lX, y = element->lY;
  __GlobalPositionToLocalPosition(x, y);
  element->lX = x;
  element->lY = y;
  return true;
}

bool CPythonNetworkStream::__DecodeBuffNPCUseSkill(SBuffNPCSkillUse* use) {
  TPacketGCBuffNPCUseSkill packet;
  if (!m_kPacket.Read(&packet)) return false;
  use->dwSkillIndex = packet.dwSkillIndex;
  use->dwVID = packet.dwVID;
  use->dwSkillLevel = packet.dwSkillLevel;
  if (packet.dwSkillLevel < 20) {
    use->iGrade = 0;
  } else if (packet.dwSkillLevel < 30) {
    use->iGrade = 1;
  } else if (packet.dwSkillLevel < 40) {
    use->iGrade = 2;
  } else {
    use->iGrade = 3;
  }
  return true;
}

// ---- handlers ----

bool CPythonNetworkStream::RecvCharacterAppendPacket() {
  SNetworkActorData actor;
  bool show = false;
  if (!__DecodeCharacterAppend(&actor, &show)) return false;
  if (show) __RecvCharacterAppendPacket(&actor);
  return true;
}

bool CPythonNetworkStream::RecvCharacterAdditionalInfo() {
  SNetworkActorData actor;
  bool show = false;
  if (!__DecodeCharacterAdditionalInfo(&actor, &show)) return false;
  if (show) __RecvCharacterAppendPacket(&actor);
  return true;
}

bool CPythonNetworkStream::RecvCharacterAppendPacketNew() {
  SNetworkActorData actor;
  bool show = false;
  if (!__DecodeCharacterAppendNew(&actor, &show)) return false;
  if (show) __RecvCharacterAppendPacket(&actor);
  return true;
}

void CPythonNetworkStream::__RecvCharacterAppendPacket(SNetworkActorData* actor) {
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (player && player->IsMainCharacterIndex(actor->m_dwVID)) {
    player->SetRace(actor->m_dwRace);
    __SetWeaponPower(*player, actor->m_dwWeapon);
    if (player->NEW_GetMainActorPtr()) {
      // In the world already: the world streams around where it is announced, the characters take
      // a frame, and the devil tower's first floor shows its name again.
      CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
      if (background)
        background->Update(static_cast<float>(actor->m_lCurX), static_cast<float>(actor->m_lCurY), 0.0f);
      if (IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton) characters->Update();
      if (background && background->GetWarpMapName() == "ravok2_map_deviltower1")
        __ShowMapName(actor->m_lCurX, actor->m_lCurY);
    } else {
      // Not in the world yet: the map's name is shown where it arrives.
      __ShowMapName(actor->m_lCurX, actor->m_lCurY);
    }
  }
  if (m_pkNetActorMgr) m_pkNetActorMgr->AppendActor(*actor);
  if (actor->m_dwVID == m_dwMainActorVID) {
    if (player) {
      player->SetTarget(0, 1, false);
      if (m_bComboSkillFlag) player->SetComboSkillFlag(1);
    }
    __SetGuildID(actor->m_dwGuildID);
  }
}

bool CPythonNetworkStream::RecvCharacterUpdatePacket() {
  SNetworkUpdateActorData update;
  if (!__DecodeCharacterUpdate(&update)) return false;
  __RecvCharacterUpdatePacket(&update);
  return true;
}

void CPythonNetworkStream::__RecvCharacterUpdatePacket(SNetworkUpdateActorData* update) {
  if (m_pkNetActorMgr) m_pkNetActorMgr->UpdateActor(*update);
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  if (!player) return;
  if (!player->IsMainCharacterIndex(update->m_dwVID)) {
    player->NotifyCharacterUpdate(update->m_dwVID);
    return;
  }
  __SetGuildID(update->m_dwGuildID);
  __SetWeaponPower(*player, update->m_dwWeapon);
  __RefreshStatus();
  __RefreshAlignmentWindow();
  __RefreshEquipmentWindow();
  __RefreshInventoryWindow();
  // The selected slot shows the current looks after a return to the select phase.
  if (m_dwSelectedCharacterIndex < PLAYER_PER_ACCOUNT) {
    TSimplePlayerInformation& slot = m_akSimplePlayerInfo[m_dwSelectedCharacterIndex];
    slot.wMainPart = update->m_dwArmor;
    slot.wHairPart = update->m_dwHair;
  }
}

bool CPythonNetworkStream::RecvCharacterDeletePacket() {
  DWORD vid = 0;
  if (!__DecodeCharacterDelete(&vid)) {
    TraceError("CPythonNetworkStream::RecvCharacterDeletePacket - Recv Error");
    return false;
  }
  if (m_pkNetActorMgr) m_pkNetActorMgr->RemoveActor(vid);
  __CallWindow(PHASE_WINDOW_GAME, "BINARY_PrivateShop_Disappear", "(i)", vid);
  return true;
}

bool CPythonNetworkStream::RecvCharacterMovePacket() {
  SNetworkMoveActorData move;
  if (!__DecodeCharacterMove(&move)) {
    Tracen("CPythonNetworkStream::RecvCharacterMovePacket - PACKET READ ERROR");
    return false;
  }
  if (m_pkNetActorMgr) m_pkNetActorMgr->MoveActor(move);
  return true;
}

bool CPythonNetworkStream::RecvOwnerShipPacket() {
  DWORD owner = 0, owned = 0;
  if (!__DecodeOwnership(&owner, &owned)) return false;
  if (m_pkNetActorMgr) m_pkNetActorMgr->SetActorOwner(owner, owned);
  return true;
}

bool CPythonNetworkStream::RecvSyncPositionPacket() {
  int count = 0;
  if (!__DecodeSyncPositionHead(&count)) return false;
  for (int i = 0; i < count; ++i) {
    TPacketGCSyncPositionElement element;
    if (!__DecodeSyncPositionElement(&element)) return false;
    if (m_pkNetActorMgr) m_pkNetActorMgr->SyncActor(element.dwVID, element.lX, element.lY);
  }
  return true;
}

bool CPythonNetworkStream::RecvBuffNPCUseSkill() {
  SBuffNPCSkillUse use;
  if (!__DecodeBuffNPCUseSkill(&use)) {
    TraceError("CPythonNetworkStream::RecvBuffNPCUseSkill - PACKET READ ERROR");
    return false;
  }
  // An unknown skill fails the packet; an NPC that is not here only skips the motion.
  IAbstractSkill* skills = IAbstractSkill::ms_singleton;
  IAbstractSkillData* skill = nullptr;
  if (!skills || !skills->GetSkillData(use.dwSkillIndex, &skill)) return false;
  IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton;
  CInstanceBase* instance = characters ? characters->GetInstancePtr(use.dwVID) : nullptr;
  const DWORD motion = skill->GetSkillMotionIndex(use.iGrade);
  if (instance && !characters->UseSkill(instance, use.dwSkillIndex, motion, 1, false))
    TraceError("CPythonPlayer::UseBuffNPCSkill(%d) - ERROR", use.dwSkillIndex);
  return true;
}
