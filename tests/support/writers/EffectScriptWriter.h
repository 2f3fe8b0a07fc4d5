// Effect script texts (.mse) for tests and fuzz seeds: complete particle, mesh and light groups
// whose keys can be left out or replaced one at a time.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nerim::test {

// Keys of one group in order; a key mapped to "" in the changes is left out, any other value
// replaces its tokens, and a key the group does not have is added at its end.
using ScriptKeys = std::vector<std::pair<std::string, std::string>>;

// Works on its own copy of the keys. The children text goes in unchanged between the last key and
// the closing brace, so it must consist of complete lines.
inline std::string GroupText(const std::string& name, ScriptKeys keys,
                             const std::map<std::string, std::string>& changes = {},
                             const std::string& children = "") {
  // The map is walked in sorted order, so added keys follow the group's own alphabetically,
  // whatever order the caller wrote them in.
  for (const auto& change : changes) {
    bool found = false;
    // The search does not stop at a match, so a key listed twice has both entries replaced.
    for (auto& key : keys)
      if (key.first == change.first) key.second = change.second, found = true;
    // An absent key mapped to "" is added here as well, but the loop below skips empty values, so
    // leaving out a key the group lacks changes nothing.
    if (!found) keys.emplace_back(change.first, change.second);
  }
  std::string text = "Group " + name + "\n{\n";
  // With LightKeys, mapping "LoopCount" to "9" writes 9 in its old place, while mapping it to ""
  // drops the line.
  for (const auto& key : keys)
    if (!key.second.empty()) text += "\t" + key.first + "\t" + key.second + "\n";
  return text + children + "}\n";
}

// Each value is the key's whole token text. To change one number of "EmittingSize" a test gives
// all three, as in "1 2 9".
inline ScriptKeys EmitterKeys() {
  return {{"MaxEmissionCount", "100"},
          {"CycleLength", "2"},
          {"CycleLoopEnable", "1"},
          {"LoopCount", "3"},
          {"EmitterShape", "3"},
          {"EmitterAdvancedType", "1"},
          {"EmitterEmitFromEdgeFlag", "1"},
          {"EmittingSize", "1 2 3"},
          {"EmittingRadius", "5"},
          {"EmittingDirection", "0 0 1"},
          {"TimeEventEmittingSize", "0 1"},
          {"TimeEventEmittingAngularVelocity", "0 0"},
          {"TimeEventEmittingDirectionX", "0 0"},
          {"TimeEventEmittingDirectionY", "0 0"},
          {"TimeEventEmittingDirectionZ", "0 1"},
          {"TimeEventEmittingVelocity", "0 10"},
          {"TimeEventEmissionCountPerSecond", "0 50"},
          {"TimeEventLifeTime", "0 1.5"},
          {"TimeEventSizeX", "0 8"},
          {"TimeEventSizeY", "0 8"}};
}

// The second texture path is quoted because it contains a space.
inline ScriptKeys ParticleKeys() {
  return {{"SrcBlendType", "5"},
          {"DestBlendType", "6"},
          {"ColorOperationType", "4"},
          {"BillboardType", "2"},
          {"RotationType", "1"},
          {"RotationSpeed", "90"},
          {"RotationRandomStartingBegin", "10"},
          {"RotationRandomStartingEnd", "350"},
          {"AttachEnable", "1"},
          {"StretchEnable", "0"},
          {"TexAniType", "1"},
          {"TexAniDelay", "0.1"},
          {"TexAniRandomStartFrameEnable", "0"},
          {"TimeEventGravity", "0 1 1 2"},
          {"TimeEventAirResistance", "0 0.5"},
          {"TimeEventScaleX", "0 1 1 2"},
          {"TimeEventScaleY", "0 1 1 2"},
          {"TimeEventColorRed", "0 1 1 1"},
          {"TimeEventColorGreen", "0 1 1 1"},
          {"TimeEventColorBlue", "0 1 1 1"},
          {"TimeEventAlpha", "0 1 1 0"},
          {"TimeEventRotation", "0 0"},
          {"TextureFiles", "spark.dds \"d:/tolv work/shared.dds\""}};
}

// The common text is placed ahead of both subgroups and must end its own lines. Each map reaches
// only its own subgroup: "SrcBlendType" given in the emitter map is added to EmitterProperty, and
// ParticleProperty keeps its 5.
inline std::string ParticleGroup(const std::map<std::string, std::string>& emitter = {},
                                 const std::map<std::string, std::string>& particle = {},
                                 const std::string& common = "") {
  return "Group Particle\n{\n" + common + GroupText("EmitterProperty", EmitterKeys(), emitter) +
         GroupText("ParticleProperty", ParticleKeys(), particle) + "}\n";
}

// "MeshElementCount" is fixed text and does not follow the elements argument of MeshGroup. A call
// with three elements records 1 unless its group map sets the key to "3".
inline ScriptKeys MeshGroupKeys() {
  return {{"MeshFileName", "ring.mde"},
          {"MeshAnimationLoopEnable", "1"},
          {"MeshAnimationLoopCount", "2"},
          {"MeshAnimationFrameDelay", "0.05"},
          {"MeshElementCount", "1"}};
}

inline ScriptKeys MeshElementKeys() {
  return {{"BillboardType", "1"},
          {"BlendingEnable", "1"},
          {"BlendingSrcType", "5"},
          {"BlendingDestType", "2"},
          {"TextureAnimationLoopEnable", "1"},
          {"TextureAnimationFrameDelay", "0.03"},
          {"TextureAnimationStartFrame", "2"},
          {"ColorOperationType", "7"},
          {"ColorFactor", "0.5 0.25 1 1"},
          {"TimeEventAlpha", "0 1 1 0"}};
}

// The element changes apply to each element alike, so the elements differ only in their names,
// MeshData0, MeshData1 and so on. With elements at 0 the group has its keys and no children.
inline std::string MeshGroup(const std::map<std::string, std::string>& group = {},
                             const std::map<std::string, std::string>& element = {}, int elements = 1) {
  std::string children;
  for (int i = 0; i < elements; ++i)
    children += GroupText("MeshData" + std::to_string(i), MeshElementKeys(), element);
  return GroupText("Mesh", MeshGroupKeys(), group, children);
}

inline ScriptKeys LightKeys() {
  return {{"Duration", "2"},
          {"LoopFlag", "1"},
          {"LoopCount", "4"},
          {"AmbientColor", "0.1 0.2 0.3 1"},
          {"DiffuseColor", "1 0.5 0 1"},
          {"MaxRange", "200"},
          {"Attenuation0", "0.5"},
          {"Attenuation1", "0.01"},
          {"Attenuation2", "0.001"},
          {"TimeEventRange", "0 1 1 0.5"}};
}

// Each call starts from a fresh set of LightKeys, so changes made for one test do not carry over
// to the next.
inline std::string LightGroup(const std::map<std::string, std::string>& changes = {}) {
  return GroupText("Light", LightKeys(), changes);
}

}  // namespace nerim::test
