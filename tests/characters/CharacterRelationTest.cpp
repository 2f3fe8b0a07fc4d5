// Relations: the kind predicates, the pair sets and their order-free key, empires, name colours and
// the empire name mode, title grades, and the name tag's lines and life on the recording double.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CharacterTestBase.h"
#include "PythonSystem.h"
#include "TraceCount.h"

namespace nerim::test::characters {

namespace character_relation_test {

// The pair key worked out here: the low byte of the smaller, then its three other bytes and the
// larger's four, from least to most significant, each multiplied in and xored.
DWORD ExpectedKey(DWORD a, DWORD b) {
  // Sorting the pair first makes (a, b) and (b, a) give the same key. For 0x12345678 and
  // 0x9ABCDEF0, h starts at 0x78, then takes in 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC and 0x9A.
  const DWORD lo = a < b ? a : b, hi = a < b ? b : a;
  uint32_t h = lo & 0xFF;
  const uint8_t rest[7] = {uint8_t(lo >> 8), uint8_t(lo >> 16), uint8_t(lo >> 24), uint8_t(hi),
                           uint8_t(hi >> 8), uint8_t(hi >> 16), uint8_t(hi >> 24)};
  // The unsigned product wraps at 32 bits, which the key relies on. Multiplying before the xor
  // makes each byte's place count, so swapping the two steps would give other keys.
  for (uint8_t byte : rest) h = (h * 16777619u) ^ byte;
  return h;
}

}  // namespace character_relation_test

class CharacterRelationTest : public CharacterTest {
 protected:
  // Builds a player at (1000, 1000) and creates it through the fixture. The change callback runs
  // after the empire is set, so it can override any field. The result can be null, which is why
  // callers assert on it before use.
  CInstanceBase* NewPlayer(DWORD vid, DWORD empire = 1,
                           std::function<void(CInstanceBase::SCreateData&)> change = {}) {
    CInstanceBase::SCreateData data = CharacterWorld::Player(vid, 1000, 1000);
    data.m_dwEmpireID = empire;
    // The default callback is empty, and calling an empty std::function throws.
    if (change) change(data);
    return Create(data);
  }
};

// Checks the kind predicates in two ways: race numbers alone on an instance with no creation data,
// then the boss and buff NPC predicates on characters created in the world.
TEST_F(CharacterRelationTest, KindsByRace) {
  const struct {
    DWORD race;
    bool pet, mount, shops, flag, wall;
  } kCases[] = {{34001, true, false, false, false, false}, {56011, true, false, false, false, false},
                {58065, true, false, false, false, false}, {56230, false, true, false, false, false},
                {20290, false, true, false, false, false}, {56422, false, true, false, false, false},
                {30007, false, false, true, false, false}, {20036, false, false, false, true, false},
                {14204, false, false, false, false, true}, {101, false, false, false, false, false}};
  // One instance serves all rows, so a kind left over from the previous race would show up as a
  // wrong answer in the next row. It is made outside the world and therefore deleted by hand after
  // the loop.
  CInstanceBase* bare = CInstanceBase::New();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.race);
    bare->SetRace(c.race);  // the race is kept even when no data answers it
    EXPECT_EQ(bare->IsPet(), c.pet);
    EXPECT_EQ(bare->IsMount(), c.mount);
    EXPECT_EQ(bare->IsShops(), c.shops);
    EXPECT_EQ(bare->IsFlag(), c.flag);
    EXPECT_EQ(bare->IsGuildWall(), c.wall);
  }
  CInstanceBase::Delete(bare);

  CInstanceBase* boss = Create(CharacterWorld::Monster(1, kBossRace, 0, 0));
  CInstanceBase* monster = Create(CharacterWorld::Monster(2, kAggressiveRace, 0, 0));
  // A buff NPC here is a player's creation data with its type changed to NPC. IsBuffNPC takes a
  // VID, so it is asked about this helper (3), an ordinary monster (2) and a VID that nobody holds
  // (99).
  CInstanceBase::SCreateData buff = CharacterWorld::Player(3, 0, 0, 11);
  buff.m_bType = CActorInstance::TYPE_NPC;
  CInstanceBase* helper = Create(buff);
  ASSERT_NE(boss, nullptr);
  ASSERT_NE(monster, nullptr);
  ASSERT_NE(helper, nullptr);
  EXPECT_TRUE(boss->IsBoss());
  EXPECT_FALSE(monster->IsBoss());
  EXPECT_TRUE(CInstanceBase::IsBuffNPC(3));
  EXPECT_FALSE(CInstanceBase::IsBuffNPC(2));
  EXPECT_FALSE(CInstanceBase::IsBuffNPC(99));
}

