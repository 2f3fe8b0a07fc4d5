/*
 * Compares the files of a directory tree with the build's table of sizes and checksums, calling
 * itself for subdirectories. The walk of a directory stops at its first mismatch, so one run
 * traces at most one per directory.
 */
#include "PyLibCheck.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "NerimTrace.h"
#include "PyLibFilesTable.h"
#include "Utils.h"

bool checkPyLibDir(std::string dir) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;

  bool mismatch = false;
  do {
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // What a subdirectory holds is reported, never fatal.
      checkPyLibDir(dir + "\\" + entry.cFileName);
      continue;
    }
    std::string path = dir + "/" + entry.cFileName;
    // The table uses '/' alone, but the recursion joins with '\': "./lib\sub/a.py" becomes
    // "./lib/sub/a.py" and can then match.
    std::replace(path.begin(), path.end(), '\\', '/');
    const SPyLibFileEntry* listed = PyLibFilesTable_Find(path);
    if (!listed) continue;

    const DWORD crc = GetFileCRC32(path.c_str());
    // Size is compared first, so a file wrong in both is traced for its size only.
    if (listed->size != entry.nFileSizeLow) {
      TraceError("wrong size %u for %s", static_cast<unsigned>(entry.nFileSizeLow), path.c_str());
      mismatch = true;
    } else if (listed->crc != crc) {
      TraceError("wrong crc32 %u for %s", static_cast<unsigned>(crc), path.c_str());
      mismatch = true;
    }
  } while (!mismatch && FindNextFileA(search, &entry));
  FindClose(search);
  return mismatch;
}
