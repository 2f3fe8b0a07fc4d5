// Skill use by the real player on the characters' test world with a small map (a safe band and a
// blocked band), over a skill-data double: the usability checks and their order, target choice and
// ranges, reservations, extra targets, the requests read from what the connection queued (split by
// header), cool times, guild and special skills.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AbstractSkill.h"
#include "InstanceBase.h"
#include "ItemManager.h"
#include "NetDoubles.h"
#include "Packet.h"
#include "PlayerScripts.h"
#include "PythonGuild.h"
#include "PythonPlayer.h"
#include "characters/CharacterWorld.h"
#include "characters/SkillDoubles.h"
#include "writers/MapBuilder.h"

namespace nerim::test::player {
namespace {

using characters::CharacterWorld;

// The window calls are compared as text with the number 100 written out, in Refusal and in the
// arrow error, so this value cannot change alone.
constexpr DWORD kUseMainVID = 100;
// The slot number shows up in three places: as the 3 in the expected RunUseSkillEvent and
// ChangeCurrentSkill texts, as the second value of the toggle's use request, and in kUseSlot + 1,
// which the tests take as a neighbouring slot free for other uses.
constexpr DWORD kUseSlot = 3;
constexpr DWORD kUseSkill = 40;
constexpr UINT kUseMotion = 1;  // the fixture races have skill motions 1 and 2
// Home lies well below x = 20000, so a main character made here is in neither band, and monsters
// placed a few hundred or thousand units away stay clear of them too.
constexpr LONG kHomeX = 5000, kHomeY = 5000;
constexpr LONG kSafeX = 20500;     // inside the safe band
constexpr LONG kBlockedX = 22050;  // inside the blocked band

// One skill's data with the defaults the tables start from: a cost, a cool time and a motion.
struct SkillUseData : characters::SkillDataDouble {
  // With these defaults and the fixture's 1000 SP and casting speed 100, an untouched skill is
  // usable and its cool time is announced as 10.0. Tests then change just the fields they are
  // about.
  SkillUseData() {
    coolTime = 10;
    needSP = 50;
    motionIndex = kUseMotion;
    motionLoops = 1;
  }
};

using SkillUseRegistry = characters::SkillRegistryDouble<SkillUseData>;

// The player with the right button's function open to the tests.
class SkillUsePlayer : public CPythonPlayer {
 public:
  // The button table is not public in CPythonPlayer, so the tests write it through this subclass
  // instead of going through the game's own settings.
  void SetRightButton(int func) { m_aeMBFButton[MBT_RIGHT] = func; }
};

// One queued request: its header and its bytes.
struct Request {
  BYTE header = 0;
  net::Bytes bytes;
  // Reads a little-endian value at an offset counted from the header byte, so the first field of a
  // use request is at 1. The bytes C8 00 00 00 give 200. The last byte is cast before the shift
  // because a byte of 0x80 or more moved up 24 bits would not fit a signed int. The offset is not
  // checked, so the request must be long enough.
  DWORD U32(size_t offset) const {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<DWORD>(bytes[offset + 3]) << 24;
  }
};

// The queued bytes carry no separators, so the length of a request is known only from its header.
// A test that makes the player send another kind of request needs a new case here, or Requests
// reports a failure.
size_t RequestSize(BYTE header) {
  switch (header) {
    case HEADER_CG_CHARACTER_MOVE:
      return sizeof(TPacketCGState);
    case HEADER_CG_USE_SKILL:
      return sizeof(TPacketCGUseSkill);
    case HEADER_CG_ADD_FLY_TARGETING:
    case HEADER_CG_FLY_TARGETING:
      return sizeof(TPacketCGFlyTargeting);
    case HEADER_CG_TARGET:
      return sizeof(TPacketCGVID);
    // The guild header is shared by several subcommands; this size fits the skill use alone, which
    // is the one these tests send.
    case HEADER_CG_GUILD:
      return sizeof(TPacketCGGuildUseSkill);
    // Zero marks an unknown header. Requests must stop on it, since adding zero would keep its
    // loop at the same byte for ever.
    default:
      return 0;
  }
}

// A map cell with a safe band (attribute 4) and a blocked band (attribute 1) across it.
world::MapBuilder SkillUseMap() {
  world::MapBuilder map("skill_use_map", 1, 1);
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  // The bands depend on x alone and run across the whole map in y. Both are half-open: 20000 is
  // safe and 21000 is not, so kSafeX at 20500 and kBlockedX at 22050 sit in the middle of theirs.
  map.attribute = [](double x, double) -> uint8_t {
    if (x >= 20000 && x < 21000) return 4;
    if (x >= 22000 && x < 22100) return 1;
    return 0;
  };
  return map;
}

// Holds the world, the connection and the player for one test. A test sets the skill's data
// through Skill(), picks a target, calls Fresh() to forget what the preparation caused, acts, and
// then reads what was sent with Requests() and what the window heard with TakeWindowCalls(). Both
// reads empty their log, so a second read sees only what came in between.
class PlayerSkillUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    // The fixture creates its own SkillUsePlayer below, so the world must not bring its player
    // double.
    options.playerDouble = false;
    options.map = SkillUseMap();
    options.warpX = 12800;
    options.warpY = 12800;
    world_ = std::make_unique<CharacterWorld>(options);
    stream_ = std::make_unique<net::FedGameStream>();
    player_ = std::make_unique<SkillUsePlayer>();
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
    // 1000 of each covers the default cost of 50 many times over, so a refusal for cost appears
    // only where a test lowers these points.
    player_->SetStatus(CPythonPlayer::POINT_HP, 1000);
    player_->SetStatus(CPythonPlayer::POINT_SP, 1000);
    // At 100 the cool time is the skill's own: 10 stays 10.
    player_->SetStatus(CPythonPlayer::POINT_CASTING_SPEED, 100);
    LearnSkill(1);
    world_->Advance(5000);
    // Drops the requests and window calls the preparation itself produced, so a test starts from
    // empty logs.
    Fresh();
  }
  void TearDown() override {
    // The player goes first, while the window, the connection and the world it works with still
    // exist. The world goes last of the owned objects, as main_ and the monsters belong to it.
    player_.reset();
    Py_XDECREF(window_);
    stream_.reset();
    world_.reset();
    // The window log is shared beyond this fixture object, so calls made during the teardown are
    // cleared here and do not reach the next test.
    TakeWindowCalls();
  }