TEST_F(CharacterRelationTest, PairKeysDoNotDependOnTheOrderAndEachSetIsItsOwn) {
  using character_relation_test::ExpectedKey;
  // The pairs cover a larger first value, a larger second value, two equal values, and the two
  // ends of the DWORD range.
  for (const auto& [a, b] :
       {std::pair<DWORD, DWORD>{7, 3}, {0x12345678, 0x9ABCDEF0}, {5, 5}, {0, 0xFFFFFFFF}}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(CInstanceBase::__GetPVPKey(a, b), ExpectedKey(a, b));
    EXPECT_EQ(CInstanceBase::__GetPVPKey(b, a), ExpectedKey(a, b));
  }
  // Inserted as (7, 3) and looked up as (3, 7). The GVG and DUEL lookups of the same pair must
  // fail, since the key is equal in all sets and only the set tells the relations apart.
  CInstanceBase::InsertPVPKey(7, 3);
  EXPECT_TRUE(CInstanceBase::__FindPVPKey(3, 7));
  EXPECT_FALSE(CInstanceBase::__FindGVGKey(3, 7));
  EXPECT_FALSE(CInstanceBase::__FindDUELKey(3, 7));
  CInstanceBase::InsertGVGKey(20, 10);
  CInstanceBase::InsertDUELKey(1, 2);
  EXPECT_TRUE(CInstanceBase::__FindGVGKey(10, 20));
  EXPECT_TRUE(CInstanceBase::__FindDUELKey(2, 1));
  CInstanceBase::RemovePVPKey(3, 7);
  EXPECT_FALSE(CInstanceBase::__FindPVPKey(7, 3));
  // In spite of its name, this empties the GVG and DUEL sets as well as the PVP one.
  CInstanceBase::ClearPVPKeySystem();
  EXPECT_FALSE(CInstanceBase::__FindGVGKey(10, 20));
  EXPECT_FALSE(CInstanceBase::__FindDUELKey(1, 2));
}

