// The application's part of the effects: the light and effect managers live with the application,
// the game update steps the effects and the game render draws them, the settings hand their two
// effect options to the manager (also as the settings file is read), and app.GetInfo gives the
// manager's statistics line for INFO_EFFECT.
#include <gtest/gtest.h>

#include "ApplicationFixture.h"
#include "EffectManager.h"
#include "LightManager.h"

namespace nerim::test::app {
namespace {

using EffectApplicationTest = ApplicationTest;

TEST_F(EffectApplicationTest, TheManagersLiveWithTheApplicationAndTheGameFrameRunsThem) {
  ASSERT_NE(CEffectManager::ms_singleton, nullptr);
  ASSERT_NE(CLightManager::ms_singleton, nullptr);
  dir_.write("fx/empty.mse", "BoundingSphereRadius 0\n");
  CEffectManager& effects = CEffectManager::Instance();
  ASSERT_TRUE(effects.RegisterEffect("fx/empty.mse"));
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  const unsigned index = effects.CreateEffect("fx/empty.mse", zero, zero);
  EXPECT_NE(effects.GetInstance(index), nullptr);
  g_now += 16;
  app_->UpdateGame();
  // An effect without elements dies at its first update.
  EXPECT_EQ(effects.GetInstance(index), nullptr);
  app_->RenderGame();

  std::string info;
  app_->GetInfo(1, &info);
  EXPECT_EQ(info.rfind("Effect: Inst - ED 1, EI 0 Pool - PSI ", 0), 0u) << info;
  std::string other = "kept";
  app_->GetInfo(7, &other);
  EXPECT_EQ(other, "kept");
  // The characters' line, with no character yet.
  std::string actors;
  app_->GetInfo(0, &actors);
  EXPECT_EQ(actors, "Actor: Inst - UC 0, RC 0 Pool - 0 Container - Live 0, Dead 0");
}

TEST_F(EffectApplicationTest, SettingsHandTheirEffectOptionsToTheManager) {
  CPythonSystem& settings = CPythonSystem::Instance();
  settings.SetBLEffectOption(1, false);
  EXPECT_TRUE(CEffectManager::IsEffectOptionHidden(2));
  EXPECT_FALSE(CEffectManager::IsEffectOptionHidden(1));
  settings.SetBLEffectOption(1, true);
  EXPECT_FALSE(CEffectManager::IsEffectOptionHidden(2));
  settings.SetBLEffectOption(0, false);
  EXPECT_TRUE(CEffectManager::IsEffectOptionHidden(1));
  settings.SetBLEffectOption(0, true);

  // As the file is read.
  dir_.write("ravok2.cfg", "WIDTH 320\nHEIGHT 240\nBUFF_EFFECT 0\nSKILL_EFFECT 1\n");
  ASSERT_TRUE(settings.LoadConfig());
  EXPECT_TRUE(CEffectManager::IsEffectOptionHidden(1));
  EXPECT_FALSE(CEffectManager::IsEffectOptionHidden(2));
}

}  // namespace
}  // namespace nerim::test::app
