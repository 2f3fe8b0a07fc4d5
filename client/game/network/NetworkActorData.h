#pragma once

// The records the game connection makes of the server's actor packets and hands to the registry of
// announced actors: an actor's whole description, an update of its looks and state, and a move.
// Positions are local (relative to the loaded map).

#include <windows.h>

#include <cstdint>
#include <string>

// The 64 affect flags of a character, bit n in byte n / 8 at bit n mod 8. Eight bytes without
// alignment, so the record may sit at any offset of another. Guild walls carry a position in them
// instead (ConvertToPosition).
class CAffectFlagContainer {
 public:
  enum { BIT_SIZE = 64, BYTE_SIZE = 8 };

  void Clear();
  // Positions from 64 on are traced and change nothing.
  void Set(UINT pos, bool isSet);
  // Positions from 64 on are traced and read as clear.
  bool IsSet(UINT pos) const;
  // byteCount x 8 bits from the bytes at source into bits pos, pos + 1, ..., least significant bit of
  // each byte first; bits that would land from 64 on are traced and skipped.
  void CopyData(UINT pos, UINT byteCount, const void* source);
  void CopyInstance(const CAffectFlagContainer& other);
  // Bits 0-31 as x, 32-63 as y.
  void ConvertToPosition(unsigned* x, unsigned* y) const;
  // Flags 0-31 from low, 32-63 from high.
  void CopyWords(DWORD low, DWORD high);
  uint64_t GetBits() const;
  bool operator==(const CAffectFlagContainer& other) const;

 private:
  BYTE m_aElement[BYTE_SIZE] = {};
};
static_assert(sizeof(CAffectFlagContainer) == 8 && alignof(CAffectFlagContainer) == 1);

struct SNetworkActorData {
  std::string m_stName;
  std::string m_stCountryFlag;

  CAffectFlagContainer m_kAffectFlags;

  BYTE m_bType = 0;
  DWORD m_dwVID = 0;
  DWORD m_dwStateFlags = 0;
  DWORD m_dwEmpireID = 0;
  DWORD m_dwRace = 0;
  DWORD m_dwMovSpd = 0;
  DWORD m_dwAtkSpd = 0;
  float m_fRot = 0.0f;
  LONG m_lCurX = 0;
  LONG m_lCurY = 0;
  LONG m_lSrcX = 0;
  LONG m_lSrcY = 0;
  LONG m_lDstX = 0;
  LONG m_lDstY = 0;
  // The last move: the server's time stamp, the engine time (ELTimer_GetMSec) it arrived and its
  // length in milliseconds; the registry moves the current position along it.
  DWORD m_dwMoveServerTime = 0;
  DWORD m_dwMoveStartTime = 0;
  DWORD m_dwMoveDuration = 0;

  DWORD m_dwArmor = 0;
  DWORD m_dwWeapon = 0;
  DWORD m_dwHair = 0;
  DWORD m_dwAcce = 0;
  DWORD m_dwArrow = 0;

  DWORD m_dwOwnerVID = 0;

  int32_t m_sAlignment = 0;
  int32_t m_alBattleInfo[5] = {0, 0, 0, 0, 0};
  BYTE m_byPKMode = 0;
  DWORD m_dwMountVnum = 0;

  DWORD m_dwGuildID = 0;
  DWORD m_dwLevel = 0;

  // Current, source and destination at one point.
  void SetPosition(LONG x, LONG y) {
    m_lCurX = m_lSrcX = m_lDstX = x;
    m_lCurY = m_lSrcY = m_lDstY = y;
  }
};

struct SNetworkUpdateActorData {
  DWORD m_dwVID = 0;
  DWORD m_dwGuildID = 0;
  DWORD m_dwArmor = 0;
  DWORD m_dwWeapon = 0;
  DWORD m_dwHair = 0;
  DWORD m_dwAcce = 0;
  DWORD m_dwArrow = 0;
  DWORD m_dwMovSpd = 0;
  DWORD m_dwAtkSpd = 0;
  int32_t m_sAlignment = 0;
  int32_t m_alBattleInfo[5] = {0, 0, 0, 0, 0};
  BYTE m_byPKMode = 0;
  DWORD m_dwMountVnum = 0;
  DWORD m_dwStateFlags = 0;
  CAffectFlagContainer m_kAffectFlags;
};

struct SNetworkMoveActorData {
  DWORD m_dwVID = 0;
  DWORD m_dwTime = 0;
  LONG m_lPosX = 0;
  LONG m_lPosY = 0;
  float m_fRot = 0.0f;
  DWORD m_dwFunc = 0;
  DWORD m_dwArg = 0;
  DWORD m_dwDuration = 0;
};
