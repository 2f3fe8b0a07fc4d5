/*
 * Checks that blocks in the compressed table format decompress to the bytes they were made from,
 * and that damaged ones fail with the expected message on stderr. Test data goes through the block
 * writer, which encrypts when given a key, then through CLZO into a CLZObject that holds the
 * output buffer. The fixture owns the CLZO instance, and the Decompress helpers reach it through
 * the singleton, so they need a live fixture. Further tests cover how output buffers return to the
 * shared pool. The cipher functions are tested by themselves, without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lzo.h"
#include "writers/CompressedBlockWriter.h"

namespace {

using nerim::test::CompressedBlockLayout;
using nerim::test::ReadBlockField;
using nerim::test::WriteBlockField;
using nerim::test::WriteCompressedBlock;

// The two keys differ only in the lowest bit of the last word, so a wrong-key test also shows that
// this last bit takes part in the decryption.
const unsigned int kKey[4] = {0x1A2B3C4D, 0x5E6F7081, 0x92A3B4C5, 0xD6E7F809};
const unsigned int kWrongKey[4] = {0x1A2B3C4D, 0x5E6F7081, 0x92A3B4C5, 0xD6E7F808};

// Table-like bytes: repeated records with a few varying fields and some noise, so blocks compress
// well but not trivially (large sizes then need the heap scratch for decryption).
std::vector<uint8_t> MakeData(size_t size, uint32_t seed) {
  // The same size and seed give the same bytes on every run, since the generator uses only 32-bit
  // unsigned arithmetic that wraps. In each 37-byte record the first 8 bytes are noise and the
  // other 29 come from the text: byte 8 is 'f', and byte 36 takes index 36 % 16 = 4, an 'r'.
  std::vector<uint8_t> data(size);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t field = i % 37;
    // The top byte of the state is used because the low bits of a generator of this kind repeat
    // with short periods.
    data[i] =
        field < 8 ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>("record-of-table:"[field % 16]);
  }
  return data;
}

// Outcome of one decompression, detached from the object that produced it. The bytes are filled
// only on success, so an empty vector alone does not tell a failure from an empty payload; look at
// ok first.
struct DecompressResult {
  bool ok = false;
  std::string trace;
  std::vector<uint8_t> bytes;
};

// Runs one decompression with stderr captured. Length is passed apart from the block so that a
// caller can claim fewer bytes than the vector holds; it must not exceed the vector's size, or the
// read would leave it.
DecompressResult Decompress(const std::vector<uint8_t>& block, const unsigned int* key, size_t length) {
  DecompressResult r;
  CLZObject object;
  // GoogleTest allows one stderr capture at a time, so callers must not have one open, and nothing
  // may return between this line and the matching Get call.
  testing::internal::CaptureStderr();
  r.ok = CLZO::Instance().Decompress(object, block.data(), length, key);
  r.trace = testing::internal::GetCapturedStderr();
  // The output is copied because the object, and with it the hold on its buffer, ends when this
  // function returns.
  if (r.ok) r.bytes.assign(object.GetBuffer(), object.GetBuffer() + object.GetSize());
  return r;
}

DecompressResult Decompress(const std::vector<uint8_t>& block, const unsigned int* key) {
  return Decompress(block, key, block.size());
}

// GoogleTest builds a new fixture for each test, so the CLZO member exists before the test body
// starts and goes after it ends.
class CompressedBlockTest : public ::testing::Test {
 protected:
  CLZO m_lzo;
};

TEST_F(CompressedBlockTest, SingletonHasWorkMemoryForCompression) {
  EXPECT_EQ(&CLZO::Instance(), &m_lzo);
  ASSERT_NE(m_lzo.GetWorkMemory(), nullptr);
}

// Every size, plain and encrypted, read back whole; then the same block damaged in each way
// that a broken or hostile file can, each failing with its own trace.
TEST_F(CompressedBlockTest, SizesModesAndDamage) {
  const size_t kSizes[] = {10, 100, 4000, 8191, 65535, 65536, 100000, 300 * 1024};

  // One way to alter a block, with the result it must give. The blocks are written plain or with
  // kKey; the key here is the one used for reading, so a wrong or null key needs no change to the
  // bytes.
  struct Damage {
    const char* name;
    bool encryptedOnly;
    // Changes the block; returns the length handed to Decompress.
    std::function<size_t(std::vector<uint8_t>&)> apply;
    const unsigned int* key;
    // Searched for anywhere in the trace, so "Decompress failed" matches both the plain message
    // and the one for decrypted data, which go on differently.
    const char* expectedTrace;  // nullptr: must succeed
  };
  const Damage kDamages[] = {
      {"right key", false, [](std::vector<uint8_t>& b) { return b.size(); }, kKey, nullptr},
      {"wrong key", true, [](std::vector<uint8_t>& b) { return b.size(); }, kWrongKey,
       "LZObject: key incorrect"},
      {"no key", true, [](std::vector<uint8_t>& b) { return b.size(); }, nullptr, "LZObject: key incorrect"},
      {"truncated by one byte", false, [](std::vector<uint8_t>& b) { return b.size() - 1; }, kKey,
       "LZObject: not a valid data"},
      {"truncated to half", false, [](std::vector<uint8_t>& b) { return b.size() / 2; }, kKey,
       "LZObject: not a valid data"},
      {"cut inside the header", false, [](std::vector<uint8_t>&) { return size_t{12}; }, kKey,
       "LZObject: not a valid data"},
      {"real size one more", false,
       [](std::vector<uint8_t>& b) {
         // The data itself is intact and LZO succeeds; only the comparison of the produced size
         // with the header's reveals the difference.
         WriteBlockField(b, CompressedBlockLayout::kRealSize,
                         ReadBlockField(b, CompressedBlockLayout::kRealSize) + 1);
         return b.size();
       },
       kKey, "LZObject: Size differs"},
      {"real size one less", false,
       [](std::vector<uint8_t>& b) {
         // The output no longer fits the claimed size by one byte, so LZO itself reports the error
         // instead of the later size comparison.
         WriteBlockField(b, CompressedBlockLayout::kRealSize,
                         ReadBlockField(b, CompressedBlockLayout::kRealSize) - 1);
         return b.size();
       },
       kKey, "LZObject: Decompress failed"},
      {"real size beyond what the data can hold", false,
       [](std::vector<uint8_t>& b) {
         WriteBlockField(b, CompressedBlockLayout::kRealSize, 0xFFFFFFF0u);
         return b.size();
       },
       kKey, "LZObject: not a valid data"},
      {"compressed size past the block", false,
       [](std::vector<uint8_t>& b) {
         // The block's size also counts the header and the repeated code, so as a compressed size
         // it reaches past the end.
         WriteBlockField(b, CompressedBlockLayout::kCompressedSize, static_cast<uint32_t>(b.size()));
         return b.size();
       },
       kKey, "LZObject: not a valid data"},
      {"compressed size wraps", false,
       [](std::vector<uint8_t>& b) {
         // In 32 bits, adding just the 4 bytes of the repeated code to 0xFFFFFFFE gives 2. A
         // bounds check that summed this way would accept the block, so this case guards the form
         // of the check.
         WriteBlockField(b, CompressedBlockLayout::kCompressedSize, 0xFFFFFFFEu);
         return b.size();
       },
       kKey, "LZObject: not a valid data"},
      {"compressed size short of the data", false,
       [](std::vector<uint8_t>& b) {
         // The bytes are all present, but LZO is told to stop one short and so misses the last
         // byte of the stream's end marker.
         WriteBlockField(b, CompressedBlockLayout::kCompressedSize,
                         ReadBlockField(b, CompressedBlockLayout::kCompressedSize) - 1);
         return b.size();
       },
       kKey, "LZObject: Decompress failed"},
      {"encrypted size not a multiple of 8", true,
       [](std::vector<uint8_t>& b) {
         // A valid encrypted size is a multiple of 8, so taking off 4 leaves a remainder of 4
         // while the region still lies inside the block.
         WriteBlockField(b, CompressedBlockLayout::kEncryptedSize,
                         ReadBlockField(b, CompressedBlockLayout::kEncryptedSize) - 4);
         return b.size();
       },
       kKey, "LZObject: not a valid data"},
      {"encrypted size past the block", true,
       [](std::vector<uint8_t>& b) {
         // Adding 8 keeps the size a multiple of 8, so the multiple-of-8 rule is met and the end
         // of the block is what the size breaks.
         WriteBlockField(b, CompressedBlockLayout::kEncryptedSize,
                         ReadBlockField(b, CompressedBlockLayout::kEncryptedSize) + 8);
         return b.size();
       },
       kKey, "LZObject: not a valid data"},
  };

  // Of the 14 rows, 4 apply only to encrypted blocks, so each size takes 10 plain and 14 encrypted
  // runs, 192 in all. The sizes 65535 and 65536 lie on either side of the limit for pooled
  // buffers.
  for (size_t size : kSizes) {
    const std::vector<uint8_t> data = MakeData(size, static_cast<uint32_t>(size));
    for (bool encrypted : {false, true}) {
      const std::vector<uint8_t> pristine = WriteCompressedBlock(data, encrypted ? kKey : nullptr);
      for (const Damage& d : kDamages) {
        if (d.encryptedOnly && !encrypted) continue;
        SCOPED_TRACE(std::to_string(size) + (encrypted ? " XTEA " : " plain ") + d.name);
        // Each damage starts from a fresh copy; otherwise the changes of earlier rows would add up
        // and a failure could come from the wrong one.
        std::vector<uint8_t> block = pristine;
        const size_t length = d.apply(block);
        // Hand over an exact-size copy so that ASan sees any read past the given length.
        const std::vector<uint8_t> exact(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
        const DecompressResult r = Decompress(exact, d.key);
        if (!d.expectedTrace) {
          ASSERT_TRUE(r.ok) << r.trace;
          EXPECT_TRUE(r.bytes == data);
          EXPECT_EQ(r.trace, "");
        } else {
          EXPECT_FALSE(r.ok);
          EXPECT_NE(r.trace.find(d.expectedTrace), std::string::npos) << r.trace;
        }
      }
    }
  }
}

// Tables of several dozen MiB are valid blocks: only the ratio of real to compressed size bounds what
// a header may claim, no fixed size.
TEST_F(CompressedBlockTest, BlocksLargerThanSixtyFourMiBDecompress) {
  // The size is 67174403 bytes: 16400 full records and a last piece of 3 bytes, so the data does
  // not end on a record boundary.
  constexpr size_t kSize = (64u << 20) + 65536 + 3;
  constexpr size_t kRecord = 4096;
  // Numbered records, copied whole: a byte-by-byte loop over 64 MiB is slow under the sanitizers.
  uint8_t record[kRecord];
  for (size_t i = 0; i < kRecord; ++i) record[i] = static_cast<uint8_t>(i % 61);
  std::vector<uint8_t> data(kSize);
  for (size_t at = 0; at < kSize; at += kRecord) {
    const uint32_t number = static_cast<uint32_t>(at / kRecord);
    // The number replaces the first 4 bytes of the pattern, which makes every record different and
    // lets the final comparison notice records that are swapped or repeated.
    std::memcpy(record, &number, sizeof number);
    std::memcpy(data.data() + at, record, std::min(kRecord, kSize - at));
  }
  const std::vector<uint8_t> block = nerim::test::WrapCompressedBlock(
      nerim::test::CompressLzo1x1(data.data(), data.size()), static_cast<uint32_t>(kSize));
  CLZObject object;
  testing::internal::CaptureStderr();
  // The result is kept and asserted only after the capture is closed: a failing ASSERT returns
  // from the test at once and would leave stderr captured for the tests that follow.
  const bool ok = m_lzo.Decompress(object, block.data(), block.size(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(ok);
  ASSERT_EQ(object.GetSize(), kSize);
  EXPECT_EQ(std::memcmp(object.GetBuffer(), data.data(), kSize), 0);
}

TEST_F(CompressedBlockTest, PlainBlockIgnoresTheKey) {
  const std::vector<uint8_t> data = MakeData(5000, 7);
  const std::vector<uint8_t> block = WriteCompressedBlock(data);
  // The cast gives the null entry the same pointer type the arrays decay to; a bare nullptr would
  // leave the list without a common element type.
  for (const unsigned int* key : {static_cast<const unsigned int*>(nullptr), kKey, kWrongKey}) {
    const DecompressResult r = Decompress(block, key);
    ASSERT_TRUE(r.ok) << r.trace;
    EXPECT_TRUE(r.bytes == data);
  }
}

TEST_F(CompressedBlockTest, EmptyPayloadRoundTrips) {
  for (const unsigned int* key : {static_cast<const unsigned int*>(nullptr), kKey}) {
    const std::vector<uint8_t> block = WriteCompressedBlock(nullptr, 0, key);
    // The loop's key decides only how the block is written. Reading with kKey suits both, because
    // a plain block ignores the key.
    const DecompressResult r = Decompress(block, kKey);
    EXPECT_TRUE(r.ok) << r.trace;
    EXPECT_TRUE(r.bytes.empty());
  }
}

TEST_F(CompressedBlockTest, HeaderFaultsTakeNoBuffer) {
  std::vector<uint8_t> wrongCode = WriteCompressedBlock(MakeData(100, 1));
  // Changes the last of the four code bytes, so a comparison of fewer than all four would miss it.
  wrongCode[3] = 'X';
  std::vector<uint8_t> valid = WriteCompressedBlock(MakeData(100, 1));

  // Points into the vectors above, which must outlive the table. The short cases pass the same
  // valid block with a smaller length, so only the length can cause the refusal. The header takes
  // 16 bytes and the repeated code 4 more, hence 16 and 18 are both too short.
  struct Case {
    const char* name;
    const uint8_t* block;
    size_t length;
  };
  const Case kCases[] = {
      {"wrong code", wrongCode.data(), wrongCode.size()},
      {"null block", nullptr, 100},
      {"empty", valid.data(), 0},
      {"code only", valid.data(), 4},
      {"header without the repeated code", valid.data(), 16},
      {"header and half the repeated code", valid.data(), 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CLZObject object;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_lzo.Decompress(object, c.block, c.length, nullptr));
    // Compares the whole trace, so a second message would fail the test as well.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "LZObject: not a valid data\n");
    // A null buffer shows that the refusal came before any output memory was taken.
    EXPECT_EQ(object.GetBuffer(), nullptr);
  }
}

TEST_F(CompressedBlockTest, WrongKeyFailsBeforeLzoRuns) {
  const std::vector<uint8_t> block = WriteCompressedBlock(MakeData(3000, 3), kKey);
  const DecompressResult r = Decompress(block, kWrongKey);
  EXPECT_FALSE(r.ok);
  // The exact match matters here: had LZO run on the wrongly decrypted bytes, its own failure
  // message could have followed.
  EXPECT_EQ(r.trace, "LZObject: key incorrect\n");
}

TEST_F(CompressedBlockTest, LzoErrorsTraceTheirDetails) {
  const std::vector<uint8_t> data = MakeData(3000, 4);

  // Plain: garbage after the header; the trace names the LZO result and the compressed size.
  std::vector<uint8_t> plain = WriteCompressedBlock(data);
  const uint32_t compressed = ReadBlockField(plain, CompressedBlockLayout::kCompressedSize);
  // Offset 20 skips the 16-byte header and the repeated code. Overwriting that code would make the
  // block fail earlier, before LZO sees the garbage.
  std::memset(plain.data() + 20, 0xFF, compressed);
  DecompressResult r = Decompress(plain, nullptr);
  EXPECT_FALSE(r.ok);
  // Searching with rfind from position 0 tests for a prefix. The minus sign belongs to LZO's
  // negative error codes; which code it is stays open.
  EXPECT_EQ(r.trace.rfind("LZObject: Decompress failed : ret -", 0), 0u) << r.trace;
  EXPECT_NE(r.trace.find(", CompressedSize " + std::to_string(compressed) + "\n"), std::string::npos)
      << r.trace;

  // Encrypted: a region that decrypts to the right code followed by garbage.
  std::vector<uint8_t> region(4 + 64 + 8);  // room for the padding
  WriteBlockField(region, 0, CLZO::kFourCC);
  std::memset(region.data() + 4, 0xFF, 64);
  std::vector<uint8_t> encrypted(16);
  WriteBlockField(encrypted, 0, CLZO::kFourCC);
  // The 68 bytes are the 4-byte code and 64 of garbage, padded to 72. Padding is written into the
  // source as well, so the region must have room for it beforehand; here source and destination
  // are the same buffer.
  const int encSize = tea_encrypt(region.data(), region.data(), kKey, 68);
  region.resize(static_cast<size_t>(encSize));
  WriteBlockField(encrypted, 4, static_cast<uint32_t>(encSize));
  // The compressed size counts the 64 bytes after the code, not the code or the padding. The
  // claimed real size of 1000 must stay within what 64 bytes could expand to, or the header check
  // would reject the block before LZO runs.
  WriteBlockField(encrypted, 8, 64);
  WriteBlockField(encrypted, 12, 1000);
  encrypted.insert(encrypted.end(), region.begin(), region.end());
  r = Decompress(encrypted, kKey);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.trace.rfind("LZObject: Decompress failed(decrypt) ret -", 0), 0u) << r.trace;
}

TEST_F(CompressedBlockTest, SmallBlocksShareAPooledBufferLargeOnesDoNot) {
  const std::vector<uint8_t> small = WriteCompressedBlock(MakeData(65535, 5));
  const std::vector<uint8_t> large = WriteCompressedBlock(MakeData(65536, 6));
  LZOFreeMemoryMgr& pool = LZOFreeMemoryMgr::Instance();

  // Kept after its object is gone, but only compared as an address and not read through.
  const unsigned char* first = nullptr;
  {
    CLZObject object;
    ASSERT_TRUE(m_lzo.Decompress(object, small.data(), small.size()));
    first = object.GetBuffer();
  }
  // Taken as a baseline because the pool is shared by the whole process and earlier tests may have
  // left buffers in it. The later checks are relative to this count.
  const size_t freeAfterSmall = pool.GetFreeCount();
  EXPECT_GE(freeAfterSmall, 1u);
  {
    CLZObject object;
    ASSERT_TRUE(m_lzo.Decompress(object, small.data(), small.size()));
    // If several buffers are free, this relies on the pool handing out the one returned last.
    EXPECT_EQ(object.GetBuffer(), first);
    EXPECT_EQ(pool.GetFreeCount(), freeAfterSmall - 1);
  }
  {
    CLZObject object;
    ASSERT_TRUE(m_lzo.Decompress(object, large.data(), large.size()));
    // The object is still alive here, so an unchanged count means that the 65536-byte output did
    // not come from the pool.
    EXPECT_EQ(pool.GetFreeCount(), freeAfterSmall);
  }
  EXPECT_EQ(pool.GetFreeCount(), freeAfterSmall);

  // A failed decompression keeps its buffer until the object goes, then returns it.
  {
    std::vector<uint8_t> bad = small;
    // One byte less than the real 65535, so the header passes and LZO fails only after the buffer
    // has been taken. The claimed size is still small enough for a pooled buffer.
    WriteBlockField(bad, CompressedBlockLayout::kRealSize, 65534);
    CLZObject object;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m_lzo.Decompress(object, bad.data(), bad.size()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(object.GetBuffer(), first);
  }
  EXPECT_EQ(pool.GetFreeCount(), freeAfterSmall);
}

// The first output, 70000 bytes, is too large for the pool and the second, 300 bytes, is not, so
// the reused object has to change from one kind of buffer to the other and report the second size.
TEST_F(CompressedBlockTest, ObjectReusedForASecondBlock) {
  const std::vector<uint8_t> a = MakeData(70000, 8);
  const std::vector<uint8_t> b = MakeData(300, 9);
  const std::vector<uint8_t> blockA = WriteCompressedBlock(a, kKey);
  const std::vector<uint8_t> blockB = WriteCompressedBlock(b, kKey);
  CLZObject object;
  ASSERT_TRUE(m_lzo.Decompress(object, blockA.data(), blockA.size(), kKey));
  ASSERT_TRUE(m_lzo.Decompress(object, blockB.data(), blockB.size(), kKey));
  ASSERT_EQ(object.GetSize(), b.size());
  EXPECT_EQ(std::memcmp(object.GetBuffer(), b.data(), b.size()), 0);
}

// Independent of the code under test: the published XTEA vectors, given as words and laid
// out in little-endian bytes as the blocks store them.
TEST(TeaTest, KnownAnswers) {
  struct Case {
    const char* name;
    uint32_t key[4];
    uint32_t plain[2];
    uint32_t cipher[2];
  };
  const Case kCases[] = {
      {"counting key",
       {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F},
       {0x41424344, 0x45464748},
       {0x497DF3D0, 0x72612CB5}},
      {"zero key", {0, 0, 0, 0}, {0, 0}, {0xDEE9D4D8, 0xF7131ED9}},
  };
  auto bytesOf = [](const uint32_t words[2]) {
    std::vector<uint8_t> bytes(8);
    // Takes the lowest byte of each word first: 0x41424344 becomes 44 43 42 41, whatever the byte
    // order of the machine.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return bytes;
  };
  for (const Case& c : kCases) {
    // Blocks are independent: a run of equal blocks gives a run of equal results, whichever
    // way the run is cut up inside.
    for (int blocks : {1, 4, 5, 9}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks " + std::to_string(blocks));
      std::vector<uint8_t> plain;
      std::vector<uint8_t> cipher;
      for (int i = 0; i < blocks; ++i) {
        const std::vector<uint8_t> p = bytesOf(c.plain);
        const std::vector<uint8_t> q = bytesOf(c.cipher);
        plain.insert(plain.end(), p.begin(), p.end());
        cipher.insert(cipher.end(), q.begin(), q.end());
      }
      const int size = 8 * blocks;
      std::vector<uint8_t> out(plain.size());
      EXPECT_EQ(tea_encrypt(out.data(), plain.data(), c.key, size), size);
      EXPECT_TRUE(out == cipher);
      EXPECT_EQ(tea_decrypt(out.data(), cipher.data(), c.key, size), size);
      EXPECT_TRUE(out == plain);
    }
  }
}

// Sizes round up to the next multiple of 8, so 13 becomes 16 and 1001 becomes 1008. Both functions
// return the rounded size, and the source and destination must have room for it even when the
// caller passes the smaller one.
TEST(TeaTest, RoundTripsPadAndWorkInPlace) {
  struct Case {
    int size;
    int padded;
  };
  const Case kCases[] = {{1, 8}, {7, 8}, {8, 8}, {13, 16}, {16, 16}, {1001, 1008}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> source = MakeData(static_cast<size_t>(c.padded), 11);
    for (size_t i = static_cast<size_t>(c.size); i < source.size(); ++i) source[i] = 0xAA;  // stale bytes
    const std::vector<uint8_t> original(source.begin(), source.begin() + c.size);

    // The 0xEE fill makes output bytes that were not written stand out from the zeros expected in
    // the padding.
    std::vector<uint8_t> cipher(static_cast<size_t>(c.padded), 0xEE);
    ASSERT_EQ(tea_encrypt(cipher.data(), source.data(), kKey, c.size), c.padded);
    // The source was padded with zeros in place.
    for (int i = c.size; i < c.padded; ++i) EXPECT_EQ(source[static_cast<size_t>(i)], 0) << i;
    EXPECT_NE(std::memcmp(cipher.data(), source.data(), static_cast<size_t>(c.padded)), 0);

    std::vector<uint8_t> back(static_cast<size_t>(c.padded), 0xEE);
    // Given the unpadded size, decryption still handles whole 8-byte blocks, so the zero padding
    // comes back after the data.
    ASSERT_EQ(tea_decrypt(back.data(), cipher.data(), kKey, c.size), c.padded);
    EXPECT_EQ(std::memcmp(back.data(), original.data(), original.size()), 0);
    for (int i = c.size; i < c.padded; ++i) EXPECT_EQ(back[static_cast<size_t>(i)], 0) << i;

    // In place, both ways.
    std::vector<uint8_t> inPlace = source;
    tea_encrypt(inPlace.data(), inPlace.data(), kKey, c.size);
    EXPECT_EQ(std::memcmp(inPlace.data(), cipher.data(), static_cast<size_t>(c.padded)), 0);
    tea_decrypt(inPlace.data(), inPlace.data(), kKey, c.padded);
    EXPECT_EQ(std::memcmp(inPlace.data(), source.data(), static_cast<size_t>(c.padded)), 0);
  }
}

// Sizes are signed, so negative ones can arrive. They count as nothing to do: the result is 0 and
// the first and last bytes of the buffer keep their values.
TEST(TeaTest, NothingToDoForEmptyOrNegativeSizes) {
  uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int size : {0, -1, -8}) {
    EXPECT_EQ(tea_encrypt(buffer, buffer, kKey, size), 0);
    EXPECT_EQ(tea_decrypt(buffer, buffer, kKey, size), 0);
  }
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[7], 8);
}

}  // namespace
