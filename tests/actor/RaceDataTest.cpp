// Race data: race files (.msm) with their smoke effects, shapes, hair, fly-target adjustment and
// attaching data; motion registration with variants, weights, keys and their fallback; attacks and
// combos; bones; and the models, level of detail and attribute file a race names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "AttributeData.h"
#include "GraphicThing.h"
#include "MotionKey.h"
#include "RaceData.h"
#include "writers/EffectScriptWriter.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

// Gives each test a file world of its own and one new race. A test writes the files it needs
// through world_, loads or registers them on race_, and then checks the getters and the traced
// messages. gtest builds a new fixture for each test, so no race or file carries over between
// tests. Within one test race_ stays the same object, and a second load goes onto what is already
// there.
class RaceDataTest : public ::testing::Test {
 protected:
  // The race is made after world_ and given back before it: members are constructed before SetUp
  // and destroyed after TearDown. Keep it so if the race's lifetime is ever moved.
  void SetUp() override { race_ = CRaceData::New(); }
  void TearDown() override { CRaceData::Delete(race_); }

  // Writes the text and loads it straight away, returning LoadRaceData's own result. A second call
  // with the default name overwrites the first file but does not reset race_.
  bool LoadRace(const std::string& text, const std::string& name = "race/race.msm") {
    world_.Write(name, text);
    return race_->LoadRaceData(name.c_str());
  }
  // A motion file naming animation, written under name.
  void WriteMotion(const std::string& name, const std::string& animation = "d:/tolv work/anim/a.gr2") {
    // The quotes keep a path with a space in it, such as the default one, a single value.
    world_.Write(name, MotionFileText({{"MotionFileName", "\"" + animation + "\""}}));
  }
  // The skins of a shape as "source>target".
  std::vector<std::string> Skins(DWORD shape) {
    // An unknown shape and a shape without skins both give an empty list, so a test that must tell
    // them apart has to call FindShape as well.
    std::vector<std::string> skins;
    if (CRaceData::SShape* s = race_->FindShape(shape))
      for (const CRaceData::SSkin& skin : s->m_kVct_kSkin)
        skins.push_back(skin.m_stSrcFileName + ">" + skin.m_stDstFileName);
    return skins;
  }

  ActorWorld world_;
  CRaceData* race_ = nullptr;
};

TEST_F(RaceDataTest, RootKeysAndSmoke) {
  // The effect must exist before the race is loaded, because a smoke line naming a missing effect
  // makes the whole load fail, as the last case below shows.
  world_.Write("fx/smoke.mse", "BoundingSphereRadius 0\n" + ParticleGroup());
  // SmokeFileName holds pairs of slot and effect file, here for slots 0 and 3. The tree name is
  // given with capitals and backslashes on purpose, to see it come out in lower case with forward
  // slashes.
  ASSERT_TRUE(LoadRace(RaceFileText({{"TreeFileName", "\"D:\\Tree\\Pine.SPT\""},
                                     {"AttributeFileName", "golem.mdatr"},
                                     {"SmokeBoneName", "\"Bip01 Head\""},
                                     {"SmokeFileName", "0 fx/smoke.mse 3 FX/Smoke.mse"}})));
  EXPECT_STREQ(race_->GetBaseModelFileName(), "d:/tolv work/monster/golem/golem.gr2");
  EXPECT_STREQ(race_->GetTreeFileName(), "d:/tree/pine.spt");
  EXPECT_TRUE(race_->IsTree());
  EXPECT_STREQ(race_->GetAttributeFileName(), "golem.mdatr");
  // Unlike the tree name, the bone name keeps its capitals.
  EXPECT_STREQ(race_->GetSmokeBone(), "Bip01 Head");
  EXPECT_STREQ(race_->GetMotionListFileName(), "motlist.txt");
  EXPECT_EQ(race_->GetSmokeEffectID(0), CEffectManager::GetEffectID("fx/smoke.mse"));
  // Slot 3 was written as FX/Smoke.mse and still gets the id of fx/smoke.mse, so the spelling's
  // case makes no second effect.
  EXPECT_EQ(race_->GetSmokeEffectID(3), CEffectManager::GetEffectID("fx/smoke.mse"));
  EXPECT_EQ(race_->GetSmokeEffectID(1), 0u);
  // Slots run from 0 to 3. The empty slot 1 above answers 0, and slot 4 answers 0 too but also
  // leaves a message.
  const std::string trace = Traced([&] { EXPECT_EQ(race_->GetSmokeEffectID(4), 0u); });
  EXPECT_TRUE(Contains(trace, "CRaceData::GetSmokeEffectID(eSmoke=4)")) << trace;

  struct Case {
    const char* name;
    std::string smoke;
    std::string trace;
  };
  // Each value breaks one rule of the pairs. Three tokens leave a slot without a file, as 3 % 2 is
  // 1. The slot 4294967296 is reported as 2147483647, the largest signed 32-bit number, so it is
  // limited rather than wrapped to 0.
  const Case kCases[] = {
      {"three tokens", "0 fx/smoke.mse 1", "SmokeFileName ArgCount[3]%2==0"},
      {"slot 4", "4 fx/smoke.mse", "SmokeFileName SmokeNum[4] OUT OF RANGE"},
      // Not slot 0 once cut to 32 bits, nor slot 3 from below.
      {"slot 2^32", "4294967296 fx/smoke.mse", "SmokeFileName SmokeNum[2147483647] OUT OF RANGE"},
      {"slot -1", "-1 fx/smoke.mse", "SmokeFileName SmokeNum[-1] OUT OF RANGE"},
      {"a missing effect", "1 fx/none.mse", "CRaceData::RegisterEffect2(fx/none.mse) ERROR"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts as true so that the check below passes only if the load really returned false.
    bool loaded = true;
    const std::string traced = Traced([&] {
      // The case's name serves as the file name too, so each case has its own race file, though
      // all are loaded onto the same race_.
      loaded = LoadRace(RaceFileText({{"SmokeFileName", c.smoke}}), std::string("race/") + c.name);
    });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Contains(traced, c.trace)) << traced;
  }
  EXPECT_FALSE(race_->LoadRaceData("race/none.msm"));
}

