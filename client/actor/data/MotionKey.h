#pragma once

// Motion keys and the numbers inside them. A key names one animation an actor can play: the weapon
// stance (motion mode) in the top byte, the action (motion index) in bits 8 to 23 and the variant, the
// animation's place in the race's list for that mode and index, in the low byte. The chr module gives
// the scripts the modes and indices under the names of the two tables below.
//
// Times become frames with GameTimeToFrame (SoundScript.h), at the game's g_fGameFPS.

#include <cstddef>
#include <cstdint>

#include "SoundScript.h"

typedef uint32_t MOTION_KEY;

enum EMotionMode {
  MOTION_MODE_RESERVED = 0,
  MOTION_MODE_GENERAL = 1,
  MOTION_MODE_ONEHAND_SWORD = 2,
  MOTION_MODE_TWOHAND_SWORD = 3,
  MOTION_MODE_DUALHAND_SWORD = 4,
  MOTION_MODE_BOW = 5,
  MOTION_MODE_FAN = 6,
  MOTION_MODE_BELL = 7,
  MOTION_MODE_FISHING = 8,
  MOTION_MODE_HORSE = 9,
  MOTION_MODE_HORSE_ONEHAND_SWORD = 10,
  MOTION_MODE_HORSE_TWOHAND_SWORD = 11,
  MOTION_MODE_HORSE_DUALHAND_SWORD = 12,
  MOTION_MODE_HORSE_BOW = 13,
  MOTION_MODE_HORSE_FAN = 14,
  MOTION_MODE_HORSE_BELL = 15,
  MOTION_MODE_WEDDING_DRESS = 16,
  MOTION_MODE_MAX_NUM,
};

enum EMotion {
  MOTION_NONE = 0,
  MOTION_WAIT = 1,
  MOTION_WALK = 2,
  MOTION_RUN = 3,
  MOTION_CHANGE_WEAPON = 4,
  MOTION_DAMAGE = 5,
  MOTION_DAMAGE_FLYING = 6,
  MOTION_STAND_UP = 7,
  MOTION_DAMAGE_BACK = 8,
  MOTION_DAMAGE_FLYING_BACK = 9,
  MOTION_STAND_UP_BACK = 10,
  MOTION_DEAD = 11,
  MOTION_DEAD_BACK = 12,
  MOTION_NORMAL_ATTACK = 13,
  MOTION_COMBO_ATTACK_1 = 14,
  MOTION_COMBO_ATTACK_2 = 15,
  MOTION_COMBO_ATTACK_3 = 16,
  MOTION_COMBO_ATTACK_4 = 17,
  MOTION_COMBO_ATTACK_5 = 18,
  MOTION_COMBO_ATTACK_6 = 19,
  MOTION_COMBO_ATTACK_7 = 20,
  MOTION_COMBO_ATTACK_8 = 21,
  MOTION_INTRO_WAIT = 22,
  MOTION_INTRO_SELECTED = 23,
  MOTION_INTRO_NOT_SELECTED = 24,
  MOTION_SPAWN = 25,
  MOTION_FISHING_THROW = 26,
  MOTION_FISHING_WAIT = 27,
  MOTION_FISHING_STOP = 28,
  MOTION_FISHING_REACT = 29,
  MOTION_FISHING_CATCH = 30,
  MOTION_FISHING_FAIL = 31,
  MOTION_STOP = 32,
  MOTION_SKILL = 50,  // skill motion n is MOTION_SKILL + n
  MOTION_CLAP = 306,
  MOTION_CHEERS_1 = 307,
  MOTION_CHEERS_2 = 308,
  MOTION_KISS_WITH_WARRIOR = 309,
  MOTION_KISS_WITH_ASSASSIN = 310,
  MOTION_KISS_WITH_SURA = 311,
  MOTION_KISS_WITH_SHAMAN = 312,
  MOTION_FRENCH_KISS_WITH_WARRIOR = 313,
  MOTION_FRENCH_KISS_WITH_ASSASSIN = 314,
  MOTION_FRENCH_KISS_WITH_SURA = 315,
  MOTION_FRENCH_KISS_WITH_SHAMAN = 316,
  MOTION_SLAP_HIT_WITH_WARRIOR = 317,
  MOTION_SLAP_HIT_WITH_ASSASSIN = 318,
  MOTION_SLAP_HIT_WITH_SURA = 319,
  MOTION_SLAP_HIT_WITH_SHAMAN = 320,
  MOTION_SLAP_HURT_WITH_WARRIOR = 321,
  MOTION_SLAP_HURT_WITH_ASSASSIN = 322,
  MOTION_SLAP_HURT_WITH_SURA = 323,
  MOTION_SLAP_HURT_WITH_SHAMAN = 324,
  MOTION_DIG = 325,
  MOTION_DANCE_1 = 326,
  MOTION_DANCE_2 = 327,
  MOTION_DANCE_3 = 328,
  MOTION_DANCE_4 = 329,
  MOTION_DANCE_5 = 330,
  MOTION_DANCE_6 = 331,
  MOTION_CONGRATULATION = 343,
  MOTION_FORGIVE = 344,
  MOTION_ANGRY = 345,
  MOTION_ATTRACTIVE = 346,
  MOTION_SAD = 347,
  MOTION_SHY = 348,
  MOTION_CHEERUP = 349,
  MOTION_BANTER = 350,
  MOTION_JOY = 351,
};

// The skill whose motion moves the actor.
inline constexpr uint16_t kMovingSkillIndex = 137;

inline constexpr MOTION_KEY MakeMotionKey(uint16_t mode, uint16_t index, uint8_t variant = 0) {
  return (static_cast<MOTION_KEY>(mode & 0xFF) << 24) | (static_cast<MOTION_KEY>(index) << 8) | variant;
}
inline constexpr uint16_t GetMotionModeOfKey(MOTION_KEY key) {
  return static_cast<uint16_t>(key >> 24);
}
inline constexpr uint16_t GetMotionIndexOfKey(MOTION_KEY key) {
  return static_cast<uint16_t>((key >> 8) & 0xFFFF);
}
inline constexpr uint8_t GetMotionVariantOfKey(MOTION_KEY key) {
  return static_cast<uint8_t>(key & 0xFF);
}

// The index groups the actor tests.
// 50..304 and the monsters' special motions 33..41.
bool IsSkillMotionIndex(uint32_t index);
// 26..31.
bool IsFishingMotionIndex(uint32_t index);
// The fishing motions during which the actor is fishing: waiting for a bite, and the bite.
bool IsFishingHoldMotionIndex(uint32_t index);
// The kiss emotions, 309..316.
bool IsActEmotionMotionIndex(uint32_t index);
// Motions nothing cancels: attacks, fishing, specials, emotions (not MOTION_DIG).
bool IsLockedMotionIndex(uint32_t index);
// Motions held at their last frame when they end: knocked down, dead, the intro's choice.
bool IsEndStopMotionIndex(uint32_t index);
bool IsStandUpMotionIndex(uint32_t index);

// A name the chr module registers and its number.
struct SMotionConstant {
  const char* name;
  uint32_t value;
};

inline constexpr size_t kMotionModeConstantCount = MOTION_MODE_MAX_NUM;
extern const SMotionConstant g_aMotionModeConstants[kMotionModeConstantCount];
inline constexpr size_t kMotionConstantCount = 69;
extern const SMotionConstant g_aMotionConstants[kMotionConstantCount];
