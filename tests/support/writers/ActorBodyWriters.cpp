/*
 * Builds a small but complete test character in memory: models, textures, animations and the race
 * and motion texts that refer to them. MakeActorRace drives the rest and collects the bytes in
 * race.files under their full paths, with the motions listed in race.motions. The body and hair
 * models share one skeleton, and the animations hold the same bones at the same offsets, so bone
 * names, bone order and positions have to be changed together. The model's name also ties the
 * parts, as each animation's track group carries it.
 */
#include "writers/ActorBodyWriters.h"

#include <cstdio>

#include "writers/AttributeFileWriter.h"
#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"
#include "writers/RaceFileWriters.h"

namespace nerim::test {

namespace actor_body_writers {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Pads to two digits and grows beyond them: "SphereData" with 0 gives "SphereData00", with 100
// "SphereData100". Results longer than 63 characters are cut.
std::string Indexed(const std::string& name, unsigned index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%02u", name.c_str(), index);
  return text;
}

// The number after a bone's name is its parent's place in the returned list: the root has none
// (-1), the spine hangs on 0 and the hands on 1. Reordering the list means renumbering the
// parents.
gr2::Skeleton BodySkeleton(const std::string& name) {
  gr2::Bone root{"Bip01", -1};
  gr2::Bone spine{"Bip01 Spine2", 0};
  spine.local.position = {0, 0, kActorSpineHeight};
  // No bone is rotated, so the inverse world matrix is just the negated world position, with x, y
  // and z at 12, 13 and 14. A hand adds its own x offset to the spine's height, hence two entries
  // below.
  spine.inverseWorld[14] = -kActorSpineHeight;
  gr2::Bone hand{"equip_right_hand", 1};
  hand.local.position = {kActorHandReach, 0, 0};
  hand.inverseWorld[12] = -kActorHandReach;
  hand.inverseWorld[14] = -kActorSpineHeight;
  gr2::Bone left{"equip_left", 1};
  left.local.position = {-kActorHandReach, 0, 0};
  left.inverseWorld[12] = kActorHandReach;
  left.inverseWorld[14] = -kActorSpineHeight;
  // The right hand under the name the races of the other jobs hold their weapons by.
  gr2::Bone right = hand;
  right.name = "equip_right";
  return {name + " skeleton", {root, spine, hand, left, right}};
}

// A material holding one texture; its index.
int TexturedMaterial(gr2::File& file, const std::string& name, const std::string& texture) {
  // The texture's entry goes in first because the material refers to it by index. In an empty file
  // the texture becomes 0 and the material 1, and 1 is returned.
  file.materials.push_back({name + " texture", texture});
  const int map = static_cast<int>(file.materials.size()) - 1;
  file.materials.push_back({name, std::nullopt, {{"Diffuse Color", map}}});
  return static_cast<int>(file.materials.size()) - 1;
}

// The six faces of a box from (-w, -w, z0) to (w, w, z1); vertices at z1 follow binding 1, the
// others binding 0.
void AddSkinnedBox(gr2::Mesh& mesh, float w, float z0, float z1) {
  // Each face gets four vertices of its own, since a corner shared by three faces needs three
  // normals. A box therefore adds 24 vertices and 36 indices.
  const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : kNormals) {
    // Two axes across the face, and the face's corners.
    const float u[3] = {n[0] == 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
    // v is the cross product of n and u, so u, v and n form a right-handed set on every face. For
    // n = (1, 0, 0), u is (0, 1, 0) and v is (0, 0, 1). This keeps the winding the same on
    // opposite faces.
    const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    // Indices count from the start of the whole mesh, so a second box in it begins at 24.
    const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 of the corner picks the side along u and bit 1 the side along v: 0 is (-1, -1), 1 is
      // (1, -1), 2 is (-1, 1) and 3 is (1, 1).
      const float a = corner & 1 ? 1.0f : -1.0f, b = corner & 2 ? 1.0f : -1.0f;
      const float x = n[0] + a * u[0] + b * v[0], y = n[1] + a * u[1] + b * v[1],
                  z = n[2] + a * u[2] + b * v[2];
      // On this unit cube z is either 1 or -1. It picks both the height and the one bone with full
      // weight, so the side faces stretch when the two bones move apart.
      const bool top = z > 0;
      mesh.vertices.push_back({{"Position", {w * x, w * y, top ? z1 : z0}},
                               {"BoneWeights", {1, 0, 0, 0}},
                               {"BoneIndices", {top ? 1.0 : 0.0, 0, 0, 0}},
                               {"Normal", {n[0], n[1], n[2]}},
                               {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
    }
    // Both triangles, 0-1-2 and 2-1-3, run counter-clockwise seen from outside the box.
    for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(first + index);
  }
}

// Holds a bone still at one position for the whole animation.
gr2::Track HeldTrack(const char* bone, float x, float y, float z, float scale = 1.0f) {
  gr2::Curve scaleShear = gr2::Curve::Null();
  // A 3x3 matrix with the scale on its diagonal; at exactly 1 the curve stays null.
  if (scale != 1.0f) scaleShear = gr2::Curve::Constant({scale, 0, 0, 0, scale, 0, 0, 0, scale});
  return {bone, gr2::Curve::Identity(), gr2::Curve::Constant({x, y, z}), scaleShear};
}

std::vector<uint8_t> Picture(uint32_t argb) {
  return WritePng(SolidImage(8, 8, argb));
}

}  // namespace actor_body_writers

// One skeleton, one material and one mesh that holds all the boxes. The layout, skeleton and
// material are added to the file first because the mesh and the model refer to them by index.
gr2::File ActorBodyModel(const std::string& name, const std::string& texture, int boxes) {
  gr2::File file;
  const int skinned = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  file.skeletons.push_back(actor_body_writers::BodySkeleton(name));
  const int material = actor_body_writers::TexturedMaterial(file, name, texture);
  gr2::Mesh body{name + " mesh", skinned};
  // The boxes are nested: all have the full height, but each is narrower than the one before by a
  // thousandth of the half-width, so box 1 is at 0.999 of it and box 100 at 0.9.
  for (int box = 0; box < boxes; ++box)
    actor_body_writers::AddSkinnedBox(body, kActorBodyHalfWidth * (1.0f - 0.001f * static_cast<float>(box)),
                                      0.0f, kActorBodyHeight);
  // A single group spans all triangles, 12 for each box.
  body.groups = {{0, 0, static_cast<int>(body.indices.size() / 3)}};
  // Sixteen bits reach index 65535. At 24 vertices a box, 2730 boxes (65520 vertices) still fit
  // and 2731 (65544) need wide indices.
  body.indices16 = body.vertices.size() < 65536;
  body.materials = {material};
  const float w = kActorBodyHalfWidth;
  // The order matters: BoneIndices in the vertices count into this list, 0 for the lower end and 1
  // for the upper. The bounds are relative to each bone, so the spine's start at 0 and end at the
  // body height less the spine height.
  body.bones = {{"Bip01", {-w, -w, 0}, {w, w, kActorSpineHeight}},
                {"Bip01 Spine2", {-w, -w, 0}, {w, w, kActorBodyHeight - kActorSpineHeight}}};
  file.meshes.push_back(body);
  file.models.push_back({name, 0, {0}});
  return file;
}

// The hair's vertices carry no weights; the whole mesh follows its single bone binding, the spine.
// It still gets the full body skeleton, under its own name.
gr2::File ActorHairModel(const std::string& name, const std::string& texture) {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  file.skeletons.push_back(actor_body_writers::BodySkeleton(name));
  const int material = actor_body_writers::TexturedMaterial(file, name, texture);
  gr2::Mesh cap{name + " mesh", rigid};
  const float w = kActorBodyHalfWidth * 0.8f;
  const uint32_t first = static_cast<uint32_t>(cap.vertices.size());
  for (int corner = 0; corner < 4; ++corner) {
    // The same corner bits as in the body's faces, giving a flat square 20 above the top of the
    // body that faces up.
    const double x = corner & 1 ? w : -w, y = corner & 2 ? w : -w;
    cap.vertices.push_back({{"Position", {x, y, kActorBodyHeight + 20.0}},
                            {"Normal", {0, 0, 1}},
                            {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
  }
  for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) cap.indices.push_back(first + index);
  cap.groups = {{0, 0, 2}};
  cap.materials = {material};
  cap.bones = {{"Bip01 Spine2", {-w, -w, kActorBodyHeight - kActorSpineHeight}, {w, w, 110}}};
  file.meshes.push_back(cap);
  file.models.push_back({name, 0, {0}});
  return file;
}

// The positions repeat the local offsets of BodySkeleton, so playing the animation leaves the
// bones in their rest pose. An offset changed there has to be changed here as well.
gr2::File ActorAnimation(const std::string& model, const ActorAnimationPlan& plan) {
  gr2::File file;
  gr2::TrackGroup group{model};
  group.tracks.push_back(actor_body_writers::HeldTrack("Bip01", 0, 0, 0));
  group.tracks.push_back(actor_body_writers::HeldTrack("Bip01 Spine2", 0, 0, kActorSpineHeight));
  group.tracks.push_back(
      actor_body_writers::HeldTrack("equip_right_hand", kActorHandReach, 0, 0, plan.handScale));
  group.tracks.push_back(actor_body_writers::HeldTrack("equip_left", -kActorHandReach, 0, 0));
  // equip_right is a second bone at the same place as equip_right_hand, so it takes the same scale
  // and both names give the same hand.
  group.tracks.push_back(actor_body_writers::HeldTrack("equip_right", kActorHandReach, 0, 0, plan.handScale));
  // The root's own track stays at the origin; the travel is stated only as the distance of one
  // loop, along negative y. A speed of 100 over 0.5 seconds gives -50.
  if (plan.unitsPerSecond != 0.0f) {
    group.flags = 1;  // root motion
    group.loopTranslation = {0.0f, -plan.unitsPerSecond * plan.seconds, 0.0f};
  }
  file.animations.push_back({plan.name, plan.seconds, 1.0f / 30, {group}});
  return file;
}

// The folder is put straight in front of the file names, so it must end with its own separator.
ActorRace MakeActorRace(const std::string& folder, const ActorRaceOptions& options) {
  using actor_body_writers::Quoted;
  ActorRace race;
  race.folder = folder;
  race.raceFile = folder + "actor.msm";

  // Models name their textures by their game names.
  const std::string bodyTexture = folder + "body.png";
  race.files[folder + "body.gr2"] = gr2::WriteFile(ActorBodyModel(options.model, bodyTexture, options.boxes));
  // Only levels 01 and 03 exist, with no 02 between them. Both hold a single box, however many
  // options.boxes gives the full model.
  if (options.lodLevels) {
    race.files[folder + "body_lod_01.gr2"] = gr2::WriteFile(ActorBodyModel(options.model, bodyTexture, 1));
    race.files[folder + "body_lod_03.gr2"] = gr2::WriteFile(ActorBodyModel(options.model, bodyTexture, 1));
  }
  race.files[folder + "hair.gr2"] = gr2::WriteFile(ActorHairModel("hair", folder + "hair.png"));
  race.files[folder + "body.png"] = actor_body_writers::Picture(kActorBodyColour);
  // The models name body.png and hair.png as their textures; the red and dark pictures are reached
  // through the TargetSkin entries of the race text below.
  race.files[folder + "body_red.png"] = actor_body_writers::Picture(kActorBodySkinColour);
  race.files[folder + "hair.png"] = actor_body_writers::Picture(kActorHairColour);
  race.files[folder + "hair_dark.png"] = actor_body_writers::Picture(kActorHairSkinColour);

  // The collision spheres: a body sphere at the origin's part and a defending one on the spine.
  const std::string body =
      GroupText("AttachingData00",
                {{"AttachingDataType", "1"},
                 {"isAttaching", "0"},
                 {"AttachingModelIndex", "0"},
                 {"AttachingBoneName", Quoted("")},
                 {"CollisionType", "1"},
                 {"SphereDataCount", "1"}},
                {}, GroupText("SphereData00", {{"Radius", "20"}, {"Position", "0 0 50"}}));
  std::string defendingSpheres;
  // The spheres go down from the spine bone in steps of 50: three of them sit at z 10, -40 and
  // -90. SphereDataCount below is taken from the same option, so it agrees with the groups written
  // here.
  for (int i = 0; i < options.defendingSpheres; ++i)
    defendingSpheres += GroupText(actor_body_writers::Indexed("SphereData", static_cast<unsigned>(i)),
                                  {{"Radius", "25"}, {"Position", "0 0 " + std::to_string(10 - 50 * i)}});
  const std::string defending = GroupText("AttachingData01",
                                          {{"AttachingDataType", "1"},
                                           {"isAttaching", "1"},
                                           {"AttachingModelIndex", "0"},
                                           {"AttachingBoneName", Quoted("Bip01 Spine2")},
                                           {"CollisionType", "3"},
                                           {"SphereDataCount", std::to_string(options.defendingSpheres)}},
                                          {}, defendingSpheres);
  std::string attachings = body + defending;
  // The third attachment exists only when an effect is named; AttachingDataCount below tests the
  // same condition to say 2 or 3, and the two must stay in step.
  if (!options.attachedEffect.empty())
    attachings += GroupText("AttachingData02", {{"AttachingDataType", "2"},
                                                {"isAttaching", "1"},
                                                {"AttachingModelIndex", "0"},
                                                {"AttachingBoneName", Quoted("Bip01 Spine2")},
                                                {"EffectScriptName", Quoted(options.attachedEffect)},
                                                {"EffectPosition", "0 0 0"},
                                                {"EffectRotation", "0 0 0"}});
  std::string groups =
      BodyDataGroup("Shape", folder, "1",
                    BodyChild("Shape", 0,
                              {{"ShapeIndex", "0"},
                               {"Model", "body.gr2"},
                               {"SourceSkin", "body.png"},
                               {"TargetSkin", "body_red.png"}})) +
      BodyDataGroup("Hair", folder, "1",
                    BodyChild("Hair", 0,
                              {{"HairIndex", "0"},
                               {"Model", "hair.gr2"},
                               {"SourceSkin", "hair.png"},
                               {"TargetSkin", "hair_dark.png"}})) +
      GroupText("AttachingData", {{"AttachingDataCount", options.attachedEffect.empty() ? "2" : "3"}}, {},
                attachings);
  std::map<std::string, std::string> root = {{"BaseModelFileName", Quoted(folder + "body.gr2")}};
  // The root entry is added only together with the file, so the race text does not name an
  // attribute file that was not made.
  if (options.attributeFile) {
    attr::File attribute;
    attr::Shape box;
    box.type = 4;  // an axis-aligned box
    box.name = "wall";
    box.position = {0.0f, 0.0f, 50.0f};
    box.dimensions = {40.0f, 40.0f, 50.0f};
    attribute.shapes.push_back(box);
    attr::HeightGroup floor;
    attr::AddFloor(floor, -40.0f, -40.0f, 40.0f, 40.0f, 50.0f);
    attribute.heights.push_back(floor);
    race.files[folder + "actor.mdatr"] = attr::WriteFile(attribute);
    root["AttributeFileName"] = Quoted(folder + "actor.mdatr");
  }
  // Written only now, because the optional attribute entry had to be in root first.
  race.files[race.raceFile] = TextBytes(RaceFileText(root, groups));

  // Two motions share index 1, and their percentages, 70 and 30, add up to 100; the other indices
  // have one motion each and give 0. Only walk and run carry a speed, so only they can get root
  // motion.
  const struct {
    uint16_t index;
    const char* file;
    float seconds;
    float speed;
    uint8_t percentage;
  } kMotions[] = {{1, "wait", 1.0f, 0.0f, 70},
                  {1, "wait_1", 1.0f, 0.0f, 30},
                  {2, "walk", 1.0f, options.walkSpeed, 0},
                  {3, "run", 1.0f, options.runSpeed, 0},
                  {5, "damage", 0.5f, 0.0f, 0},
                  {6, "damage_flying", 1.0f, 0.0f, 0},
                  {7, "falling_stand", 1.0f, 0.0f, 0},
                  {11, "dead", 1.2f, 0.0f, 0}};
  for (const auto& m : kMotions) {
    const std::string animation = folder + m.file + ".gr2";
    // The animation goes under the body's model name, which its track group takes over. The plan
    // names no hand scale, so the default applies.
    race.files[animation] = gr2::WriteFile(ActorAnimation(options.model, {m.file, m.seconds, m.speed}));
    char duration[32];
    // %g drops trailing zeros and the rounding noise of a float: 1.0f becomes "1" and 1.2f becomes
    // "1.2". The text states the same length as the animation itself.
    std::snprintf(duration, sizeof duration, "%g", m.seconds);
    const std::string motion = folder + m.file + ".msa";
    race.files[motion] =
        TextBytes(MotionFileText({{"MotionFileName", Quoted(animation)}, {"MotionDuration", duration}}));
    race.motions.push_back({1, m.index, motion, m.percentage});
  }
  return race;
}

}  // namespace nerim::test