TEST_F(RaceDataTest, ShapesAndHair) {
  // The count is far above the number of children, and the load must still finish. Each child
  // tries one rule: a plain model, a special path, numbered and local skins, a missing index, a
  // local model, no model, and a name with one digit.
  const std::string shapes = BodyDataGroup(
      "Shape", "d:/pc/", "4000000000",
      BodyChild(
          "Shape", 0,
          {{"ShapeIndex", "10"}, {"Model", "a.gr2"}, {"SourceSkin", "s/a.dds"}, {"TargetSkin", "t.dds"}}) +
          BodyChild("Shape", 1, {{"ShapeIndex", "11"}, {"SpecialPath", "d:/special/"}, {"Model", "b.gr2"}}) +
          // No special path of its own: the one of child 01 holds.
          BodyChild("Shape", 2,
                    {{"ShapeIndex", "12"},
                     {"Model", "c.gr2"},
                     {"SourceSkin2", "c2.dds"},
                     {"TargetSkin2", "d2.dds"},
                     {"Local_SourceSkin3", "d:/x/local.dds"},
                     {"Local_TargetSkin3", "local_t.dds"}}) +
          BodyChild("Shape", 3, {{"Model", "skipped.gr2"}}) +
          BodyChild("Shape", 4, {{"ShapeIndex", "14"}, {"Local_Model", "d:/as/written.gr2"}}) +
          BodyChild("Shape", 5, {{"ShapeIndex", "15"}}) +
          // An index the group's names never reach ("%02u" writes 7 as 07).
          GroupText("ShapeData7", {{"ShapeIndex", "17"}, {"Model", "seven.gr2"}}));
  // The count is 3, so children 00 to 02 are looked at and 05 is not, although it is complete.
  // Child 01 lacks its HairIndex and gives no hair.
  const std::string hair = BodyDataGroup(
      "Hair", "d:/hair/", "3",
      BodyChild("Hair", 0,
                {{"HairIndex", "1"}, {"Model", "h.gr2"}, {"SourceSkin", "h.dds"}, {"TargetSkin", "h2.dds"}}) +
          BodyChild("Hair", 1,
                    {{"Model", "no_index.gr2"}, {"SourceSkin", "h.dds"}, {"TargetSkin", "h.dds"}}) +
          BodyChild("Hair", 2,
                    {{"HairIndex", "2"},
                     {"Local_Model", "d:/l/h.gr2"},
                     {"Local_SourceSkin", "d:/l/h.dds"},
                     {"Local_TargetSkin", "l2.dds"}}) +
          BodyChild("Hair", 5,
                    {{"HairIndex", "5"},
                     {"Model", "past_the_count.gr2"},
                     {"SourceSkin", "a"},
                     {"TargetSkin", "b"}}));
  // The attaching data comes last on purpose: its count at the end of this test shows that skipped
  // shapes and hair do not stop the reading.
  ASSERT_TRUE(LoadRace(RaceFileText({}, shapes + hair + AttachingDataGroup({4}))));

  ASSERT_NE(race_->FindShape(10), nullptr);
  EXPECT_EQ(race_->FindShape(10)->m_stModelFileName, "d:/pc/a.gr2");
  // Both names get the group's path in front, but only the source skin has its slashes turned into
  // backslashes. The target keeps forward slashes.
  EXPECT_EQ(Skins(10), std::vector<std::string>{"d:\\pc\\s\\a.dds>d:/pc/t.dds"});
  EXPECT_EQ(race_->FindShape(11)->m_stModelFileName, "d:/special/b.gr2");
  EXPECT_EQ(race_->FindShape(12)->m_stModelFileName, "d:/special/c.gr2");
  // The local pair is expected first, although its number 3 is higher than the other pair's 2.
  // Local names get no path in front, while the plain pair gets the special path carried over from
  // child 01.
  EXPECT_EQ(Skins(12), (std::vector<std::string>{"d:\\x\\local.dds>local_t.dds",
                                                 "d:\\special\\c2.dds>d:/special/d2.dds"}));
  // Local_Model is taken as written, even though the special path of child 01 would still apply to
  // a plain Model.
  EXPECT_EQ(race_->FindShape(14)->m_stModelFileName, "d:/as/written.gr2");
  EXPECT_EQ(race_->FindShape(15), nullptr) << "neither model nor local model";
  EXPECT_EQ(race_->FindShape(17), nullptr);

  ASSERT_NE(race_->FindHair(1), nullptr);
  EXPECT_EQ(race_->FindHair(1)->m_stModelFileName, "d:/hair/h.gr2");
  // The size is asserted first because the next check indexes the vector, which would be undefined
  // behaviour on an empty one.
  ASSERT_EQ(race_->FindHair(1)->m_kVct_kSkin.size(), 1u);
  EXPECT_EQ(race_->FindHair(1)->m_kVct_kSkin[0].m_stSrcFileName, "d:\\hair\\h.dds");
  EXPECT_EQ(race_->FindHair(2)->m_stModelFileName, "d:/l/h.gr2");
  EXPECT_EQ(race_->FindHair(2)->m_kVct_kSkin[0].m_stDstFileName, "l2.dds");
  std::string trace = Traced([&] { EXPECT_EQ(race_->FindHair(5), nullptr); });
  EXPECT_TRUE(Contains(trace, "Hair number 5 is not exist.")) << trace;
  // Asking for a hair 0 that is not there is silent, unlike the 5 above. Index 0 can still be
  // registered and found, as the four billion case of the next test shows.
  trace = Traced([&] { EXPECT_EQ(race_->FindHair(0), nullptr); });
  EXPECT_FALSE(Contains(trace, "Hair number")) << "hair 0 is no hair";
  EXPECT_EQ(race_->GetAttachingDataCount(), 1u) << "the groups after a skipped child are read";
}

