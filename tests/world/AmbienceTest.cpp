// Ambience sounds of an area on the sound engine's null backend, with the game clock of the test: a
// listener walked past each kind of instance as a table of steps, and what the engine's 3-D voices
// then hold (which play, their files and volumes). The engine reuses a voice that stopped for the
// next sound it plays; an instance keeps its hands off a voice that another sound took.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "AreaScene.h"
#include "MaSoundInstance.h"
#include "writers/SoundWriters.h"

namespace {

using nerim::test::AreaScene;
using nerim::test::FlatAreaMap;
namespace w = nerim::test::world;

constexpr uint32_t kLoop = 601, kOnce = 602, kStep = 603, kLowerCaseLoop = 604;
const std::string kWind = "sound/test/wind.wav";
const std::string kBell = "sound/test/bell.wav";
const std::string kOther = "sound/test/other.wav";

int PlayingVoices(SoundEngine& engine) {
  int playing = 0;
  for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) playing += engine.GetInstance3D(i).IsPlaying() ? 1 : 0;
  return playing;
}

class AmbienceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    scene_.Sound();
    map_.properties["property/loop.prb"] =
        w::AmbienceProperty(kLoop, "loop", "LOOP", 0, 0, 0.9f, {kWind, kBell});
    map_.properties["property/once.prb"] =
        w::AmbienceProperty(kOnce, "once", "ONCE", 0, 0, std::nullopt, {kBell});
    map_.properties["property/step.prb"] =
        w::AmbienceProperty(kStep, "step", "STEP", 10, 0, std::nullopt, {kBell});
    map_.properties["property/lower.prb"] =
        w::AmbienceProperty(kLowerCaseLoop, "lower", "loop", 0, 0, std::nullopt, {kWind});
    // Long enough to play all through a test (the null backend mixes in real time).
    const w::Bytes tone = nerim::test::WriteWavTone(nerim::test::WavTone{20.0, 220.0, 8000, 0.2});
    for (const std::string& file : {kWind, kBell, kOther}) map_.soundFiles[file] = tone;
  }
  void TearDown() override {
    if (area_) CArea::Delete(area_);
  }

  // The area with one ambience record at the origin.
  CArea::SAmbienceInstance* Place(uint32_t crc, uint32_t range, std::optional<float> fraction) {
    w::AreaAmbience sound;
    sound.crc = crc;
    sound.range = range;
    sound.maxVolumeAreaPercentage = fraction;
    map_.areaAmbienceData.clear();
    map_.PlaceAmbience(sound);
    EXPECT_TRUE(scene_.Install(map_));
    area_ = scene_.Load(map_);
    EXPECT_EQ(area_->GetAmbienceInstanceVector().size(), 1u);
    return area_->GetAmbienceInstanceVector().empty() ? nullptr : area_->GetAmbienceInstanceVector()[0];
  }

  // The listener at distance d from the origin along y.
  void ListenAt(float d) { area_->UpdateAroundAmbience(0.0f, d, 0.0f); }

  AreaScene scene_;
  w::MapBuilder map_ = FlatAreaMap();
  CArea* area_ = nullptr;
};

