// The game features of the demo world, each in a file of its own (DemoChat.cpp, ...): what a feature
// sends when the game is entered, its answers to the client's requests and its own timeline. The demo
// world runs them in the order of its table (DemoWorld.cpp, kDemoFeatures) after its own packets.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NetDemoPackets.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetOfflineshopPackets.h"
#include "writers/ImageWriters.h"

namespace nerim::demo_servers {

// The main character's inventory cells below the equipment (225 and up): the features that put items
// into it take the first free cell here, so that a bought item and a picked-up one never share a cell.
// The player's gold with them: what the loading records give, what purchases take and trades bring.
inline constexpr int64_t kDemoStartGold = 12345;
class DemoInventory {
 public:
  static constexpr uint16_t kCells = 225;
  // The first free cell, now taken; false when every cell is taken.
  bool TakeFirstFreeCell(uint16_t* cell);

  int64_t gold = kDemoStartGold;

 private:
  std::bitset<kCells> taken_;
};

// The whole game's story (DemoWholeGame.cpp): the input script's steps, which end with Baran's
// auction left (or, for a user who goes elsewhere, by its clock: kDemoStoryEndsByMs unless set, none
// when set to 0). The features whose windows would open over the story's (the trade offer, the voice)
// start their timelines at its end.
inline constexpr uint32_t kDemoStoryEndsByMs = 120000;
class DemoStory {
 public:
  void End() { ended_ = true; }
  void SetClock(uint32_t endsByMs) { endsByMs_ = endsByMs; }
  // The clock's end, sinceEnterMs into the game.
  void Tick(uint32_t sinceEnterMs) {
    if (endsByMs_ != 0 && sinceEnterMs >= endsByMs_) ended_ = true;
  }
  // Milliseconds from the story's end to sinceEnterMs (the first tick that sees it ended counts 0);
  // false before the end.
  bool SinceEnd(uint32_t sinceEnterMs, uint32_t* ms) {
    if (!ended_) return false;
    if (!latched_) {
      latched_ = true;
      endedAtMs_ = sinceEnterMs;
    }
    *ms = sinceEnterMs - endedAtMs_;
    return true;
  }

 private:
  bool ended_ = false, latched_ = false;
  uint32_t endedAtMs_ = 0;
  uint32_t endsByMs_ = kDemoStoryEndsByMs;
};

class DemoFeature {
 public:
  virtual ~DemoFeature() = default;
  // The world's inventory and story, set once the feature is made (they outlive the feature).
  void SetInventory(DemoInventory* inventory) { inventory_ = inventory; }
  void SetStory(DemoStory* story) { story_ = story; }
  // The main character's name, which its talk lines begin with as the server relays them.
  void SetMainName(const char* name) { mainName_ = name; }
  // The game phase has begun and the world's characters come next: what their name tags read.
  virtual void BeforeCharacters(std::vector<test::net::Bytes>* /*out*/) {}
  // The game phase has begun (after the world's own announcements).
  virtual void OnEnterGame(std::vector<test::net::Bytes>* /*out*/) {}
  // A request of the client (every feature sees every request).
  virtual void OnRequest(const test::net::ClientRequest& /*request*/, std::vector<test::net::Bytes>* /*out*/) {}
  // The timeline: sinceEnterMs counts from the game phase's beginning.
  virtual void Tick(uint32_t /*sinceEnterMs*/, std::vector<test::net::Bytes>* /*out*/) {}
  // A monster died of the killer's blow (after the world's dead record).
  virtual void OnDeath(const test::net::ActorRecord& /*monster*/, const test::net::ActorRecord& /*killer*/,
                       std::vector<test::net::Bytes>* /*out*/) {}

