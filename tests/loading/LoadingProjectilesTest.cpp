// The loading thread's projectile step: each index of the table maps to its script with its fly
// type; a script that cannot be read is traced and the rest are registered; the scripts' bomb and
// attached effects are registered with the effect manager uncached, their images and meshes named
// but not read.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EffectManager.h"
#include "EffectWorld.h"
#include "FlyingManager.h"
#include "LoadingData.h"
#include "PythonLoading.h"

namespace {

using namespace nerim::test;

TEST(LoadingProjectilesTest, EachIndexMapsToItsScriptAndAMissingOneIsTraced) {
  constexpr DWORD kMissing = 14;
  EffectWorld world;
  const ProjectileFiles files = WriteProjectiles(world.dir(), kMissing);
  // In the application's order: the loader, whose end tears the resources down, goes last.
  CPythonLoading loading;
  CEffectManager effects;
  CFlyingManager flying;
  CPythonLoading::SetSleepFunction([](DWORD) {});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(loading.BeginThreadLoading());
  loading.JoinThreadLoading();
  const std::string log = testing::internal::GetCapturedStderr();
  CPythonLoading::SetSleepFunction(nullptr);

  EXPECT_NE(log.find("CFlyingManager::RegisterIndexFlyData(dwIndex=14, c_szFileName=d:/tolv "
                     "work/pc/shaman/effect/pokroe.msf) - Failed to load flying data file"),
            std::string::npos)
      << log;
  EXPECT_EQ(flying.GetFlyingDataCount(), kFlyEffectCount - 1);
  for (const SFlyEffectData& fly : g_vFlyEffectData) {
    SCOPED_TRACE(fly.file);
    CFlyingManager::SIndexFlyData data;
    if (fly.index == kMissing) {
      EXPECT_FALSE(flying.GetIndexFlyData(fly.index, &data));
      continue;
    }
    ASSERT_TRUE(flying.GetIndexFlyData(fly.index, &data));
    EXPECT_EQ(data.byType, fly.flyType);
    // The id the manager gives the script's name (asked again: it is registered already).
    uint32_t id = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(flying.RegisterFlyingData(fly.file, id));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(data.dwFlyDataID, id);
  }

  // Sixteen bomb and sixteen attached effects, none started, nothing they name read.
  EXPECT_EQ(effects.GetEffectDataCount(), 2 * (kFlyEffectCount - 1));
  for (const std::string& bomb : files.bombs)
    EXPECT_EQ(effects.GetCachedInstance(CEffectManager::GetEffectID(bomb.c_str())), nullptr) << bomb;
  for (const std::string& file : files.images) {
    CResource* image = world.resources().GetResourcePointer(file.c_str());
    ASSERT_NE(image, nullptr) << file;
    EXPECT_FALSE(image->IsData()) << file;
  }
  for (const std::string& file : files.meshes) {
    CResource* mesh = world.resources().GetResourcePointer(file.c_str());
    ASSERT_NE(mesh, nullptr) << file;
    EXPECT_FALSE(mesh->IsData()) << file;
  }
  effects.Destroy();
  flying.Destroy();
}

}  // namespace