  // The main character made again (another weapon, a horse, another place).
  void MakeMain(const CInstanceBase::SCreateData& data) {
    // The old instance is removed before the new one is made because both carry the same VID.
    // Pointers to the old main character are dead after this; main_ is the one to use.
    if (main_) world_->Delete(main_);
    main_ = world_->Create(data);
    ASSERT_NE(main_, nullptr);
    world_->manager().mainVID = kUseMainVID;
    // The data passed in must carry kUseMainVID, since the manager and the player are both pointed
    // at that constant and not at the VID in the data. Cool times, skill levels and the target
    // live in the player, so they outlast a new main character.
    player_->SetMainCharacterIndex(kUseMainVID);
    world_->Frames(2);
  }
  CInstanceBase* Monster(DWORD vid, LONG x, LONG y) {
    CInstanceBase* monster = world_->Create(CharacterWorld::Monster(vid, 101, x, y));
    EXPECT_NE(monster, nullptr);
    return monster;
  }
  // The skill in its slot at a level, with its cool time cleared.
  void LearnSkill(DWORD level) {
    // Clearing comes first, as it would wipe the slot and level set after it. Tests also call this
    // merely to end a running cool time.
    player_->NEW_ClearSkillData(true);
    player_->SetSkill(kUseSlot, kUseSkill);
    player_->SetSkillLevel(kUseSlot, level);
  }
  // The lookup creates the entry with its defaults if there is none, so a bare call to Skill()
  // registers the skill. A reference taken from it must not be used after ResetSkill, which erases
  // the entry.
  SkillUseData& Skill() { return registry_.skills[kUseSkill]; }
  void Target(DWORD vid) {
    world_->Advance(3000);  // past any target lock
    // Selecting a target can itself queue a request, which is why the tests call Fresh() after
    // this and before the action they measure.
    player_->SetTarget(vid, 1, false);
    ASSERT_EQ(player_->GetTargetVID(), vid);
  }
  void SetDash(bool on) {
    // The container is built anew with one flag and replaces the whole set, so other affects on
    // the main character are cleared as well.
    CAffectFlagContainer flags;
    flags.Set(CPythonPlayer::AFFECT_DASH, on);
    main_->SetAffectFlagContainer(flags);
  }
  // A new connection (its state-request filter counts per connection) and empty logs.
  void Fresh() {
    // The old stream is destroyed before the new one is built. A plain assignment would construct
    // the new one while the old still lived, and two connections would exist for a moment.
    stream_.reset();
    stream_ = std::make_unique<net::FedGameStream>();
    TakeWindowCalls();
    chat_.TakeLines();
  }
  std::vector<Request> Requests() {
    // Taking the bytes empties the queue, so each call returns what was sent since the last one.
    // Tests also call it without using the result, just to discard requests.
    const net::Bytes bytes = stream_->TakeSent();
    std::vector<Request> out;
    for (size_t at = 0; at < bytes.size();) {
      const size_t size = RequestSize(bytes[at]);
      // An unknown header or a cut-off request fails the test and ends the split, because without
      // a length the start of the next request cannot be found. The requests read so far are still
      // returned.
      if (size == 0 || at + size > bytes.size()) {
        ADD_FAILURE() << "unexpected request " << int(bytes[at]) << " at " << at;
        break;
      }
      out.push_back({bytes[at], net::Bytes(bytes.begin() + at, bytes.begin() + at + size)});
      at += size;
    }
    return out;
  }
  std::vector<BYTE> Headers(const std::vector<Request>& requests) {
    std::vector<BYTE> out;
    for (const Request& r : requests) out.push_back(r.header);
    return out;
  }
  // The refusals the game window heard since the last take (other calls dropped).
  std::vector<std::string> Refusals() {
    std::vector<std::string> out;
    // This takes the whole window log and keeps the calls that start with game.OnCannot. The
    // others, such as a cool time event, are gone afterwards, so a test that also needs them must
    // use TakeWindowCalls instead.
    for (const std::string& call : TakeWindowCalls())
      if (call.rfind("game.OnCannot", 0) == 0) out.push_back(call);
    return out;
  }
  // The next Skill() starts again from the defaults, so flags set for one table row do not leak
  // into the next.
  void ResetSkill() { registry_.skills.erase(kUseSkill); }
  static std::string Refusal(const char* reason) {
    return std::string("game.OnCannotUseSkill(100, '") + reason + "')";
  }

  // The registry, the guild and the chat are plain members, so they exist before SetUp builds the
  // world and the player, and are destroyed after TearDown has released them.
  SkillUseRegistry registry_;
  CPythonGuild guild_;  // the real guild model: at war once a war starts
  net::RecordingChat chat_;
  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<SkillUsePlayer> player_;
  // An owned Python reference, released in TearDown once the player is gone.
  PyObject* window_ = nullptr;
  // Not owned: the world creates and deletes the instance, and MakeMain replaces the pointer.
  CInstanceBase* main_ = nullptr;
};

constexpr BYTE kMove = HEADER_CG_CHARACTER_MOVE;
constexpr BYTE kUse = HEADER_CG_USE_SKILL;
constexpr BYTE kAdd = HEADER_CG_ADD_FLY_TARGETING;

