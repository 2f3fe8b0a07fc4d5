/*
 * Checks CMappedFile as a view of a file or of an adopted heap buffer, and CFileBase as a plain
 * file for reading and writing. The content checks compare against known bytes, while the resource
 * checks ask Linux itself: /proc/self/maps for live mappings and /proc/self/fd for open
 * descriptors. One object can be reused, and each Create or LinkOwned must first let go of what it
 * held and start reading at the beginning. Objects are often put in an inner block so that the
 * checks after it see the effect of the destructor.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "MappedFile.h"
#include "TempDir.h"

namespace {

using nerim::test::TempDir;

// Repeatable pseudo-random bytes: a wrong offset is very unlikely to match, and the same size
// always gives the same content. The unsigned state wraps by design, and the byte is taken from
// its high bits because the low bits of such a generator repeat quickly.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 23);
  }
  return bytes;
}

// The count includes the dot entries and the descriptor that opendir itself holds, so it is useful
// for comparing two calls, not as an absolute number.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Mappings of the file at path that the process currently holds.
int MappingsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    // The path is the last field of a maps line, so a match at the end is enough. The size test
    // comes first because the subtraction is unsigned and would wrap on shorter lines.
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
      ++count;
  }
  return count;
}

// The caller owns the new[] memory until LinkOwned takes it over; the tests never delete it
// themselves.
BYTE* NewBuffer(const std::string& bytes) {
  BYTE* buffer = new BYTE[bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  return buffer;
}

class MappedFileTest : public ::testing::Test {
 protected:
  TempDir m_dir;
};

TEST_F(MappedFileTest, MapsAWholeFileWithoutCopying) {
  const std::string bytes = Pattern(200000);  // several allocation-granularity blocks
  m_dir.write("data/whole.bin", bytes);
  const std::string path = m_dir.file("data/whole.bin");
  {
    CMappedFile file;
    const void* data = nullptr;
    // Offset 0 with size 0 asks for the whole file.
    ASSERT_TRUE(file.Create(path.c_str(), &data, 0, 0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(file.Size(), bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(MappingsOf(path), 1);

    // The engine's spelling of the same file: backslashes and another letter case.
    const std::string engineStyle = m_dir.path() + "\\DATA\\Whole.BIN";
    ASSERT_TRUE(file.Create(engineStyle.c_str(), &data, 0, 0));
    EXPECT_EQ(file.Size(), bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    // Still 1 after the second Create on the same object: the first mapping has been released, not
    // added to.
    EXPECT_EQ(MappingsOf(path), 1);
  }
  EXPECT_EQ(MappingsOf(path), 0);
}

TEST_F(MappedFileTest, MapsRangesAtAnyOffset) {
  const std::string bytes = Pattern(150000);
  m_dir.write("ranges.bin", bytes);
  struct Case {
    const char* name;
    uint32_t offset;
    uint32_t size;
    uint32_t expected;  // 0: refused
  };
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  // Size 0 means up to the end, so offset 65537 of 150000 bytes yields 84463. Starting at n - 10,
  // 11 bytes would end at 150001 and are refused. In the last row 0xFFFFFFF0 + 0x20 wraps to 0x10
  // in 32 bits, which would pass a bounds check made on the wrapped sum.
  const Case kCases[] = {
      {"whole file", 0, 0, n},
      {"unaligned offset inside the second block", 70001, 100, 100},
      {"unaligned offset to the end", 65537, 0, n - 65537},
      {"last byte", n - 1, 0, 1},
      {"offset at the end: nothing to map", n, 0, 0},
      {"range one byte past the end", n - 10, 11, 0},
      {"offset past the end", n + 1, 0, 0},
      {"offset and size that wrap in 32 bits", 0xFFFFFFF0u, 0x20, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CMappedFile file;
    ASSERT_TRUE(file.Create(m_dir.file("ranges.bin").c_str(), nullptr, 0, 0));
    const void* data = nullptr;
    EXPECT_EQ(file.Map(&data, c.offset, c.size), c.expected);
    // A refused Map leaves size 0, not the size of the whole-file mapping that Create made before.
    EXPECT_EQ(file.Size(), c.expected);
    if (c.expected != 0) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(std::memcmp(data, bytes.data() + c.offset, c.expected), 0);
    }
  }
}

TEST_F(MappedFileTest, ReadAdvancesUntilTheEndAndNeverPastIt) {
  const std::string bytes = Pattern(100);
  m_dir.write("cursor.bin", bytes);
  CMappedFile file;
  ASSERT_TRUE(file.Create(m_dir.file("cursor.bin").c_str(), nullptr, 0, 0));

  char head[40];
  ASSERT_TRUE(file.Read(head, sizeof head));
  EXPECT_EQ(std::string(head, sizeof head), bytes.substr(0, 40));

  char rest[61];
  std::memset(rest, '#', sizeof rest);
  EXPECT_FALSE(file.Read(rest, 61));  // one byte more than remains
  // A refused read is all or nothing: the 60 available bytes are not copied, so the filler is
  // untouched.
  EXPECT_EQ(std::string(rest, sizeof rest), std::string(61, '#'));

  ASSERT_TRUE(file.Read(rest, 60));  // exactly what remains: the position did not move
  EXPECT_EQ(std::string(rest, 60), bytes.substr(40));
  char one = '#';
  EXPECT_FALSE(file.Read(&one, 1));
  EXPECT_EQ(one, '#');
  EXPECT_TRUE(file.Read(&one, 0));
  // From position 100 this length would wrap to 99, which looks like a place inside the file;
  // accepting it would write far beyond the single byte.
  EXPECT_FALSE(file.Read(&one, 0xFFFFFFFFu));  // a length that wraps the position
}

TEST_F(MappedFileTest, EmptyAndMissingFilesAreNotDataAndLeaveNothingOpen) {
  m_dir.write("empty.bin", "");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case kCases[] = {
      {"empty file", m_dir.file("empty.bin")},
      {"missing file", m_dir.file("missing.bin")},
      {"directory", m_dir.path()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Taken before the object exists, then compared once after Destroy and once after the
    // destructor, so a descriptor kept by the failed Create shows up.
    const int before = OpenDescriptors();
    {
      CMappedFile file;
      const void* data = &file;
      EXPECT_FALSE(file.Create(c.path.c_str(), &data, 0, 0));
      EXPECT_EQ(file.Size(), 0u);
      char byte;
      EXPECT_FALSE(file.Read(&byte, 1));
      file.Destroy();
      EXPECT_EQ(OpenDescriptors(), before);
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

TEST_F(MappedFileTest, AdoptsAHeapBufferAndFreesItOnce) {
  const std::string bytes = Pattern(64);
  // Destruction, Destroy and a later Create each free the adopted buffer exactly once (the
  // sanitizer builds report a leak or a double free).
  {
    CMappedFile file;
    file.LinkOwned(static_cast<uint32_t>(bytes.size()), NewBuffer(bytes));
    EXPECT_EQ(file.Size(), bytes.size());
    char head[10];
    ASSERT_TRUE(file.Read(head, sizeof head));
    EXPECT_EQ(std::string(head, sizeof head), bytes.substr(0, 10));
  }
  {
    CMappedFile file;
    file.LinkOwned(static_cast<uint32_t>(bytes.size()), NewBuffer(bytes));
    file.Destroy();
    EXPECT_EQ(file.Size(), 0u);
    // A second Destroy finds nothing left and must not free the buffer again.
    file.Destroy();
  }
  {
    m_dir.write("loose.bin", "loose");
    CMappedFile file;
    file.LinkOwned(static_cast<uint32_t>(bytes.size()), NewBuffer(bytes));
    const void* data = nullptr;
    // Create has to free the adopted buffer before it maps the file.
    ASSERT_TRUE(file.Create(m_dir.file("loose.bin").c_str(), &data, 0, 0));
    EXPECT_EQ(std::string(static_cast<const char*>(data), file.Size()), "loose");
  }
}

TEST_F(MappedFileTest, AdoptingReleasesWhatTheObjectHeld) {
  const std::string bytes = Pattern(5000);
  m_dir.write("held.bin", bytes);
  const std::string path = m_dir.file("held.bin");
  CMappedFile file;
  ASSERT_TRUE(file.Create(path.c_str(), nullptr, 0, 0));
  char skip[100];
  // Moves the read position to 100; if adoption kept it, the 3-byte read below would fail.
  ASSERT_TRUE(file.Read(skip, sizeof skip));

  file.LinkOwned(3, NewBuffer("abc"));
  EXPECT_EQ(MappingsOf(path), 0);
  EXPECT_EQ(file.Size(), 3u);
  char got[3];
  ASSERT_TRUE(file.Read(got, 3));  // reading starts over on the new buffer
  EXPECT_EQ(std::string(got, 3), "abc");

  file.LinkOwned(2, NewBuffer("xy"));  // the first buffer is freed, not leaked
  ASSERT_TRUE(file.Read(got, 2));
  EXPECT_EQ(std::string(got, 2), "xy");
}

TEST_F(MappedFileTest, CreateReplacesAnEarlierMapping) {
  m_dir.write("first.bin", Pattern(3000));
  m_dir.write("second.bin", "second");
  const std::string first = m_dir.file("first.bin");
  CMappedFile file;
  ASSERT_TRUE(file.Create(first.c_str(), nullptr, 0, 0));
  EXPECT_EQ(MappingsOf(first), 1);
  const void* data = nullptr;
  ASSERT_TRUE(file.Create(m_dir.file("second.bin").c_str(), &data, 0, 0));
  EXPECT_EQ(MappingsOf(first), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(data), file.Size()), "second");
}

// The object is built over memory full of non-zero bytes, so an unterminated name shows.
TEST_F(MappedFileTest, LongNamesAreCutAndAlwaysTerminated) {
  // A single file name on Linux is usually limited to 255 bytes, so a long directory name carries
  // part of the length.
  const std::string dir = m_dir.path() + "/" + std::string(120, 'd');
  // The lengths lie just below, at and above MAX_PATH (260): 259 and 260 are kept whole, 300 is
  // cut to 260. The terminator therefore needs room beyond MAX_PATH characters.
  for (size_t length : {size_t{259}, size_t{260}, size_t{300}}) {
    SCOPED_TRACE(length);
    // Guards the unsigned subtraction below, which would wrap if the temporary path were already
    // too long.
    ASSERT_GT(length, dir.size() + 1);
    const std::string path = dir + "/" + std::string(length - dir.size() - 1, 'f');
    ASSERT_EQ(path.size(), length);
    // write takes a path relative to the temporary directory, so that prefix and its slash are
    // stripped.
    m_dir.write(path.substr(m_dir.path().size() + 1), "named");

    alignas(CMappedFile) unsigned char storage[sizeof(CMappedFile)];
    std::memset(storage, 0xAB, sizeof storage);
    CMappedFile* file = new (storage) CMappedFile;
    const void* data = nullptr;
    EXPECT_TRUE(file->Create(path.c_str(), &data, 0, 0));  // the file opens by its full path
    EXPECT_EQ(std::string(static_cast<const char*>(data), file->Size()), "named");
    const size_t kept = length < MAX_PATH ? length : MAX_PATH;
    EXPECT_EQ(std::strlen(file->GetFileName()), kept);
    EXPECT_EQ(std::string(file->GetFileName()), path.substr(0, kept));
    // Storage filled by placement new is not destroyed on its own; without this call the mapping
    // would outlive each round.
    file->~CMappedFile();
  }
}

TEST_F(MappedFileTest, FileBaseWritesInReadWriteModeOnly) {
  const std::string path = m_dir.file("written.bin");
  {
    CFileBase file;
    EXPECT_FALSE(file.Create(path.c_str(), CFileBase::FILEMODE_READ));  // read mode never creates
    // Write mode creates the missing file, which the read attempt above must not have done.
    ASSERT_TRUE(file.Create(path.c_str(), CFileBase::FILEMODE_WRITE));
    EXPECT_EQ(file.GetFileSize(), 0u);
    ASSERT_TRUE(file.Write("hello ", 6));
    ASSERT_TRUE(file.Write("world", 5));
    EXPECT_EQ(file.GetFileSize(), 11u);
  }
  // The block has ended, so the writer is closed before the content is read back. The two writes
  // follow each other: 6 + 5 = 11 bytes.
  EXPECT_EQ(m_dir.read("written.bin"), "hello world");

  CFileBase reader;
  ASSERT_TRUE(reader.Create(path.c_str(), CFileBase::FILEMODE_READ));
  EXPECT_EQ(reader.GetFileSize(), 11u);
  EXPECT_FALSE(reader.Write("x", 1));
  // The refused write must leave the file as it was, not just return false.
  EXPECT_EQ(m_dir.read("written.bin"), "hello world");
}

}  // namespace
