/*
 * Builds archives in memory with a test writer, often with one field deliberately damaged, writes
 * them to a temporary directory and checks how PlovFS answers. Some tests drive a single
 * PlovFS::Archive; others go through the PlovFS_ C functions, where one opaque handle searches
 * several registered archives. Loading walks the chain of entry headers and judges the layout
 * only, while a read by name decrypts, unpacks and verifies the checksum, so damage inside an
 * entry appears only at the read. The existence calls answer 0 for present and 1 for absent, in
 * line with the success code 0.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlovFS.h"
#include "TempDir.h"
#include "writers/PlovArchiveWriter.h"

namespace {

using nerim::test::PlovArchiveWriter;
using nerim::test::PlovEntry;
using nerim::test::PlovEntryField;
using nerim::test::PlovLayout;
using nerim::test::PlovStorage;
using nerim::test::TempDir;
using nerim::test::WritePlovField;
using Bytes = std::vector<uint8_t>;

// Game-table-like bytes: records with a few varying fields, so LZ4 has work to do.
Bytes TableBytes(size_t size, uint32_t seed) {
  Bytes data(size);
  // The multiplier is odd, so different seeds give different starting states modulo 2^32.
  uint32_t state = seed * 2654435761u + 7;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Records are 29 bytes long: fields 0 to 5 vary and the other 23 repeat. Field 6 gives 'r',
    // field 16 gives 'w', and field 17 wraps to index 0, 'm', because the text has 17 characters.
    const size_t field = i % 29;
    // The varying byte comes from the top of the state because the low bits of such a generator
    // cycle quickly; with an odd multiplier and an odd increment the lowest bit merely alternates.
    data[i] =
        field < 6 ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>("monster-table-row"[field % 17]);
  }
  return data;
}

// Xorshift output, which LZ4 cannot shrink. Setting the lowest bit of the seed keeps the state
// away from zero, where xorshift would stay forever; the cost is that seeds 4 and 5 give the same
// bytes.
Bytes NoiseBytes(size_t size, uint32_t seed) {
  Bytes data(size);
  uint32_t state = seed | 1;
  for (uint8_t& b : data) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<uint8_t>(state);
  }
  return data;
}

// Copies the characters without the terminating zero, so the sizes compared in the tests are text
// lengths.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Widens one char to one wchar_t without decoding, which is right for ASCII paths only. The
// non-ASCII test therefore spells the end of its path as a wide literal.
std::wstring Wide(const std::string& path) {
  return std::wstring(path.begin(), path.end());
}

// The code starts at -1 so that a result that was not filled in does not pass for success.
// terminated records whether a zero byte followed the data.
struct ReadResult {
  int code = -1;
  Bytes bytes;
  bool terminated = false;
};

// Reads one entry and checks the out-parameters as well. Both start with junk values, so a failing
// call that leaves them untouched is noticed: it has to set the pointer to null and the size to 0.
// On success the caller owns the buffer and releases it with delete[].
ReadResult ReadFrom(const PlovFS::Archive& archive, const std::string& name) {
  ReadResult r;
  uint8_t* buffer = reinterpret_cast<uint8_t*>(&r);  // must be overwritten
  uint32_t size = 12345;
  r.code = archive.getAllocated(name.c_str(), &buffer, &size);
  if (r.code != PlovFS::kSuccess) {
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    return r;
  }
  r.bytes.assign(buffer, buffer + size);
  // Reads one byte past the reported size, so the allocation must hold size + 1 bytes, the last of
  // them a zero that the size does not count.
  r.terminated = buffer[size] == 0;
  delete[] buffer;
  return r;
}

// The same checks as the Archive overload, made through the C interface. A void* first argument
// selects it, so the two overloads do not compete.
ReadResult ReadFrom(void* fileSystem, const std::string& name) {
  ReadResult r;
  uint8_t* buffer = reinterpret_cast<uint8_t*>(&r);
  uint32_t size = 12345;
  r.code = PlovFS_GetAllocatedA(fileSystem, name.c_str(), &buffer, &size);
  if (r.code != PlovFS::kSuccess) {
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    return r;
  }
  r.bytes.assign(buffer, buffer + size);
  r.terminated = buffer[size] == 0;
  delete[] buffer;
  return r;
}

class PlovArchiveTest : public ::testing::Test {
 protected:
  // Going through std::string keeps embedded zero bytes, since the iterator pair sets the length.
  // The full path is returned for use in a load.
  std::string Write(const std::string& name, const Bytes& bytes) {
    m_dir.write(name, std::string(bytes.begin(), bytes.end()));
    return m_dir.file(name);
  }

  // Writes the archive and loads it; the code of the load.
  int Load(PlovFS::Archive& archive, const Bytes& bytes, const std::string& name = "test.plov") {
    // Loads that use the default name within one test rewrite the same file, so an archive loaded
    // earlier under that name no longer has its own bytes on disk.
    return archive.load(Wide(Write(name, bytes)).c_str());
  }

  // GoogleTest builds a new fixture for each test, so file names reused by different tests do not
  // meet.
  TempDir m_dir;
};

// ---- Loading ----

TEST_F(PlovArchiveTest, LoaderAcceptsOnlyWellFormedChains) {
  const Bytes small = TableBytes(300, 1);
  // Puts a second entry behind or before the damaged one, so that the walk from one header to the
  // next is exercised and not just the end of the file.
  auto two = [&](PlovEntry first, PlovEntry second) {
    return PlovArchiveWriter().Add(std::move(first)).Add(std::move(second)).Build();
  };
  auto entry = [&](const char* name) {
    PlovEntry e;
    e.name = name;
    e.data = small;
    e.storage = PlovStorage::kLz4;
    return e;
  };
  // Starts from a valid entry and changes only what the callback touches, so the load code can be
  // put down to that one change.
  auto damaged = [&](const char* name, std::function<void(PlovEntry&)> damage) {
    PlovEntry e = entry(name);
    damage(e);
    return e;
  };
  // make is a callback, so an archive is built only when its case runs. entries is 0 wherever the
  // code is a failure.
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    int code;
    size_t entries;
  };
  // The next header is looked for where the previous entry's stored data ends. A stored size 7 too
  // large lands inside the header of b, and one 3 too small lands before it; both break the chain.
  // A gap between a header and its own data is allowed, because the data offset is recorded, but
  // bytes left over at the end are not, be it 1, 19 or 20.
  const Case kCases[] = {
      {"header only: exactly 68 bytes", [] { return PlovArchiveWriter().Build(); }, PlovFS::kSuccess, 0},
      {"two entries", [&] { return two(entry("a"), entry("b")); }, PlovFS::kSuccess, 2},
      {"gap between an entry header and its data",
       [&] { return two(damaged("a", [](PlovEntry& e) { e.gapBefore = 9; }), entry("b")); }, PlovFS::kSuccess,
       2},
      {"entry of size 0 still loads",
       [&] { return two(damaged("a", [](PlovEntry& e) { e.data.clear(); }), entry("b")); }, PlovFS::kSuccess,
       2},
      {"empty file", [] { return Bytes(); }, PlovFS::kBadArchive, 0},
      {"header one byte short",
       [] {
         Bytes b = PlovArchiveWriter().Build();
         // Leaves 67 of the 68 header bytes.
         b.pop_back();
         return b;
       },
       PlovFS::kBadArchive, 0},
      {"wrong magic", [] { return PlovArchiveWriter().SetMagic(0x7E93F1A3).Build(); }, PlovFS::kBadArchive,
       0},
      {"1 byte after the header", [] { return PlovArchiveWriter().SetTrailingBytes(1).Build(); },
       PlovFS::kBadArchive, 0},
      {"1 byte after the last entry",
       [&] { return PlovArchiveWriter().Add(entry("a")).SetTrailingBytes(1).Build(); }, PlovFS::kBadArchive,
       0},
      {"19 bytes after the last entry",
       [&] { return PlovArchiveWriter().Add(entry("a")).SetTrailingBytes(19).Build(); }, PlovFS::kBadArchive,
       0},
      {"20 bytes after the last entry",
       [&] { return PlovArchiveWriter().Add(entry("a")).SetTrailingBytes(20).Build(); }, PlovFS::kBadArchive,
       0},
      {"data offset inside its own entry header",
       [&] { return two(damaged("a", [](PlovEntry& e) { e.dataOffsetDelta = -1; }), entry("b")); },
       PlovFS::kBadArchive, 0},
      {"data offset past the end of the file",
       [&] { return two(entry("a"), damaged("b", [](PlovEntry& e) { e.dataOffsetDelta = 1 << 20; })); },
       PlovFS::kBadArchive, 0},
      {"last entry's data runs past the end",
       [&] { return two(entry("a"), damaged("b", [](PlovEntry& e) { e.storedSizeDelta = 1; })); },
       PlovFS::kBadArchive, 0},
      {"stored size so large it wraps",
       [&] { return two(entry("a"), damaged("b", [](PlovEntry& e) { e.storedSizeDelta = 0xFFFFFF00; })); },
       PlovFS::kBadArchive, 0},
      {"chain overruns the next entry header",
       [&] { return two(damaged("a", [](PlovEntry& e) { e.storedSizeDelta = 7; }), entry("b")); },
       PlovFS::kBadArchive, 0},
      {"chain falls short of the next entry header",
       [&] { return two(damaged("a", [](PlovEntry& e) { e.storedSizeDelta = -3; }), entry("b")); },
       PlovFS::kBadArchive, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlovFS::Archive archive;
    EXPECT_EQ(Load(archive, c.make()), c.code);
    EXPECT_EQ(archive.entryCount(), c.entries);
    // A failed load keeps nothing: no entry answers.
    if (c.code != PlovFS::kSuccess) {
      // 1 means absent. In most failing cases a valid entry "a" came first in the file, so this
      // also shows that entries accepted before the fault was met are dropped.
      EXPECT_EQ(archive.exists("a"), 1);
    }
  }
}

TEST_F(PlovArchiveTest, FilesThatCannotBeOpenedOrAreTooLarge) {
  // Counts the open descriptors below 1024: fcntl with F_GETFD returns -1 for a number that is not
  // open. The same count at the end must match.
  const int before = [] {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
    return n;
  }();
  // 4 GiB exactly, sparse: the header is valid but the size is not representable.
  const std::string huge = Write("huge.plov", PlovArchiveWriter().Build());
  // truncate extends the file without writing data, so the test needs next to no disk space. The
  // size 2^32 is the first that does not fit in 32 bits.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(1ull << 32)), 0);
  const std::string almost = Write("almost.plov", PlovArchiveWriter().Build());
  // 2^32 - 1 = 4294967295 is the largest size 32 bits can hold, so this file gets past the size
  // check and is refused by the chain walk instead.
  ASSERT_EQ(truncate(almost.c_str(), static_cast<off_t>((1ull << 32) - 1)), 0);

  struct Case {
    const char* name;
    std::wstring path;
    int code;
  };
  // The last path is the directory, one slash and 1024 minus the directory's length in 'p'
  // characters, which makes 1025 whatever the length of the temporary path. The directory itself
  // must not be longer than 1024, or the unsigned subtraction would wrap.
  const Case kCases[] = {
      {"missing file", Wide(m_dir.file("missing.plov")), PlovFS::kOpenFailed},
      {"4 GiB file", Wide(huge), PlovFS::kStatFailed},
      // One byte under 4 GiB: the size is fine, but the chain of zeros is not.
      {"4 GiB minus one byte", Wide(almost), PlovFS::kBadArchive},
      {"path of 1025 characters", Wide(m_dir.path() + "/" + std::string(1024 - m_dir.path().size(), 'p')),
       PlovFS::kOpenFailed},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PlovFS::Archive archive;
    EXPECT_EQ(archive.load(c.path.c_str()), c.code);
    EXPECT_EQ(archive.entryCount(), 0u);
  }
  const int after = [] {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
    return n;
  }();
  EXPECT_EQ(after, before);  // every failure closed its file
}

TEST_F(PlovArchiveTest, ReloadingReplacesTheWholeTable) {
  PlovFS::Archive archive;
  ASSERT_EQ(Load(archive, PlovArchiveWriter().Add("old.txt", Text("old")).Build(), "one.plov"), 0);
  ASSERT_EQ(Load(archive, PlovArchiveWriter().Add("new.txt", Text("new")).Build(), "two.plov"), 0);
  // The second load replaced the first table instead of adding to it, so the old name is gone.
  EXPECT_EQ(archive.exists("old.txt"), 1);
  EXPECT_EQ(ReadFrom(archive, "new.txt").bytes, Text("new"));
  // Ten zero bytes are shorter than the 68-byte header. The failed load still clears the table
  // that was there: the archive ends up empty and does not fall back to the previous contents.
  ASSERT_EQ(Load(archive, Bytes(10), "bad.plov"), PlovFS::kBadArchive);
  EXPECT_EQ(archive.exists("new.txt"), 1);
}

// ---- Reading ----

TEST_F(PlovArchiveTest, ReadsRawAndLz4EntriesOfEverySize) {
  struct Case {
    const char* name;
    Bytes data;
    PlovStorage storage;
  };
  // The case names double as entry names and so must hash differently. The 17-byte text is one
  // 16-byte cipher block plus one byte, which a decoder that handles whole blocks only would get
  // wrong.
  const Case kCases[] = {
      {"one byte raw", Text("x"), PlovStorage::kRaw},
      {"one byte lz4", Text("x"), PlovStorage::kLz4},
      {"short text raw", Text("[group]\nkey value\n"), PlovStorage::kRaw},
      {"17 bytes: CFB tail past one block", Text("seventeen bytes!!"), PlovStorage::kRaw},
      {"table lz4", TableBytes(70000, 2), PlovStorage::kLz4},
      {"table raw", TableBytes(70000, 3), PlovStorage::kRaw},
      {"noise lz4: stored larger than the data", NoiseBytes(5000, 4), PlovStorage::kLz4},
      {"zeros lz4: near the densest LZ4 can be", Bytes(1 << 20, 0), PlovStorage::kLz4},
      {"large table lz4", TableBytes(3 << 20, 5), PlovStorage::kLz4},
  };
  PlovArchiveWriter writer;
  for (const Case& c : kCases) writer.Add(c.name, c.data, c.storage);
  // Build fills storedSizes in the order of the Add calls, which is why index i below serves both
  // the layout and the cases.
  PlovLayout layout;
  const Bytes bytes = writer.Build(&layout);
  PlovFS::Archive archive;
  ASSERT_EQ(Load(archive, bytes), 0);
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    // Shows that LZ4 really changed the stored form. The test is for a different size and not a
    // smaller one, because the noise entry grows when packed.
    if (c.storage == PlovStorage::kLz4 && c.data.size() > 1) {
      EXPECT_NE(layout.storedSizes[i], c.data.size());
    }
    const ReadResult r = ReadFrom(archive, c.name);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.bytes == c.data);
    EXPECT_TRUE(r.terminated);
  }
}

TEST_F(PlovArchiveTest, EveryDamagedEntryGivesItsCode) {
  const Bytes data = TableBytes(4000, 6);
  struct Case {
    const char* name;
    PlovStorage storage;
    std::function<void(PlovEntry&)> damage;
    int code;
  };
  // The size deltas are written as target minus real size: for 4000 bytes, 0xFFFFFFFF - 4000 makes
  // the recorded size exactly 0xFFFFFFFF, where adding one byte for the terminator would wrap to 0
  // in 32 bits. 2^31 does not fit the signed int that LZ4 uses for sizes. 0x7FFFFFFF does fit, but
  // LZ4 expands at most about 255 to 1, so a block of some 4000 bytes reaches about a million. The
  // two checksum cases flip the lowest and the highest bit.
  const Case kCases[] = {
      {"raw with a wrong checksum", PlovStorage::kRaw, [](PlovEntry& e) { e.checksumXor = 1; },
       PlovFS::kBadEntry},
      {"lz4 with a wrong checksum", PlovStorage::kLz4, [](PlovEntry& e) { e.checksumXor = 0x80000000u; },
       PlovFS::kBadEntry},
      {"uncompressed size 0", PlovStorage::kRaw, [](PlovEntry& e) { e.data.clear(); }, PlovFS::kBadEntry},
      {"uncompressed size 0xFFFFFFFF", PlovStorage::kRaw,
       [](PlovEntry& e) { e.uncompressedSizeDelta = 0xFFFFFFFFll - static_cast<int64_t>(e.data.size()); },
       PlovFS::kBadEntry},
      {"uncompressed size 2^31", PlovStorage::kLz4,
       [](PlovEntry& e) { e.uncompressedSizeDelta = (1ll << 31) - static_cast<int64_t>(e.data.size()); },
       PlovFS::kBadEntry},
      {"uncompressed size no LZ4 block of this length can reach", PlovStorage::kLz4,
       [](PlovEntry& e) { e.uncompressedSizeDelta = 0x7FFFFFFFll - static_cast<int64_t>(e.data.size()); },
       PlovFS::kBadEntry},
      {"lz4 block one byte short of the recorded size", PlovStorage::kLz4,
       [](PlovEntry& e) { e.uncompressedSizeDelta = 1; }, PlovFS::kLz4Failed},
      {"lz4 block one byte longer than the recorded size", PlovStorage::kLz4,
       [](PlovEntry& e) { e.uncompressedSizeDelta = -1; }, PlovFS::kLz4Failed},
      {"stored bytes that are no LZ4 block", PlovStorage::kLz4,
       [](PlovEntry& e) { e.storedOverride = Bytes(64, 0xF0); }, PlovFS::kLz4Failed},
  };
  PlovArchiveWriter writer;
  for (const Case& c : kCases) {
    PlovEntry entry;
    entry.name = c.name;
    entry.data = data;
    entry.storage = c.storage;
    // Must come after the data is set: several callbacks read e.data.size() to work out their
    // delta, and one clears the data.
    c.damage(entry);
    writer.Add(std::move(entry));
  }
  writer.Add("healthy.txt", data, PlovStorage::kLz4);
  PlovFS::Archive archive;
  ASSERT_EQ(Load(archive, writer.Build()), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A damaged entry still counts as present; only reading it reports the damage.
    EXPECT_EQ(archive.exists(c.name), 0);
    EXPECT_EQ(ReadFrom(archive, c.name).code, c.code);
  }
  // A missing name has its own code, distinct from those of the damaged entries.
  EXPECT_EQ(ReadFrom(archive, "not-there.txt").code, PlovFS::kNotFound);
  EXPECT_EQ(ReadFrom(archive, "healthy.txt").bytes, data);  // damage stays with its entry
}

TEST_F(PlovArchiveTest, AWrongKeyNeverYieldsData) {
  // Flips one bit in the last key byte, and below one bit in the first vector byte, so both ends
  // of the stored secrets are shown to matter.
  nerim::test::PlovKey otherKey = nerim::test::DefaultPlovKey();
  otherKey[31] ^= 0x01;
  nerim::test::PlovIv otherIv = nerim::test::DefaultPlovIv();
  otherIv[0] ^= 0x80;
  const Bytes raw = TableBytes(1000, 7);
  const Bytes packed = TableBytes(50000, 8);
  for (const auto& [name, key, iv] : {std::tuple{"other key", otherKey, nerim::test::DefaultPlovIv()},
                                      std::tuple{"other vector", nerim::test::DefaultPlovKey(), otherIv}}) {
    SCOPED_TRACE(name);
    Bytes bytes =
        PlovArchiveWriter().Add("raw.bin", raw).Add("packed.bin", packed, PlovStorage::kLz4).Build();
    // The header announces the default key and vector; the data was written under others.
    const Bytes foreign =
        PlovArchiveWriter(key, iv).Add("raw.bin", raw).Add("packed.bin", packed, PlovStorage::kLz4).Build();
    // Keeps the 68-byte header of the first archive and takes the rest from the second. This
    // relies on both builds having the same length, which holds because names and data are the
    // same and the key does not change the sizes.
    std::copy(foreign.begin() + 68, foreign.end(), bytes.begin() + 68);
    PlovFS::Archive archive;
    // The load succeeds although the key does not fit, since it does not decrypt entry data.
    ASSERT_EQ(Load(archive, bytes), 0);
    // In CFB mode a wrong vector spoils only the start of the decrypted data, so most of a raw
    // entry can still come out right. The checksum is what turns it into a failure.
    EXPECT_EQ(ReadFrom(archive, "raw.bin").code, PlovFS::kBadEntry);
    // Which code comes back depends on the garbled bytes: LZ4 may reject them, or the entry may be
    // refused as bad.
    const int packedCode = ReadFrom(archive, "packed.bin").code;
    EXPECT_TRUE(packedCode == PlovFS::kBadEntry || packedCode == PlovFS::kLz4Failed) << packedCode;
  }
}

TEST_F(PlovArchiveTest, MasksAreXoredIntoKeyAndVectorButTheReservedHalfIsIgnored) {
  uint8_t keyMask[32];
  uint8_t ivMask[32];
  // Every mask byte from 16 up in ivMask is nonzero as well, running from 0x2C to 0x23, so a
  // loader that used the second half would show it.
  for (int i = 0; i < 32; ++i) {
    keyMask[i] = static_cast<uint8_t>(0x11 * i + 3);
    ivMask[i] = static_cast<uint8_t>(0x3C ^ i);
  }
  nerim::test::PlovKey storedKey = nerim::test::DefaultPlovKey();
  nerim::test::PlovIv storedIv = nerim::test::DefaultPlovIv();
  // Storing key XOR mask means that XORing the mask again at load time gives back the key the data
  // was written with. The vector has only 16 bytes, so just half of ivMask takes part.
  for (int i = 0; i < 32; ++i) storedKey[i] ^= keyMask[i];
  for (int i = 0; i < 16; ++i) storedIv[i] ^= ivMask[i];
  Bytes bytes = PlovArchiveWriter().Add("masked.txt", Text("under the mask"), PlovStorage::kLz4).Build();
  // In the header the magic fills bytes 0 to 3, the key 4 to 35 and the vector 36 to 51. Bytes 52
  // to 67 are the reserved half, left as the writer made them.
  std::copy(storedKey.begin(), storedKey.end(), bytes.begin() + 4);
  std::copy(storedIv.begin(), storedIv.end(), bytes.begin() + 36);

  PlovFS::Archive archive;
  const std::wstring path = Wide(Write("masked.plov", bytes));
  ASSERT_EQ(archive.load(path.c_str(), keyMask, ivMask), 0);
  EXPECT_EQ(ReadFrom(archive, "masked.txt").bytes, Text("under the mask"));
  // Without masks the stored key is taken as it is. The load passes, the read then fails, and the
  // masks of the previous load must not linger in the archive.
  ASSERT_EQ(archive.load(path.c_str()), 0);
  EXPECT_NE(ReadFrom(archive, "masked.txt").code, 0);
}

TEST_F(PlovArchiveTest, ReadEntryChecksTheDestination) {
  const Bytes data = TableBytes(2000, 9);
  PlovFS::Archive archive;
  ASSERT_EQ(Load(archive, PlovArchiveWriter().Add("raw", data).Add("lz4", data, PlovStorage::kLz4).Build()),
            0);
  for (const PlovFS::FileListEntry& entry : archive.entries()) {
    Bytes destination(data.size());
    uint32_t length = 99;
    // One byte too few is refused, and the length is reset from 99 to 0 so that a caller cannot
    // mistake the old value for a count.
    EXPECT_EQ(archive.readEntry(entry, destination.data(), static_cast<uint32_t>(data.size() - 1), &length),
              PlovFS::kBadEntry);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(archive.readEntry(entry, destination.data(), static_cast<uint32_t>(data.size()), nullptr),
              PlovFS::kNullOrNoMemory);
    // A destination of exactly the data size is enough. Unlike getAllocated, readEntry needs no
    // room for a terminating zero.
    ASSERT_EQ(archive.readEntry(entry, destination.data(), static_cast<uint32_t>(data.size()), &length), 0);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(destination, data);
  }
  uint32_t size = 7;
  EXPECT_EQ(archive.getAllocated("raw", nullptr, &size), PlovFS::kNullOrNoMemory);
}

// ---- Names ----

TEST_F(PlovArchiveTest, NamesMatchIgnoringAsciiCaseAndSlashStyleOnly) {
  EXPECT_EQ(PlovFS::Archive::generateFilenameIndex("123456789"), 0xCBF43926u);  // the standard CRC-32
  EXPECT_EQ(PlovFS::Archive::generateFilenameIndex(""), 0u);

  PlovFS::Archive archive;
  ASSERT_EQ(Load(archive, PlovArchiveWriter()
                              .Add("Data/Item/Sword.TXT", Text("sword"))
                              .Add("locale/\xC3\xA9t\xC3\xA9.txt", Text("summer"))
                              .Build()),
            0);
  struct Case {
    const char* lookup;
    bool found;
  };
  // Folding works on bytes. The letter é is C3 A9 and É is C3 89; neither 89 nor A9 lies in A to
  // Z, so they stay different, while the plain T between them matches t. Apart from case and slash
  // direction the name must agree exactly, including doubled slashes and trailing spaces.
  const Case kCases[] = {
      {"Data/Item/Sword.TXT", true},
      {"data/item/sword.txt", true},
      {"DATA\\ITEM\\SWORD.TXT", true},
      {"data\\item/Sword.txt", true},
      {"d:/data/item/sword.txt", false},  // a drive prefix is part of the name
      {"d:\\data\\item\\sword.txt", false},
      {"/data/item/sword.txt", false},
      {"data//item/sword.txt", false},
      {"data/item/sword.txt ", false},
      {"data/item/sword", false},
      {"LOCALE/\xC3\xA9T\xC3\xA9.TXT", true},
      {"locale/\xC3\x89t\xC3\x89.txt", false},  // only A-Z fold
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lookup);
    // Compares the hash with the test library's own function, which takes the name with its
    // length, so the two must agree on names that are absent too.
    EXPECT_EQ(PlovFS::Archive::generateFilenameIndex(c.lookup), nerim::test::PlovNameHash(c.lookup));
    EXPECT_EQ(archive.exists(c.lookup), c.found ? 0 : 1);
    EXPECT_EQ(ReadFrom(archive, c.lookup).code, c.found ? 0 : PlovFS::kNotFound);
  }
  // 700 letters plus 6 more characters give a 706-character name, which must be folded and hashed
  // to its end rather than cut at some buffer size.
  const std::string longName = std::string(700, 'Q') + "\\x.txt";
  EXPECT_EQ(PlovFS::Archive::generateFilenameIndex(longName.c_str()), nerim::test::PlovNameHash(longName));
}

TEST_F(PlovArchiveTest, TheFirstEntryOfAHashWins) {
  PlovFS::Archive archive;
  ASSERT_EQ(Load(archive, PlovArchiveWriter()
                              .Add("Twice.txt", Text("first"))
                              .Add("other.txt", Text("other"))
                              .Add("twice.TXT", Text("second"), PlovStorage::kLz4)
                              .Build()),
            0);
  // Twice.txt and twice.TXT fold to the same hash, so the three added entries leave two in the
  // table, and the later one is dropped.
  EXPECT_EQ(archive.entryCount(), 2u);
  EXPECT_EQ(ReadFrom(archive, "twice.txt").bytes, Text("first"));
}

// ---- The file system ----

TEST_F(PlovArchiveTest, LoadingTheSameArchiveAgainChangesNothing) {
  // The handle is a plain void*, so the deleter has to be PlovFS_Destroy for the archives behind
  // it to be released.
  std::unique_ptr<void, void (*)(void*)> fs(PlovFS_Create(), PlovFS_Destroy);
  const std::string path = Write("Pack/Same.plov", PlovArchiveWriter().Add("a.txt", Text("one")).Build());
  ASSERT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), 0);
  ASSERT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), 0);

  // The upper-cased path names no file on this disk: the registered archive answers for it.
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // Success here shows that registered paths are compared without regard to case, and before the
  // disk is consulted.
  EXPECT_EQ(PlovFS_LoadA(fs.get(), upper.c_str()), 0);

  // The file changes on disk: the archive already open keeps answering from its own table.
  Write("Pack/Same.plov", PlovArchiveWriter().Add("b.txt", Text("two")).Build());
  EXPECT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), 0);
  // The new file's entry is absent, so the second load of this path did not read the file again.
  EXPECT_EQ(PlovFS_ExistsA(fs.get(), "b.txt"), 1);
  EXPECT_EQ(PlovFS_ExistsA(fs.get(), "a.txt"), 0);
}

TEST_F(PlovArchiveTest, AnArchiveThatFailedIsNotKept) {
  std::unique_ptr<void, void (*)(void*)> fs(PlovFS_Create(), PlovFS_Destroy);
  const std::string path = m_dir.file("late.plov");
  // The same path is tried three times. A failed load that stayed registered would answer the
  // later attempts by itself, and neither kBadArchive nor the final success would be seen.
  EXPECT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), PlovFS::kOpenFailed);
  Write("late.plov", PlovArchiveWriter().SetTrailingBytes(3).Build());
  EXPECT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), PlovFS::kBadArchive);
  Write("late.plov", PlovArchiveWriter().Add("late.txt", Text("late")).Build());
  EXPECT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), 0);
  EXPECT_EQ(ReadFrom(fs.get(), "late.txt").bytes, Text("late"));
  EXPECT_EQ(PlovFS_LoadA(fs.get(), (m_dir.path() + "/" + std::string(1100, 'x')).c_str()),
            PlovFS::kOpenFailed);
}

TEST_F(PlovArchiveTest, ArchivesAnswerInTheOrderOfTheirLowerCasedPaths) {
  // The broken entries fail with different codes, a wrong checksum giving kBadEntry and a size one
  // too large giving kLz4Failed, so the code returned tells which archive's failure was reported.
  PlovEntry broken;
  broken.name = "damaged.txt";
  broken.data = Text("never read");
  broken.checksumXor = 1;
  PlovEntry brokenLz4;
  brokenLz4.name = "damaged-everywhere.txt";
  brokenLz4.data = TableBytes(500, 10);
  brokenLz4.storage = PlovStorage::kLz4;
  brokenLz4.uncompressedSizeDelta = 1;
  PlovEntry brokenRaw = broken;
  brokenRaw.name = "damaged-everywhere.txt";
  PlovEntry brokenOnce = broken;
  brokenOnce.name = "damaged-once.txt";

  // Registered as c, a, B: the lower-cased order is a, b, c.
  const std::string c = Write("c.plov", PlovArchiveWriter()
                                            .Add("shared.txt", Text("from c"))
                                            .Add("only-c.txt", Text("c alone"))
                                            .Add(brokenLz4)
                                            .Build());
  const std::string a = Write("a.plov", PlovArchiveWriter()
                                            .Add("shared.txt", Text("from a"), PlovStorage::kLz4)
                                            .Add(broken)
                                            .Add(brokenRaw)
                                            .Add(brokenOnce)
                                            .Build());
  // The capital B matters: in plain byte order 'B' (0x42) sorts before 'a' (0x61), and shared.txt
  // would then come from b.
  const std::string b =
      Write("B.plov",
            PlovArchiveWriter().Add("shared.txt", Text("from b")).Add("damaged.txt", Text("from b")).Build());
  std::unique_ptr<void, void (*)(void*)> fs(PlovFS_Create(), PlovFS_Destroy);
  EXPECT_EQ(ReadFrom(fs.get(), "shared.txt").code, PlovFS::kNotFound);  // no archives yet
  // The loading order differs from the expected search order, so an implementation that searched
  // in order of registration would answer "from c".
  for (const std::string& path : {c, a, b}) ASSERT_EQ(PlovFS_LoadA(fs.get(), path.c_str()), 0);

  struct Case {
    const char* name;
    int code;
    const char* text;
  };
  // A search goes on past an archive whose copy is damaged and stops at the first good copy. If
  // none is good, the code of the last failing copy is returned: for damaged-everywhere.txt, a
  // gives kBadEntry and c then gives kLz4Failed.
  const Case kCases[] = {
      {"shared.txt", 0, "from a"},
      {"only-c.txt", 0, "c alone"},
      {"damaged.txt", 0, "from b"},                             // a's damaged entry is passed over
      {"damaged-everywhere.txt", PlovFS::kLz4Failed, nullptr},  // the last archive that has it
      {"damaged-once.txt", PlovFS::kBadEntry, nullptr},  // later archives lack it: still not "not found"
      {"missing.txt", PlovFS::kNotFound, nullptr},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const ReadResult r = ReadFrom(fs.get(), k.name);
    EXPECT_EQ(r.code, k.code);
    // Existence ignores damage: only a name that no archive holds gives 1.
    EXPECT_EQ(PlovFS_ExistsA(fs.get(), k.name), k.code == PlovFS::kNotFound ? 1 : 0);
    if (k.text != nullptr) {
      EXPECT_EQ(r.bytes, Text(k.text));
    }
  }
}

TEST_F(PlovArchiveTest, CInterfaceRefusesNullArguments) {
  // Destroying a null handle must do nothing.
  PlovFS_Destroy(nullptr);
  std::unique_ptr<void, void (*)(void*)> fs(PlovFS_Create(), PlovFS_Destroy);
  ASSERT_NE(fs.get(), nullptr);
  ASSERT_EQ(
      PlovFS_LoadA(fs.get(), Write("n.plov", PlovArchiveWriter().Add("n.txt", Text("n")).Build()).c_str()),
      0);

  uint32_t size = 5;
  EXPECT_EQ(PlovFS_GetAllocatedA(fs.get(), "n.txt", nullptr, &size), PlovFS::kNullOrNoMemory);
  // Points the buffer at something that is not null, so the checks below cannot pass on a value
  // the call left alone.
  uint8_t* buffer = reinterpret_cast<uint8_t*>(&size);
  EXPECT_EQ(PlovFS_GetAllocatedA(fs.get(), "n.txt", &buffer, nullptr), 0);  // the size is optional
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], 'n');
  // The terminating zero is written even when the caller does not ask for the size.
  EXPECT_EQ(buffer[1], 0);
  delete[] buffer;

  // The old pointer was just deleted, so it is replaced before the next call, which must clear it
  // even though the file system is null.
  buffer = reinterpret_cast<uint8_t*>(&size);
  EXPECT_EQ(PlovFS_GetAllocatedA(nullptr, "n.txt", &buffer, &size), PlovFS::kNullOrNoMemory);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(PlovFS_GetAllocatedA(fs.get(), nullptr, &buffer, &size), PlovFS::kNotFound);
  EXPECT_EQ(PlovFS_ExistsA(nullptr, "n.txt"), 1);
  EXPECT_EQ(PlovFS_ExistsA(fs.get(), nullptr), 1);
  EXPECT_EQ(PlovFS_LoadA(nullptr, "n.plov"), PlovFS::kNullOrNoMemory);
  EXPECT_EQ(PlovFS_LoadA(fs.get(), nullptr), PlovFS::kOpenFailed);
}

// Archive paths are UTF-8 whatever the process locale: the C locale cannot convert a non-ASCII byte,
// and a path must not open or fail by the locale the process happens to run in.
TEST_F(PlovArchiveTest, NonAsciiPathsLoadWhateverTheLocale) {
  // UTF-8 (in octal escapes): "dados çarşı/ünite.plov" holding "türk.txt" with the text "içerik".
  const std::string kDir = "dados \303\247ar\305\237\304\261";
  // Octal escapes end after three digits, whereas a hex escape would run on into following
  // letters: in the text below, \xA7 followed by "erik" would take the 'e' as another digit.
  const std::string kName = "t\303\274rk.txt";
  const Bytes kText = Text("i\303\247erik");
  ASSERT_EQ(mkdir(m_dir.file(kDir).c_str(), 0700), 0);
  const std::string utf8 = Write(kDir + "/\303\274nite.plov", PlovArchiveWriter().Add(kName, kText).Build());
  // The same name in Latin-1 bytes is not UTF-8: no archive is ever opened under it.
  const std::string latin1 = Write(kDir + "/\374nite.plov", Text("not read"));
  const std::wstring wide = Wide(m_dir.path()) + L"/dados \u00E7ar\u015F\u0131/\u00FCnite.plov";

  // setlocale returns a pointer to storage that later calls may overwrite, so the name is copied
  // before the locale changes.
  const std::string saved = setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    // C.UTF-8 is not installed on every system; a locale that cannot be set is skipped, while "C"
    // is always available.
    if (!setlocale(LC_ALL, locale)) continue;
    SCOPED_TRACE(locale);
    std::unique_ptr<void, void (*)(void*)> fs(PlovFS_Create(), PlovFS_Destroy);
    EXPECT_EQ(PlovFS_LoadA(fs.get(), utf8.c_str()), PlovFS::kSuccess);
    const ReadResult r = ReadFrom(fs.get(), kName);
    EXPECT_EQ(r.code, PlovFS::kSuccess);
    EXPECT_EQ(r.bytes, kText);
    EXPECT_EQ(PlovFS_LoadA(fs.get(), latin1.c_str()), PlovFS::kOpenFailed);

    // The wide form of the same path opens the same file.
    PlovFS::Archive archive;
    EXPECT_EQ(archive.load(wide.c_str()), PlovFS::kSuccess);
    EXPECT_EQ(archive.entryCount(), 1u);
  }
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  setlocale(LC_ALL, saved.c_str());
}

// ---- Threads ----

// The game thread and the loading thread read every entry at once while a third thread registers
// more archives; every read must come back whole and correct.
TEST_F(PlovArchiveTest, ConcurrentReadersSeeEveryEntryIntact) {
  constexpr int kEntries = 40;
  constexpr int kRounds = 25;
  std::vector<std::string> names;
  std::vector<uint32_t> digests;
  PlovArchiveWriter first;
  PlovArchiveWriter second;
  // Even entries go to the first archive and odd ones to the second. Those with i % 4 == 1 are raw
  // and the rest are LZ4; every third one is noise. Only checksums are kept for comparison, not
  // the data.
  for (int i = 0; i < kEntries; ++i) {
    names.push_back("shared/entry" + std::to_string(i) + ".bin");
    const Bytes data = i % 3 == 0 ? NoiseBytes(1000 + 97 * i, i) : TableBytes(2000 + 1500 * i, i);
    digests.push_back(nerim::test::PlovChecksum(data.data(), data.size()));
    (i % 2 == 0 ? first : second).Add(names.back(), data, i % 4 == 1 ? PlovStorage::kRaw : PlovStorage::kLz4);
  }
  std::vector<std::string> late;
  for (int i = 0; i < 6; ++i) {
    late.push_back(Write("late" + std::to_string(i) + ".plov",
                         PlovArchiveWriter().Add("late" + std::to_string(i), Text("late")).Build()));
  }

  std::unique_ptr<void, void (*)(void*)> fs(PlovFS_Create(), PlovFS_Destroy);
  ASSERT_EQ(PlovFS_LoadA(fs.get(), Write("first.plov", first.Build()).c_str()), 0);
  ASSERT_EQ(PlovFS_LoadA(fs.get(), Write("second.plov", second.Build()).c_str()), 0);

  // Three parties, the two readers and this thread, so that reading and registering begin
  // together.
  std::barrier start(3);
  std::atomic<int> failures{0};
  auto reader = [&](int offset) {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < kEntries; ++k) {
        // The readers start 20 entries apart. Since 20 is even, entries i and i + 20 lie in the
        // same archive, and threads running in step keep asking one archive for different data.
        const int i = (k + offset) % kEntries;
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        // The order of the conditions matters: the buffer is looked at only after the read
        // returned 0. On failure it is null, which delete[] accepts.
        if (PlovFS_GetAllocatedA(fs.get(), names[i].c_str(), &buffer, &size) != 0 ||
            nerim::test::PlovChecksum(buffer, size) != digests[i] || buffer[size] != 0 ||
            PlovFS_ExistsA(fs.get(), names[i].c_str()) != 0) {
          failures.fetch_add(1);
        }
        delete[] buffer;
      }
    }
  };
  std::thread game(reader, 0);
  std::thread loading(reader, kEntries / 2);
  start.arrive_and_wait();
  int loaded = 0;
  // The new paths sort between "first" and "second", so archives are inserted into the middle of
  // the search order while lookups of odd entries have to pass that point.
  for (const std::string& path : late) loaded += PlovFS_LoadA(fs.get(), path.c_str()) == 0;
  // Both threads must finish before the failure count is read, and before the file system, names
  // and checksums they use by reference go away.
  game.join();
  loading.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(loaded, 6);
  // The archives registered during the reads must also be usable afterwards, not merely have
  // reported success.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadFrom(fs.get(), "late" + std::to_string(i)).bytes, Text("late"));
}

}  // namespace
