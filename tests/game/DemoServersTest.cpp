// The demo servers: the reader that cuts the client's requests for their packets log, and a whole
// session against the built servers with a plain socket client of the test's own, which speaks the
// requests byte by byte and looks for the servers' records in what comes back: the loading records,
// the announced characters, the patrols, the monster's blow on the player, the answers to the
// player's attacks, the death, the removal three seconds later and the announcement elsewhere, and
// the connection closed in the game phase when asked, counted from the client's answer to the ping
// after the announcements (and the servers failing when no answer comes); the game's limit, which
// ends a game the client stays in, and none; another player's relayed voice; the guild that comes
// with the game and the NPC's trade after the story, and the land packets of the guild; the keeper's
// talking line once and again to a player come near; the answers to whispers; the messenger's lists;
// the merchant's shop, a buy and the leaving; a dead monster's drop and its pick-up; the whole game's
// story answered in its order on the servers' clock alone; the guard's blows on a player within its
// reach only, and the main character's HP regenerating; and the mark server's conversation: the demo
// guild's mark in image 0 and its symbol.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoServersProcess.h"
#include "DemoWorld.h"
#include "NetDemoPackets.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetGuildPackets.h"
#include "NetLoadingPackets.h"
#include "NetMarkPackets.h"
#include "NetOfflineshopPackets.h"
#include "NetPackets.h"
#include "TempDir.h"
#include "writers/FlacWriters.h"
#include "writers/GuildMarkWriters.h"
#include "writers/HudArtwork.h"

namespace {

using nerim::test::net::Bytes;
using nerim::test::net::ClientRequest;
using nerim::test::net::TakeClientRequest;
using nerim::test::net::Writer;
namespace packet = nerim::test::net::packet;

// ---- the request reader ----

struct ReaderCase {
  const char* name;
  Bytes stream;
  std::vector<std::string> texts;  // the requests taken, in order
  size_t left;                     // bytes left waiting for the rest of a request
};

TEST(DemoServersTest, TheReaderCutsAndDescribesTheClientsRequests) {
  const Bytes move =
      Writer().U8(7).U8(1).U8(0).U8(11).U32(25690).U32(static_cast<uint32_t>(-60)).U32(2842).bytes;
  const Bytes attack = Writer().U8(2).U8(0).U32(2002).U16(0).bytes;
  Bytes sync = Writer().U8(8).U16(3 + 24).U32(2001).U32(10).U32(20).U32(2002).U32(30).U32(40).bytes;
  Bytes login3 =
      Writer().U8(111).Text("demo", 31).Text("hunter2", 17).Fill(16, 0).Text("v1", 33).Text("", 19).bytes;
  Bytes chat = Writer().U8(3).U16(4 + 3).U8(0).Text("hi", 3).bytes;
  Bytes twoMoves = move;
  twoMoves.insert(twoMoves.end(), attack.begin(), attack.end());
  const Bytes halfMove(move.begin(), move.begin() + 9);
  const Bytes unknown = Writer().U8(200).U8(1).U8(2).bytes;
  Bytes afterAttack = attack;
  afterAttack.insert(afterAttack.end(), unknown.begin(), unknown.end());
  afterAttack.insert(afterAttack.end(), move.begin(), move.end());
  const Bytes shortTotal = Writer().U8(8).U16(2).U8(0).bytes;
  const Bytes voice =
      Writer().U8(207).U16(38 + 5).U16(5).U16(0).U8(1).U8(1).Fill(25, 0).U32(0).Fill(5, 7).bytes;
  Bytes items = Writer().U8(15).U32(4001).bytes;
  const Bytes drop = Writer().U8(20).U8(1).U16(12).U32(0).U8(2).bytes;
  items.insert(items.end(), drop.begin(), drop.end());

  const ReaderCase kCases[] = {
      {"a move and an attack",
       twoMoves,
       {"7 move func=1 arg=0 rot=11 x=25690 y=-60 time=2842", "2 attack type=0 victim=2002"},
       0},
      {"half a move waits", halfMove, {}, 9},
      {"the victims' positions",
       sync,
       {"8 sync-position count=2 {vid=2001 x=10 y=20} {vid=2002 x=30 y=40}"},
       0},
      {"the password's length only", login3, {"111 login3 id=demo password=(7 characters) version=v1"}, 0},
      {"chat", chat, {"3 chat type=0 text=hi"}, 0},
      {"an item picked up and dropped",
       items,
       {"15 item-pickup vid=4001", "20 item-drop2 window=1 cell=12 gold=0 count=2"},
       0},
      {"an unknown header takes the rest",
       afterAttack,
       {"2 attack type=0 victim=2002", "200 unknown (19 bytes that cannot be framed)"},
       0},
      {"a total shorter than its head", shortTotal, {"8 unknown (4 bytes that cannot be framed)"}, 0},
      {"the client's voice", voice, {"207 voice type=1 encoded=1 data=5"}, 0},
      {"the shop's requests by sub-header",
       Bytes{50, 1, 1, 40, 50, 3, 7, 1, 2, 50, 0},
       {"50 shop buy slot=40", "50 shop sell cell=263 count=2", "50 shop leave"},
       0},
      {"half a buy waits", Bytes{50, 1, 1}, {}, 3},
      {"an unknown shop sub-header takes the rest",
       Bytes{50, 9, 1},
       {"50 unknown (3 bytes that cannot be framed)"},
       0},
      {"a dialogue's answer and a quest button",
       Writer().U8(29).U8(1).U8(66).U32(7).bytes,
       {"29 script-answer answer=1", "66 script-button quest=7"},
       0},
  };
  for (const ReaderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes stream = c.stream;
    std::vector<std::string> texts;
    ClientRequest request;
    while (TakeClientRequest(&stream, &request)) texts.push_back(request.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(stream.size(), c.left);
  }
}

TEST(DemoServersTest, TheSkillLevelsRecord) {
  const Bytes bytes = packet::SkillLevels({{1, {0, 5}}, {2, {1, 21}}});
  ASSERT_EQ(bytes.size(), 1531u);
  EXPECT_EQ(bytes[0], 76);
  EXPECT_EQ(bytes[1 + 6 * 1], 0);
  EXPECT_EQ(bytes[1 + 6 * 1 + 1], 5);
  EXPECT_EQ(bytes[1 + 6 * 2], 1);
  EXPECT_EQ(bytes[1 + 6 * 2 + 1], 21);
  EXPECT_EQ(std::count(bytes.begin() + 1, bytes.end(), 0), 1530 - 3);
}

// Entering the game, the world's features end with the whole game's quick slots: the two skill slots
// the loading's skill levels fill, in quick slots 0 and 1, and nothing more of them on the clock.
TEST(DemoServersTest, TheTwoSkillsComeInQuickSlotsZeroAndOneOnEntering) {
  EXPECT_EQ(packet::QuickSlotAdd(1, 2, 2), (Bytes{28, 1, 2, 2}));
  nerim::demo_servers::DemoWorld world(nerim::demo_servers::kDemoCharacters[0], 1);
  world.EnterGamePackets();
  const std::vector<Bytes> entering = world.FeaturePackets();
  ASSERT_GE(entering.size(), 2u);
  EXPECT_EQ(std::vector<Bytes>(entering.end() - 2, entering.end()),
            (std::vector<Bytes>{packet::QuickSlotAdd(0, 2, 1), packet::QuickSlotAdd(1, 2, 2)}));
  const std::unique_ptr<nerim::demo_servers::DemoFeature> whole = nerim::demo_servers::MakeDemoWholeGame();
  std::vector<Bytes> later;
  for (uint32_t ms : {0u, 1000u, 60000u}) whole->Tick(ms, &later);
  EXPECT_TRUE(later.empty());
}

// A request of the client as the servers' reader takes it from its bytes.
ClientRequest Request(Bytes stream) {
  ClientRequest request;
  EXPECT_TRUE(TakeClientRequest(&stream, &request));
  return request;
}

// The player's walk reported at (x, y), as the client's move request gives it.
ClientRequest MoveRequest(int32_t x, int32_t y) {
  return Request(Writer()
                     .U8(7)
                     .U8(1)
                     .U8(0)
                     .U8(0)
                     .U32(static_cast<uint32_t>(x))
                     .U32(static_cast<uint32_t>(y))
                     .U32(0)
                     .bytes);
}

// The keeper says its line once, two seconds into the game, however long the player stands about; it
// says it again only when the player's walk comes near it (700 units) after having gone away (beyond
// 1000): not while the player stays near, nor for one who never went away.
TEST(DemoServersTest, TheKeeperSpeaksOnceAndAgainOnlyWhenThePlayerComesNear) {
  namespace demo = nerim::demo_servers;
  // The talking line (type 0) from the keeper's VID, "name: line": the client cuts the name off and
  // shows the rest in the keeper's bubble.
  const Bytes line = packet::Chat(0, 3001, "Bekci: Mind the wolves by the lake!", 1);
  EXPECT_EQ(demo::DemoKeeperChat(), line);
  constexpr int32_t kX = 25600, kY = 25600 - 1300;  // where the keeper stands
  struct Step {
    const char* name;
    bool walks;
    int32_t x, y;  // the walk's point
    uint32_t tickMs;
    bool speaks;
  };
  const Step kSteps[] = {
      {"not yet", false, 0, 0, 1999, false},
      {"two seconds in", false, 0, 0, 2000, true},
      {"the start, where the player stood", true, 25600, 25600, 2100, false},
      {"standing about for sixteen minutes", false, 0, 0, 16 * 60000, false},
      {"a walk near it", true, kX + 400, kY + 500, 16 * 60000 + 50, true},
      {"on near it", true, kX - 300, kY, 16 * 60000 + 100, false},
      {"a little off, not away", true, kX, kY + 900, 16 * 60000 + 150, false},
      {"near again without having gone away", true, kX, kY + 100, 16 * 60000 + 200, false},
      {"away", true, kX, kY + 1200, 16 * 60000 + 250, false},
      {"near once more", true, kX + 600, kY, 16 * 60000 + 300, true},
      {"the next tick", false, 0, 0, 16 * 60000 + 350, false},
  };
  const std::unique_ptr<demo::DemoFeature> tags = demo::MakeDemoTags();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    std::vector<Bytes> out;
    if (step.walks) tags->OnRequest(MoveRequest(step.x, step.y), &out);
    tags->Tick(step.tickMs, &out);
    EXPECT_EQ(out, step.speaks ? std::vector<Bytes>{line} : std::vector<Bytes>{});
  }
  // A walk near it before its first line brings that one line alone.
  const std::unique_ptr<demo::DemoFeature> early = demo::MakeDemoTags();
  std::vector<Bytes> out;
  early->OnRequest(MoveRequest(kX, kY + 300), &out);
  for (uint32_t ms : {1000u, 2000u, 2050u, 60000u}) early->Tick(ms, &out);
  EXPECT_EQ(out, std::vector<Bytes>{line});
}

// The keeper's map signal lies east of the start, and its mark on the atlas (a way point's frames)
// stands clear of the guild area's mark (at the area's middle), which the atlas draws over way points:
// the meadow's 51200 units across its 256-pixel picture.
TEST(DemoServersTest, TheKeepersMarkStandsClearOfTheGuildAreasOnTheAtlas) {
  namespace demo = nerim::demo_servers;
  namespace art = nerim::test::minimap_art;
  constexpr double kScale = 256.0 / 51200;
  const nerim::test::net::LandArea area = demo::DemoGuildArea();
  const double areaX = (area.x + area.width / 2) * kScale, areaY = (area.y + area.height / 2) * kScale;
  const double markX = demo::kDemoQuestSignalX * kScale, markY = demo::kDemoQuestSignalY * kScale;
  const double apart = (art::kGuildAreaSize + art::kWayPointFrameSize) / 2.0;
  EXPECT_TRUE(std::abs(markX - areaX) >= apart || std::abs(markY - areaY) >= apart)
      << "the mark at (" << markX << ", " << markY << "), the guild area's at (" << areaX << ", " << areaY
      << ")";
  EXPECT_GT(demo::kDemoQuestSignalX, demo::kStartX) << "east of the start";
}

// A whisper is answered as the game holds its name: Elif answers hers; a name nobody in the game has
// (nor Deniz, who is not in it; names are exact) brings the whisper error type that says so (1) from
// that name, with no text; Baran, who is in the game, and the player's own name bring nothing.
TEST(DemoServersTest, AWhisperToANameNotInTheGameIsAnsweredWithTheWhisperError) {
  struct Case {
    const char* to;
    std::vector<Bytes> answer;
  };
  const Case kCases[] = {
      {"Elif", {packet::Whisper(0, "Elif", "See my shop!", 2, 0, "tr")}},
      {"Yokkisi", {packet::Whisper(1, "Yokkisi", "")}},
      {"Deniz", {packet::Whisper(1, "Deniz", "")}},
      {"elif", {packet::Whisper(1, "elif", "")}},
      {"Baran", {}},
      {"Aylin", {}},
  };
  const std::unique_ptr<nerim::demo_servers::DemoFeature> chat = nerim::demo_servers::MakeDemoChat();
  chat->SetMainName("Aylin");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.to);
    std::vector<Bytes> out;
    chat->OnRequest(Request(Writer().U8(19).U16(28 + 6).Text(c.to, 25).Text("hello", 6).bytes), &out);
    EXPECT_EQ(out, c.answer);
  }
}