 protected:
  DemoInventory* inventory_ = nullptr;
  DemoStory* story_ = nullptr;
  const char* mainName_ = "";
};

// One maker per feature, listed in DemoWorld.cpp's table.
using DemoFeatureMaker = std::unique_ptr<DemoFeature> (*)();

// The shop add-on (DemoShopAddon.cpp): its board counters (safebox, offers, auction, notification as
// the record orders them), and the title of Elif's shop.
inline constexpr int32_t kDemoShopCounters[4] = {2, 1, 0, 3};
inline constexpr uint32_t kDemoShopVID = 5001, kDemoShopID = 41;
test::net::offlineshop::Title DemoShopTitle();
std::unique_ptr<DemoFeature> MakeDemoShopAddon();
// The market (DemoMarket.cpp): Elif's shop (kDemoShopVID, skin 1) and Baran's auction stand near the
// start; a click on the shop opens its guest view of three items, a purchase puts the item into the
// inventory for its price, removes it from the shop and brings a pop-up; a click on the auction opens
// its guest view (the bow, Ceren's bid, the average price), kDemoAuctionID naming it.
inline constexpr uint32_t kDemoAuctionVID = 5002, kDemoAuctionID = 1002;
inline constexpr int64_t kDemoAuctionAverage = 2700;
inline constexpr const char* kDemoMarketSold = "Elif thanks you for your purchase";
std::vector<test::net::offlineshop::Entity> DemoMarketEntities();
test::net::offlineshop::ShopInfo DemoMarketShop();
std::vector<test::net::offlineshop::ShopItemView> DemoMarketItems();
test::net::offlineshop::Auction DemoMarketAuction();
std::vector<test::net::offlineshop::Bid> DemoMarketBids();
std::unique_ptr<DemoFeature> MakeDemoMarket();
// DemoChat.cpp: its texts (the session tests look for them) and its maker.
inline constexpr const char* kDemoChatNotice = "Nerim demo: welcome to the meadow";
inline constexpr const char* kDemoChatShout = "Elif: what a grommok of a day";
inline constexpr const char* kDemoChatWhisperer = "Elif";
inline constexpr const char* kDemoChatWhisper = "Hi, neighbour!";
// Elif's answer to the player's whispers.
inline constexpr const char* kDemoChatWhisperAnswer = "See my shop!";
// Baran's whisper, the answer to the player's first talk line, with his country.
inline constexpr const char* kDemoChatSecondWhisperer = "Baran";
inline constexpr const char* kDemoChatSecondWhisper = "See my auction";
inline constexpr const char* kDemoChatSecondWhispererCountry = "br";
// The players in the game besides the main character: a whisper to any other name is answered with
// the whisper type that says so (the client's whisper error), from that name, with no text.
inline constexpr const char* kDemoPlayersOnline[] = {"Elif", "Baran", "Ceren"};
inline constexpr uint8_t kDemoWhisperNotExist = 1;
// A player's talk line as the server relays it: the speaker's name before the text, as the chat board
// shows every player's line (the bubble over the speaker shows the text after the name).
inline std::string DemoTalkLine(const std::string& name, const std::string& text) {
  return name + " : " + text;
}
std::unique_ptr<DemoFeature> MakeDemoChat();
// Another player speaking in voice chat (DemoVoice.cpp), once, a second after the story's end.
std::unique_ptr<DemoFeature> MakeDemoVoice();
// The main character's guild with the four demo characters (DemoGuild.cpp).
std::unique_ptr<DemoFeature> MakeDemoGuild();
// DemoMessenger.cpp: the friends with their states (those in the game online: Elif at her stall,
// Baran, who whispers; Deniz is not in the game), the player ids of the guild's members it logs in
// (DemoGuild.cpp's members: Baran and Ceren, who bids at Baran's auction; Deniz stays offline), and
// its maker. Nobody's state changes while the game lasts.
struct DemoFriend {
  const char* name;
  bool online;
};
inline constexpr DemoFriend kDemoFriends[] = {{"Elif", true}, {"Baran", true}, {"Deniz", false}};
inline constexpr uint32_t kDemoGuildOnline[] = {1002, 1003};
std::unique_ptr<DemoFeature> MakeDemoMessenger();

// The minimap (DemoMiniMap.cpp): at the game's first tick a land list of one area of the main
// character's guild.
test::net::LandArea DemoGuildArea();
std::unique_ptr<DemoFeature> MakeDemoMiniMap();

// The guild marks (DemoMarks.cpp): the demo guild's mark id (image 0), what the demo's mark server
// holds (the atlas of image 0 with that mark, the guild's 64 x 128 symbol as a JPEG), and the feature
// that sends a land packet of the guild this long after the game began, which brings its symbol.
inline constexpr uint32_t kDemoMarkID = 5;
inline constexpr uint32_t kDemoMarksLandAfterMs = 2000;
test::RgbaImage DemoMarkAtlas();
test::net::Bytes DemoGuildSymbol();
std::unique_ptr<DemoFeature> MakeDemoMarks();

// The name tags (DemoTags.cpp): the keeper's talking line, which the client shows in a bubble over
// it, said once two seconds into the game and again only when the player comes near the keeper
// (within kDemoKeeperNearby of it, its walk reported) after having gone farther than kDemoKeeperAway;
// the chat packet it sends.
inline constexpr const char* kDemoKeeperLine = "Mind the wolves by the lake!";
inline constexpr uint32_t kDemoKeeperFirstLineMs = 2000;
inline constexpr int32_t kDemoKeeperNearby = 700, kDemoKeeperAway = 1000;
test::net::Bytes DemoKeeperChat();
std::unique_ptr<DemoFeature> MakeDemoTags();

// The merchant (DemoStores.cpp), a second NPC of the keeper's race beside it, and the shop a click
// on it opens: two tabs in gold, "Weapons" (the sword and the bow) and "Armour" (the armour).
inline constexpr uint32_t kDemoMerchantVID = 3002;
inline constexpr const char* kDemoMerchantName = "Tuccar";
test::net::Bytes DemoMerchantShop();
std::unique_ptr<DemoFeature> MakeDemoStores();
// The keeper's quest (DemoQuest.cpp): the quest sent at entry (its index, title and clock), the map
// signal of the second dialogue (the map's units, the server's axes: east of the start by the lake,
// its mark on the atlas clear of the guild area's, which the atlas draws over way points), the first
// dialogue's answers (the positions the answer request carries: "I will" brings the second dialogue,
// "I want to buy" the merchant's shop, DemoWholeGame.cpp), the record that ends the quest when its
// clock runs out, and its maker.
inline constexpr uint16_t kDemoQuestIndex = 1;
inline constexpr const char* kDemoQuestTitle = "Wolves on the meadow";
inline constexpr uint32_t kDemoQuestSeconds = 300;
inline constexpr uint8_t kDemoQuestAnswerAccept = 0, kDemoQuestAnswerBuy = 1;
inline constexpr int32_t kDemoQuestSignalX = 25600 + 3600, kDemoQuestSignalY = 25600 + 500;
test::net::Bytes DemoQuestEnd();
std::unique_ptr<DemoFeature> MakeDemoQuest();
// The drops (DemoItems.cpp): a dead monster leaves the red potion where it fell, owned by its killer
// (ground ids from kDemoFirstDropID on); the pick-up request of a lying item is answered with its
// ground delete and the item set into the first free inventory cell.
inline constexpr uint32_t kDemoDropVnum = 27001;
inline constexpr uint32_t kDemoFirstDropID = 7001;
std::unique_ptr<DemoFeature> MakeDemoItems();
// The whole game (DemoWholeGame.cpp): entering it, the skill slots held by quick slots 0 and 1; the
// keeper's answer "I want to buy" answered with the merchant's shop; the story's end on leaving Baran's
// auction, or by the story's clock (DemoStory); the keeper's trade after it, open until the player
// accepts or leaves it (left, it is offered once more kDemoTradeAgainMs later).
inline constexpr uint8_t kDemoQuickSlotSkills[] = {1, 2};
inline constexpr uint32_t kDemoTradeAgainMs = 5000;
std::unique_ptr<DemoFeature> MakeDemoWholeGame();

}  // namespace nerim::demo_servers
