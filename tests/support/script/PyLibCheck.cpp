#include "PyLibCheck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "ChildProcess.h"
#include "TempDir.h"

namespace nerim::test {

std::vector<std::string> ListedPyLibFiles(const std::string& list) {
  std::vector<std::string> files;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    line.erase(std::remove_if(line.begin(), line.end(),
                              [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
               line.end());
    if (!line.empty()) files.push_back(line);
  }
  return files;
}

namespace {

// "encodings/__init__.py" is the package "encodings", "encodings/cp1254.py" the module
// "encodings.cp1254".
std::string ModuleName(std::string file) {
  file = file.substr(0, file.size() - 3);
  if (file.size() > 9 && file.compare(file.size() - 9, 9, "/__init__") == 0) file.resize(file.size() - 9);
  std::replace(file.begin(), file.end(), '/', '.');
  return file;
}

}  // namespace

// Imports every listed module and uses the ones whose work the client relies on; records where each
// came from. Only "lib" (or the archive) can serve them: sys.path holds nothing else.
std::string ImportAllScript(const std::string& list) {
  std::string modules;
  for (const std::string& file : ListedPyLibFiles(list)) modules += "'" + ModuleName(file) + "', ";
  return "import sys\n"
         "sys.dont_write_bytecode = True  # the made lib stays as it was made\n"
         "MODULES = [" +
         modules +
         "]\n"
         "import os  # first, as every program does: genericpath and os import each other\n"
         "for name in MODULES:\n"
         "    __import__(name)\n"
         "ORIGINS = sorted(set(getattr(sys.modules[n], '__file__', '').rsplit('.', 1)[-1] for n in "
         "MODULES))\n"
         "for codec in ('utf-8', 'cp1250', 'cp1252', 'cp1254', 'cp1256', 'cp1258', 'cp874', 'latin-1'):\n"
         "    assert u'\\xe7'.encode(codec, 'replace').decode(codec, 'replace') in (u'\\xe7', u'?')\n"
         "import random, re, hashlib, os, copy, traceback\n"
         "random.seed(5); random.random()\n"
         "assert re.match('a+b', 'aab')\n"
         "assert hashlib.md5('a').hexdigest() == '0cc175b9c0f1b6a831c399e269772661'\n"
         "assert os.path.join('a', 'b') == 'a/b'\n"
         "assert copy.deepcopy({1: [2]}) == {1: [2]}\n";
}

// Runs body in a child whose working directory is a fresh data directory (the interpreter
// inherited from the test process, with nothing of "lib" imported yet).
void InChildDataDir(const std::function<void(const std::string& dir)>& body) {
  nerim::test::TempDir data;
  const nerim::test::ChildResult r = nerim::test::RunInChild(
      [&] {
        if (chdir(data.path().c_str()) != 0) return 90;
        body(data.path());
        std::fflush(stdout);
        std::fflush(stderr);
        return ::testing::Test::HasFailure() ? 1 : 0;
      },
      60000);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitCode, 0) << "the child's checks failed (see its output above)";
}

}  // namespace nerim::test