// The lists as the game holds them: the friends Elif and Baran online (she stands at her stall, he
// whispers), Deniz not; the guild's Baran and Ceren logged in (Deniz stays offline); and nobody's
// state changes while the game lasts.
TEST(DemoServersTest, TheMessengersFriendsAndGuildMembersKeepTheStatesTheGameHolds) {
  const std::unique_ptr<nerim::demo_servers::DemoFeature> messenger =
      nerim::demo_servers::MakeDemoMessenger();
  std::vector<Bytes> out;
  messenger->OnEnterGame(&out);
  const Bytes friends = packet::Messenger(0, Writer()
                                                 .U8(1)
                                                 .Raw(packet::FriendName("Elif"))
                                                 .U8(1)
                                                 .Raw(packet::FriendName("Baran"))
                                                 .U8(0)
                                                 .Raw(packet::FriendName("Deniz"))
                                                 .bytes);
  EXPECT_EQ(out, (std::vector<Bytes>{friends, packet::Guild(0, Writer().U32(1002).bytes),
                                     packet::Guild(0, Writer().U32(1003).bytes)}));
  out.clear();
  for (uint32_t ms = 0; ms <= 16 * 60000; ms += 500) messenger->Tick(ms, &out);
  EXPECT_TRUE(out.empty()) << out.size() << " records in sixteen minutes";
}

// ---- a session against the built servers ----

// The relayed voice packets (182) of a speaker in bytes: each packet's head fields and its data.
struct RelayedVoice {
  uint16_t distance = 0;
  uint8_t type = 0, encoded = 0;
  uint32_t vid = 0;
  Bytes data;
};
std::vector<RelayedVoice> FindVoice(const Bytes& bytes, const std::string& speaker) {
  std::vector<RelayedVoice> out;
  for (size_t i = 0; i + 38 <= bytes.size(); ++i) {
    if (bytes[i] != 182) continue;
    const size_t size = bytes[i + 1] | (bytes[i + 2] << 8), dataSize = bytes[i + 3] | (bytes[i + 4] << 8);
    const std::string name(reinterpret_cast<const char*>(&bytes[i + 9]), speaker.size() + 1);
    if (size != 38 + dataSize || i + size > bytes.size() || name != speaker + std::string(1, '\0')) continue;
    RelayedVoice voice;
    voice.distance = static_cast<uint16_t>(bytes[i + 5] | (bytes[i + 6] << 8));
    voice.type = bytes[i + 7];
    voice.encoded = bytes[i + 8];
    voice.vid = nerim::test::net::ReadU32(bytes, i + 34);
    voice.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i + 38),
                      bytes.begin() + static_cast<std::ptrdiff_t>(i + size));
    out.push_back(voice);
    i += size - 1;
  }
  return out;
}

// A plain client connection to 127.0.0.1, every wait bounded.
class SocketClient {
 public:
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~SocketClient() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Send(const Bytes& bytes) {
    return fd_ >= 0 &&
           send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Reads until what(received) holds or timeoutMs pass; true when it held.
  template <typename Done>
  bool ReadUntil(Done what, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!what(received)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count();
      if (left <= 0 || closed) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) <= 0) continue;
      uint8_t buffer[65536];
      const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        closed = true;
        continue;
      }
      received.insert(received.end(), buffer, buffer + n);
    }
    return true;
  }

  Bytes received;
  bool closed = false;

 private:
  int fd_ = -1;
};

// Where record first lies in bytes at or after from, or npos.
size_t Find(const Bytes& bytes, const Bytes& record, size_t from = 0) {
  if (from > bytes.size()) return std::string::npos;
  const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                 record.begin(), record.end());
  return found == bytes.end() ? std::string::npos : static_cast<size_t>(found - bytes.begin());
}

// The start of a character move record of vid with func (header, func, arg, rotation, then the VID).
bool HasMove(const Bytes& bytes, uint8_t func, uint32_t vid) {
  for (size_t i = 0; i + 8 <= bytes.size(); ++i)
    if (bytes[i] == 3 && bytes[i + 1] == func && nerim::test::net::ReadU32(bytes, i + 4) == vid) return true;
  return false;
}