TEST_F(RaceDataTest, GroupsThatFailOrAreSkipped) {
  struct Case {
    const char* name;
    std::string groups;
    bool loads;
  };
  // A complete shape that would load as shape 1. Where it is used and shape 1 is still missing,
  // the cause is the group's missing path or its count of 0.
  const std::string child = BodyChild("Shape", 0, {{"ShapeIndex", "1"}, {"Model", "a.gr2"}});
  // Groups that are merely skipped leave the load successful, while a malformed one fails it. A
  // shape or hair count may exceed the children present, but attaching data that announces 2
  // records and holds 1 is refused.
  const Case kCases[] = {
      {"a shape group without its path", GroupText("ShapeData", {{"ShapeDataCount", "1"}}, {}, child), true},
      {"a shape group of count 0", BodyDataGroup("Shape", "p/", "0", child), true},
      // Only the children present are visited, whatever the count.
      {"hair counted four billion",
       BodyDataGroup("Hair", "p/", "4000000000",
                     BodyChild("Hair", 0,
                               {{"HairIndex", "0"},
                                {"Local_Model", "h.gr2"},
                                {"Local_SourceSkin", "a"},
                                {"Local_TargetSkin", "b"}})),
       true},
      {"an adjustment of three numbers",
       GroupText("FlyTargetAdjustPosition", {{"AdjustPosition", "0 0 150"}}), true},
      {"an adjustment of two numbers", GroupText("FlyTargetAdjustPosition", {{"AdjustPosition", "0 150"}}),
       false},
      {"attaching data a record short", AttachingDataGroup({3}, "2"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new race for each case, since one that had loaded hair or an adjustment would spoil the
    // checks of the next.
    CRaceData* race = CRaceData::New();
    world_.Write("race/g.msm", RaceFileText({}, c.groups));
    EXPECT_EQ(race->LoadRaceData("race/g.msm"), c.loads);
    EXPECT_EQ(race->FindShape(1), nullptr);
    EXPECT_EQ(race->FindHair(0) != nullptr, std::string(c.name) == "hair counted four billion");
    // The nines show whether the getter wrote anything: when it returns 0 they must still be
    // there.
    D3DXVECTOR3 adjust(9, 9, 9);
    if (std::string(c.name) == "an adjustment of three numbers") {
      EXPECT_EQ(race->GetFlyTargetAdjustPosition(&adjust), 1);
      EXPECT_EQ(adjust, D3DXVECTOR3(0, 0, 150));
    } else {
      EXPECT_EQ(race->GetFlyTargetAdjustPosition(&adjust), 0);
      EXPECT_EQ(adjust, D3DXVECTOR3(9, 9, 9));
    }
    // Reached for each case, because the checks above are EXPECTs, which record a failure and go
    // on. An ASSERT would return from the test before the race is given back.
    CRaceData::Delete(race);
  }
}

TEST_F(RaceDataTest, MotionVariantsWeightsAndKeys) {
  WriteMotion("m/wait.msa", "d:/tolv work/anim/wait.gr2");
  // Two motion files name the same animation, so that both registrations below can be seen to
  // return one and the same resource.
  WriteMotion("m/wait_1.msa", "d:/tolv work/anim/wait.gr2");
  WriteMotion("m/combo.msa", "d:/tolv work/anim/combo.gr2");
  // A mode has to be registered before its motions; otherwise RegisterMotionData returns nullptr,
  // as the next test checks.
  race_->RegisterMotionMode(MOTION_MODE_GENERAL);
  race_->RegisterMotionMode(MOTION_MODE_TWOHAND_SWORD);
  race_->RegisterMotionMode(MOTION_MODE_HORSE);
  race_->RegisterMotionMode(MOTION_MODE_HORSE_BOW);

  CGraphicThing* wait = race_->RegisterMotionData(MOTION_MODE_GENERAL, MOTION_WAIT, "m/wait.msa", 70);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait, world_.resources().GetResourcePointer("d:/tolv work/anim/wait.gr2"));
  EXPECT_FALSE(wait->IsData()) << "a pointer only: nothing is loaded";
  EXPECT_EQ(wait->GetReferenceCount(), 0);
  // Becomes variant 1 beside the first file's variant 0, with a weight of its own.
  EXPECT_EQ(race_->RegisterMotionData(MOTION_MODE_GENERAL, MOTION_WAIT, "m/wait_1.msa", 30), wait);
  race_->RegisterMotionData(MOTION_MODE_TWOHAND_SWORD, MOTION_COMBO_ATTACK_1, "m/combo.msa");
  // The same file again is not merged with the first: it becomes a variant of its own, which makes
  // the next one variant 2.
  race_->RegisterMotionData(MOTION_MODE_TWOHAND_SWORD, MOTION_COMBO_ATTACK_1, "m/combo.msa");
  race_->RegisterMotionData(MOTION_MODE_TWOHAND_SWORD, MOTION_COMBO_ATTACK_1, "m/wait.msa", 5);
  // The two riding modes get different motions, so that a wait asked of MOTION_MODE_HORSE_BOW can
  // only be answered by MOTION_MODE_HORSE.
  race_->RegisterMotionData(MOTION_MODE_HORSE, MOTION_WAIT, "m/wait.msa");
  race_->RegisterMotionData(MOTION_MODE_HORSE_BOW, MOTION_RUN, "m/wait.msa");

  // The n-th registration of a mode and index is variant n - 1.
  const CRaceData::TMotionVector* motions = nullptr;
  ASSERT_TRUE(race_->GetMotionVectorPointer(MOTION_MODE_TWOHAND_SWORD, MOTION_COMBO_ATTACK_1, &motions));
  ASSERT_EQ(motions->size(), 3u);
  EXPECT_EQ((*motions)[2].byPercentage, 5);
  CRaceMotionData* data = nullptr;
  // A key holds the mode in its top byte, the variant in its lowest byte and the index between
  // them: 0x03000E02 is mode 3, index 0x0E, which is 14, and variant 2.
  ASSERT_TRUE(race_->GetMotionDataPointer(0x03000E02u, &data));
  EXPECT_EQ(data, (*motions)[2].pMotionData);
  EXPECT_EQ(data->GetMotionIndex(), static_cast<DWORD>(MOTION_COMBO_ATTACK_1));
  EXPECT_EQ(data->GetType(), CRaceMotionData::MOTION_TYPE_COMBO);
  EXPECT_FALSE(race_->GetMotionDataPointer(0x03000E03u, &data)) << "a variant past the end";
  // This mode was never registered, so a well-formed key for it finds nothing.
  EXPECT_FALSE(race_->GetMotionDataPointer(MakeMotionKey(MOTION_MODE_BOW, MOTION_COMBO_ATTACK_1), &data));
  EXPECT_FALSE(race_->GetMotionVectorPointer(MOTION_MODE_HORSE_BOW, MOTION_WAIT, &motions)) << "no fallback";

  struct KeyCase {
    const char* name;
    WORD mode, index;
    bool found;
    DWORD key;
  };
  // The mode in the expected key tells who answered. A wait asked of mode 13 gives 0x09000100,
  // mode 9 and index 1, while a run gives 0x0D000300, its own mode 13 and index 3. The fallback
  // needs the asked mode to be registered: MOTION_MODE_BOW gets nothing, although the general mode
  // has a wait.
  const KeyCase kKeys[] = {
      {"listed", MOTION_MODE_TWOHAND_SWORD, MOTION_COMBO_ATTACK_1, true, 0x03000E00u},
      {"a riding mode falls back to riding", MOTION_MODE_HORSE_BOW, MOTION_WAIT, true, 0x09000100u},
      {"a riding mode's own index", MOTION_MODE_HORSE_BOW, MOTION_RUN, true, 0x0D000300u},
      {"another mode falls back to general", MOTION_MODE_TWOHAND_SWORD, MOTION_WAIT, true, 0x01000100u},
      {"a fallback without the index", MOTION_MODE_HORSE_BOW, MOTION_DEAD, false, 0},
      {"general without the index", MOTION_MODE_GENERAL, MOTION_DEAD, false, 0},
      {"a mode not listed", MOTION_MODE_BOW, MOTION_WAIT, false, 0},
  };
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.name);
    DWORD key = 0;
    EXPECT_EQ(race_->GetMotionKey(c.mode, c.index, &key), c.found);
    // The key is compared only when one was found; its value after a failed lookup is left open.
    if (c.found) {
      EXPECT_EQ(key, c.key);
    }
  }

  // Weights.
  EXPECT_TRUE(race_->SetMotionRandomWeight(MOTION_MODE_GENERAL, MOTION_WAIT, 1, 45));
  ASSERT_TRUE(race_->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &motions));
  // Only variant 1 changed, from 30 to 45. The weights now add up to 115, so they are kept as
  // given and not scaled to 100.
  EXPECT_EQ((*motions)[0].byPercentage, 70);
  EXPECT_EQ((*motions)[1].byPercentage, 45);
  // The wait has variants 0 and 1 only, so 2 is refused and not added.
  EXPECT_FALSE(race_->SetMotionRandomWeight(MOTION_MODE_GENERAL, MOTION_WAIT, 2, 1));
  EXPECT_FALSE(race_->SetMotionRandomWeight(MOTION_MODE_BOW, MOTION_WAIT, 0, 1));
  const std::string trace = Traced([&] { EXPECT_FALSE(race_->SetMotionRandomWeight(1, 7, 0, 20)); });
  EXPECT_TRUE(
      Contains(trace,
               "CRaceData::SetMotionRandomWeight(wMotionModeIndex=1, wMotionIndex=7, wMotionSubIndex=0, "
               "byPercentage=20) - Find Motion(wMotionIndex=7) FAILED"))
      << trace;

  // A mode registered again keeps its record and motions; the walk goes through the modes in order.
  race_->RegisterMotionMode(MOTION_MODE_GENERAL);
  ASSERT_TRUE(race_->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &motions));
  EXPECT_EQ(motions->size(), 2u);
  std::vector<WORD> modes;
  CRaceData::TMotionModeDataIterator it;
  // CreateMotionModeIterator returns false for a race without modes, so the body never uses an
  // iterator that points at nothing.
  for (bool more = race_->CreateMotionModeIterator(it); more; more = race_->NextMotionModeIterator(it))
    modes.push_back(it->second->wMotionModeIndex);
  // The numbers of the four modes registered above. Registering the general mode twice did not add
  // a second 1.
  EXPECT_EQ(modes, (std::vector<WORD>{1, 3, 9, 13}));
  CRaceData* empty = CRaceData::New();
  EXPECT_FALSE(empty->CreateMotionModeIterator(it));
  CRaceData::Delete(empty);
}

