// The monster table: its header and sizes with the refusals, each record form converted field by
// field, duplicate vnums, names that fill their field, the lookups, and the monster scales.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "GameTableWorld.h"
#include "writers/CompressedBlockWriter.h"

namespace nerim::test {
namespace {

MobTableRecord Mob(uint32_t vnum, const std::string& name) {
  MobTableRecord mob;
  mob.vnum = vnum;
  mob.name = name;
  mob.localeName = name + " (tr)";
  return mob;
}

std::vector<uint32_t> MobVnums(const CPythonNonPlayer& mobs, const std::vector<uint32_t>& candidates) {
  std::vector<uint32_t> found;
  for (uint32_t vnum : candidates)
    if (mobs.GetTable(vnum)) found.push_back(vnum);
  return found;
}

const unsigned int kNonPlayerOtherKey[4] = {5, 6, 7, 8};

TEST(NonPlayerTest, TableSizesAndRefusals) {
  const std::vector<MobImage> four = {MakeMobImage(Mob(101, "a")), MakeMobImage(Mob(102, "b")),
                                      MakeMobImage(Mob(103, "c")), MakeMobImage(Mob(104, "d"))};
  const std::vector<MobImage> three(four.begin(), four.begin() + 3);
  struct Case {
    const char* name;
    std::vector<MobImage> mobs;
    MobTableOptions options;
    bool loaded;
    std::string trace;
    std::vector<uint32_t> vnums;
  };
  auto with = [](auto change) {
    MobTableOptions options;
    change(options);
    return options;
  };
  const std::string invalid = "CPythonNonPlayer::LoadNonPlayerData: invalid size ";
  const Case kCases[] = {
      {"1020 bytes, 4 records of 255", four, {}, true, "", {101, 102, 103, 104}},
      {"1024 bytes, 4 records of 256",
       four,
       with([](auto& o) { o.recordSize = 256; }),
       true,
       "",
       {101, 102, 103, 104}},
      {"262 bytes", four, with([](auto& o) { o.recordSize = 262; }), true, "", {101, 102, 103, 104}},
      {"263 bytes", four, with([](auto& o) { o.recordSize = 263; }), true, "", {101, 102, 103, 104}},
      {"235 bytes", four, with([](auto& o) { o.recordSize = 235; }), true, "", {101, 102, 103, 104}},
      {"1000 bytes, 3 records",
       three,
       with([](auto& o) {
         o.recordSize = 333;
         o.extraBlockBytes = 1;
       }),
       false,
       invalid + "1000 check data format. structSize 333, structDiff 1",
       {}},
      {"a known size with a remainder",
       three,
       with([](auto& o) {
         o.recordSize = 256;
         o.extraBlockBytes = 2;
       }),
       true,
       "",
       {101, 102, 103}},
      {"an unknown size without a remainder: zero records",
       three,
       with([](auto& o) { o.recordSize = 200; }),
       true,
       "",
       {0}},
      {"count 0",
       four,
       with([](auto& o) { o.count = 0; }),
       false,
       invalid + "1020 check data format. structSize 0, structDiff 1020",
       {}},
      {"a count of four billion over an empty block",
       {},
       with([](auto& o) { o.count = 4000000000u; }),
       true,
       "",
       {0}},
      {"an unknown magic",
       four,
       with([](auto& o) { o.magic = "QMPX"; }),
       false,
       "CPythonNonPlayer::LoadNonPlayerData: invalid Mob proto type locale/tr/mob_proto",
       {}},
      {"a block under another key",
       four,
       with([](auto& o) { o.blockKey = kNonPlayerOtherKey; }),
       false,
       "LZObject: key incorrect",
       {}},
      {"a packed size past the end of the file",
       four,
       with([](auto& o) { o.packedSize = 1u << 30; }),
       false,
       "packed size 1073741824 past the end of the file",
       {}},
      {"a file cut inside its block",
       four,
       with([](auto& o) { o.truncateTo = 30; }),
       false,
       "past the end of the file (18 bytes)",
       {}},
      {"a file cut inside its header",
       four,
       with([](auto& o) { o.truncateTo = 9; }),
       false,
       "shorter than its header",
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GameTableWorld world;
    world.WriteMobTable("locale/tr/mob_proto", c.mobs, c.options);
    bool loaded = false;
    const std::string traces =
        Traced([&] { loaded = world.mobs().LoadNonPlayerData("locale/tr/mob_proto"); });
    EXPECT_EQ(loaded, c.loaded);
    const std::string opening =
        "CPythonNonPlayer::LoadNonPlayerData: locale/tr/mob_proto, sizeof(TMobTable)=255\n";
    EXPECT_EQ(traces.compare(0, opening.size(), opening), 0) << traces;
    if (c.trace.empty()) {
      EXPECT_EQ(traces, opening);
    } else {
      EXPECT_TRUE(Contains(traces, c.trace)) << traces;
    }
    EXPECT_EQ(MobVnums(world.mobs(), {0, 101, 102, 103, 104}), c.vnums);
  }
  GameTableWorld world;
  EXPECT_FALSE(world.mobs().LoadNonPlayerData("locale/tr/none"));
}

// Where each form keeps the fields the client reads: spelled out from the file format, not taken
// from the writer.
struct MobLayout {
  uint32_t size;
  size_t vnum, name, localeName, type, rank, level, goldMin, goldMax, exp, maxHp, regenCycle, regenPercent,
      def, aiFlag, raceFlag, immuneFlag, st, dx, damage1, damage2, resists, eventType, folder, damMultiply,
      color;
};
const MobLayout kMobLayouts[] = {
    {255, 0,  4,  29, 54, 55, 57, 59, 63,  67,  71,  75,  76,
     77,  79, 83, 87, 91, 92, 95, 99, 118, 138, 140, 205, 217},
    {235, 0,  4,  29, 54, 55, 57, 59, 63,  67,  71,  75,  76,
     77,  79, 83, 87, 91, 92, 95, 99, 118, 138, 140, 205, 217},
    {256, 0,  4,  29, 54, 55, 57, 59, 63,  67,  71,  75,  76,
     77,  79, 83, 87, 91, 92, 95, 99, 118, 139, 141, 206, 218},
    {262, 0,  4,  29, 54, 55, 57, 60,  64,  68,  72,  76,  77,
     78,  80, 84, 88, 92, 93, 96, 100, 119, 141, 143, 208, 220},
    {263, 0,  4,  29, 54, 55, 57, 60,  64,  68,  72,  76,  77,
     78,  80, 84, 88, 92, 93, 96, 100, 119, 141, 143, 208, 220},
};

TEST(NonPlayerTest, EachFormAtItsOffsets) {
  for (const MobLayout& l : kMobLayouts) {
    SCOPED_TRACE(l.size);
    std::vector<uint8_t> record(l.size, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&record[at], &v, 4); };
    auto putText = [&](size_t at, const char* text) { std::memcpy(&record[at], text, std::strlen(text)); };
    put32(l.vnum, 8001);
    putText(l.name, "Kurt");
    putText(l.localeName, "Vahsi Kurt");
    record[l.type] = 2;
    record[l.rank] = 3;
    record[l.level] = 45;
    put32(l.goldMin, 10);
    put32(l.goldMax, 20);
    put32(l.exp, 3000);
    put32(l.maxHp, 45000);
    record[l.regenCycle] = 7;
    record[l.regenPercent] = 9;
    record[l.def] = 0x34;
    record[l.def + 1] = 0x01;
    put32(l.aiFlag, 1);
    put32(l.raceFlag, 0x20);
    put32(l.immuneFlag, 0x40);
    record[l.st] = 61;
    record[l.dx] = 62;
    put32(l.damage1, 100);
    put32(l.damage2, 150);
    for (int i = 0; i < 11; ++i) record[l.resists + i] = static_cast<uint8_t>(i + 1);
    record[l.eventType] = 4;
    putText(l.folder, "kurt");
    const float multiply = 1.75f;
    std::memcpy(&record[l.damMultiply], &multiply, 4);
    put32(l.color, 0xFF102030);

    GameTableWorld world;
    world.WriteBytes("mob_proto", WriteMobTableBytes(record, 1, TableKeys_GetMobProtoKey()));
    ASSERT_TRUE(world.mobs().LoadNonPlayerData("mob_proto"));
    const CPythonNonPlayer& mobs = world.mobs();
    const CPythonNonPlayer::SMobTable_r255* table = mobs.GetTable(8001);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->szName, "Kurt");
    const char* name = nullptr;
    ASSERT_TRUE(mobs.GetName(8001, &name));
    EXPECT_STREQ(name, "Vahsi Kurt");
    EXPECT_STREQ(mobs.GetMonsterName(8001), "Vahsi Kurt");
    BYTE type = 0;
    ASSERT_TRUE(mobs.GetInstanceType(8001, &type));
    EXPECT_EQ(type, 2);
    EXPECT_TRUE(mobs.IsMonsterStone(8001));
    EXPECT_EQ(table->bRank, 3);
    EXPECT_EQ(mobs.GetMonsterLevel(8001), 45u);
    EXPECT_EQ(mobs.GetMobGoldMin(8001), 10u);
    EXPECT_EQ(mobs.GetMobGoldMax(8001), 20u);
    EXPECT_EQ(mobs.GetMonsterPrice1(8001), 10u);
    EXPECT_EQ(mobs.GetMonsterPrice2(8001), 20u);
    EXPECT_EQ(mobs.GetMonsterExp(8001), 3000u);
    EXPECT_EQ(mobs.GetMonsterMaxHP(8001), 45000u);
    EXPECT_EQ(mobs.GetMobRegenCycle(8001), 7);
    EXPECT_EQ(mobs.GetMobRegenPercent(8001), 9);
    EXPECT_EQ(WORD{table->wDef}, 0x134);
    EXPECT_TRUE(mobs.IsAggressive(8001));
    EXPECT_EQ(DWORD{table->dwRaceFlag}, 0x20u);
    EXPECT_EQ(DWORD{table->dwImmuneFlag}, 0x40u);
    EXPECT_EQ(mobs.GetMonsterST(8001), 61u);
    EXPECT_EQ(mobs.GetMonsterDX(8001), 62u);
    EXPECT_EQ(mobs.GetMonsterDamage1(8001), 100u);
    EXPECT_EQ(mobs.GetMonsterDamage2(8001), 150u);
    for (BYTE i = 0; i < 11; ++i) EXPECT_EQ(mobs.GetMobResist(8001, i), i + 1);
    EXPECT_EQ(mobs.GetMobResist(8001, 11), 0);
    EXPECT_EQ(mobs.GetMonsterResist(8001, 10), 11);
    EXPECT_EQ(mobs.GetEventType(8001), 4);
    EXPECT_STREQ(table->szFolder, "kurt");
    EXPECT_FLOAT_EQ(mobs.GetMonsterDamageMultiply(8001), 1.75f);
    EXPECT_EQ(mobs.GetMonsterColor(8001), 0xFF102030u);
  }
}

// The whole record, the bytes no code reads included, through every form: the current record is the
// image, but for the 235-byte form, which ends inside the item groups.
TEST(NonPlayerTest, EveryByteThroughEachForm) {
  MobTableRecord mob = Mob(9001, "Ejder");
  mob.folder = "ejder";
  const MobImage image = MakeMobImage(mob);
  for (uint32_t size : {235u, 255u, 256u, 262u, 263u}) {
    SCOPED_TRACE(size);
    MobImage expected = image;
    if (size == 235) {
      for (size_t i = 235; i < 250; ++i) expected[i] = 0;
      std::memcpy(&expected[250], &image[230], 4);
      expected[254] = image[234];
    }
    GameTableWorld world;
    MobTableOptions options;
    options.recordSize = size;
    world.WriteMobTable("mob_proto", {image}, options);
    ASSERT_TRUE(world.mobs().LoadNonPlayerData("mob_proto"));
    const CPythonNonPlayer::SMobTable_r255* table = world.mobs().GetTable(9001);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::memcmp(table, expected.data(), expected.size()), 0);
  }
}