// The login server: the handshake's answer and the login request; true when the key came back.
bool LogIn(int loginPort) {
  SocketClient login;
  if (!login.Connect(loginPort) || !login.Send(packet::Handshake(1, 2, 0)) ||
      !login.Send(
          Writer().U8(111).Text("demo", 31).Text("demo", 17).Fill(16, 0).Text("v1", 33).Text("", 19).bytes))
    return false;
  const Bytes key = packet::AuthSuccess(0x4E455249, 1);
  return login.ReadUntil([&](const Bytes& b) { return Find(b, key) != std::string::npos; }, 5000);
}

// The game server's handshake, login and the choice of the second character; true when sent.
bool ChooseTheSecondCharacter(int gamePort, SocketClient* game) {
  return game->Connect(gamePort) && game->Send(packet::Handshake(1, 2, 0)) &&
         game->Send(Writer().U8(109).Text("demo", 31).U32(0x4E455249).Fill(16, 0).bytes) &&
         game->Send(Writer().U8(6).U8(1).Text("TR", 3).bytes);
}

// The requests that end the loading: the client's version, its machine, the entry into the game (10).
Bytes EnterTheGame() {
  Bytes enter = Writer().U8(241).Text("client", 33).Text("0", 33).bytes;
  const Bytes machine = Writer().U8(158).Text("PC-0", 65).U8(10).bytes;
  enter.insert(enter.end(), machine.begin(), machine.end());
  return enter;
}

// Reads the game's announcements up to the NPC's additional record, which comes last, and the ping
// that follows it when the game is to be closed; the position of the ping, or npos.
size_t ReadTheAnnouncements(SocketClient* game) {
  const Bytes npcInfo = Writer().U8(136).U32(3001).bytes;
  const size_t infoSize = packet::CharacterAdditionalInfo(nerim::test::net::ActorRecord{}).size();
  const Bytes ping = packet::Ping();
  size_t pingAt = std::string::npos;
  game->ReadUntil(
      [&](const Bytes& b) {
        const size_t info = Find(b, npcInfo);
        if (info == std::string::npos || b.size() < info + infoSize + ping.size()) return false;
        if (std::equal(ping.begin(), ping.end(), b.begin() + static_cast<std::ptrdiff_t>(info + infoSize)))
          pingAt = info + infoSize;
        return true;
      },
      5000);
  return pingAt;
}