// Fills each set to its bound, checks that further pairs are refused with one trace, and then
// checks that removing a pair or clearing the sets opens them again.
TEST_F(CharacterRelationTest, EachPairSetIsBoundedAndTracesItsFirstRefusal) {
  constexpr size_t kMax = CInstanceBase::kMaxPairKeys;
  const auto refusals = [](const std::string& log) { return nerim::test::CountOf(log, "new ones are refused"); };
  // Name is spliced into the expected trace text, so it must match the middle of the Insert...Key
  // function's name. Keys refers to the live set, which lets the loops watch its real size.
  struct Case {
    const char* name;
    std::set<DWORD>& keys;
    void (*insert)(DWORD, DWORD);
    bool (*find)(DWORD, DWORD);
  };
  const Case kCases[] = {
      {"PVP", g_kSet_dwPVPKey, &CInstanceBase::InsertPVPKey, &CInstanceBase::__FindPVPKey},
      {"PVPReady", g_kSet_dwPVPReadyKey, &CInstanceBase::InsertPVPReadyKey, &CInstanceBase::__FindPVPReadyKey},
      {"GVG", g_kSet_dwGVGKey, &CInstanceBase::InsertGVGKey, &CInstanceBase::__FindGVGKey},
      {"DUEL", g_kSet_dwDUELKey, &CInstanceBase::InsertDUELKey, &CInstanceBase::__FindDUELKey},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing also rearms the trace of the first refusal, and it drops the (7, 8) pairs that the
    // previous round put into the other sets.
    CInstanceBase::ClearPVPKeySystem();
    // Pairs (1, b) up to the bound (two pairs may share a key: the set's size counts).
    DWORD b = 2;
    EXPECT_EQ(refusals(Traced([&] {
                for (; c.keys.size() < kMax; ++b) c.insert(1, b);
              })),
              0u);
    while (c.find(1, b)) ++b;
    // By now b is a value whose key is not held, because a colliding pair would count as present
    // and would not be refused. The arguments are swapped, (b, 1) instead of (1, b), so the bound
    // is also tried with the other order.
    const std::string log = Traced([&] {
      for (DWORD extra = 0; extra < 20; ++extra) c.insert(b + extra, 1);
    });
    // Up to twenty refusals leave a single trace, so a full set cannot flood the log.
    EXPECT_EQ(refusals(log), 1u) << log;
    // The number is written out, so changing kMaxPairKeys means changing this text too.
    EXPECT_TRUE(Contains(log, std::string("Insert") + c.name + "Key - 16384 pairs held")) << log;
    EXPECT_FALSE(c.find(1, b));
    EXPECT_EQ(c.keys.size(), kMax);
    // A held pair is taken again without a trace; another set still takes its pairs.
    EXPECT_EQ(refusals(Traced([&] { c.insert(3, 1); })), 0u);
    EXPECT_TRUE(c.find(1, 3));
    for (const Case& other : kCases) {
      if (&other == &c) continue;
      other.insert(7, 8);
      EXPECT_TRUE(other.find(8, 7)) << other.name;
    }
  }
  // A PVP pair that ends makes room; leaving the game empties every set and traces anew.
  CInstanceBase::ClearPVPKeySystem();
  DWORD b = 2;
  for (; g_kSet_dwPVPKey.size() < kMax; ++b) CInstanceBase::InsertPVPKey(1, b);
  // (1, 2) was the first pair inserted. Taking it out leaves kMax - 1 keys, so exactly one new key
  // fits.
  CInstanceBase::RemovePVPKey(1, 2);
  while (CInstanceBase::__FindPVPKey(1, b)) ++b;
  CInstanceBase::InsertPVPKey(1, b);
  EXPECT_TRUE(CInstanceBase::__FindPVPKey(1, b));
  CInstanceBase::ClearPVPKeySystem();
  EXPECT_TRUE(g_kSet_dwPVPKey.empty());
  for (b = 2; g_kSet_dwPVPKey.size() < kMax; ++b) CInstanceBase::InsertPVPKey(1, b);
  while (CInstanceBase::__FindPVPKey(1, b)) ++b;
  // The clear before this refill reset the trace mark, so the first refusal is reported again
  // rather than staying silent.
  EXPECT_EQ(refusals(Traced([&] { CInstanceBase::InsertPVPKey(1, b); })), 1u);
  // The sets are global and outlive the instances, so the full one is emptied before the test
  // ends.
  CInstanceBase::ClearPVPKeySystem();
}