TEST(NonPlayerTest, TextFieldsEndInsideTheirCapacity) {
  MobTableRecord mob = Mob(1, std::string(25, 'n'));
  mob.localeName = std::string(30, 'L');
  mob.folder = std::string(65, 'f');
  MobTableRecord cut = Mob(2, std::string("ab\0cd", 5));
  for (uint32_t size : {255u, 256u, 262u, 235u}) {
    SCOPED_TRACE(size);
    GameTableWorld world;
    MobTableOptions options;
    options.recordSize = size;
    world.WriteMobTable("mob_proto", {MakeMobImage(mob), MakeMobImage(cut)}, options);
    ASSERT_TRUE(world.mobs().LoadNonPlayerData("mob_proto"));
    const CPythonNonPlayer::SMobTable_r255* table = world.mobs().GetTable(1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(std::string(table->szName), std::string(24, 'n'));
    EXPECT_EQ(std::string(world.mobs().GetMonsterName(1)), std::string(24, 'L'));
    EXPECT_EQ(std::string(table->szFolder), std::string(64, 'f'));
    table = world.mobs().GetTable(2);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->szName, "ab");
    // Nothing of the text is left behind its end.
    EXPECT_EQ(table->szName[3], 0);
  }
}

TEST(NonPlayerTest, TheFirstRecordOfAVnumStays) {
  GameTableWorld world;
  MobTableRecord first = Mob(500, "Ilk");
  first.level = 10;
  MobTableRecord second = Mob(500, "Ikinci");
  second.level = 20;
  world.WriteMobTable("a", {MakeMobImage(first), MakeMobImage(second), MakeMobImage(Mob(501, "Diger"))});
  world.WriteMobTable("b", {MakeMobImage(Mob(500, "Yeni")), MakeMobImage(Mob(502, "Uc"))});
  ASSERT_TRUE(world.mobs().LoadNonPlayerData("a"));
  EXPECT_STREQ(world.mobs().GetMonsterName(500), "Ilk (tr)");
  EXPECT_EQ(world.mobs().GetMonsterLevel(500), 10u);
  // A second load adds the new vnums only; a failed one changes nothing.
  ASSERT_TRUE(world.mobs().LoadNonPlayerData("b"));
  MobTableOptions badMagic;
  badMagic.magic = "XXXX";
  world.WriteMobTable("c", {MakeMobImage(Mob(503, "Kotu"))}, badMagic);
  EXPECT_FALSE(world.mobs().LoadNonPlayerData("c"));
  EXPECT_STREQ(world.mobs().GetMonsterName(500), "Ilk (tr)");
  EXPECT_EQ(MobVnums(world.mobs(), {500, 501, 502, 503}), (std::vector<uint32_t>{500, 501, 502}));
}