TEST(DemoServersTest, ASessionPlaysTheScriptedWorldAndClosesInTheGame) {
  nerim::test::TempDir folder;
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--characters", "4", "--close-in-game",
                                                      "6", "--log-packets", folder.file("packets.log")}));
  ASSERT_TRUE(LogIn(servers.loginPort));

  // The game server: handshake, login, the choice of the second character, loading, the game.
  SocketClient game;
  ASSERT_TRUE(ChooseTheSecondCharacter(servers.gamePort, &game));
  const Bytes loading = packet::Phase(4);
  ASSERT_TRUE(game.ReadUntil(
      [&](const Bytes& b) {
        return Find(b, packet::SkillLevels({{1, {0, 5}}, {2, {1, 21}}})) != std::string::npos;
      },
      5000));
  // The chosen character (the ranger "Baran") at the meadow's middle, with its sword and armour.
  nerim::test::net::MainCharacterRecord main;
  main.vid = 1000;
  main.race = 1;
  main.name = "Baran";
  main.x = main.y = 25600;
  main.empire = 1;
  main.skillGroup = 1;
  const size_t loadingAt = Find(game.received, loading);
  ASSERT_NE(loadingAt, std::string::npos);
  EXPECT_NE(Find(game.received, packet::MainCharacter(113, main), loadingAt), std::string::npos);
  for (const auto& [cell, vnum] : {std::pair<uint16_t, uint32_t>{225, 11201}, {229, 11}}) {
    nerim::test::net::ItemRecord item;
    item.cell = cell;
    item.vnum = vnum;
    EXPECT_NE(Find(game.received, packet::ItemSet(item), loadingAt), std::string::npos) << cell;
  }

  ASSERT_TRUE(game.Send(EnterTheGame()));
  // Four monsters (the guard and three patrols) and the NPC, whose additional record comes last, then
  // the ping, which the client answers once it has read them: its arrival, from which the close counts.
  const size_t pingAt = ReadTheAnnouncements(&game);
  ASSERT_NE(pingAt, std::string::npos);
  ASSERT_TRUE(game.Send(Bytes{254}));
  const size_t gameAt = Find(game.received, packet::Phase(5));
  EXPECT_LT(gameAt, pingAt);
  for (uint32_t vid : {1000u, 2001u, 2002u, 2003u, 2004u, 3001u}) {
    Bytes head = Writer().U8(1).U32(vid).bytes;
    EXPECT_NE(Find(game.received, head, gameAt), std::string::npos) << vid;
  }
  EXPECT_EQ(Find(game.received, Writer().U8(1).U32(2005).bytes, gameAt), std::string::npos);
  // The shop add-on's: the board counters, no notifications and the title of Elif's shop, in order.
  nerim::test::net::offlineshop::Title title;
  title.vid = 5001;
  title.id = 41;
  title.title = "Elif's Wares";
  title.type = 1;
  const Bytes titlePacket = packet::OfflineshopTitle(true, title);
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, titlePacket) != std::string::npos; }, 5000));
  const size_t countersAt = Find(game.received, packet::OfflineshopCounters(2, 1, 0, 3), gameAt);
  const size_t notificationsAt = Find(game.received, packet::OfflineshopNotifications({}), gameAt);
  ASSERT_NE(countersAt, std::string::npos);
  EXPECT_GT(notificationsAt, countersAt);
  EXPECT_GT(Find(game.received, titlePacket), notificationsAt);
  // The market: Elif's shop and Baran's auction stand before the title comes; a click on the shop
  // opens its three items, buying one puts it into the first free inventory cell for its price, then
  // removes it from the shop with a pop-up.
  namespace market = nerim::demo_servers;
  for (const nerim::test::net::offlineshop::Entity& entity : market::DemoMarketEntities()) {
    const size_t insertAt = Find(game.received, packet::OfflineshopInsertEntity(entity), gameAt);
    ASSERT_NE(insertAt, std::string::npos) << entity.vid;
    EXPECT_LT(insertAt, Find(game.received, titlePacket));
  }
  ASSERT_TRUE(game.Send(Writer().U8(84).U16(12).U8(30).U32(market::kDemoShopVID).U32(0).bytes));
  const Bytes guestShop =
      packet::OfflineshopShopOpen(false, market::DemoMarketShop(), market::DemoMarketItems());
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, guestShop) != std::string::npos; }, 5000));
  ASSERT_TRUE(
      game.Send(Writer().U8(84).U16(21).U8(5).U32(market::kDemoShopID).U32(901).U8(0).U64(3000).bytes));
  const Bytes sold = packet::OfflineshopPopup(market::kDemoMarketSold);
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, sold) != std::string::npos; }, 5000));
  EXPECT_LT(Find(game.received, packet::OfflineshopU32(5, 901)), Find(game.received, sold));
  nerim::test::net::ItemRecord armour;
  armour.window = 1;
  armour.cell = 0;
  armour.vnum = nerim::demo_servers::kArmourVnum;
  armour.count = 1;
  const size_t boughtAt = Find(game.received, packet::ItemSet(armour), gameAt);
  ASSERT_NE(boughtAt, std::string::npos) << "the bought item in the inventory";
  const size_t paidAt = Find(game.received, packet::PointChange(1000, 11, -3000, 12345 - 3000), boughtAt);
  ASSERT_NE(paidAt, std::string::npos) << "its price paid";
  EXPECT_LT(paidAt, Find(game.received, packet::OfflineshopU32(5, 901)));
  // A click on Baran's auction opens its guest view; leaving it ends the story (the voice comes next).
  ASSERT_TRUE(game.Send(Writer().U8(84).U16(9).U8(30).U32(market::kDemoAuctionVID).U8(0).bytes));
  const Bytes guestAuction = packet::OfflineshopAuctionOpen(
      false, market::DemoMarketAuction(), market::kDemoAuctionAverage, market::DemoMarketBids());
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, guestAuction) != std::string::npos; }, 5000));
  ASSERT_TRUE(game.Send(Writer().U8(84).U16(8).U8(26).U32(market::kDemoAuctionID).bytes));

  // The messenger: the friend list (Elif and Baran online, Deniz offline) and, after the guild's member list,
  // the logins of Baran and Ceren (Deniz stays offline); a talk request is answered with the main
  // character's talk line, its name (the chosen second character's) before the text.
  const Bytes lastLogin = packet::Guild(0, Writer().U32(1003).bytes);
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, lastLogin) != std::string::npos; }, 5000));
  const Bytes friends = packet::Messenger(0, Writer()
                                                 .U8(1)
                                                 .Raw(packet::FriendName("Elif"))
                                                 .U8(1)
                                                 .Raw(packet::FriendName("Baran"))
                                                 .U8(0)
                                                 .Raw(packet::FriendName("Deniz"))
                                                 .bytes);
  EXPECT_NE(Find(game.received, friends, gameAt), std::string::npos) << "the friend list";
  const size_t membersAt = Find(game.received,
                                packet::Guild(2, packet::GuildMembers({{1004, 3, 0, 3, 8, 4000, "Deniz"},
                                                                       {1003, 2, 0, 2, 63, 31500, "Ceren"},
                                                                       {1002, 2, 0, 1, 17, 8500, "Baran"},
                                                                       {1001, 1, 1, 0, 42, 21000, "Aylin"}})),
                                gameAt);
  ASSERT_NE(membersAt, std::string::npos) << "the guild's member list";
  EXPECT_NE(Find(game.received, packet::Guild(0, Writer().U32(1002).bytes), membersAt), std::string::npos);
  EXPECT_NE(Find(game.received, lastLogin, membersAt), std::string::npos);
  EXPECT_EQ(Find(game.received, packet::Guild(0, Writer().U32(1004).bytes), membersAt), std::string::npos);
  // The servers never speak in the main character's name: its only talk line is the echo of what the
  // client says.
  const Bytes spokenAsMain = Writer().Text("Baran : ", 8).bytes;
  EXPECT_EQ(Find(game.received, spokenAsMain), std::string::npos);
  ASSERT_TRUE(game.Send(Writer().U8(3).U16(4 + 6).U8(0).Text("hello", 6).bytes));
  const Bytes echo = packet::Chat(0, 1000, "Baran : hello", 1, 0, "tr");
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, echo) != std::string::npos; }, 5000))
      << "the talk line";

  // Three blows on a patrolling monster: damage each time, the death with the third.
  const Bytes blow = Writer().U8(2).U8(0).U32(2002).U16(0).bytes;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.Send(blow));
  const Bytes dead = packet::Dead(2002);
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, dead) != std::string::npos; }, 5000));
  size_t at = gameAt;
  for (int i = 0; i < 3; ++i) {
    at = Find(game.received, packet::DamageInfo(2002, 1, 40), at);
    ASSERT_NE(at, std::string::npos) << "blow " << i;
    ++at;
  }
  const size_t deadAt = Find(game.received, dead);
  EXPECT_GT(deadAt, at);

  // Removed three seconds later and announced again elsewhere; the patrols turn, the guard strikes
  // the player; then the servers close the game connection six seconds after the client's answer.
  const Bytes removed = packet::CharacterDelete(2002);
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, removed) != std::string::npos; }, 6000));
  EXPECT_FALSE(game.ReadUntil([](const Bytes&) { return false; }, 8000));
  EXPECT_TRUE(game.closed) << "the servers close the game in the game phase";
  // Announced again a second after its removal, before the close.
  const size_t removedAt = Find(game.received, removed);
  EXPECT_NE(Find(game.received, Writer().U8(1).U32(2002).bytes, removedAt), std::string::npos)
      << "announced again";
  EXPECT_TRUE(HasMove(game.received, 1, 2003)) << "a patrol";
  EXPECT_TRUE(HasMove(game.received, 2, 2001)) << "the guard's blow";
  EXPECT_NE(Find(game.received, packet::DamageInfo(1000, 1, 12)), std::string::npos) << "the player is hurt";
  // The chat: a notice and a shout holding the listed word as the game is entered, Elif's whisper
  // three seconds in, and the keeper's line two seconds in; the main character's talk line only as the
  // echo of the client's line.
  const Bytes echoText = Writer().Text("Baran : ", 8).bytes;
  const size_t echoTextAt = Find(game.received, echoText);
  EXPECT_EQ(Find(game.received, echoText, echoTextAt + 1), std::string::npos) << "a second talk line";
  for (const Bytes& line : {packet::Chat(2, 0, "Nerim demo: welcome to the meadow"),
                            packet::Chat(6, 0, "Elif: what a grommok of a day", 2, 0, "de"),
                            packet::Whisper(0, "Elif", "Hi, neighbour!", 2, 0, "tr"),
                            packet::Chat(0, 3001, "Bekci: Mind the wolves by the lake!", 1)})
    EXPECT_NE(Find(game.received, line, gameAt), std::string::npos) << "chat header " << int(line[0]);
  // Elif, announced with the world, speaks from its second second: a one-second tone in ten chunks,
  // each one FLAC stream in a relayed voice packet of local chat from 800 units.
  EXPECT_NE(Find(game.received, Writer().U8(1).U32(1100).bytes, gameAt), std::string::npos) << "Elif";
  const std::vector<RelayedVoice> voices = FindVoice(game.received, "Elif");
  ASSERT_EQ(voices.size(), 10u);
  std::vector<int32_t> spoken;
  for (const RelayedVoice& voice : voices) {
    EXPECT_EQ(voice.type, 1);
    EXPECT_EQ(voice.encoded, 1);
    EXPECT_EQ(voice.distance, 800);
    EXPECT_EQ(voice.vid, 1100u);
    const nerim::test::flac::Contents chunk = nerim::test::flac::Read(voice.data);
    EXPECT_TRUE(chunk.ok) << chunk.error;
    ASSERT_EQ(chunk.frames.size(), 1u);
    EXPECT_EQ(chunk.frames[0].sampleRate, 32000u);
    EXPECT_EQ(chunk.frames[0].channels, 1u);
    EXPECT_EQ(chunk.samples.size(), 3200u);
    spoken.insert(spoken.end(), chunk.samples.begin(), chunk.samples.end());
  }
  EXPECT_EQ(spoken, nerim::test::flac::Widen(nerim::test::flac::Tone(32000, 440.0, -20.0)));
  EXPECT_EQ(servers.Stop(5000), 0) << servers.output;
  EXPECT_NE(servers.output.find("in the game\nthe client answered in the game\n"), std::string::npos)
      << servers.output;
  EXPECT_NE(servers.output.find("closing the game connection"), std::string::npos) << servers.output;

  // The packets log: every request, one line each, in order.
  const std::string log = folder.read("packets.log");
  size_t pos = 0;
  for (const char* line : {"login 255 handshake", "login 111 login3 id=demo password=(4 characters)",
                           "game 255 handshake", "game 109 login2 id=demo key=(given)",
                           "game 6 select slot=1 locale=TR", "game 241 client-version file=client stamp=0",
                           "game 158 machine-id (4 characters)", "game 10 enter-game", "game 254 pong",
                           "game 3 chat type=0 text=hello", "game 2 attack type=0 victim=2002"}) {
    pos = log.find(line, pos);
    ASSERT_NE(pos, std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("unknown"), std::string::npos) << log;
}

// A client that never answers the ping in the game: the servers keep the game only --wait seconds,
// then fail, and never close the game as asked.
TEST(DemoServersTest, AGameToBeClosedFailsWhenTheClientNeverAnswers) {
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "2", "--close-in-game", "1"}));
  ASSERT_TRUE(LogIn(servers.loginPort));
  SocketClient game;
  ASSERT_TRUE(ChooseTheSecondCharacter(servers.gamePort, &game));
  ASSERT_TRUE(game.ReadUntil(
      [&](const Bytes& b) {
        return Find(b, packet::SkillLevels({{1, {0, 5}}, {2, {1, 21}}})) != std::string::npos;
      },
      5000));
  ASSERT_TRUE(game.Send(EnterTheGame()));
  ASSERT_NE(ReadTheAnnouncements(&game), std::string::npos);
  // The connection ends with the servers, which fail after their two seconds.
  EXPECT_FALSE(game.ReadUntil([](const Bytes&) { return false; }, 10000));
  EXPECT_TRUE(game.closed);
  EXPECT_EQ(servers.Stop(5000), 1) << servers.output;
  EXPECT_NE(servers.output.find("in the game\n"), std::string::npos) << servers.output;
  EXPECT_EQ(servers.output.find("the client answered in the game"), std::string::npos) << servers.output;
  EXPECT_EQ(servers.output.find("closing the game connection"), std::string::npos) << servers.output;
}

