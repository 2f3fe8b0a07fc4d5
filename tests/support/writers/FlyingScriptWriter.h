// Projectile script texts (.msf) for tests and fuzz seeds: the top-level keys of a complete script,
// each of which can be left out or replaced, followed by attachment groups.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "writers/EffectScriptWriter.h"

namespace nerim::test {

inline ScriptKeys FlyingKeys() {
  return {{"SpreadingFlag", "0"},
          {"MaintainParallelFlag", "0"},
          {"InitialVelocity", "1000"},
          {"ConeAngle", "0"},
          {"RollAngle", "0"},
          {"AngularVelocity", "0 0 0"},
          {"Gravity", "0"},
          {"HitOnBackground", "0"},
          {"HitOnAnotherMonster", "0"},
          {"PierceCount", "0"},
          {"BombRange", "10"},
          {"HomingFlag", "0"},
          {"HomingStartTime", "0"},
          {"HomingMaxAngle", "0"},
          {"Range", "500"},
          {"Acceleration", "0 0 0"}};
}

inline ScriptKeys AttachDataKeys() {
  return {{"Type", "1"},
          {"FlyType", "1"},
          {"AttachFile", "arrow.mse"},
          {"TailFlag", "1"},
          {"TailColor", "4294901760"},
          {"TailLength", "0.25"},
          {"TailSize", "4"},
          {"TailShapeRect", "0"},
          {"Roll", "0"},
          {"Distance", "0"},
          {"Period", "1"},
          {"Amplitude", "0"}};
}

// One attachment group; the name is the group's as written ("AttachData" by default).
inline std::string AttachDataGroup(const std::map<std::string, std::string>& changes = {},
                                   const std::string& name = "AttachData") {
  return GroupText(name, AttachDataKeys(), changes);
}

// A script with the top-level keys (changed as GroupText changes a group) and the groups after them.
inline std::string FlyingScript(const std::map<std::string, std::string>& changes = {},
                                const std::string& groups = "") {
  ScriptKeys keys = FlyingKeys();
  for (const auto& change : changes) {
    bool found = false;
    for (auto& key : keys)
      if (key.first == change.first) key.second = change.second, found = true;
    if (!found) keys.emplace_back(change.first, change.second);
  }
  std::string text;
  for (const auto& key : keys)
    if (!key.second.empty()) text += key.first + "\t" + key.second + "\n";
  return text + groups;
}

}  // namespace nerim::test
