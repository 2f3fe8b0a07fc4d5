// The flying manager and the projectile script reader on the effect scene: ids by path in any
// spelling, scripts refused, attachments and their defaults, the bomb and attach effects registered
// with the effect manager, indices, the indexed launches by fly type, serial numbers and Destroy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EffectScene.h"
#include "FlyDoubles.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "writers/FlyingScriptWriter.h"

namespace {

using namespace nerim::test;

// Counts how often part occurs in text. The search resumes one character after each match, so
// overlapping matches count too: "aa" occurs twice in "aaa". The tests use it to prove that a
// message was logged an exact number of times, not merely that it appeared.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each test gets a fresh scene and manager, with script files written into the scene's own
// directory. The manager is declared after the scene, so it is built later and destroyed earlier.
class FlyingManagerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  void TearDown() override {
    // Destroy comes first, so that the manager has let go of its projectiles and script data
    // before the shared systems behind them are torn down. Those systems are static and would
    // otherwise carry state into the next test.
    flying_.Destroy();
    CFlyingInstance::DestroySystem();
    CFlyTrace::DestroySystem();
    CFlyingData::DestroySystem();
  }
  void Write(const std::string& path, const std::string& text) { scene_.world().dir().write(path, text); }

  EffectScene scene_;
  CFlyingManager flying_;
};