// Logs in, chooses the first character ("Aylin") and enters the game; false when a step is not
// answered within five seconds.
bool EnterTheGame(const nerim::test::DemoServersProcess& servers, SocketClient& game) {
  SocketClient login;
  const Bytes key = packet::AuthSuccess(0x4E455249, 1);
  if (!login.Connect(servers.loginPort) || !login.Send(packet::Handshake(1, 2, 0)) ||
      !login.Send(
          Writer().U8(111).Text("demo", 31).Text("demo", 17).Fill(16, 0).Text("v1", 33).Text("", 19).bytes) ||
      !login.ReadUntil([&](const Bytes& b) { return Find(b, key) != std::string::npos; }, 5000))
    return false;
  login.Close();  // the login server's part ends with its connection
  Bytes enter = Writer().U8(241).Text("client", 33).Text("0", 33).bytes;
  const Bytes machine = Writer().U8(158).Text("PC-0", 65).U8(10).bytes;
  enter.insert(enter.end(), machine.begin(), machine.end());
  return game.Connect(servers.gamePort) && game.Send(packet::Handshake(1, 2, 0)) &&
         game.Send(Writer().U8(109).Text("demo", 31).U32(0x4E455249).Fill(16, 0).bytes) &&
         game.Send(Writer().U8(6).U8(0).Text("TR", 3).bytes) &&
         game.ReadUntil([&](const Bytes& b) { return Find(b, packet::Phase(4)) != std::string::npos; },
                        5000) &&
         game.Send(enter) &&
         game.ReadUntil([&](const Bytes& b) { return Find(b, packet::Phase(5)) != std::string::npos; }, 5000);
}

// The game's limit ends the game however long the client stays in it, and the servers end well; with
// 0 there is none, and the game ends with the client's connection. A limit beyond an hour, below 0 or
// not a number is refused.
TEST(DemoServersTest, TheGameLimitEndsTheGameAndZeroLeavesItToTheClient) {
  {
    nerim::test::DemoServersProcess servers;
    ASSERT_TRUE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--game-limit", "1"}));
    SocketClient game;
    ASSERT_TRUE(EnterTheGame(servers, game));
    // The servers close the connection a second into the game (the bound only against a hang).
    EXPECT_FALSE(game.ReadUntil([](const Bytes&) { return false; }, 60000));
    EXPECT_TRUE(game.closed);
    EXPECT_EQ(servers.Stop(10000), 0) << servers.output;
    EXPECT_NE(servers.output.find("in the game\n"), std::string::npos) << servers.output;
    EXPECT_NE(servers.output.find("the game's limit is reached\n"), std::string::npos) << servers.output;
  }
  {
    nerim::test::DemoServersProcess servers;
    ASSERT_TRUE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--game-limit", "0"}));
    SocketClient game;
    ASSERT_TRUE(EnterTheGame(servers, game));
    // The game's loop answers a talk line: the game runs.
    ASSERT_TRUE(game.Send(Writer().U8(3).U16(4 + 6).U8(0).Text("hello", 6).bytes));
    const Bytes echo = packet::Chat(0, 1000, "Aylin : hello", 1, 0, "tr");
    ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, echo) != std::string::npos; }, 60000));
    game.Close();
    EXPECT_EQ(servers.Stop(10000), 0) << servers.output;
    EXPECT_NE(servers.output.find("in the game\n"), std::string::npos) << servers.output;
    EXPECT_EQ(servers.output.find("limit is reached"), std::string::npos) << servers.output;
  }
  for (const char* refused : {"-1", "3601", "one"}) {
    nerim::test::DemoServersProcess servers;
    EXPECT_FALSE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--game-limit", refused})) << refused;
  }
}

// The main character's guild comes with the game (the character in guild 10, the guild's records, the
// four demo characters as members, the war with guild 11); three seconds after the story's end (a click on
// Elif's shop), the NPC's trade opens with two items, gold and its acceptance, and ends when the player
// leaves it; the keeper speaks once, and again to the player who walks near it.
TEST(DemoServersTest, TheGuildComesWithTheGameAndTheNpcTradesLater) {
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(
      servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--characters", "1", "--close-in-game", "20"}));
  SocketClient game;
  ASSERT_TRUE(EnterTheGame(servers, game));
  const Bytes war = packet::Guild(15, packet::GuildWar(10, 11, 0, 6));
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, war) != std::string::npos; }, 5000));
  // The ping came before the features' packets; unanswered, the servers would give the game up.
  ASSERT_NE(Find(game.received, packet::Ping()), std::string::npos);
  ASSERT_TRUE(game.Send(Bytes{254}));
  const size_t gameAt = Find(game.received, packet::Phase(5));
  // The main character's additional record carries the guild (VID, name, five parts, empire, guild).
  const Bytes mainGuild = Writer().U8(1).U32(10).bytes;
  const size_t mainAt = Find(game.received, Writer().U8(136).U32(1000).Text("Aylin", 25).bytes, gameAt);
  ASSERT_NE(mainAt, std::string::npos);
  EXPECT_EQ(Find(game.received, mainGuild, mainAt), mainAt + 1 + 4 + 25 + 20) << "empire 1, guild 10";
  const Bytes members = packet::GuildMembers({{1004, 3, 0, 3, 8, 4000, "Deniz"},
                                              {1003, 2, 0, 2, 63, 31500, "Ceren"},
                                              {1002, 2, 0, 1, 17, 8500, "Baran"},
                                              {1001, 1, 1, 0, 42, 21000, "Aylin"}});
  for (const Bytes& record :
       {packet::Guild(3, packet::GuildGrades({{1, "Leader", 15}, {2, "Elder", 3}, {3, "Member", 0}})),
        packet::Guild(2, members), packet::Guild(10, packet::GuildExperience(3, 8000)),
        packet::Guild(16, packet::GuildNames({{10, "Prado"}, {11, "Colina"}}))}) {
    EXPECT_NE(Find(game.received, record, gameAt), std::string::npos);
  }
  EXPECT_NE(Find(game.received, Writer().U8(75).U16(40).U8(8).U16(4).U16(32).U32(10).U32(1001).bytes, gameAt),
            std::string::npos)
      << "the guild's record";

  // The trade, after the story's end (Baran's auction left), then its end once the player leaves it;
  // the servers close the game later.
  ASSERT_TRUE(game.Send(Writer().U8(84).U16(8).U8(26).U32(nerim::demo_servers::kDemoAuctionID).bytes));
  const Bytes start = packet::Exchange(0, 1, 3001);
  const Bytes end = packet::Exchange(5, 1, 0);
  const Bytes offered = packet::Exchange(4, 0, 1);
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, offered) != std::string::npos; }, 20000));
  ASSERT_TRUE(game.Send(Writer().U8(27).U8(5).U64(0).U8(0).U8(1).U16(65535).bytes));
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, end) != std::string::npos; }, 20000));
  const size_t startAt = Find(game.received, start);
  ASSERT_NE(startAt, std::string::npos);
  size_t at = startAt;
  for (const Bytes& record :
       {Writer().U8(42).U8(1).U8(0).U64(11).bytes, Writer().U8(42).U8(1).U8(0).U64(11201).bytes,
        packet::Exchange(3, 0, 250000), packet::Exchange(4, 0, 1), end}) {
    at = Find(game.received, record, at);
    ASSERT_NE(at, std::string::npos);
  }
  // The keeper has spoken once (two seconds in); the player's walk near it brings its line again.
  const Bytes keeper = packet::Chat(0, 3001, "Bekci: Mind the wolves by the lake!", 1);
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, keeper, gameAt) != std::string::npos; }, 20000));
  ASSERT_TRUE(game.Send(Writer().U8(7).U8(1).U8(0).U8(0).U32(25600).U32(25600 - 1000).U32(0).bytes));
  const auto spokeTwice = [&](const Bytes& b) {
    const size_t first = Find(b, keeper, gameAt);
    return first != std::string::npos && Find(b, keeper, first + keeper.size()) != std::string::npos;
  };
  EXPECT_TRUE(game.ReadUntil(spokeTwice, 20000)) << "the keeper's line to the player come near";
  // The land packet of the guild: the minimap's at the first tick, the marks' two seconds in (it
  // brings the guild's symbol again).
  const Bytes land = packet::Land({nerim::demo_servers::DemoGuildArea()});
  const size_t firstLand = Find(game.received, land, gameAt);
  ASSERT_NE(firstLand, std::string::npos);
  EXPECT_NE(Find(game.received, land, firstLand + land.size()), std::string::npos);
  game.Close();
  EXPECT_EQ(servers.Stop(5000), 0) << servers.output;
}

