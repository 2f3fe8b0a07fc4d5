/*
 * Runs the directory walker CDir over a small tree and the multi-text loader over a generated
 * pack. RecordingDir overrides both hooks, stores what it is handed and returns whether to go on,
 * so the tests can compare names, directory text and early stops. The loader tests go through
 * WithMultiText: the parent writes the archive, then a forked child enters its directory,
 * registers the pack and runs the body. The checks of the body therefore run in the child, and its
 * exit code carries a failure back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DataDirChild.h"
#include "Dir.h"
#include "MultiTextData.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/PlovArchiveWriter.h"

namespace {

using nerim::test::PlovArchiveWriter;
using nerim::test::RunInDataDir;
using nerim::test::TempDir;

// Records what the walk hands out; stops after stopAfter hook calls when set.
class RecordingDir : public CDir {
 public:
  std::vector<std::string> files, folders;
  std::vector<std::string> directories;  // the directory text each hook received
  int stopAfter = -1;
  bool recurse = false;

 protected:
  // In recurse mode each folder gets a walker of its own, because Create on this one would close
  // the search still in progress. The directory text ends in a separator, so adding the name gives
  // the path to open. Results come back with the folder name in front: x.dds becomes deeper/x.dds,
  // then t/deeper/x.dds.
  bool OnFolder(const char* filter, const char* directory, const char* name) override {
    folders.push_back(name);
    directories.push_back(directory);
    if (recurse) {
      RecordingDir sub;
      sub.recurse = true;
      sub.Create(filter, (std::string(directory) + name).c_str(), TRUE);
      for (const std::string& f : sub.files) files.push_back(std::string(name) + "/" + f);
    }
    return Continue();
  }
  bool OnFile(const char* directory, const char* name) override {
    files.push_back(name);
    directories.push_back(directory);
    return Continue();
  }

 private:
  // A negative limit never stops the walk. The entry is recorded before this runs, so with a limit
  // of 1 the first hook computes 1 < 1 and returns false.
  bool Continue() { return stopAfter < 0 || static_cast<int>(files.size() + folders.size()) < stopAfter; }
};

// The order of directory entries depends on the file system, so results are compared sorted.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Here e has no dot, f. has an empty extension and .hidden.dds begins with a dot. Neither e nor
// .hidden.dds is expected in the lists below, even with the filter off.
void MakeTree(const TempDir& dir) {
  for (const char* name : {"w/a.dds", "w/b.DDS", "w/c.tga", "w/d.tar.gz", "w/e", "w/.hidden.dds", "w/f.",
                           "w/s/inner.dds", "w/s/inner.tga", "w/t/deeper/x.dds"}) {
    dir.write(name, "x");
  }
}

TEST(DirTest, FiltersPickFilesByExtension) {
  TempDir dir;
  MakeTree(dir);
  struct Case {
    const char* name;
    const char* filter;
    BOOL useFilter;
    std::vector<std::string> files;
  };
  // A list compares case exactly, a single extension does not: dds;tga leaves out b.DDS, while DDS
  // also takes a.dds.
  const Case kCases[] = {
      {"two extensions, exact case", "dds;tga", TRUE, {"a.dds", "c.tga"}},
      {"one extension, any case", "DDS", TRUE, {"a.dds", "b.DDS"}},
      {"extension after the first dot", "tar.gz", TRUE, {"d.tar.gz"}},
      {"second extension may be the compound one", "tga;tar.gz", TRUE, {"c.tga", "d.tar.gz"}},
      {"leading semicolon is part of a single filter", ";dds", TRUE, {}},
      {"empty filter matches an empty extension", "", TRUE, {"f."}},
      {"filter off: every file with a dot", "dds", FALSE, {"a.dds", "b.DDS", "c.tga", "d.tar.gz", "f."}},
      {"no filter text with the filter off", nullptr, FALSE, {"a.dds", "b.DDS", "c.tga", "d.tar.gz", "f."}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingDir walker;
    EXPECT_TRUE(walker.Create(c.filter, dir.file("w").c_str(), c.useFilter));
    EXPECT_EQ(Sorted(walker.files), c.files);
    // Folders are handed out whatever the filter says.
    EXPECT_EQ(Sorted(walker.folders), (std::vector<std::string>{"s", "t"}));
    for (const std::string& d : walker.directories) EXPECT_EQ(d, dir.file("w") + "\\");
  }
}

TEST(DirTest, HooksStopTheWalkAndSubclassesRecurse) {
  TempDir dir;
  MakeTree(dir);

  RecordingDir stopper;
  stopper.stopAfter = 1;
  EXPECT_FALSE(stopper.Create("dds", dir.file("w").c_str()));
  // Either a file or a folder may come first, so the sum is checked.
  EXPECT_EQ(stopper.files.size() + stopper.folders.size(), 1u);
  // The walker can be used again; the earlier search is closed first.
  stopper.stopAfter = -1;
  stopper.files.clear();
  stopper.folders.clear();
  EXPECT_TRUE(stopper.Create("dds", (dir.file("w") + "\\").c_str()));
  EXPECT_EQ(Sorted(stopper.files), (std::vector<std::string>{"a.dds", "b.DDS"}));

  RecordingDir tree;
  tree.recurse = true;
  EXPECT_TRUE(tree.Create("dds", dir.file("w").c_str()));
  EXPECT_EQ(Sorted(tree.files),
            (std::vector<std::string>{"a.dds", "b.DDS", "s/inner.dds", "t/deeper/x.dds"}));

  RecordingDir missing;
  // A missing directory counts as a finished walk without hook calls, not as a failure.
  EXPECT_TRUE(missing.Create("dds", dir.file("nothing-here").c_str()));
  EXPECT_TRUE(missing.files.empty());
  EXPECT_TRUE(missing.folders.empty());
}

// Multi-text files are read through the pack manager, here from a generated archive.
void WithMultiText(const std::string& name, const std::string& text, const std::function<void()>& body) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("pack"));
  ASSERT_TRUE(PlovArchiveWriter()
                  .Add(name, std::vector<uint8_t>(text.begin(), text.end()))
                  .WriteTo(dir.file("pack/m.plv")));
  RunInDataDir(dir.path(), [&] {
    CVornPackManager manager;
    // The relative path works because the child has already changed into the temporary directory.
    // A failed ASSERT leaves just this lambda; the child then exits with 1.
    ASSERT_TRUE(manager.RegisterPack("pack/m.plv", ""));
    body();
  });
}

TEST(MultiTextTest, EntriesOnOneLineAndInBlocks) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    CTokenVectorMap expected;
    std::string trace = "";
  };
  // A block gathers the words of its lines into one value, in lower case: the Tree line and the
  // ROCK line together give tree, 1, two words, rock, 3.
  const std::vector<Case> cases = {
      {"single lines and a block",
       "Scale 1 2\nstart Objects\nTree 1 \"two words\"\n\tROCK\t3\nend\n",
       {{"scale", V{"1", "2"}}, {"objects", V{"tree", "1", "two words", "rock", "3"}}}},
      {"first definition wins", "k 1\nK 2\nstart k\n3\nend\n", {{"k", V{"1"}}}},
      {"keywords in any case, empty lines skipped",
       "\r\nSTART Area\r\n\r\nx 1\r\nEnd\r\nafter\r\n",
       {{"area", V{"x", "1"}}, {"after", V{}}}},
      {"block running to the end of the file", "start open\na b\nc\n", {{"open", V{"a", "b", "c"}}}},
      {"end outside a block is a key", "end 1\n", {{"end", V{"1"}}}},
      {"block without a key is dropped",
       "start\nx 1\nend\ny 2\n",
       {{"y", V{"2"}}},
       "LoadMultipleTextData: start without a key in data/m.txt:0\n"},
      {"only the ASCII letters are folded",
       "\xC7"
       "AB 1\n",
       {{"\xC7"
         "ab",
         V{"1"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WithMultiText("data/m.txt", c.text, [&] {
      CTokenVectorMap map;
      testing::internal::CaptureStderr();
      EXPECT_TRUE(LoadMultipleTextData("d:\\data\\m.txt", map));
      std::string trace = testing::internal::GetCapturedStderr();
      const std::string shown = "d:\\data\\m.txt";
      // The message may show the path as it was passed in; that spelling is replaced so one
      // expected text fits both.
      if (trace.find(shown) != std::string::npos)
        trace.replace(trace.find(shown), shown.size(), "data/m.txt");
      EXPECT_EQ(trace, c.trace);
      EXPECT_EQ(map, c.expected);
    });
  }
}

TEST(MultiTextTest, AddsToAFilledMapAndReportsMissingFiles) {
  WithMultiText("data/m.txt", "scale 3\nnew 1\n", [] {
    CTokenVectorMap map{{"scale", {"1", "2"}}};
    EXPECT_FALSE(LoadMultipleTextData("data/none.txt", map));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(LoadMultipleTextData("data/m.txt", map));
    // The key already in the map wins, so scale keeps 1 and 2 although the file says 3.
    EXPECT_EQ(map, (CTokenVectorMap{{"scale", {"1", "2"}}, {"new", {"1"}}}));
  });
}

}  // namespace
