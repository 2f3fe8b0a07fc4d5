// The slash normaliser and the path resolver over arbitrary bytes, inside a small fixed tree
// that is the working directory (created once per process, removed at exit). The resolver only
// stats and reads directories, so absolute inputs look at the rest of the system but never
// change it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "windows.h"

namespace {

class Tree {
 public:
  Tree() {
    char pattern[] = "/tmp/resolve-path-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    root_ = pattern;
    for (const char* dir : {"Data", "Pack/Vorn/Sub", "a/b", "Empty", "BOTH", "both"}) {
      std::filesystem::create_directories(root_ + "/" + dir);
    }
    for (const char* file : {"Data/Item.TXT", "Pack/Vorn/Monster.GR2", "Pack/vorn.txt", "a/c", "a/b/c.txt",
                             "\xC3\xA7ok.txt", "BOTH/x", "both/y", "top"}) {
      std::FILE* f = std::fopen((root_ + "/" + file).c_str(), "wb");
      if (f == nullptr) abort();
      std::fclose(f);
    }
    std::filesystem::create_symlink("loop", root_ + "/loop");
    std::filesystem::create_symlink("Data", root_ + "/Link");
    if (chdir(root_.c_str()) != 0) abort();
  }
  ~Tree() {
    if (chdir("/") == 0) {
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
    }
  }

 private:
  std::string root_;
};

bool HasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  const std::string input(reinterpret_cast<const char*>(data), size);  // stops at the first NUL
  const char* path = input.c_str();

  const std::string norm = zibar::NormalizeSlashes(path);
  if (norm.find('\\') != std::string::npos || norm.find("//") != std::string::npos) abort();

  const std::string strict = zibar::ResolvePath(path, false);
  const std::string partial = zibar::ResolvePath(path, true);
  if (strict != norm) {
    // A full match: the same with or without partial resolution, and an entry on disk (perhaps
    // a dangling link) unless a ".." was taken on trust.
    if (partial != strict) abort();
    struct stat st;
    if (!HasDotDot(strict) && lstat(strict.c_str(), &st) != 0) abort();
  }
  return 0;
}
