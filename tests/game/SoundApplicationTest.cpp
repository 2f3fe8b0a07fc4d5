// The application's part of the sound: the engine starts with the window (on miniaudio's null
// backend here, as in every headless run), takes the settings' volumes at the start and at every
// apply, follows the centre with its listener, and fades the master volume on focus loss and on the
// platform's pause. A settings file that says there is no sound card skips the engine.
#include <gtest/gtest.h>

#include "ApplicationFixture.h"
#include "SoundEngine.h"

namespace nerim::test::app {
namespace {

ma_result FailingInit(const ma_engine_config*, ma_engine*) {
  return MA_NO_BACKEND;
}

class SoundApplicationTest : public ApplicationTest {
 protected:
  // A new application object over the given settings file.
  void Recreate(const std::string& settings, bool* created, std::string* log) {
    app_->Clear();
    app_->Destroy();
    app_.reset();
    dir_.write("ravok2.cfg", settings);
    app_ = std::make_unique<CPythonApplication>();
    testing::internal::CaptureStderr();
    *created = app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1);
    *log = testing::internal::GetCapturedStderr();
    hwnd_ = app_->GetWindowHandle();
  }
};

TEST_F(SoundApplicationTest, CreateStartsTheEngineAndApplyHandsItBothVolumes) {
  SoundEngine& engine = SoundEngine::Instance();
  EXPECT_TRUE(engine.IsInitialized());
  EXPECT_FLOAT_EQ(engine.GetMusicVolume(), 1.0f);
  EXPECT_FLOAT_EQ(engine.GetSoundVolume(), 1.0f);

  CPythonSystem& settings = CPythonSystem::Instance();
  settings.GetConfig().music_volume = 0.3f;
  settings.GetConfig().voice_volume = 2;
  settings.ApplyConfig();
  EXPECT_FLOAT_EQ(engine.GetMusicVolume(), 0.3f);
  EXPECT_FLOAT_EQ(engine.GetSoundVolume(), 0.4f);
}

TEST_F(SoundApplicationTest, NoSoundCardSkipsTheEngineAndAFailedStartGoesOnSilently) {
  bool created = false;
  std::string log;
  Recreate("WIDTH 320\nHEIGHT 240\nNO_SOUND_CARD 1\nMUSIC_VOLUME 0.5\nVOICE_VOLUME 3\n", &created, &log);
  ASSERT_TRUE(created) << log;
  EXPECT_FALSE(SoundEngine::Instance().IsInitialized());
  EXPECT_EQ(log.find("sound manager"), std::string::npos) << log;
  EXPECT_FLOAT_EQ(SoundEngine::Instance().GetMusicVolume(), 0.5f);
  EXPECT_FLOAT_EQ(SoundEngine::Instance().GetSoundVolume(), 0.6f);

  SoundEngine::SetEngineInit(FailingInit);
  Recreate("WIDTH 320\nHEIGHT 240\n", &created, &log);
  SoundEngine::SetEngineInit(nullptr);
  EXPECT_TRUE(created) << log;
  EXPECT_FALSE(SoundEngine::Instance().IsInitialized());
  EXPECT_NE(log.find("Failed to initialize sound manager!"), std::string::npos) << log;
  EXPECT_NE(log.find("Audio will be disabled for this session"), std::string::npos) << log;
  for (int i = 0; i < 3; ++i) app_->Process();  // the frames run on
}

TEST_F(SoundApplicationTest, TheListenerFollowsTheCentre) {
  app_->SetCenterPosition(100.0f, 200.0f, 30.0f);
  app_->Process();
  const float* at = SoundEngine::Instance().GetListenerPosition();
  EXPECT_FLOAT_EQ(at[0], 100.0f);
  EXPECT_FLOAT_EQ(at[1], -200.0f);  // the centre keeps y negated, as the world does
  EXPECT_FLOAT_EQ(at[2], 30.0f);
}

TEST_F(SoundApplicationTest, FocusLossAndThePlatformsPauseStartTheMasterFades) {
  SoundEngine& engine = SoundEngine::Instance();
  struct Case {
    const char* name;
    std::function<void()> event;
    float target, step;
  };
  const Case kCases[] = {
      {"focus lost while shown", [&] { Message(WM_ACTIVATEAPP, 0, 0); }, 0.35f, -1.0f / 183.0f},
      {"focus back", [&] { Message(WM_ACTIVATEAPP, 1, 0); }, 1.0f, 1.0f / 244.0f},
      {"focus lost while minimised",
       [&] {
         Message(WM_SIZE, SIZE_MINIMIZED, 0);
         Message(WM_ACTIVATEAPP, 0, 0);
       },
       0.0f, -1.0f / 61.0f},
      {"the platform's pause",
       [&] {
         NerimIOS_PostPause(1);
         ZibarPlatform_PumpEvents(0);
       },
       0.0f, -1.0f / 61.0f},
      {"the platform's resume",
       [&] {
         NerimIOS_PostPause(0);
         ZibarPlatform_PumpEvents(0);
       },
       1.0f, 1.0f / 244.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.event();
    EXPECT_FLOAT_EQ(engine.GetMasterFadeTarget(), c.target);
    EXPECT_FLOAT_EQ(engine.GetMasterFadeStep(), c.step);
  }
  // The frames carry the pause's fade through: silent after 61 camera updates (and one more for
  // the float steps' rounding).
  NerimIOS_PostPause(1);
  ZibarPlatform_PumpEvents(0);
  Message(WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, kHeight));
  for (int i = 0; i < 31; ++i) app_->Process();
  EXPECT_NEAR(engine.GetEngineVolume(), 30.0f / 61.0f, 1e-4f);
  for (int i = 0; i < 31; ++i) app_->Process();
  EXPECT_FLOAT_EQ(engine.GetEngineVolume(), 0.0f);
}

}  // namespace
}  // namespace nerim::test::app
