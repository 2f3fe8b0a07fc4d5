// The Loading phase: the main character and its points arrive, the map is loaded around it, the
// client reports its version and the scripts enter the game with the machine identifier.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "EffectManager.h"
#include "FlyingManager.h"
#include "NerimPrintable.h"
#include "NerimTrace.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"

// The music state lives outside the stream object and keeps its value between loads. Only the two
// BGM packets write it: the plain and the empire packet leave the name and volume of an earlier
// load in place. An empty name means no music.
std::string gs_fieldMusic_fileName;
// Holds this starting value until a RecvMainCharacter4_BGM_VOL packet brings a finite one.
float gs_fieldMusic_volume = 0.02f;

namespace {

// Empty until the first MultiFarm_GetMachineID call, then kept for the rest of the run.
std::string s_stMachineID;
bool s_isMachineIDBuilt = false;

// Plain range checks, so the result depends neither on the locale nor on the sign of char, as
// isxdigit would.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Two 32-bit values from the system's random device; zeros when it cannot be read (the clock
// still varies the seed).
void ReadRandomDevice(uint32_t* first, uint32_t* second) {
  *first = 0;
  *second = 0;
  FILE* device = std::fopen("/dev/urandom", "rb");
  if (!device) return;
  uint32_t values[2] = {0, 0};
  // One item of eight bytes is asked for, so a short read counts as a failure and both outputs
  // stay zero rather than half filled.
  if (std::fread(values, sizeof(values), 1, device) == 1) {
    *first = values[0];
    *second = values[1];
  }
  std::fclose(device);
}

}  // namespace

// Fills name even when it returns false, so a caller can log the refused text but must then
// discard it. An empty name passes.
bool NetIsSafeDataFileName(const char* field, size_t size, std::string* name) {
  *name = NetFieldText(field, size);
  const std::string& text = *name;
  if (text.empty()) return true;
  if (text[0] == '/' || text[0] == '\\') return false;
  // Refuses "C:music.mp3" as well as "C:\music.mp3", since a drive prefix without a slash also
  // leaves the data directory.
  if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') return false;
  // Every component between separators; ".." alone is the parent.
  size_t begin = 0;
  // For "bgm/.." the first pass compares "bgm" (0 to 3), the second starts at 4 and finds "..", so
  // the name is refused. A name such as "a..b" passes because only whole components are compared.
  // With a trailing separator, begin equals the size, which compare accepts as an empty component;
  // the next step goes past the size and ends the loop.
  while (begin <= text.size()) {
    size_t end = text.find_first_of("/\\", begin);
    if (end == std::string::npos) end = text.size();
    if (text.compare(begin, end - begin, "..") == 0) return false;
    begin = end + 1;
  }
  return true;
}

// Accepts exactly what MultiFarm_BuildMachineID writes: "PC-" plus 32 hex digits, 3 + 32 = 35
// characters. Lower-case digits pass too, although the builder prints upper case.
bool MultiFarm_IsMachineID(const char* text, size_t length) {
  if (length != 35 || std::strncmp(text, "PC-", 3) != 0) return false;
  for (size_t i = 3; i < length; ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  return true;
}

// Reuses the identifier stored in the registry when it is well formed; otherwise makes a new one
// and stores it. If storing fails, the new identifier still serves this run, but the next run
// finds nothing to reuse.
void MultiFarm_BuildMachineID() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Korrindal", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char stored[64] = {};
    DWORD type = 0;
    // A registry string may come without its terminator, so the last byte of the buffer is held
    // back for one. A value longer than 63 bytes makes the query fail and leads to a new
    // identifier.
    DWORD size = sizeof(stored) - 1;
    const bool read = RegQueryValueExA(key, "DeviceId", nullptr, &type, reinterpret_cast<LPBYTE>(stored),
                                       &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    stored[sizeof(stored) - 1] = '\0';
    if (read && type == REG_SZ && MultiFarm_IsMachineID(stored, std::strlen(stored))) {
      s_stMachineID = stored;
      return;
    }
  }

  uint32_t first = 0;
  uint32_t second = 0;
  ReadRandomDevice(&first, &second);
  // The two device values form one 64-bit number, first in the upper half: 1 and 2 give
  // 0x0000000100000002. The tick count is then mixed in by XOR.
  const uint64_t seed = GetTickCount64() ^ ((static_cast<uint64_t>(first) << 32) | second);
  std::mt19937_64 generator(seed);
  const unsigned long long high = generator();
  const unsigned long long low = generator();
  char text[64];
  // The zero padding keeps each half at 16 digits. Without it a small value would shorten the
  // text, and MultiFarm_IsMachineID would refuse it on the next start.
  std::snprintf(text, sizeof(text), "PC-%016llX%016llX", high, low);
  s_stMachineID = text;

  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Korrindal", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    // The size of a REG_SZ value counts the terminator, so 36 bytes are written for 35 characters.
    RegSetValueExA(key, "DeviceId", 0, REG_SZ, reinterpret_cast<const BYTE*>(s_stMachineID.c_str()),
                   static_cast<DWORD>(s_stMachineID.size() + 1));
    RegCloseKey(key);
  }
}