TEST_F(CharacterRelationTest, TheEmpireNameModeCopiesItsEntries) {
  // The red value is ten times the index, so a colour read back tells which entry it was copied
  // from: 140 / 255 means entry 14. The highest, 200, still fits in a byte.
  for (UINT index = 7; index <= 20; ++index) CInstanceBase::RegisterNameColor(index, index * 10, 0, 0);
  CInstanceBase::SetEmpireNameMode(false);
  // Source entry for each of entries 0 to 5 with the mode off. Entries 2 to 5 all copy 9, so the
  // three empires look alike.
  const UINT kOff[6] = {7, 8, 9, 9, 9, 9};
  for (UINT entry = 0; entry < 6; ++entry)
    EXPECT_FLOAT_EQ(CInstanceBase::GetIndexedNameColor(entry).r, kOff[entry] * 10 / 255.0f) << entry;
  CInstanceBase::SetEmpireNameMode(true);
  // With the mode on, entries 3, 4 and 5 get colours of their own from 17, 18 and 19, while entry
  // 2 still copies 9. Entry 4, for example, reads 180 / 255.
  const UINT kOn[6] = {14, 15, 9, 17, 18, 19};
  for (UINT entry = 0; entry < 6; ++entry)
    EXPECT_FLOAT_EQ(CInstanceBase::GetIndexedNameColor(entry).r, kOn[entry] * 10 / 255.0f) << entry;
  CInstanceBase::SetEmpireNameMode(false);
  // A player of empire 3 shows entry 5, which now holds the normal players' colour.
  CInstanceBase* player = NewPlayer(1, 3);
  ASSERT_NE(player, nullptr);
  // A player's empire colour sits at 2 plus the empire, so empire 3 gives 5. The index does not
  // depend on the mode; the mode changes what the entry holds.
  EXPECT_EQ(player->GetNameColorIndex(), 5u);
  EXPECT_FLOAT_EQ(player->GetNameColor().r, 90 / 255.0f);
  // Outside the tables: white.
  EXPECT_FALSE(CInstanceBase::RegisterNameColor(41, 1, 2, 3));
  // A refused index can still be read and answers white, so callers may look up any index without
  // checking it first.
  EXPECT_FLOAT_EQ(CInstanceBase::GetIndexedNameColor(41).g, 1.0f);
  EXPECT_FALSE(CInstanceBase::RegisterTitleColor(20, 1, 2, 3));
  EXPECT_FLOAT_EQ(CInstanceBase::GetTitleColor(20).b, 1.0f);
}

// Each case gives the other character one reason for a colour, or two that compete, and the
// expected index shows which reason wins.
TEST_F(CharacterRelationTest, TheNameColourIndexInItsOrder) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  ASSERT_NE(main, nullptr);
  // Make and setUp are stored as functions so that each runs in its own round, after the previous
  // case's character and relations are gone.
  struct Case {
    const char* name;
    std::function<CInstanceBase*()> make;
    std::function<void(CInstanceBase&)> setUp;
    UINT index;
  };
  DWORD vid = 10;
  // The returned lambda outlives this call, so it copies empire, flags and guild. It keeps vid by
  // reference, which gives each created character a fresh VID.
  auto player = [&](DWORD empire, DWORD flags = 0, DWORD guild = 0) {
    return [&, empire, flags, guild] {
      return NewPlayer(vid++, empire, [&](CInstanceBase::SCreateData& d) {
        d.m_dwStateFlags = flags;
        d.m_dwGuildID = guild;
      });
    };
  };
  auto none = [](CInstanceBase&) {};
  auto withMain = [main](std::function<void(CInstanceBase & main, CInstanceBase & other)> f) {
    return [main, f](CInstanceBase& other) { f(*main, other); };
  };
  const Case kCases[] = {
      {"a buff NPC",
       [&] {
         CInstanceBase::SCreateData d = CharacterWorld::Player(vid++, 0, 0, 10);
         d.m_bType = CActorInstance::TYPE_NPC;
         return Create(d);
       },
       none, 1},
      {"a killer", player(1, CInstanceBase::STATE_FLAG_KILLER), none, 22},
      {"a killer in the party", player(1, CInstanceBase::STATE_FLAG_KILLER | CInstanceBase::STATE_FLAG_PARTY),
       none, 22},
      {"a party member", player(1, CInstanceBase::STATE_FLAG_PARTY), none, 24},
      {"another empire", player(2), none, 23},
      {"a PVP pair with the main character", player(1), withMain([](CInstanceBase& m, CInstanceBase& o) {
         // The other player has empire 1, which alone gives 3 in the same empire case below, so
         // the 23 can come only from the pair.
         CInstanceBase::InsertPVPKey(m.GetVirtualID(), o.GetVirtualID());
       }),
       23},
      {"guilds at war", player(1, 0, 7), withMain([](CInstanceBase& m, CInstanceBase&) {
         // Being in different guilds is not enough on its own: the war is the GVG key for 7 and 8,
         // the guilds of the two characters.
         m.ChangeGuild(8);
         CInstanceBase::InsertGVGKey(7, 8);
       }),
       23},
      {"the main character in a duel with it", player(2), withMain([](CInstanceBase& m, CInstanceBase& o) {
         // Duel mode 2 needs the DUEL pair as well. The next two cases leave the pair out, and a
         // player of empire 2 then shows its empire colour, 4, instead of the hostile 23.
         m.SetDuelMode(2);
         CInstanceBase::InsertDUELKey(m.GetVirtualID(), o.GetVirtualID());
       }),
       23},
      {"the main character in a duel with another", player(2),
       withMain([](CInstanceBase& m, CInstanceBase&) { m.SetDuelMode(2); }), 4},
      {"the main character in duel mode 1", player(2),
       withMain([](CInstanceBase& m, CInstanceBase&) { m.SetDuelMode(1); }), 4},
      {"the same empire", player(1), none, 3},
      {"an NPC",
       [&] {
         CInstanceBase::SCreateData d = CharacterWorld::Monster(vid++, kMonsterRace, 0, 0);
         d.m_bType = CActorInstance::TYPE_NPC;
         return Create(d);
       },
       none, 1},
      {"a monster", [&] { return Create(CharacterWorld::Monster(vid++, kMonsterRace, 0, 0)); }, none, 0},
      {"a stone: white", [&] { return Create(CharacterWorld::Stone(vid++, 0, 0)); }, none, 0xFFFFFFFFu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* other = c.make();
    ASSERT_NE(other, nullptr);
    c.setUp(*other);
    EXPECT_EQ(other->GetNameColorIndex(), c.index);
    // The main character lives through all the cases, so its pairs, duel mode and guild are reset
    // here. Anything left over could decide the next case's index.
    world().Delete(other);
    CInstanceBase::ClearPVPKeySystem();
    main->SetDuelMode(0);
    main->ChangeGuild(0);
  }
  // An observer sees every player in the plain colour.
  world().player().observer = true;
  // The killer flag would give 22 and the foreign empire 23. Observing overrides both and yields
  // 2.
  CInstanceBase* killer = NewPlayer(
      99, 2, [](CInstanceBase::SCreateData& d) { d.m_dwStateFlags = CInstanceBase::STATE_FLAG_KILLER; });
  ASSERT_NE(killer, nullptr);
  EXPECT_EQ(killer->GetNameColorIndex(), 2u);
}

