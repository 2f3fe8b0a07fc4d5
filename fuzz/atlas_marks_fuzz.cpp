// The atlas mark file ("locale/common/map/<map>_point.txt") with arbitrary bytes, loaded by the atlas
// of the minimap's world (tests/hud/MiniMapWorld.h, on the recording Direct3D fake): keys, positions
// and races of any text, then the atlas' frame, its drawing and what lies under a few points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "MiniMapWorld.h"
#include "PythonMiniMap.h"
#include "StateManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static nerim::test::hud::MiniMapWorld* world = nullptr;
  static const bool made = [] {
    world = new nerim::test::hud::MiniMapWorld;
    // Gone before the pools and managers of static storage go at exit.
    std::atexit([] { delete world; });
    return true;
  }();
  (void)made;
  world->Write(std::string("locale/common/map/") + nerim::test::hud::kMapName + "_point.txt",
               std::vector<uint8_t>(data, data + size));
  CPythonMiniMap& minimap = world->minimap();
  if (!minimap.LoadAtlas()) std::abort();  // the map is outdoor
  minimap.ShowAtlas();
  minimap.UpdateAtlas();
  CStateManager::Instance().BeginScene();
  minimap.RenderAtlas(10, 20);
  CStateManager::Instance().EndScene();
  for (float point : {0.0f, 13.0f, 100.0f, 255.0f}) {
    std::string name;
    float x = 0, y = 0;
    DWORD colour = 0, guild = 0, value = 0;
    bool boss = false;
    minimap.GetAtlasInfo(point + 10, point + 20, name, &x, &y, &colour, &guild, &value, &boss);
  }
  if (world->world().fake()) world->world().fake()->ClearCalls();
  return 0;
}