TEST(NonPlayerTest, UnknownVnumsAnswerZero) {
  GameTableWorld world;
  const CPythonNonPlayer& mobs = world.mobs();
  const char* name = "untouched";
  EXPECT_FALSE(mobs.GetName(7, &name));
  EXPECT_STREQ(name, "untouched");
  EXPECT_STREQ(mobs.GetMonsterName(7), "");
  BYTE type = 9;
  EXPECT_FALSE(mobs.GetInstanceType(7, &type));
  EXPECT_EQ(type, 9);
  EXPECT_EQ(mobs.GetTable(7), nullptr);
  EXPECT_FALSE(mobs.IsMonsterStone(7));
  EXPECT_FALSE(mobs.IsAggressive(7));
  EXPECT_EQ(mobs.GetEventType(7), 0);
  EXPECT_EQ(mobs.GetMonsterLevel(7), 0u);
  EXPECT_EQ(mobs.GetMonsterColor(7), 0u);
  EXPECT_EQ(mobs.GetMonsterMaxHP(7), 0u);
  EXPECT_EQ(mobs.GetMonsterDamageMultiply(7), 0.0f);
  EXPECT_EQ(mobs.GetMobResist(7, 0), 0);
  EXPECT_EQ(mobs.GetMonsterPrice2(7), 0u);
}

