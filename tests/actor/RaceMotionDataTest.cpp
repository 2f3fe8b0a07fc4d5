// Motion files (.msa) read into motion data: the required keys, accumulation, the combo, attack and
// loop groups, the events of every kind with their frames, the sound script beside the file, the
// motion types of the indices, and the events' writers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "EffectData.h"
#include "FlyingManager.h"
#include "MotionKey.h"
#include "RaceMotionData.h"
#include "writers/EffectScriptWriter.h"
#include "writers/FlyingScriptWriter.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

// Builds motion file texts from helper functions, puts them in a test world and checks what a
// motion record holds after reading them. Load is the common path: it writes the text, makes a
// record, reads the file into it and hands back both the record and the verdict, so that failed
// reads can be inspected too. Tests whose events name effect or projectile scripts call
// WriteEventScripts first, because reading such an event also registers the script. The last two
// tests go the other way: they fill events by hand, save them, and compare the text or read it
// back.
class RaceMotionDataTest : public ::testing::Test {
 protected:
  // The motion file at name, loaded into a new record; the caller deletes it.
  CRaceMotionData* Load(const std::string& text, bool* loaded,
                        const std::string& name = "d:/tolv work/m/a.msa") {
    // The file has to be in place before the read, since LoadMotionData gets only its name.
    world_.Write(name, text);
    // A new record for each load, so values from an earlier file cannot pass for values of this
    // one.
    CRaceMotionData* data = CRaceMotionData::New();
    *loaded = data->LoadMotionData(name.c_str());
    // Returned whether or not the read succeeded: the fault tests still count the events a failed
    // read left behind.
    return data;
  }

  // The scripts named by the effect, fly and effect-to-target events, all at the paths the events
  // give. The three effects share one minimal text, a single particle group. The projectile script
  // attaches trail.mse, so that effect is written as well.
  void WriteEventScripts() {
    const std::string sparks = "BoundingSphereRadius 0\n" + ParticleGroup();
    for (const char* effect : {"d:/tolv work/effect/pc/hit.mse", "d:/tolv work/effect/pc/target.mse",
                               "d:/tolv work/effect/pc/trail.mse"})
      world_.Write(effect, sparks);
    world_.Write("d:/tolv work/effect/pc/arrow.msf",
                 FlyingScript({}, AttachDataGroup({{"AttachFile", "trail.mse"}})));
  }

  // GoogleTest makes a new fixture for each test, so files written through this member belong to
  // one test's world. A test that needs the event scripts has to write them itself.
  ActorWorld world_;
};

