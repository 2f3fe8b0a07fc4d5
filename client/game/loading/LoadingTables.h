#pragma once

// The constant tables the loader registers from and hands out: the characters' effects, name and title
// colours, the indexed projectiles, emoticon effects with their chat texts, the player races with the motions common to every job and the jobs' skill names, the
// skill indexes of the jobs, groups, support, guild and language skills, and the names of the title texts.
// Ready before any start-up code runs and never changed.

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// A projectile the server names by its index.
struct SFlyEffectData {
  DWORD index;
  BYTE flyType;  // CFlyingManager::EIndexFlyType
  const char* file;
};

inline constexpr size_t kFlyEffectCount = 17;
extern const SFlyEffectData g_vFlyEffectData[kFlyEffectCount];

// An effect a character shows, by its effect type, and the bone it hangs on.
struct SEffectData {
  DWORD index;
  const char* bone;  // "" for none
  const char* file;
  bool cache;
};

inline constexpr size_t kEffectDataCount = 110;
extern const SEffectData g_vEffectData[kEffectDataCount];

// A colour of the name or title tables, its components on a 0 to 255 scale; in ascending index order.
struct SColorData {
  BYTE index;
  float red, green, blue;
};

inline constexpr size_t kNameColorCount = 13;
extern const SColorData g_mNameColor[kNameColorCount];
inline constexpr size_t kTitleNameColorCount = 20;
extern const SColorData g_mTitleNameColor[kTitleNameColorCount];

// The distances between the dust effects of walking and of riding characters.
inline constexpr float kDustGap = 250.0f;
inline constexpr float kHorseDustGap = 500.0f;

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

// The icon of an emotion number, for the emotion windows (ascending by number).
struct SEmotionIconData {
  int emotion;
  const char* file;
};

inline constexpr size_t kEmotionIconCount = 21;
extern const SEmotionIconData g_vEmotionIcon[kEmotionIconCount];

// A player race: its number, its shape file and the folder of its motions (ending in "/"). The job is
// the race number modulo 4.
struct SRaceData {
  DWORD race;
  const char* shapeFile;
  const char* motionFolder;
};

inline constexpr size_t kRaceDataCount = 8;
extern const SRaceData g_vRaceData[kRaceDataCount];

// One motion variant: its motion number, its file in the mode's folder, its choice percentage (0 for none).
struct SMotionData {
  WORD motion;
  const char* file;
  BYTE percentage;
};
typedef std::vector<SMotionData> TMotionDataList;

// The motions every job has, with the folder word each is read from.
extern const TMotionDataList g_vIntroMotionData;       // "intro/", mode 1
extern const TMotionDataList g_vGeneralMotionData;     // "general/", mode 1
extern const TMotionDataList g_vActionMotionData;      // "action/", modes 1 and 16
extern const TMotionDataList g_vWeddingMotionData;     // "wedding/", mode 16
extern const TMotionDataList g_vFishingMotionData;     // "fishing/", mode 8
extern const TMotionDataList g_vGuildSkillMotionData;  // "skill/", mode 1, after every job's skills

// The base names of a job's skills by skill number k: grade g of skill k is motion 50 + 25 g + k.
struct SSkillMotionName {
  WORD k;
  const char* names[4];  // by job: warrior, assassin, sura, shaman
};
inline constexpr size_t kSkillMotionNameCount = 14;
extern const SSkillMotionName g_vSkillMotionName[kSkillMotionNameCount];
// The shaman's first grade, in place of the rule's.
extern const TMotionDataList g_vShamanSkillMotionData;

// A guild building's type (compared exactly) to the folder word of its models.
extern const std::map<std::string, std::string> g_mGuildBuilding;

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

// The maps whose objects are shown by portal (the background's dungeon names).
// The items' default sound files by use-sound and drop-sound slot, in registration order.
struct SSoundData {
  DWORD slot;
  const char* file;
};

inline constexpr size_t kUseSoundDataCount = 7;
extern const SSoundData g_vUseSoundData[kUseSoundDataCount];
inline constexpr size_t kDropSoundDataCount = 5;
extern const SSoundData g_vDropSoundData[kDropSoundDataCount];

inline constexpr size_t kDungeonMapNameCount = 5;
extern const char* const g_vDungeonMapName[kDungeonMapNameCount];