TEST_F(CharacterRelationTest, TitleGradesFromAlignmentAndFromTitlePoints) {
  // Title 20 means no title. Alignment grades run from 0 at 12000 to 8 at -12000, with 0 itself in
  // grade 4 but without a title. At level 90 and above title points can take over: 2500 points
  // give 14 and 80000 give 9, while at level 89 the same 80000 count for nothing.
  const struct {
    int alignment;
    DWORD level;
    int32_t points;
    UINT title;
    UINT alignmentGrade;
  } kCases[] = {
      {12000, 1, 0, 0, 0},  {11999, 1, 0, 1, 1},   {4000, 1, 0, 2, 2},       {999, 1, 0, 4, 4},
      {0, 1, 0, 20, 4},     {-1, 1, 0, 5, 5},      {-3999, 1, 0, 5, 5},      {-4000, 1, 0, 6, 6},
      {-12000, 1, 0, 8, 8}, {0, 95, 2499, 20, 4},  {1, 95, 2499, 15, 4},     {0, 95, 2500, 14, 4},
      {0, 95, 80000, 9, 4}, {0, 89, 80000, 20, 4}, {-500, 90, 35000, 11, 5},
  };
  DWORD vid = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.alignment) + " level " + std::to_string(c.level) + " points " +
                 std::to_string(c.points));
    // Title points travel in slot 4 of the battle info. In the last row, -500 alignment with 35000
    // points at level 90 shows title 11, yet the alignment grade stays 5, so the two getters must
    // be kept apart.
    CInstanceBase* player = NewPlayer(vid++, 1, [&](CInstanceBase::SCreateData& d) {
      d.m_sAlignment = c.alignment;
      d.m_dwLevel = c.level;
      d.m_alBattleInfo[4] = c.points;
    });
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetNameplateTitleGrade(), c.title);
    EXPECT_EQ(player->GetAlignmentGrade(), c.alignmentGrade);
    world().Delete(player);
  }
  CInstanceBase* monster = Create(CharacterWorld::Monster(100, kMonsterRace, 0, 0));
  ASSERT_NE(monster, nullptr);
  EXPECT_EQ(monster->GetNameplateTitleGrade(), 20u);
}

