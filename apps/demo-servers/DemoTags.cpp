// The keeper's bubble: the meadow's keeper says its line once, two seconds into the game, a talking
// line from its VID, which the client shows over it for five seconds (the name tags' bubble; an NPC's
// line goes to no chat board). It says it again only to a player who comes near it after having been
// away (its walk, as the client reports it, within kDemoKeeperNearby after farther than
// kDemoKeeperAway): a player who stands about hears it once.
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
constexpr uint8_t kHeaderMove = 7;

class DemoTags : public DemoFeature {
 public:
  // The move request: 7, func, arg, rotation, x, y, time.
  void OnRequest(const test::net::ClientRequest& request, std::vector<test::net::Bytes>* /*out*/) override {
    if (request.header != kHeaderMove || request.bytes.size() < 12) return;
    const double dx = static_cast<double>(static_cast<int32_t>(test::net::ReadU32(request.bytes, 4))) - kNpcX;
    const double dy = static_cast<double>(static_cast<int32_t>(test::net::ReadU32(request.bytes, 8))) - kNpcY;
    const double distance2 = dx * dx + dy * dy;
    if (distance2 > static_cast<double>(kDemoKeeperAway) * kDemoKeeperAway) {
      away_ = true;
    } else if (away_ && distance2 <= static_cast<double>(kDemoKeeperNearby) * kDemoKeeperNearby) {
      away_ = false;
      comeNear_ = true;
    }
  }

  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    if (sinceEnterMs < kDemoKeeperFirstLineMs) return;
    if (!greeted_ || comeNear_) out->push_back(DemoKeeperChat());
    greeted_ = true;
    comeNear_ = false;
  }

 private:
  bool greeted_ = false;
  // The player starts away from the keeper (the start lies beyond kDemoKeeperAway of it).
  bool away_ = true;
  bool comeNear_ = false;
};

}  // namespace

test::net::Bytes DemoKeeperChat() {
  return packet::Chat(kChatTalking, kNpcVID, std::string(kNpcName) + ": " + kDemoKeeperLine, kEmpireShinsoo);
}

std::unique_ptr<DemoFeature> MakeDemoTags() {
  return std::make_unique<DemoTags>();
}

}  // namespace nerim::demo_servers
