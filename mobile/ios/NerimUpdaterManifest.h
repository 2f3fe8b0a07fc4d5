// Build indexes and build manifests of the updater's channels, and the path rules that keep
// every listed file inside the data directory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct NerimJson;

// One "Entries" item of a build manifest, as the server listed it.
struct NerimManifestItem {
  std::string path;  // "RelativePath" with each backslash turned into "/"
  int64_t size = 0;
  std::string hash;
  bool hasSourceHash = false;
  std::string sourceHash;
  std::string problem;  // why the item cannot be used; empty for a usable item
};

// True for a relative path that stays inside the directory it is joined to: not empty, not
// absolute, no drive prefix, no empty, "." or ".." component, no control character.
bool NerimSafeRelativePath(const std::string& path);

// The key of a path in the updater's tables: the path lower-cased.
std::string NerimPathKey(const std::string& path);

// The channel's current version: the last element of "AvailableBuilds" as text. None for a
// missing, non-array or empty "AvailableBuilds", or a last element that is no string or number.
std::optional<std::string> NerimBuildVersion(const NerimJson& index);

// The items of a build manifest, in order. Throws kNerimFailed "lista inválida em <base>" when
// "Entries" is not an array. Items that cannot be used come back with their problem set.
std::vector<NerimManifestItem> NerimManifestItems(const NerimJson& manifest, const std::string& base);