// The merchant beside the keeper: a click on it opens its shop of two tabs; a buy sets the item into
// the first free inventory cell, takes the gold and refreshes the shop; an empty position is
// refused; leaving ends the shop.
TEST(DemoServersTest, TheMerchantSellsFromItsShop) {
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(
      servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--characters", "1", "--close-in-game", "20"}));
  SocketClient game;
  ASSERT_TRUE(EnterTheGame(servers, game));
  const Bytes merchant = Writer().U8(136).U32(nerim::demo_servers::kDemoMerchantVID).Text("Tuccar", 25).bytes;
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, merchant) != std::string::npos; }, 5000));
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, packet::Ping()) != std::string::npos; }, 5000));
  ASSERT_TRUE(game.Send(Bytes{254}));

  const Bytes shop = nerim::demo_servers::DemoMerchantShop();
  ASSERT_EQ(shop.size(), 4u + 4 + 1 + 2 * 2753);
  EXPECT_NE(Find(shop, Writer().Text("Weapons", 32).U8(0).Raw(packet::ShopItem(11, 500)).bytes),
            std::string::npos);
  EXPECT_NE(Find(shop, Writer().Text("Armour", 32).U8(0).Raw(packet::ShopItem(11201, 1500)).bytes),
            std::string::npos);
  ASSERT_TRUE(game.Send(Writer().U8(26).U32(nerim::demo_servers::kDemoMerchantVID).bytes));
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, shop) != std::string::npos; }, 5000));

  // The bow (position 1) for 800 of the 12345 gold, into cell 0.
  nerim::test::net::ItemRecord bow;
  bow.window = 1;
  bow.cell = 0;
  bow.vnum = 2001;
  bow.count = 1;
  const Bytes refresh = packet::Shop(2, Writer().U8(1).Raw(packet::ShopItem(2001, 800)).bytes);
  ASSERT_TRUE(game.Send(Bytes{50, 1, 1, 1}));
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, refresh) != std::string::npos; }, 5000));
  const size_t setAt = Find(game.received, packet::ItemSet(bow));
  ASSERT_NE(setAt, std::string::npos);
  const size_t goldAt = Find(game.received, packet::PointChange(1000, 11, -800, 11545), setAt);
  ASSERT_NE(goldAt, std::string::npos);
  EXPECT_LT(goldAt, Find(game.received, refresh, goldAt));

  ASSERT_TRUE(game.Send(Bytes{50, 1, 1, 5}));
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, packet::Shop(8)) != std::string::npos; }, 5000))
      << "an empty position";
  ASSERT_TRUE(game.Send(Bytes{50, 0}));
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, packet::Shop(1)) != std::string::npos; }, 5000));
  game.Close();
  EXPECT_EQ(servers.Stop(5000), 0) << servers.output;
}

// The drops: the guard (the only monster) dies of three blows and leaves the red potion where it
// stands, owned by the main character; picking it up answers with its ground delete and the item set
// into the first free inventory cell (cell 0 went to a bought bow before), and a second pick-up of the
// same item answers nothing (the chat echo sent after it comes first).
TEST(DemoServersTest, ADeadMonsterDropsAnItemThatThePickUpPutsIntoTheInventory) {
  namespace demo = nerim::demo_servers;
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(
      servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--characters", "1", "--close-in-game", "20"}));
  SocketClient game;
  ASSERT_TRUE(EnterTheGame(servers, game));
  ASSERT_TRUE(
      game.ReadUntil([&](const Bytes& b) { return Find(b, packet::Ping()) != std::string::npos; }, 5000));
  ASSERT_TRUE(game.Send(Bytes{254}));

  // The bow bought into cell 0 first.
  const Bytes refresh = packet::Shop(2, Writer().U8(1).Raw(packet::ShopItem(2001, 800)).bytes);
  ASSERT_TRUE(game.Send(Bytes{50, 1, 1, 1}));
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, refresh) != std::string::npos; }, 5000));

  const Bytes blow = Writer().U8(2).U8(0).U32(2001).U16(0).bytes;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.Send(blow));
  const uint32_t id = demo::kDemoFirstDropID;
  const Bytes owned = packet::ItemOwnership(id, "Aylin");
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, owned) != std::string::npos; }, 5000));
  const size_t deadAt = Find(game.received, packet::Dead(2001));
  ASSERT_NE(deadAt, std::string::npos);
  const Bytes add = packet::GroundAdd(id, demo::kDemoDropVnum, demo::kStartX + demo::kGuardFromStartX,
                                      demo::kStartY + demo::kGuardFromStartY);
  const size_t addAt = Find(game.received, add, deadAt);
  ASSERT_NE(addAt, std::string::npos) << "the drop after the death, where the guard stood";
  EXPECT_LT(addAt, Find(game.received, owned));

  nerim::test::net::ItemRecord potion;
  potion.window = 1;
  potion.cell = 1;
  potion.vnum = demo::kDemoDropVnum;
  potion.count = 1;
  const Bytes set = packet::ItemSet(potion);
  const Bytes pickUp = Writer().U8(15).U32(id).bytes;
  ASSERT_TRUE(game.Send(pickUp));
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, set) != std::string::npos; }, 5000));
  const size_t deleteAt = Find(game.received, packet::GroundDel(id), addAt);
  ASSERT_NE(deleteAt, std::string::npos);
  EXPECT_LT(deleteAt, Find(game.received, set));

  ASSERT_TRUE(game.Send(pickUp));
  ASSERT_TRUE(game.Send(Writer().U8(3).U16(4 + 6).U8(0).Text("hello", 6).bytes));
  const Bytes echo = packet::Chat(0, 1000, "Aylin : hello", 1, 0, "tr");
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, echo) != std::string::npos; }, 5000));
  EXPECT_EQ(Find(game.received, packet::GroundDel(id), deleteAt + 1), std::string::npos) << "picked twice";
  game.Close();
  EXPECT_EQ(servers.Stop(5000), 0) << servers.output;
}

// The keeper's quest: the quest with its clock at entry, a dialogue with a question on a click on the
// keeper, the second with the map signal and its end on the answer "I will", the merchant's shop on
// "I want to buy".
TEST(DemoServersTest, TheKeepersQuestAnswersTheClickAndTheAnswer) {
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(
      servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--characters", "1", "--close-in-game", "20"}));
  SocketClient game;
  ASSERT_TRUE(EnterTheGame(servers, game));
  const Bytes quest = packet::QuestInfo(
      1, 0x0F, Writer().U8(1).Text("Wolves on the meadow", 31).Text("Time left", 17).U32(300).bytes);
  ASSERT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, quest) != std::string::npos; }, 5000));
  ASSERT_TRUE(game.Send(Bytes{254}));
  const auto script = [](const std::string& piece) {
    return
        [piece](const Bytes& b) { return Find(b, Bytes(piece.begin(), piece.end())) != std::string::npos; };
  };
  ASSERT_TRUE(game.Send(Writer().U8(26).U32(3001).bytes));
  EXPECT_TRUE(game.ReadUntil(script("[QUESTION 1;I will|2;I want to buy|3;Not now]"), 5000))
      << "the first dialogue";
  ASSERT_TRUE(game.Send(Bytes{29, 0}));
  EXPECT_TRUE(game.ReadUntil(script("[ADDMAPSIGNAL x;29200|y;26100][DONE]"), 5000)) << "the second dialogue";
  // "I want to buy" (the second answer) opens the merchant's shop, as a click on the merchant does.
  ASSERT_TRUE(game.Send(Bytes{29, 1}));
  const Bytes shop = nerim::demo_servers::DemoMerchantShop();
  EXPECT_TRUE(game.ReadUntil([&](const Bytes& b) { return Find(b, shop) != std::string::npos; }, 5000));
  game.Close();
  EXPECT_EQ(servers.Stop(5000), 0) << servers.output;
}