TEST(NonPlayerTest, AnEmptyScaleLineIsInvalidButNotTheEndOfTheFile) {
  GameTableWorld world;
  const std::string file = "locale/common/mob_scale.txt";
  world.Write(file, "101\t1\t1\t1\r\n\r\n102\t2\t2\t2\r\n");
  const std::string traces = Traced([&] { EXPECT_TRUE(world.mobs().LoadMobScale(file.c_str())); });
  EXPECT_EQ(traces, "LoadMobScale: invalid line 1 (locale/common/mob_scale.txt).\n");
  EXPECT_EQ(world.mobs().GetScaleCount(), 2u);
}

TEST(NonPlayerTest, ScalesFromTheirTable) {
  GameTableWorld world;
  const std::string file = "locale/common/mob_scale.txt";
  world.Write(file, WriteTextTable({
                        MobScaleRow(101, "1.5", "2", "0.5"),  // line 0
                        TextRow{"102", "1.2", "1.2"},         // line 1: three fields
                        TextRow{"103", "2", "2", "2", "ignored", "too"},
                        MobScaleRow(101, "9", "9", "9"),       // the first scale of 101 stays
                        TextRow{"4294967296", "1", "1", "1"},  // line 4
                    }));
  const std::string traces = Traced([&] { EXPECT_TRUE(world.mobs().LoadMobScale(file.c_str())); });
  EXPECT_EQ(traces,
            "LoadMobScale: invalid line 1 (locale/common/mob_scale.txt).\n"
            "LoadMobScale: vnum out of range at line 4 (locale/common/mob_scale.txt).\n");
  struct Case {
    uint32_t vnum;
    float x, y, z;
  };
  const Case kCases[] = {{101, 1.5f, 2.0f, 0.5f},
                         {102, 1.0f, 1.0f, 1.0f},
                         {103, 2.0f, 2.0f, 2.0f},
                         {999, 1.0f, 1.0f, 1.0f},
                         {0, 1.0f, 1.0f, 1.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    float x = 0, y = 0, z = 0;
    EXPECT_TRUE(world.mobs().GetScale(c.vnum, x, y, z));
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
  }
  EXPECT_EQ(world.mobs().GetScaleCount(), 2u);
  EXPECT_FALSE(world.mobs().LoadMobScale("locale/common/none.txt"));

  // Destroy empties the monsters and keeps the scales.
  world.WriteMobTable("mob_proto", {MakeMobImage(Mob(101, "a"))});
  ASSERT_TRUE(world.mobs().LoadNonPlayerData("mob_proto"));
  world.mobs().Destroy();
  EXPECT_EQ(world.mobs().GetMonsterCount(), 0u);
  float x = 0, y = 0, z = 0;
  world.mobs().GetScale(101, x, y, z);
  EXPECT_EQ(x, 1.5f);
}

}  // namespace
}  // namespace nerim::test