// The file is written in lower case without a drive, then registered with a drive, capitals and
// backslashes. The later calls use forward slashes and other capitals, and must still be
// recognised as the same script.
TEST_F(FlyingManagerTest, OnePathInTwoSpellingsIsOneIdAndRegistersOnce) {
  Write("tolv work/effect/arrow.msf", FlyingScript());
  uint32_t first = 0, second = 0;
  EXPECT_TRUE(flying_.RegisterFlyingData("D:\\Tolv Work\\Effect\\Arrow.msf", first));
  testing::internal::CaptureStderr();
  // A refused duplicate still fills in the id, so the caller can launch with it although the
  // return value is false.
  EXPECT_FALSE(flying_.RegisterFlyingData("d:/tolv work/effect/arrow.msf", second));
  EXPECT_FALSE(flying_.RegisterFlyingData("d:/tolv work/effect/ARROW.msf"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, second);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(flying_.GetFlyingDataCount(), 1u);
  // The second form says so; the first stays silent.
  EXPECT_EQ(Count(log, "Already exists flying data named [d:/tolv work/effect/arrow.msf]"), 1u) << log;
  // Both refusals fall inside the capture, one through each overload. Finding the function's name
  // just once therefore proves that the overload without an id wrote nothing.
  EXPECT_EQ(Count(log, "CFlyingManager::RegisterFlyingData"), 1u) << log;
}

// Speed and range are the two keys a script cannot do without. Text that is not a number, an
// infinity and a NaN are refused just as a missing key is.
TEST_F(FlyingManagerTest, ScriptsWithoutSpeedOrRangeOrUnreadableAreNotRegistered) {
  struct Case {
    const char* name;
    std::string text;  // empty: no file
  };
  const Case cases[] = {
      {"no file", ""},
      {"no initial velocity", FlyingScript({{"InitialVelocity", ""}})},
      {"no range", FlyingScript({{"Range", ""}})},
      {"a speed that is not a number", FlyingScript({{"InitialVelocity", "fast"}})},
      {"an infinite range", FlyingScript({{"Range", "inf"}})},
      {"a NaN speed", FlyingScript({{"InitialVelocity", "nan"}})},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a path of its own, fx/refused0.msf and upwards, so no case can find a file
    // that an earlier one wrote.
    const std::string path = "fx/refused" + std::to_string(n++) + ".msf";
    if (!c.text.empty()) Write(path, c.text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(flying_.RegisterFlyingData(path.c_str()));
    uint32_t id = 0;
    EXPECT_FALSE(flying_.RegisterFlyingData(path.c_str(), id));
    const std::string log = testing::internal::GetCapturedStderr();
    // Both overloads try to load the file and both report the failure, which makes two messages
    // for each path.
    EXPECT_EQ(Count(log, "CEffectManager::RegisterFlyingData " + path + " - Failed to load flying data file"),
              2u)
        << log;
    // The id is derived from the path alone and is written even when loading fails. A nonzero id
    // is therefore no proof of registration; only the return value is.
    EXPECT_EQ(id, CEffectManager::GetEffectID(path.c_str()));
  }
  EXPECT_EQ(flying_.GetFlyingDataCount(), 0u);
}

TEST_F(FlyingManagerTest, TheReaderTakesEveryKeyAndItsDefaults) {
  // The scalar settings all have different values, so a reader that stored one key in another's
  // field would fail a check below.
  Write("fx/full.msf", FlyingScript({{"SpreadingFlag", "1"},
                                     {"MaintainParallelFlag", "2"},
                                     {"InitialVelocity", "750"},
                                     {"ConeAngle", "15"},
                                     {"RollAngle", "30"},
                                     {"AngularVelocity", "1 2 3"},
                                     {"Gravity", "-98"},
                                     {"HitOnBackground", "1"},
                                     {"HitOnAnotherMonster", "1"},
                                     {"PierceCount", "2"},
                                     {"BombRange", "25"},
                                     {"HomingFlag", "1"},
                                     {"HomingStartTime", "0.5"},
                                     {"HomingMaxAngle", "12"},
                                     {"Range", "3000"},
                                     {"Acceleration", "0 -100 5"}}));
  CFlyingData full;
  // Loaded with capitals and a backslash: the stored file name comes back in lower case with
  // forward slashes.
  ASSERT_TRUE(full.LoadScriptFile("FX\\Full.msf"));
  EXPECT_EQ(full.GetFileName(), "fx/full.msf");
  EXPECT_TRUE(full.GetSpreading());
  // The script says 2, not 1, so this also shows that a flag is true for a value other than 1.
  EXPECT_TRUE(full.GetMaintainParallel());
  EXPECT_FLOAT_EQ(full.GetInitialVelocity(), 750.0f);
  EXPECT_FLOAT_EQ(full.GetConeAngle(), 15.0f);
  EXPECT_FLOAT_EQ(full.GetRollAngle(), 30.0f);
  EXPECT_EQ(full.GetAngularVelocity(), D3DXVECTOR3(1, 2, 3));
  EXPECT_FLOAT_EQ(full.GetGravity(), -98.0f);
  EXPECT_TRUE(full.GetHitOnBackground());
  EXPECT_TRUE(full.GetHitOnAnotherMonster());
  EXPECT_EQ(full.GetPierceCount(), 2);
  EXPECT_FLOAT_EQ(full.GetBombRange(), 25.0f);
  EXPECT_TRUE(full.GetHoming());
  EXPECT_FLOAT_EQ(full.GetHomingStartTime(), 0.5f);
  EXPECT_FLOAT_EQ(full.GetHomingMaxAngle(), 12.0f);
  EXPECT_FLOAT_EQ(full.GetRange(), 3000.0f);
  EXPECT_EQ(full.GetAccel(), D3DXVECTOR3(0, -100, 5));
  // The script names no bomb effect, which reads as id 0 together with an empty name.
  EXPECT_EQ(full.GetBombEffectID(), 0u);
  EXPECT_TRUE(full.GetBombEffectFileName().empty());

  // Only the two required keys: everything else keeps its initial value or becomes 0; a vector
  // needs exactly three numbers, and a non-finite number counts as missing.
  Write("fx/bare.msf", "InitialVelocity 300\nRange 900\nAngularVelocity 1 2\nGravity inf\nFlag 1\n");
  CFlyingData bare;
  ASSERT_TRUE(bare.LoadScriptFile("fx/bare.msf"));
  EXPECT_FALSE(bare.GetSpreading());
  EXPECT_FALSE(bare.GetMaintainParallel());
  EXPECT_FLOAT_EQ(bare.GetInitialVelocity(), 300.0f);
  EXPECT_FLOAT_EQ(bare.GetRange(), 900.0f);
  // The script gives only two numbers for this vector. The whole vector falls back to zero; the 1
  // and the 2 are not kept.
  EXPECT_EQ(bare.GetAngularVelocity(), D3DXVECTOR3(0, 0, 0));
  EXPECT_FLOAT_EQ(bare.GetGravity(), 0.0f);
  // Among the values checked here, this is the only optional one whose fallback is not zero or
  // false: without its key the bomb range stays 10. The infinite gravity above becomes 0.
  EXPECT_FLOAT_EQ(bare.GetBombRange(), 10.0f);
  EXPECT_FLOAT_EQ(bare.GetHomingMaxAngle(), 0.0f);
  EXPECT_FLOAT_EQ(bare.GetHomingStartTime(), 0.0f);
  EXPECT_EQ(bare.GetPierceCount(), 0);
  EXPECT_EQ(bare.GetAttachDataCount(), 0u);
}

TEST_F(FlyingManagerTest, AttachmentsTheirTrailsAndMissingKeys) {
  // Seven groups in an order that matters: the table below relies on the fifth and sixth being
  // dropped, so the seventh group ends up at index 4.
  const std::string groups =
      AttachDataGroup() +  // a narrowing trail
      AttachDataGroup(
          {{"TailShapeRect", ""}, {"FlyType", "3"}, {"Period", "0.5"}}) +  // no shape key: rectangular
      AttachDataGroup({{"TailFlag", ""}, {"TailColor", "7"}}) +            // no trail: its values unread
      AttachDataGroup({{"FlyType", ""},
                       {"TailColor", ""},
                       {"TailLength", ""},
                       {"TailSize", ""},
                       {"Roll", ""},
                       {"Distance", ""},
                       {"Period", ""},
                       {"Amplitude", ""}}) +                 // the open keys take 0
      AttachDataGroup({{"Type", ""}}) +                      // no type: skipped
      AttachDataGroup({}, "Trail") +                         // not an attachment
      AttachDataGroup({{"Type", "2"}, {"AttachFile", ""}});  // kept, not made
  Write("fx/attach.msf", FlyingScript({}, groups));
  testing::internal::CaptureStderr();
  CFlyingData data;
  ASSERT_TRUE(data.LoadScriptFile("fx/attach.msf"));
  const std::string log = testing::internal::GetCapturedStderr();
  // Two groups are dropped but only one message is logged, so at least one kind of dropped group
  // passes in silence.
  EXPECT_EQ(Count(log, "CFlyingData::LoadScriptFile Wrong Data : fx/attach.msf"), 1u) << log;

  ASSERT_EQ(data.GetAttachDataCount(), 5u);
  struct Expect {
    int type, flyType;
    const char* file;
    bool tail;
    uint32_t color;
    float length, size;
    bool rect;
    float period;
  };
  // One row for each kept group, in script order. 4294901760 is 0xFFFF0000, the writer's default
  // trail colour. The third row expects colour 0 although its script says 7, because without a
  // trail the colour is not read. The last row has no file name, yet its trail values are read
  // like any other's.
  const Expect expected[] = {
      {1, 1, "fx/arrow.mse", true, 4294901760u, 0.25f, 4.0f, false, 1.0f},
      {1, 3, "fx/arrow.mse", true, 4294901760u, 0.25f, 4.0f, true, 0.5f},
      {1, 1, "fx/arrow.mse", false, 0u, 0.0f, 0.0f, false, 1.0f},
      {1, 0, "fx/arrow.mse", true, 0u, 0.0f, 0.0f, false, 0.0f},
      {2, 1, "", true, 4294901760u, 0.25f, 4.0f, false, 1.0f},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TFlyingAttachData& a = data.GetAttachDataReference(i);
    const Expect& e = expected[i];
    EXPECT_EQ(a.iType, e.type);
    EXPECT_EQ(a.iFlyType, e.flyType);
    EXPECT_EQ(a.strFilename, e.file);
    EXPECT_EQ(a.bHasTail, e.tail);
    EXPECT_EQ(a.dwTailColor, e.color);
    EXPECT_FLOAT_EQ(a.fTailLength, e.length);
    EXPECT_FLOAT_EQ(a.fTailSize, e.size);
    EXPECT_EQ(a.bRectShape, e.rect);
    EXPECT_FLOAT_EQ(a.fPeriod, e.period);
    EXPECT_FLOAT_EQ(a.fRoll, 0.0f);
    EXPECT_FLOAT_EQ(a.fDistance, 0.0f);
    EXPECT_FLOAT_EQ(a.fAmplitude, 0.0f);
  }
}

// A bare file name is joined to the directory of the script that names it, while a name with a
// drive is taken as it stands. Both must lead to an effect the effect manager knows.
TEST_F(FlyingManagerTest, EffectsTheScriptNamesRegisterBesideItOrWhereADriveSays) {
  Write("tolv work/fx/boom.mse", LongEffect());
  Write("tolv work/fx/tail.mse", LongEffect());
  Write("tolv work/other/spark.mse", LongEffect());
  Write("tolv work/fx/shot.msf",
        FlyingScript({{"BombEffect", "boom.mse"}},
                     AttachDataGroup({{"AttachFile", "tail.mse"}}) +
                         AttachDataGroup({{"AttachFile", "\"d:/tolv work/other/spark.mse\""}})));
  CFlyingData data;
  ASSERT_TRUE(data.LoadScriptFile("D:/Tolv Work/fx/shot.msf"));
  // The directory part keeps the spelling passed to LoadScriptFile, capitals included. The id
  // below is computed from the lower-case spelling and still matches, since ids ignore case.
  EXPECT_EQ(data.GetBombEffectFileName(), "D:/Tolv Work/fx/boom.mse");
  EXPECT_EQ(data.GetBombEffectID(), CEffectManager::GetEffectID("d:/tolv work/fx/boom.mse"));
  ASSERT_EQ(data.GetAttachDataCount(), 2u);
  EXPECT_EQ(data.GetAttachDataReference(0).strFilename, "D:/Tolv Work/fx/tail.mse");
  EXPECT_EQ(data.GetAttachDataReference(1).strFilename, "d:/tolv work/other/spark.mse");
  for (const char* effect :
       {"d:/tolv work/fx/boom.mse", "d:/tolv work/fx/tail.mse", "d:/tolv work/other/spark.mse"}) {
    SCOPED_TRACE(effect);
    CEffectData* registered = nullptr;
    // Looking the effects up in the manager shows that loading the script registered them, and did
    // not merely store their names and ids.
    EXPECT_TRUE(scene_.effects().GetEffectData(CEffectManager::GetEffectID(effect), &registered));
  }
}

TEST_F(FlyingManagerTest, AnIndexKeepsItsFirstScriptAndAScriptTakesOneIndex) {
  Write("fx/a.msf", FlyingScript());
  Write("fx/b.msf", FlyingScript());
  EXPECT_TRUE(flying_.RegisterIndexedFlyData(7, CFlyingManager::INDEX_FLY_TYPE_NORMAL, "fx/a.msf"));
  // This returns true although index 7 is taken, and the entry read back below still holds
  // fx/a.msf with the normal fly type. The return value does not tell the caller that the new
  // script was passed over.
  EXPECT_TRUE(flying_.RegisterIndexedFlyData(7, CFlyingManager::INDEX_FLY_TYPE_AUTO_FIRE, "fx/b.msf"));
  CFlyingManager::SIndexFlyData entry;
  ASSERT_TRUE(flying_.GetIndexFlyData(7, &entry));
  EXPECT_EQ(entry.byType, CFlyingManager::INDEX_FLY_TYPE_NORMAL);
  EXPECT_EQ(entry.dwFlyDataID, CEffectManager::GetEffectID("fx/a.msf"));

  testing::internal::CaptureStderr();
  // Index 8 is free, but the script already belongs to index 7, and the other spelling does not
  // hide that. The refusal leaves index 8 without an entry, as the unreadable file does for index
  // 9.
  EXPECT_FALSE(flying_.RegisterIndexedFlyData(8, CFlyingManager::INDEX_FLY_TYPE_NORMAL, "FX/A.msf"));
  EXPECT_FALSE(flying_.RegisterIndexedFlyData(9, CFlyingManager::INDEX_FLY_TYPE_NORMAL, "fx/none.msf"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(flying_.GetIndexFlyData(8, &entry));
  EXPECT_FALSE(flying_.GetIndexFlyData(9, &entry));
  // The message repeats the path as the caller spelled it, not the normalised form.
  EXPECT_EQ(Count(log, "Already exists flying data named [FX/A.msf]"), 1u) << log;
  EXPECT_EQ(Count(log, "CFlyingManager::RegisterIndexFlyData(dwIndex=8, c_szFileName=FX/A.msf) - Failed"),
            1u);
  EXPECT_EQ(Count(log, "CFlyingManager::RegisterIndexFlyData(dwIndex=9, c_szFileName=fx/none.msf) - Failed"),
            1u);
}

TEST_F(FlyingManagerTest, IndexedLaunchesByFlyType) {
  Write("fx/normal.msf", FlyingScript({{"Range", "100000"}}));
  Write("fx/auto.msf", FlyingScript({{"Range", "100000"}}));
  Write("fx/cracker.msf", FlyingScript({{"Range", "100000"}}));
  Write("fx/odd.msf", FlyingScript());
  ASSERT_TRUE(flying_.RegisterIndexedFlyData(1, CFlyingManager::INDEX_FLY_TYPE_NORMAL, "fx/normal.msf"));
  ASSERT_TRUE(flying_.RegisterIndexedFlyData(2, CFlyingManager::INDEX_FLY_TYPE_AUTO_FIRE, "fx/auto.msf"));
  ASSERT_TRUE(
      flying_.RegisterIndexedFlyData(3, CFlyingManager::INDEX_FLY_TYPE_FIRE_CRACKER, "fx/cracker.msf"));
  // Registration accepts fly type 3 without complaint. It is the launch that has no case for it,
  // as the table below checks.
  ASSERT_TRUE(flying_.RegisterIndexedFlyData(4, 3, "fx/odd.msf"));

  const D3DXVECTOR3 from(100.0f, 200.0f, 10.0f);
  ActorDouble shooter(from, 20.0f, 1, 90.0f);
  ActorDouble target(D3DXVECTOR3(600.0f, 200.0f, 10.0f), 20.0f, 2);

  struct Case {
    const char* name;
    uint32_t index;
    bool launched;
    float startZ;
  };
  const Case cases[] = {
      {"normal", 1, true, 10.0f},
      {"automatic fire starts 100 up", 2, true, 110.0f},
      {"fly type 3 launches nothing", 4, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list first, so that the count and front() below speak only of this case's
    // launch.
    flying_.DeleteAllInstances();
    testing::internal::CaptureStderr();
    flying_.CreateIndexedFly(c.index, &shooter, &target);
    // Holds for the unlaunched case too: a registered index whose fly type launches nothing is
    // passed over silently, unlike an unregistered index, which is logged at the end of this test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(flying_.GetInstanceCount(), c.launched ? 1u : 0u);
    if (!c.launched) continue;
    CFlyingInstance* shot = flying_.GetInstanceList().front();
    // Only the height may change at launch: automatic fire from z = 10 starts at 110, with x and y
    // still the shooter's.
    EXPECT_EQ(shot->GetPosition(), D3DXVECTOR3(from.x, from.y, c.startZ));
    EXPECT_TRUE(shot->GetFlyTarget().IsObject());
    EXPECT_EQ(shot->GetFlyTarget().GetFlyTarget(), static_cast<IFlyTargetableObject*>(&target));
    // The target knows the projectile that follows it, until the projectile goes.
    EXPECT_EQ(target.TargeterCount(), 1u);
    flying_.DeleteAllInstances();
    EXPECT_EQ(target.TargeterCount(), 0u);
  }

  // A missing target actor: an empty target.
  flying_.CreateIndexedFly(1, &shooter, nullptr);
  ASSERT_EQ(flying_.GetInstanceCount(), 1u);
  // The launch still happens without a target actor; the projectile merely carries a target that
  // is not valid.
  EXPECT_FALSE(flying_.GetInstanceList().front()->GetFlyTarget().IsValidTarget());
  flying_.DeleteAllInstances();

  // Fire crackers: within 30 degrees of the shooter's facing (90 faces +x), 2,000 to 5,000 away and
  // 1,000 to 2,500 up; the launch starts 200 up.
  for (int i = 0; i < 300; ++i) {
    // The aim point may lie anywhere in a region, so one launch would prove little; 300 of them
    // must all stay inside the limits. The target actor is passed as before, but the projectile
    // aims at a position, not at the actor.
    flying_.CreateIndexedFly(3, &shooter, &target);
    // The projectiles are not deleted between rounds, and the newest is at the back of the list.
    CFlyingInstance* shot = flying_.GetInstanceList().back();
    ASSERT_TRUE(shot->GetFlyTarget().IsPosition());
    EXPECT_EQ(shot->GetPosition(), D3DXVECTOR3(from.x, from.y, from.z + 200.0f));
    CFlyTarget aim = shot->GetFlyTarget();
    // Measured from the shooter, not from the launch point 200 higher. With the shooter at z = 10,
    // a rise of 1,000 to 2,500 puts the aim point between z = 1,010 and 2,510.
    const D3DXVECTOR3 to = aim.GetFlyTargetPosition() - from;
    const float distance = std::hypot(to.x, to.y);
    // The shooter faces +x, where atan2 gives 0, so this angle is already the deviation from the
    // facing. An aim 4,330 along x and 2,500 along y gives 30 degrees at a distance of 5,000, the
    // far corner of the region. The limits below carry a little slack for float rounding.
    const float angle = std::atan2(to.y, to.x) * 180.0f / 3.1415927f;
    EXPECT_GE(distance, 1999.9f);
    EXPECT_LE(distance, 5000.1f);
    EXPECT_LE(std::fabs(angle), 30.001f);
    EXPECT_GE(to.z, 999.9f);
    EXPECT_LE(to.z, 2500.1f);
  }
  EXPECT_EQ(flying_.GetInstanceCount(), 300u);

  testing::internal::CaptureStderr();
  flying_.CreateIndexedFly(99, &shooter, &target);
  // Both launches name an index that was never registered. One returns nothing, so its log line is
  // the only sign of failure; the other also returns null. The count below shows that neither
  // added a projectile.
  EXPECT_EQ(flying_.CreateIndexedFlyingInstanceFlyTarget(98, from, CFlyTarget(&target)), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(log, "CFlyingManager::CreateIndexedFly(dwIndex=99) - Not registered index"), 1u) << log;
  EXPECT_EQ(
      Count(log, "CFlyingManager::CreateIndexedFlyingInstanceFlyTarget(dwIndex=98) - Not registered index"),
      1u);
  EXPECT_EQ(flying_.GetInstanceCount(), 300u);
}

TEST_F(FlyingManagerTest, SerialNumbersCountFrom0AndRestartAfterDestroy) {
  uint32_t id = 0;
  Write("fx/a.msf", FlyingScript());
  ASSERT_TRUE(flying_.RegisterFlyingData("fx/a.msf", id));
  // An id nobody registered yields null. It also uses up no serial number, since the first real
  // launch below still gets 0.
  EXPECT_EQ(flying_.CreateFlyingInstanceFlyTarget(12345u, D3DXVECTOR3(0, 0, 0), CFlyTarget(), false),
            nullptr);
  for (int serial = 0; serial < 3; ++serial) {
    CFlyingInstance* shot = flying_.CreateFlyingInstanceFlyTarget(id, D3DXVECTOR3(0, 0, 0),
                                                                  CFlyTarget(D3DXVECTOR3(0, -100, 0)), true);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetSerialNumber(), serial);
  }
  TerrainDouble terrain(0.0f);
  // The terrain is a local that dies when the test body ends, before TearDown runs. Destroy has to
  // drop the manager's pointer to it, which is checked below.
  flying_.SetFlyingBackground(&terrain);
  flying_.Destroy();
  EXPECT_EQ(flying_.GetInstanceCount(), 0u);
  EXPECT_EQ(flying_.GetFlyingDataCount(), 0u);
  EXPECT_EQ(flying_.GetFlyingBackground(), nullptr);
  // Succeeds only because Destroy forgot the script; while it was still registered, the same path
  // would be refused as a duplicate.
  ASSERT_TRUE(flying_.RegisterFlyingData("fx/a.msf", id));
  CFlyingInstance* shot =
      flying_.CreateFlyingInstanceFlyTarget(id, D3DXVECTOR3(0, 0, 0), CFlyTarget(), false);
  ASSERT_NE(shot, nullptr);
  // Without the restart this would be 3, the number after the three launches above.
  EXPECT_EQ(shot->GetSerialNumber(), 0);
}

}  // namespace
