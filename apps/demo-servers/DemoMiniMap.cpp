// The minimap in the demo world: at the game's first tick the land list, one area of the main
// character's guild north-east of the start, which the minimap and the atlas show (the keeper's mark
// comes from the meadow's own mark file).
#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetLoadingPackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

class DemoMiniMap : public DemoFeature {
 public:
  void Tick(uint32_t, std::vector<test::net::Bytes>* out) override {
    if (sent_) return;
    sent_ = true;
    out->push_back(packet::Land({DemoGuildArea()}));
  }

 private:
  bool sent_ = false;
};

}  // namespace

test::net::LandArea DemoGuildArea() {
  test::net::LandArea area;
  area.id = 1;
  area.x = kStartX + 600;
  area.y = kStartY - 1600;
  area.width = 1000;
  area.height = 1000;
  area.guildId = kDemoGuildID;
  return area;
}

std::unique_ptr<DemoFeature> MakeDemoMiniMap() {
  return std::make_unique<DemoMiniMap>();
}

}  // namespace nerim::demo_servers