TEST_F(PlayerSkillUseTest, TheSkillMotionStartsOnceAndIsReportedOnce) {
  // At 300 units the monster is inside the range of 500, so the skill is used on the spot without
  // a walk.
  Monster(200, kHomeX + 300, kHomeY);
  Skill().needTarget = true;
  Skill().targetRange = 500;
  Target(200);
  Fresh();
  EXPECT_TRUE(player_->__UseSkill(kUseSlot));
  const std::vector<Request> sent = Requests();
  // The move request that reports the motion goes out before the use request, and there is exactly
  // one of each.
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kMove, kUse}));
  // Byte 1 follows the header and holds the motion with the top bit set: motion 1 is sent as 0x81.
  EXPECT_EQ(sent[0].bytes[1], 0x80 | kUseMotion) << "the skill's state report";
  // In a use request the skill number starts at byte 1 and the target's VID at byte 5.
  EXPECT_EQ(sent[1].U32(1), kUseSkill);
  EXPECT_EQ(sent[1].U32(5), 200u);
  EXPECT_TRUE(main_->IsUsingSkill());
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.RunUseSkillEvent(3, 10.0)"}));
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_NONE);
}

TEST_F(PlayerSkillUseTest, EachRefusalComesInItsOrder) {
  // Every row turns on its own refusal and all those checked after it: the first one must answer.
  enum {
    // The order of these names is the order of the checks under test. A new check must be put at
    // its place here and in kReasons, which is indexed by the same numbers.
    kRiding,
    kHorseSkill,
    kSafe,
    kCannotUse,
    kEmptyBottle,
    kPoisonBottle,
    kRod,
    kUnlearnt,
    kWeapon,
    kBow,
    kCooling,
    kShortHP,
    kShortSP,
    kUsable,
  };
  // A null entry has no OnCannotUseSkill call: kCannotUse refuses without a word, kBow answers
  // through the arrow error instead, and kUsable is not refused at all.
  const char* const kReasons[] = {"NOT_HORSE_SKILL",
                                  "HAVE_TO_RIDE",
                                  "IN_SAFE",
                                  nullptr,
                                  "NEED_EMPTY_BOTTLE",
                                  "NEED_POISON_BOTTLE",
                                  "REMOVE_FISHING_ROD",
                                  "NOT_YET_LEARN",
                                  "NOT_MATCHABLE_WEAPON",
                                  nullptr,
                                  "WAIT_COOLTIME",
                                  "NOT_ENOUGH_HP",
                                  "NOT_ENOUGH_SP",
                                  nullptr};
  // Take the row for kSafe: the player stands in the safe band with an attack skill, and the
  // unusable flag, bottles, rod, level, weapon, arrows, cool time and points are wrong too, while
  // the two riding checks pass. IN_SAFE must be the one answer. In the last row nothing is wrong
  // and the skill is usable.
  for (int first = kRiding; first <= kUsable; ++first) {
    SCOPED_TRACE(first);
    // Riding and a horse skill cannot both refuse: the riding row keeps a foot skill.
    auto on = [&](int check) { return check >= first && !(first == kRiding && check == kHorseSkill); };
    CInstanceBase::SCreateData data =
        CharacterWorld::Player(kUseMainVID, on(kSafe) ? kSafeX : kHomeX, kHomeY);
    if (on(kRiding)) data.m_dwMountVnum = characters::kHorseRace;
    if (on(kRod)) data.m_dwWeapon = characters::kRod;
    MakeMain(data);
    ASSERT_EQ(main_->IsMountingHorse(), on(kRiding));
    // In the riding row the rod is still given as the weapon, but a mounted character is not in
    // fishing mode, so this expects it off there.
    ASSERT_EQ(main_->IsFishingMode(), on(kRod) && !on(kRiding));
    ASSERT_EQ(main_->IsInSafe(), on(kSafe));
    // The row's flags must be set on fresh data, and the reference below may only be taken after
    // the erase.
    ResetSkill();
    SkillUseData& skill = Skill();
    skill.horse = on(kHorseSkill);
    skill.attack = on(kSafe);
    skill.canUse = !on(kCannotUse);
    skill.emptyBottle = on(kEmptyBottle);
    skill.poisonBottle = on(kPoisonBottle);
    skill.weaponOK = !on(kWeapon);
    // No arrows are equipped in this test, so needing a bow is enough to bring the EMPTY_ARROW
    // error.
    skill.needBow = on(kBow);
    // In the kShortHP row the cost of 50 is compared with 10 HP. In the next row this flag is off,
    // so the same cost is compared with 10 SP and the other reason appears.
    skill.useHP = on(kShortHP);
    player_->SetStatus(CPythonPlayer::POINT_HP, on(kShortHP) ? 10 : 1000);
    player_->SetStatus(CPythonPlayer::POINT_SP, on(kShortSP) ? 10 : 1000);
    LearnSkill(on(kUnlearnt) ? 0 : 1);
    // The cool time must start after LearnSkill, which clears it, and before Fresh, which drops
    // the event it sends to the window.
    if (on(kCooling)) player_->__RunCoolTime(kUseSlot);
    Fresh();
    EXPECT_EQ(player_->__CheckSkillUsable(kUseSlot), first == kUsable);
    std::vector<std::string> expected;
    if (first == kBow) expected.push_back("game.OnCannotShotError(100, 'EMPTY_ARROW')");
    if (kReasons[first]) expected.push_back(Refusal(kReasons[first]));
    EXPECT_EQ(TakeWindowCalls(), expected);
    // The check alone sends nothing, whether it passes or refuses.
    EXPECT_TRUE(stream_->TakeSent().empty());
  }
  // Without the level check an unlearnt skill goes.
  MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
  ResetSkill();
  // Called for its side effect: it puts the default data back after the erase.
  Skill();
  LearnSkill(0);
  player_->__ToggleLevelLimit();
  EXPECT_TRUE(player_->__CheckSkillUsable(kUseSlot));
  // SKILL_MAX_NUM is the first number past the slot table, so it must be refused, even with the
  // level check switched off.
  EXPECT_FALSE(player_->__CheckSkillUsable(CPythonPlayer::SKILL_MAX_NUM));
}

