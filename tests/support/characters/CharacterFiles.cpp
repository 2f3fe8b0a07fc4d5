/*
 * Builds a complete set of game data in memory: models, animations, race scripts, effects,
 * pictures and encrypted tables, as a map from game path to file bytes. Small builders make one
 * model, animation or script text each; AddRace, Register and AddItemModel serialise their results
 * into a CharacterFiles, and Make calls them in turn and adds the effects, digits and tables.
 * Models and animations are tied together by name: mesh bones, animation tracks and the track
 * group repeat the names the skeleton and model use, so a rename must reach them together.
 * GetCharacterFiles builds the set once and shares it, while MakeCharacterRaceFiles uses the same
 * builders for a single race of chosen size.
 */
#include "characters/CharacterFiles.h"

#include <cstdio>
#include <utility>

#include "PythonNonPlayer.h"
#include "TableKeys.h"
#include "writers/EffectScriptWriter.h"
#include "writers/GameTableWriters.h"
#include "writers/GrannyFileWriter.h"
#include "writers/ImageWriters.h"
#include "writers/RaceFileWriters.h"

namespace nerim::test::characters {

namespace character_files {

using Bytes = std::vector<uint8_t>;

constexpr const char* kModelName = "body";  // every body binds its animations by this name
// The motions in the set are stored once here and shared: registrations of different races and
// modes point to the same files.
constexpr const char* kAnimFolder = "d:/tolv work/character/fixture/motion/";
constexpr const char* kItemFolder = "d:/tolv work/item/fixture/";

// Copies the characters only, so the file's bytes end without a terminating zero.
Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Adds the quotes but escapes nothing, so the text must not hold a quote itself.
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// %g keeps six significant digits and drops trailing zeros, so 0.275f is written as 0.275 rather
// than with its float error.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The skeleton every body shares; bone i's world translation.
struct BonePlan {
  const char* name;
  // An index into kBones, or -1 for the root. Parents stand before their children in the table.
  int parent;
  float x, y, z;  // world
};
// "Bip01 Spine2" must stay at index 1 and at height 90: Skeleton hangs the extra chain from index
// 1, and both it and BoxModel repeat the 90 as a plain number.
constexpr BonePlan kBones[] = {{"Bip01", -1, 0, 0, 0},
                               {"Bip01 Spine2", 0, 0, 0, 90},
                               {"Bip01 Head", 1, 0, 0, kHeadHeight},
                               {"equip_right", 1, kHandReach, 0, kHandHeight},
                               {"equip_left", 1, -kHandReach, 0, kHandHeight},
                               {"saddle", 0, 0, 0, kSaddleHeight}};

// The name of extra bone i: a chain hanging from "Bip01 Spine2", one unit apart.
std::string ExtraBoneName(int i) {
  // Five letters, up to ten digits and the terminator fill 16 characters exactly, so any
  // non-negative i fits. From 100 on the name simply grows wider, as in Extra100.
  char name[16];
  std::snprintf(name, sizeof name, "Extra%02d", i);
  return name;
}

// No bone is turned, so a local position is the world position minus the parent's, and the inverse
// world matrix needs only the negated translation in elements 12 to 14. The head at 160 under the
// spine at 90 gets local z 70 and inverse z -160.
gr2::Skeleton Skeleton(int extraBones = 0) {
  gr2::Skeleton skeleton{std::string(kModelName) + " skeleton", {}};
  for (const BonePlan& plan : kBones) {
    gr2::Bone bone{plan.name, plan.parent};
    const BonePlan parent = plan.parent >= 0 ? kBones[plan.parent] : BonePlan{"", -1, 0, 0, 0};
    bone.local.position = {plan.x - parent.x, plan.y - parent.y, plan.z - parent.z};
    bone.inverseWorld[12] = -plan.x;
    bone.inverseWorld[13] = -plan.y;
    bone.inverseWorld[14] = -plan.z;
    skeleton.bones.push_back(bone);
  }
  for (int i = 0; i < extraBones; ++i) {
    // The first extra bone hangs from index 1, the spine; a later one hangs from the one before
    // it. With six planned bones, i = 1 gives parent 6, which is Extra00.
    gr2::Bone bone{ExtraBoneName(i), i == 0 ? 1 : static_cast<int>(std::size(kBones)) + i - 1};
    bone.local.position = {0, 0, 1};
    // The chain climbs one unit a bone from the spine's 90, so Extra00 stands at 91. This must
    // agree with the local step of 1 above and with the tracks in Animation.
    bone.inverseWorld[14] = -(90.0f + static_cast<float>(i + 1));
    skeleton.bones.push_back(bone);
  }
  return skeleton;
}

// A box from (-hx, -hy, 0) to (hx, hy, height): the lower corners on "Bip01", the upper ones on
// "Bip01 Spine2", one texture of one colour.
gr2::File BoxModel(const std::string& texture, float hx, float hy, float height, int boxes = 1,
                   int extraBones = 0) {
  // Each face gets four vertices of its own so that its normal stays flat, which makes 24 vertices
  // and 12 triangles a box. With more than one box they lie inside each other in a single mesh.
  gr2::File file;
  const int skinned = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  file.skeletons.push_back(Skeleton(extraBones));
  file.materials.push_back({std::string(kModelName) + " texture", texture});
  // Material 1 draws its colour map from material 0, the texture. The mesh refers to 1, so the
  // order of these two pushes matters.
  file.materials.push_back({kModelName, std::nullopt, {{"Diffuse Color", 0}}});
  gr2::Mesh mesh{std::string(kModelName) + " mesh", skinned};
  const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int box = 0; box < boxes; ++box)
    for (const auto& n : kNormals) {
      // Each further box is 0.1% narrower in x and y, so the side faces of nested boxes do not
      // coincide; the height stays the same. The factor reaches 0 at box 1000.
      const float shrink = 1.0f - 0.001f * static_cast<float>(box);
      // u is an axis lying in the face: y for the faces along x, and x for the others. The cross
      // product n x u then gives v, so u, v and n form a right-handed set on each face.
      const float u[3] = {n[0] == 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
      const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
      const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
      for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner number picks the side along u and bit 1 the side along v; the
        // texture coordinates below use the same bits.
        const float a = corner & 1 ? 1.0f : -1.0f, b = corner & 2 ? 1.0f : -1.0f;
        const float x = n[0] + a * u[0] + b * v[0], y = n[1] + a * u[1] + b * v[1],
                    z = n[2] + a * u[2] + b * v[2];
        // x, y and z are each -1 or 1 here, never 0, so the sign of z cleanly splits the corners
        // into the lower and the upper ring.
        const bool top = z > 0;
        mesh.vertices.push_back({{"Position", {hx * shrink * x, hy * shrink * y, top ? height : 0.0f}},
                                 {"BoneWeights", {1, 0, 0, 0}},
                                 {"BoneIndices", {top ? 1.0 : 0.0, 0, 0, 0}},
                                 {"Normal", {n[0], n[1], n[2]}},
                                 {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
      }
      // Two triangles over corners 0 to 3, counter-clockwise seen from outside because u x v is
      // the outward normal. HairModel and ItemModel use the same pattern.
      for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(first + index);
    }
  mesh.groups = {{0, 0, static_cast<int>(mesh.indices.size() / 3)}};
  // Sixteen-bit indices reach up to 2730 boxes, which is 65520 vertices; one box more makes 65544
  // and needs the wide indices.
  mesh.indices16 = mesh.vertices.size() < 65536;
  mesh.materials = {1};
  // The bounds are relative to each bone, so the spine's upper limit is the height less its own
  // 90: a body of 180 gives 90. The height must therefore be above 90, and the lowest one used
  // here is 100.
  mesh.bones = {{"Bip01", {-hx, -hy, 0}, {hx, hy, 90}},
                {"Bip01 Spine2", {-hx, -hy, 0}, {hx, hy, height - 90}}};
  file.meshes.push_back(mesh);
  file.models.push_back({kModelName, 0, {0}});
  return file;
}

// A cap over the head, rigid on "Bip01 Head".
gr2::File HairModel(const std::string& texture) {
  // The cap is one flat square facing up at z = 185, five units above the body, with half-width
  // 16. It has no weights in its layout; the single entry in the mesh's bone list ties it to the
  // head.
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  // The same skeleton as the body's, so "Bip01 Head" has the same name and rest position in both
  // models.
  file.skeletons.push_back(Skeleton());
  file.materials.push_back({"hair texture", texture});
  file.materials.push_back({"hair", std::nullopt, {{"Diffuse Color", 0}}});
  gr2::Mesh cap{"hair mesh", rigid};
  const float w = kBodyHalfWidth * 0.8f;
  for (int corner = 0; corner < 4; ++corner)
    cap.vertices.push_back({{"Position", {corner & 1 ? w : -w, corner & 2 ? w : -w, kBodyHeight + 5.0}},
                            {"Normal", {0, 0, 1}},
                            {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
  for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) cap.indices.push_back(index);
  cap.groups = {{0, 0, 2}};
  cap.materials = {1};
  // The head bone stands at 160 and the square at 185, so it lies 25 above the bone, inside the 0
  // to 30 given here.
  cap.bones = {{"Bip01 Head", {-w, -w, 0}, {w, w, 30}}};
  file.meshes.push_back(cap);
  file.models.push_back({"hair", 0, {0}});
  return file;
}

// Every bone held at rest; root motion forward (-y) at the speed.
gr2::File Animation(const std::string& name, float seconds, float speed, int extraBones = 0) {
  // Tracks are matched to bones by name and carry the same local offsets as Skeleton, so playing
  // the animation leaves the body in its rest pose.
  gr2::File file;
  gr2::TrackGroup group{kModelName};
  for (const BonePlan& plan : kBones) {
    const BonePlan parent = plan.parent >= 0 ? kBones[plan.parent] : BonePlan{"", -1, 0, 0, 0};
    group.tracks.push_back({plan.name, gr2::Curve::Identity(),
                            gr2::Curve::Constant({plan.x - parent.x, plan.y - parent.y, plan.z - parent.z}),
                            gr2::Curve::Null()});
  }
  for (int i = 0; i < extraBones; ++i)
    group.tracks.push_back(
        {ExtraBoneName(i), gr2::Curve::Identity(), gr2::Curve::Constant({0, 0, 1}), gr2::Curve::Null()});
  // A motion without speed keeps the group's default flags and translation. Otherwise the
  // translation covers one whole loop: running at 300 for 1 second gives (0, -300, 0).
  if (speed != 0.0f) {
    group.flags = 1;
    group.loopTranslation = {0.0f, -speed * seconds, 0.0f};
  }
  file.animations.push_back({name, seconds, 1.0f / 30, {group}});
  return file;
}

Bytes Picture(uint32_t argb) {
  return WritePng(SolidImage(8, 8, argb));
}

// A thrust straight ahead from the chest, `reach` units out, from `start` for 0.2 s.
std::string AttackingText(int motionType, float start, float reach) {
  // Each sample is a time followed by two points, the chest and the tip. With start 0.1 and reach
  // 150 the first one reads "0.1 0 0 100 0 -150 100".
  std::string positions;
  for (int i = 0; i < 8; ++i) {
    const float t = start + 0.025f * static_cast<float>(i);
    positions += (positions.empty() ? "" : " ") + Number(t) + " 0 0 100 0 " + Number(-reach) + " 100";
  }
  const std::string window = GroupText("HitData00", {{"AttackingStartTime", Number(start)},
                                                     {"AttackingEndTime", Number(start + 0.175f)},
                                                     {"AttackingBone", Quoted("equip_right")},
                                                     {"WeaponLength", "100"},
                                                     {"HitPosition", positions}});
  return GroupText("AttackingData",
                   {{"AttackType", "0"},
                    {"HittingType", "2"},
                    {"StiffenTime", "0"},
                    {"InvisibleTime", "10"},
                    {"ExternalForce", "0"},
                    {"HitLimitCount", "0"},
                    {"MotionType", std::to_string(motionType)},
                    {"HitDataCount", "1"}},
                   {}, window);
}

// The collision spheres: the body's and a defending one on the spine.
std::string CollisionGroups(float radius) {
  // The radius is the body's half-width in x. For the player's 20 this sphere gets 20 and the
  // defending one 25.
  const std::string body =
      GroupText("AttachingData00",
                {{"AttachingDataType", "1"},
                 {"isAttaching", "0"},
                 {"AttachingModelIndex", "0"},
                 {"AttachingBoneName", Quoted("")},
                 {"CollisionType", "1"},
                 {"SphereDataCount", "1"}},
                {}, GroupText("SphereData00", {{"Radius", Number(radius)}, {"Position", "0 0 50"}}));
  const std::string defending =
      GroupText("AttachingData01",
                {{"AttachingDataType", "1"},
                 {"isAttaching", "1"},
                 {"AttachingModelIndex", "0"},
                 {"AttachingBoneName", Quoted("Bip01 Spine2")},
                 {"CollisionType", "3"},
                 {"SphereDataCount", "1"}},
                {}, GroupText("SphereData00", {{"Radius", Number(radius + 5)}, {"Position", "0 0 10"}}));
  // The count must equal the number of numbered groups joined behind it, here 00 and 01.
  return GroupText("AttachingData", {{"AttachingDataCount", "2"}}, {}, body + defending);
}

// child numbers the group within its list and runs without gaps, while shape is the number the
// shape is known by. For a player, child 3 is shape 201. Model and skin are bare names; the folder
// is given once in the enclosing group.
std::string ShapeChild(unsigned child, unsigned shape, const std::string& model, const std::string& skin) {
  return BodyChild("Shape", child,
                   {{"ShapeIndex", std::to_string(shape)}, {"Model", model}, {"SourceSkin", skin}});
}

// A particle effect of one texture lasting `seconds` (looping without end when 0).
std::string EffectScript(float seconds, const std::string& texture) {
  // The scripts made with 0 get a life and a cycle length of 100, while a positive length such as
  // the emoticons' 0.5 is written as given.
  const bool endless = seconds <= 0.0f;
  return "BoundingSphereRadius 0\n" +
         ParticleGroup({{"EmitterShape", "0"},
                        {"TimeEventEmissionCountPerSecond", "0 10"},
                        {"TimeEventLifeTime", "0 " + Number(endless ? 100.0f : seconds)},
                        {"CycleLength", Number(endless ? 100.0f : seconds)},
                        {"CycleLoopEnable", "0"},
                        {"TimeEventEmittingVelocity", "0 0"}},
                       {{"AttachEnable", "1"}, {"BillboardType", "0"}, {"TextureFiles", Quoted(texture)}});
}

struct MotionPlan {
  WORD index;
  // Names the motion's .gr2 and .msa files, so it must be unique across the three tables: a second
  // plan of the same name would silently get the first one's files.
  const char* name;
  float seconds;
  float speed;
  // Written as the MotionType of the hit window; 0 leaves the window out altogether.
  int attack;  // 0 none, 1 normal attack, 2 combo
};

constexpr MotionPlan kMoves[] = {
    {1, "wait", 1.0f, 0.0f, 0}, {2, "walk", 1.0f, kWalkSpeed, 0}, {3, "run", 1.0f, kRunSpeed, 0}};
constexpr MotionPlan kBattle[] = {
    {5, "damage", 0.5f, 0.0f, 0},      {6, "damage_flying", 1.0f, 0.0f, 0}, {7, "stand_up", 1.0f, 0.0f, 0},
    {8, "damage_back", 0.5f, 0.0f, 0}, {11, "dead", 1.2f, 0.0f, 0},         {13, "attack", 0.8f, 0.0f, 1},
    {14, "combo_1", 0.6f, 0.0f, 2},    {15, "combo_2", 0.6f, 0.0f, 2},      {25, "spawn", 1.0f, 0.0f, 0},
    {33, "special_1", 1.0f, 0.0f, 0},  {34, "special_2", 1.0f, 0.0f, 0},    {51, "skill_1", 1.0f, 0.0f, 0},
    {52, "skill_2", 1.0f, 0.0f, 0},    {309, "kiss_1", 1.0f, 0.0f, 0},      {310, "kiss_2", 1.0f, 0.0f, 0},
    {311, "kiss_3", 1.0f, 0.0f, 0},    {312, "kiss_4", 1.0f, 0.0f, 0},      {326, "dance_1", 1.0f, 0.0f, 0}};
constexpr MotionPlan kFishing[] = {{26, "fishing_throw", 0.5f, 0.0f, 0}, {27, "fishing_wait", 1.0f, 0.0f, 0},
                                   {28, "fishing_stop", 0.5f, 0.0f, 0},  {29, "fishing_react", 0.5f, 0.0f, 0},
                                   {30, "fishing_catch", 0.5f, 0.0f, 0}, {31, "fishing_fail", 0.5f, 0.0f, 0}};

void AddMotionFile(CharacterFiles& out, const MotionPlan& m) {
  const std::string animation = std::string(kAnimFolder) + m.name + ".gr2";
  const std::string motion = std::string(kAnimFolder) + m.name + ".msa";
  // The same plan is registered for many races and modes, so its files are built only on the first
  // call. The .msa is the marker, and the .gr2 is written along with it.
  if (out.files.count(motion)) return;
  out.files[animation] = gr2::WriteFile(Animation(m.name, m.seconds, m.speed));
  std::string groups;
  // The window runs from 0.1 to 0.275 s, which fits inside the shortest attacking motion, 0.6 s.
  if (m.attack) groups = AttackingText(m.attack, 0.1f, 150.0f);
  out.files[motion] = ToBytes(
      MotionFileText({{"MotionFileName", Quoted(animation)}, {"MotionDuration", Number(m.seconds)}}, groups));
}

// Makes sure the shared files exist, then adds a separate entry for this race and mode. Calling it
// twice with the same arguments adds the entry twice.
void Register(CharacterFiles& out, DWORD race, WORD mode, const MotionPlan& m) {
  AddMotionFile(out, m);
  out.motions.push_back({race, mode, m.index, std::string(kAnimFolder) + m.name + ".msa", 0});
}

// A race of its folder: shapes (index, file, colour), the hair when given, the smoke when given.
void AddRace(CharacterFiles& out, DWORD race, const std::string& folder,
             const std::vector<std::pair<unsigned, uint32_t>>& shapes, float hx, float hy, float height,
             bool hair, bool smoke) {
  // The folder must end in a slash, as names are appended directly, and shapes must hold at least
  // one entry because the base model is taken from the first.
  std::string children;
  unsigned child = 0;
  for (const auto& [shape, colour] : shapes) {
    const std::string name = "shape_" + std::to_string(shape);
    // The model stores the full path of its texture, while the race script gets bare names beside
    // the folder.
    out.files[folder + name + ".gr2"] = gr2::WriteFile(BoxModel(folder + name + ".png", hx, hy, height));
    out.files[folder + name + ".png"] = Picture(colour);
    children += ShapeChild(child++, shape, name + ".gr2", name + ".png");
  }
  std::string groups = BodyDataGroup("Shape", folder, std::to_string(shapes.size()), children);
  if (hair) {
    out.files[folder + "hair.gr2"] = gr2::WriteFile(HairModel(folder + "hair.png"));
    out.files[folder + "hair.png"] = Picture(kHairColour);
    std::string hairs;
    unsigned index = 0;
    // Three hair numbers share one model and picture. The "3" passed to BodyDataGroup below counts
    // this list and must change with it.
    for (unsigned number : {0u, 2u, 521u})
      hairs += BodyChild("Hair", index++,
                         {{"HairIndex", std::to_string(number)},
                          {"Model", "hair.gr2"},
                          {"SourceSkin", "hair.png"},
                          {"TargetSkin", "hair.png"}});
    groups += BodyDataGroup("Hair", folder, "3", hairs);
  }
  // Only hx sets the spheres, even for a body longer than wide: the horse, 25 by 60, gets radii 25
  // and 30.
  groups += CollisionGroups(hx);
  std::map<std::string, std::string> root = {
      {"BaseModelFileName", Quoted(folder + "shape_" + std::to_string(shapes.front().first) + ".gr2")}};
  if (smoke) {
    root["SmokeBoneName"] = Quoted("Bip01");
    std::string files;
    // Writes pairs of level and quoted script on one line. Make creates the scripts for the same
    // prefix and the same four levels, so both loops must agree.
    for (int level = 0; level < 4; ++level)
      files += (files.empty() ? "" : " ") + std::to_string(level) + " " +
               Quoted(std::string(kSmokeFilePrefix) + std::to_string(level) + ".mse");
    root["SmokeFileName"] = files;
  }
  const std::string raceFile = folder + "race.msm";
  out.files[raceFile] = ToBytes(RaceFileText(root, groups));
  out.raceFiles[race] = raceFile;
}

// A rigid box standing on its one bone, w x d x h, in one texture.
gr2::File ItemModel(const std::string& name, const std::string& texture, float w, float d, float h) {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  // A single bone at the origin, named "root"; the mesh's bone list below must use that name to be
  // bound to it.
  file.skeletons.push_back({name + " skeleton", {{"root"}}});
  file.materials.push_back({name + " texture", texture});
  file.materials.push_back({name, std::nullopt, {{"Diffuse Color", 0}}});
  gr2::Mesh box{name, rigid};
  const double half[3] = {w / 2.0, d / 2.0, h / 2.0};
  const int kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : kNormals) {
    // Picks the in-face axis by the same rule as BoxModel, so the shared index order faces outward
    // here as well.
    const int u[3] = {n[1] != 0 || n[2] != 0 ? 1 : 0, n[0] != 0 ? 1 : 0, 0};
    const int v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const uint32_t first = static_cast<uint32_t>(box.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
      const int a = corner & 1 ? 1 : -1, b = corner & 2 ? 1 : -1;
      std::vector<double> position(3);
      for (int axis = 0; axis < 3; ++axis)
        position[axis] = half[axis] * (n[axis] + a * u[axis] + b * v[axis]);
      // Lifts the centred box by half its height so that it stands on the bone: a height of 80
      // spans 0 to 80 instead of -40 to 40.
      position[2] += half[2];
      box.vertices.push_back({{"Position", position},
                              {"Normal", {double(n[0]), double(n[1]), double(n[2])}},
                              {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
    }
    for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) box.indices.push_back(first + index);
  }
  box.groups = {{0, 0, 12}};
  box.materials = {1};
  box.bones = {{"root"}};
  file.meshes.push_back(box);
  file.models.push_back({name, 0, {0}});
  return file;
}

void AddItemModel(CharacterFiles& out, const std::string& file, float w, float d, float h, uint32_t argb) {
  // Picture and model name both come from the path: ".../weapon.gr2" gives ".../weapon.png" and
  // "weapon".
  const std::string picture = file.substr(0, file.rfind('.')) + ".png";
  const std::string name = file.substr(file.rfind('/') + 1, file.rfind('.') - file.rfind('/') - 1);
  out.files[file] = gr2::WriteFile(ItemModel(name, picture, w, d, h));
  out.files[picture] = Picture(argb);
}

CharacterFiles Make() {
  CharacterFiles out;

  // ---- the races
  const std::string playerFolder = "d:/tolv work/character/fixture/player/";
  // Each player race has its own folder and its own copies of the files. Shapes 201 and 100 reuse
  // the colours of shapes 1 and 2, so a picture alone cannot tell those pairs apart.
  for (DWORD race = 0; race < kPlayerRaceCount; ++race)
    AddRace(
        out, race, playerFolder + std::to_string(race) + "/",
        {{0, kBodyColour}, {1, kBodyColour1}, {2, kBodyColour2}, {201, kBodyColour1}, {100, kBodyColour2}},
        kBodyHalfWidth, kBodyHalfWidth, kBodyHeight, true, false);
  AddRace(out, kHorseRace, "d:/tolv work/character/fixture/horse/", {{0, kHorseColour}}, kHorseHalfWidth,
          kHorseHalfLength, kSaddleHeight, false, false);
  for (DWORD race : MonsterBodyRaces()) {
    if (race == kHorseRace) continue;
    // The stone is the one race made with smoke.
    const bool stone = race == kStoneRace;
    if (stone)
      AddRace(out, race, "d:/tolv work/character/fixture/stone/", {{0, kStoneColour}}, kStoneHalfWidth,
              kStoneHalfWidth, kStoneHeight, false, true);
    else
      AddRace(out, race, "d:/tolv work/character/fixture/monster_" + std::to_string(race) + "/",
              {{0, kMonsterColour}}, kMonsterHalfWidth, kMonsterHalfWidth, kMonsterHeight, false, false);
  }

  // ---- motions: moves in every mode, battle in the general and sword modes, fishing in its mode
  for (DWORD race = 0; race < kPlayerRaceCount; ++race) {
    for (WORD mode = 1; mode <= 16; ++mode)
      for (const MotionPlan& m : kMoves) Register(out, race, mode, m);
    // Only these modes have an attack and combo entry for the players; the other modes get just
    // the moves, and mode 8 the fishing motions too.
    for (WORD mode : {WORD(1), WORD(2), WORD(4), WORD(9), WORD(10)}) {
      for (const MotionPlan& m : kBattle) Register(out, race, mode, m);
      // 13, 14 and 15 are the indices of "attack", "combo_1" and "combo_2" in kBattle, the rows
      // that carry a hit window. Renumber them there and here together.
      out.normalAttacks[{race, mode}] = 13;
      out.combos[{race, mode}] = {14, 15};
    }
    for (const MotionPlan& m : kFishing) Register(out, race, 8, m);
  }
  // MonsterBodyRaces does not list the horse, so its moves are registered here. Adding it to that
  // list would register them twice.
  for (const MotionPlan& m : kMoves) Register(out, kHorseRace, 1, m);
  for (DWORD race : MonsterBodyRaces()) {
    for (const MotionPlan& m : kMoves) Register(out, race, 1, m);
    for (const MotionPlan& m : kBattle) Register(out, race, 1, m);
    // Monsters get a normal attack in mode 1 but no combo entry, so a lookup of theirs in combos
    // finds nothing.
    out.normalAttacks[{race, 1}] = 13;
  }

  // ---- effects: one script per type (emoticons end soon), the shining files, the smoke, Zididoro
  for (unsigned type = 0; type < 292; ++type) {
    // Types 92 to 219, 128 of them, get the short script.
    const bool emoticon = type >= 92 && type < 220;
    out.files[EffectFileName(type)] = ToBytes(EffectScript(emoticon ? 0.5f : 0.0f, "fx.png"));
  }
  for (const char* file : {kShiningFile, kGhostLightFile, kZididoroFile})
    out.files[file] = ToBytes(EffectScript(0.0f, "fx.png"));
  for (int level = 0; level < 4; ++level)
    out.files[std::string(kSmokeFilePrefix) + std::to_string(level) + ".mse"] =
        ToBytes(EffectScript(0.0f, "fx.png"));
  // The scripts name "fx.png" without a folder, so the picture is placed in both folders that hold
  // scripts; the second is the ghost light's.
  out.files["d:/tolv work/effect/fixture/fx.png"] = Picture(0xFFFFFFFFu);
  out.files["d:/tolv work/effect/halloween_ghost_rider/fx.png"] = Picture(0xFFFFFFFFu);

  // ---- the damage digits
  for (const char* set : {"damage_", "damage_crit_", "target_", "fakepc_"})
    for (int digit = 0; digit < 10; ++digit) {
      char name[128];
      std::snprintf(name, sizeof name, "d:/tolv work/effect/affect/damagevalue/%s%d.dds", set, digit);
      // Each digit has a grey of its own, from 0xFF505050 for 0 to 0xFFE0E0E0 for 9, so a drawn
      // digit can be told by its colour. The factor stays below 16, which keeps the sum from
      // carrying into the next channel or the alpha. The four sets share the same greys.
      out.files[name] =
          WriteDds(DdsLayout::A8R8G8B8,
                   {SolidImage(8, 8, 0xFF000000u | (0x101010u * static_cast<uint32_t>(digit + 5)))});
    }

  // ---- item models and tables
  const std::string weaponModel = std::string(kItemFolder) + "weapon.gr2";
  const std::string sashModel = std::string(kItemFolder) + "sash.gr2";
  AddItemModel(out, weaponModel, 8, 8, 80, kWeaponColour);
  AddItemModel(out, sashModel, 30, 10, 60, kSashColour);

  struct Item {
    DWORD vnum;
    BYTE type;
    BYTE subType;
    // Goes to values[3] of the record; for the armours it is the shape number, 1 or 2, and it is 0
    // for the other items.
    int32_t value3;
    BYTE sockets;
    // False leaves the model out of the item's list row, as for armours, arrows and potions.
    bool model;
  };
  const Item kItems[] = {
      {kSword, 1, 0, 0, 0, true},       {kDagger10, 1, 1, 0, 3, true},      {kDagger9, 1, 1, 0, 2, true},
      {kBow, 1, 2, 0, 0, true},         {kTwoHanded, 1, 3, 0, 0, true},     {kBell, 1, 4, 0, 0, true},
      {kFan, 1, 5, 0, 0, true},         {kRod, 13, 0, 0, 0, true},          {kPickaxe, 1, 0, 0, 0, true},
      {kDressWeapon, 1, 0, 0, 0, true}, {kArmorA, 2, 0, 1, 0, false},       {kArmorA2, 2, 0, 1, 1, false},
      {kArmorB, 2, 0, 2, 0, false},     {kShiningArmor, 2, 0, 1, 0, false}, {kGhostArmor, 2, 0, 1, 0, false},
      {kSash, 28, 3, 0, 0, true},       {kArrow, 1, 6, 0, 0, false},        {kQuiver, 1, 9, 0, 0, false},
      {kPotion, 3, 0, 0, 0, false},     {kHuntBuffItem, 3, 0, 0, 0, false}};
  std::vector<ItemTableRecord> records;
  std::vector<TextRow> list;
  for (const Item& item : kItems) {
    ItemTableRecord record;
    record.vnum = item.vnum;
    record.name = "item" + std::to_string(item.vnum);
    record.type = item.type;
    record.subType = item.subType;
    record.values[3] = item.value3;
    record.socketCount = item.sockets;
    record.specular = 0;
    records.push_back(record);
    // The sash has a model of its own; the other items with a model share the weapon's box.
    const bool sash = item.vnum == kSash;
    list.push_back(
        ItemListRow(item.vnum, "icon/item/none.tga",
                    item.model ? std::optional<std::string>(sash ? sashModel : weaponModel) : std::nullopt));
  }
  // The path is the default held in CharacterFiles itself, so a caller finds the bytes under the
  // same member. The other tables work the same way.
  out.files[out.itemTable] = WriteItemTable(records, TableKeys_GetItemProtoKey());
  out.files[out.itemList] = ToBytes(WriteTextTable(list));
  // The table takes whole percents: 1.5 becomes "150" and 0.5 becomes "50". The cast cuts off any
  // fraction, which is harmless for these two values because both are exact in binary.
  const std::string male = std::to_string(static_cast<int>(kSashScaleMale * 100));
  const std::string female = std::to_string(static_cast<int>(kSashScaleFemale * 100));
  std::vector<TextRow> scales;
  for (const char* job : {"JOB_WARRIOR", "JOB_ASSASSIN", "JOB_SURA", "JOB_SHAMAN"}) {
    scales.push_back(ItemScaleRow(kSash, job, "M", male, male, male));
    scales.push_back(ItemScaleRow(kSash, job, "F", female, female, female));
  }
  out.files[out.itemScale] = ToBytes(WriteTextTable(scales));
  // Three items have a shining row, and the dagger shares its script with the first armour.
  out.files[out.shiningTable] = ToBytes(
      WriteTextTable({ShiningRow(kShiningArmor, {kShiningFile}), ShiningRow(kGhostArmor, {kGhostLightFile}),
                      ShiningRow(kDagger10, {kShiningFile})}));

  struct Mob {
    DWORD vnum;
    const char* name;
    BYTE type;
    BYTE rank;
    BYTE level;
    uint32_t aiFlags;
    uint32_t colour;
  };
  // The two warp names differ only in the leading space, so it must survive any tidying. Some
  // races with a body have no row here: the pet, the shop and 6896.
  const Mob kMobs[] = {{kMonsterRace, "Wolf", 0, 0, 5, 0, 0},
                       {kAggressiveRace, "Boar", 0, 1, 7, CPythonNonPlayer::AIFLAG_AGGRESSIVE, 0x80FF4020u},
                       {kBossRace, "Chief", 0, 4, 30, 0, 0},
                       {kStoneRace, "Stone", 2, 0, 40, 0, 0},
                       {kWarpSplitRace, "a b", 3, 0, 0, 0, 0},
                       {kWarpWholeRace, " a b", 3, 0, 0, 0, 0},
                       {10, "Helper", 1, 0, 0, 0, 0},
                       {11, "Helper", 1, 0, 0, 0, 0},
                       {kMountRace, "Mount", 0, 0, 1, 0, 0},
                       {kWallRace, "Wall", 5, 0, 0, 0, 0},
                       {kDoorRace, "Gate", 4, 0, 0, 0, 0}};
  std::vector<MobImage> mobs;
  for (const Mob& mob : kMobs) {
    MobTableRecord record;
    record.vnum = mob.vnum;
    record.name = mob.name;
    record.localeName = mob.name;
    record.type = mob.type;
    record.rank = mob.rank;
    record.level = mob.level;
    record.aiFlags = mob.aiFlags;
    record.color = mob.colour;
    mobs.push_back(MakeMobImage(record));
  }
  out.files[out.mobTable] = WriteMobTable(mobs, TableKeys_GetMobProtoKey());
  // Only these two races get a scale row.
  out.files[out.mobScale] = ToBytes(WriteTextTable(
      {MobScaleRow(kMonsterRace, "1.5", "1.5", "1.5"), MobScaleRow(kMountRace, "2", "2", "2")}));
  return out;
}

}  // namespace character_files

// Make walks this list twice, first for the bodies and then for the motions. A race added here
// gets the monster body and its mode 1 motions, but a row in the mob table must be added to kMobs
// separately.
std::vector<DWORD> MonsterBodyRaces() {
  return {kMonsterRace,
          kAggressiveRace,
          kBossRace,
          kStoneRace,
          kWarpSplitRace,
          kWarpWholeRace,
          kMountRace,
          kWallRace,
          kDoorRace,
          kPetRace,
          kShopRace,
          6896,
          10,
          11};
}

// Pads the number to three digits, so type 7 gives "type_007.mse". Make stores the scripts under
// these names, so look them up through this function.
std::string EffectFileName(unsigned type) {
  char name[64];
  std::snprintf(name, sizeof name, "d:/tolv work/effect/fixture/type_%03u.mse", type);
  return name;
}

std::string EffectBone(unsigned type) {
  if (type == 24 || type == 25) return "PART_WEAPON";
  return "";
}

// The folder must end in a slash and prefixes each path, so sets made for different folders can be
// merged without clashes.
CharacterRaceFiles MakeCharacterRaceFiles(DWORD race, const std::string& folder, int boxes, int bones) {
  using namespace character_files;
  CharacterRaceFiles out;
  // bones is the total, including the six planned ones: 10 gives 4 extra, and anything up to 6
  // gives the plain skeleton.
  const int extra =
      bones > static_cast<int>(std::size(kBones)) ? bones - static_cast<int>(std::size(kBones)) : 0;
  out.files[folder + "body.gr2"] = gr2::WriteFile(
      BoxModel(folder + "body.png", kMonsterHalfWidth, kMonsterHalfWidth, kMonsterHeight, boxes, extra));
  out.files[folder + "body.png"] = Picture(kMonsterColour);
  const std::string groups = BodyDataGroup("Shape", folder, "1", ShapeChild(0, 0, "body.gr2", "body.png")) +
                             CollisionGroups(kMonsterHalfWidth);
  out.raceFile = folder + "race.msm";
  out.files[out.raceFile] =
      ToBytes(RaceFileText({{"BaseModelFileName", Quoted(folder + "body.gr2")}}, groups));
  for (const MotionPlan& m : kMoves) {
    const std::string animation = folder + m.name + ".gr2";
    const std::string motion = folder + m.name + ".msa";
    // The animations are written in the race's own folder, not the shared one, since their tracks
    // must cover the same extra bones as the model.
    out.files[animation] = gr2::WriteFile(Animation(m.name, m.seconds, m.speed, extra));
    out.files[motion] = ToBytes(
        MotionFileText({{"MotionFileName", Quoted(animation)}, {"MotionDuration", Number(m.seconds)}}));
    out.motions.push_back({race, 1, m.index, motion, 0});
  }
  return out;
}

const CharacterFiles& GetCharacterFiles() {
  // Built on the first call, and the language makes that safe across threads. The reference stays
  // valid until the program's static objects are destroyed.
  static const CharacterFiles files = character_files::Make();
  return files;
}

}  // namespace nerim::test::characters
