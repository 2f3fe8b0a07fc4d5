// The shop add-on in the demo world: on entering the game the business board's counters, an empty
// notification list and the title of Elif's shop (her own title's change, sub-header 24), which the
// demo's title module logs. The add-on's boards and shops come with the add-on's script module.
#include "DemoFeatures.h"
#include "NetOfflineshopPackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

class DemoShopAddon : public DemoFeature {
 public:
  void OnEnterGame(std::vector<test::net::Bytes>* out) override {
    out->push_back(packet::OfflineshopCounters(kDemoShopCounters[0], kDemoShopCounters[1],
                                               kDemoShopCounters[2], kDemoShopCounters[3]));
    out->push_back(packet::OfflineshopNotifications({}));
    out->push_back(packet::OfflineshopTitle(true, DemoShopTitle()));
  }
};

}  // namespace

test::net::offlineshop::Title DemoShopTitle() {
  test::net::offlineshop::Title title;
  title.vid = kDemoShopVID;
  title.id = kDemoShopID;
  title.title = "Elif's Wares";
  title.type = 1;
  return title;
}

std::unique_ptr<DemoFeature> MakeDemoShopAddon() {
  return std::make_unique<DemoShopAddon>();
}

}  // namespace nerim::demo_servers