TEST_F(PlayerSkillUseTest, CastingSpeedScalesTheCoolTime) {
  const struct {
    int64_t speed;
    float coolTime;
    const char* shown;
  } kRows[] = {
      {50, 15.0f, "15.0"}, {100, 10.0f, "10.0"}, {200, 5.0f, "5.0"}, {300, 4.5f, "4.5"}, {0, 20.0f, "20.0"},
  };
  Skill().coolTime = 10;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.speed);
    player_->SetStatus(CPythonPlayer::POINT_CASTING_SPEED, row.speed);
    Fresh();
    player_->__RunCoolTime(kUseSlot);
    EXPECT_FLOAT_EQ(player_->GetSkillCoolTime(kUseSlot), row.coolTime);
    EXPECT_EQ(TakeWindowCalls(),
              (std::vector<std::string>{std::string("game.RunUseSkillEvent(3, ") + row.shown + ")"}));
    EXPECT_TRUE(player_->IsSkillCoolTime(kUseSlot));
  }
  // The cool time ends on the game clock.
  world_->Advance(19000);
  EXPECT_TRUE(player_->IsSkillCoolTime(kUseSlot));
  world_->Advance(1100);
  EXPECT_FALSE(player_->IsSkillCoolTime(kUseSlot));
}

TEST_F(PlayerSkillUseTest, BowRangesStopAt3500) {
  const struct {
    bool bow;
    DWORD range;
    int64_t bowDistance;
    DWORD expected;
  } kRows[] = {{true, 500, 40, 3500},
               {true, 500, 20, 2500},
               {false, 500, 40, 500},
               {true, 0, 0, 0},
               {true, 500, -10, 0}};
  for (const auto& row : kRows) {
    ResetSkill();
    Skill().needBow = row.bow;
    Skill().targetRange = row.range;
    player_->SetStatus(CPythonPlayer::POINT_BOW_DISTANCE, row.bowDistance);
    EXPECT_EQ(player_->__GetSkillTargetRange(Skill()), row.expected)
        << row.bow << " " << row.range << " " << row.bowDistance;
  }
  // A bow skill on targets just beyond and just within the cap.
  packet_item arrows{};
  // Without arrows in the arrow slot the skill would be refused with EMPTY_ARROW before its range
  // mattered.
  arrows.vnum = characters::kArrow;
  arrows.count = 50;
  player_->SetItemData(SItemPos(INVENTORY, CPythonPlayer::ARROW_SLOT), arrows);
  player_->SetStatus(CPythonPlayer::POINT_BOW_DISTANCE, 40);
  ResetSkill();
  Skill().needBow = true;
  Skill().needTarget = true;
  Skill().targetRange = 500;
  Monster(200, kHomeX + 3600, kHomeY);
  Monster(201, kHomeX + 3400, kHomeY);
  Target(200);
  Fresh();
  // Out of range is no refusal: the call returns false, sends no use request and leaves a
  // reservation to use the skill once the walk gets there.
  EXPECT_FALSE(player_->__UseSkill(kUseSlot));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_SKILL);
  // The reservation keeps the range 10 short (above 100), so the walk ends inside it.
  EXPECT_EQ(player_->GetReservedAction().dwRange, 3490u);
  Target(201);
  Fresh();
  EXPECT_TRUE(player_->__UseSkill(kUseSlot));
  const std::vector<Request> sent = Requests();
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kMove, kUse}));
  EXPECT_EQ(sent[1].U32(5), 201u);
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_NONE);
}

TEST_F(PlayerSkillUseTest, AChargeSkillFromAfarSendsOnceAndWalks) {
  Monster(200, kHomeX + 2000, kHomeY);
  Skill().needTarget = true;
  Skill().charge = true;
  Skill().targetRange = 500;
  Target(200);
  Fresh();
  player_->ClickSkillSlot(kUseSlot);
  std::vector<Request> sent = Requests();
  // The use request goes out at once, before the walk, with 0 for the target and no move request,
  // since the skill's motion has not started.
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kUse}));
  EXPECT_EQ(sent[0].U32(1), kUseSkill);
  EXPECT_EQ(sent[0].U32(5), 0u);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.RunUseSkillEvent(3, 10.0)"}));
  const CPythonPlayer::SReservedAction& reserved = player_->GetReservedAction();
  EXPECT_EQ(reserved.eType, CPythonPlayer::RESERVED_TYPE_SKILL);
  EXPECT_EQ(reserved.dwTargetVID, 200u);
  EXPECT_EQ(reserved.dwSkillSlotIndex, kUseSlot);
  EXPECT_EQ(reserved.dwRange, 490u);  // 10 short of the skill's range
  EXPECT_FALSE(main_->IsUsingSkill());

  // A second click while the walk is pending: cooling without the dash, reserved with it.
  player_->ClickSkillSlot(kUseSlot);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("WAIT_COOLTIME")}));
  // The dash lets a cooling charge pass the checks, so here it is the pending reservation that
  // keeps the click from sending a second request.
  SetDash(true);
  player_->ClickSkillSlot(kUseSlot);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Refusals().empty());
  EXPECT_TRUE(player_->__IsReservedUseSkill(kUseSlot));

  // Arrived: the charge hits its target although it is still cooling.
  main_->SCRIPT_SetPixelPosition(kHomeX + 1700, kHomeY);
  EXPECT_TRUE(player_->__UseSkill(kUseSlot));
  sent = Requests();
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kMove, kUse}));
  EXPECT_EQ(sent[1].U32(5), 200u);
  EXPECT_FALSE(player_->__IsReservedUseSkill(kUseSlot));
}