TEST_F(AmbienceTest, ALoopPlaysInRangeAtTheVolumeOfItsDistance) {
  struct Step {
    float distance;
    bool playing;  // the instance holds a voice
    float volume;  // of the voice it holds or held last
  };
  struct Case {
    const char* name;
    std::optional<float> fraction;
    std::vector<Step> walk;
    int voices;  // one a stay in range: a sound left behind plays on
  };
  const Case kCases[] = {
      {"half the range at full volume",
       0.5f,
       {{10, true, 1.0f},
        {50, true, 1.0f},
        {75, true, 0.5f},
        {99.9f, true, 0.002f},
        {100.0f, false, 0.002f},
        {120, false, 0.002f},
        {75, true, 0.5f}},
       2},
      {"a fraction of 0: full volume everywhere in range",
       0.0f,
       {{0, true, 1.0f}, {75, true, 1.0f}, {99.5f, true, 1.0f}, {100.0f, false, 1.0f}},
       1},
      {"no fraction in the record (the property's is not used)", std::nullopt, {{90, true, 1.0f}}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CArea::SAmbienceInstance* ambience = Place(kLoop, 100, c.fraction);
    ASSERT_NE(ambience, nullptr);
    MaSoundInstance* last = nullptr;
    for (const Step& step : c.walk) {
      SCOPED_TRACE(step.distance);
      ListenAt(step.distance);
      EXPECT_EQ(ambience->pSoundInstance != nullptr, step.playing);
      if (ambience->pSoundInstance) last = ambience->pSoundInstance;
      ASSERT_NE(last, nullptr);
      EXPECT_TRUE(last->IsPlaying()) << "leaving the range does not stop the sound";
      EXPECT_EQ(last->GetFileName(), kWind) << "only the first file plays";
      EXPECT_NEAR(last->GetVolume(), step.volume, 1e-3);
    }
    EXPECT_EQ(PlayingVoices(scene_.Sound()), c.voices);
    scene_.Sound().StopAllSound3D();
    CArea::Delete(area_);
    area_ = nullptr;
  }
}

TEST_F(AmbienceTest, OnceStepAndSilentInstancesPlayAsTheirTypeSays) {
  struct Step {
    uint32_t ms;  // the game clock moves on by this much first
    float distance;
    int voices;  // 3-D voices playing afterwards
  };
  struct Case {
    const char* name;
    uint32_t crc, range;
    std::vector<Step> walk;
  };
  const Case kCases[] = {
      {"once: one play a stay",
       kOnce,
       100,
       {{0, 50, 1}, {16, 40, 1}, {16, 99.9f, 1}, {16, 100, 1}, {16, 30, 2}, {16, 30, 2}}},
      {"step every 10 s while in range, at once on coming back",
       kStep,
       100,
       {{0, 20, 1},
        {5000, 20, 1},
        {4990, 20, 1},  // 9.99 s after the first
        {26, 20, 2},
        {9000, 20, 2},
        {500, 150, 2},  // out: the next time is forgotten
        {500, 20, 3},
        {16, 20, 3}}},
      {"a range of 0 never plays", kLoop, 0, {{0, 0, 0}, {16, 0, 0}}},
      {"a play type in lower case never plays", kLowerCaseLoop, 100, {{0, 10, 0}, {16, 10, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CArea::SAmbienceInstance* ambience = Place(c.crc, c.range, std::nullopt);
    ASSERT_NE(ambience, nullptr);
    int index = 0;
    for (const Step& step : c.walk) {
      SCOPED_TRACE(index++);
      scene_.Step(step.ms);
      ListenAt(step.distance);
      EXPECT_EQ(PlayingVoices(scene_.Sound()), step.voices);
    }
    if (c.crc == kLowerCaseLoop) {
      EXPECT_EQ(ambience->pfnUpdate, nullptr);
    }
    scene_.Sound().StopAllSound3D();
    CArea::Delete(area_);
    area_ = nullptr;
  }
}

TEST_F(AmbienceTest, ALoopWhoseVoiceEndedStartsAgainInRange) {
  CArea::SAmbienceInstance* ambience = Place(kLoop, 100, 0.5f);
  ListenAt(50);
  MaSoundInstance* voice = ambience->pSoundInstance;
  ASSERT_NE(voice, nullptr);
  voice->Stop();  // as when the sound comes to its end
  ListenAt(50);
  ASSERT_NE(ambience->pSoundInstance, nullptr);
  EXPECT_TRUE(ambience->pSoundInstance->IsPlaying());
  EXPECT_EQ(PlayingVoices(scene_.Sound()), 1);
}

TEST_F(AmbienceTest, AVoiceAnotherSoundTookIsLeftAlone) {
  SoundEngine& engine = scene_.Sound();
  CArea::SAmbienceInstance* ambience = Place(kLoop, 100, 0.5f);
  ListenAt(75);
  MaSoundInstance* voice = ambience->pSoundInstance;
  ASSERT_NE(voice, nullptr);
  EXPECT_NEAR(voice->GetVolume(), 0.5f, 1e-3);

  // The loop's sound ends; the engine hands its voice to the next sound played anywhere.
  voice->Stop();
  MaSoundInstance* other = engine.PlaySound3D(kOther, 10.0f, 0.0f, 0.0f);
  ASSERT_EQ(other, voice) << "the stopped voice is the first free one";
  ASSERT_EQ(other->GetFileName(), kOther);
  const float otherVolume = other->GetVolume();

  for (float distance : {60.0f, 90.0f, 30.0f}) {
    SCOPED_TRACE(distance);
    ListenAt(distance);
    EXPECT_EQ(other->GetVolume(), otherVolume) << "the other sound's volume is not the ambience's to set";
    EXPECT_EQ(other->GetFileName(), kOther);
    ASSERT_NE(ambience->pSoundInstance, nullptr);
    EXPECT_NE(ambience->pSoundInstance, other);
    EXPECT_EQ(ambience->pSoundInstance->GetFileName(), kWind);
  }
  EXPECT_NEAR(ambience->pSoundInstance->GetVolume(), 1.0f, 1e-3);
  EXPECT_EQ(PlayingVoices(engine), 2) << "the other sound and the loop, started again once";
}

}  // namespace
