/*
 * Turns parsed JSON from the patch server into plain values: an index yields one version text, a
 * manifest yields one item for each element of its "Entries" array. A manifest that lacks that
 * array throws, while a single bad element stays in the result with its problem text set, so one
 * faulty entry does not lose the others. Paths get forward slashes first and are then checked, so
 * the check sees the form that is handed on. Nothing here keeps state or touches the disk.
 */
#include "NerimUpdaterManifest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "NerimJson.h"
#include "NerimUpdateError.h"

namespace {

// Sizes above this are no real file (and their sum must not overflow).
constexpr int64_t kMaxSize = int64_t{1} << 50;

// Takes a size as an integer, a whole-valued double or a text of digits: 12, 12.0 and "0012" all
// give 12, while 12.5, -1 and "-1" fail. On failure *out keeps its old value.
bool ParseSize(const rapidjson::Value& v, int64_t* out) {
  if (v.IsInt64()) {
    if (v.GetInt64() < 0 || v.GetInt64() > kMaxSize) return false;
    *out = v.GetInt64();
    return true;
  }
  if (v.IsDouble()) {
    const double d = v.GetDouble();
    // Written as !(d >= 0) so that a NaN fails too. The range is checked before the cast, which is
    // undefined for a double that does not fit.
    if (!(d >= 0) || d > static_cast<double>(kMaxSize) || std::floor(d) != d) return false;
    *out = static_cast<int64_t>(d);
    return true;
  }
  if (v.IsString()) {
    const char* s = v.GetString();
    const size_t n = v.GetStringLength();
    // Sixteen digits stay below 10^16, so the loop cannot overflow before the limit is tested
    // after it.
    if (n == 0 || n > 16) return false;
    int64_t value = 0;
    for (size_t i = 0; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      value = value * 10 + (s[i] - '0');
    }
    if (value > kMaxSize) return false;
    *out = value;
    return true;
  }
  return false;
}

}  // namespace

bool NerimSafeRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return false;
  const bool letter = (path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z');
  if (path.size() >= 2 && letter && path[1] == ':') return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "a//b" and "a/" both end here: the second leaves an empty part after its last slash.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string NerimPathKey(const std::string& path) {
  std::string key = path;
  // Changes ASCII letters only; the bytes of accented UTF-8 letters stay as they are, so "É" and
  // "é" give different keys.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::optional<std::string> NerimBuildVersion(const NerimJson& index) {
  const auto builds = index.doc.FindMember("AvailableBuilds");
  if (builds == index.doc.MemberEnd() || !builds->value.IsArray() || builds->value.Empty()) return std::nullopt;
  const rapidjson::Value& last = builds->value[builds->value.Size() - 1];
  if (last.IsString()) {
    if (last.GetStringLength() == 0) return std::nullopt;
    return std::string(last.GetString(), last.GetStringLength());
  }
  if (last.IsInt64()) return std::to_string(last.GetInt64());
  if (last.IsUint64()) return std::to_string(last.GetUint64());
  if (last.IsDouble()) {
    // The shortest text that reads back as the same number.
    char text[40];
    // 1.2 stops at two digits with "1.2"; 17 digits are enough for any finite double.
    for (int digits = 1; digits <= 17; ++digits) {
      std::snprintf(text, sizeof text, "%.*g", digits, last.GetDouble());
      if (std::strtod(text, nullptr) == last.GetDouble()) break;
    }
    return std::string(text);
  }
  return std::nullopt;
}

std::vector<NerimManifestItem> NerimManifestItems(const NerimJson& manifest, const std::string& base) {
  const auto entries = manifest.doc.FindMember("Entries");
  if (entries == manifest.doc.MemberEnd() || !entries->value.IsArray())
    throw NerimUpdateError(kNerimFailed, "lista inválida em " + base);

  std::vector<NerimManifestItem> items;
  items.reserve(entries->value.Size());
  for (const rapidjson::Value& e : entries->value.GetArray()) {
    NerimManifestItem item;
    if (!e.IsObject()) {
      item.problem = "entrada sem formato de objeto";
      items.push_back(std::move(item));
      continue;
    }
    const auto path = e.FindMember("RelativePath");
    if (path != e.MemberEnd() && path->value.IsString()) {
      item.path.assign(path->value.GetString(), path->value.GetStringLength());
      // Must come before the path check: "..\x" becomes "../x" and is refused there.
      for (char& c : item.path)
        if (c == '\\') c = '/';
    }
    const auto size = e.FindMember("Size");
    const auto hash = e.FindMember("Hash");
    if (hash != e.MemberEnd() && hash->value.IsString())
      item.hash.assign(hash->value.GetString(), hash->value.GetStringLength());
    const auto source = e.FindMember("SourceHash");
    if (source != e.MemberEnd()) {
      item.hasSourceHash = true;
      // A digest that is no string matches no PC file.
      if (source->value.IsString()) item.sourceHash.assign(source->value.GetString(), source->value.GetStringLength());
    }

    // The first failing test names the problem, so a bad path hides a bad size. The second test
    // also fills in item.size as it runs.
    if (!NerimSafeRelativePath(item.path))
      item.problem = "caminho inválido";
    else if (size == e.MemberEnd() || !ParseSize(size->value, &item.size))
      item.problem = "tamanho inválido";
    else if (item.hash.empty())
      item.problem = "digest ausente";
    items.push_back(std::move(item));
  }
  return items;
}
