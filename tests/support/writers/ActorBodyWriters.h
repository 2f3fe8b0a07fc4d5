// A body for actors, for tests, fuzz seeds, benchmarks and the demo: a skinned box column on a
// five-bone skeleton ("Bip01" at the feet, "Bip01 Spine2" 90 units up, "equip_right_hand" and its twin
// "equip_right" 30 units out from the spine along x, "equip_left" 30 units along -x), its levels of
// detail, a hair model on the same skeleton, animations that
// hold the bones (optionally scaling the hand) and walk forward by root motion, and a whole race of
// them: the race file with a shape, hair, skins, collision spheres and an optional attribute file, the
// motion files, the pictures, and the motion registrations a test or the loader makes.
//
// Forward is the world's -y at rotation 0, as actors face: a root motion of s units a second moves the
// body s units a second along -y of the model.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writers/GrannyFileWriter.h"

namespace nerim::test {

constexpr float kActorBodyHeight = 180.0f;
constexpr float kActorSpineHeight = 90.0f;
constexpr float kActorHandReach = 30.0f;
constexpr float kActorBodyHalfWidth = 20.0f;

// The model `name` (animations bind to it by that name): `boxes` skinned boxes one inside the next
// (24 vertices each), the lower corners on "Bip01", the upper ones on "Bip01 Spine2", drawn with the
// material of the texture file.
gr2::File ActorBodyModel(const std::string& name, const std::string& texture, int boxes = 1);
// A cap over the head (z 180 to 200), rigid on "Bip01 Spine2", with the body's skeleton.
gr2::File ActorHairModel(const std::string& name, const std::string& texture);

struct ActorAnimationPlan {
  std::string name;
  float seconds = 1.0f;
  float unitsPerSecond = 0.0f;  // root motion forward; 0 for none
  float handScale = 1.0f;       // "equip_right_hand" scaled by this on every axis
};
// An animation of the model `model`'s bones.
gr2::File ActorAnimation(const std::string& model, const ActorAnimationPlan& plan);

// One motion a race registers: mode, index, the motion file and its percentage.
struct ActorMotion {
  uint16_t mode = 1;
  uint16_t index = 0;
  std::string file;
  uint8_t percentage = 0;
};

struct ActorRaceOptions {
  std::string model = "body";  // the model name the animations bind to
  int boxes = 1;
  bool lodLevels = true;       // "_lod_01.gr2" and "_lod_03.gr2" beside the body, never "_lod_02.gr2"
  bool attributeFile = false;  // a box and a floor at height 50 in "<race>.mdatr"
  float walkSpeed = 150.0f;
  float runSpeed = 300.0f;
  std::string attachedEffect;  // an effect script's game name the race attaches to "Bip01 Spine2"
  int defendingSpheres = 1;    // on "Bip01 Spine2" from 10 units above it, each 50 units below the last
};

struct ActorRace {
  std::string raceFile;                               // the .msm, by its game name
  std::string folder;                                 // ends in "/"
  std::map<std::string, std::vector<uint8_t>> files;  // every file by its game name
  std::vector<ActorMotion> motions;                   // in registration order (variants in order)
};

// The race of a folder ("d:/tolv work/actor/hero/"): base model and shape 0 "body.gr2" (skin "body.png"
// to "body_red.png"), hair 0 "hair.gr2" (skin "hair.png" to "hair_dark.png"), a body sphere (collision
// type 1, radius 20 at 50 up) and a defending sphere on "Bip01 Spine2" (type 3, radius 25, 10 above the
// bone). Motions of the general mode: waits of 70 and 30 percent (1 s each), walk and run (1 s, root
// motion at the options' speeds), damage (0.5 s), knock-down (1 s), stand-up (1 s), dead (1.2 s).
ActorRace MakeActorRace(const std::string& folder, const ActorRaceOptions& options = {});

// The colours of the race's pictures, 0xAARRGGBB.
constexpr uint32_t kActorBodyColour = 0xFF3060C0u;
constexpr uint32_t kActorBodySkinColour = 0xFFC03030u;
constexpr uint32_t kActorHairColour = 0xFFE0C040u;
constexpr uint32_t kActorHairSkinColour = 0xFF402010u;

}  // namespace nerim::test
