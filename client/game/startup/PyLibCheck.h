#pragma once

// The start-up check of the script library: every file of the library directory that the build's
// table lists must have the listed size and CRC32.

#include <string>

// True when a listed file directly in dir has the wrong size or checksum (traced as "wrong size"
// or "wrong crc32"). Files the table does not list are accepted; a mismatch inside a
// subdirectory is traced but does not count. False when dir cannot be listed.
bool checkPyLibDir(std::string dir);