TEST_F(PlayerSkillUseTest, CostsAndTheZeroCostWarning) {
  // The summon skill gets a slot of its own, so its row can run beside the ordinary skill's rows.
  player_->SetSkill(kUseSlot + 1, CPythonPlayer::SKILL_INDEX_SUMMON);
  player_->SetSkillLevel(kUseSlot + 1, 1);
  registry_.skills[CPythonPlayer::SKILL_INDEX_SUMMON].needSP = 0;
  const std::string warning = "1|!!! Find strange game data. Please reinstall ravok2.|0|0|";
  const struct {
    const char* what;
    DWORD slot;
    int need;
    bool toggle, ifNotEnough;
    int64_t sp;
    const char* refusal;
    bool warned;
  } kRows[] = {
      {"no cost, no toggle", kUseSlot, 0, false, false, 1000, "NOT_ENOUGH_SP", true},
      {"no cost, a toggle", kUseSlot, 0, true, false, 1000, nullptr, false},
      {"the summon skill costs nothing", kUseSlot + 1, 0, false, false, 0, nullptr, false},
      {"no cost check", kUseSlot, -1, false, false, 0, nullptr, false},
      {"exactly enough", kUseSlot, 50, false, false, 50, nullptr, false},
      {"one short", kUseSlot, 50, false, false, 49, "NOT_ENOUGH_SP", false},
      {"usable when short, one left", kUseSlot, 50, false, true, 1, nullptr, false},
      {"usable when short, none left", kUseSlot, 50, false, true, 0, "NOT_ENOUGH_SP", false},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    // These settings belong to the skill in kUseSlot; the summon row keeps the zero cost set
    // before the loop.
    if (row.slot == kUseSlot) {
      Skill().needSP = row.need;
      Skill().toggle = row.toggle;
      Skill().ifNotEnough = row.ifNotEnough;
    }
    player_->SetStatus(CPythonPlayer::POINT_SP, row.sp);
    Fresh();
    EXPECT_EQ(player_->__CheckSkillUsable(row.slot), row.refusal == nullptr);
    EXPECT_EQ(TakeWindowCalls(),
              row.refusal ? std::vector<std::string>{Refusal(row.refusal)} : std::vector<std::string>{});
    EXPECT_EQ(chat_.TakeLines(), row.warned ? std::vector<std::string>{warning} : std::vector<std::string>{});
  }
  // HP-costing skills compare the need with HP.
  Skill().needSP = 50;
  Skill().useHP = true;
  player_->SetStatus(CPythonPlayer::POINT_SP, 1000);
  player_->SetStatus(CPythonPlayer::POINT_HP, 49);
  Fresh();
  EXPECT_FALSE(player_->__CheckSkillUsable(kUseSlot));
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("NOT_ENOUGH_HP")}));
  player_->SetStatus(CPythonPlayer::POINT_HP, 50);
  EXPECT_TRUE(player_->__CheckSkillUsable(kUseSlot));
}

TEST_F(PlayerSkillUseTest, AnActiveToggleSwitchesOffTwoWays) {
  Skill().toggle = true;
  Skill().standing = true;
  // Marks the toggle as running, as if it had been switched on before. Fresh then drops what this
  // told the window.
  player_->__ActivateSkillSlot(kUseSlot);
  Fresh();
  // A click on a standing toggle that is on: the use request with no target, no motion.
  player_->ClickSkillSlot(kUseSlot);
  std::vector<Request> sent = Requests();
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kUse}));
  EXPECT_EQ(sent[0].U32(1), kUseSkill);
  EXPECT_EQ(sent[0].U32(5), 0u);
  EXPECT_FALSE(main_->IsUsingSkill());
  EXPECT_TRUE(TakeWindowCalls().empty()) << "no cool time runs";
  // Using the skill: the slot number goes as the second value.
  EXPECT_FALSE(player_->__UseSkill(kUseSlot));
  sent = Requests();
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kUse}));
  EXPECT_EQ(sent[0].U32(5), kUseSlot);
  // A non-standing toggle clicked is used, and so switched off the second way.
  Skill().standing = false;
  player_->ClickSkillSlot(kUseSlot);
  sent = Requests();
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kUse}));
  EXPECT_EQ(sent[0].U32(5), kUseSlot);
  // While the main character is busy with a skill the click sends nothing.
  Skill().standing = true;
  // Starts the skill motion directly on the instance, so the main character is busy without a use
  // through the player. The Requests call after it throws away whatever the motion may have
  // queued.
  ASSERT_TRUE(main_->NEW_UseSkill(kUseSkill, kUseMotion, 1, false));
  Requests();
  player_->ClickSkillSlot(kUseSlot);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(PlayerSkillUseTest, BottlesAreFoundInTheDragonSoulInventoryToo) {
  const struct {
    bool empty;
    const char* refusal;
    BYTE window;
    WORD cell;
    DWORD vnum;
  } kRows[] = {
      {true, "NEED_EMPTY_BOTTLE", DRAGON_SOUL_INVENTORY, 1151, CPythonPlayer::ITEM_VNUM_EMPTY_BOTTLE},
      {false, "NEED_POISON_BOTTLE", INVENTORY, 1250, CPythonPlayer::ITEM_VNUM_POISON_BOTTLE},
  };
  // Each row checks the same skill twice, and just the bottle is added in between, so the change
  // from refused to usable can only be due to finding that bottle in that cell.
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.refusal);
    ResetSkill();
    Skill().emptyBottle = row.empty;
    Skill().poisonBottle = !row.empty;
    Fresh();
    EXPECT_FALSE(player_->__CheckSkillUsable(kUseSlot));
    EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal(row.refusal)}));
    // The item's data has to be known to the item manager before the player is given an item with
    // that number.
    CItemManager::Instance().MakeItemData(row.vnum);
    packet_item bottle{};
    bottle.vnum = row.vnum;
    bottle.count = 1;
    player_->SetItemData(SItemPos(row.window, row.cell), bottle);
    EXPECT_TRUE(player_->__CheckSkillUsable(kUseSlot));
  }
}