TEST_F(CharacterRelationTest, TheNameTagsLinesAndLife) {
  // Grade 6 is the one the players below reach with their alignment of -4000.
  CInstanceBase::RegisterTitleName(6, "Cruel");
  CInstanceBase::RegisterTitleColor(6, 255, 0, 0);
  world().system().SetShowCountryFlag(true);
  // The case of the country code carries the phone marker: "TR" and "Br" set it, "tr" does not,
  // and the flag name is lower case either way. An affect of 99 stands for none, while the two
  // real ones replace the level text.
  const struct {
    const char* country;
    bool phone;
    const char* flag;
    UINT affect;
    const char* level;
  } kCases[] = {{"TR", true, "tr", 99, "Lv 10"},
                {"tr", false, "tr", 99, "Lv 10"},
                {"Br", true, "br", CInstanceBase::AFFECT_TOLV, "[Admin]"},
                {"", false, "", CInstanceBase::AFFECT_KING, "[IMP]"}};
  DWORD vid = 1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.country);
    CInstanceBase* player = NewPlayer(vid, 1, [&](CInstanceBase::SCreateData& d) {
      d.m_stCountryFlag = c.country;
      d.m_dwLevel = 10;
      d.m_sAlignment = -4000;
      d.m_dwGuildID = 3;
      // Keeps the 99 of the plain rows from being set as an affect.
      if (c.affect < 64) d.m_kAffectFlags.Set(c.affect, true);
    });
    ASSERT_NE(player, nullptr);
    const TextTailDouble::Tag& tag = world().tails().tags.at(vid);
    EXPECT_EQ(tag.guild, 3u);
    EXPECT_FLOAT_EQ(tag.height, 10.0f);
    EXPECT_EQ(tag.phone, c.phone);
    EXPECT_EQ(tag.flag, c.flag);
    EXPECT_EQ(tag.level, c.level);
    EXPECT_FLOAT_EQ(tag.levelColour.r, 152.0f / 255.0f);
    EXPECT_FLOAT_EQ(tag.levelColour.b, 51.0f / 255.0f);
    EXPECT_EQ(tag.title, "Cruel");
    EXPECT_FLOAT_EQ(tag.titleColour.r, 1.0f);
    ++vid;
  }
  // Without the setting the flag goes; the phone marker stays.
  world().system().SetShowCountryFlag(false);
  // The marker is still read from the capitals of "TR" when the flag itself is left out.
  CInstanceBase* noFlag = NewPlayer(50, 1, [](CInstanceBase::SCreateData& d) { d.m_stCountryFlag = "TR"; });
  ASSERT_NE(noFlag, nullptr);
  EXPECT_EQ(world().tails().tags.at(50).flag, "");
  EXPECT_TRUE(world().tails().tags.at(50).phone);

  // A second attach is refused; the guild's change registers it again; the fade-out removes it.
  const std::string traces = Traced([&] { noFlag->AttachTextTail(); });
  EXPECT_TRUE(Contains(traces, "CInstanceBase::AttachTextTail - VID [50] ALREADY EXIST")) << traces;
  // Drops the calls recorded so far, so that the first entry read below comes from the guild
  // change.
  world().tails().TakeCalls();
  noFlag->ChangeGuild(9);
  const std::vector<std::string> calls = world().tails().TakeCalls();
  // Further calls may follow the first two, so the count is a lower bound. It is an assert because
  // both entries are indexed next.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "Delete(50)");
  // The arguments are the VID, the new guild and the tag's height of 10. The old tag has to be
  // deleted first, since a second attach on a held VID is refused.
  EXPECT_EQ(calls[1], "Register(50, 9, 10)");
  // The tag goes as soon as the fade-out begins, not when it ends, and the player is told of the
  // deletion at the same point.
  noFlag->DeleteBlendOut();
  EXPECT_FALSE(world().tails().Has(50));
  const std::vector<std::string> player = world().player().TakeCalls();
  EXPECT_NE(std::find(player.begin(), player.end(), "NotifyDeletingCharacterInstance(50)"), player.end());
  // The others lose theirs when they go.
  world().Delete(world().manager().instances.at(1));
  EXPECT_FALSE(world().tails().Has(1));
}

