/*
 * Sets up and takes down the world in which the feature windows are tested, and gives tests short
 * ways to drive it. SetUp writes a small item table and loads it, then creates the player,
 * character and feature models; the server connection is made only when a test calls EnterGame,
 * which must come before Send or Request. Script and Call run Python in the interpreter where the
 * feature modules were registered.
 */
#include "FeatureWindowTest.h"

#include "NetScripts.h"
#include "PythonAcceModule.h"
#include "PythonChampionsLeagueModule.h"
#include "PythonCubeRenewalModule.h"
#include "PythonMain.h"
#include "PythonSwitchbotModule.h"
#include "PythonWikiModule.h"
#include "TableKeys.h"
#include "writers/GameTableWriters.h"

namespace nerim::test::items {

// The static initialiser runs once per process and its result is kept, so a failed registration
// fails every later call as well. The import leaves the module names ready for scripts to use.
void RegisterFeatureModules() {
  static const bool registered = [] {
    initWiki();
    initAcce();
    intCubeRenewal();
    initchampionsleague();
    initSwitchbot();
    return net::RunScript("import acce, cube_renewal, championsleague, switchbot, wiki\n");
  }();
  ASSERT_TRUE(registered);
}

bool Script(const std::string& code) {
  return net::RunScript(code);
}

// The result passes through the script variable _r: "1/0" gives ZeroDivisionError. A syntax error
// stops the whole script from compiling, so the except clause cannot catch it and "<failed>" is
// returned.
std::string Call(const std::string& expression) {
  if (!Script("try:\n    _r = repr((" + expression +
              "))\nexcept Exception as _e:\n    _r = type(_e).__name__\n"))
    return "<failed>";
  return PyEval("_r");
}

void FeatureWindowTest::SetUp() {
  NetTest::SetUp();
  RegisterFeatureModules();
  // An existing CLZO is used as it is, and lzo_ then stays null.
  if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
  TableKeys_Reset();
  std::vector<ItemTableRecord> records;
  auto add = [&](uint32_t vnum, uint8_t type, uint8_t subType) {
    ItemTableRecord record;
    record.vnum = vnum;
    record.type = type;
    record.subType = subType;
    record.name = "item" + std::to_string(vnum);
    record.localeName = record.name;
    records.push_back(record);
  };
  add(kSwordVnum, 1, 0);
  add(kArrowVnum, 1, 6);
  add(kBodyArmourVnum, 2, 0);
  add(kHelmetCostumeVnum, 28, 1);
  add(kOddCostumeVnum, 28, 7);
  add(kPotionVnum, 3, 0);
  // The table must be written with the same key the loader uses, so the keys are reset before
  // this.
  const std::vector<uint8_t> table = WriteItemTable(records, TableKeys_GetItemProtoKey());
  dir_->write("item_proto", std::string(table.begin(), table.end()));
  items_ = std::make_unique<CItemManager>();
  ASSERT_TRUE(items_->LoadItemTable("item_proto"));

  player_ = std::make_unique<net::RecordingPlayer>();
  player_->mainVID = kMainVID;
  player_->hasMainActor = true;
  characters_ = std::make_unique<net::RecordingCharacterManager>();
  characters_->live = {kMainVID};
  acce_ = std::make_unique<CPythonAcce>();
  cube_ = std::make_unique<CPythonCubeRenewal>();
  switchbot_ = std::make_unique<CPythonSwitchbot>();
}

// Objects go in the reverse order of their creation, the connection's peer first.
void FeatureWindowTest::TearDown() {
  server_.reset();
  switchbot_.reset();
  cube_.reset();
  acce_.reset();
  characters_.reset();
  player_.reset();
  items_.reset();
  lzo_.reset();
  NetTest::TearDown();
}

void FeatureWindowTest::EnterGame() {
  server_ = std::make_unique<net::FakePeer>();
  ASSERT_TRUE(NetTest::EnterGame(*server_));
  // Drops the calls recorded while entering, so a test's next TakeCalls shows only its own.
  net::TakeCalls();
}

bool FeatureWindowTest::Send(const Bytes& packet) {
  return Deliver(*server_, packet);
}

Bytes FeatureWindowTest::Request(size_t n) {
  Bytes bytes;
  EXPECT_TRUE(Receive(*server_, n, &bytes)) << "no " << n << "-byte request came";
  return bytes;
}

}  // namespace nerim::test::items