TEST_F(PlayerSkillUseTest, TheDashLetsAChargeThroughAndSkipsTheCosts) {
  const struct {
    const char* what;
    bool dash, charge, cooling;
    const char* refusal;
  } kRows[] = {
      {"a cooling charge while dashing", true, true, true, nullptr},
      {"a cooling skill while dashing", true, false, true, "WAIT_COOLTIME"},
      {"a short skill while dashing", true, false, false, nullptr},
      {"a cooling charge without the dash", false, true, true, "WAIT_COOLTIME"},
      {"a short skill without the dash", false, false, false, "NOT_ENOUGH_HP"},
  };
  Skill().useHP = true;
  player_->SetStatus(CPythonPlayer::POINT_HP, 1);
  player_->SetStatus(CPythonPlayer::POINT_SP, 1);
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    SetDash(row.dash);
    ASSERT_EQ(main_->IsAffect(CPythonPlayer::AFFECT_DASH), row.dash);
    Skill().charge = row.charge;
    // Ends the cool time the previous row may have started; without it the rows marked as not
    // cooling would be refused with WAIT_COOLTIME.
    LearnSkill(1);
    if (row.cooling) player_->__RunCoolTime(kUseSlot);
    Fresh();
    EXPECT_EQ(player_->__CheckSkillUsable(kUseSlot), row.refusal == nullptr);
    EXPECT_EQ(TakeWindowCalls(),
              row.refusal ? std::vector<std::string>{Refusal(row.refusal)} : std::vector<std::string>{});
  }
}

TEST_F(PlayerSkillUseTest, FanAndCircleSkillsAnnounceTheirExtraTargets) {
  Monster(200, kHomeX + 300, kHomeY);       // the target
  Monster(201, kHomeX + 500, kHomeY + 30);  // ahead
  Monster(202, kHomeX + 700, kHomeY - 30);  // further ahead
  // A dead monster between the target and 201: it stands in no expected list, so corpses are
  // passed over.
  Monster(203, kHomeX + 400, kHomeY)->Die();
  Monster(204, kHomeX - 450, kHomeY);  // behind
  // At most 255 extra targets a use, however many the skill's data asks for.
  std::vector<DWORD> atMost = {201, 202};
  // 201 and 202 followed by 253 zeros. A count of 300 would ask for 299 extra targets and is held
  // at 255.
  atMost.resize(255, 0);
  const struct {
    const char* what;
    bool fan;
    DWORD count;
    std::vector<DWORD> added;  // the VIDs announced, 0 for a random point
  } kRows[] = {
      {"a fan of four", true, 4, {201, 202, 0}},
      {"a fan of two", true, 2, {201}},
      {"a circle of five", false, 5, {204, 201, 202, 0}},
      {"a single target", false, 1, {}},
      {"a fan of 300", true, 300, atMost},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    // A new main character is not in the middle of the skill motion the previous row started.
    MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
    ResetSkill();
    Skill().needTarget = true;
    Skill().targetRange = 1000;
    Skill().fan = row.fan;
    Skill().circle = !row.fan;
    Skill().targetCount = row.count;
    LearnSkill(1);
    Target(200);
    Fresh();
    ASSERT_TRUE(player_->__UseSkill(kUseSlot));
    const std::vector<Request> sent = Requests();
    // The two besides the extra targets are the move request in front and the use request at the
    // end; the extra targets must be announced before the use.
    ASSERT_EQ(sent.size(), row.added.size() + 2);
    EXPECT_EQ(sent.front().header, kMove);
    for (size_t i = 0; i < row.added.size(); ++i) {
      EXPECT_EQ(sent[i + 1].header, kAdd) << i;
      EXPECT_EQ(sent[i + 1].U32(1), row.added[i]) << i;
    }
    EXPECT_EQ(sent.back().header, kUse);
    EXPECT_EQ(sent.back().U32(5), 200u);
  }
}

TEST_F(PlayerSkillUseTest, AGuildSkillNeedsAWar) {
  Skill().type = 3;
  Skill().onlyGuildWar = true;
  Fresh();
  player_->ClickSkillSlot(kUseSlot);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("ONLY_FOR_GUILD_WAR")}));
  // From here the guild model is at war, which is the only thing changed between the refused click
  // and the one that goes through.
  guild_.StartGuildWar(11);
  player_->ClickSkillSlot(kUseSlot);
  const std::vector<Request> sent = Requests();
  // A guild skill reports its motion like any other, but its use goes out under the guild header.
  // A subheader follows the header, so the skill number starts at byte 2 and the next value at
  // byte 6.
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kMove, HEADER_CG_GUILD}));
  EXPECT_EQ(sent[0].bytes[1], 0x80 | kUseMotion);
  EXPECT_EQ(sent[1].bytes[1], GUILD_SUBHEADER_CG_USE_SKILL);
  EXPECT_EQ(sent[1].U32(2), kUseSkill);
  EXPECT_EQ(sent[1].U32(6), 0u);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.RunUseSkillEvent(3, 10.0)"}));
  // The new main character is not playing the skill motion, so the refusal comes from the cool
  // time, which the player keeps.
  MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
  player_->ClickSkillSlot(kUseSlot);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("WAIT_COOLTIME")}));
}

