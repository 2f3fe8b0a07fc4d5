// The characters' test data, made by our own writers: a player race, a horse, a monster and a stone,
// each a coloured box on a skeleton with "Bip01", "Bip01 Spine2", "Bip01 Head", the hands' weapon
// bones and a "saddle"; their motions in every mode the looks choose; the item and monster tables
// (weapons of every kind, armours of two shapes, sashes, arrows; monsters with the aggressive flag,
// rank, scale and colour); an effect script for every effect type; and the damage digits as DDS.
//
// Names are game names ("d:/tolv work/..."); CharacterWorld writes them as loose files.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nerim::test::characters {

// ---- races ------------------------------------------------------------------------------------------

inline constexpr DWORD kPlayerRaceCount = 8;  // races 0-7 share the player body
inline constexpr DWORD kHorseRace = 20030;
inline constexpr DWORD kMountRace = 20101;  // a mount: the table's scale is not applied
inline constexpr DWORD kMonsterRace = 101;
inline constexpr DWORD kAggressiveRace = 102;
inline constexpr DWORD kBossRace = 103;
inline constexpr DWORD kStoneRace = 8001;
inline constexpr DWORD kWallRace = 14201;
inline constexpr DWORD kWarpSplitRace = 9001;  // table name "a b"
inline constexpr DWORD kWarpWholeRace = 9002;  // table name " a b"
inline constexpr DWORD kDoorRace = 13000;
inline constexpr DWORD kPetRace = 34001;
inline constexpr DWORD kShopRace = 30000;
// Every non-player race the fixture registers (on the monster body, the horse's or the stone's).
std::vector<DWORD> MonsterBodyRaces();

// Heights of the bodies (units) and where the bones stand.
inline constexpr float kBodyHeight = 180.0f;
inline constexpr float kHeadHeight = 160.0f;
inline constexpr float kHandHeight = 100.0f;
inline constexpr float kHandReach = 30.0f;
inline constexpr float kSaddleHeight = 100.0f;
inline constexpr float kBodyHalfWidth = 20.0f;
inline constexpr float kHorseHalfLength = 60.0f;
inline constexpr float kHorseHalfWidth = 25.0f;
inline constexpr float kMonsterHalfWidth = 30.0f;
inline constexpr float kMonsterHeight = 150.0f;
inline constexpr float kStoneHalfWidth = 50.0f;
inline constexpr float kStoneHeight = 120.0f;

// The colours of the parts, 0xAARRGGBB.
inline constexpr uint32_t kBodyColour = 0xFF2080E0u;   // shape 0
inline constexpr uint32_t kBodyColour1 = 0xFF20C0C0u;  // shape 1
inline constexpr uint32_t kBodyColour2 = 0xFF8020E0u;  // shape 2
inline constexpr uint32_t kHairColour = 0xFFE0E020u;
inline constexpr uint32_t kHorseColour = 0xFF804020u;
inline constexpr uint32_t kMonsterColour = 0xFF20C020u;
inline constexpr uint32_t kStoneColour = 0xFF808080u;
inline constexpr uint32_t kWeaponColour = 0xFFE02020u;
inline constexpr uint32_t kSashColour = 0xFFE080E0u;

// Walk and run speeds of every body (root motion, units a second).
inline constexpr float kWalkSpeed = 150.0f;
inline constexpr float kRunSpeed = 300.0f;

// ---- items ------------------------------------------------------------------------------------------

