// The drops: a monster that dies leaves the red potion on the ground where it fell, owned by its killer
// (the ground add, then the ownership). A pick-up request of a lying item takes it from the ground
// (the ground delete) and sets it into the first free inventory cell; a request of an item no longer
// there, or one the full inventory cannot take, changes nothing.
#include <map>
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
using test::net::Bytes;

constexpr uint8_t kHeaderItemPickUp = 15, kInventoryWindow = 1;

class DemoItems : public DemoFeature {
 public:
  void OnDeath(const test::net::ActorRecord& monster, const test::net::ActorRecord& killer,
               std::vector<Bytes>* out) override {
    const uint32_t id = nextID_++;
    lying_[id] = kDemoDropVnum;
    out->push_back(packet::GroundAdd(id, kDemoDropVnum, monster.x, monster.y));
    out->push_back(packet::ItemOwnership(id, killer.name));
  }

  void OnRequest(const test::net::ClientRequest& request, std::vector<Bytes>* out) override {
    if (request.header != kHeaderItemPickUp || request.bytes.size() != 5) return;
    const auto found = lying_.find(test::net::ReadU32(request.bytes, 1));
    uint16_t cell = 0;
    if (found == lying_.end() || !inventory_ || !inventory_->TakeFirstFreeCell(&cell)) return;
    out->push_back(packet::GroundDel(found->first));
    test::net::ItemRecord item;
    item.window = kInventoryWindow;
    item.cell = cell;
    item.vnum = found->second;
    item.count = 1;
    out->push_back(packet::ItemSet(item));
    lying_.erase(found);
  }

 private:
  uint32_t nextID_ = kDemoFirstDropID;
  std::map<uint32_t, uint32_t> lying_;  // ground id -> vnum
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoItems() {
  return std::make_unique<DemoItems>();
}

}  // namespace nerim::demo_servers