// Builds on first use, so the registry is consulted once per run. The reference stays valid
// because the string is static.
const std::string& MultiFarm_GetMachineID() {
  if (!s_isMachineIDBuilt) {
    MultiFarm_BuildMachineID();
    s_isMachineIDBuilt = true;
  }
  return s_stMachineID;
}

// ---- the phase ----

void CPythonNetworkStream::SetLoadingPhase() {
  __SwitchPhase("Loading", "## Network - Loading Phase ##", &CPythonNetworkStream::LoadingPhase, nullptr);
  // Emptied on entering the phase, before the packets handled by LoadingPhase fill the player
  // again.
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) player->Clear();
  if (CFlyingManager* flying = CFlyingManager::ms_singleton) flying->DeleteAllInstances();
  if (CEffectManager* effects = CEffectManager::ms_singleton) effects->DeleteAllInstances();
  __DirectEnterMode_Initialize();
}

// Handles one packet per call, except in the default case. A handler that returns false has its
// header reported through RecvErrorPacket, and the packet is still ended afterwards.
void CPythonNetworkStream::LoadingPhase() {
  BYTE header;
  if (!CheckPacket(&header)) return;
  bool ok = true;
  switch (header) {
    case HEADER_GC_MAIN_CHARACTER:
      ok = RecvMainCharacter();
      break;
    case HEADER_GC_MAIN_CHARACTER2_EMPIRE:
      ok = RecvMainCharacter2_EMPIRE();
      break;
    case HEADER_GC_MAIN_CHARACTER3_BGM:
      ok = RecvMainCharacter3_BGM();
      break;
    case HEADER_GC_MAIN_CHARACTER4_BGM_VOL:
      ok = RecvMainCharacter4_BGM_VOL();
      break;
    case HEADER_GC_PLAYER_POINTS:
      ok = __RecvPlayerPoints();
      break;
    // The point change is the Game phase's handler, whichever family builds it.
    case HEADER_GC_CHARACTER_POINT_CHANGE:
      ok = __DispatchGamePacket(header);
      break;
    case HEADER_GC_CHARACTER_UPDATE:
      ok = RecvCharacterUpdatePacket();
      break;
    case HEADER_GC_ITEM_SET:
      ok = RecvItemSetPacket();
      break;
    case HEADER_GC_QUICKSLOT_ADD:
      ok = RecvQuickSlotAddPacket();
      break;
    case HEADER_GC_PING:
      ok = RecvPingPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_KEYS:
      RecvHybridCryptKeyPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_SDB:
      RecvHybridCryptSDBPacket();
      break;
    case HEADER_GC_PHASE:
      ok = RecvPhasePacket();
      break;
    default:
      // The Game dispatcher frames this packet again and, outside the Game phase, drains every
      // complete packet that waits.
      m_kPacket.End();
      GamePhase();
      // Returns past __EndPacket because this packet was already ended before GamePhase took over
      // the framing.
      return;
  }
  if (!ok) RecvErrorPacket(header);
  __EndPacket();
}

// ---- the main character ----

void CPythonNetworkStream::__RecvMainCharacterCommon(DWORD vid, DWORD race, const char* name, size_t nameSize,
                                                     LONG x, LONG y, DWORD empire, DWORD skillGroup) {
  // The four main character packets all end here. The identity is stored before the background
  // loads, and the version is sent only after that load returns.
  m_dwMainActorVID = vid;
  m_dwMainActorRace = race;
  m_dwMainActorEmpire = empire;
  m_dwMainActorSkillGroup = skillGroup;
  if (m_pkNetActorMgr) m_pkNetActorMgr->SetMainActorVID(vid);
  if (IAbstractPlayer* player = IAbstractPlayer::ms_singleton) {
    player->SetName(NetFieldText(name, nameSize).c_str());
    player->SetMainCharacterIndex(vid);
  }
  // The world around the position, the skills, and the start-game flag.
  if (CPythonLoading* loading = CPythonLoading::ms_singleton) loading->LoadBackground(x, y);
  SendClientVersionPacket();
}

bool CPythonNetworkStream::RecvMainCharacter() {
  TPacketGCMainCharacter packet;
  if (!m_kPacket.Read(&packet)) return false;
  // This packet carries no empire, so 0 is stored for it.
  __RecvMainCharacterCommon(packet.dwVID, packet.wRaceNum, packet.szName, sizeof(packet.szName), packet.lX,
                            packet.lY, 0, packet.bySkillGroup);
  return true;
}