TEST_F(PlayerSkillUseTest, FishingAndComboAreHandledApart) {
  constexpr DWORD kFishingSlot = 10, kComboSlot = 11;
  player_->SetSkill(kFishingSlot, CPythonPlayer::SKILL_INDEX_FISHING);
  // Fishing without a rod is refused, and counts as handled.
  EXPECT_TRUE(player_->__UseSkill(kFishingSlot));
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("EQUIP_FISHING_ROD")}));
  EXPECT_TRUE(Requests().empty());
  CInstanceBase::SCreateData rod = CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY);
  rod.m_dwWeapon = characters::kRod;
  MakeMain(rod);
  Fresh();
  // With the rod the skill casts it: on dry ground there is no place to.
  EXPECT_TRUE(player_->__CheckSpecialSkill(CPythonPlayer::SKILL_INDEX_FISHING));
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.OnFishingWrongPlace()"}));
  MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
  Fresh();

  // Combo: not handled without a slot; unlearnt; learnt sends its use.
  EXPECT_FALSE(player_->__CheckSpecialSkill(CPythonPlayer::SKILL_INDEX_COMBO));
  player_->SetSkill(kComboSlot, CPythonPlayer::SKILL_INDEX_COMBO);
  EXPECT_TRUE(player_->__UseSkill(kComboSlot));
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("NOT_YET_LEARN")}));
  EXPECT_TRUE(Requests().empty());
  player_->SetSkillLevel(kComboSlot, 3);
  EXPECT_TRUE(player_->__UseSkill(kComboSlot));
  const std::vector<Request> sent = Requests();
  // No move request comes first, so the combo skill plays no motion of its own.
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kUse}));
  EXPECT_EQ(sent[0].U32(1), static_cast<DWORD>(CPythonPlayer::SKILL_INDEX_COMBO));
  EXPECT_EQ(sent[0].U32(5), 0u);

  // The combo flag: the type follows the level (at most 2) and the slot is shown on or off.
  TakeWindowCalls();
  player_->SetComboSkillFlag(1);
  // The level is 3 at this point, and the type stops at 2. Further down level 1 gives type 1, and
  // level 0 gives 0 even with the flag set.
  EXPECT_EQ(main_->GetGraphicThingInstanceRef().GetComboType(), 2u);
  player_->SetComboSkillFlag(0);
  EXPECT_EQ(main_->GetGraphicThingInstanceRef().GetComboType(), 0u);
  player_->SetSkillLevel(kComboSlot, 1);
  player_->SetComboSkillFlag(1);
  EXPECT_EQ(main_->GetGraphicThingInstanceRef().GetComboType(), 1u);
  EXPECT_EQ(TakeWindowCalls(),
            (std::vector<std::string>{"game.ActivateSkillSlot(11)", "game.DeactivateSkillSlot(11)",
                                      "game.ActivateSkillSlot(11)"}));
  player_->SetComboSkillFlag(0);
  player_->SetSkillLevel(kComboSlot, 0);
  player_->SetComboSkillFlag(1);
  EXPECT_EQ(main_->GetGraphicThingInstanceRef().GetComboType(), 0u) << "an unlearnt combo stays off";
}

TEST_F(PlayerSkillUseTest, TheTargetIsChosenByTheSkillsRules) {
  // Around the player: an enemy on the +x side, one on the +y side that also serves as the corpse,
  // two enemies far off in the bands, and two other players as friends, one near and one 2000
  // away.
  Monster(200, kHomeX + 300, kHomeY);
  Monster(201, kHomeX, kHomeY + 300);
  Monster(202, kSafeX, kHomeY);     // in the safe band
  Monster(203, kBlockedX, kHomeY);  // in the blocked band
  ASSERT_NE(world_->Create(CharacterWorld::Player(300, kHomeX - 300, kHomeY)), nullptr);
  ASSERT_NE(world_->Create(CharacterWorld::Player(301, kHomeX - 2000, kHomeY)), nullptr);
  enum Kind { kPlain, kNeedTarget, kCorpse, kForMe, kAuto, kAlliance, kAllianceForMe };
  const struct {
    const char* what;
    Kind kind;
    DWORD target;  // 0: none
    float rotation;
    DWORD range;
    const char* refusal;  // null: used, or reserved when `reserved`
    DWORD usedOn;         // the use request's target
    bool reserved;
  } kRows[] = {
      {"nothing targeted", kNeedTarget, 0, 90.0f, 500, "NEED_TARGET", 0, false},
      {"nothing targeted for a corpse", kCorpse, 0, 90.0f, 500, "ONLY_FOR_CORPSE", 0, false},
      {"nothing targeted, usable on oneself", kForMe, 0, 90.0f, 500, nullptr, kUseMainVID, false},
      {"the one in front", kAuto, 0, 90.0f, 500, nullptr, 200, false},
      {"nobody in front", kAuto, 0, 270.0f, 500, "NEED_TARGET", 0, false},
      {"a living target", kNeedTarget, 200, 90.0f, 500, nullptr, 200, false},
      {"a corpse", kCorpse, 201, 90.0f, 500, nullptr, 201, false},
      {"a corpse for a skill on the living", kNeedTarget, 201, 90.0f, 500, "NEED_TARGET", 0, false},
      {"an enemy for an ally's skill", kAlliance, 200, 90.0f, 500, "ONLY_FOR_ALLIANCE", 0, false},
      {"an enemy for an ally's skill usable on oneself", kAllianceForMe, 200, 90.0f, 500, nullptr,
       kUseMainVID, false},
      {"a friend near", kAlliance, 300, 90.0f, 500, nullptr, 300, false},
      {"a friend far", kAlliance, 301, 90.0f, 500, nullptr, 0, true},
      {"an enemy in the safe band", kNeedTarget, 202, 90.0f, 500, "CANNOT_ATTACK_ENEMY_IN_SAFE_AREA", 0,
       false},
      {"a friend for an attack", kNeedTarget, 300, 90.0f, 500, "CANNOT_ATTACK", 0, false},
      {"an enemy on a blocked cell", kNeedTarget, 203, 90.0f, 20000, "CANNOT_APPROACH", 0, false},
      {"an enemy far", kNeedTarget, 200, 90.0f, 200, nullptr, 0, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
    main_->SetRotation(row.rotation);
    // Earlier rows may have killed this monster, and it has to be alive again before it is
    // targeted below.
    world_->manager().instances[201]->Revive();
    ResetSkill();
    SkillUseData& skill = Skill();
    skill.needTarget = row.kind != kAuto;
    skill.autoSearch = row.kind == kAuto;
    skill.needCorpse = row.kind == kCorpse;
    skill.forMe = row.kind == kForMe || row.kind == kAllianceForMe;
    skill.onlyAlliance = row.kind == kAlliance || row.kind == kAllianceForMe;
    skill.targetRange = row.range;
    LearnSkill(1);
    // Time passes so that no target lock from the previous row holds, then the target and any
    // pending reservation are cleared; otherwise a row could pass on what the one before it left.
    world_->Advance(3000);
    player_->__ClearTarget();
    player_->__ClearReservedAction();
    if (row.target) {
      player_->SetTarget(row.target, 1, true);
      ASSERT_EQ(player_->GetTargetVID(), row.target);
    }
    // It dies only after it was selected, so the row tests a corpse that is already the target. In
    // the corpse row with no target it dies too, which shows that a corpse nearby is not picked by
    // itself.
    if (row.target == 201 || row.kind == kCorpse) world_->manager().instances[201]->Die();
    Fresh();
    const bool used = player_->__UseSkill(kUseSlot);
    EXPECT_EQ(used, !row.refusal && !row.reserved);
    // Refusals is used here because a successful use also sends a cool time event, which is not
    // the subject of this table.
    EXPECT_EQ(Refusals(),
              row.refusal ? std::vector<std::string>{Refusal(row.refusal)} : std::vector<std::string>{});
    const std::vector<Request> sent = Requests();
    if (used) {
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent.back().header, kUse);
      EXPECT_EQ(sent.back().U32(5), row.usedOn);
    } else {
      // A reserved skill may already send requests for the walk, so only the use request is ruled
      // out.
      for (const Request& r : sent) EXPECT_NE(r.header, kUse);
    }
    EXPECT_EQ(player_->GetReservedAction().eType,
              row.reserved ? CPythonPlayer::RESERVED_TYPE_SKILL : CPythonPlayer::RESERVED_TYPE_NONE);
    if (row.reserved) {
      EXPECT_EQ(player_->GetReservedAction().dwTargetVID, row.target);
    }
    if (row.kind == kAuto && used) {
      // The enemy found by the search also becomes the player's target, not just the target of
      // this one use.
      EXPECT_EQ(player_->GetTargetVID(), 200u);
    }
  }
}

