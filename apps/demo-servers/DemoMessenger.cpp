// The demo's messenger: the friend list once the game is entered (each friend with its state, which
// stays so: those in the game online) and the logins of the guild's members in the game, Baran and
// Ceren (the guild's member list is DemoGuild's, sent before; Deniz stays offline); and the main
// character's talk line for every talk request of the client, as the server relays it (the
// character's name before the text).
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
constexpr uint8_t kMessengerList = 0;
constexpr uint8_t kGuildLogin = 0;

class DemoMessenger : public DemoFeature {
 public:
  void OnEnterGame(std::vector<Bytes>* out) override {
    Bytes list;
    for (const DemoFriend& f : kDemoFriends) {
      list.push_back(f.online ? kFriendOnline : kFriendOffline);
      const Bytes name = packet::FriendName(f.name);
      list.insert(list.end(), name.begin(), name.end());
    }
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
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoMessenger() {
  return std::make_unique<DemoMessenger>();
}

}  // namespace nerim::demo_servers