TEST_F(RaceDataTest, MotionsThatAreNotRegistered) {
  // The file exists, so the second case below can fail only because of its mode.
  WriteMotion("m/wait.msa");
  race_->RegisterMotionMode(MOTION_MODE_GENERAL);
  struct Case {
    const char* name;
    WORD mode;
    const char* file;
    std::string trace;
  };
  const Case kCases[] = {
      {"a missing file", MOTION_MODE_GENERAL, "m/none.msa",
       "CRaceData::RegisterMotionData - LoadMotionData(c_szFileName=m/none.msa) ERROR"},
      {"a mode not registered", MOTION_MODE_BOW, "m/wait.msa", "Failed getting motion mode data!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A value that is neither null nor a real object, and is never dereferenced. It proves that
    // the nullptr checked below came from the call.
    CGraphicThing* motion = reinterpret_cast<CGraphicThing*>(1);
    const std::string trace =
        Traced([&] { motion = race_->RegisterMotionData(c.mode, MOTION_WAIT, c.file); });
    EXPECT_EQ(motion, nullptr);
    EXPECT_TRUE(Contains(trace, c.trace)) << trace;
  }
  const CRaceData::TMotionVector* motions = nullptr;
  // The failed registrations left no empty motion entry behind.
  EXPECT_FALSE(race_->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &motions));

  // The animation's resource comes back from NEW_RegisterMotion whatever happens to the motion.
  CRaceMotionData* data = CRaceMotionData::New();
  CGraphicThing* thing = nullptr;
  // Traced only catches the messages here, and its text is dropped. The mode is not registered, so
  // the motion is not kept, yet the resource must be returned.
  Traced([&] {
    thing = race_->NEW_RegisterMotion(data, MOTION_MODE_BOW, MOTION_WAIT, "d:/tolv work/anim/x.gr2", 0);
  });
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing, world_.resources().GetResourcePointer("d:/tolv work/anim/x.gr2"));

  // 256 variants, the variant being a key's low byte; the 257th would be variant 0 again.
  for (int i = 0; i < 256; ++i)
    ASSERT_NE(race_->RegisterMotionData(MOTION_MODE_GENERAL, MOTION_RUN, "m/wait.msa"), nullptr);
  // Variant numbers end at 255. The next would be 256, or 0x100, whose low byte is 0, so it is
  // refused even though its file is good.
  const std::string trace = Traced(
      [&] { EXPECT_EQ(race_->RegisterMotionData(MOTION_MODE_GENERAL, MOTION_RUN, "m/wait.msa"), nullptr); });
  EXPECT_TRUE(Contains(trace, "CRaceData::RegisterMotion(mode=1, index=3)")) << trace;
  ASSERT_TRUE(race_->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_RUN, &motions));
  EXPECT_EQ(motions->size(), 256u);
}