// Works in two passes. The table checks only whether a text is accepted and, where given, what is
// traced; after it, one file with all the groups together is read and its values are checked field
// by field.
TEST_F(RaceMotionDataTest, TheFileAndItsGroups) {
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    std::string trace;
  };
  // An override without text takes its key out of the generated file, as in "without the
  // animation". The cases set these rules: animation and duration are required, accumulation may
  // be absent but needs three values when present, a known group that lacks one of its required
  // keys fails the whole file, and an unknown group is skipped.
  const Case kCases[] = {
      {"plain", MotionFileText(), true, ""},
      {"without the animation", MotionFileText({{"MotionFileName", ""}}), false, ""},
      {"without the duration", MotionFileText({{"MotionDuration", ""}}), false, ""},
      {"accumulation of three", MotionFileText({{"Accumulation", "0 1.5x 2"}}), true, ""},
      {"accumulation of two", MotionFileText({{"Accumulation", "0 1"}}), false,
       "CRaceMotioNData::LoadMotionData : syntax error on accumulation, vector size 2"},
      {"combo input", MotionFileText({}, GroupText("ComboInputData", ComboInputKeys())), true, ""},
      {"combo input short",
       MotionFileText({}, GroupText("ComboInputData", ComboInputKeys(), {{"InputLimitTime", ""}})), false,
       ""},
      {"attacking", MotionFileText({}, AttackingDataGroup()), true, ""},
      {"attacking without its type", MotionFileText({}, AttackingDataGroup({{"MotionType", ""}})), false, ""},
      {"loop", MotionFileText({}, GroupText("LoopData", LoopDataKeys())), true, ""},
      {"loop without its end",
       MotionFileText({}, GroupText("LoopData", LoopDataKeys(), {{"LoopEndTime", ""}})), false, ""},
      {"another group", MotionFileText({}, GroupText("Whatever", {{"Key", "1"}})), true, ""},
      {"empty", "", false, ""},
      // A number that is not finite counts as missing.
      {"a duration of nan", MotionFileText({{"MotionDuration", "nan"}}), false, ""},
      {"a duration of inf", MotionFileText({{"MotionDuration", "inf"}}), false, ""},
      {"a duration beyond a float", MotionFileText({{"MotionDuration", "1e39"}}), false, ""},
      {"combo input of -inf",
       MotionFileText({}, GroupText("ComboInputData", ComboInputKeys(), {{"PreInputTime", "-inf"}})), false,
       ""},
      {"a loop start of nan",
       MotionFileText({}, GroupText("LoopData", LoopDataKeys(), {{"LoopStartTime", "nan"}})), false, ""},
      {"a stiffen time of inf", MotionFileText({}, AttackingDataGroup({{"StiffenTime", "inf"}})), false, ""},
      {"a hit window starting at nan",
       MotionFileText({}, GroupText("AttackingData", AttackingDataKeys(), {{"HitDataCount", "1"}},
                                    GroupText("HitData00", HitDataKeys(), {{"AttackingStartTime", "nan"}}))),
       false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    CRaceMotionData* data = nullptr;
    // Traced runs the load and returns what was traced meanwhile. The case name becomes the file
    // name, so no case can be answered from another case's file.
    const std::string trace =
        Traced([&] { data = Load(c.text, &loaded, std::string("d:/tolv work/m/") + c.name + ".msa"); });
    EXPECT_EQ(loaded, c.loads);
    // An empty expectation means the trace is not checked, not that nothing may be traced.
    if (!c.trace.empty()) {
      EXPECT_TRUE(Contains(trace, c.trace)) << trace;
    }
    CRaceMotionData::Delete(data);
  }

  bool loaded = false;
  // All the groups in one file, which also shows that reading one group does not disturb the
  // values of another.
  CRaceMotionData* data =
      Load(MotionFileText({{"Accumulation", "0 1.5x 2"}}, GroupText("ComboInputData", ComboInputKeys()) +
                                                              AttackingDataGroup() +
                                                              GroupText("LoopData", LoopDataKeys())),
           &loaded);
  ASSERT_TRUE(loaded);
  EXPECT_STREQ(data->GetMotionFileName(), "d:/tolv work/pc/anim/stand.gr2");
  EXPECT_EQ(data->GetMotionDuration(), 1.5f);
  EXPECT_TRUE(data->IsAccumulationMotion());
  // The middle value is written "1.5x": the number is read up to the first character that does not
  // belong to it, giving 1.5, and the element still counts towards the three required.
  EXPECT_EQ(data->GetAccumulationPosition(), D3DXVECTOR3(0, 1.5f, 2)) << "leading numbers";
  EXPECT_TRUE(data->IsComboInputTimeData());
  // The three times differ (0.2, 0.4, 0.7), so a key read into a neighbour's field would show.
  EXPECT_EQ(data->GetComboInputStartTime(), 0.2f);
  EXPECT_EQ(data->GetNextComboTime(), 0.4f);
  EXPECT_EQ(data->GetComboInputEndTime(), 0.7f);
  EXPECT_TRUE(data->isAttackingMotion());
  EXPECT_EQ(data->GetMotionAttackDataPointer()->iMotionType, 4);
  EXPECT_EQ(data->GetMotionAttackDataPointer()->HitDataContainer.size(), 1u);
  EXPECT_TRUE(data->IsLoopMotion());
  EXPECT_EQ(data->GetLoopCount(), 3);
  EXPECT_TRUE(data->IsCancelEnableSkill());
  EXPECT_EQ(data->GetLoopStartTime(), 0.2f);
  EXPECT_EQ(data->GetLoopEndTime(), 0.9f);
  CRaceMotionData::Delete(data);

  // A loop without its count loops without end.
  data = Load(MotionFileText({}, GroupText("LoopData", LoopDataKeys(),
                                           {{"MotionLoopCount", ""}, {"LoopCancelEnable", ""}})),
              &loaded, "d:/tolv work/m/endless.msa");
  ASSERT_TRUE(loaded);
  // The missing count is not an error, unlike a missing LoopEndTime; -1 is the stored mark for
  // endless. A missing LoopCancelEnable likewise just reads as off.
  EXPECT_EQ(data->GetLoopCount(), -1);
  EXPECT_FALSE(data->IsCancelEnableSkill());
  CRaceMotionData::Delete(data);
}

