// A temporary directory that removes itself with everything in it.
#pragma once

#include <string>

namespace nerim::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes bytes to a file below the directory (creating parent directories).
  void write(const std::string& name, const std::string& bytes) const;
  // The whole file, or an empty string when it cannot be read (exists tells the two apart).
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// The working directory changed for one scope (the game runs in its data directory).
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string previous_;
};

// The whole file, or an empty string when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace nerim::test
