// The market in the demo world: Elif's shop (skin 1) stands beyond the keeper, in the view from the
// start and from the keeper (the early picture shows it, the input script clicks it once the keeper's
// story is done), and Baran's auction south of the start, both clear of where the fights and the
// input script go; a click on Elif's shop opens her guest shop of three items, and buying one puts it
// into the player's inventory for its price and removes it from the shop with a pop-up of the sale; a
// click on Baran's auction opens its guest view.
#include <cstring>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetGamePackets.h"
#include "NetOfflineshopPackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
namespace offlineshop = test::net::offlineshop;
using test::net::Bytes;

constexpr uint8_t kHeaderOfflineshop = 84;
constexpr uint8_t kClickEntity = 30, kBuyItem = 5;
constexpr uint8_t kRemoveItemGuest = 5;
constexpr uint8_t kPointGold = 11, kInventoryWindow = 1;

uint32_t U32At(const Bytes& bytes, size_t offset) {
  uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class DemoMarket : public DemoFeature {
 public:
  void OnEnterGame(std::vector<Bytes>* out) override {
    for (const offlineshop::Entity& entity : DemoMarketEntities())
      out->push_back(packet::OfflineshopInsertEntity(entity));
  }

  void OnRequest(const test::net::ClientRequest& request, std::vector<Bytes>* out) override {
    const Bytes& b = request.bytes;
    if (request.header != kHeaderOfflineshop || b.size() < 4) return;
    // The request: 84, u16 size, the sub-header, its payload.
    if (b[3] == kClickEntity && U32At(b, 4) == kDemoAuctionVID) {
      out->push_back(packet::OfflineshopAuctionOpen(false, DemoMarketAuction(), kDemoAuctionAverage,
                                                    DemoMarketBids()));
    } else if (b[3] == kClickEntity && U32At(b, 4) == kDemoShopVID) {
      std::vector<offlineshop::ShopItemView> items;
      for (const offlineshop::ShopItemView& item : DemoMarketItems())
        if (!sold_[item.item.item.id % 3]) items.push_back(item);
      out->push_back(packet::OfflineshopShopOpen(false, DemoMarketShop(), items));
    } else if (b[3] == kBuyItem && U32At(b, 4) == kDemoShopID) {
      const uint32_t item = U32At(b, 8);
      for (const offlineshop::ShopItemView& view : DemoMarketItems())
        if (view.item.item.id == item && !sold_[item % 3]) Sell(view, out);
    }
  }

 private:
  // The bought item comes into the first free inventory cell and its price leaves the player's yang,
  // as the merchant's sales do; the item then leaves the shop. Short of yang, or with no free cell,
  // nothing is sold.
  void Sell(const offlineshop::ShopItemView& view, std::vector<Bytes>* out) {
    const int64_t price = view.item.price.price;
    uint16_t cell = 0;
    if (!inventory_ || price > inventory_->gold || !inventory_->TakeFirstFreeCell(&cell)) return;
    const uint32_t id = view.item.item.id;
    sold_[id % 3] = true;
    inventory_->gold -= price;
    test::net::ItemRecord bought;
    bought.window = kInventoryWindow;
    bought.cell = cell;
    bought.vnum = view.item.item.vnum;
    bought.count = view.item.item.count;
    out->push_back(packet::ItemSet(bought));
    out->push_back(packet::PointChange(kMainVID, kPointGold, -price, inventory_->gold));
    out->push_back(packet::OfflineshopU32(kRemoveItemGuest, id));
    out->push_back(packet::OfflineshopPopup(kDemoMarketSold));
  }

  bool sold_[3] = {};
};

}  // namespace

std::vector<offlineshop::Entity> DemoMarketEntities() {
  offlineshop::Entity shop;
  shop.vid = kDemoShopVID;
  shop.name = "Elif";
  shop.skin = 1;
  shop.x = kStartX - 900;
  shop.y = kStartY + 400;
  offlineshop::Entity auction;
  auction.vid = kDemoAuctionVID;
  auction.name = "Baran";
  auction.skin = 999;
  auction.x = kStartX - 1100;
  auction.y = kStartY - 1200;
  return {shop, auction};
}

offlineshop::ShopInfo DemoMarketShop() {
  offlineshop::ShopInfo shop;
  shop.id = kDemoShopID;
  shop.duration = 3600;
  shop.name = "Elif";
  shop.title = "Elif's Wares";
  shop.titleType = 1;
  return shop;
}

std::vector<offlineshop::ShopItemView> DemoMarketItems() {
  std::vector<offlineshop::ShopItemView> items;
  const uint32_t vnums[3] = {11, 11201, 27001};
  for (uint32_t i = 0; i < 3; ++i) {
    offlineshop::ShopItemView view;
    view.item.item.id = 900 + i;
    view.item.item.count = 1;
    view.item.item.vnum = vnums[i];
    view.item.item.cell = static_cast<uint16_t>(i);
    view.item.price = {int64_t{1500} * (i + 1), 0};
    view.priceavg = view.item.price.price;
    items.push_back(view);
  }
  return items;
}

// Baran's bow, from 2500 yang, half an hour left.
offlineshop::Auction DemoMarketAuction() {
  offlineshop::Auction auction;
  auction.item.item.id = 950;
  auction.item.item.count = 1;
  auction.item.item.vnum = 2001;
  auction.item.item.owner = kDemoAuctionID;
  auction.item.price = {2500, 0};
  auction.ownerName = "Baran";
  auction.duration = 1800;
  return auction;
}

std::vector<offlineshop::Bid> DemoMarketBids() {
  offlineshop::Bid bid;
  bid.price = {2800, 0};
  bid.offerId = 1;
  bid.buyerId = 1003;
  bid.buyerName = "Ceren";
  return {bid};
}

std::unique_ptr<DemoFeature> MakeDemoMarket() {
  return std::make_unique<DemoMarket>();
}

}  // namespace nerim::demo_servers
