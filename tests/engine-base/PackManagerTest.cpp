/*
 * Exercises the pack layer from file names up to whole lookups. Hybrid-crypt key and supplementary
 * streams, some of them malformed, go to a manager whose classic packs are added by hand, and the
 * tables are read back through KeysOf and BlocksOf. Further tests cover unscrambling of IVs and
 * archive registration. The last test builds a data directory in which the same names live in
 * archives, override packs and loose files, and compares Get and isExist with a table, first one
 * by one and then from two threads. Expected traces are exact text, so a reworded message breaks
 * the tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DataDirChild.h"
#include "FileNameHelper.h"
#include "MappedFile.h"
#include "TempDir.h"
#include "Utils.h"
#include "VornPack.h"
#include "VornPackManager.h"
#include "VornPackPolicy_CSHybridCrypt.h"
#include "writers/HybridCryptWriter.h"
#include "writers/OverridePackWriter.h"
#include "writers/PlovArchiveWriter.h"

namespace {

using nerim::test::OverridePackEntry;
using nerim::test::OverridePackOptions;
using nerim::test::PlovArchiveWriter;
using nerim::test::PlovEntry;
using nerim::test::PlovStorage;
using nerim::test::RunInDataDir;
using nerim::test::TempDir;
using nerim::test::WriteOverridePack;

std::vector<uint8_t> PackManagerBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A classic pack whose IV a test can fill (nothing in the client does).
class TestPack : public CVornPack {
 public:
  void SetIV(const std::vector<BYTE>& iv) { m_IV = iv; }
  const std::vector<BYTE>& IV() const { return m_IV; }
};

// A manager with classic packs registered, as the desktop client had them.
class ClassicPackManager : public CVornPackManager {
 public:
  // The path is the map key exactly as given. The pack goes into m_PackMap as a raw pointer, and
  // callers here use the returned one without deleting it.
  TestPack* AddClassicPack(const std::string& path) {
    TestPack* pack = new TestPack;
    m_PackMap[path] = pack;
    return pack;
  }
};

// The hybrid-crypt streams come from the writers the network tests share.
using Stream = nerim::test::HybridStream;
using nerim::test::HybridKeyRecord;
using nerim::test::HybridPackNameHash;
using nerim::test::HybridRecords;
using nerim::test::HybridSdbRecord;

using KeyFills = std::map<uint32_t, uint8_t>;

// The key table as id -> fill byte (every key of the tests is one repeated byte).
KeyFills KeysOf(CVornPack* pack) {
  KeyFills out;
  for (const auto& [id, key] : pack->GetPackPolicy_HybridCrypt()->GetCryptKeys()) {
    bool uniform = true;
    for (BYTE b : key.key) uniform = uniform && b == key.key[0];
    // A key whose bytes differ is shown as 0, which no test uses as a fill, so a badly copied key
    // cannot pass for a good one.
    out[id] = uniform ? key.key[0] : 0;
  }
  return out;
}

std::map<uint32_t, std::string> BlocksOf(CVornPack* pack) {
  std::map<uint32_t, std::string> out;
  for (const auto& [id, info] : pack->GetPackPolicy_HybridCrypt()->GetSupplementaryData()) {
    EXPECT_TRUE(info.strFileName.empty());
    out[id] = std::string(info.vecStreamData.begin(), info.vecStreamData.end());
  }
  return out;
}

// Hashes of bare file names: a stream addresses a pack without its directory, which lets the beta
// pack be registered under a full Windows path in one test and under pack/ in another.
const uint32_t kAlpha = HybridPackNameHash("alpha.vpk");
const uint32_t kBeta = HybridPackNameHash("beta.vpk");
const uint32_t kNobody = HybridPackNameHash("nobody.vpk");

TEST(FileNameHelperTest, NoPathKeepsTheLastComponent) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Either separator counts and the last one decides, so the mixed path gives gamma. A path ending
  // in a separator gives an empty name, not the directory.
  const Case kCases[] = {
      {"d:/vorn/pack/alpha.vpk", "alpha.vpk"},
      {"pack\\sub\\beta.vpk", "beta.vpk"},
      {"mixed/dir\\gamma", "gamma"},
      {"plain.vpk", "plain.vpk"},
      {"dir/", ""},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CFileNameHelper::NoPath(c.path), c.expected);
  }
  EXPECT_EQ(CFileNameHelper::NoPath(std::string(5000, 'a') + "/long.vpk"), "long.vpk");
}

TEST(PackManagerTest, AnsiNamesBecomeUtf8) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // Input bytes are read as Windows-1252: 0x80 becomes U+20AC and 0x9F becomes U+0178, where
  // Latin-1 would give control characters. Null gives an empty string. A hex escape runs on over
  // hex digits, so the character after one here must not be 0-9 or a-f.
  const Case kCases[] = {
      {nullptr, ""},
      {"", ""},
      {"data/item.txt", "data/item.txt"},
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},
      {"\x80uro\x9F", "\xE2\x82\xACuro\xC5\xB8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(NerimPlovFSAnsiToUtf8(c.text), c.expected);
  }
}

TEST(PackManagerTest, KeyStreamsReachTheirPacksAndStopAtAnOverrun) {
  const std::string kMismatch = "CVornPackManager::RetrieveHybridCryptPackKeys\tcryptokey length of file(";
  struct Case {
    const char* name;
    Stream stream;
    KeyFills alpha;
    KeyFills beta;
    std::string trace;
  };
  // A one-key record is 48 bytes: 4 for its length, 4 for the pack hash and 40 of key block. The
  // length counts hash and block, hence 44. So two records leave 96 bytes after the count, and
  // raising the length by 1 asks for 49 of the 48 left. The huge length becomes 0xFFFFFFFC, which
  // with its own 4 bytes would wrap to 0 in 32 bits. Records are numbered from 0 in the traces,
  // and packs served before an overrun keep their keys.
  const Case kCases[] = {
      {"records for two packs and one for nobody",
       HybridRecords(3, {HybridKeyRecord(kAlpha, {{1, 0x11}, {2, 0x22}}),
                         HybridKeyRecord(kNobody, {{9, 0x99}}), HybridKeyRecord(kBeta, {{3, 0x33}})}),
       {{1, 0x11}, {2, 0x22}},
       {{3, 0x33}},
       ""},
      {"no records", HybridRecords(0, {HybridKeyRecord(kAlpha, {{1, 0x11}})}), {}, {}, ""},
      {"negative count", HybridRecords(-1, {HybridKeyRecord(kAlpha, {{1, 0x11}})}), {}, {}, ""},
      {"a repeated id replaces the earlier key",
       HybridRecords(1, {HybridKeyRecord(kAlpha, {{5, 0x01}, {5, 0x02}})}),
       {{5, 0x02}},
       {},
       ""},
      {"a block longer than its keys is reported and the walk goes on",
       HybridRecords(2, {HybridKeyRecord(kAlpha, {{1, 0x11}}, 0, std::nullopt, 3),
                         HybridKeyRecord(kBeta, {{3, 0x33}})}),
       {{1, 0x11}},
       {{3, 0x33}},
       kMismatch + "pack/alpha.vpk) is not matched. received(43) != haved(40)\n"},
      {"a key count beyond its record keeps the keys that fit",
       HybridRecords(2,
                     {HybridKeyRecord(kAlpha, {{1, 0x11}}, 0, 1000000), HybridKeyRecord(kBeta, {{3, 0x33}})}),
       {{1, 0x11}},
       {{3, 0x33}},
       "VornPackPolicy_CSHybridCrypt::ReadCryptKeyInfoFromStream: 1000000 keys announced, 1 fit in 40 "
       "bytes\n"},
      {"a record longer than the stream stops the walk",
       HybridRecords(2, {HybridKeyRecord(kBeta, {{3, 0x33}}), HybridKeyRecord(kAlpha, {{1, 0x11}}, 1)}),
       {},
       {{3, 0x33}},
       "CVornPackManager::RetrieveHybridCryptPackKeys\trecord 1 of 2 does not fit in the 48 bytes left\n"},
      {"a huge record length cannot wrap the position",
       HybridRecords(
           2, {HybridKeyRecord(kAlpha, {{1, 0x11}}, 0xFFFFFFFCll - 44), HybridKeyRecord(kBeta, {{3, 0x33}})}),
       {},
       {},
       "CVornPackManager::RetrieveHybridCryptPackKeys\trecord 0 of 2 does not fit in the 96 bytes left\n"},
      {"a record too short for its pack hash",
       HybridRecords(1, {Stream().U32(3).U32(kAlpha)}),
       {},
       {},
       "CVornPackManager::RetrieveHybridCryptPackKeys\trecord 0 of 1 does not fit in the 8 bytes left\n"},
      {"more records announced than sent",
       HybridRecords(5, {HybridKeyRecord(kAlpha, {{1, 0x11}})}),
       {{1, 0x11}},
       {},
       "CVornPackManager::RetrieveHybridCryptPackKeys\trecord 1 of 5 does not fit in the 0 bytes left\n"},
      {"no room for the count",
       Stream().U8(1).U8(0),
       {},
       {},
       "CVornPackManager::RetrieveHybridCryptPackKeys\tstream of 2 bytes has no record count\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClassicPackManager manager;
    CVornPack* alpha = manager.AddClassicPack("pack/alpha.vpk");
    CVornPack* beta = manager.AddClassicPack("d:\\client\\pack\\beta.vpk");
    testing::internal::CaptureStderr();
    // A copy of exactly the stream's length, so reading one byte more is caught by the sanitizers.
    std::vector<BYTE> exact(c.stream.bytes);
    // The count is taken as signed: -1 stores nothing and traces nothing, although a whole record
    // follows.
    manager.RetrieveHybridCryptPackKeys(exact.data(), exact.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
    EXPECT_EQ(KeysOf(alpha), c.alpha);
    EXPECT_EQ(KeysOf(beta), c.beta);
  }
}

TEST(PackManagerTest, KeyStreamWithoutClassicPacksIsWalkedAndStoresNothing) {
  CVornPackManager manager;
  // The second record claims 5 bytes more than it has. The complaint about it proves that the walk
  // went past the first record, whose pack is unknown and which leaves no trace.
  const Stream stream =
      HybridRecords(2, {HybridKeyRecord(kAlpha, {{1, 0x11}}), HybridKeyRecord(kBeta, {{3, 0x33}}, 5)});
  testing::internal::CaptureStderr();
  manager.RetrieveHybridCryptPackKeys(stream.bytes.data(), stream.bytes.size());
  manager.RetrieveHybridCryptPackKeys(nullptr, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "CVornPackManager::RetrieveHybridCryptPackKeys\trecord 1 of 2 does not fit in the 48 bytes left\n"
            "CVornPackManager::RetrieveHybridCryptPackKeys\tstream of 0 bytes has no record count\n");
}

TEST(PackManagerTest, SupplementaryStreamsAddBlocksAndStopAtAnOverrun) {
  struct Case {
    const char* name;
    std::vector<Stream> streams;  // fed one after the other
    std::map<uint32_t, std::string> alpha;
    std::map<uint32_t, std::string> beta;
    std::string trace;
    // Applies to the last stream only; it must not exceed that stream's length, or the size passed
    // to resize would wrap.
    size_t cut = 0;  // bytes cut off the end of the last stream
  };
  // A record has 9 bytes before its data: 4 of pack hash, 4 of id and 1 of length, which is why
  // 255 is the longest block. The record with abcdef is therefore 15 bytes, and cutting 1 leaves
  // the 14 in the trace. The hand-made record of 8 bytes lacks just its length byte. An empty
  // block still gets its entry in the table.
  const Case kCases[] = {
      {"a record for nobody is skipped whole",
       {HybridRecords(3, {HybridSdbRecord(kAlpha, 1, "abc"), HybridSdbRecord(kNobody, 2, "12345"),
                          HybridSdbRecord(kBeta, 3, "")})},
       {{1, "abc"}},
       {{3, ""}},
       ""},
      {"the table grows over calls and an id is replaced",
       {HybridRecords(1, {HybridSdbRecord(kAlpha, 1, "old")}),
        HybridRecords(2, {HybridSdbRecord(kAlpha, 2, "two"), HybridSdbRecord(kAlpha, 1, "new")})},
       {{1, "new"}, {2, "two"}},
       {},
       ""},
      {"the longest block",
       {HybridRecords(1, {HybridSdbRecord(kBeta, 7, std::string(255, 'z'))})},
       {},
       {{7, std::string(255, 'z')}},
       ""},
      {"no records",
       {HybridRecords(0, {HybridSdbRecord(kAlpha, 1, "abc")}),
        HybridRecords(-5, {HybridSdbRecord(kAlpha, 1, "abc")})},
       {},
       {},
       ""},
      {"data longer than the stream stops the walk",
       {HybridRecords(2, {HybridSdbRecord(kAlpha, 1, "abc"), HybridSdbRecord(kBeta, 2, "abcdef")})},
       {{1, "abc"}},
       {},
       "CVornPackManager::RetrieveHybridCryptPackSDB\trecord 1 of 2 does not fit in the 14 bytes left\n",
       1},
      {"a record cut inside its header",
       {HybridRecords(2, {HybridSdbRecord(kAlpha, 1, "abc"), Stream().U32(kBeta).U32(2)})},
       {{1, "abc"}},
       {},
       "CVornPackManager::RetrieveHybridCryptPackSDB\trecord 1 of 2 does not fit in the 8 bytes left\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ClassicPackManager manager;
    CVornPack* alpha = manager.AddClassicPack("pack/alpha.vpk");
    CVornPack* beta = manager.AddClassicPack("pack/beta.vpk");
    testing::internal::CaptureStderr();
    // The streams go to the same manager, so a later one adds to the table and replaces blocks
    // with the same id instead of starting over.
    for (size_t i = 0; i < c.streams.size(); ++i) {
      // A copy of exactly the stream's length, so reading one byte more is caught by the sanitizers.
      std::vector<BYTE> exact(c.streams[i].bytes);
      if (i + 1 == c.streams.size()) exact.resize(exact.size() - c.cut);
      manager.RetrieveHybridCryptPackSDB(exact.data(), exact.size());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
    EXPECT_EQ(BlocksOf(alpha), c.alpha);
    EXPECT_EQ(BlocksOf(beta), c.beta);
  }
}

// What the network side does to an IV before sending it: XOR each word with a running key that
// grows by the shared addend.
std::vector<BYTE> ScrambleIV(std::vector<BYTE> iv, DWORD key) {
  // Works on whole four-byte words, so the length must be a multiple of 4; 31 bytes would write
  // past the end. XOR undoes itself, so a second run with the same key restores the input.
  for (size_t i = 0; i < iv.size(); i += 4) {
    // The key's low byte goes to the word's first byte: 0x12345678 changes the first four bytes
    // with 78 56 34 12.
    for (size_t b = 0; b < 4; ++b) iv[i + b] ^= static_cast<BYTE>(key >> (8 * b));
    key += CVornPack::kIVAddend;
  }
  return iv;
}

TEST(PackManagerTest, PackIvIsUnscrambledOnce) {
  std::vector<BYTE> plain(32);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<BYTE>(i * 7 + 1);

  for (const DWORD key : {0x00000000u, 0x12345678u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(key);
    TestPack pack;
    pack.SetIV(ScrambleIV(plain, key));
    EXPECT_TRUE(pack.DecryptIV(key));
    EXPECT_EQ(pack.IV(), plain);
    // The second key always differs from the first, so a second pass would damage the IV. The call
    // still succeeds: an IV that is already unscrambled is not an error.
    EXPECT_TRUE(pack.DecryptIV(key ^ 0x5A5A5A5A));
    EXPECT_EQ(pack.IV(), plain);
  }

  TestPack wrongKey;
  wrongKey.SetIV(ScrambleIV(plain, 1));
  // A wrong key goes unnoticed: the return value says that the IV was processed, not that it is
  // right.
  EXPECT_TRUE(wrongKey.DecryptIV(2));
  EXPECT_NE(wrongKey.IV(), plain);

  // Lengths on both sides of 32, and an empty IV, are refused and left unchanged.
  for (const size_t size : {size_t{0}, size_t{31}, size_t{33}}) {
    SCOPED_TRACE(size);
    TestPack pack;
    const std::vector<BYTE> iv(size, 0xAB);
    pack.SetIV(iv);
    EXPECT_FALSE(pack.DecryptIV(7));
    EXPECT_EQ(pack.IV(), iv);
  }

  ClassicPackManager manager;
  EXPECT_TRUE(manager.DecryptPackIV(3));  // no classic packs at all
  TestPack* withIv = manager.AddClassicPack("a.vpk");
  TestPack* withoutIv = manager.AddClassicPack("b.vpk");
  withIv->SetIV(ScrambleIV(plain, 3));
  // The pack without an IV does not make the whole call fail, although DecryptIV on its own
  // refuses an empty one.
  EXPECT_TRUE(manager.DecryptPackIV(3));
  EXPECT_EQ(withIv->IV(), plain);
  EXPECT_TRUE(withoutIv->IV().empty());
}

// The network registers with the three-argument form and an IV: the IV is never read, so its bytes
// (whatever their length) do not matter.
TEST(PackManagerTest, RegisterPackChecksItsArchiveOnly) {
  TempDir dir;
  for (const char* name : {"one", "two", "three"}) {
    ASSERT_TRUE(PlovArchiveWriter()
                    .Add(std::string("in/") + name + ".txt", PackManagerBytes(name))
                    .WriteTo(dir.file(std::string(name) + ".plv")));
  }
  dir.write("bad.plv", std::string(100, 'x'));
  const std::vector<BYTE> iv(32, 0x42);

  struct Case {
    const char* name;
    std::string path;
    const BYTE* iv;
    bool registered;
    std::string trace;
  };
  // The third row follows the first and names the same archive in capitals; it succeeds although
  // the file was written as one.plv. The failing rows trace the path as it was passed in, with
  // code 7 for a missing file and 9 for one that is not an archive.
  const Case kCases[] = {
      {"no IV", dir.file("one.plv"), nullptr, true, ""},
      {"an IV from the network", dir.file("two.plv"), iv.data(), true, ""},
      {"again, in other letters", dir.file("ONE.PLV"), nullptr, true, ""},
      {"a missing archive", dir.file("missing.plv"), iv.data(), false,
       dir.file("missing.plv") + ": PlovFS Error Code 7\n"},
      {"not an archive", dir.file("bad.plv"), nullptr, false,
       dir.file("bad.plv") + ": PlovFS Error Code 9\n"},
  };
  CVornPackManager manager;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.RegisterPack(c.path.c_str(), "*", c.iv), c.registered);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
  }
  // The two-argument form of start-up.
  EXPECT_TRUE(manager.RegisterPack(dir.file("three.plv").c_str(), ""));
  EXPECT_TRUE(manager.isExistInPack("in/one.txt"));
  EXPECT_TRUE(manager.isExistInPack("D:\\IN\\TWO.TXT"));
  EXPECT_TRUE(manager.isExistInPack("in/three.txt"));
  // D: is dropped from a request, but e: is not, so this stays unknown.
  EXPECT_FALSE(manager.isExistInPack("e:/in/one.txt"));
}

// The end-to-end data directory: archives with overlapping names, override packs, loose override
// files and loose files in odd letter case. Every content names its source.
void MakeDataDirectory(const TempDir& dir) {
  std::string big;
  // EndToEndCases builds the same text as the expected content, so the two loops must be changed
  // together.
  for (int i = 0; i < 400; ++i) big += "line " + std::to_string(i % 17) + " of a large text file\n";

  std::filesystem::create_directories(dir.file("pack"));
  PlovEntry damaged;
  damaged.name = "data/bad.txt";
  damaged.data = PackManagerBytes("alpha damaged");
  // Spoils the stored checksum, so reading the entry fails and the lookup goes on to the copy in
  // Beta.plv, without a trace.
  damaged.checksumXor = 1;
  // A failed ASSERT leaves only this function, so the caller has to check HasFatalFailure before
  // using the directory.
  ASSERT_TRUE(PlovArchiveWriter()
                  .Add("data/shared.txt", PackManagerBytes("shared from alpha"))
                  .Add("data/big.txt", PackManagerBytes(big), PlovStorage::kLz4)
                  .Add(damaged)
                  .Add("d:/data/drivefull.txt", PackManagerBytes("stored with its drive"))
                  .WriteTo(dir.file("pack/alpha.plv")));
  PlovEntry onlyBad;
  onlyBad.name = "data/onlybad.txt";
  onlyBad.data = PackManagerBytes("beta damaged");
  // No other source has this name: Get fails and traces, while isExist still says yes.
  onlyBad.checksumXor = 0x100;
  // By plain byte order the capital B of Beta.plv would come before alpha.plv; the expected
  // contents need an order that ignores letter case.
  ASSERT_TRUE(PlovArchiveWriter()
                  .Add("data/shared.txt", PackManagerBytes("shared from beta, which sorts after alpha"),
                       PlovStorage::kLz4)
                  .Add("data/bad.txt", PackManagerBytes("bad.txt from beta"))
                  .Add(onlyBad)
                  .Add("data/both.txt", PackManagerBytes("both from the archive"))
                  .Add("data/emptyloose.txt", PackManagerBytes("archive behind an empty loose file"))
                  .Add("data/override.txt", PackManagerBytes("archive behind an override pack"))
                  .Add("data/looseover.txt", PackManagerBytes("archive behind a loose override"))
                  .Add("data/trunccut.txt", PackManagerBytes("archive behind a cut index"))
                  .Add("data/lz.txt", PackManagerBytes(std::string(3000, 'L')), PlovStorage::kLz4)
                  .WriteTo(dir.file("pack/Beta.plv")));
  // The UTF-8 name is looked up later with the single byte 0xE9, so it is found only if the
  // request is converted first.
  ASSERT_TRUE(PlovArchiveWriter()
                  .Add("root.txt", PackManagerBytes("root"))
                  .Add("data/caf\xC3\xA9.txt", PackManagerBytes("named in UTF-8"))
                  .WriteTo(dir.file("pack/root.plv")));
  ASSERT_TRUE(PlovArchiveWriter().WriteTo(dir.file("pack/empty.plv")));

  dir.write("mobile/pack/one.nmp",
            WriteOverridePack({{"data/override.txt", "from override pack one", true},
                               {"data/packedonly.txt", "raw in override pack one", false},
                               {"data/shadowed.txt", "packed, behind a loose override", true}}));
  OverridePackOptions cut;
  // Cuts into the last entry of the index, so trunccut.txt falls back to Beta.plv while
  // trunckept.txt stays.
  cut.cutIndexBytes = 4;
  dir.write("mobile/pack/two.nmp", WriteOverridePack({{"data/trunckept.txt", "kept before the cut", true},
                                                      {"data/trunccut.txt", "lost in the cut", true}},
                                                     cut));
  dir.write("mobile/Data/LooseOver.TXT", "from a loose override");
  dir.write("mobile/data/shadowed.txt", "loose override beats packed");

  // These lie outside mobile, so they are plain loose files. Their odd letter case means that a
  // lowercase request matches only if case is ignored.
  dir.write("Data/Both.TXT", "both from loose");
  dir.write("Data/EmptyLoose.txt", "");
  dir.write("Data/LooseOnly.Txt", "loose only");
  dir.write("Data/Sub/Deep.TXT", "deep loose");
}

struct LookupCase {
  const char* path;
  // 1 asks the archives before the loose files, 0 the other way round; override files come before
  // both.
  int mode;
  std::optional<std::string> bytes;  // what Get gives; nullopt: not found
  bool exists;
  std::string trace;  // what one Get and one isExist trace together
};

std::vector<LookupCase> EndToEndCases() {
  std::string big;
  for (int i = 0; i < 400; ++i) big += "line " + std::to_string(i % 17) + " of a large text file\n";
  // The trace names the file without its drive, so d:/data/onlybad.txt expects the same text. One
  // line covers both calls, since isExist adds none of its own.
  const std::string badTrace = "PlovFS - Could not get file data/onlybad.txt Error Code 2\n";
  // A D: path is also tried without its drive in the archives, while drivefull.txt, stored with
  // its drive, is found only when asked for with it. With archives first, d:/data/looseonly.txt
  // exists but Get does not find it; with loose files first Get does. A c: path misses the
  // archives, yet with loose files first it reaches a loose file. An empty loose file does not
  // hide the archive copy behind it in either mode.
  return {
      // Archives first, the way the client runs.
      {"data/shared.txt", 1, "shared from alpha", true, ""},
      {"DATA\\Shared.TXT", 1, "shared from alpha", true, ""},
      {"d:/data/shared.txt", 1, "shared from alpha", true, ""},
      {"D:\\Data\\Shared.txt", 1, "shared from alpha", true, ""},
      {"c:/data/shared.txt", 1, std::nullopt, false, ""},
      {"data/big.txt", 1, big, true, ""},
      {"data\\LZ.txt", 1, std::string(3000, 'L'), true, ""},
      {"data/bad.txt", 1, "bad.txt from beta", true, ""},
      {"data/onlybad.txt", 1, std::nullopt, true, badTrace},
      {"d:/data/onlybad.txt", 1, std::nullopt, true, badTrace},
      {"d:/data/drivefull.txt", 1, "stored with its drive", true, ""},
      {"data/drivefull.txt", 1, std::nullopt, false, ""},
      {"data/both.txt", 1, "both from the archive", true, ""},
      {"data/emptyloose.txt", 1, "archive behind an empty loose file", true, ""},
      {"data/looseonly.txt", 1, "loose only", true, ""},
      {"d:/data/looseonly.txt", 1, std::nullopt, true, ""},
      {"DATA/SUB/deep.txt", 1, "deep loose", true, ""},
      {"data/override.txt", 1, "from override pack one", true, ""},
      {"D:\\DATA\\OVERRIDE.TXT", 1, "from override pack one", true, ""},
      {"/data/override.txt", 1, "from override pack one", true, ""},
      {"data/looseover.txt", 1, "from a loose override", true, ""},
      {"data/shadowed.txt", 1, "loose override beats packed", true, ""},
      {"data/packedonly.txt", 1, "raw in override pack one", true, ""},
      {"data/trunckept.txt", 1, "kept before the cut", true, ""},
      {"data/trunccut.txt", 1, "archive behind a cut index", true, ""},
      {"root.txt", 1, "root", true, ""},
      {"data/caf\xE9.txt", 1, "named in UTF-8", true, ""},
      {"data/missing.txt", 1, std::nullopt, false, ""},
      {"d:/data/missing.txt", 1, std::nullopt, false, ""},
      {"", 1, std::nullopt, false, ""},
      // Loose files first.
      {"data/both.txt", 0, "both from loose", true, ""},
      {"DATA\\BOTH.txt", 0, "both from loose", true, ""},
      {"data/emptyloose.txt", 0, "archive behind an empty loose file", true, ""},
      {"data/shared.txt", 0, "shared from alpha", true, ""},
      {"d:/data/shared.txt", 0, "shared from alpha", true, ""},
      {"d:/data/looseonly.txt", 0, "loose only", true, ""},
      {"c:\\data\\LOOSEONLY.txt", 0, "loose only", true, ""},
      {"Data/Sub/Deep.TXT", 0, "deep loose", true, ""},
      {"data/override.txt", 0, "from override pack one", true, ""},
      {"data/shadowed.txt", 0, "loose override beats packed", true, ""},
      {"data/onlybad.txt", 0, std::nullopt, true, badTrace},
      {"data/missing.txt", 0, std::nullopt, false, ""},
      {"data/big.txt", 0, big, true, ""},
      {"data/trunccut.txt", 0, "archive behind a cut index", true, ""},
  };
}

struct Read {
  bool found = false;
  std::string bytes;
};

Read GetThrough(CVornPackManager& manager, const char* path) {
  Read r;
  CMappedFile file;
  const void* data = nullptr;
  r.found = manager.Get(file, path, &data);
  if (r.found) r.bytes.assign(static_cast<const char*>(data), file.Size());
  return r;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

TEST(PackManagerTest, EveryLookupFindsItsSourceInAGeneratedDataDirectory) {
  TempDir dir;
  MakeDataDirectory(dir);
  if (HasFatalFailure()) return;

  RunInDataDir(dir.path(), [] {
    CVornPackManager manager;
    // Registration order is not the order of precedence.
    for (const char* archive : {"pack/root.plv", "pack/Beta.plv", "pack/alpha.plv", "pack/empty.plv"}) {
      ASSERT_TRUE(manager.RegisterPack(archive, ""));
    }
    testing::internal::CaptureStderr();
    // The first lookup triggers the override scan, so it gets its own capture and its summary
    // stays out of the first case. The count is two loose overrides, and three entries of one.nmp
    // plus the one that survives in two.nmp.
    EXPECT_FALSE(manager.isExist("warm-up"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MOBILE_ASSET_OVERRIDE files=2 packed=4\n");

    const std::vector<LookupCase> cases = EndToEndCases();
    for (const LookupCase& c : cases) {
      SCOPED_TRACE(std::string(c.path) + " in search mode " + std::to_string(c.mode));
      manager.SetSearchMode(c.mode == 1);
      ASSERT_EQ(manager.GetSearchMode(), c.mode);
      testing::internal::CaptureStderr();
      const Read r = GetThrough(manager, c.path);
      const bool exists = manager.isExist(c.path);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
      EXPECT_EQ(r.found, c.bytes.has_value());
      if (c.bytes) {
        EXPECT_EQ(r.bytes, *c.bytes);
      }
      EXPECT_EQ(exists, c.exists);
    }

    // Two threads read every file of the archive-first mode many times and compare digests.
    manager.SetSearchMode(true);
    std::vector<const LookupCase*> mine;
    size_t tracedPerRound = 0;
    for (const LookupCase& c : cases) {
      if (c.mode != 1) continue;
      mine.push_back(&c);
      // Two rows expect a trace, data/onlybad.txt with and without its drive, so each thread
      // should trace 2 lines a round.
      tracedPerRound += c.trace.empty() ? 0 : 1;
    }
    constexpr int kRounds = 40;
    std::latch start(2);
    // Each thread counts in its own slot and the totals are read after the join, so no lock is
    // needed.
    int mismatches[2] = {0, 0};
    testing::internal::CaptureStderr();
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      threads[t] = std::thread([&, t] {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
          for (size_t i = 0; i < mine.size(); ++i) {
            // The threads walk the list in opposite directions to meet on different files.
            const LookupCase& c = *mine[t == 0 ? i : mine.size() - 1 - i];
            CMappedFile file;
            const void* data = nullptr;
            const bool found = manager.Get(file, c.path, &data);
            // The whole conjunction is the middle operand: a file that was found must be expected
            // and must agree in size and CRC. A miss is right only if the row expects none.
            const bool sameBytes = found ? c.bytes && file.Size() == c.bytes->size() &&
                                               GetCRC32(static_cast<const char*>(data), file.Size()) ==
                                                   GetCRC32(c.bytes->data(), c.bytes->size())
                                         : !c.bytes;
            if (!sameBytes || manager.isExist(c.path) != c.exists) ++mismatches[t];
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string traces = testing::internal::GetCapturedStderr();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    // 2 threads, 40 rounds and 2 rows give 160 lines. The next check wants the same number of
    // complete messages, so together they rule out foreign lines and messages torn apart by the
    // other thread.
    EXPECT_EQ(Count(traces, "\n"), 2 * kRounds * tracedPerRound);
    EXPECT_EQ(Count(traces, "PlovFS - Could not get file data/onlybad.txt Error Code 2\n"),
              2 * kRounds * tracedPerRound);
  });
}

}  // namespace
