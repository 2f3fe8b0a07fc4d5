#pragma once

// The records the game connection makes of the server's actor packets and hands to the registry of
// announced actors: an actor's whole description, an update of its looks and state, and a move.
// Positions are local (relative to the loaded map).

#include <windows.h>

#include <cstdint>
#include <string>

// The 64 affect flags of a character.
class CAffectFlagContainer {
 public:
  void Clear() { m_bits = 0; }
  // Flags 0-31 from low, 32-63 from high.
  void CopyWords(DWORD low, DWORD high) {
    m_bits = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
  }
  bool IsSet(unsigned index) const { return index < 64 && ((m_bits >> index) & 1) != 0; }
  uint64_t GetBits() const { return m_bits; }
  bool operator==(const CAffectFlagContainer& other) const { return m_bits == other.m_bits; }

 private:
  uint64_t m_bits = 0;
};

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