TEST_F(RaceDataTest, AttacksCombosAndBones) {
  // Neither attacks nor combos need RegisterMotionMode first; this test never calls it. For a mode
  // registered twice, the first attack index stays.
  race_->RegisterNormalAttack(MOTION_MODE_GENERAL, MOTION_NORMAL_ATTACK);
  race_->RegisterNormalAttack(MOTION_MODE_GENERAL, MOTION_COMBO_ATTACK_1);
  WORD index = 0;
  ASSERT_TRUE(race_->GetNormalAttackIndex(MOTION_MODE_GENERAL, &index));
  EXPECT_EQ(index, MOTION_NORMAL_ATTACK);
  EXPECT_FALSE(race_->GetNormalAttackIndex(MOTION_MODE_BOW, &index));

  // A combo is reserved by mode, type and number of steps before any step is registered. This one
  // gets three steps, numbered 0 to 2.
  race_->ReserveComboAttack(MOTION_MODE_HORSE_BOW, 0, 3);
  race_->RegisterComboAttack(MOTION_MODE_HORSE_BOW, 0, 0, MOTION_COMBO_ATTACK_1);
  race_->ReserveComboAttack(MOTION_MODE_HORSE_BOW, 0, 5);                    // reserved already: unchanged
  race_->RegisterComboAttack(MOTION_MODE_BOW, 0, 0, MOTION_COMBO_ATTACK_1);  // not reserved: nothing
  // Step 3 is one past the end of the three reserved, so it is reported and nothing is written.
  std::string trace =
      Traced([&] { race_->RegisterComboAttack(MOTION_MODE_HORSE_BOW, 0, 3, MOTION_COMBO_ATTACK_2); });
  EXPECT_TRUE(Contains(trace, "CRaceData::RegisterCombo - Strange combo index!")) << trace;
  CRaceData::SComboAttackData* combo = nullptr;
  ASSERT_TRUE(race_->GetComboDataPointer(MOTION_MODE_HORSE_BOW, 0, &combo));
  // The first step holds 14, the number of MOTION_COMBO_ATTACK_1, and steps not registered stay 0.
  // A length of 3 shows that the later reservation of five had no effect.
  EXPECT_EQ(combo->ComboIndexVector, (std::vector<DWORD>{14, 0, 0}));
  EXPECT_FALSE(race_->GetComboDataPointer(MOTION_MODE_BOW, 0, &combo));
  EXPECT_FALSE(race_->GetComboDataPointer(MOTION_MODE_HORSE_BOW, 1, &combo));

  // A script's count beyond what a combo can step through.
  trace = Traced([&] { race_->ReserveComboAttack(MOTION_MODE_GENERAL, 2, 4000000000u); });
  EXPECT_TRUE(Contains(trace, "CRaceData::ReserveComboAttack(mode=1, type=2, count=4000000000)")) << trace;
  // The refused reservation leaves no entry, which is why the same mode and type can be reserved
  // again below with 255 steps.
  EXPECT_FALSE(race_->GetComboDataPointer(MOTION_MODE_GENERAL, 2, &combo));
  race_->ReserveComboAttack(MOTION_MODE_GENERAL, 2, 255);
  ASSERT_TRUE(race_->GetComboDataPointer(MOTION_MODE_GENERAL, 2, &combo));
  EXPECT_EQ(combo->ComboIndexVector.size(), 255u);

  // Two names for one id: the first is kept, as with the normal attacks.
  race_->RegisterAttachingBoneName(1, "equip_right");
  race_->RegisterAttachingBoneName(1, "equip_left");
  const char* bone = nullptr;
  ASSERT_TRUE(race_->GetAttachingBoneName(1, &bone));
  EXPECT_STREQ(bone, "equip_right");
  EXPECT_FALSE(race_->GetAttachingBoneName(3, &bone));
}

