// What the actor packets take from the game tables: the weapon power of the main character from the
// item table (a weapon, a weapon costume over the real weapon, anything else), and monster names
// from the monster table for monsters and NPCs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ItemManager.h"
#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetGameStreamTest.h"
#include "NetScripts.h"
#include "PythonNonPlayer.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// Checks the values that actor packets do not carry but that the client looks up: weapon power by
// item number and names by race. The fixture builds an item table and a monster table beside the
// stream. One test sends updates of the main character through a whole frame and reads the call
// made to the player double. The other loads a monster table from disk and calls the actor
// decoders directly. Both tables must exist before a packet is handled, so they are made in SetUp.
ActorRecord TableActor(uint32_t vid, uint8_t type, uint32_t race, const std::string& name = "") {
  ActorRecord a;
  a.vid = vid;
  a.type = type;
  a.race = race;
  a.name = name;
  return a;
}

class NetGameTablesTest : public GameStreamTest<NetGameTablesTest> {
 protected:
  void SetUp() override {
    GameStreamTest::SetUp();
    stream_->GamePhase();
    TakeCalls();
    // Made only when the program has none yet. Otherwise the pointer stays null, and the reset in
    // TearDown then leaves the existing object alone.
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    items_ = std::make_unique<CItemManager>();
    mobs_ = std::make_unique<CPythonNonPlayer>();
  }
  void TearDown() override {
    // Released in the reverse order of their creation, so the tables go before the pack manager
    // and the LZO object, and the stream goes last with the base.
    mobs_.reset();
    items_.reset();
    packs_.reset();
    lzo_.reset();
    GameStreamTest::TearDown();
  }

  // An item of the table with its values 1 to 5.
  void AddItem(DWORD vnum, BYTE type, BYTE subType, int firstValue) {
    CItemData::SItemTable_r156 table{};
    table.dwVnum = vnum;
    table.bType = type;
    table.bSubType = subType;
    // Fills indexes 1 to 5 and leaves index 0 at zero. A first value of 10 gives 11, 12, 13, 14,
    // 15, so each number in an expected call points back to one index.
    for (int i = 1; i <= 5; ++i) table.alValues[i] = firstValue + i;
    items_->MakeItemData(vnum)->SetItemTableData(&table);
  }

  // Feeds packets and runs the dispatcher of one frame.
  void Handle(const std::vector<Bytes>& packets) {
    for (const Bytes& p : packets) stream_->Feed(p);
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
  }

  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<CPythonNonPlayer> mobs_;
};

// Three cases lead to power: a weapon gives its own values, a weapon costume gives those of the
// item in cell 229, and the rest give zeros. Several zero rows still keep weapon 1020 in the cell,
// which shows that the cell counts only under a weapon costume.
TEST_F(NetGameTablesTest, TheWeaponPowerComesFromTheItemTable) {
  AddItem(1010, CItemData::ITEM_TYPE_WEAPON, 0, 10);    // values 11 to 15
  AddItem(1020, CItemData::ITEM_TYPE_WEAPON, 2, 20);    // values 21 to 25
  AddItem(41001, CItemData::ITEM_TYPE_COSTUME, 4, 90);  // a weapon costume
  AddItem(41002, CItemData::ITEM_TYPE_COSTUME, 3, 90);  // another costume
  AddItem(11200, CItemData::ITEM_TYPE_ARMOR, 0, 30);
  struct Case {
    const char* name;
    uint32_t weaponPart;
    DWORD weaponCell;  // the item in inventory cell 229 (0: none)
    std::string power;
  };
  // SetWeaponPower takes values 3, 4, 1, 2, 5.
  const Case kCases[] = {
      {"a weapon", 1010, 0, "SetWeaponPower(13, 14, 11, 12, 15)"},
      {"a weapon costume over the weapon in cell 229", 41001, 1020, "SetWeaponPower(23, 24, 21, 22, 25)"},
      {"a weapon costume without a weapon", 41001, 0, "SetWeaponPower(0, 0, 0, 0, 0)"},
      {"a weapon costume over an unknown item", 41001, 5555, "SetWeaponPower(0, 0, 0, 0, 0)"},
      {"another costume", 41002, 1020, "SetWeaponPower(0, 0, 0, 0, 0)"},
      {"an armour", 11200, 0, "SetWeaponPower(0, 0, 0, 0, 0)"},
      {"an unknown item", 9999, 1020, "SetWeaponPower(0, 0, 0, 0, 0)"},
      {"no weapon", 0, 1020, "SetWeaponPower(0, 0, 0, 0, 0)"},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new double for each row, so an item put in the cell by one row is not found by the next.
    RecordingPlayer player;
    player.mainVID = 100;
    if (c.weaponCell) player.items[{INVENTORY, c_Equipment_Weapon}] = c.weaponCell;
    // The update carries the weapon part (an add has none).
    ActorRecord main = TableActor(100, 0, 3);
    main.parts[1] = c.weaponPart;
    Handle({packet::CharacterUpdate(main)});
    // Compares the whole list, so a second call to the player would fail as well as a wrong value.
    EXPECT_EQ(player.TakeCalls(), (Strings{c.power}));
  }
  const std::string traces = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Contains(traces, " CItemManager::GetItemDataPointer - FIND ERROR [9999]")) << traces;
}

