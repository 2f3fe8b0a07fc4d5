// The Win32 and CRT file calls, called as a Windows program calls them: result and last error.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "InTempWorkingDir.h"
#include "windows.h"

namespace {

using nerim::test::InTempWorkingDir;

// Planted as the last error before a call. If it is still there afterwards, the call left the last
// error alone; if 0 is there, the call cleared it.
constexpr DWORD kSentinel = 0xBEEF;

// Whether the handle was opened for reading: a view can be mapped only from a readable file.
bool CanRead(HANDLE file) {
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // The mapping handle is closed before the view is checked, so both outcomes release it. A view
  // stays valid without its mapping handle, as ViewsOutliveTheirHandles checks.
  CloseHandle(mapping);
  if (view == nullptr) return false;
  UnmapViewOfFile(view);
  return true;
}

// Probes by really writing one byte at the handle's current position, so a successful call changes
// the file: "content" becomes "!ontent".
bool CanWrite(HANDLE file) {
  DWORD written = 0;
  return WriteFile(file, "!", 1, &written, nullptr) && written == 1;
}

// The byte stored at each position of the test files: tells positions apart.
char PatternByte(size_t i) {
  // 131 is odd, so 256 neighbouring positions within a block get 256 different bytes, and i / 256
  // shifts each block so that equal offsets in nearby blocks differ. Position 0 gives 0, 1 gives
  // 131, 256 gives 1 and 4096 gives 16, so a view that is off by a byte or a page shows up. The
  // pattern repeats only after 65536 bytes.
  return static_cast<char>((i * 131 + i / 256) & 0xFF);
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = PatternByte(i);
  return bytes;
}

class Files : public InTempWorkingDir {};

// Tries each access mask with the two probes instead of trusting that the open succeeded. Access 0
// and GENERIC_EXECUTE alone give a readable handle, GENERIC_WRITE without a read bit gives one
// that cannot be read, and GENERIC_ALL gives both.
TEST_F(Files, CreateFileAccessGivesTheOpenMode) {
  struct Case {
    const char* name;
    DWORD access;
    bool read;
    bool write;
  };
  const Case kCases[] = {
      {"no access (query)", 0, true, false},
      {"read", GENERIC_READ, true, false},
      {"write", GENERIC_WRITE, false, true},
      {"read and write", GENERIC_READ | GENERIC_WRITE, true, true},
      {"all", GENERIC_ALL, true, true},
      {"all and read", GENERIC_ALL | GENERIC_READ, true, true},
      {"write and execute", GENERIC_WRITE | GENERIC_EXECUTE, false, true},
      {"execute", GENERIC_EXECUTE, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each row, because a writable row leaves "!ontent" behind.
    MakeFile("mode.bin", "content");
    HANDLE h = CreateFileA("mode.bin", c.access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CanRead(h), c.read);
    EXPECT_EQ(CanWrite(h), c.write);
    EXPECT_TRUE(CloseHandle(h));
    // The "!" lands on byte 0 because the handle starts there and CanRead maps the file instead of
    // reading it, which does not move the file position.
    EXPECT_EQ(Read("mode.bin"), c.write ? "!ontent" : "content");
  }
}

TEST_F(Files, CreateFileDispositionOnExistingAndMissingFiles) {
  struct Case {
    const char* name;
    DWORD disposition;
    DWORD access;
    // Whether the file is there before the call.
    bool exists;
    bool opens;
    DWORD error;     // last error after the call
    long sizeAfter;  // -1: the file does not exist afterwards
  };
  const DWORD rw = GENERIC_READ | GENERIC_WRITE;
  // A successful open replaces the sentinel with 0, also when CREATE_ALWAYS or OPEN_ALWAYS meets
  // an existing file. The out-of-range dispositions 0 and 9 behave like OPEN_EXISTING: they open a
  // file that exists and create nothing when it is missing.
  const Case kCases[] = {
      {"create new, existing", CREATE_NEW, rw, true, false, ERROR_ALREADY_EXISTS, 5},
      {"create new, missing", CREATE_NEW, rw, false, true, 0, 0},
      {"create always, existing", CREATE_ALWAYS, rw, true, true, 0, 0},
      {"create always, missing", CREATE_ALWAYS, rw, false, true, 0, 0},
      {"open existing, existing", OPEN_EXISTING, rw, true, true, 0, 5},
      {"open existing, missing", OPEN_EXISTING, rw, false, false, ERROR_FILE_NOT_FOUND, -1},
      {"open always, existing", OPEN_ALWAYS, rw, true, true, 0, 5},
      {"open always, missing", OPEN_ALWAYS, rw, false, true, 0, 0},
      {"truncate existing, existing", TRUNCATE_EXISTING, rw, true, true, 0, 0},
      {"truncate existing, missing", TRUNCATE_EXISTING, rw, false, false, ERROR_FILE_NOT_FOUND, -1},
      {"unknown disposition, existing", 0, rw, true, true, 0, 5},
      {"unknown disposition, missing", 9, rw, false, false, ERROR_FILE_NOT_FOUND, -1},
      {"read-only create always, existing", CREATE_ALWAYS, GENERIC_READ, true, true, 0, 0},
      // A handle that cannot write must not empty the file.
      {"read-only truncate, existing", TRUNCATE_EXISTING, GENERIC_READ, true, false, ERROR_INVALID_PARAMETER,
       5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous row may have left the file behind, and a "missing" row has to start without it.
    // The five bytes written for an "existing" row make the later size telling: 5 means untouched,
    // 0 means emptied or newly created.
    std::filesystem::remove(dir_.file("disp.bin"));
    if (c.exists) MakeFile("disp.bin", "12345");
    SetLastError(kSentinel);
    HANDLE h = CreateFileA("disp.bin", c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (h != INVALID_HANDLE_VALUE) {
      // Starts at a value no small file can give, so the 0 checked below must have been stored by
      // GetFileSize.
      DWORD high = 7;
      EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>(c.sizeAfter));
      EXPECT_EQ(high, 0u);
      EXPECT_TRUE(CloseHandle(h));
    }
    if (c.sizeAfter < 0) {
      EXPECT_FALSE(Exists("disp.bin"));
    } else {
      EXPECT_EQ(static_cast<long>(Read("disp.bin").size()), c.sizeAfter);
    }
  }
  // New files: read and write for the owner, executable by nobody.
  EXPECT_EQ(Mode("disp.bin") & 0711, 0600u);
}

// Each errno the table names, and one it passes through unchanged.
TEST_F(Files, PosixErrorsBecomeWin32Errors) {
  // The plain file gives ENOTDIR when a path goes through it as if it were a directory. The
  // directory gives EEXIST when it is created again and EISDIR when it is opened for writing.
  MakeFile("file.txt");
  MakeDir("dir");
  struct Case {
    const char* name;
    // Returns true when the call reported failure. It runs between SetLastError and GetLastError,
    // so it should make no other call that could change the last error.
    std::function<bool()> fails;
    DWORD error;
  };
  // ENOENT, ENOTDIR and EEXIST are translated, while EISDIR and ENAMETOOLONG arrive as their plain
  // errno numbers. The 300-character name provokes the latter because common file systems allow
  // 255 bytes per name.
  const Case kCases[] = {
      {"ENOENT",
       [] {
         return CreateFileA("none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                INVALID_HANDLE_VALUE;
       },
       ERROR_FILE_NOT_FOUND},
      {"ENOTDIR open",
       [] {
         return CreateFileA("file.txt\\x", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                INVALID_HANDLE_VALUE;
       },
       ERROR_PATH_NOT_FOUND},
      {"ENOTDIR attributes", [] { return GetFileAttributesA("file.txt/x") == INVALID_FILE_ATTRIBUTES; },
       ERROR_PATH_NOT_FOUND},
      {"EEXIST mkdir", [] { return !CreateDirectoryA("dir", nullptr); }, ERROR_ALREADY_EXISTS},
      {"EEXIST create new",
       [] {
         return CreateFileA("file.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) ==
                INVALID_HANDLE_VALUE;
       },
       ERROR_ALREADY_EXISTS},
      {"ENOENT delete", [] { return !DeleteFileA("none.txt"); }, ERROR_FILE_NOT_FOUND},
      {"EISDIR passes through",
       [] {
         return CreateFileA("dir", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
                INVALID_HANDLE_VALUE;
       },
       static_cast<DWORD>(EISDIR)},
      {"ENAMETOOLONG passes through",
       [] { return GetFileAttributesA(std::string(300, 'n').c_str()) == INVALID_FILE_ATTRIBUTES; },
       static_cast<DWORD>(ENAMETOOLONG)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Neighbouring rows can expect the same code. Without the reset, the second ENOTDIR row could
    // pass on the error left by the first.
    SetLastError(kSentinel);
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// EACCES and EPERM need a user whom the file system refuses: the body runs in a child that
// drops root (the tests may run as root) before it tries.
TEST_F(Files, PermissionErrorsBecomeAccessDenied) {
  // Taken before the child starts, because after setuid the child could no longer tell that it had
  // been root.
  const bool root = geteuid() == 0;
  // The child may continue as another user, who needs search permission on the temporary directory
  // to reach anything below it.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  MakeDir("locked");
  MakeFile("locked/inside.txt");
  // Mode 0555 still lets the child look names up, so the failures come from the missing write
  // permission and not from a missing file. The file inside has to be made first, since an
  // ordinary user could not add it afterwards.
  ASSERT_EQ(chmod(dir_.file("locked").c_str(), 0555), 0);
  MakeDir("sticky");
  MakeFile("sticky/theirs.txt");
  // In a sticky directory anyone may create files, but only the owner of the file, the owner of
  // the directory or root may delete them.
  ASSERT_EQ(chmod(dir_.file("sticky").c_str(), 01777), 0);

  // The exit code carries one bit for each check that was not denied: 5, for example, means that
  // creating the file (1) and making the directory (4) both went wrong. A child that cannot drop
  // root returns 10 before any check.
  auto result = nerim::test::RunInChild([root] {
    // The user id goes last: once setuid has given up root, the process may no longer change its
    // groups.
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    int failures = 0;
    // The argument is evaluated before the body runs, so GetLastError here reads the error of the
    // call that was just tried.
    auto expectDenied = [&](bool failed, int bit) {
      if (!failed || GetLastError() != static_cast<DWORD>(ERROR_ACCESS_DENIED)) failures |= bit;
    };
    // EACCES: creating in, or deleting from, a directory without write permission.
    expectDenied(CreateFileA("LOCKED\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) ==
                     INVALID_HANDLE_VALUE,
                 1);
    expectDenied(!DeleteFileA("Locked\\Inside.TXT"), 2);
    expectDenied(!CreateDirectoryA("locked\\sub", nullptr), 4);
    // EPERM: deleting another user's file from a sticky directory.
    if (root) expectDenied(!DeleteFileA("sticky\\theirs.txt"), 8);
    return failures;
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Exists("locked/inside.txt"));
  EXPECT_TRUE(Exists("sticky/theirs.txt"));
  // Gives the owner write permission back, without which a non-root user could not remove the file
  // inside during cleanup.
  chmod(dir_.file("locked").c_str(), 0755);
}

TEST_F(Files, WriteFileWritesEverythingAndReportsTheCount) {
  HANDLE h = CreateFileA("out.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // 3145745 bytes, not a whole number of pages. The caller expects one call to write them all, so
  // a partial write underneath must not show in the count.
  const std::string big = Pattern(3 * 1024 * 1024 + 17);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, big.data(), static_cast<DWORD>(big.size()), &written, nullptr));
  EXPECT_EQ(written, big.size());
  EXPECT_TRUE(WriteFile(h, "tail", 4, nullptr, nullptr));  // the count pointer is optional
  // Preset so that the 0 below shows that an empty write succeeds and still stores its count.
  written = 99;
  EXPECT_TRUE(WriteFile(h, "", 0, &written, nullptr));
  EXPECT_EQ(written, 0u);

  DWORD high = 7;
  // 3145745 + 4 = 3145749: both writes count, the second having followed the first at the file
  // position. The high half is optional, as the call with a null pointer shows.
  EXPECT_EQ(GetFileSize(h, &high), big.size() + 4);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(GetFileSize(h, nullptr), big.size() + 4);

  // No data: a clear failure, nothing written.
  written = 99;
  EXPECT_FALSE(WriteFile(h, nullptr, 10, &written, nullptr));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Read("out.bin"), big + "tail");

  // A write error: the count stays 0.
  MakeFile("ro.bin", "abc");
  h = CreateFileA("ro.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  written = 99;
  EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Read("ro.bin"), "abc");
}

// A writable mapping larger than its file grows the file (sparse here), which also shows the
// high half of GetFileSize.
TEST_F(Files, LargeWritableMappingGrowsTheFile) {
  HANDLE h = CreateFileA("huge.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(h, "head", 4, nullptr, nullptr));
  HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READWRITE, 1, 0x1000, nullptr);  // 4 GiB + 4 KiB
  ASSERT_NE(mapping, nullptr);
  DWORD high = 0;
  // The file held 4 bytes and is now 0x100001000 bytes long: high half 1, low half 0x1000.
  // Creating the mapping alone did this, before any view exists.
  EXPECT_EQ(GetFileSize(h, &high), 0x1000u);
  EXPECT_EQ(high, 1u);

  // The last page of the mapping is past the old end of the file, and usable.
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 1, 0x10, 0));
  ASSERT_NE(view, nullptr);
  view[0] = 'Z';
  EXPECT_EQ(view[0x1000 - 0x10 - 1], '\0');
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(h));
  std::FILE* f = std::fopen("huge.bin", "rb");
  ASSERT_NE(f, nullptr);
  // Reads the byte back through stdio, independently of the mapping. The offset is above 32 bits,
  // hence fseeko.
  ASSERT_EQ(fseeko(f, 0x100000010LL, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(f), 'Z');
  std::fclose(f);
}

// Opens a 12388-byte file for reading and maps the whole of it. The length is three pages of 4096
// bytes and 100 bytes more, so the tests can reach page borders as well as an end that lies inside
// a page.
class Mapping : public InTempWorkingDir {
 protected:
  void SetUp() override {
    // The base comes first, because the file is created and opened by a relative name in the
    // temporary working directory.
    InTempWorkingDir::SetUp();
    content_ = Pattern(3 * 4096 + 100);
    MakeFile("pack.bin", content_);
    file_ = CreateFileA("pack.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping_, nullptr);
  }
  // Also runs after a fatal failure in SetUp or in a test, which is why the handles start as null.
  // The handles are released before the base cleans up the directory they point into.
  void TearDown() override {
    CloseHandle(mapping_);
    CloseHandle(file_);
    InTempWorkingDir::TearDown();
  }

  std::string content_;
  HANDLE file_ = nullptr;
  HANDLE mapping_ = nullptr;
};

// Win32 itself wants view offsets at multiples of the allocation granularity; here any byte offset
// has to work, and the pointer returned must be the address of exactly that byte.
TEST_F(Mapping, ViewsAtAnyOffsetPointAtThatByte) {
  struct Case {
    DWORD offset;
    SIZE_T bytes;  // 0: to the end
  };
  // {4095, 2} straddles a page border, {8191, 4096} covers bytes 8191 to 12286 and so starts on
  // the last byte of a page, and 12387 is the last byte of the file, where "to the end" means a
  // length of 1.
  const Case kCases[] = {{0, 0},    {1, 0},       {4095, 2},  {4096, 10},
                         {4097, 0}, {8191, 4096}, {12387, 0}, {12387, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.offset);
    auto* view = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, c.offset, c.bytes));
    ASSERT_NE(view, nullptr);
    // Works out what a length of 0 stands for: at offset 4097 it is 12388 - 4097 = 8291 bytes.
    const size_t length = c.bytes != 0 ? c.bytes : content_.size() - c.offset;
    EXPECT_EQ(std::string(view, length), content_.substr(c.offset, length));
    // Only the address that was returned unmaps the view.
    if (length > 1) {
      EXPECT_FALSE(UnmapViewOfFile(view + 1));
    }
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The first call forgot the address, so a second one fails instead of unmapping whatever may
    // be there by then.
    EXPECT_FALSE(UnmapViewOfFile(view));
  }
}

// Two kinds of refusal: an offset at or beyond the end gives null and leaves the last error alone,
// while a valid offset with too long a length sets ERROR_ACCESS_DENIED.
TEST_F(Mapping, OffsetsAtOrPastTheEndGiveNoView) {
  struct Case {
    const char* name;
    DWORD high;
    DWORD low;
    SIZE_T bytes;
    DWORD error;
  };
  const DWORD end = static_cast<DWORD>(content_.size());
  // The end is 12388. "Runs past the end" asks for 11 bytes from 12378, one too many. "High half"
  // has a low half of 0, so it would wrongly succeed if the high half were ignored.
  const Case kCases[] = {
      {"at the end", 0, end, 0, kSentinel},
      {"past the end", 0, end + 5000, 0, kSentinel},
      {"high half", 1, 0, 0, kSentinel},
      // A view longer than the mapping would read pages that have no file behind them.
      {"runs past the end", 0, end - 10, 11, ERROR_ACCESS_DENIED},
      {"longer than the file", 0, 0, content_.size() + 1, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(kSentinel);
    EXPECT_EQ(MapViewOfFile(mapping_, FILE_MAP_READ, c.high, c.low, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(Mapping, ViewsOutliveTheirHandles) {
  auto* view = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 5000, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(CloseHandle(mapping_));
  EXPECT_TRUE(CloseHandle(file_));
  // Keeps TearDown from closing the same handles a second time.
  mapping_ = file_ = nullptr;
  EXPECT_EQ(std::string(view, content_.size() - 5000), content_.substr(5000));
  EXPECT_TRUE(UnmapViewOfFile(view));
}

TEST_F(Mapping, ReadOnlyMappingCannotBeLargerThanTheFile) {
  // Asks for 12389 bytes of a 12388-byte file. A writable mapping would grow the file, but a
  // read-only one has to fail.
  SetLastError(kSentinel);
  EXPECT_EQ(
      CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, static_cast<DWORD>(content_.size() + 1), nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // Smaller than the file is fine, and bounds the views.
  HANDLE small = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 100, nullptr);
  ASSERT_NE(small, nullptr);
  // The limit is the mapping's 100 bytes, not the file's 12388: offset 100 is already the end, 50
  // + 51 = 101 is one byte too many, and 50 + 50 = 100 just fits.
  EXPECT_EQ(MapViewOfFile(small, FILE_MAP_READ, 0, 100, 0), nullptr);
  EXPECT_EQ(MapViewOfFile(small, FILE_MAP_READ, 0, 50, 51), nullptr);
  void* view = MapViewOfFile(small, FILE_MAP_READ, 0, 50, 50);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(small));
}

// An empty file maps to an empty mapping whose only view is the one-byte view at offset 0 (the
// mapped-file class asks for it and unmaps it); nothing longer or further is handed out.
TEST_F(Files, EmptyFileMapping) {
  MakeFile("empty.bin", "");
  HANDLE h = CreateFileA("empty.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The view is only checked for null and unmapped. It is not read, as the file has no byte to
  // show.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(UnmapViewOfFile(view));
  struct Case {
    DWORD offset;
    SIZE_T bytes;
  };
  // Too long, one byte past the start, and a whole page away. Unlike with a mapping that has
  // content, an offset at or past the end also sets ERROR_ACCESS_DENIED here.
  for (const Case& c : {Case{0, 4096}, Case{1, 0}, Case{4096, 1}}) {
    SCOPED_TRACE(c.offset);
    SetLastError(kSentinel);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, c.offset, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, WritableViewsWriteThroughToTheFile) {
  MakeFile("rw.bin", std::string(5000, '.'));
  HANDLE h = CreateFileA("rw.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The view covers bytes 4097 to 4099. The check further down reads 4096 to 4100, so the dots on
  // either side show that the neighbours were not touched.
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 4097, 3));
  ASSERT_NE(view, nullptr);
  std::memcpy(view, "abc", 3);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Read("rw.bin").substr(4096, 5), ".abc.");

  // A read-write mapping of a handle opened for reading cannot give a writable view.
  h = CreateFileA("rw.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // Creating the mapping succeeds although the handle cannot write; the refusal comes only when a
  // writable view is asked for. Callers therefore have to check both results.
  mapping = CreateFileMappingA(h, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  SetLastError(kSentinel);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(h));
}

// Builds a small tree with names in mixed case, a dot file, a subdirectory and one file at the top
// level. Search runs a whole FindFirstFileA, FindNextFileA and FindClose cycle over it.
class Find : public InTempWorkingDir {
 protected:
  void SetUp() override {
    InTempWorkingDir::SetUp();
    MakeFile("pack/A.txt", "12345");
    MakeFile("pack/b.TXT", "");
    MakeFile("pack/c.dat", "");
    MakeFile("pack/.hidden", "");
    MakeDir("pack/Sub");
    MakeFile("top.cfg", "");
  }

  // Every name a search returns, ending with FALSE and ERROR_NO_MORE_FILES; an empty set and the
  // last error when FindFirstFileA fails.
  std::multiset<std::string> Search(const char* pattern, DWORD* error) {
    // A multiset, so that a name returned twice makes the comparison fail. Order is not compared,
    // since a directory listing promises none.
    std::multiset<std::string> names;
    WIN32_FIND_DATAA data;
    SetLastError(kSentinel);
    HANDLE h = FindFirstFileA(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return names;
    }
    // FindFirstFileA has already filled in the first record, so the name is taken before the next
    // one is asked for.
    do {
      names.insert(data.cFileName);
    } while (FindNextFileA(h, &data));
    *error = GetLastError();
    EXPECT_EQ(*error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    // Closed only after the last error was saved, so FindClose cannot disturb the value handed to
    // the caller.
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

TEST_F(Find, PatternsMatchCaseFolded) {
  struct Case {
    const char* pattern;
    std::multiset<std::string> names;
    DWORD error;
  };
  // "*.*" also matches names without a dot, such as "Sub". A drive prefix is dropped, so "d:\Pack"
  // is pack in the working directory, and [ab] works as a character set. A directory without a
  // match gives ERROR_FILE_NOT_FOUND, while a directory part that is missing or is a plain file
  // gives ERROR_PATH_NOT_FOUND.
  const Case kCases[] = {
      {"pack\\*.*", {".", "..", "A.txt", "b.TXT", "c.dat", ".hidden", "Sub"}, ERROR_NO_MORE_FILES},
      {"PACK\\*.txt", {"A.txt", "b.TXT"}, ERROR_NO_MORE_FILES},
      {"d:\\Pack\\?.DAT", {"c.dat"}, ERROR_NO_MORE_FILES},
      {"pack/SUB/*", {".", ".."}, ERROR_NO_MORE_FILES},
      {"*.CFG", {"top.cfg"}, ERROR_NO_MORE_FILES},
      {"pack\\[ab].txt", {"A.txt", "b.TXT"}, ERROR_NO_MORE_FILES},
      {"pack\\*.none", {}, ERROR_FILE_NOT_FOUND},
      {"pack\\", {}, ERROR_FILE_NOT_FOUND},
      {"missing\\*.*", {}, ERROR_PATH_NOT_FOUND},
      {"top.cfg\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    DWORD error = 0;
    EXPECT_EQ(Search(c.pattern, &error), c.names);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(Find, RecordsCarryAttributesSizeAndTimes) {
  const time_t kTime = 1609459200;  // 2021-01-01 00:00:00 UTC
  utimbuf times{kTime, kTime};
  ASSERT_EQ(utime(dir_.file("pack/A.txt").c_str(), &times), 0);
  ASSERT_EQ(chmod(dir_.file("pack/A.txt").c_str(), 0444), 0);
  // 255 bytes is the longest name common file systems allow. With its terminator it still fits the
  // MAX_PATH (260) characters of cFileName and must not be cut.
  const std::string longName(255, 'L');
  MakeFile("pack/" + longName, "");

  struct Case {
    const char* pattern;
    std::string name;
    DWORD attributes;
    DWORD size;
  };
  const Case kCases[] = {
      {"pack\\a.TXT", "A.txt", FILE_ATTRIBUTE_NORMAL, 5},  // no read-only bit in a search
      {"pack\\sub", "Sub", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"pack\\L*", longName, FILE_ATTRIBUTE_NORMAL, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA data;
    // Fills the record with a non-zero byte, so the zeros checked below must have been stored by
    // the search and were not there by chance.
    std::memset(&data, 0x5A, sizeof(data));
    HANDLE h = FindFirstFileA(c.pattern, &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(data.cFileName), c.name);
    EXPECT_EQ(data.dwFileAttributes, c.attributes);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The size a file system reports for a directory varies, so it is not compared.
    if (c.attributes != FILE_ATTRIBUTE_DIRECTORY) {
      EXPECT_EQ(data.nFileSizeLow, c.size);
    }
    EXPECT_EQ(data.cAlternateFileName[0], '\0');
    EXPECT_EQ(data.dwReserved0, 0u);
    EXPECT_TRUE(FindClose(h));
  }

  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA("pack\\A.txt", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // FILETIME starts 11644473600 seconds before the Unix epoch: (1609459200 + 11644473600) *
  // 10000000 = 132539328000000000.
  const uint64_t expected = 132539328000000000ull;  // the same instant in 100 ns since 1601
  // The creation time is expected to match as well. It cannot come from st_ctime, which the chmod
  // above moved to the present; only the access and modification times were set with utime.
  for (const FILETIME& t : {data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime}) {
    EXPECT_EQ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime, expected);
  }
  EXPECT_TRUE(FindClose(h));
}

TEST_F(Find, ClosedOrForeignHandles) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA("pack\\*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindClose(h));

  SetLastError(kSentinel);
  // After closing, the two calls answer differently: FindNextFileA reports the ordinary end of a
  // search, so a loop simply stops, and FindClose reports an invalid handle.
  EXPECT_FALSE(FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  SetLastError(kSentinel);
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
}

// A pattern directly below the root searches the root, not the working directory.
TEST_F(Find, RootDirectory) {
  // Takes the first directory below the root from the temporary path: "/tmp/x" has the parts "/",
  // "tmp" and "x" and gives "tmp". A relative path gives an empty string and stops the test.
  const std::string first = std::filesystem::path(dir_.path()).begin()->string() == "/"
                                ? std::next(std::filesystem::path(dir_.path()).begin())->string()
                                : std::string();
  ASSERT_FALSE(first.empty());
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(("\\" + first).c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The fixture puts only "pack" and "top.cfg" in the working directory, so finding this name
  // there is not expected and the hit has to come from the root.
  EXPECT_EQ(std::string(data.cFileName), first);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(FindClose(h));
}

TEST_F(Files, AttributesOfFilesAndDirectories) {
  MakeFile("rw.txt");
  MakeFile("ro.txt");
  chmod(dir_.file("ro.txt").c_str(), 0444);
  MakeDir("Dir");
  MakeDir("RoDir");
  chmod(dir_.file("RoDir").c_str(), 0555);
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD error;
  };
  // The read-only bit is added to NORMAL or DIRECTORY and does not replace it. Success leaves the
  // last error alone. A missing parent directory counts as ERROR_FILE_NOT_FOUND here, whereas a
  // search reports ERROR_PATH_NOT_FOUND for it.
  const Case kCases[] = {
      {"RW.TXT", FILE_ATTRIBUTE_NORMAL, kSentinel},
      {"d:\\ro.txt", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY, kSentinel},
      {"dir", FILE_ATTRIBUTE_DIRECTORY, kSentinel},
      {"rodir\\", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, kSentinel},
      {"missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"missing\\x.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"rw.txt\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {nullptr, INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    SetLastError(kSentinel);
    EXPECT_EQ(GetFileAttributesA(c.name), c.attributes);
    EXPECT_EQ(GetLastError(), c.error);
  }
  chmod(dir_.file("RoDir").c_str(), 0755);
}

TEST_F(Files, SetFileAttributesTogglesTheWriteBits) {
  MakeFile("Save.dat");
  // Sets the mode explicitly, so the exact modes checked below do not depend on the umask.
  // Read-only clears all three write bits, 0666 to 0444, and NORMAL adds only 0200, which gives
  // 0644.
  chmod(dir_.file("Save.dat").c_str(), 0666);
  EXPECT_TRUE(SetFileAttributesA("SAVE.DAT", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Mode("Save.dat"), 0444u);
  EXPECT_EQ(GetFileAttributesA("save.dat"), FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(SetFileAttributesA("save.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Mode("Save.dat"), 0644u);  // only the owner gets write back
  EXPECT_EQ(GetFileAttributesA("save.dat"), FILE_ATTRIBUTE_NORMAL);

  SetLastError(kSentinel);
  // Unlike GetFileAttributesA, a failure on a missing file shows only in the return value.
  EXPECT_FALSE(SetFileAttributesA("missing.dat", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), kSentinel);
}

TEST_F(Files, DeleteAndCreateDirectory) {
  MakeFile("Old.txt");
  EXPECT_TRUE(DeleteFileA("old.TXT"));
  EXPECT_FALSE(Exists("Old.txt"));

  MakeDir("Shots");
  // The existing parent is found whatever its case, while the new last part keeps the spelling it
  // was given.
  EXPECT_TRUE(CreateDirectoryA("SHOTS\\2024", nullptr));
  EXPECT_TRUE(Exists("Shots/2024"));
  // Only the owner's bits are compared, as the umask may take away the others.
  EXPECT_EQ(Mode("Shots/2024") & 0700, 0700u);
}

TEST_F(Files, CurrentDirectoryBufferRules) {
  const std::string cwd = std::filesystem::current_path().string();
  const DWORD length = static_cast<DWORD>(cwd.size());

  // The return value has two meanings: too small a buffer gives the size needed with the
  // terminator, success gives the length without it. A caller tells them apart by comparing the
  // result with its buffer size.
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), length + 1);
  std::vector<char> buffer(length + 8, 'x');
  EXPECT_EQ(GetCurrentDirectoryA(length, buffer.data()), length + 1);  // one byte too small
  // A buffer that is too small is not written to at all, not even with a cut-off path.
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetCurrentDirectoryA(length + 1, buffer.data()), length);
  EXPECT_EQ(std::string(buffer.data()), cwd);
}

TEST_F(Files, ModuleFileNameIsInTheWorkingDirectory) {
  const std::string expected = std::filesystem::current_path().string() + "/ravok2client.bin";
  char buffer[MAX_PATH * 4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof(buffer)), expected.size());
  EXPECT_EQ(std::string(buffer), expected);

  char small[6];
  std::memset(small, 'x', sizeof(small));
  // Unlike the current directory, this path is cut to fit: a size of 5 gives 4 characters and a
  // terminator, and the result is 4. The sixth byte of the array guards against a write beyond the
  // size given.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 5), 4u);
  EXPECT_EQ(std::string(small), expected.substr(0, 4));
  EXPECT_EQ(small[5], 'x');

  small[0] = 'x';
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 0), 0u);
  EXPECT_EQ(small[0], 'x');
  EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 10), 0u);
}

TEST_F(Files, CrtAccessAndMkdir) {
  MakeFile("Data/Plain.txt");
  chmod(dir_.file("Data/Plain.txt").c_str(), 0644);
  EXPECT_EQ(_access("DATA\\plain.TXT", 0), 0);
  EXPECT_EQ(_access("data\\plain.txt", 6), 0);
  // Mode 1 contains neither the read bit (4) nor the write bit (2), so it only asks whether the
  // file exists. It succeeds although mode 0644 has no execute bit.
  EXPECT_EQ(_access("data\\plain.txt", 1), 0);  // only the read and write bits are asked
  EXPECT_EQ(_access("data\\none.txt", 0), -1);
  EXPECT_EQ(_access(nullptr, 0), -1);

  EXPECT_EQ(_mkdir("DATA\\Marks"), 0);
  EXPECT_TRUE(Exists("Data/Marks"));
  // A case-sensitive file system would accept a second "marks". It fails because the name is
  // matched to the existing "Marks" first.
  EXPECT_EQ(_mkdir("data\\marks"), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(Files, WidePathsAreUtf8) {
  struct Case {
    const wchar_t* name;
    const char* utf8;
  };
  // The rows sit on the borders where the encoding grows: U+007F is the last one-byte character,
  // U+07FF the last of two, U+0800 the first of three, U+10000 the first of four, and U+10FFFF the
  // last there is. U+00E7, for example, splits into 3 and 0x27, giving 0xC0 | 3 = 0xC3 and 0x80 |
  // 0x27 = 0xA7.
  const Case kCases[] = {
      {L"\u0041", "A"},
      {L"\u007F", "\x7F"},
      {L"\u0080", "\xC2\x80"},
      {L"\u00E7", "\xC3\xA7"},
      {L"\u07FF", "\xDF\xBF"},
      {L"\u0800", "\xE0\xA0\x80"},
      {L"\u011F", "\xC4\x9F"},
      {L"\uFFFD", "\xEF\xBF\xBD"},
      {L"\U00010000", "\xF0\x90\x80\x80"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : kCases) {
    const std::wstring wide = std::wstring(L"w_") + c.name + L".txt";
    const std::string utf8 = std::string("w_") + c.utf8 + ".txt";
    SCOPED_TRACE(utf8);
    std::FILE* f = _wfopen(wide.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("wide", f);
    // Has to come before fclose, which closes the descriptor that _commit is given.
    EXPECT_EQ(_commit(fileno(f)), 0);
    std::fclose(f);
    // Looking the file up by its narrow name shows which bytes the wide name became on disk.
    EXPECT_EQ(Read(utf8), "wide");
    EXPECT_TRUE(DeleteFileW(wide.c_str()));
    EXPECT_FALSE(Exists(utf8));
  }
  EXPECT_EQ(_wfopen(L"missing.txt", L"rb"), nullptr);
  EXPECT_EQ(_commit(-1), -1);
  // DeleteFileW goes through the resolver, like DeleteFileA.
  MakeFile("Guild.mark");
  EXPECT_TRUE(DeleteFileW(L"GUILD.MARK"));
  EXPECT_FALSE(Exists("Guild.mark"));
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteFileW(L"guild.mark"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, MoveFileExWithAndWithoutReplace) {
  MakeFile("new.cfg", "new");
  MakeFile("old.cfg", "old");

  SetLastError(kSentinel);
  // Without the replace flag an existing target is refused, and both files must keep their
  // contents.
  EXPECT_FALSE(MoveFileExW(L"new.cfg", L"old.cfg", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read("new.cfg"), "new");
  EXPECT_EQ(Read("old.cfg"), "old");

  EXPECT_TRUE(MoveFileExW(L"new.cfg", L"old.cfg", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(Exists("new.cfg"));
  EXPECT_EQ(Read("old.cfg"), "new");

  // Both names go through the UTF-8 conversion; the target is then looked up by its bytes.
  EXPECT_TRUE(MoveFileExW(L"old.cfg", L"\u00E7\u011F.cfg", 0));
  EXPECT_EQ(Read("\xC3\xA7\xC4\x9F.cfg"), "new");

  // A missing source fails and leaves the last error alone.
  SetLastError(kSentinel);
  EXPECT_FALSE(MoveFileExW(L"gone.cfg", L"other.cfg", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), kSentinel);
}

TEST(ShellStubs, FixedAnswers) {
  // Preset so that the 0 below shows that the call clears the output even though it fails. A null
  // output pointer is accepted too.
  DWORD affinity = 7;
  SetLastError(kSentinel);
  EXPECT_FALSE(GetWindowDisplayAffinity(nullptr, &affinity));
  EXPECT_EQ(affinity, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(GetWindowDisplayAffinity(nullptr, nullptr));

  SetLastError(kSentinel);
  EXPECT_FALSE(SetWindowDisplayAffinity(nullptr, WDA_MONITOR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  // The condition mask comes back unchanged, without the condition being added. VerifyVersionInfoW
  // then fails with ERROR_NOT_SUPPORTED, so a version check built from the two gets FALSE.
  EXPECT_EQ(VerSetConditionMask(0x1234, VER_MAJORVERSION, VER_GREATER_EQUAL), 0x1234u);
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = 6;
  SetLastError(kSentinel);
  EXPECT_FALSE(VerifyVersionInfoW(&info, VER_MAJORVERSION, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));

  // 0 is S_OK: this call claims success, unlike the display affinity calls and the version check
  // above.
  EXPECT_EQ(SetCurrentProcessExplicitAppUserModelID(L"Nerim.Client"), 0);
}

}  // namespace
