// The demo's messenger: the friend list once the game is entered (Elif online, Baran offline), each
// friend going off or coming on every 30 seconds; the logins of the guild's members Baran and Ceren
// (the guild's member list is DemoGuild's, sent before), Ceren going off and coming back every 30
// seconds (15 seconds after the friends); and the main character's talk line for every talk request
// of the client, as the server relays it (the character's name before the text).
#include <memory>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetFeaturePackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
using test::net::Bytes;
using test::net::Writer;

constexpr uint8_t kHeaderChat = 3;
constexpr uint8_t kChatTalking = 0;
constexpr uint8_t kEmpireShinsoo = 1;
constexpr uint8_t kFriendOnline = 1, kFriendOffline = 0;
constexpr uint8_t kMessengerList = 0, kMessengerLogin = 1, kMessengerLogout = 2;
constexpr uint8_t kGuildLogin = 0, kGuildLogout = 1;
constexpr uint32_t kChangeEveryMs = 30000, kGuildChangeAfterMs = 15000;

Bytes FriendEntry(uint8_t state, const std::string& name) {
  return Writer().U8(state).Raw(packet::FriendName(name)).bytes;
}

class DemoMessenger : public DemoFeature {
 public:
  void OnEnterGame(std::vector<Bytes>* out) override {
    Bytes list = FriendEntry(kFriendOnline, kDemoFriendOnline);
    const Bytes offline = FriendEntry(kFriendOffline, kDemoFriendOffline);
    list.insert(list.end(), offline.begin(), offline.end());
    out->push_back(packet::Messenger(kMessengerList, list));
    for (uint32_t pid : kDemoGuildOnline) out->push_back(packet::Guild(kGuildLogin, Writer().U32(pid).bytes));
  }

  void OnRequest(const test::net::ClientRequest& request, std::vector<Bytes>* out) override {
    if (request.header != kHeaderChat || request.bytes.size() <= 4 || request.bytes[3] != kChatTalking) return;
    std::string text;
    for (size_t i = 4; i < request.bytes.size() && request.bytes[i] != 0; ++i)
      text += static_cast<char>(request.bytes[i]);
    if (!text.empty())
      out->push_back(
          packet::Chat(kChatTalking, kMainVID, DemoTalkLine(mainName_, text), kEmpireShinsoo, 0, "tr"));
  }

  void Tick(uint32_t sinceEnterMs, std::vector<Bytes>* out) override {
    // One change of each however late the tick.
    if (sinceEnterMs >= nextFriendsMs_) {
      friendsSwapped_ = !friendsSwapped_;
      const uint8_t elif = friendsSwapped_ ? kMessengerLogout : kMessengerLogin;
      const uint8_t baran = friendsSwapped_ ? kMessengerLogin : kMessengerLogout;
      out->push_back(packet::Messenger(elif, packet::FriendName(kDemoFriendOnline)));
      out->push_back(packet::Messenger(baran, packet::FriendName(kDemoFriendOffline)));
      while (nextFriendsMs_ <= sinceEnterMs) nextFriendsMs_ += kChangeEveryMs;
    }
    if (sinceEnterMs >= nextGuildMs_) {
      guildAway_ = !guildAway_;
      out->push_back(packet::Guild(guildAway_ ? kGuildLogout : kGuildLogin, Writer().U32(kDemoGuildChanging).bytes));
      while (nextGuildMs_ <= sinceEnterMs) nextGuildMs_ += kChangeEveryMs;
    }
  }

 private:
  uint32_t nextFriendsMs_ = kChangeEveryMs;
  uint32_t nextGuildMs_ = kChangeEveryMs + kGuildChangeAfterMs;
  bool friendsSwapped_ = false;
  bool guildAway_ = false;
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoMessenger() {
  return std::make_unique<DemoMessenger>();
}

}  // namespace nerim::demo_servers
