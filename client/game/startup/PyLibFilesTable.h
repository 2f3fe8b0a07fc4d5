#pragma once

// The script library files that start-up checks in "lib": each file's path as the check builds it
// ("./lib/" and its path below "lib", with '/'), its size and the CRC32 of its bytes. The build
// generates the table from the library that the lib tool makes for our data directories, so the two
// always agree; a build without that library has an empty table, which accepts every file.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct SPyLibFileEntry {
  std::string name;
  uint64_t size;
  uint32_t crc;
};

extern const std::vector<SPyLibFileEntry> PyLibFilesTable;

// The entry named exactly path (letter case included), or null.
inline const SPyLibFileEntry* PyLibFilesTable_Find(const std::string& path) {
  const auto found = std::find_if(PyLibFilesTable.begin(), PyLibFilesTable.end(),
                                  [&path](const SPyLibFileEntry& entry) { return entry.name == path; });
  return found == PyLibFilesTable.end() ? nullptr : &*found;
}
