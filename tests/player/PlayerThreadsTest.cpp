// The start-up loader's thread registers the player's click effect (cached) while the game thread
// runs frames of the player and shows the click where it can; the effect's instances start on the
// game thread only.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "PythonPlayer.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::player {
namespace {

using characters::CharacterWorld;

TEST(PlayerThreadsTest, TheLoaderRegistersTheClickEffectWhileFramesRun) {
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  CPythonPlayer player;
  ASSERT_NE(world.Create(CharacterWorld::Player(100, 1000, 1000)), nullptr);
  world.manager().mainVID = 100;
  player.SetMainCharacterIndex(100);

  bool registered = false;
  bool otherType = true;
  std::thread loader([&] {
    otherType = player.RegisterEffect(5, characters::kZididoroFile, true);
    registered = player.RegisterEffect(0, characters::kZididoroFile, true);
  });
  const D3DXVECTOR3 click(1000.0f, 1000.0f, 0.0f);
  for (int i = 0; i < 30; ++i) {
    world.Advance(world.NextStep());
    world.Frame();
    player.Update();
    player.NEW_ShowEffect(CPythonPlayer::EFFECT_PICK, click);
  }
  loader.join();
  EXPECT_TRUE(registered);
  EXPECT_FALSE(otherType) << "only the click effect is kept";
  EXPECT_NE(player.GetPickingEffectID(), 0u);
  player.NEW_ShowEffect(CPythonPlayer::EFFECT_PICK, click);
  world.Frame();
}

}  // namespace
}  // namespace nerim::test::player
