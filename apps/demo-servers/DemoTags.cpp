// The keeper's bubble: the meadow's keeper says its line two seconds into the game and every ten
// seconds after, a talking line from its VID, which the client shows over it for five seconds (the
// name tags' bubble; an NPC's line goes to no chat board).
#include <memory>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

constexpr uint8_t kChatTalking = 0;
constexpr uint8_t kEmpireShinsoo = 1;

class DemoTags : public DemoFeature {
 public:
  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    if (sinceEnterMs < nextLineMs_) return;
    out->push_back(DemoKeeperChat());
    // One line however late the tick: the next is due at the next step after now.
    while (nextLineMs_ <= sinceEnterMs) nextLineMs_ += kDemoKeeperSpeaksEveryMs;
  }

 private:
  uint32_t nextLineMs_ = kDemoKeeperFirstLineMs;
};

}  // namespace

test::net::Bytes DemoKeeperChat() {
  return packet::Chat(kChatTalking, kNpcVID, std::string(kNpcName) + ": " + kDemoKeeperLine, kEmpireShinsoo);
}

std::unique_ptr<DemoFeature> MakeDemoTags() {
  return std::make_unique<DemoTags>();
}

}  // namespace nerim::demo_servers
