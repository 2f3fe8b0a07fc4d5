// The whole game's own records. Entering the game: the main character's two skills (skill slots 1
// and 2, DemoWorld's skill levels) in quick slots 0 and 1, which the HUD's skill bar shows and keys 1
// and 2 use.
#include <iterator>
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

constexpr uint8_t kQuickSlotSkill = 2;

class DemoWholeGame : public DemoFeature {
 public:
  void OnEnterGame(std::vector<test::net::Bytes>* out) override {
    for (uint8_t slot = 0; slot < std::size(kDemoQuickSlotSkills); ++slot)
      out->push_back(packet::QuickSlotAdd(slot, kQuickSlotSkill, kDemoQuickSlotSkills[slot]));
  }
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoWholeGame() {
  return std::make_unique<DemoWholeGame>();
}

}  // namespace nerim::demo_servers
