// Scratch files of the fuzz targets. Targets that write a file for every input keep it on a
// RAM-backed file system when there is one (/dev/shm): on a disk file system a file that is
// truncated and written again is flushed at every close, and those targets spent most of their run
// waiting for the disk.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace nerim::fuzz {

// A new directory named after the target, removed with its contents when the process exits.
inline const std::string& ScratchDirectory(const char* name) {
  struct Directory {
    std::string path;
    explicit Directory(const char* name) {
      struct stat st;
      const char* root = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0
                             ? "/dev/shm"
                             : "/tmp";
      std::string pattern = std::string(root) + "/" + name + "-XXXXXX";
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Directory() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  };
  static const Directory directory(name);
  return directory.path;
}

}  // namespace nerim::fuzz
