#pragma once

// Reading and writing the small settings files of the data directory ("ravok2.cfg",
// "interface.cfg", "touch.cfg"): a read takes a whole regular file up to a cap, and a write
// replaces the file through a temporary one and a rename, so the old file stays whole until the new
// one is complete and a link at the file's name is replaced, never followed.

#include <cstddef>
#include <string>

enum class ESettingsRead {
  kRead,      // bytes holds the whole file
  kMissing,   // no such file, or it could not be opened
  kNotAFile,  // a directory, a pipe, a device...
  kTooLarge,  // larger than the cap: nothing is taken
  kFailed,    // a read error
};

// Reads the whole file at path when it is a regular file of at most cap bytes.
ESettingsRead SettingsFile_Read(const char* path, size_t cap, std::string* bytes);

// Writes bytes to "<path>.tmp" (created afresh, never through a link), then renames it over path.
// False, with the temporary file removed and path untouched, when any step fails.
bool SettingsFile_Replace(const char* path, const std::string& bytes);