TEST_F(RaceMotionDataTest, EventsOfEveryKind) {
  // Has to come before Load: the effect and projectile lookups below expect the scripts to have
  // been registered during the read.
  WriteEventScripts();
  std::vector<std::string> events;
  // The position in this array is the event index used in the rest of the test, so type 4 is event
  // 2 and type 10 is event 8. Types 3 and 11 are left out because they have no record; EventFaults
  // covers them.
  const int kTypes[] = {1, 2, 4, 5, 6, 7, 8, 9, 10};
  for (unsigned i = 0; i < std::size(kTypes); ++i)
    events.push_back(EventGroup(i, kTypes[i], std::to_string(0.25 * (i + 1))));
  bool loaded = false;
  CRaceMotionData* data = Load(MotionFileText({}, MotionEventDataGroup(events)), &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(data->GetMotionEventDataCount(), std::size(kTypes));
  // Checks the fields common to all events. The starting times are multiples of a quarter, which a
  // float holds exactly, so comparing with EXPECT_EQ is sound. Frames run at 60 a second: the last
  // event starts at 2.25 and lands on frame 135.
  for (unsigned i = 0; i < std::size(kTypes); ++i) {
    const NMotionEvent::SMotionEventData* event = nullptr;
    ASSERT_TRUE(data->GetMotionEventDataPointer(i, &event));
    EXPECT_EQ(event->iType, kTypes[i]);
    EXPECT_EQ(event->fStartingTime, 0.25f * (i + 1));
    EXPECT_EQ(event->dwFrame, 15u * (i + 1)) << "a quarter second is 15 frames";
  }
  EXPECT_TRUE(data->HasSplashMotionEvent());
  const NMotionEvent::SMotionEventData* event = nullptr;
  // The index one past the last event is refused with false.
  EXPECT_FALSE(data->GetMotionEventDataPointer(std::size(kTypes), &event));

  data->GetMotionEventDataPointer(0, &event);
  // static_cast does not check the type. It is right only because the loop above has matched iType
  // of event 0 with type 1; reordering kTypes means changing the casts below too.
  auto* effect = static_cast<const NMotionEvent::SMotionEventDataEffect*>(event);
  EXPECT_TRUE(effect->isIndependent);
  EXPECT_TRUE(effect->isAttaching);
  EXPECT_TRUE(effect->isFollowing);
  EXPECT_EQ(effect->strAttachingBoneName, "Bip01 R Hand");
  EXPECT_EQ(effect->v3EffectPosition, D3DXVECTOR3(0, 0, 10));
  EXPECT_EQ(effect->strEffectFileName, "d:/tolv work/effect/pc/hit.mse");
  // The index is the id computed from the file name, so it can be worked out here without asking
  // the event. The lookup after it shows that the effect was really registered under that id.
  EXPECT_EQ(effect->dwEffectIndex, CEffectManager::GetEffectID("d:/tolv work/effect/pc/hit.mse"));
  CEffectData* registered = nullptr;
  EXPECT_TRUE(world_.effects().GetEffectData(effect->dwEffectIndex, &registered));

  data->GetMotionEventDataPointer(1, &event);
  auto* waving = static_cast<const NMotionEvent::SMotionEventDataScreenWaving*>(event);
  EXPECT_EQ(waving->fDuringTime, 0.5f);
  EXPECT_EQ(waving->iPower, 3);
  EXPECT_EQ(waving->iAffectingRange, 600);

  data->GetMotionEventDataPointer(2, &event);
  auto* attack = static_cast<const NMotionEvent::SMotionEventDataAttack*>(event);
  EXPECT_EQ(attack->fDurationTime, 0.2f);
  EXPECT_TRUE(attack->isEnableHitProcess);
  EXPECT_EQ(attack->AttackData.iHittingType, 2);
  // An ASSERT, because the next line reads element 0 and would run past the end of an empty
  // vector.
  ASSERT_EQ(attack->CollisionData.SphereDataVector.size(), 1u);
  EXPECT_EQ(attack->CollisionData.SphereDataVector[0].GetAttribute().fRadius, 50.0f);

  data->GetMotionEventDataPointer(3, &event);
  EXPECT_EQ(static_cast<const NMotionEvent::SMotionEventDataSound*>(event)->strSoundFileName,
            "sound/pc/swing.wav");

  data->GetMotionEventDataPointer(4, &event);
  auto* fly = static_cast<const NMotionEvent::SMotionEventDataFly*>(event);
  EXPECT_FALSE(fly->isAttaching);
  EXPECT_EQ(fly->strAttachingBoneName, "equip_left");
  EXPECT_EQ(fly->v3FlyPosition, D3DXVECTOR3(0, 0, 120));
  // Projectile scripts get their index from the same name function as effects, though they are
  // registered with the flying manager.
  EXPECT_EQ(fly->dwFlyIndex, CEffectManager::GetEffectID("d:/tolv work/effect/pc/arrow.msf"));
  EXPECT_EQ(world_.flying().GetFlyingDataCount(), 1u) << "the projectile script is registered";

  // Events 5 to 7, of types 7 to 9, are checked only by the common loop above; this is the last
  // event, of type 10.
  data->GetMotionEventDataPointer(8, &event);
  auto* target = static_cast<const NMotionEvent::SMotionEventDataEffectToTarget*>(event);
  EXPECT_EQ(target->v3EffectPosition, D3DXVECTOR3(0, 0, 50));
  EXPECT_TRUE(target->isFollowing);
  EXPECT_TRUE(target->isFishingEffect);
  EXPECT_TRUE(world_.effects().GetEffectData(target->dwEffectIndex, &registered));
  CRaceMotionData::Delete(data);
}

// Separates three outcomes: the file fails and no event is kept, the file fails but the broken
// event stays in the list, and the file loads although an event lacks its file name.
TEST_F(RaceMotionDataTest, EventFaults) {
  WriteEventScripts();
  struct Case {
    const char* name;
    std::string group;
    bool loads;
    // Length of the event list after the read, checked for failed reads as well.
    size_t events;
  };
  // A complete sound event, used where the fault lies in the group or its count and not in the
  // event.
  const std::string first = EventGroup(0, 5);
  // A missing count drops the group without failing the file, while a wrong count fails it and
  // leaves the list empty, even though event 00 is complete. A count of 4000000000 still fits an
  // unsigned 32-bit number, so it has to be turned down without making room for that many events.
  const Case kCases[] = {
      {"no count: passed over", GroupText("MotionEventData", {}, {}, first), true, 0},
      {"a count of 2 with only event 00", MotionEventDataGroup({first}, "2"), false, 0},
      {"four billion events", MotionEventDataGroup({first}, "4000000000"), false, 0},
      {"a type without a record", MotionEventDataGroup({EventGroup(0, 3)}), false, 0},
      {"a type past the last", MotionEventDataGroup({EventGroup(0, 11)}), false, 0},
      {"without a type", MotionEventDataGroup({EventGroup(0, 5, "0.5", {{"MotionEventType", ""}})}), false,
       0},
      // The event stays in the list with what it read.
      {"without a starting time", MotionEventDataGroup({EventGroup(0, 5, "")}), false, 1},
      {"an effect without its file",
       MotionEventDataGroup({EventGroup(0, 1, "0.5", {{"EffectFileName", ""}})}), true, 1},
      {"a sound without its file", MotionEventDataGroup({EventGroup(0, 5, "0.5", {{"SoundFileName", ""}})}),
       true, 1},
      // Not finite: as if missing.
      {"a starting time of nan", MotionEventDataGroup({EventGroup(0, 5, "nan")}), false, 1},
      {"a starting time of inf", MotionEventDataGroup({EventGroup(0, 5, "inf")}), false, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    CRaceMotionData* data =
        Load(MotionFileText({}, c.group), &loaded, std::string("d:/tolv work/m/") + c.name + ".msa");
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(data->GetMotionEventDataCount(), c.events);
    CRaceMotionData::Delete(data);
  }

  bool loaded = false;
  // Reads the effect without its file once more, to see which fields are filled when the event's
  // own keys break off.
  CRaceMotionData* data = Load(
      MotionFileText({}, MotionEventDataGroup({EventGroup(0, 1, "0.5", {{"EffectFileName", ""}})})), &loaded);
  const NMotionEvent::SMotionEventData* event = nullptr;
  ASSERT_TRUE(data->GetMotionEventDataPointer(0, &event));
  auto* effect = static_cast<const NMotionEvent::SMotionEventDataEffect*>(event);
  EXPECT_EQ(effect->strEffectFileName, "");
  // No file name gives index 0.
  EXPECT_EQ(effect->dwEffectIndex, 0u);
  EXPECT_EQ(effect->strAttachingBoneName, "Bip01 R Hand") << "what it read before the missing key";
  // 0.5 seconds at 60 frames a second. The common starting time and frame are set even though the
  // effect's own keys are incomplete.
  EXPECT_EQ(effect->dwFrame, 30u);
  CRaceMotionData::Delete(data);
}

// Guards against an event index kept in one byte: 299 would wrap to 43 and return the event
// starting at 43 instead of 299. The starting time equals the index, so a wrong event is noticed
// at once.
TEST_F(RaceMotionDataTest, EventsPast255AreReachable) {
  std::vector<std::string> events;
  for (unsigned i = 0; i < 300; ++i) events.push_back(EventGroup(i, 7, std::to_string(i)));
  bool loaded = false;
  CRaceMotionData* data = Load(MotionFileText({}, MotionEventDataGroup(events)), &loaded);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(data->GetMotionEventDataCount(), 300u);
  const NMotionEvent::SMotionEventData* event = nullptr;
  ASSERT_TRUE(data->GetMotionEventDataPointer(299, &event));
  EXPECT_EQ(event->fStartingTime, 299.0f);
  EXPECT_EQ(event->dwFrame, 299u * 60);
  CRaceMotionData::Delete(data);
}

// The script name is derived from the motion file's name: the extension becomes ".mss", the first
// 13 characters are dropped, which is the length of "d:/tolv work/", and "sound/" is put in front.
TEST_F(RaceMotionDataTest, TheSoundScriptBesideTheFile) {
  world_.Write("sound/pc/warrior/wait.mss",
               "SoundDataCount 2\nSoundData00 0.5 step.wav\nSoundData01 1.0 breath.wav\n");
  struct Case {
    std::string file;
    std::string script;  // "" for none
  };
  // The characters are dropped by count, whatever they are: "1234567890.mss" has 14, so only the
  // final "s" is left and the result is "sound/s". With 13 or fewer nothing is left and there is
  // no script. A name without an extension gets ".mss" added.
  const Case kCases[] = {
      {"d:/tolv work/pc/warrior/wait.msa", "sound/pc/warrior/wait.mss"},
      {"a.msa", ""},
      // Thirteen characters once ".mss" replaces the extension: none.
      {"123456789.msa", ""},
      {"1234567890.msa", "sound/s"},
      {"d:/tolv work/pc/noextension", "sound/pc/noextension.mss"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    bool loaded = false;
    CRaceMotionData* data = Load(MotionFileText(), &loaded, c.file);
    // Only the first case has a script at the derived path. The others load all the same, so a
    // missing sound script does not fail the motion.
    EXPECT_TRUE(loaded);
    EXPECT_EQ(std::string(data->GetSoundScriptFileName()), c.script);
    CRaceMotionData::Delete(data);
  }
  bool loaded = false;
  CRaceMotionData* data = Load(MotionFileText(), &loaded, "d:/tolv work/pc/warrior/wait.msa");
  const auto* sounds = data->GetSoundInstanceVectorPointer();
  // Both entries must be there before they are indexed. Their times in seconds become frames at 60
  // a second, 0.5 giving 30 and 1.0 giving 60, and the file names stay as the script writes them,
  // without a folder.
  ASSERT_EQ(sounds->size(), 2u);
  EXPECT_EQ((*sounds)[0].dwFrame, 30u);
  EXPECT_EQ((*sounds)[0].strFileName, "step.wav");
  EXPECT_EQ((*sounds)[1].dwFrame, 60u);
  CRaceMotionData::Delete(data);
}

TEST_F(RaceMotionDataTest, MotionTypesOfTheIndices) {
  // Expected motion type, then the indices that map to it. An index moved to another type in
  // SetName has to be moved here as well.
  std::map<int, std::vector<DWORD>> kTypes = {
      {0, {0}},
      {1, {1, 22, 32}},
      {2, {2, 3}},
      {3, {13}},
      {4, {14, 17, 21}},
      {5, {5, 8}},
      {6, {6, 9}},
      {7, {11, 12}},
      {8, {50, 137, 305}},
      {9, {7, 10}},
      {10, {4, 23, 24, 25, 33, 41, 306, 325, 331, 343, 351}},
      {11, {26, 31}},
  };
  // One record serves all the indices, so each SetName has to replace the type and index set by
  // the one before.
  CRaceMotionData* data = CRaceMotionData::New();
  for (const auto& [type, indices] : kTypes)
    for (DWORD index : indices) {
      data->SetName(index);
      EXPECT_EQ(data->GetType(), type) << index;
      EXPECT_EQ(data->GetMotionIndex(), index);
    }
  // 42 and 332 each follow directly on a known index, 41 and 331, so they catch a mapping by
  // ranges that reaches too far; 400 lies above all the indices in the table.
  for (DWORD unknown : {42u, 332u, 400u}) {
    // Puts the record into a known type first; otherwise the check that the type stays would
    // depend on the previous pass.
    data->SetName(MOTION_WAIT);
    const std::string trace = Traced([&] { data->SetName(unknown); });
    EXPECT_TRUE(Contains(trace, "CRaceMotionData::SetName - UNKNOWN NAME " + std::to_string(unknown)))
        << trace;
    EXPECT_EQ(data->GetType(), CRaceMotionData::MOTION_TYPE_WAIT) << "the type stays";
  }
  CRaceMotionData::Delete(data);
}

// Compares the saved text byte for byte, so a change in key order, padding or number format fails
// here. Fields not set below count too: effect.isFollowing is expected to start at 0 and comes out
// as "FollowingEnable 0".
TEST_F(RaceMotionDataTest, EventWritersFixTheirColumns) {
  NMotionEvent::SMotionEventDataEffect effect;
  effect.isIndependent = 1;
  effect.isAttaching = 1;
  effect.strAttachingBoneName = "Bip01";
  effect.strEffectFileName = "d:/tolv work/effect/hit.mse";
  effect.v3EffectPosition = D3DXVECTOR3(0, 0, 10);
  NMotionEvent::SMotionEventDataScreenWaving waving;
  waving.fDuringTime = 0.5f;
  waving.iPower = 3;
  waving.iAffectingRange = 600;
  NMotionEvent::SMotionEventDataAttack attack;
  attack.fDurationTime = 0.2f;
  attack.isEnableHitProcess = 1;
  // The members are not in the order in which they are written. The third value, 0.5, comes out as
  // InvisibleTime, the fourth, 40, as ExternalForce and the fifth, 0.25, as StiffenTime, which the
  // file puts before the other two.
  attack.AttackData = {1, 2, 0.5f, 40.0f, 0.25f, 3};
  attack.CollisionData.iCollisionType = 2;
  NMotionEvent::SMotionEventDataSound sound;
  sound.strSoundFileName = "sound/swing.wav";
  NMotionEvent::SMotionEventDataFly fly;
  fly.strAttachingBoneName = "equip_left";
  fly.strFlyFileName = "d:/tolv work/effect/arrow.msf";
  fly.v3FlyPosition = D3DXVECTOR3(0, 0, 120);
  NMotionEvent::SMotionEventDataEffectToTarget target;
  target.strEffectFileName = "d:/tolv work/effect/t.mse";
  target.v3EffectPosition = D3DXVECTOR3(1, 2, 3);
  target.isFishingEffect = 1;
  NMotionEvent::SMotionEventDataWarp warp;

  struct Case {
    const char* name;
    // Points at the local events above, which outlive the table.
    const NMotionEvent::SMotionEventData* event;
    std::string text;
  };
  // Values start 21 characters after the tab, except FlyFileName and FlyPosition, where they start
  // after 18. Most events open with a line holding only the tab; the attack event has such lines
  // before its attack data and before its sphere count instead, and the warp event writes nothing.
  // Type and starting time are in none of these texts, so Save covers only an event's own keys.
  const Case kCases[] = {
      {"effect", &effect,
       "\t\n"
       "\tIndependentFlag      1\n"
       "\tAttachingEnable      1\n"
       "\tAttachingBoneName    \"Bip01\"\n"
       "\tFollowingEnable      0\n"
       "\tEffectFileName       \"d:/tolv work/effect/hit.mse\"\n"
       "\tEffectPosition       0.000000 0.000000 10.000000\n"},
      {"screen waving", &waving,
       "\t\n"
       "\tDuringTime           0.500000\n"
       "\tPower                3\n"
       "\tAffectingRange       600\n"},
      {"attack", &attack,
       "\tDuringTime           0.200000\n"
       "\tEnableHitProcess     1\n"
       "\t\n"
       "\tAttackType           1\n"
       "\tHittingType          2\n"
       "\tStiffenTime          0.250000\n"
       "\tInvisibleTime        0.500000\n"
       "\tExternalForce        40.000000\n"
       "\tHitLimitCount        3\n"
       "\tCollisionType        2\n"
       "\t\n"
       "\tSphereDataCount      0\n"},
      {"sound", &sound,
       "\t\n"
       "\tSoundFileName        \"sound/swing.wav\"\n"},
      {"fly", &fly,
       "\t\n"
       "\tAttachingEnable      0\n"
       "\tAttachingBoneName    \"equip_left\"\n"
       "\tFlyFileName       \"d:/tolv work/effect/arrow.msf\"\n"
       "\tFlyPosition       0.000000 0.000000 120.000000\n"},
      {"effect to target", &target,
       "\t\n"
       "\tEffectFileName       \"d:/tolv work/effect/t.mse\"\n"
       "\tEffectPosition       1.000000 2.000000 3.000000\n"
       "\tFollowingEnable      0\n"
       "\tFishingEffectFlag    1\n"},
      {"warp", &warp, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The 1 is the indentation and gives the single leading tab. The call goes through the base
    // type, so each event has to supply its own Save.
    EXPECT_EQ(Written([&](FILE* f) { c.event->Save(f, 1); }), c.text);
  }
}

TEST_F(RaceMotionDataTest, WrittenEventsReadBackTheSame) {
  WriteEventScripts();
  NMotionEvent::SMotionEventDataEffect effect;
  effect.isIndependent = 1;
  effect.isFollowing = 1;
  effect.strAttachingBoneName = "Bip01 Head";
  effect.strEffectFileName = "d:/tolv work/effect/pc/hit.mse";
  effect.v3EffectPosition = D3DXVECTOR3(-1, 2.5f, 10);
  NMotionEvent::SMotionEventDataAttack attack;
  attack.fDurationTime = 0.75f;
  attack.AttackData = {4, 1, 0.125f, 8.0f, 0.5f, 2};
  attack.CollisionData.iCollisionType = 3;
  // Two spheres with only the second filled in, so the check on element 1 fails if the reader
  // stops after the first or mixes up their order.
  attack.CollisionData.SphereDataVector.resize(2);
  attack.CollisionData.SphereDataVector[1].GetAttribute().fRadius = 4;
  attack.CollisionData.SphereDataVector[1].GetAttribute().v3Position = D3DXVECTOR3(1, 1, 1);
  NMotionEvent::SMotionEventDataFly fly;
  fly.isAttaching = 1;
  fly.strAttachingBoneName = "equip_left";
  fly.strFlyFileName = "d:/tolv work/effect/pc/arrow.msf";
  fly.v3FlyPosition = D3DXVECTOR3(3, 2, 1);
  NMotionEvent::SMotionEventDataEffectToTarget target;
  target.strEffectFileName = "d:/tolv work/effect/pc/target.mse";
  target.v3EffectPosition = D3DXVECTOR3(0, 0, 5);
  target.isFollowing = 1;

  // Saves with no indentation, which puts the keys at the top level, parses the text and lets a
  // second event read it. The result is that event's own Load verdict, with no motion file around
  // it.
  auto roundTrip = [&](const NMotionEvent::SMotionEventData& written, NMotionEvent::SMotionEventData* read) {
    auto loader = Parse(world_, Written([&](FILE* f) { written.Save(f, 0); }));
    return read->Load(*loader);
  };
  // A fresh event to read into, so that a match must come from the text and not from the event
  // that was saved.
  NMotionEvent::SMotionEventDataEffect effectRead;
  ASSERT_TRUE(roundTrip(effect, &effectRead));
  EXPECT_EQ(effectRead.isIndependent, 1);
  // Differs from the flags on either side of it, which are 1, so flags read in the wrong order
  // would show.
  EXPECT_EQ(effectRead.isAttaching, 0);
  EXPECT_EQ(effectRead.isFollowing, 1);
  EXPECT_EQ(effectRead.strAttachingBoneName, "Bip01 Head");
  EXPECT_EQ(effectRead.strEffectFileName, effect.strEffectFileName);
  EXPECT_EQ(effectRead.v3EffectPosition, effect.v3EffectPosition);

  NMotionEvent::SMotionEventDataAttack attackRead;
  ASSERT_TRUE(roundTrip(attack, &attackRead));
  EXPECT_EQ(attackRead.fDurationTime, 0.75f);
  EXPECT_EQ(attackRead.isEnableHitProcess, 0);
  EXPECT_EQ(attackRead.AttackData.iAttackType, 4);
  // The fourth value of the list above. It returns to the same member although the text has the
  // three numbers in another order.
  EXPECT_EQ(attackRead.AttackData.fExternalForce, 8.0f);
  EXPECT_EQ(attackRead.CollisionData.iCollisionType, 3);
  ASSERT_EQ(attackRead.CollisionData.SphereDataVector.size(), 2u);
  EXPECT_EQ(attackRead.CollisionData.SphereDataVector[1].GetAttribute().v3Position, D3DXVECTOR3(1, 1, 1));

  NMotionEvent::SMotionEventDataFly flyRead;
  ASSERT_TRUE(roundTrip(fly, &flyRead));
  EXPECT_EQ(flyRead.isAttaching, 1);
  EXPECT_EQ(flyRead.strAttachingBoneName, "equip_left");
  EXPECT_EQ(flyRead.strFlyFileName, fly.strFlyFileName);
  EXPECT_EQ(flyRead.v3FlyPosition, fly.v3FlyPosition);

  NMotionEvent::SMotionEventDataEffectToTarget targetRead;
  ASSERT_TRUE(roundTrip(target, &targetRead));
  EXPECT_EQ(targetRead.strEffectFileName, target.strEffectFileName);
  EXPECT_EQ(targetRead.v3EffectPosition, target.v3EffectPosition);
  EXPECT_EQ(targetRead.isFollowing, 1);
  // Not set on the written event, so 0 is saved and read back beside isFollowing, which is 1.
  EXPECT_EQ(targetRead.isFishingEffect, 0);
}

}  // namespace