// A model the manager does not list (a window's preview) neither takes a tag nor deletes one, even
// on the VID of a character in the world.
TEST_F(CharacterRelationTest, AModelOutsideTheManagerHasNoTag) {
  CInstanceBase* player = NewPlayer(7);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(world().tails().Has(7));
  world().tails().TakeCalls();
  // VID 0 stands for a model with no character behind it; 7 is shared with the player created
  // above.
  for (DWORD vid : {0u, 7u}) {
    SCOPED_TRACE(vid);
    // New and Create are called directly instead of through the world, so the manager does not
    // list this instance.
    CInstanceBase* model = CInstanceBase::New();
    ASSERT_TRUE(model->Create(CharacterWorld::Player(vid, 0, 0)));
    EXPECT_FALSE(model->IsTextTailAttached());
    CInstanceBase::Delete(model);
    // Checked after the delete, so it covers the model's whole life. A removal by VID alone would
    // have taken the living player's tag with it.
    EXPECT_EQ(world().tails().TakeCalls(), std::vector<std::string>{});
    EXPECT_TRUE(world().tails().Has(7));
  }
  EXPECT_TRUE(player->IsTextTailAttached());
}

TEST_F(CharacterRelationTest, RefreshingTheTagGivesItsColourAndTitle) {
  // Red equals the index, so the tag's colour reveals which entry was used. Indexes 0 to 40 are
  // the whole table, as 41 is refused.
  for (UINT index = 0; index < 41; ++index) CInstanceBase::RegisterNameColor(index, index, 0, 0);
  CInstanceBase* player = NewPlayer(1, 2);
  ASSERT_NE(player, nullptr);
  EXPECT_FLOAT_EQ(world().tails().tags.at(1).colour.r, 4 / 255.0f);
  EXPECT_EQ(world().tails().tags.at(1).title, "");
  // A killer's colour comes with the flag.
  player->SetStateFlags(CInstanceBase::STATE_FLAG_KILLER);
  EXPECT_FLOAT_EQ(world().tails().tags.at(1).colour.r, 22 / 255.0f);
  // A title without a name leaves the line as it was; with one, it shows.
  player->SetAlignment(-13000);
  // -13000 lies beyond -12000 and so gives grade 8, for which no name is registered yet.
  EXPECT_EQ(world().tails().tags.at(1).title, "");
  CInstanceBase::RegisterTitleName(8, "Dark");
  player->RefreshTextTailTitle();
  EXPECT_EQ(world().tails().tags.at(1).title, "Dark");
  // Alignment 0 has no title, so the line must be emptied rather than keep "Dark".
  player->SetAlignment(0);
  EXPECT_EQ(world().tails().tags.at(1).title, "");
  player->SetLevel(33);
  EXPECT_EQ(world().tails().tags.at(1).level, "Lv 33");
}

TEST_F(CharacterRelationTest, MonsterInformationFollowsItsSettings) {
  // Both settings are off before creation, so the monster starts with the plain name from its
  // creation data.
  world().system().SetShowMobAIFlagFlag(0);
  world().system().SetShowMobLevelFlag(0);
  CInstanceBase* monster = Create(CharacterWorld::Monster(1, kAggressiveRace, 0, 0));
  ASSERT_NE(monster, nullptr);
  EXPECT_EQ(monster->GetNameString(), std::string("monster1"));
  world().system().SetShowMobAIFlagFlag(1);
  monster->MobInfoAiFlagRefresh();
  // The refresh rebuilds the name as "Boar" and adds a star for the aggressive race. Switching the
  // setting off again drops the star but does not bring "monster1" back.
  EXPECT_EQ(monster->GetNameString(), std::string("Boar*"));
  world().system().SetShowMobAIFlagFlag(0);
  monster->MobInfoAiFlagRefresh();
  EXPECT_EQ(monster->GetNameString(), std::string("Boar"));
  EXPECT_TRUE(world().tails().Has(1));

  world().system().SetShowMobLevelFlag(1);
  monster->MobInfoLevelRefresh();
  EXPECT_EQ(monster->GetLevel(), 7u);
  EXPECT_EQ(world().tails().tags.at(1).level, "Lv 7");
  world().system().SetShowMobLevelFlag(0);
  monster->MobInfoLevelRefresh();
  // Hiding the level sets the instance's own level to 0, not just the tag's text, so GetLevel
  // cannot be relied on for a monster while the setting is off.
  EXPECT_EQ(monster->GetLevel(), 0u);
  EXPECT_EQ(world().tails().tags.at(1).level, "");
}

