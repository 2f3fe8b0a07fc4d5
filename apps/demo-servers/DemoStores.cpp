// A merchant sells. Entering the game, a second NPC stands beside the keeper: the merchant (the
// keeper's race). A click on it opens its shop, two tabs in gold: "Weapons" with the sword and the
// bow, "Armour" with the armour. A buy puts the item into the first free inventory cell, takes its
// price from the gold and refreshes the shop window; an empty position is refused, and so is an item
// the gold does not reach. Leaving the shop closes the window.
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetFeaturePackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
using test::net::Bytes;
using test::net::Writer;

constexpr uint8_t kHeaderOnClick = 26, kHeaderShop = 50;
enum : uint8_t { kShopLeave = 0, kShopBuy = 1 };
enum : uint8_t { kShopEnd = 1, kShopUpdateItem = 2, kShopNotEnoughMoney = 5, kShopInvalidPos = 8 };
constexpr uint8_t kPointGold = 11, kInventoryWindow = 1;
constexpr uint32_t kBowVnum = 2001;  // the demo data's hunting bow

struct Ware {
  uint8_t position;  // tab x 40 + slot
  uint32_t vnum;
  int64_t price;
};
constexpr Ware kWares[] = {
    {0, kSwordVnum, 500},
    {1, kBowVnum, 800},
    {40, kArmourVnum, 1500},
};

const Ware* WareAt(uint8_t position) {
  for (const Ware& ware : kWares)
    if (ware.position == position) return &ware;
  return nullptr;
}

class DemoStores : public DemoFeature {
 public:
  void OnEnterGame(std::vector<Bytes>* out) override {
    test::net::ActorRecord merchant;
    merchant.vid = kDemoMerchantVID;
    merchant.name = kDemoMerchantName;
    merchant.type = 1;  // an NPC
    merchant.race = kNpcRace;
    merchant.x = kStartX - 1450;
    merchant.y = kStartY - 1100;
    merchant.movingSpeed = 100;
    merchant.attackSpeed = 100;
    merchant.empire = 1;
    merchant.level = 1;
    out->push_back(packet::CharacterAdd(merchant));
    out->push_back(packet::CharacterAdditionalInfo(merchant));
  }

  void OnRequest(const test::net::ClientRequest& request, std::vector<Bytes>* out) override {
    const Bytes& b = request.bytes;
    if (request.header == kHeaderOnClick && b.size() == 5 && test::net::ReadU32(b, 1) == kDemoMerchantVID) {
      out->push_back(DemoMerchantShop());
      return;
    }
    if (request.header != kHeaderShop || b.size() < 2) return;
    if (b[1] == kShopLeave) {
      out->push_back(packet::Shop(kShopEnd));
    } else if (b[1] == kShopBuy && b.size() == 4) {
      Buy(b[3], out);
    }
  }

 private:
  void Buy(uint8_t position, std::vector<Bytes>* out) {
    const Ware* ware = WareAt(position);
    if (!ware) {
      out->push_back(packet::Shop(kShopInvalidPos));
      return;
    }
    if (!inventory_) return;
    if (ware->price > inventory_->gold) {
      out->push_back(packet::Shop(kShopNotEnoughMoney));
      return;
    }
    uint16_t cell = 0;
    if (!inventory_->TakeFirstFreeCell(&cell)) return;  // a full inventory buys nothing
    inventory_->gold -= ware->price;
    test::net::ItemRecord item;
    item.window = kInventoryWindow;
    item.cell = cell;
    item.vnum = ware->vnum;
    item.count = 1;
    out->push_back(packet::ItemSet(item));
    out->push_back(packet::PointChange(kMainVID, kPointGold, -ware->price, inventory_->gold));
    out->push_back(packet::Shop(kShopUpdateItem,
                                Writer().U8(position).Raw(packet::ShopItem(ware->vnum, ware->price)).bytes));
  }
};

}  // namespace

Bytes DemoMerchantShop() {
  // The owner, two tabs; each tab's name, coin type (gold) and 40 items.
  Writer w;
  w.U32(kDemoMerchantVID).U8(2);
  for (uint8_t tab = 0; tab < 2; ++tab) {
    w.Text(tab == 0 ? "Weapons" : "Armour", 32).U8(0);
    for (uint8_t slot = 0; slot < 40; ++slot) {
      const Ware* ware = WareAt(static_cast<uint8_t>(tab * 40 + slot));
      w.Raw(ware ? packet::ShopItem(ware->vnum, ware->price) : Bytes(68, 0));
    }
  }
  return packet::Shop(10, w.bytes);
}

std::unique_ptr<DemoFeature> MakeDemoStores() {
  return std::make_unique<DemoStores>();
}

}  // namespace nerim::demo_servers