inline constexpr DWORD kSword = 11;       // refine 1
inline constexpr DWORD kDagger10 = 1017;  // refine 7, 3 sockets: n = 10
inline constexpr DWORD kDagger9 = 1027;   // refine 7, 2 sockets: n = 9
inline constexpr DWORD kBow = 2000;
inline constexpr DWORD kTwoHanded = 3000;
inline constexpr DWORD kBell = 5000;
inline constexpr DWORD kFan = 7000;
inline constexpr DWORD kRod = 27400;      // item type 13, sub type 0
inline constexpr DWORD kPickaxe = 29101;  // a weapon, sub type 0
inline constexpr DWORD kDressWeapon = 50201;
inline constexpr DWORD kArmorA = 11201;   // shape 1, refine 1, 0 sockets
inline constexpr DWORD kArmorA2 = 12019;  // shape 1, refine 9, 1 socket (n = 10) and extra glows 248, 249
inline constexpr DWORD kArmorB = 11401;   // shape 2
inline constexpr DWORD kShiningArmor = 11202;  // shape 1 with a shining effect on "Bip01"
inline constexpr DWORD kGhostArmor = 63022;    // shape 1, the rider's light over the head
inline constexpr DWORD kSash = 1002;           // a sash with scales for job and sex
inline constexpr DWORD kArrow = 8000;          // weapon, sub type 6
inline constexpr DWORD kQuiver = 8500;         // weapon, sub type 9
inline constexpr DWORD kPotion = 27001;        // no weapon
inline constexpr DWORD kHuntBuffItem = 70038;  // the automatic hunt's 5-second buff item
// The sash's scale for a race of job 0 and sex 0 (races 0 and 4 share the job; 0 is male).
inline constexpr float kSashScaleMale = 1.5f;
inline constexpr float kSashScaleFemale = 0.5f;

// ---- effects ----------------------------------------------------------------------------------------

// The script of an effect type: "d:/tolv work/effect/fixture/type_%03u.mse".
std::string EffectFileName(unsigned type);
inline constexpr const char* kShiningFile = "d:/tolv work/effect/fixture/shining.mse";
inline constexpr const char* kGhostLightFile = "d:/tolv work/effect/halloween_ghost_rider/hair_light.mse";
inline constexpr const char* kSmokeFilePrefix = "d:/tolv work/effect/fixture/smoke_";  // + level + ".mse"
inline constexpr const char* kZididoroFile = "d:/tolv work/effect/fixture/zididoro.mse";
// The bone of the types the fixture hangs elsewhere than the origin: the aura on the weapon.
std::string EffectBone(unsigned type);

// ---- the whole set ----------------------------------------------------------------------------------

struct MotionRegistration {
  DWORD race = 0;
  WORD mode = 1;
  WORD index = 0;
  std::string file;
  BYTE percentage = 0;
};

struct CharacterFiles {
  // Every file by its game name ("d:/tolv work/...", or a plain name for the tables).
  std::map<std::string, std::vector<uint8_t>> files;
  // The race file of each race.
  std::map<DWORD, std::string> raceFiles;
  std::vector<MotionRegistration> motions;
  // (race, mode) -> the normal attack's motion index; (race, mode) -> combo steps.
  std::map<std::pair<DWORD, WORD>, WORD> normalAttacks;
  std::map<std::pair<DWORD, WORD>, std::vector<WORD>> combos;
  // Table files.
  std::string itemList = "locale/common/item_list.txt";
  std::string itemTable = "locale/item_proto";
  std::string itemScale = "locale/common/item_scale.txt";
  std::string shiningTable = "locale/common/shining_table.txt";
  std::string mobTable = "locale/mob_proto";
  std::string mobScale = "locale/common/mob_scale.txt";
};

// Made once per process; the tables are encrypted under the build's keys.
const CharacterFiles& GetCharacterFiles();

// A monster race of a folder of its own for benchmarks: a body of `boxes` nested boxes (24 vertices
// each) on a skeleton of `bones` bones (the fixture's six and a chain hanging from the spine), with
// wait, walk and run whose tracks hold every bone.
struct CharacterRaceFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  std::string raceFile;
  std::vector<MotionRegistration> motions;
};
CharacterRaceFiles MakeCharacterRaceFiles(DWORD race, const std::string& folder, int boxes, int bones);

}  // namespace nerim::test::characters
