// The Select phase: the account's character slots (the login success of the Login phase fills them
// too), creating, deleting and renaming characters, and the requests of character selection.
#include <cstdio>
#include <cstring>

#include "AbstractBadgeNotification.h"
#include "AbstractGuild.h"
#include "LocaleService.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"

namespace {

// Only a to z are raised: the locale code is ASCII whatever the process's locale.
char AsciiUpper(char c) {
  // 'd' (100) becomes 100 - 97 + 65 = 68, which is 'D'; capitals, digits, the terminating zero and
  // bytes above 0x7F come back unchanged.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// ---- the phase ----

void CPythonNetworkStream::SetSelectPhase() {
  // From here the game thread reads what the loading thread registered, and keeps the player races'
  // animations loaded.
  if (CPythonLoading* loading = CPythonLoading::ms_singleton) {
    // The join has to come before the pinning and the registration below: until it returns, the
    // loading thread may still be at work on the same data.
    loading->JoinThreadLoading();
    loading->PinCachedMotions();
  }
  // A static call outside the check above, so the locale names are registered even when there is
  // no CPythonLoading object.
  CPythonLoading::RegisterLocaleNames();
  if (IAbstractBadgeNotification* badge = IAbstractBadgeNotification::ms_singleton) badge->Reset();
  __SwitchPhase("Select", "## Network - Select Phase ##", &CPythonNetworkStream::SelectPhase, nullptr);
  // The direct enter is tested first and wins over the empire: a character on its way to another
  // server goes straight on to a map. Without it, an account that has an empire gets its character
  // list, and one that has none must choose an empire first.
  if (__DirectEnterMode_IsSet()) {
    // A warp to another server keeps the shown map: the warp phase; otherwise the loading one.
    CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
    // A missing background counts as a map that is not ready and leads to the loading phase.
    __CallHandler(background && background->IsMapReady() ? "SetWarpPhase" : "SetLoadingPhase", "()");
  } else if (IsSelectedEmpire()) {
    __CallHandler("SetSelectCharacterPhase", "()");
  } else {
    __CallHandler("SetSelectEmpirePhase", "()");
  }
}

// Handles at most one packet per call. CheckPacket gives the header or ends the call; the reader
// chosen by the header takes the packet and returns false when it could not be read. Such a
// failure goes to RecvErrorPacket, and __EndPacket closes the packet whether or not it was read
// well.
void CPythonNetworkStream::SelectPhase() {
  BYTE header;
  if (!CheckPacket(&header)) return;
  bool ok = true;
  switch (header) {
    case HEADER_GC_LOGIN_SUCCESS3:
      ok = __RecvLoginSuccessPacket<PLAYER_PER_ACCOUNT3>();
      break;
    case HEADER_GC_LOGIN_SUCCESS4:
      ok = __RecvLoginSuccessPacket<PLAYER_PER_ACCOUNT4>();
      break;
    case HEADER_GC_CHARACTER_CREATE_SUCCESS:
      ok = __RecvPlayerCreateSuccessPacket();
      break;
    case HEADER_GC_CHARACTER_CREATE_FAILURE:
      ok = __RecvPlayerCreateFailurePacket();
      break;
    case HEADER_GC_CHARACTER_DELETE_SUCCESS:
      ok = __RecvPlayerDestroySuccessPacket();
      break;
    case HEADER_GC_CHARACTER_DELETE_WRONG_SOCIAL_ID:
      ok = __RecvPlayerDestroyFailurePacket();
      break;
    // Point changes are thrown away in this phase, and the result of skipping them is not looked
    // at.
    case HEADER_GC_CHARACTER_POINT_CHANGE:
      __RecvPointChangeInSelectPhase();
      break;
    case HEADER_GC_PING:
      ok = RecvPingPacket();
      break;
    case HEADER_GC_EMPIRE:
      ok = __RecvEmpirePacket();
      break;
    // The key and handshake readers pass no result to this switch, so ok stays true after them.
    case HEADER_GC_HYBRIDCRYPT_KEYS:
      RecvHybridCryptKeyPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_SDB:
      RecvHybridCryptSDBPacket();
      break;
    case HEADER_GC_HANDSHAKE_OK:
      RecvHandshakeOKPacket();
      break;
    case HEADER_GC_HANDSHAKE:
      RecvHandshakePacket();
      break;
    case HEADER_GC_PHASE:
      ok = RecvPhasePacket();
      break;
    case HEADER_GC_CHANGE_NAME:
      ok = __RecvChangeName();
      break;
    // Stricter than the Login phase, which hands headers it does not list to RecvDefaultPacket:
    // here a header without a case is an error.
    default:
      ok = false;
      break;
  }
  if (!ok) RecvErrorPacket(header);
  __EndPacket();
}

// ---- packets of this phase ----

template <int N>
bool CPythonNetworkStream::__RecvLoginSuccessPacket() {
  // N selects the packet's layout, that is, how many character slots it carries. The header must
  // match it, since Read takes the size of this very struct.
  TPacketGCLoginSuccess<N> packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Only the first N slots are overwritten; a slot from N up keeps what it held. The Login phase
  // empties them all as it begins, unless a direct enter is set.
  for (int i = 0; i < N; ++i) {
    m_akSimplePlayerInfo[i] = packet.players[i];
    m_adwGuildID[i] = packet.guild_id[i];
    m_astrGuildName[i] = NetFieldText(packet.guild_name[i]);
  }
  m_dwMarkHandle = packet.handle;
  m_dwMarkRandomKey = packet.random_key;
  // During a direct enter the slots are filled silently: the player is on the way to a map, not at
  // the character list.
  if (!__DirectEnterMode_IsSet()) __CallWindow(PHASE_WINDOW_SELECT, "Refresh", "()");
  return true;
}

// The Login phase takes both forms too.
template bool CPythonNetworkStream::__RecvLoginSuccessPacket<PLAYER_PER_ACCOUNT3>();
// The template's body is in this file alone, so the Login phase links against these two
// instantiations; a further slot count would need its own line here.
template bool CPythonNetworkStream::__RecvLoginSuccessPacket<PLAYER_PER_ACCOUNT4>();

// Puts the new character the server describes into its slot, then tells the create window. The
// slot data is written first, so that the window's handler already finds it.
bool CPythonNetworkStream::__RecvPlayerCreateSuccessPacket() {
  TPacketGCPlayerCreateSuccess packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The slot comes from the server and indexes an array, so it is checked first. A slot out of
  // range is traced but returns true: the packet itself was read whole, and false would report it
  // as a broken one.
  if (packet.bAccountCharacterSlot >= PLAYER_PER_ACCOUNT) {
    TraceError(
        "CPythonNetworkStream::RecvPlayerCreateSuccessPacket - OUT OF RANGE SLOT(%d) > "
        "PLATER_PER_ACCOUNT(%d)",
        packet.bAccountCharacterSlot, PLAYER_PER_ACCOUNT);
    return true;
  }
  // Only the character's own data is replaced. The slot's guild id and name stay as they are,
  // which relies on a delete having emptied them.
  m_akSimplePlayerInfo[packet.bAccountCharacterSlot] = packet.kSimplePlayerInfomation;
  __CallWindow(PHASE_WINDOW_CREATE, "OnCreateSuccess", "()");
  return true;
}

// Both windows hear of the failure, each with the server's reason code.
bool CPythonNetworkStream::__RecvPlayerCreateFailurePacket() {
  TPacketGCCreateFailure packet;
  if (!m_kPacket.Read(&packet)) return false;
  __CallWindow(PHASE_WINDOW_CREATE, "OnCreateFailure", "(i)", static_cast<int>(packet.bType));
  __CallWindow(PHASE_WINDOW_SELECT, "OnCreateFailure", "(i)", static_cast<int>(packet.bType));
  return true;
}

bool CPythonNetworkStream::__RecvPlayerDestroySuccessPacket() {
  TPacketGCDestroyCharacterSuccess packet;
  if (!m_kPacket.Read(&packet)) return false;
  if (packet.account_index >= PLAYER_PER_ACCOUNT) {
    // Like a created character for a slot that does not exist: nothing to delete.
    TraceError(
        "CPythonNetworkStream::RecvPlayerDestroySuccessPacket - OUT OF RANGE SLOT(%d) > "
        "PLATER_PER_ACCOUNT(%d)",
        packet.account_index, PLAYER_PER_ACCOUNT);
    return true;
  }
  // Slot data, guild id and guild name live in three parallel arrays and have to be emptied
  // together, or the next character in this slot would show the old guild.
  std::memset(&m_akSimplePlayerInfo[packet.account_index], 0, sizeof(TSimplePlayerInformation));
  m_adwGuildID[packet.account_index] = 0;
  m_astrGuildName[packet.account_index].clear();
  __CallWindow(PHASE_WINDOW_SELECT, "OnDeleteSuccess", "(i)", static_cast<int>(packet.account_index));
  return true;
}

// Nothing in the packet is looked at: one byte is skipped, and the window is told without a
// reason.
bool CPythonNetworkStream::__RecvPlayerDestroyFailurePacket() {
  if (!m_kPacket.Skip(1)) return false;
  __CallWindow(PHASE_WINDOW_SELECT, "OnDeleteFailure", "()");
  return true;
}

// Skips as many bytes as GetTotal gives, so that the points do not get read as the next packet.
bool CPythonNetworkStream::__RecvPointChangeInSelectPhase() {
  return m_kPacket.Skip(m_kPacket.GetTotal());
}

// Finds the renamed character by its id, not by a slot number, clears its rename flag, stores the
// new name and reports the slot and name to the select window. Only the first match is handled.
bool CPythonNetworkStream::__RecvChangeName() {
  TPacketGCChangeName packet;
  if (!m_kPacket.Read(&packet)) return false;
  for (int i = 0; i < PLAYER_PER_ACCOUNT; ++i) {
    TSimplePlayerInformation& info = m_akSimplePlayerInfo[i];
    if (info.dwID != packet.pid) continue;
    info.bChangeName = 0;
    NetCopyText(info.szName, sizeof(info.szName), packet.name, CHARACTER_NAME_MAX_LEN);
    // The window gets the stored copy, so it shows the name as cut to the field's length.
    __CallWindow(PHASE_WINDOW_SELECT, "OnChangeName", "(is)", i, info.szName);
    return true;
  }
  // No slot has this id, so the select window is told through its create failure handler, with a
  // fixed code.
  __CallWindow(PHASE_WINDOW_SELECT, "OnCreateFailure", "(i)", 100);
  return true;
}

// ---- slot data ----

void CPythonNetworkStream::__SetGuildID(DWORD guildID) {
  // An unchanged id ends here, so the guild name is looked up only when the id changes.
  if (m_dwGuildID == guildID) return;
  m_dwGuildID = guildID;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  const char* name = player ? player->GetName() : nullptr;
  // Without a player or a name the new m_dwGuildID stands, but no character slot can be matched to
  // it.
  if (!name) return;
  for (int i = 0; i < PLAYER_PER_ACCOUNT; ++i) {
    // The slot is found by the main character's name, comparing at most CHARACTER_NAME_MAX_LEN
    // characters. The loop does not stop at a match.
    if (std::strncmp(m_akSimplePlayerInfo[i].szName, name, CHARACTER_NAME_MAX_LEN) != 0) continue;
    m_adwGuildID[i] = guildID;
    IAbstractGuild* guild = IAbstractGuild::ms_singleton;
    // When the guild's name cannot be had, the old one is emptied instead of being left beside the
    // new id.
    if (!guild || !guild->GetGuildName(guildID, &m_astrGuildName[i])) m_astrGuildName[i].clear();
  }
}

// The plain slot records can be zeroed as bytes; the guild names are std::string objects and have
// to be cleared one by one.
void CPythonNetworkStream::__ClearSelectCharacterData() {
  std::memset(m_akSimplePlayerInfo, 0, sizeof(m_akSimplePlayerInfo));
  for (int i = 0; i < PLAYER_PER_ACCOUNT; ++i) {
    m_adwGuildID[i] = 0;
    m_astrGuildName[i].clear();
  }
}

// Reads one number of a character slot for the type asked. A slot out of range and an unknown type
// both give 0, so a caller cannot tell them from a stored 0. The slot is unsigned, so the one
// comparison also stops a negative number converted to it.
unsigned CPythonNetworkStream::GetAccountCharacterSlotDatau(unsigned slot, unsigned type) const {
  if (slot >= PLAYER_PER_ACCOUNT) return 0;
  const TSimplePlayerInformation& info = m_akSimplePlayerInfo[slot];
  switch (type) {
    case ACCOUNT_CHARACTER_SLOT_ID:
      return info.dwID;
    case ACCOUNT_CHARACTER_SLOT_RACE:
      return info.byJob;
    case ACCOUNT_CHARACTER_SLOT_LEVEL:
      return info.byLevel;
    case ACCOUNT_CHARACTER_SLOT_STR:
      return info.byST;
    case ACCOUNT_CHARACTER_SLOT_DEX:
      return info.byDX;
    case ACCOUNT_CHARACTER_SLOT_HTH:
      return info.byHT;
    case ACCOUNT_CHARACTER_SLOT_INT:
      return info.byIQ;
    case ACCOUNT_CHARACTER_SLOT_PLAYTIME:
      return info.dwPlayMinutes;
    case ACCOUNT_CHARACTER_SLOT_FORM:
      return info.wMainPart;
    case ACCOUNT_CHARACTER_SLOT_PORT:
      return info.wPort;
    case ACCOUNT_CHARACTER_SLOT_GUILD_ID:
      return m_adwGuildID[slot];
    case ACCOUNT_CHARACTER_SLOT_CHANGE_NAME_FLAG:
      return info.bChangeName;
    case ACCOUNT_CHARACTER_SLOT_HAIR:
      return info.wHairPart;
    case ACCOUNT_CHARACTER_SLOT_ACCE:
      return info.dwAccePart;
    default:
      return 0;
  }
}

// The text counterpart of GetAccountCharacterSlotDatau; an unknown slot or type gives an empty
// string. The result is a copy, so it outlives later changes to the slot.
std::string CPythonNetworkStream::GetAccountCharacterSlotDataz(unsigned slot, unsigned type) const {
  if (slot >= PLAYER_PER_ACCOUNT) return "";
  const TSimplePlayerInformation& info = m_akSimplePlayerInfo[slot];
  switch (type) {
    case ACCOUNT_CHARACTER_SLOT_NAME:
      return NetFieldText(info.szName);
    case ACCOUNT_CHARACTER_SLOT_GUILD_NAME:
      return m_astrGuildName[slot];
    case ACCOUNT_CHARACTER_SLOT_ADDR: {
      const DWORD ip = info.lAddr;
      char text[16];
      std::snprintf(text, sizeof(text), "%d.%d.%d.%d", static_cast<int>(ip & 0xff),
                    static_cast<int>((ip >> 8) & 0xff), static_cast<int>((ip >> 16) & 0xff),
                    static_cast<int>((ip >> 24) & 0xff));
      return text;
    }
    default:
      return "";
  }
}

// ---- requests ----

bool CPythonNetworkStream::SendSelectEmpirePacket(DWORD empire) {
  TPacketCGEmpire packet;
  packet.bHeader = HEADER_CG_EMPIRE;
  packet.bEmpire = static_cast<BYTE>(empire);
  if (!Send(sizeof(packet), &packet)) {
    Tracen("SendSelectEmpirePacket - Error");
    return false;
  }
  // The empire is taken over only once the request is queued; after a failed Send the old one
  // stands.
  SetEmpireID(empire);
  return SendSequence();
}

// Asks to play the character in this slot and sends the locale's first two letters along, raised
// to capitals: "de" goes out as 'D', 'E', 0.
bool CPythonNetworkStream::SendSelectCharacterPacket(BYTE slot) {
  TPacketCGPlayerSelect packet;
  packet.header = HEADER_CG_CHARACTER_SELECT;
  packet.player_index = slot;
  const char* locale = LocaleService_GetLocaleName();
  if (!locale) locale = "";
  packet.locale[0] = AsciiUpper(locale[0]);
  // The second letter is read only if there is a first one; with an empty name, locale[1] would
  // lie beyond its end.
  packet.locale[1] = locale[0] ? AsciiUpper(locale[1]) : 0;
  packet.locale[2] = 0;
  if (!Send(sizeof(packet), &packet)) {
    Tracen("SendSelectCharacterPacket - Error");
    return false;
  }
  // The chosen character is the one played: its points, looks and a warp's direct enter follow it.
  if (slot < PLAYER_PER_ACCOUNT) m_dwSelectedCharacterIndex = slot;
  return SendSequence();
}

// The four stats go out as CON, INT, STR and DEX, in that order, so callers must pass them that
// way round. A name longer than CHARACTER_NAME_MAX_LEN is a matter for NetCopyText, which gets
// that limit.
bool CPythonNetworkStream::SendCreateCharacterPacket(BYTE slot, const char* name, WORD race, BYTE shape,
                                                     BYTE stat1, BYTE stat2, BYTE stat3, BYTE stat4) {
  TPacketCGCreateCharacter packet;
  packet.header = HEADER_CG_CHARACTER_CREATE;
  packet.index = slot;
  NetCopyText(packet.name, sizeof(packet.name), name, CHARACTER_NAME_MAX_LEN);
  packet.job = race;
  packet.shape = shape;
  packet.CON = stat1;
  packet.INT = stat2;
  packet.STR = stat3;
  packet.DEX = stat4;
  if (!Send(sizeof(packet), &packet)) {
    Tracen("Failed to SendCreateCharacterPacket");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendDestroyCharacterPacket(BYTE slot, const char* privateCode) {
  TPacketCGDestroyCharacter packet;
  packet.header = HEADER_CG_CHARACTER_DELETE;
  packet.index = slot;
  NetCopyText(packet.szPrivateCode, sizeof(packet.szPrivateCode), privateCode, PRIVATE_CODE_LENGTH - 1);
  const bool queued = Send(sizeof(packet), &packet);
  // The packet on the stack holds the private code, so it is wiped before the result is looked at,
  // on success and failure alike. explicit_bzero is used because a plain memset before the end of
  // a variable's life may be optimised away.
  explicit_bzero(&packet, sizeof(packet));
  if (!queued) {
    Tracen("SendDestroyCharacterPacket");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendChangeNamePacket(BYTE slot, const char* name) {
  TPacketCGChangeName packet;
  packet.header = HEADER_CG_CHANGE_NAME;
  packet.index = slot;
  NetCopyText(packet.name, sizeof(packet.name), name, CHARACTER_NAME_MAX_LEN);
  if (!Send(sizeof(packet), &packet)) {
    Tracen("Failed to SendChangeNamePacket");
    return false;
  }
  return SendSequence();
}
