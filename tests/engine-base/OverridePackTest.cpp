/*
 * Checks how override files under mobile/ and the .nmp packs in mobile/pack are found, read and
 * refused. Each test fills a temporary directory and hands its lookups to RunInDataDir, whose body
 * relies on relative paths and on a scan that has not happened yet. In all but the thread test
 * Scan() comes first and takes the summary line; Look() then asks Get and Exist for one path and
 * keeps the answers with whatever was traced. Get and Exist may disagree, because an entry can be
 * known and still be unreadable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DataDirChild.h"
#include "MappedFile.h"
#include "NerimMobileOverride.h"
#include "TempDir.h"
#include "writers/OverridePackWriter.h"

namespace {

using nerim::test::OverridePackEntry;
using nerim::test::OverridePackOptions;
using nerim::test::RunInDataDir;
using nerim::test::TempDir;
using nerim::test::WriteOverridePack;

struct Lookup {
  bool found = false;
  std::string bytes;
  bool exists = false;
  std::string trace;
};

// Get runs before Exist under a single capture, so trace holds the output of both. GoogleTest
// allows one stderr capture at a time, so this must not be called while another capture is open.
Lookup Look(const char* path) {
  Lookup r;
  testing::internal::CaptureStderr();
  CMappedFile file;
  const void* data = nullptr;
  r.found = NerimMobileOverride_Get(file, path, &data);
  if (r.found) r.bytes.assign(static_cast<const char*>(data), file.Size());
  r.exists = NerimMobileOverride_Exist(path);
  r.trace = testing::internal::GetCapturedStderr();
  return r;
}

// Runs the one-time scan and returns what it traced.
std::string Scan() {
  testing::internal::CaptureStderr();
  // The path names no override; asking for it is enough to start the scan, and the answer is
  // dropped. Had a Look() come earlier, the summary line would have ended up in its trace instead.
  NerimMobileOverride_Exist("warm-up");
  return testing::internal::GetCapturedStderr();
}

// Bytes that compress well but not trivially.
std::string Patterned(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Each fifth byte is the top byte of the state and the rest follow a nine-character cycle: i =
    // 1 gives 'v', i = 5 a pseudo-random byte, i = 9 gives 'o'.
    out[i] = i % 5 == 0 ? static_cast<char>(state >> 24) : "override-"[i % 9];
  }
  return out;
}

OverridePackEntry Raw(const std::string& name, const std::string& bytes) {
  return {name, bytes, false};
}
OverridePackEntry Zip(const std::string& name, const std::string& bytes) {
  return {name, bytes, true};
}

TEST(MobileOverrideTest, EveryFormOfAPathFindsTheLooseFile) {
  TempDir dir;
  dir.write("mobile/Data/Item.txt", "item bytes");
  RunInDataDir(dir.path(), [] {
    EXPECT_EQ(Scan(), "MOBILE_ASSET_OVERRIDE files=1 packed=0\n");
    struct Case {
      const char* path;
      bool found;
    };
    // Letter case and slash direction do not matter, and a C: or D: prefix or one or two leading
    // separators are dropped. A two-letter prefix, a longer name or a bare directory finds
    // nothing. The refused row with three leading slashes also doubles the inner separator, so it
    // does not tell which of the two is decisive.
    const Case kCases[] = {
        {"D:\\Data\\Item.TXT", true},
        {"d:/data/item.txt", true},
        {"/data/item.txt", true},
        {"data/item.txt", true},
        {"C:/DATA/ITEM.TXT", true},
        {"///data\\\\item.txt", false},
        {"//data\\item.txt", true},
        {"data/item.txt.bak", false},
        {"e:data/item.txt", false},
        {"dd:/data/item.txt", false},
        {"data", false},
        {nullptr, false},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.path ? c.path : "(null)");
      const Lookup r = Look(c.path);
      EXPECT_EQ(r.found, c.found);
      EXPECT_EQ(r.exists, c.found);
      if (c.found) {
        EXPECT_EQ(r.bytes, "item bytes");
      }
      EXPECT_EQ(r.trace, "");
    }
  });
}

TEST(MobileOverrideTest, ScanChoosesDirectoriesPacksAndWinners) {
  TempDir dir;
  dir.write("mobile/PACK/a.txt", "top-level pack directory is never loose");
  dir.write("mobile/x/pack/a.txt", "nested pack directory is loose");
  dir.write("mobile/data/item.txt", "loose beats packed");
  dir.write("mobile/empty.txt", "");
  dir.write("mobile/pack/A.NMP", WriteOverridePack({Raw("from/upper.txt", "upper-case extension")}));
  dir.write("mobile/pack/b.nmp",
            WriteOverridePack({Raw("shared.txt", "from b"), Raw("data/item.txt", "packed"),
                               Raw("empty.txt", "behind an empty loose file"),
                               Raw("Data/Upper.TXT", "not in key form")}));
  dir.write("mobile/pack/d.nmp", WriteOverridePack({Zip("shared.txt", "from d, listed later")}));
  dir.write("mobile/pack/.nmp", WriteOverridePack({Raw("from/short.txt", "name too short")}));
  dir.write("mobile/pack/e.nmp.bak", WriteOverridePack({Raw("from/bak.txt", "other extension")}));
  OverridePackOptions badMagic;
  badMagic.magic = "NMPX";
  OverridePackOptions badVersion;
  badVersion.version = 2;
  OverridePackOptions badIndex;
  badIndex.indexOffset = 1u << 20;
  dir.write("mobile/pack/bad1.nmp", WriteOverridePack({Raw("from/bad.txt", "x")}, badMagic));
  dir.write("mobile/pack/bad2.nmp", WriteOverridePack({Raw("from/bad.txt", "x")}, badVersion));
  dir.write("mobile/pack/bad3.nmp", WriteOverridePack({Raw("from/bad.txt", "x")}, badIndex));
  dir.write("mobile/pack/bad4.nmp", WriteOverridePack({}).substr(0, 19));

  RunInDataDir(dir.path(), [] {
    // The bad packs are reported in name order before the summary. Three loose files count:
    // x/pack/a.txt, data/item.txt and empty.txt. The five packed names are from/upper.txt,
    // shared.txt, data/item.txt, empty.txt and Data/Upper.TXT; shared.txt counts once although two
    // packs hold it, and entries hidden by loose files still count.
    EXPECT_EQ(Scan(),
              "MOBILE_PACK_INVALID mobile/pack/bad1.nmp\n"
              "MOBILE_PACK_INVALID mobile/pack/bad2.nmp\n"
              "MOBILE_PACK_INVALID mobile/pack/bad3.nmp\n"
              "MOBILE_PACK_INVALID mobile/pack/bad4.nmp\n"
              "MOBILE_ASSET_OVERRIDE files=3 packed=5\n");
    struct Case {
      const char* path;
      std::optional<std::string> bytes;  // nullopt: not found by Get
      bool exists;
    };
    // A request is brought to lowercase key form but a stored name is not, so the entry
    // Data/Upper.TXT cannot be reached by either spelling.
    const Case kCases[] = {
        {"pack/a.txt", std::nullopt, false},
        {"x/pack/a.txt", "nested pack directory is loose", true},
        {"data/item.txt", "loose beats packed", true},
        {"from/upper.txt", "upper-case extension", true},
        {"shared.txt", "from d, listed later", true},
        {"from/short.txt", std::nullopt, false},
        {"from/bak.txt", std::nullopt, false},
        {"from/bad.txt", std::nullopt, false},
        // An empty loose file cannot be mapped, and the packed entry behind it is not asked.
        {"empty.txt", std::nullopt, true},
        {"data/upper.txt", std::nullopt, false},
        {"Data/Upper.TXT", std::nullopt, false},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.path);
      const Lookup r = Look(c.path);
      EXPECT_EQ(r.found, c.bytes.has_value());
      if (c.bytes) {
        EXPECT_EQ(r.bytes, *c.bytes);
      }
      EXPECT_EQ(r.exists, c.exists);
      EXPECT_EQ(r.trace.find("MOBILE_PACK_READ_FAILED"), std::string::npos) << r.trace;
    }
  });
}

TEST(MobileOverrideTest, EntriesAreReadOrRefusedWithATrace) {
  const std::string big = Patterned(200000, 7);
  std::vector<OverridePackEntry> entries = {
      Raw("raw.txt", "raw bytes"),
      Zip("zip.bin", big),
      Raw("empty.raw", ""),
      Zip("empty.zip", ""),
  };
  auto add = [&entries](OverridePackEntry e) { entries.push_back(std::move(e)); };
  OverridePackEntry e = Zip("short.zip", "abcdef");
  e.uncompressedSize = 7;  // inflates to fewer bytes than recorded
  add(e);
  e = Zip("long.zip", "abcdef");
  e.uncompressedSize = 5;
  add(e);
  e = Zip("garbage.zip", "abcdef");
  e.rawStream = "not a zlib stream";
  add(e);
  e = Raw("mismatch.raw", "abc");
  e.uncompressedSize = 4;
  add(e);
  e = Raw("offset-beyond.raw", "abc");
  e.dataOffset = uint64_t{1} << 40;
  add(e);
  e = Raw("size-beyond.raw", "abc");
  // Both sizes agree at 16 MiB, so the size comparison that refuses mismatch.raw cannot catch this
  // one; only the end of the pack can.
  e.storedSize = e.uncompressedSize = 1u << 24;
  add(e);
  e = Zip("ratio.zip", "x");
  e.uncompressedSize = 0xFFFFFFF0u;  // more than deflate can produce from the stored bytes
  add(e);
  TempDir dir;
  dir.write("mobile/pack/entries.nmp", WriteOverridePack(entries));

  RunInDataDir(dir.path(), [&big] {
    // Takes the summary line out of the way so that the traces below hold read failures alone.
    Scan();
    struct Case {
      const char* path;
      std::optional<std::string> bytes;  // nullopt: refused
    };
    const Case kCases[] = {
        {"raw.txt", "raw bytes"},
        {"D:\\ZIP.BIN", big},
        {"empty.raw", ""},
        {"empty.zip", ""},
        {"short.zip", std::nullopt},
        {"D:\\Long.ZIP", std::nullopt},
        {"garbage.zip", std::nullopt},
        {"mismatch.raw", std::nullopt},
        {"offset-beyond.raw", std::nullopt},
        {"size-beyond.raw", std::nullopt},
        {"ratio.zip", std::nullopt},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.path);
      const Lookup r = Look(c.path);
      // Exist answers from the index and does not try the data, so even the damaged entries exist.
      EXPECT_TRUE(r.exists);
      EXPECT_EQ(r.found, c.bytes.has_value());
      if (c.bytes) {
        EXPECT_EQ(r.bytes, *c.bytes);
        EXPECT_EQ(r.trace, "");
      } else {
        // The requested path as given, once per failed read.
        EXPECT_EQ(r.trace, std::string("MOBILE_PACK_READ_FAILED ") + c.path + "\n");
      }
    }
  });
}

TEST(MobileOverrideTest, IndexWalkKeepsWhatPrecedesACut) {
  TempDir dir;
  OverridePackOptions cutLast;
  cutLast.cutIndexBytes = 3;  // into the last entry's fixed fields
  dir.write("mobile/pack/cut.nmp",
            WriteOverridePack({Raw("c1", "one"), Zip("c2", "two"), Raw("c3", "three")}, cutLast));
  OverridePackOptions cutLength;
  // An entry takes 19 bytes plus its name, so d2 fills 21; cutting 20 leaves one.
  cutLength.cutIndexBytes = 19 + 2 - 1;  // one byte of the second entry's name length remains
  dir.write("mobile/pack/cutname.nmp", WriteOverridePack({Raw("d1", "one"), Raw("d2", "two")}, cutLength));
  OverridePackOptions fewer;
  // A count that is too low hides the entries after it, here e2.
  fewer.entryCount = 1;
  dir.write("mobile/pack/fewer.nmp", WriteOverridePack({Raw("e1", "one"), Raw("e2", "two")}, fewer));
  OverridePackOptions more;
  // A count that is too high ends the walk at the end of the index, with both entries kept.
  more.entryCount = 1000;
  dir.write("mobile/pack/more.nmp", WriteOverridePack({Raw("f1", "one"), Raw("f2", "two")}, more));
  OverridePackOptions noIndex;
  noIndex.entryCount = 5;
  // More than the whole index, so nothing is left to walk; the pack adds no entries and is not
  // traced as invalid.
  noIndex.cutIndexBytes = 1000;
  dir.write("mobile/pack/noindex.nmp", WriteOverridePack({Raw("g1", "one")}, noIndex));
  dir.write("mobile/pack/same.nmp",
            WriteOverridePack({Raw("dup", "first"), Zip("dup", "second in the pack")}));

  RunInDataDir(dir.path(), [] {
    // The sum is 2 from cut, 1 from cutname, 1 from fewer, 2 from more, 0 from noindex and 1 from
    // same, where the second dup replaces the first.
    EXPECT_EQ(Scan(), "MOBILE_ASSET_OVERRIDE files=0 packed=7\n");
    struct Case {
      const char* path;
      std::optional<std::string> bytes;
    };
    const Case kCases[] = {
        {"c1", "one"},        {"c2", "two"},        {"c3", std::nullopt},          {"d1", "one"},
        {"d2", std::nullopt}, {"e1", "one"},        {"e2", std::nullopt},          {"f1", "one"},
        {"f2", "two"},        {"g1", std::nullopt}, {"dup", "second in the pack"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.path);
      const Lookup r = Look(c.path);
      EXPECT_EQ(r.found, c.bytes.has_value());
      // Unlike a damaged entry, one that was cut away did not get into the index, so Exist denies
      // it too.
      EXPECT_EQ(r.exists, c.bytes.has_value());
      if (c.bytes) {
        EXPECT_EQ(r.bytes, *c.bytes);
      }
      EXPECT_EQ(r.trace, "");
    }
  });
}

TEST(MobileOverrideTest, DirectoriesAreScannedOnceByTheFirstOfTwoThreads) {
  TempDir dir;
  dir.write("mobile/loose.txt", "loose");
  dir.write("mobile/pack/p.nmp", WriteOverridePack({Zip("packed.txt", "packed")}));

  RunInDataDir(dir.path(), [&dir] {
    testing::internal::CaptureStderr();
    // Each thread waits until the other has arrived, so their first lookups compete for the scan.
    std::latch start(2);
    bool seen[2] = {false, false};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        start.arrive_and_wait();
        seen[i] = NerimMobileOverride_Exist("packed.txt") && NerimMobileOverride_Exist("loose.txt");
      });
    }
    for (std::thread& t : threads) t.join();
    // One summary line means one scan. Both flags being true means that the thread which did not
    // scan waited for the result.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MOBILE_ASSET_OVERRIDE files=1 packed=1\n");
    EXPECT_TRUE(seen[0]);
    EXPECT_TRUE(seen[1]);

    // Later changes to the directories are not seen; the pack stays readable through its open
    // descriptor even when its file is gone.
    dir.write("mobile/later.txt", "later");
    ASSERT_EQ(unlink(dir.file("mobile/pack/p.nmp").c_str()), 0);
    ASSERT_EQ(unlink(dir.file("mobile/loose.txt").c_str()), 0);
    EXPECT_FALSE(Look("later.txt").exists);
    const Lookup packed = Look("packed.txt");
    EXPECT_TRUE(packed.found);
    EXPECT_EQ(packed.bytes, "packed");
    // The scan remembered the name, but a loose file is opened when Get asks for it, so a deleted
    // one exists and cannot be read.
    const Lookup loose = Look("loose.txt");
    EXPECT_TRUE(loose.exists);
    EXPECT_FALSE(loose.found);
  });
}

TEST(MobileOverrideTest, NoOverrideDirectoryMeansNothingFoundAndNoTrace) {
  TempDir dir;
  dir.write("data/item.txt", "not an override");
  RunInDataDir(dir.path(), [] {
    // Without a mobile directory even the summary line is left out.
    EXPECT_EQ(Scan(), "");
    const Lookup r = Look("data/item.txt");
    EXPECT_FALSE(r.found);
    EXPECT_FALSE(r.exists);
  });
}

}  // namespace