TEST_F(RaceDataTest, ModelsLevelOfDetailAndAttributes) {
  struct Case {
    const char* baseModel;
    const char* lod;
  };
  // The level of detail name is the base model's without its extension, plus _lod_01.gr2. A name
  // without a dot is used whole, so nodot becomes nodot_lod_01.gr2.
  const Case kCases[] = {
      {"d:/tolv work/monster/x/x.gr2", "d:/tolv work/monster/x/x_lod_01.gr2"},
      {"d:/tolv work/monster/x/nodot", "d:/tolv work/monster/x/nodot_lod_01.gr2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.baseModel);
    CRaceData* race = CRaceData::New();
    world_.Write("race/m.msm", RaceFileText({{"BaseModelFileName", std::string("\"") + c.baseModel + "\""}}));
    ASSERT_TRUE(race->LoadRaceData("race/m.msm"));
    // For the name without .gr2 no base model is expected, yet its level of detail is still found,
    // since that name gets an extension of its own.
    CGraphicThing* base = race->GetBaseModelThing();
    EXPECT_EQ(base, std::string(c.baseModel).find(".gr2") == std::string::npos ? nullptr : base);
    // Looked for on every call until the file exists.
    EXPECT_EQ(race->GetLODModelThing(), nullptr);
    // The content is no real model. Finding the file is enough for the getter to return its
    // resource, and nothing here parses it.
    world_.Write(c.lod, "not read");
    CGraphicThing* lod = race->GetLODModelThing();
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod, world_.resources().GetResourcePointer(c.lod));
    EXPECT_EQ(race->GetLODModelThing(), lod);
    CRaceData::Delete(race);
  }
  ASSERT_TRUE(LoadRace(RaceFileText()));
  CGraphicThing* base = race_->GetBaseModelThing();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base, world_.resources().GetResourcePointer("d:/tolv work/monster/golem/golem.gr2"));
  EXPECT_EQ(race_->GetAttributeDataPtr(), nullptr) << "no attribute file named";
  // Loaded onto the same race_ from a second file, which now names an attribute file that has not
  // been written yet.
  ASSERT_TRUE(LoadRace(RaceFileText({{"AttributeFileName", "race/golem.mdatr"}}), "race/attr.msm"));
  EXPECT_EQ(race_->GetAttributeDataPtr(), nullptr) << "the file does not exist";
  world_.Write("race/golem.mdatr", "not read");
  // The earlier nullptr was not remembered: once the file exists, the same race finds it without
  // being loaded again.
  CAttributeData* attribute = race_->GetAttributeDataPtr();
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute, world_.resources().GetResourcePointer("race/golem.mdatr"));
}

