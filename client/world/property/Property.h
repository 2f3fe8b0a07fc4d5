#pragma once

// One property file: the identifier ("CRC") that area files use to name a placed object, and the
// object's keys with their values. The file is the signature "TPRT", CR LF, the identifier line and
// key lines; keys are kept lower-cased, values as written, and the first line of a key wins.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

typedef std::vector<std::string> CPropertyValueVector;

class CProperty {
 public:
  // The file name is kept normalised (lower case, '/' separators).
  explicit CProperty(const char* fileName);
  virtual ~CProperty() = default;

  CProperty(const CProperty&) = delete;
  CProperty& operator=(const CProperty&) = delete;

  uint32_t GetCRC() const { return m_dwCRC; }
  const char* GetFileName() const { return m_strFileName.c_str(); }

  // The first value of the key (any case); false when the key is missing or has no values.
  bool GetString(const char* key, const char** out) const;
  bool GetString(const char* key, std::string* out) const;
  // Appends every value of the key to out (not cleared first); true when the key exists, even with
  // no values.
  bool GetVector(const char* key, CPropertyValueVector& out) const;
  // Stores a copy of values under the lower-cased key unless the key is already there.
  void PutVector(const char* key, const CPropertyValueVector& values);

  // Parses a whole file image; false (and nothing stored) for a file that is not a property file.
  bool ReadFromMemory(const void* data, size_t size, const char* fileName);

  // A line that holds one unsigned decimal number below 2^32: white space may lead, blanks, tabs and
  // CR may trail; no sign, nothing else. Used for the identifier line and the reserve file.
  static bool ParseNumberLine(std::string_view line, uint32_t* out);

 private:
  std::string m_strFileName;
  uint32_t m_dwCRC = 0;
  std::map<std::string, CPropertyValueVector> m_stTokenMap;
};
