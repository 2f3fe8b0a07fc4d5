// The whole game's own records and its chain. Entering the game: the main character's two skills
// (skill slots 1 and 2, DemoWorld's skill levels) in quick slots 0 and 1, which the HUD's skill bar
// shows and keys 1 and 2 use. The keeper's answer "Comprar" (DemoQuest.cpp's question) is answered as
// a click on the merchant is (DemoStores.cpp): its shop opens. Leaving Baran's auction (the market's
// last step) ends the story, and so does the story's clock: the trade offer and the voice wait for
// it, so that their windows never open over the story's.
#include <iterator>
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

constexpr uint8_t kQuickSlotSkill = 2;
constexpr uint8_t kHeaderScriptAnswer = 29, kHeaderOfflineshop = 84, kAuctionExit = 26;

class DemoWholeGame : public DemoFeature {
 public:
  void OnEnterGame(std::vector<test::net::Bytes>* out) override {
    for (uint8_t slot = 0; slot < std::size(kDemoQuickSlotSkills); ++slot)
      out->push_back(packet::QuickSlotAdd(slot, kQuickSlotSkill, kDemoQuickSlotSkills[slot]));
  }

  void OnRequest(const test::net::ClientRequest& request, std::vector<test::net::Bytes>* out) override {
    const test::net::Bytes& b = request.bytes;
    if (request.header == kHeaderScriptAnswer && b.size() == 2 && b[1] == kDemoQuestAnswerBuy)
      out->push_back(DemoMerchantShop());
    // 84, u16 size, sub-header 26, the auction's id.
    if (request.header == kHeaderOfflineshop && b.size() >= 8 && b[3] == kAuctionExit &&
        test::net::ReadU32(b, 4) == kDemoAuctionID && story_)
      story_->End();
  }

  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* /*out*/) override {
    if (story_) story_->Tick(sinceEnterMs);
  }
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoWholeGame() {
  return std::make_unique<DemoWholeGame>();
}

}  // namespace nerim::demo_servers
