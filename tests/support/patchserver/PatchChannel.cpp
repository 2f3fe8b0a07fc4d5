/*
 * Turns a list of test files into what an updater fetches: a build index, a manifest and the file
 * bodies, stored on the server with put. The manifest is joined as text, with strings escaped by
 * JsonString and the hash taken from PatchDigest unless the entry overrides it.
 */
#include "PatchChannel.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/sha.h>

#include <cstdio>

namespace nerim::test {

std::string PatchDigest(const std::string& bytes) {
  unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
  CryptoPP::SHA1().CalculateDigest(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string text;
  // The true pumps the whole digest through within this statement, and the false leaves out line
  // breaks. Twenty bytes encode to 28 characters ending in one '=', which the loop strips.
  CryptoPP::StringSource(digest, sizeof digest, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Unsigned bytes keep values from 0x80 up out of the control branch, so UTF-8 passes through
  // unescaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

std::string ManifestJson(const std::vector<ChannelFile>& files) {
  std::string json = "{\"Version\":\"test\",\"Entries\":[";
  for (size_t i = 0; i < files.size(); ++i) {
    const ChannelFile& f = files[i];
    if (i) json += ",";
    json += "{\"RelativePath\":" + JsonString(f.path);
    // sizeJson goes in unquoted, so a test can list a wrong size or something that isn't a number.
    json += ",\"Size\":" + (f.sizeJson.empty() ? std::to_string(f.bytes.size()) : f.sizeJson);
    json += ",\"Hash\":" + JsonString(f.hashOverride.empty() ? PatchDigest(f.bytes) : f.hashOverride);
    if (f.sourceHash) json += ",\"SourceHash\":" + JsonString(*f.sourceHash);
    json += "}";
  }
  return json + "]}";
}

void PublishChannel(PatchServer& server, const std::string& prefix, const std::string& version,
                    const std::vector<ChannelFile>& files) {
  server.put(prefix + "Builds/builds_index.json", "{\"AvailableBuilds\":[\"0.9\"," + JsonString(version) + "]}");
  server.put(prefix + "Builds/build_" + version + ".json", ManifestJson(files));
  for (const ChannelFile& f : files) {
    std::string path = f.path;
    for (char& c : path)
      if (c == '\\') c = '/';
    server.put(prefix + "Builds/" + version + "/" + path, f.bytes);
  }
}

}  // namespace nerim::test