// Empires 1 and 2 differ, but a player without an empire (0) and a pet both count as the same
// empire.
TEST_F(CharacterRelationTest, SameEmpireRules) {
  CInstanceBase* a = NewPlayer(1, 1);
  CInstanceBase* b = NewPlayer(2, 2);
  CInstanceBase* none = NewPlayer(3, 0);
  CInstanceBase* pet = Create(CharacterWorld::Monster(4, kPetRace, 0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(none, nullptr);
  ASSERT_NE(pet, nullptr);
  EXPECT_FALSE(a->IsSameEmpire(*b));
  EXPECT_TRUE(a->IsSameEmpire(*none));
  EXPECT_TRUE(a->IsSameEmpire(*pet));
  // This affect on the other character makes it count as the same empire although its empire is
  // still 2.
  b->SCRIPT_SetAffect(CInstanceBase::AFFECT_TOLV, true);
  EXPECT_TRUE(a->IsSameEmpire(*b));
}

// ---- the map's names

class CharacterInsigniaMapTest : public CharacterMapTest {
 protected:
  // The map's name is what this fixture changes, and the map predicates answer by it.
  world::MapBuilder Map() override { return SmallCharacterMap({}, {}, "mapa_zoduvuda_insignias"); }
};

TEST_F(CharacterInsigniaMapTest, EveryPlayerIsHostileOnTheInsigniaMapAndNoEmpireMarkShows) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  CInstanceBase::SCreateData data = CharacterWorld::Player(2, 1100, 1000);
  data.m_dwEmpireID = 2;
  data.m_dwStateFlags = CInstanceBase::STATE_FLAG_PARTY;
  CInstanceBase* other = Create(data);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(CInstanceBase::IsWarInsigniaMap());
  EXPECT_TRUE(CInstanceBase::IsMapaGuerras());
  EXPECT_FALSE(CInstanceBase::IsChampionsLeague());
  // The party flag gives 24 on an ordinary map; here the map's rule comes first and even a party
  // member is hostile.
  EXPECT_EQ(other->GetNameColorIndex(), 23u);
  // The empire mark's effect is numbered EFFECT_EMPIRE plus the empire, so this looks for the mark
  // of empire 2.
  EXPECT_EQ(other->GetEffectContainer().count(CInstanceBase::EFFECT_EMPIRE + 2), 0u);
}

class CharacterLeagueMapTest : public CharacterMapTest {
 protected:
  world::MapBuilder Map() override { return SmallCharacterMap({}, {}, "guild_war_map1"); }
};

TEST_F(CharacterLeagueMapTest, OnALeagueMapThePartyShowsItsColourAndTheRestAreHostile) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 1000, 1000));
  CInstanceBase* friendPlayer = Create(CharacterWorld::Player(2, 1100, 1000));
  CInstanceBase* foe = Create(CharacterWorld::Player(3, 1200, 1000));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(friendPlayer, nullptr);
  ASSERT_NE(foe, nullptr);
  // Set after both players exist and without any party state flag, so the colour index must
  // consult the player's party list when asked. The two differ only in VID and position, which
  // leaves the list to decide between 24 and 23.
  world().player().party = {2};
  EXPECT_TRUE(CInstanceBase::IsChampionsLeague());
  EXPECT_EQ(friendPlayer->GetNameColorIndex(), 24u);
  EXPECT_EQ(foe->GetNameColorIndex(), 23u);
}

}  // namespace nerim::test::characters
