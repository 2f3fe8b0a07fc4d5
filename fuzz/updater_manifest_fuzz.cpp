// Build index and build manifest parsing: each input is a response body, read both ways. Every
// entry that comes back usable must name a path inside the data directory and a real size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NerimHttp.h"
#include "NerimJson.h"
#include "NerimUpdater.h"
#include "NerimUpdaterManifest.h"

namespace {

void CheckPath(const std::string& path) {
  if (!NerimSafeRelativePath(path)) abort();
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) abort();
  const std::string wrapped = "/" + path + "/";
  if (wrapped.find("/../") != std::string::npos || wrapped.find("/./") != std::string::npos ||
      wrapped.find("//") != std::string::npos)
    abort();
}

void ReadBody(const std::string& body) {
  std::shared_ptr<const NerimJson> json;
  try {
    json = NerimParseJsonObject(body, "http://127.0.0.1/Builds/builds_index.json");
  } catch (const NerimUpdateError& e) {
    if (e.name() != kNerimFailed || e.reason().empty()) abort();
    return;
  }

  if (const auto version = NerimBuildVersion(*json)) {
    if (version->empty()) abort();
  }

  try {
    for (const NerimManifestItem& item : NerimManifestItems(*json, "http://127.0.0.1/")) {
      if (!item.problem.empty()) continue;
      CheckPath(item.path);
      if (item.size < 0 || item.hash.empty()) abort();
      NerimEntry entry{item.path, item.hash, "http://127.0.0.1/", "1", item.size};
      const std::string url = nerim::updater::FileUrl(entry);
      if (url.find(' ') != std::string::npos || url.find("/../") != std::string::npos) abort();
      nerim::updater::IsProtected(NerimPathKey(item.path));
    }
  } catch (const NerimUpdateError& e) {
    if (e.reason() != "lista inválida em http://127.0.0.1/") abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The body as sent, and the input as the inside of the two arrays, so that short inputs
  // reach the build and entry readers too.
  ReadBody(input);
  ReadBody("{\"AvailableBuilds\":[" + input + "]}");
  ReadBody("{\"Entries\":[" + input + "]}");
  ReadBody("{\"Entries\":[{\"RelativePath\":\"" + input + "\",\"Size\":1,\"Hash\":\"h\"}]}");
  return 0;
}
