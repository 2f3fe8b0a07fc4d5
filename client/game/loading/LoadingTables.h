#pragma once

// The constant tables the loader registers from and hands out: the indexed projectiles, emoticon effects with
// their chat texts, the skill indexes of the jobs, groups, support, guild and language skills, and the names
// of the title texts. Plain arrays, ready before any start-up code runs and never changed.

#include <windows.h>

#include <cstddef>

// A projectile the server names by its index.
struct SFlyEffectData {
  DWORD index;
  BYTE flyType;  // CFlyingManager::EIndexFlyType
  const char* file;
};

inline constexpr size_t kFlyEffectCount = 17;
extern const SFlyEffectData g_vFlyEffectData[kFlyEffectCount];

// An effect shown on a character, and the chat text that shows it.
struct SEmoticonEffectData {
  DWORD index;
  const char* bone;  // "" for none
  const char* file;
  bool cache;
  const char* text;
};

inline constexpr size_t kEmotionEffectCount = 12;
extern const SEmoticonEffectData g_vEmotionEffectData[kEmotionEffectCount];

// The skill indexes of one job and skill group, position i going to skill slot i + 1.
struct SPlayerSkillIndex {
  BYTE job;
  BYTE group;
  const DWORD* skills;
  size_t count;
};

inline constexpr size_t kPlayerSkillIndexCount = 8;
extern const SPlayerSkillIndex g_vMapPlayerSkillIndex[kPlayerSkillIndexCount];

inline constexpr size_t kSupportSkillCount = 13;
extern const DWORD g_vSupportSkillIndex[kSupportSkillCount];  // slots from 101

inline constexpr size_t kGuildActiveSkillCount = 6;
extern const DWORD g_dwGuildPassiveSkillIndex;                        // slot 200
extern const DWORD g_vGuildActiveSkillIndex[kGuildActiveSkillCount];  // slots from 210

inline constexpr size_t kTitleNameCount = 20;
extern const char* const g_vTitleName[kTitleNameCount];
