// The start-up loader's thread registers the emotion icons while the game thread's scripts read and
// register them: the player's icon map is shared, and the first image of an emotion stays.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "GraphicImage.h"
#include "PythonPlayer.h"
#include "ResourceManager.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::player {
namespace player_emotion_threads_test {

using characters::CharacterWorld;

TEST(PlayerThreadsTest, EmotionIconsRegisteredByTheLoaderWhileScriptsReadThem) {
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  CPythonPlayer player;
  CResourceManager& resources = CResourceManager::Instance();
  resources.RegisterResourceNewFunctionPointer(
      "tga", [](const char* path) -> CResource* { return new CGraphicImage(path); });

  std::thread loader([&] {
    for (int emotion = 1; emotion <= 40; ++emotion)
      player.RegisterEmotionIcon(emotion, ("icon/action/loader_" + std::to_string(emotion) + ".tga").c_str());
  });
  int seen = 0;
  for (int round = 0; round < 40; ++round) {
    player.RegisterEmotionIcon(100 + round, "icon/action/script.tga");
    for (int emotion = 1; emotion <= 40; ++emotion) seen += player.GetEmotionIconImage(emotion) ? 1 : 0;
  }
  loader.join();
  (void)seen;
  for (int emotion = 1; emotion <= 40; ++emotion) {
    CGraphicImage* image = player.GetEmotionIconImage(emotion);
    ASSERT_NE(image, nullptr) << emotion;
    EXPECT_EQ(image, resources.GetResourcePointer(
                         ("icon/action/loader_" + std::to_string(emotion) + ".tga").c_str()));
  }
  EXPECT_NE(player.GetEmotionIconImage(139), nullptr);
  resources.RegisterResourceNewFunctionPointer("tga", nullptr);
}

}  // namespace player_emotion_threads_test
}  // namespace nerim::test::player
