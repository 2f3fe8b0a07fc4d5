/*
 * Turns the bytes of one property file into an identifier and a map from key to values, and
 * answers lookups from that map. ReadFromMemory checks the header, takes the identifier through
 * ParseNumberLine and splits the remaining lines into tokens. Storing and looking up both lower
 * the key the same way, which is what makes lookups independent of case.
 */
#include "Property.h"

#include <cstring>

#include "NerimTrace.h"
#include "Stl.h"
#include "Utils.h"

namespace {

constexpr char kPropertyFourCC[4] = {'T', 'P', 'R', 'T'};
constexpr size_t kPropertyHeaderSize = 6;  // the signature and CR LF

std::string PropertyKeyLowered(const char* key) {
  std::string lowered = key ? key : "";
  stl_lowers(lowered);
  return lowered;
}

}  // namespace

CProperty::CProperty(const char* fileName) {
  StringPath(fileName ? fileName : "", m_strFileName);
}

// The pointer refers into m_stTokenMap, so it is valid only until the property is destroyed or
// another file is read into it. The std::string overload makes a copy.
bool CProperty::GetString(const char* key, const char** out) const {
  const auto it = m_stTokenMap.find(PropertyKeyLowered(key));
  if (it == m_stTokenMap.end() || it->second.empty()) return false;
  *out = it->second.front().c_str();
  return true;
}

bool CProperty::GetString(const char* key, std::string* out) const {
  const char* value = nullptr;
  if (!GetString(key, &value)) return false;
  *out = value;
  return true;
}

bool CProperty::GetVector(const char* key, CPropertyValueVector& out) const {
  const auto it = m_stTokenMap.find(PropertyKeyLowered(key));
  if (it == m_stTokenMap.end()) return false;
  out.insert(out.end(), it->second.begin(), it->second.end());
  return true;
}

void CProperty::PutVector(const char* key, const CPropertyValueVector& values) {
  m_stTokenMap.emplace(PropertyKeyLowered(key), values);
}

bool CProperty::ParseNumberLine(std::string_view line, uint32_t* out) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n' ||
                             line[i] == '\v' || line[i] == '\f'))
    ++i;
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
  uint64_t value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    // Tested after every digit, so the 64-bit value cannot wrap however long the line is:
    // 4294967296 fails at its last digit.
    if (value > 0xFFFFFFFFull) return false;
  }
  for (; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r') return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

bool CProperty::ReadFromMemory(const void* data, size_t size, const char* fileName) {
  const char* bytes = static_cast<const char*>(data);
  // The size is tested before the signature and line end are read, so a short buffer is not read
  // past its end.
  if (!bytes || size < kPropertyHeaderSize || std::memcmp(bytes, kPropertyFourCC, 4) != 0) return false;
  if (bytes[4] != '\r' || bytes[5] != '\n') {
    TraceError("CProperty::ReadFromMemory: File format error after FourCC: %s\n", fileName ? fileName : "");
    return false;
  }

  // Property files are small; anything that does not fit an int is no property file.
  if (size - kPropertyHeaderSize > 0x7FFFFFFF) return false;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(size - kPropertyHeaderSize), bytes + kPropertyHeaderSize);
  if (lines.GetLineCount() == 0) return false;

  uint32_t crc = 0;
  if (!ParseNumberLine(lines.GetLineString(0), &crc)) return false;

  // Collected aside, so the members change only after every check has passed.
  std::map<std::string, CPropertyValueVector> tokens;
  CPropertyValueVector lineTokens;
  for (uint32_t i = 1; i < lines.GetLineCount(); ++i) {
    // A line with an unclosed quote keeps the tokens before the quote.
    lines.SplitLine(i, &lineTokens, " \t");
    if (lineTokens.empty()) continue;
    // The first token is the key and the rest are its values: "Key a b" is stored as "key" with a
    // and b.
    std::string key = std::move(lineTokens.front());
    stl_lowers(key);
    lineTokens.erase(lineTokens.begin());
    tokens.emplace(std::move(key), std::move(lineTokens));
    // With a repeated key, emplace may or may not have moved the tokens out; this leaves the
    // vector empty in both cases.
    lineTokens = {};
  }

  m_dwCRC = crc;
  m_stTokenMap = std::move(tokens);
  return true;
}