bool CPythonNetworkStream::RecvMainCharacter2_EMPIRE() {
  TPacketGCMainCharacter2_EMPIRE packet;
  if (!m_kPacket.Read(&packet)) return false;
  __RecvMainCharacterCommon(packet.dwVID, packet.wRaceNum, packet.szName, sizeof(packet.szName), packet.lX,
                            packet.lY, packet.byEmpire, packet.bySkillGroup);
  return true;
}

namespace {

// The server's music name becomes a file the scripts play: one that could reach outside the data
// is dropped (no music) before anything looks it up.
void SetFieldMusicFileName(const char* field, size_t size) {
  if (!NetIsSafeDataFileName(field, size, &gs_fieldMusic_fileName)) {
    TraceError("Field music name \"%s\" refused: not a path inside the data",
               nerim::updater::Printable(gs_fieldMusic_fileName).c_str());
    // The check has already written the refused name into the global, so it is cleared here, after
    // the trace has used it.
    gs_fieldMusic_fileName.clear();
  }
}

}  // namespace

bool CPythonNetworkStream::RecvMainCharacter3_BGM() {
  TPacketGCMainCharacter3_BGM packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Set before the common part, so the new name is in place by the time the background loads.
  SetFieldMusicFileName(packet.szBGMName, sizeof(packet.szBGMName));
  __RecvMainCharacterCommon(packet.dwVID, packet.wRaceNum, packet.szName, sizeof(packet.szName), packet.lX,
                            packet.lY, packet.byEmpire, packet.bySkillGroup);
  return true;
}

bool CPythonNetworkStream::RecvMainCharacter4_BGM_VOL() {
  TPacketGCMainCharacter4_BGM_VOL packet;
  if (!m_kPacket.Read(&packet)) return false;
  SetFieldMusicFileName(packet.szBGMName, sizeof(packet.szBGMName));
  // The mixer takes a finite volume only: another keeps the one before.
  if (std::isfinite(packet.fBGMVol)) {
    gs_fieldMusic_volume = packet.fBGMVol;
  } else {
    TraceError("Field music volume %f refused: not a finite number", static_cast<double>(packet.fBGMVol));
  }
  __RecvMainCharacterCommon(packet.dwVID, packet.wRaceNum, packet.szName, sizeof(packet.szName), packet.lX,
                            packet.lY, packet.byEmpire, packet.bySkillGroup);
  return true;
}

std::string CPythonNetworkStream::GetFieldMusicFileName() const {
  return gs_fieldMusic_fileName;
}

float CPythonNetworkStream::GetFieldMusicVolume() const {
  return gs_fieldMusic_volume;
}

// ---- points ----

bool CPythonNetworkStream::__RecvPlayerPoints() {
  TPacketGCPoints packet;
  if (!m_kPacket.Read(&packet)) return false;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  // With a selected index outside the account's slots there is no slot to update, but the player
  // still receives every point.
  TSimplePlayerInformation* slot = m_dwSelectedCharacterIndex < PLAYER_PER_ACCOUNT
                                       ? &m_akSimplePlayerInfo[m_dwSelectedCharacterIndex]
                                       : nullptr;
  for (DWORD type = 0; type < POINT_MAX_NUM; ++type) {
    const int64_t value = packet.points[type];
    if (player) player->SetStatus(type, value);
    if (!slot) continue;
    // The player gets the full 64-bit value, the slot only its lowest byte: 300 (0x12C) would be
    // kept as 44 (0x2C).
    const BYTE low = static_cast<BYTE>(value & 0xff);
    switch (type) {
      case POINT_LEVEL:
        slot->byLevel = low;
        break;
      case POINT_ST:
        slot->byST = low;
        break;
      case POINT_HT:
        slot->byHT = low;
        break;
      case POINT_DX:
        slot->byDX = low;
        break;
      case POINT_IQ:
        slot->byIQ = low;
        break;
      default:
        break;
    }
  }
  // Called once after the loop, so the window refreshes from the complete set of points.
  __CallWindow(PHASE_WINDOW_GAME, "RefreshStatus", "()");
  return true;
}

// ---- entering the game ----

bool CPythonNetworkStream::SendEnterGame() {
  // The machine identifier goes out before the enter request. If either send fails, the method
  // returns false without reaching __SendInternalBuffer.
  const std::string& machineID = MultiFarm_GetMachineID();
  if (!machineID.empty()) {
    TPacketCGMachineID packet;
    packet.header = HEADER_CG_MACHINE_ID;
    NetCopyText(packet.machineID, sizeof(packet.machineID), machineID.c_str(), sizeof(packet.machineID) - 1);
    if (!__SendRecord(packet)) {
      Tracen("Send MachineIDPacket");
      return false;
    }
  }
  const BYTE enter = HEADER_CG_ENTERGAME;
  // The enter request is nothing but its header byte.
  if (!Send(1, &enter)) {
    Tracen("Send EnterFrontGamePacket");
    return false;
  }
  __SendInternalBuffer();
  return true;
}
