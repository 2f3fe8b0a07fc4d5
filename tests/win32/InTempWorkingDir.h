// A fixture whose tests run with a fresh temporary directory as the working directory, the way
// the game runs in its data directory. The previous working directory comes back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"

namespace nerim::test {

class InTempWorkingDir : public ::testing::Test {
 protected:
  void SetUp() override { cwd_.emplace(dir_.path()); }
  void TearDown() override { cwd_.reset(); }

  // Creates a file (and its parent directories) below the working directory.
  void MakeFile(const std::string& name, const std::string& bytes = "x") { dir_.write(name, bytes); }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(dir_.file(name)); }
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat(dir_.file(name).c_str(), &st) == 0;
  }
  std::string Read(const std::string& name) const { return dir_.read(name); }
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    stat(dir_.file(name).c_str(), &st);
    return st.st_mode & 07777;
  }

  TempDir dir_;

 private:
  std::optional<ScopedCwd> cwd_;
};

}  // namespace nerim::test