// The whole game's story on the servers' clock alone: the world answers the input script's steps in
// their order (the wolf's drop, its pick-up into cell 0, the chat's echo, Elif's answer to a whisper,
// the keeper's dialogue, the merchant's shop on "I want to buy", a buy into the next cell with the gold
// taken, the shop's end, Elif's guest shop), and the trade offer and the voice, whose windows would
// open over the story's, wait for its end (the click on Elif's shop): the voice a second after it,
// the trade three seconds after it.
TEST(DemoServersTest, TheWholeGamesStoryIsAnsweredInOrderAndTheTradeAndVoiceWaitForItsEnd) {
  namespace demo = nerim::demo_servers;
  demo::DemoWorld world(demo::kDemoCharacters[0], 1);
  const uint32_t before = demo::NowMs();
  world.EnterGamePackets();
  world.FeaturePackets();
  const uint32_t entered = demo::NowMs();
  // The world's clock: at least sinceEnterMs into the game, at most the few ms entering took more.
  const auto at = [&](uint32_t sinceEnterMs) { return entered + sinceEnterMs; };
  const auto answer = [&](const Bytes& bytes) {
    Bytes stream = bytes;
    ClientRequest request;
    EXPECT_TRUE(TakeClientRequest(&stream, &request));
    EXPECT_TRUE(request.known) << request.text;
    std::vector<Bytes> out;
    world.OnRequest(request, &out);
    Bytes all;
    for (const Bytes& b : out) all.insert(all.end(), b.begin(), b.end());
    return all;
  };
  // What came between two times on the clock.
  const auto ticks = [&](uint32_t fromMs, uint32_t toMs) {
    Bytes all;
    for (uint32_t ms = fromMs; ms <= toMs; ms += 50) {
      std::vector<Bytes> out;
      world.Tick(at(ms), &out);
      for (const Bytes& b : out) all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  };
  const auto has = [](const Bytes& all, const Bytes& record) {
    return Find(all, record) != std::string::npos;
  };
  const auto trade = packet::Exchange(0, 1, 3001);
  const auto voiceOf = [](const Bytes& all) { return !FindVoice(all, "Elif").empty(); };
  ASSERT_LE(entered - before, 1000u);

  // Nothing of the trade or the voice while the story runs, however long it takes (up to its bound).
  const Bytes early = ticks(0, 20000);
  EXPECT_FALSE(has(early, trade));
  EXPECT_FALSE(voiceOf(early));

  const Bytes blow = Writer().U8(2).U8(0).U32(2001).U16(0).bytes;
  answer(blow);
  answer(blow);
  const uint32_t drop = demo::kDemoFirstDropID;
  const Bytes killed = answer(blow);
  EXPECT_TRUE(has(killed, packet::Dead(2001)));
  EXPECT_TRUE(has(killed, packet::ItemOwnership(drop, "Aylin")));

  nerim::test::net::ItemRecord potion;
  potion.window = 1;
  potion.cell = 0;
  potion.vnum = demo::kDemoDropVnum;
  potion.count = 1;
  nerim::test::net::ItemRecord sword = potion;
  sword.cell = 1;
  sword.vnum = demo::kSwordVnum;
  // Elif's potion, bought into the next cell.
  nerim::test::net::ItemRecord bought = potion;
  bought.cell = 2;
  struct Step {
    const char* what;
    Bytes request;
    std::vector<Bytes> answers;  // each in the answer, in this order
  };
  const std::string question = "[QUESTION 1;I will|2;I want to buy|3;Not now]";
  const Step kSteps[] = {
      {"pick-up", Writer().U8(15).U32(drop).bytes, {packet::GroundDel(drop), packet::ItemSet(potion)}},
      {"chat",
       Writer().U8(3).U16(4 + 7).U8(0).Text("Hello!", 7).bytes,
       {packet::Chat(0, 1000, "Aylin : Hello!", 1, 0, "tr")}},
      {"whisper",
       Writer().U8(19).U16(28 + 7).Text("Elif", 25).Text("Hello!", 7).bytes,
       {packet::Whisper(0, "Elif", demo::kDemoChatWhisperAnswer, 2, 0, "tr")}},
      {"skill", Writer().U8(52).U32(1).U32(0).bytes, {}},
      {"keeper", Writer().U8(26).U32(3001).bytes, {Bytes(question.begin(), question.end())}},
      {"Not now", Bytes{29, 2}, {}},
      {"I want to buy", Bytes{29, demo::kDemoQuestAnswerBuy}, {demo::DemoMerchantShop()}},
      {"buy", Bytes{50, 1, 0, 0}, {packet::ItemSet(sword), packet::PointChange(1000, 11, -500, 12345 - 500)}},
      {"leave", Bytes{50, 0}, {packet::Shop(1)}},
      {"Elif's shop",
       Writer().U8(84).U16(9).U8(30).U32(demo::kDemoShopVID).U8(0).bytes,
       {packet::OfflineshopShopOpen(false, demo::DemoMarketShop(), demo::DemoMarketItems())}},
      {"Elif's item",
       Writer().U8(84).U16(21).U8(5).U32(demo::kDemoShopID).U32(902).U8(0).U64(4500).bytes,
       {packet::ItemSet(bought), packet::PointChange(1000, 11, -4500, 12345 - 500 - 4500),
        packet::OfflineshopU32(5, 902), packet::OfflineshopPopup(demo::kDemoMarketSold)}},
      {"Elif's shop left", Writer().U8(84).U16(4).U8(29).bytes, {}},
      {"Baran's auction",
       Writer().U8(84).U16(9).U8(30).U32(demo::kDemoAuctionVID).U8(0).bytes,
       {packet::OfflineshopAuctionOpen(false, demo::DemoMarketAuction(), demo::kDemoAuctionAverage,
                                       demo::DemoMarketBids())}},
      {"Baran's auction left", Writer().U8(84).U16(8).U8(26).U32(demo::kDemoAuctionID).bytes, {}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    const Bytes all = answer(step.request);
    size_t from = 0;
    for (const Bytes& expected : step.answers) {
      from = Find(all, expected, from);
      ASSERT_NE(from, std::string::npos);
    }
    // Only "I will" brings the map signal: not "Not now", not "I want to buy" (the shop).
    const std::string signal = "[ADDMAPSIGNAL";
    EXPECT_FALSE(has(all, Bytes(signal.begin(), signal.end())));
  }

  // The story has ended: the voice a second later, the trade three seconds later.
  const Bytes first = ticks(20050, 20050 + 900);
  EXPECT_FALSE(has(first, trade));
  EXPECT_FALSE(voiceOf(first));
  const Bytes voice = ticks(20050 + 950, 20050 + 2900);
  EXPECT_EQ(FindVoice(voice, "Elif").size(), 10u) << "her one second, whole";
  EXPECT_FALSE(has(voice, trade));
  EXPECT_TRUE(has(ticks(20050 + 2950, 20050 + 4000), trade));
  // She speaks of the story's end once: no voice on a loop over the rest of the game.
  EXPECT_FALSE(voiceOf(ticks(20050 + 4050, 20050 + 64000)));
}

// A purchase in Elif's shop that the player's yang does not reach sells nothing: no item, no price
// taken, the item stays in her shop; one the yang reaches sells into the next free cell.
TEST(DemoServersTest, ElifsShopSellsOnlyWhatTheYangReaches) {
  namespace demo = nerim::demo_servers;
  demo::DemoWorld world(demo::kDemoCharacters[0], 1);
  world.SetStoryClock(0);
  world.EnterGamePackets();
  world.FeaturePackets();
  const auto answer = [&](const Bytes& bytes) {
    Bytes stream = bytes;
    ClientRequest request;
    EXPECT_TRUE(TakeClientRequest(&stream, &request));
    std::vector<Bytes> out;
    world.OnRequest(request, &out);
    Bytes all;
    for (const Bytes& b : out) all.insert(all.end(), b.begin(), b.end());
    return all;
  };
  const auto buy = [](uint32_t id, uint64_t price) {
    return Writer().U8(84).U16(21).U8(5).U32(demo::kDemoShopID).U32(id).U8(0).U64(price).bytes;
  };
  // The merchant's armour (1500) six times, into cells 0 to 5: 12345 - 9000 = 3345 yang left.
  const Bytes armourSold =
      packet::Shop(2, Writer().U8(40).Raw(packet::ShopItem(demo::kArmourVnum, 1500)).bytes);
  for (int i = 0; i < 6; ++i) ASSERT_NE(Find(answer(Bytes{50, 1, 0, 40}), armourSold), std::string::npos);

  EXPECT_TRUE(answer(buy(902, 4500)).empty()) << "the potion's 4500 is out of reach: nothing sold";
  EXPECT_EQ(answer(Writer().U8(84).U16(9).U8(30).U32(demo::kDemoShopVID).U8(0).bytes),
            packet::OfflineshopShopOpen(false, demo::DemoMarketShop(), demo::DemoMarketItems()))
      << "the potion still in her shop";

  nerim::test::net::ItemRecord sword;
  sword.window = 1;
  sword.cell = 6;
  sword.vnum = demo::kSwordVnum;
  sword.count = 1;
  const Bytes sold = answer(buy(900, 1500));
  const size_t setAt = Find(sold, packet::ItemSet(sword));
  ASSERT_NE(setAt, std::string::npos);
  EXPECT_GT(Find(sold, packet::PointChange(1000, 11, -1500, 3345 - 1500), setAt), setAt);
  EXPECT_NE(Find(sold, packet::OfflineshopU32(5, 900)), std::string::npos);
}

// ---- the guard's blows and the main character's HP, on the world's clock alone ----

// A world of the guard alone, entered now; its clock in ms since the entry.
struct GuardWorld {
  nerim::demo_servers::DemoWorld world{nerim::demo_servers::kDemoCharacters[0], 1};
  uint32_t entered = 0;
  GuardWorld() {
    world.SetStoryClock(0);
    world.EnterGamePackets();
    world.FeaturePackets();
    entered = nerim::demo_servers::NowMs();
  }
  // The player's walk reported at (x, y), as the client's move request gives it.
  void MoveTo(int32_t x, int32_t y) {
    Bytes stream = Writer()
                       .U8(7)
                       .U8(1)
                       .U8(0)
                       .U8(0)
                       .U32(static_cast<uint32_t>(x))
                       .U32(static_cast<uint32_t>(y))
                       .U32(0)
                       .bytes;
    ClientRequest request;
    ASSERT_TRUE(TakeClientRequest(&stream, &request));
    std::vector<Bytes> out;
    world.OnRequest(request, &out);
  }
  // The records its ticks send from fromMs to toMs (every 50 ms), each whole.
  std::vector<Bytes> Ticks(uint32_t fromMs, uint32_t toMs) {
    std::vector<Bytes> out;
    for (uint32_t ms = fromMs; ms <= toMs; ms += 50) world.Tick(entered + ms, &out);
    return out;
  }
};

// The guard's swings (its attack moves) and the blows on the main character among records.
int Swings(const std::vector<Bytes>& records) {
  int count = 0;
  for (const Bytes& b : records) count += HasMove(b, 2, 2001) ? 1 : 0;
  return count;
}
int Blows(const std::vector<Bytes>& records) {
  int count = 0;
  for (const Bytes& b : records) count += b == packet::DamageInfo(1000, 1, 12) ? 1 : 0;
  return count;
}

// The guard stands beside the start and strikes a player within 400 units of it, every four seconds;
// one that walks off is left alone, and is struck again as soon as it comes back.
TEST(DemoServersTest, TheGuardStrikesOnlyAPlayerWithinItsReach) {
  namespace demo = nerim::demo_servers;
  const int32_t guardX = demo::kStartX + demo::kGuardFromStartX,
                guardY = demo::kStartY + demo::kGuardFromStartY;
  struct Case {
    const char* name;
    int32_t x, y;
    bool struck;
  };
  const Case kCases[] = {
      {"at the start", demo::kStartX, demo::kStartY, true},
      {"just within its reach", guardX - 399, guardY, true},
      {"just beyond it", guardX - 401, guardY, false},
      {"by the keeper", demo::kStartX - 300, demo::kStartY + 250, false},
      {"far down the meadow", demo::kStartX, demo::kStartY - 1000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GuardWorld guard;
    guard.MoveTo(c.x, c.y);
    const std::vector<Bytes> records = guard.Ticks(0, 12500);
    EXPECT_EQ(Swings(records), c.struck ? 3 : 0);
    EXPECT_EQ(Blows(records), c.struck ? 3 : 0);
  }

  GuardWorld guard;
  EXPECT_EQ(Blows(guard.Ticks(0, 8600)), 2) << "beside it";
  guard.MoveTo(demo::kStartX, demo::kStartY - 1000);
  EXPECT_EQ(Swings(guard.Ticks(8650, 30000)), 0) << "walked off";
  guard.MoveTo(demo::kStartX, demo::kStartY);
  const std::vector<Bytes> back = guard.Ticks(30050, 30100);
  EXPECT_EQ(Swings(back), 1) << "back: struck at once";
}

// The main character's HP as the world reports it: each change's amount and the value after it.
struct HpChange {
  int64_t amount, value;
};
std::vector<HpChange> HpChanges(const std::vector<Bytes>& records) {
  std::vector<HpChange> changes;
  for (const Bytes& b : records) {
    // Header 17, three bytes, the VID, the point (5: HP), then the amount and the value (64 bits each).
    if (b.size() != 25 || b[0] != 17 || nerim::test::net::ReadU32(b, 4) != 1000 || b[8] != 5) continue;
    const auto i64 = [&](size_t at) {
      return static_cast<int64_t>(static_cast<uint64_t>(nerim::test::net::ReadU32(b, at)) |
                                  static_cast<uint64_t>(nerim::test::net::ReadU32(b, at + 4)) << 32);
    };
    changes.push_back({i64(9), i64(17)});
  }
  return changes;
}

// Standing by the guard for two minutes (29 blows land): each blow takes 12 HP, and the HP comes back
// 12 at a time every two seconds, so it never falls below its maximum less a blow; each change
// follows from the last (no jump), and the HP stands at its maximum again before each blow.
TEST(DemoServersTest, TheMainCharactersHpRegeneratesAndNeverFalls) {
  namespace demo = nerim::demo_servers;
  const int64_t maxHp = 500 + 20 * demo::kDemoCharacters[0].level;
  GuardWorld guard;
  const std::vector<HpChange> changes = HpChanges(guard.Ticks(0, 120000));
  int64_t hp = maxHp;
  int blows = 0, regained = 0;
  for (const HpChange& change : changes) {
    EXPECT_EQ(change.value, hp + change.amount) << "no jump";
    if (change.amount < 0) {
      ++blows;
      EXPECT_EQ(hp, maxHp) << "whole again before blow " << blows;
      EXPECT_EQ(change.amount, -demo::kMonsterDamage);
    } else {
      ++regained;
      EXPECT_LE(change.amount, demo::kRegenHp);
    }
    hp = change.value;
    EXPECT_GE(hp, maxHp - demo::kMonsterDamage);
    EXPECT_LE(hp, maxHp);
  }
  EXPECT_EQ(blows, 29);
  EXPECT_GE(regained, blows - 1);
}

// While a client is connected to the mark server (the select phase's download), the world's timeline
// waits: the minimap's land packet, which would turn the client's downloader to symbols, comes only
// once the mark connection has closed. (The quiet while it is open is looked at briefly: a slow
// machine can only make that check weaker, never fail it.)
TEST(DemoServersTest, TheLandPacketWaitsForTheMarkDownloadToEnd) {
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "10", "--characters", "1"}));
  SocketClient marks;
  ASSERT_TRUE(marks.Connect(servers.markPort));
  ASSERT_TRUE(marks.ReadUntil([](const Bytes& b) { return !b.empty() && b[0] == 0xFF; }, 5000));
  SocketClient game;
  ASSERT_TRUE(EnterTheGame(servers, game));
  const Bytes land = packet::Land({nerim::demo_servers::DemoGuildArea()});
  const auto hasLand = [&](const Bytes& b) { return Find(b, land) != std::string::npos; };
  EXPECT_FALSE(game.ReadUntil(hasLand, 500)) << "the land packet came during the mark download";
  marks.Close();
  EXPECT_TRUE(game.ReadUntil(hasLand, 5000));
  game.Close();
  EXPECT_EQ(servers.Stop(5000), 0) << servers.output;
}

