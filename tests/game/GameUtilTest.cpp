// The game utilities, the text cipher, the locale-address file and the game-type tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CostumeData.h"
#include "GameType.h"
#include "GameUtil.h"
#include "LocaleAddr.h"
#include "ObfuscationKeys.h"
#include "TempDir.h"
#include "TextCipher.h"
#include "lzo.h"

namespace {

using nerim::test::TempDir;

// Only x and y count: (3, 4) is sqrt(9 + 16) = 5, where adding the height of 100 would give just
// over 100. The second pair differs only in height, by 14, and so is 0 apart.
TEST(GameUtilTest, TheDistanceIgnoresHeight) {
  EXPECT_FLOAT_EQ(GetDistanceNew(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(3, 4, 100)), 5.0f);
  EXPECT_FLOAT_EQ(GetDistanceNew(D3DXVECTOR3(-1, -1, 7), D3DXVECTOR3(-1, -1, -7)), 0.0f);
}

TEST(GameUtilTest, SplitKeepsEveryEmptyPiece) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> pieces;
  };
  const Case kCases[] = {
      {"a  b", " ", {"a", "", "b"}},    {"", " ", {""}},           {"a b ", " ", {"a", "b", ""}},
      {"x?y z", "? ", {"x", "y", "z"}}, {"??", "?", {"", "", ""}}, {"whole", "", {"whole"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("[") + c.text + "] on [" + c.delimiters + "]");
    // The old entry shows that the split replaces what the vector holds; a split that only
    // appended would leave "stale" in front and fail the comparison.
    std::vector<std::string> pieces = {"stale"};
    split_argument(c.text, pieces, c.delimiters);
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(GameUtilTest, DungeonNpcsAreExactlyTheListedNumbers) {
  std::vector<unsigned> found;
  // The scan compares the whole list, so a number wrongly accepted fails as well as one left out.
  // Hits are collected in rising order, which the expected list must follow, and numbers from
  // 30000 up are not looked at.
  for (unsigned n = 0; n < 30000; ++n)
    if (GetDungeonNPC(n)) found.push_back(n);
  EXPECT_EQ(found, (std::vector<unsigned>{9257, 9860, 9861, 9862, 9863, 9864, 9865, 9866, 9867, 9868, 9869,
                                          9870, 9871, 20348, 20367, 20394, 20395}));
}

class CipherTest : public ::testing::Test {
 protected:
  // The cipher's prefix is shared by the whole process, so it is reset after each test, even one
  // that stopped at a failed ASSERT.
  void TearDown() override { ObfuscationKeys_Reset(); }
};

TEST_F(CipherTest, Base64PaddingFollowsTheLength) {
  TextCipher_SetPrefix("");
  struct Case {
    std::string text;
    std::string sealed;
  };
  // With an empty prefix and key the cipher is plain Base64 (RFC 4648's test vectors).
  const Case kCases[] = {{"", ""},
                         {"f", "Zg=="},
                         {"fo", "Zm8="},
                         {"foo", "Zm9v"},
                         {"foob", "Zm9vYg=="},
                         {"fooba", "Zm9vYmE="},
                         {"foobar", "Zm9vYmFy"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encrypt(c.text, ""), c.sealed);
    EXPECT_EQ(decrypt(c.sealed, ""), c.text);
  }
  // Without its blanks, line break and padding the text is "Zm9vYmFy", the sealed form of "foobar"
  // above.
  EXPECT_EQ(decrypt("Zm9v\r\nYm Fy==", ""), "foobar") << "blanks, breaks and padding are skipped";
  // Four characters carry 24 bits, the three bytes of "foo"; the fifth adds only 6 bits, too few
  // for another byte.
  EXPECT_EQ(decrypt("Zm9vY", ""), "foo") << "bits left over are dropped";
}

TEST_F(CipherTest, TheKeyTextIsThePrefixSettingAndTheCallersKey) {
  EXPECT_EQ(TextCipher_GetPrefix().size(), 19u);
  EXPECT_EQ(TextCipher_GetDefaultKey().size(), 3u);
  // Longer than the prefix: the caller's key reaches bytes 19 to 21, 41 to 43...
  const std::string text = std::string("line one\nline two \x01\xff", 20) + std::string(30, 'z');
  // The key text is 19 + 3 = 22 bytes and repeats over the 50 bytes of the text. "abc" and "abd"
  // differ only in the key's last byte, so only bytes 21 and 43 of the text tell them apart; a
  // text of 21 bytes or less would not.
  const std::string sealed = encrypt(text, "abc");
  EXPECT_EQ(decrypt(sealed, "abc"), text);
  EXPECT_NE(decrypt(sealed, "abd"), text);

  // The prefix is part of the key: another setting does not read what the first one wrote, and the
  // same setting written by hand does.
  TextCipher_SetPrefix("another-prefix-1234");
  EXPECT_NE(decrypt(sealed, "abc"), text);
  // The starting prefix has to be back before it is read below, because the text was sealed with
  // that one.
  ObfuscationKeys_Reset();
  std::string xored = text;
  const std::string k = TextCipher_GetPrefix() + "abc";
  // The cipher's first step done by hand: byte i is XORed with key byte i % 22, so byte 22 meets
  // the first key byte again. What is left for encrypt is the Base64 step.
  for (size_t i = 0; i < xored.size(); ++i) xored[i] = static_cast<char>(xored[i] ^ k[i % k.size()]);
  TextCipher_SetPrefix("");
  EXPECT_EQ(encrypt(xored, ""), sealed);
  EXPECT_NE(encrypt(text, ""), sealed) << "the bytes are XORed, not only encoded";
}

TEST_F(CipherTest, OneAndTwoByteTextsPadToFourCharacters) {
  const std::string one = encrypt("x", "k");
  // Base64 writes 6 bits per character: one byte (8 bits) takes two characters and "==", two bytes
  // (16 bits) take three characters and one "=".
  const std::string two = encrypt("xy", "k");
  EXPECT_EQ(one.size(), 4u);
  EXPECT_EQ(one.substr(2), "==");
  EXPECT_EQ(two.size(), 4u);
  EXPECT_EQ(two.substr(2, 1).find('='), std::string::npos);
  EXPECT_EQ(two[3], '=');
}

// The file as the locale tool writes it: length, payload, zero padding, enciphered whole.
std::string SealLocaleAddr(uint32_t length, const std::string& payload, const unsigned* key) {
  // The eight spare zero bytes leave room for rounding up to TEA's 8-byte block, so the cipher
  // neither reads nor writes past either buffer.
  std::vector<unsigned char> plain(4 + payload.size() + 8, 0);
  // The length is a parameter of its own, so that a test can write one that does not match the
  // payload.
  std::memcpy(plain.data(), &length, 4);
  std::memcpy(plain.data() + 4, payload.data(), payload.size());
  std::vector<unsigned char> sealed(plain.size());
  // The size returned is that of whole blocks: a payload of 17 bytes makes 4 + 17 = 21 bytes,
  // sealed as 24.
  const int size = tea_encrypt(sealed.data(), plain.data(), key, static_cast<int>(4 + payload.size()));
  return std::string(reinterpret_cast<char*>(sealed.data()), static_cast<size_t>(size));
}

TEST_F(CipherTest, TheLocaleAddressFileGivesItsPayloadOnlyWithinItsBytes) {
  TempDir dir;
  const std::string payload = "203.0.113.5 13000";
  dir.write("addr.bin", SealLocaleAddr(static_cast<uint32_t>(payload.size()), payload, LocaleAddr_GetKey()));
  std::string got, error;
  ASSERT_TRUE(LoadLocaleAddrFile(dir.file("addr.bin").c_str(), &got, &error)) << error;
  EXPECT_EQ(got, payload);

  // The padding up to the block is still deciphered bytes: a length reaching into it is allowed.
  const unsigned* key = LocaleAddr_GetKey();
  const std::string sealed = SealLocaleAddr(static_cast<uint32_t>(payload.size()), payload, key);
  // The most a length may claim is everything after the four length bytes: 24 - 4 = 20 for the
  // 17-byte payload.
  const uint32_t room = static_cast<uint32_t>(sealed.size() - 4);
  struct Case {
    uint32_t length;
    bool ok;
  };
  // The cases are the last length that fits, the first that does not, and the largest possible.
  // The last one would slip past a check that adds the 4 in 32 bits, since 4 + 0xFFFFFFFF wraps to
  // 3.
  for (const Case& c : {Case{room, true}, Case{room + 1, false}, Case{0xFFFFFFFFu, false}}) {
    SCOPED_TRACE(c.length);
    dir.write("addr.bin", SealLocaleAddr(c.length, payload, key));
    EXPECT_EQ(LoadLocaleAddrFile(dir.file("addr.bin").c_str(), &got, &error), c.ok);
    if (c.ok) {
      // With the length of 20 the result is the 17 payload bytes and 3 bytes of padding, so the
      // size follows the length field and not the text.
      EXPECT_EQ(got.size(), c.length);
    }
  }

  const unsigned other[4] = {1, 2, 3, 4};
  LocaleAddr_SetKey(other);
  dir.write("addr.bin", SealLocaleAddr(static_cast<uint32_t>(payload.size()), payload, other));
  ASSERT_TRUE(LoadLocaleAddrFile(dir.file("addr.bin").c_str(), &got, &error)) << "the key is a setting";
  EXPECT_EQ(got, payload);

  EXPECT_FALSE(LoadLocaleAddrFile(dir.file("missing.bin").c_str(), &got, &error));
  EXPECT_FALSE(LoadLocaleAddrFile(dir.path().c_str(), &got, &error)) << "a directory";
  dir.write("empty.bin", "");
  EXPECT_FALSE(LoadLocaleAddrFile(dir.file("empty.bin").c_str(), &got, &error));
  dir.write("huge.bin", std::string(kLocaleAddrMaxFileSize + 8, '\0'));
  EXPECT_FALSE(LoadLocaleAddrFile(dir.file("huge.bin").c_str(), &got, &error));
  // A refusal alone could also come from a bad length inside the file; the message shows that the
  // size of the file was the reason.
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST(GameTypeTest, GuildSymbolsSlotsAndCostumes) {
  // The number is padded to at least three digits but never cut, so 1234 keeps all four.
  EXPECT_STREQ(GetGuildSymbolFileName(7), "mark/10/007.jpg");
  EXPECT_STREQ(GetGuildSymbolFileName(1234), "mark/10/1234.jpg");
  SetGuildSymbolPath("20");
  EXPECT_STREQ(GetGuildSymbolFileName(0), "mark/20/000.jpg");
  // The folder is shared by the process, so it is set back to the "10" that the first two checks
  // found.
  SetGuildSymbolPath("10");
  EXPECT_EQ(g_strImagePath, "d:/tolv work/ui/");

  const uint8_t kWindows[] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 1, 1, 1, 11, 16, 0};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop. The
  // 19 listed slot types are 0 to 18; each type above them gives 0.
  for (int slot = 0; slot < 256; ++slot)
    EXPECT_EQ(SlotTypeToInvenType(static_cast<uint8_t>(slot)), slot < 19 ? kWindows[slot] : 0) << slot;

  const size_t kSizes[] = {152, 86, 142, 20, 0, 26, 10, 0};
  for (uint8_t category = 0; category < 8; ++category)
    EXPECT_EQ(GetCostumeDataSize(category), kSizes[category]);
  // Both ends of a category are read: category 0 has 152 entries, so 151 is the last and 152
  // already answers 0. Categories 4 and 7 are empty, so even their entry 0 answers 0.
  EXPECT_EQ(GetCostumeDataEntry(0, 0), 62949u);
  EXPECT_EQ(GetCostumeDataEntry(0, 151), 62595u);
  EXPECT_EQ(GetCostumeDataEntry(0, 152), 0u);
  EXPECT_EQ(GetCostumeDataEntry(6, 9), 71125u);
  EXPECT_EQ(GetCostumeDataEntry(4, 0), 0u);
  EXPECT_EQ(GetCostumeDataEntry(7, 0), 0u);
}

}  // namespace
