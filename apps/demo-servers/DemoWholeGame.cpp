// The whole game's own records and its chain. Entering the game: the main character's two skills
// (skill slots 1 and 2, DemoWorld's skill levels) in quick slots 0 and 1, which the HUD's skill bar
// shows and keys 1 and 2 use. The keeper's answer "I want to buy" (DemoQuest.cpp's question) is
// answered as a click on the merchant is (DemoStores.cpp): its shop opens. Leaving Baran's auction
// (the market's last step) ends the story, and so does the story's clock: the trade offer and the
// voice wait for it, so that their windows never open over the story's.
//
// The trade: three seconds after the story's end the keeper opens a trade with the player, offers the
// sword, the armour and some gold, and accepts. It stays open until the player answers: the player's
// accept completes it (the keeper's items come into free inventory cells, its gold into the player's,
// and the trade ends); the player's leave ends it with nothing moved, and five seconds later the keeper
// offers it once more (a second leave is the last).
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetGuildPackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

constexpr uint8_t kQuickSlotSkill = 2;
constexpr uint8_t kHeaderTrade = 27, kHeaderScriptAnswer = 29, kHeaderOfflineshop = 84, kAuctionExit = 26;
constexpr uint8_t kPointGold = 11, kInventoryWindow = 1;
constexpr uint32_t kTradeAtMs = 3000;
constexpr int64_t kTradeGold = 250000;
// The trade records' sub-headers (the player's requests use the same numbers).
enum : uint8_t { kTradeStart = 0, kTradeGoldAdded = 3, kTradeAccept = 4, kTradeEnd = 5 };
enum : uint8_t { kTheirs = 0, kMine = 1 };

// What the keeper offers: the sword (a socket and an attribute of its own) and the armour.
std::vector<test::net::TradeItem> KeeperOffer() {
  test::net::TradeItem sword;
  sword.vnum = kSwordVnum;
  sword.slot = 0;
  sword.sockets[0] = 28030;
  sword.attributeTypes[0] = 1;
  sword.attributeValues[0] = 500;
  test::net::TradeItem armour;
  armour.vnum = kArmourVnum;
  armour.slot = 1;
  return {sword, armour};
}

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
    if (request.header == kHeaderTrade && request.known && trading_) {
      if (b[1] == kTradeAccept) CompleteTrade(out);
      if (b[1] == kTradeEnd) {
        EndTrade(out);
        if (!askedAgain_) {
          askedAgain_ = true;
          againAtMs_ = lastTickMs_ + kDemoTradeAgainMs;
        }
      }
    }
  }

  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    lastTickMs_ = sinceEnterMs;
    if (!story_) return;
    story_->Tick(sinceEnterMs);
    uint32_t sinceEndMs = 0;
    if (!offered_ && story_->SinceEnd(sinceEnterMs, &sinceEndMs) && sinceEndMs >= kTradeAtMs) OfferTrade(out);
    if (againAtMs_ && sinceEnterMs >= *againAtMs_) {
      againAtMs_.reset();
      OfferTrade(out);
    }
  }

 private:
  void OfferTrade(std::vector<test::net::Bytes>* out) {
    offered_ = true;
    trading_ = true;
    out->push_back(packet::Exchange(kTradeStart, kMine, kNpcVID));
    for (const test::net::TradeItem& item : KeeperOffer()) out->push_back(packet::ExchangeItem(kTheirs, item));
    out->push_back(packet::Exchange(kTradeGoldAdded, kTheirs, kTradeGold));
    out->push_back(packet::Exchange(kTradeAccept, kTheirs, 1));
  }

  // Both sides have accepted: the player's accept shows, the keeper's offer moves over, the trade ends.
  void CompleteTrade(std::vector<test::net::Bytes>* out) {
    out->push_back(packet::Exchange(kTradeAccept, kMine, 1));
    for (const test::net::TradeItem& offered : KeeperOffer()) {
      uint16_t cell = 0;
      if (!inventory_ || !inventory_->TakeFirstFreeCell(&cell)) break;  // a full inventory takes no more
      test::net::ItemRecord item;
      item.window = kInventoryWindow;
      item.cell = cell;
      item.vnum = offered.vnum;
      item.count = offered.count;
      std::copy(std::begin(offered.sockets), std::end(offered.sockets), item.sockets);
      std::copy(std::begin(offered.attributeTypes), std::end(offered.attributeTypes), item.attributeTypes);
      std::copy(std::begin(offered.attributeValues), std::end(offered.attributeValues), item.attributeValues);
      out->push_back(packet::ItemSet(item));
    }
    if (inventory_) {
      inventory_->gold += kTradeGold;
      out->push_back(packet::PointChange(kMainVID, kPointGold, kTradeGold, inventory_->gold));
    }
    EndTrade(out);
  }

  void EndTrade(std::vector<test::net::Bytes>* out) {
    trading_ = false;
    out->push_back(packet::Exchange(kTradeEnd, kMine, 0));
  }

  bool offered_ = false;
  bool trading_ = false;
  // The player left the first offer: the keeper offers it again at againAtMs_, once.
  bool askedAgain_ = false;
  std::optional<uint32_t> againAtMs_;
  uint32_t lastTickMs_ = 0;
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoWholeGame() {
  return std::make_unique<DemoWholeGame>();
}

}  // namespace nerim::demo_servers