// The mark server beside the others, spoken to as the client's downloader does: greeted, the login
// answered with phase 2, the index naming the demo guild's mark, a CRC list of an empty image 0
// answered with only the block that holds the mark, and the symbol request with the guild's symbol;
// a second connection (the next select phase) is served as well.
TEST(DemoServersTest, TheMarkServerServesTheDemoGuildsMarkAndSymbol) {
  namespace mark = nerim::test::net::mark;
  namespace marks = nerim::test::marks;
  namespace demo = nerim::demo_servers;
  nerim::test::DemoServersProcess servers;
  ASSERT_TRUE(servers.Start(NERIM_TEST_DEMO_SERVERS, {"--wait", "30"}));
  ASSERT_GT(servers.markPort, 0);
  const int cell = static_cast<int>(demo::kDemoMarkID % marks::kMarksPerImage);
  const int block = marks::BlockOfCell(cell);
  const std::vector<marks::MarkBlock> empty = marks::AtlasBlocks(marks::MarkAtlas({}));
  Writer crcs;
  crcs.U8(mark::kCRCList).U8(0);
  for (const marks::MarkBlock& b : empty) crcs.U32(b.crc);
  const Bytes expectedBlocks = mark::Blocks(
      0, {{static_cast<uint8_t>(block), marks::AtlasBlock(demo::DemoMarkAtlas(), block).compressed}});
  const Bytes expectedSymbol = mark::Symbol(demo::kDemoGuildID, demo::DemoGuildSymbol());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SocketClient client;
    ASSERT_TRUE(client.Connect(servers.markPort));
    const auto has = [&](const Bytes& record) {
      return [&client, record](const Bytes&) { return Find(client.received, record) != std::string::npos; };
    };
    ASSERT_TRUE(client.ReadUntil([](const Bytes& b) { return b.size() >= 13 && b[0] == 0xFF; }, 5000));
    ASSERT_TRUE(client.Send(Writer().U8(mark::kLogin).U32(1).U32(2).bytes));
    ASSERT_TRUE(client.ReadUntil(has(mark::Phase(2)), 5000));
    ASSERT_TRUE(client.Send(Bytes{mark::kIndexRequest}));
    ASSERT_TRUE(client.ReadUntil(has(mark::Index({{static_cast<uint16_t>(demo::kDemoGuildID),
                                                   static_cast<uint16_t>(demo::kDemoMarkID)}})),
                                 5000));
    ASSERT_TRUE(client.Send(crcs.bytes));
    ASSERT_TRUE(client.ReadUntil(has(expectedBlocks), 5000)) << "only the mark's block";
    ASSERT_TRUE(client.Send(Writer().U8(mark::kSymbolRequest).U32(demo::kDemoGuildID).U32(0).U32(0).bytes));
    ASSERT_TRUE(client.ReadUntil(has(expectedSymbol), 5000));
  }
}

}  // namespace