TEST_F(PlayerSkillUseTest, SlotClicksAndTheRightButtonsCurrentSkill) {
  Monster(200, kHomeX + 300, kHomeY);
  Skill().needTarget = true;
  Skill().targetRange = 500;
  // Slots beyond the table and slots without data do nothing.
  player_->ClickSkillSlot(CPythonPlayer::SKILL_MAX_NUM);
  player_->ClickSkillSlot(kUseSlot + 1);
  player_->ChangeCurrentSkillNumberOnly(kUseSlot + 1);
  EXPECT_TRUE(TakeWindowCalls().empty());
  // Without a target the current skill cannot change on its own.
  player_->ChangeCurrentSkillNumberOnly(kUseSlot);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{Refusal("NEED_TARGET")}));
  // With the right button in skill mode a click only makes the skill current, then uses it.
  player_->SetRightButton(CPythonPlayer::MBF_SKILL);
  player_->ClickSkillSlot(kUseSlot);
  // The first click changes the current skill and stops there: no use, and no NEED_TARGET although
  // nothing is targeted. The click after a target is set finds the skill already current and uses
  // it.
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.ChangeCurrentSkill(3)"}));
  EXPECT_EQ(player_->GetCurrentSkillSlot(), kUseSlot);
  EXPECT_TRUE(Requests().empty());
  Target(200);
  Fresh();
  player_->ClickSkillSlot(kUseSlot);
  EXPECT_EQ(Headers(Requests()), (std::vector<BYTE>{kMove, kUse}));
  // Not in skill mode, with a target: the slot is clicked.
  MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
  // Ends the cool time left by the use above. The target chosen earlier stays with the player, so
  // it need not be set again for the new main character.
  LearnSkill(1);
  player_->SetRightButton(CPythonPlayer::MBF_CAMERA);
  Fresh();
  player_->ChangeCurrentSkillNumberOnly(kUseSlot);
  EXPECT_EQ(Headers(Requests()), (std::vector<BYTE>{kMove, kUse}));
  // A skill in a quick slot is clicked too.
  MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
  LearnSkill(1);
  // Quick slot 9 is reached as local slot 1 of page 1, with eight slots to a page: 1 * 8 + 1.
  player_->AddQuickSlot(9, CPythonPlayer::SLOT_TYPE_SKILL, kUseSlot);
  player_->SetQuickPage(1);
  Fresh();
  player_->RequestUseLocalQuickSlot(1);
  EXPECT_EQ(Headers(Requests()), (std::vector<BYTE>{kMove, kUse}));
  // A skill that can never be used is not clicked.
  MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
  LearnSkill(1);
  Skill().canUse = false;
  Fresh();
  player_->ClickSkillSlot(kUseSlot);
  player_->ChangeCurrentSkillNumberOnly(kUseSlot);
  EXPECT_TRUE(Requests().empty());
  // Unlike the other refusals, canUse being false is silent, so neither a request nor a window
  // call is expected.
  EXPECT_TRUE(TakeWindowCalls().empty());
}

TEST_F(PlayerSkillUseTest, AHugeTargetIsReached200Sooner) {
  constexpr DWORD kHugeRace = 2291;
  // The race must be registered before a monster of it can be created.
  ASSERT_TRUE(world_->RegisterRace(kHugeRace, characters::MakeCharacterRaceFiles(kHugeRace, "huge", 1, 6)));
  ASSERT_NE(world_->Create(CharacterWorld::Monster(200, kHugeRace, kHomeX + 650, kHomeY)), nullptr);
  // An ordinary monster at the same distance of 650 for comparison. It is beyond the range of 500,
  // while the huge one is treated as 200 nearer, at 450, and is hit.
  Monster(201, kHomeX, kHomeY + 650);
  Skill().needTarget = true;
  Skill().targetRange = 500;
  const struct {
    DWORD vid;
    bool used;
  } kRows[] = {{201, false}, {200, true}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.vid);
    // Removes the walk reserved by the row before, so the reservation checked below belongs to
    // this row.
    player_->__ClearReservedAction();
    Target(row.vid);
    Fresh();
    EXPECT_EQ(player_->__UseSkill(kUseSlot), row.used);
    EXPECT_EQ(player_->__IsReservedUseSkill(kUseSlot), !row.used);
  }
}

}  // namespace
}  // namespace nerim::test::player