// A monster takes its name from the table at once. An NPC takes it when its own name is empty or
// holds the placeholder, and a player does not take it at all, even if the table knows the race.
TEST_F(NetGameTablesTest, MonstersAndNpcsTakeTheMonsterTableName) {
  TempDir dir;
  // The table is loaded by a relative name, so the working directory must be the one the file is
  // written to.
  ScopedCwd cwd(dir.path());
  MobTableRecord wolf;
  wolf.vnum = 101;
  wolf.localeName = "Kurt";
  const std::vector<uint8_t> table = WriteMobTable({MakeMobImage(wolf)}, TableKeys_GetMobProtoKey());
  dir.write("mob_proto", std::string(table.begin(), table.end()));
  testing::internal::CaptureStderr();
  ASSERT_TRUE(mobs_->LoadNonPlayerData("mob_proto"));
  testing::internal::GetCapturedStderr();

  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    std::string shownName;
  };
  // Only the first placeholder is replaced, wherever it stands in the name. When the table lacks
  // the race, the text stays as sent: the monster remains nameless and the NPC keeps its
  // placeholder.
  const Case kCases[] = {
      {"a monster the table knows", {packet::CharacterAdd(TableActor(5, 0, 101))}, "Kurt"},
      {"a monster it does not know", {packet::CharacterAdd(TableActor(5, 0, 102))}, ""},
      {"an NPC's placeholder, its first one",
       {packet::CharacterAdd(TableActor(6, 1, 101)),
        packet::CharacterAdditionalInfo(TableActor(6, 1, 101, "@NPCNAME@ ve @NPCNAME@"))},
       "Kurt ve @NPCNAME@"},
      {"an NPC's placeholder after other words",
       {packet::CharacterAdd(TableActor(6, 1, 101)),
        packet::CharacterAdditionalInfo(TableActor(6, 1, 101, "Usta @NPCNAME@"))},
       "Usta Kurt"},
      {"an NPC without a name",
       {packet::CharacterAdd(TableActor(6, 1, 101)),
        packet::CharacterAdditionalInfo(TableActor(6, 1, 101, ""))},
       "Kurt"},
      {"an NPC with a name of its own",
       {packet::CharacterAdd(TableActor(6, 1, 101)),
        packet::CharacterAdditionalInfo(TableActor(6, 1, 101, "Ayse"))},
       "Ayse"},
      {"an NPC the table does not know",
       {packet::CharacterAdd(TableActor(6, 1, 102)),
        packet::CharacterAdditionalInfo(TableActor(6, 1, 102, "@NPCNAME@"))},
       "@NPCNAME@"},
      {"a player of a race the table knows",
       {packet::CharacterAdd(TableActor(7, 6, 101)),
        packet::CharacterAdditionalInfo(TableActor(7, 6, 101, ""))},
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SNetworkActorData actor;
    bool shown = false;
    for (const Bytes& p : c.packets) {
      stream_->Feed(p);
      BYTE header = 0;
      ASSERT_TRUE(stream_->Frame(&header));
      // The rows use two kinds of packet, so a header other than 1 is taken to be the additional
      // information.
      const bool ok = header == 1 ? stream_->__DecodeCharacterAppend(&actor, &shown)
                                  : stream_->__DecodeCharacterAdditionalInfo(&actor, &shown);
      ASSERT_TRUE(ok);
      stream_->EndPacket();
    }
    // Fatal, because the name is complete only once the actor is to be shown; for an NPC or a
    // player that is after the second packet.
    ASSERT_TRUE(shown);
    EXPECT_EQ(actor.m_stName, c.shownName);
  }
}

}  // namespace
}  // namespace nerim::test::net