TEST_F(RaceDataTest, DestroyEmptiesTheRace) {
  WriteMotion("m/wait.msa");
  world_.Write("fx/smoke.mse", "BoundingSphereRadius 0\n" + ParticleGroup());
  // Names a motion list other than motlist.txt, so that the check after Destroy can tell the
  // default from a leftover.
  ASSERT_TRUE(LoadRace(RaceFileText({{"SmokeFileName", "0 fx/smoke.mse"}, {"MotionListFileName", "list.txt"}},
                                    GroupText("FlyTargetAdjustPosition", {{"AdjustPosition", "0 0 1"}}))));
  race_->SetRace(101);
  race_->RegisterMotionMode(MOTION_MODE_GENERAL);
  race_->RegisterMotionData(MOTION_MODE_GENERAL, MOTION_WAIT, "m/wait.msa");
  race_->ReserveComboAttack(1, 0, 1);
  race_->SetShapeModel(1, "s.gr2");
  // Destroy empties the race but does not give it back. The getters below still work on it, and
  // TearDown deletes it as usual.
  race_->Destroy();
  EXPECT_EQ(race_->GetRace(), 0u);
  EXPECT_STREQ(race_->GetBaseModelFileName(), "");
  EXPECT_STREQ(race_->GetMotionListFileName(), "motlist.txt");
  EXPECT_EQ(race_->GetSmokeEffectID(0), 0u);
  // Null will do here, because without an adjustment the getter returns 0 and writes nothing.
  EXPECT_EQ(race_->GetFlyTargetAdjustPosition(nullptr), 0);
  CRaceData::TMotionModeDataIterator it;
  EXPECT_FALSE(race_->CreateMotionModeIterator(it));
  CRaceData::SComboAttackData* combo = nullptr;
  // Mode 1 is MOTION_MODE_GENERAL, and type 0 is the combo reserved before Destroy.
  EXPECT_FALSE(race_->GetComboDataPointer(1, 0, &combo));
  EXPECT_EQ(race_->FindShape(1), nullptr);
}

}  // namespace
