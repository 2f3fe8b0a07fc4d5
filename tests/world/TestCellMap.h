// The one-cell map of the terrain tests, made by the map builder: a tilted plane with a bump; ground
// texture 3 on one tile inside a block of 5, texture 2 on tiles across a patch seam, texture 4 on
// one tile on a seam in both directions, texture 6 nowhere, 1 elsewhere; blocked squares and
// attribute bytes of both kinds; a deep pool, a pool below the ground, a pool on a slope and one in
// the cell's last water square (and, in the 32-bit form, one above 16 bits); and a shadow pattern.
#pragma once

#include <cmath>
#include <optional>

#include "writers/MapBuilder.h"

namespace nerim::test {

inline constexpr double kPlaneBase = 1000, kPlaneX = 0.05, kPlaneY = 0.02;

inline double TestCellHeight(double x, double y) {
  const double bump = std::max(0.0, 1.0 - std::hypot(x - 12800, y - 12800) / 2000);
  return kPlaneBase + kPlaneX * x + kPlaneY * y + 400 * bump;
}

// The tile (0..257, with the border) whose centre is at a cell position.
inline int TestTileOf(double position) {
  return static_cast<int>(std::floor(position / 100)) + 1;
}

inline world::MapBuilder TestCellMap(world::WaterForm form = world::WaterForm::kHeights16) {
  world::MapBuilder map("cellmap", 1, 1);
  map.heightScale = 0.5f;
  map.waterForm = form;
  map.pictures = world::MapBuilder::Pictures::kPng;
  for (int i = 1; i <= 6; ++i) {
    world::GroundTexture texture;
    texture.name = "ground" + std::to_string(i);
    texture.image = SolidImage(4, 4, 0xFF000000u | uint32_t(i * 0x202020));
    map.textures.push_back(texture);
  }
  map.height = TestCellHeight;
  map.tile = [](double x, double y) -> uint8_t {
    const int tx = TestTileOf(x), ty = TestTileOf(y);
    if (tx == 51 && ty == 51) return 3;
    if (tx >= 49 && tx <= 53 && ty >= 49 && ty <= 53) return 5;
    if (tx >= 30 && tx <= 35 && ty >= 100 && ty <= 102) return 2;
    if (tx == 64 && ty == 96) return 4;
    return 1;
  };
  map.attribute = [](double x, double y) -> uint8_t {
    const int ax = static_cast<int>(x / 100), ay = static_cast<int>(y / 100);
    if (ay == 20 && ax == 10) return 0x01;
    if (ay == 20 && ax == 11) return 0x2F;
    if (ay == 20 && ax == 12) return 0x10;
    if (ay == 100 && ax >= 200 && ax <= 203) return 0x01;
    return 0;
  };
  map.water = [form](double x, double y) -> std::optional<int32_t> {
    const int u = static_cast<int>(x / 200), v = static_cast<int>(y / 200);
    if (u >= 20 && u <= 23 && v >= 20 && v <= 23) return 3000;  // far above the ground
    if (u >= 40 && u <= 41 && v == 40) return 100;              // below it
    if (u == 80 && v == 10) {
      // Just above the quad's west corners and below its east ones.
      return static_cast<int32_t>(std::lround(TestCellHeight(80 * 200, 10 * 200))) + 5;
    }
    if (u == 127 && v == 127) return 5000;
    if (form == world::WaterForm::kHeights32 && u == 60 && v == 60) return 70000;
    return std::nullopt;
  };
  map.shadow = [](double x, double y) -> uint16_t {
    const int sx = static_cast<int>(x / 100), sy = static_cast<int>(y / 100);
    return static_cast<uint16_t>((sx * 7 + sy * 13) & 0x7FFF);
  };
  return map;
}

}  // namespace nerim::test
