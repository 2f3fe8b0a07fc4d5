// The minimap's tests on the recording Direct3D 9 fake: a MiniMapWorld warped into "hudmap" with the
// main character at home, and the helpers the tables share.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "MiniMapWorld.h"
#include "PythonMiniMap.h"

namespace nerim::test::hud {

class MiniMapTest : public ::testing::Test {
 protected:
  void SetUp() override { world_ = std::make_unique<MiniMapWorld>(WorldOptions()); }
  void TearDown() override { world_.reset(); }
  virtual MiniMapWorld::Options WorldOptions() { return {}; }

  MiniMapWorld& world() { return *world_; }
  CPythonMiniMap& minimap() { return world_->minimap(); }

  // Zooms to a power of two of 2 (0.5 to 4) and lets the zoom end there.
  void ZoomTo(float scale) {
    while (minimap().GetScaleTarget() < scale) minimap().ScaleUp();
    while (minimap().GetScaleTarget() > scale) minimap().ScaleDown();
    world_->Frame(CPythonMiniMap::kZoomMs);
    world_->Frame();
    ASSERT_EQ(minimap().GetScale(), scale);
  }
  // The screen point d pixels from the minimap's centre.
  float ScreenX(float dx) { return minimap().GetScreenX() + minimap().GetWidth() * 0.5f + dx; }
  float ScreenY(float dy) { return minimap().GetScreenY() + minimap().GetHeight() * 0.5f + dy; }

  std::unique_ptr<MiniMapWorld> world_;
};

}  // namespace nerim::test::hud
