// Race and motion texts for tests, fuzz seeds, benchmarks and the demo: motion files (.msa) with every
// group and event kind, race files (.msm) with shapes, hair, the fly-target adjustment and attaching
// data, motion lists, and the player race tree: the eight races' shape files and every motion file the
// start-up loader registers, each naming one of a few animation-only .gr2 files, with the registrations
// the loader's rules give each race.
//
// Groups are built like the effect scripts' (GroupText): complete key lists whose keys can be left out
// ("") or replaced one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writers/EffectScriptWriter.h"

namespace nerim::test {

// ---- motion files -----------------------------------------------------------------------------------

// "ScriptType", "MotionFileName" (quoted) and "MotionDuration".
ScriptKeys MotionRootKeys(const std::string& animation = "d:/tolv work/pc/anim/stand.gr2",
                          const std::string& duration = "1.5");
ScriptKeys ComboInputKeys();
// The six keys of attack data.
ScriptKeys AttackDataKeys();
// Attack data, "MotionType" and "HitDataCount" (the hit windows are children).
ScriptKeys AttackingDataKeys();
// One hit window with two weapon positions (14 tokens of "HitPosition").
ScriptKeys HitDataKeys();
ScriptKeys LoopDataKeys();
// "CollisionType" and "SphereDataCount" with that many "SphereData%02u" groups.
std::string CollisionText(int spheres, const std::map<std::string, std::string>& changes = {});
// The keys of an event record of the type (none for 7, 8, 9 and for types without a record).
ScriptKeys MotionEventKeys(int type);

// Group "Event%02u" with "MotionEventType", "StartingTime" and the type's keys.
std::string EventGroup(unsigned index, int type, const std::string& startingTime = "0.5",
                       const std::map<std::string, std::string>& changes = {});
// Group "MotionEventData" holding the events; its count is theirs unless given ("" leaves it out).
std::string MotionEventDataGroup(const std::vector<std::string>& events,
                                 const std::optional<std::string>& count = std::nullopt);
std::string AttackingDataGroup(const std::map<std::string, std::string>& changes = {}, int hitWindows = 1);
// A whole motion file: the root keys (changed as GroupText changes a group), then the groups.
std::string MotionFileText(const std::map<std::string, std::string>& root = {},
                           const std::string& groups = "");

// ---- race files ---------------------------------------------------------------------------------

// "ScriptType", "BaseModelFileName" (quoted) and "MotionListFileName".
ScriptKeys RaceRootKeys(const std::string& baseModel = "d:/tolv work/monster/golem/golem.gr2");
// Group "ShapeData" (or "HairData" with kind "Hair") with "PathName", the count and the children.
std::string BodyDataGroup(const std::string& kind, const std::string& pathName, const std::string& count,
                          const std::string& children);
// Child "<kind>Data%02u" with the keys as given.
std::string BodyChild(const std::string& kind, unsigned index, const ScriptKeys& keys);
// Group "AttachingData" with its count and children of type 1 (a collision of one sphere), 2 (an
// effect) or 3 (an object), or any other type with no more keys.
std::string AttachingDataGroup(const std::vector<int>& types,
                               const std::optional<std::string>& count = std::nullopt);
std::string RaceFileText(const std::map<std::string, std::string>& root = {}, const std::string& groups = "");

// ---- motion lists -------------------------------------------------------------------------------

struct MotionListLine {
  std::string mode = "GENERAL";
  std::string motion;
  std::string file;
  std::optional<int> percentage;
};
// Tab-separated lines, each ended with CR LF.
std::string MotionListText(const std::vector<MotionListLine>& lines);

// ---- a monster of its own folder ------------------------------------------------------------------

// The files of a monster race, by the name the game reads each under: the race file at raceFile, its
// model beside it (a box in the colour argb, textured by a picture of its own, on a two-bone skeleton),
// a motion list of six motions (waiting, walking, running, damage, death, an attack) and their motion
// files, each with an animation of the model's body.
std::map<std::string, std::vector<uint8_t>> MonsterRaceFiles(const std::string& raceFile, uint32_t argb);

// ---- the player race tree -----------------------------------------------------------------------

// One registered variant as the loader's rules make it.
struct RegisteredMotion {
  uint16_t mode = 0;
  uint16_t index = 0;
  uint8_t variant = 0;
  std::string file;  // the motion file, as the game names it
  uint8_t percentage = 0;
  auto operator<=>(const RegisteredMotion&) const = default;
};

struct PlayerRace {
  uint32_t race = 0;
  std::string shapeFile;
  std::string folder;  // ends in "/"
  std::vector<RegisteredMotion> motions;
  // (mode, combo type) to its steps.
  std::map<std::pair<uint16_t, uint16_t>, std::vector<uint32_t>> combos;
  std::map<uint32_t, std::string> bones;  // part to bone
};

struct PlayerRaceTree {
  std::vector<PlayerRace> races;  // in the loader's table order
  // Every file, by the name the game reads it under ("d:/tolv work/..." or "msm/..."): shape files,
  // motion files, the animations, and the effect and projectile scripts the motion events name.
  std::map<std::string, std::string> files;
  std::vector<std::string> animations;
  std::vector<std::string> effects;
  std::vector<std::string> projectiles;
  size_t motionFileCount = 0;
};

// Made once per process.
const PlayerRaceTree& GetPlayerRaceTree();

// The name a game file has below a data directory: without "d:/".
std::string LooseDataName(const std::string& gameName);

}  // namespace nerim::test
