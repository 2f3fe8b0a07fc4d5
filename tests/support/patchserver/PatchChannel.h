// Builds the updater's channels for the test patch server: a build index, a build manifest
// and the files, under a channel prefix ("" for the PC channel, "mobile/" for the mobile one).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PatchServer.h"

namespace nerim::test {

// Unpadded Base64 of the SHA-1 of bytes (27 characters).
std::string PatchDigest(const std::string& bytes);

// A JSON string literal for text.
std::string JsonString(const std::string& text);

struct ChannelFile {
  ChannelFile(std::string path, std::string bytes, std::optional<std::string> sourceHash = std::nullopt,
              std::string sizeJson = "", std::string hashOverride = "")
      : path(std::move(path)),
        bytes(std::move(bytes)),
        sourceHash(std::move(sourceHash)),
        sizeJson(std::move(sizeJson)),
        hashOverride(std::move(hashOverride)) {}
  std::string path;                       // as the manifest lists it ("\\" allowed)
  std::string bytes;                      // what the server serves
  std::optional<std::string> sourceHash;  // mobile files made from a PC file
  std::string sizeJson;                   // the "Size" member as JSON; empty: the byte count
  std::string hashOverride;               // the "Hash" member; empty: the bytes' digest
};

// The manifest's JSON text for the files.
std::string ManifestJson(const std::vector<ChannelFile>& files);

// Publishes the channel: "<prefix>Builds/builds_index.json" listing an older build and version,
// "<prefix>Builds/build_<version>.json" and each file at "<prefix>Builds/<version>/<path>".
void PublishChannel(PatchServer& server, const std::string& prefix, const std::string& version,
                    const std::vector<ChannelFile>& files);

}  // namespace nerim::test
