// The demo's servers: a login server, a game server and a mark server of our own on 127.0.0.1 (the
// fake peers and the record builders of the tests), serving one client once. The login server takes the login
// request and hands over a key; the game server logs the account in, shows four characters of
// empire 1 and, once one is chosen, loads it (the main character with its points, a sword and an
// armour in its equipment cells and two skills) and enters the game on the demo's meadow. There a
// small scripted world runs (DemoWorld.h): monsters and an NPC beside the main character, monsters
// patrolling, one attacking the player every few seconds, the player's attacks answered until the
// monster dies, and the dead removed and announced again elsewhere; the features answer the whole
// game's steps in the story's order (DemoWholeGame.cpp), and the trade offer and the voice wait for
// the story's end. The mark server (the tests' FakeMarkServer, stepped on a thread of its own until
// the game ends) holds image 0 with the demo guild's mark and the guild's symbol (DemoMarks.cpp): the
// client's select phase downloads the mark, a land packet of the guild its symbol (the world's
// timeline waits while that download's connection is open, so that the first land packet does not cut
// it short). Its conversation is printed last ("mark server: connect, login, index, crc 0, blocks 0
// 80, closed, ...").
//
// Prints "login PORT game PORT mark PORT" once all listen (the ports are the system's choice), then the steps
// of the session, among them "monster VID dies" (its dead packet is sent), "monster VID removed" and
// "monster VID announced again at (X, Y)". Every wait is
// bounded: --wait SECONDS (120 unless set) for each step before the game; in the game the servers
// end with the client's connection, and after --game-limit SECONDS at most (an hour unless set; 0:
// with the client's connection alone, for a player's game that lasts). --close-in-game SECONDS
// closes the game connection that long after the client's arrival: the announcements then end
// with a ping, and its answer ("the client answered in the game"), which the client sends once it
// has read everything before it, starts the count; without an answer within --wait the servers
// fail. --story-clock
// SECONDS ends the whole game's story that long into the game at the latest (120 unless set; 0: only
// its last step, Baran's auction left, ends it), after which the trade offer and the voice come.
// --log-packets FILE writes each request received, one line each (the time, the server, the header
// and the decoded fields). --characters N announces N monsters instead of three.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "FakeMarkServer.h"
#include "FakePeer.h"
#include "NetDemoPackets.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetPackets.h"

namespace {

using nerim::test::net::Account;
using nerim::test::net::Bytes;
using nerim::test::net::ClientRequest;
using nerim::test::net::FakePeer;
using nerim::test::net::SlotRecord;
namespace packet = nerim::test::net::packet;
namespace demo = nerim::demo_servers;

constexpr uint32_t kLoginKey = 0x4E455249;
constexpr uint8_t kHeaderPong = 254;
constexpr int kMaxGameSeconds = 3600;
constexpr int kMaxCharacters = 500;

struct Options {
  int waitSeconds = 120;
  int characters = 3;
  int closeInGameSeconds = 0;  // 0: the client ends the game
  int storyClockSeconds = static_cast<int>(nerim::demo_servers::kDemoStoryEndsByMs / 1000);
  int gameLimitSeconds = kMaxGameSeconds;  // 0: none
  std::string logPath;
};

int Fail(const char* step) {
  std::fprintf(stderr, "nerim-demo-servers: %s\n", step);
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: nerim-demo-servers [--wait SECONDS] [--characters N] [--close-in-game SECONDS] "
               "[--story-clock SECONDS] [--game-limit SECONDS] [--log-packets FILE]\n");
  return 2;
}

// A whole number in [low, high], or false.
bool ParseNumber(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

// Waits at most timeoutMs for the client's next bytes (or its close) on the peer's connection, and
// returns as soon as they come: a reply leaves at once, as a server on the network would send it, not
// at the next turn of a polling loop. Before a connection there is nothing to wait on: a short nap.
void WaitForClient(const FakePeer& peer, int timeoutMs) {
  timeoutMs = std::max(0, timeoutMs);
  if (peer.ConnectionFd() < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
    return;
  }
  pollfd waiting{peer.ConnectionFd(), POLLIN, 0};
  while (poll(&waiting, 1, timeoutMs) < 0 && errno == EINTR) {
  }
}

// Milliseconds from now to deadline (0 once past), at most 100 so a wait is cut into short turns.
int TurnMs(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 100));
}

// The packets log: one line per request, the milliseconds since the servers started first.
class PacketLog {
 public:
  bool Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
  }
  ~PacketLog() {
    if (file_) std::fclose(file_);
  }
  void Write(const char* server, const std::string& text) {
    if (!file_) return;
    std::fprintf(file_, "%u %s %s\n", demo::NowMs(), server, text.c_str());
    std::fflush(file_);
  }

 private:
  FILE* file_ = nullptr;
};

// The requests of one connection, framed and logged as they come.
class Requests {
 public:
  Requests(FakePeer* peer, const char* server, PacketLog* log) : peer_(peer), server_(server), log_(log) {}

  // Reads what waits without waiting; false once the client has closed.
  bool Poll() {
    const bool open = peer_->Poll();
    Bytes chunk;
    if (peer_->Take(peer_->Available(), &chunk)) pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    ClientRequest request;
    while (nerim::test::net::TakeClientRequest(&pending_, &request)) {
      log_->Write(server_, request.text);
      if (!request.known) std::fprintf(stderr, "nerim-demo-servers: %s: %s\n", server_, request.text.c_str());
      queue_.push_back(std::move(request));
    }
    return open;
  }

  // Waits up to timeoutMs for a request with header (those before it are dropped); true when it came.
  bool WaitFor(uint8_t header, int timeoutMs, ClientRequest* out = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const bool open = Poll();
      while (!queue_.empty()) {
        ClientRequest request = std::move(queue_.front());
        queue_.pop_front();
        if (request.header == header) {
          if (out) *out = std::move(request);
          return true;
        }
      }
      if (!open || std::chrono::steady_clock::now() >= deadline) return false;
      WaitForClient(*peer_, TurnMs(deadline));
    }
  }

  // The next framed request, if one waits.
  bool Next(ClientRequest* out) {
    if (queue_.empty()) return false;
    *out = std::move(queue_.front());
    queue_.pop_front();
    return true;
  }

 private:
  FakePeer* peer_;
  const char* server_;
  PacketLog* log_;
  Bytes pending_;
  std::deque<ClientRequest> queue_;
};

Account DemoAccount(int gamePort) {
  Account account;
  uint32_t id = 1001;
  for (const demo::DemoCharacter& c : demo::kDemoCharacters) {
    SlotRecord slot;
    slot.id = id++;
    slot.name = c.name;
    slot.job = c.job;
    slot.level = c.level;
    slot.playMinutes = 60u * c.level;
    slot.st = slot.ht = slot.dx = slot.iq = 5;
    slot.addr = nerim::test::net::DottedAddress(127, 0, 0, 1);
    slot.port = static_cast<uint16_t>(gamePort);
    account.slots.push_back(slot);
  }
  account.guildIds = {0, 0, 0, 0};
  account.guildNames = {"", "", "", ""};
  return account;
}

// The mark server on a thread of its own: the client connects to it whenever it wants (the select
// phase, land packets), while the game server waits on the game connection. It is stepped until
// stop is set, and gives up after twice the game's bound at most (when the game has one).
class MarkServerThread {
 public:
  MarkServerThread() {
    server_.SetAtlas(0, demo::DemoMarkAtlas());
    server_.SetIndex({{static_cast<uint16_t>(demo::kDemoGuildID), static_cast<uint16_t>(demo::kDemoMarkID)}});
    server_.SetSymbol(demo::kDemoGuildID, demo::DemoGuildSymbol());
  }
  void Start(bool bounded) {
    thread_ = std::thread([this, bounded] { Run(bounded); });
  }
  // Ends the thread; the conversation the server had, in order ("connect", "login", "index", ...).
  std::vector<std::string> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return server_.events;
  }
  ~MarkServerThread() { Stop(); }
  int port() const { return server_.port(); }
  // A client is connected (before the game's first land packet: the select phase's download).
  bool Busy() const { return busy_; }

 private:
  void Run(bool bounded) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * kMaxGameSeconds);
    while (!stop_ && (!bounded || std::chrono::steady_clock::now() < deadline)) {
      const bool open = server_.Step();
      busy_ = open;
      std::this_thread::sleep_for(std::chrono::milliseconds(open ? 2 : 5));
    }
  }

  nerim::test::net::FakeMarkServer server_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  std::thread thread_;
};

int ServeLogin(FakePeer* login, PacketLog* log, int waitMs) {
  Requests requests(login, "login", log);
  if (!login->Accept(waitMs)) return Fail("no client came to the login server");
  if (!login->Send(packet::Handshake(0x1234, demo::NowMs(), 0)) || !requests.WaitFor(255, waitMs))
    return Fail("the login handshake was not answered");
  if (!login->Send(packet::Phase(10)) || !requests.WaitFor(111, waitMs)) return Fail("no login request came");
  if (!login->Send(packet::AuthSuccess(kLoginKey, 1))) return Fail("the login key could not be sent");
  // The client closes the login connection once it has the key.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
       requests.Poll() && std::chrono::steady_clock::now() < deadline;)
    WaitForClient(*login, TurnMs(deadline));
  return 0;
}

int ServeGame(FakePeer* game, PacketLog* log, const Options& options, const MarkServerThread& marks) {
  const int waitMs = options.waitSeconds * 1000;
  Requests requests(game, "game", log);
  if (!game->Accept(waitMs)) return Fail("no client came to the game server");
  // The handshake sets the client's server clock to ours: the moves' times are read against it.
  if (!game->Send(packet::Phase(1)) || !game->Send(packet::Handshake(0x4321, demo::NowMs(), 0)) ||
      !requests.WaitFor(255, waitMs))
    return Fail("the game handshake was not answered");
  if (!game->Send(packet::Phase(2)) || !requests.WaitFor(109, waitMs)) return Fail("no game login came");
  if (!game->Send(packet::LoginSuccess(DemoAccount(game->port()))) || !game->Send(packet::Empire(1)) ||
      !game->Send(packet::Phase(3)))
    return Fail("the characters could not be sent");
  ClientRequest select;
  if (!requests.WaitFor(6, waitMs, &select)) return Fail("no character was chosen");
  const unsigned slot = select.bytes[1];
  if (slot >= std::size(demo::kDemoCharacters)) return Fail("the chosen slot holds no character");
  std::printf("character %u chosen\n", slot);
  std::fflush(stdout);

  // Loading: the main character, its points, equipment and skills; the client enters the game.
  demo::DemoWorld world(demo::kDemoCharacters[slot], options.characters);
  world.SetStoryClock(1000u * static_cast<uint32_t>(options.storyClockSeconds));
  for (const Bytes& bytes : world.LoadingPackets()) {
    if (!game->Send(bytes)) return Fail("the loading records could not be sent");
  }
  if (!requests.WaitFor(10, waitMs)) return Fail("the client did not enter the game");

  // The game: the world's characters, then its scripted loop until the client leaves. A game to be
  // closed asks whether the client is there once the announcements are out: a first run (no shader
  // cache yet) or a busy machine may still be loading, reading a record a frame, when a clock started
  // at the announcements runs out.
  std::vector<Bytes> announcements = world.EnterGamePackets();
  const bool closing = options.closeInGameSeconds > 0;
  if (closing) announcements.push_back(packet::Ping());
  // The features' packets come after the question, so that its answer counts from the world's.
  for (Bytes& bytes : world.FeaturePackets()) announcements.push_back(std::move(bytes));
  for (const Bytes& bytes : announcements) {
    if (!game->Send(bytes)) return Fail("the characters could not be announced");
  }
  std::printf("in the game\n");
  std::fflush(stdout);
  // Each monster's death, removal and return as last printed.
  struct Reported {
    bool dead = false, removed = false;
    int respawns = 0;
  };
  std::vector<Reported> reported(world.monsters().size());
  const uint32_t start = demo::NowMs();
  // The world's timeline waits while the select phase's mark download still runs (at most --wait):
  // a land packet (the minimap's, at the first tick) has the client's downloader fetch symbols
  // instead, which would cut the download short when the client enters the game quickly.
  bool marksDone = false;
  bool arrived = false;
  uint32_t closeAt = 0;
  const uint32_t limitMs = 1000u * static_cast<uint32_t>(options.gameLimitSeconds);
  while (limitMs == 0 || demo::NowMs() - start < limitMs) {
    const bool open = requests.Poll();
    ClientRequest request;
    std::vector<Bytes> out;
    while (requests.Next(&request)) {
      if (closing && !arrived && request.header == kHeaderPong) {
        arrived = true;
        closeAt = demo::NowMs() + 1000u * static_cast<uint32_t>(options.closeInGameSeconds);
        std::printf("the client answered in the game\n");
      }
      world.OnRequest(request, &out);
    }
    if (!marksDone) marksDone = !marks.Busy() || demo::NowMs() - start >= static_cast<uint32_t>(waitMs);
    if (marksDone) world.Tick(demo::NowMs(), &out);
    for (const Bytes& bytes : out) {
      if (!game->Send(bytes)) return 0;  // the client went away
    }
    // Deaths, removals and returns, once sent, on the output for whoever watches the session.
    for (size_t i = 0; i < world.monsters().size(); ++i) {
      const demo::DemoWorld::Monster& monster = world.monsters()[i];
      Reported& last = reported[i];
      if (monster.dead && !last.dead) std::printf("monster %u dies\n", monster.actor.vid);
      if (monster.removed && !last.removed) std::printf("monster %u removed\n", monster.actor.vid);
      if (monster.respawns != last.respawns)
        std::printf("monster %u announced again at (%d, %d)\n", monster.actor.vid, monster.actor.x,
                    monster.actor.y);
      last = {monster.dead, monster.removed, monster.respawns};
    }
    std::fflush(stdout);
    if (!open) return 0;
    if (closing && !arrived && demo::NowMs() - start >= static_cast<uint32_t>(waitMs))
      return Fail("the client did not answer in the game");
    if (arrived && static_cast<int32_t>(demo::NowMs() - closeAt) >= 0) {
      std::printf("closing the game connection\n");
      std::fflush(stdout);
      game->Close();
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("the game's limit is reached\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--wait") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 1, 3600, &options.waitSeconds)) return Usage();
    } else if (std::strcmp(argv[i], "--characters") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 1, kMaxCharacters, &options.characters)) return Usage();
    } else if (std::strcmp(argv[i], "--close-in-game") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 1, kMaxGameSeconds, &options.closeInGameSeconds)) return Usage();
    } else if (std::strcmp(argv[i], "--story-clock") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 0, kMaxGameSeconds, &options.storyClockSeconds)) return Usage();
    } else if (std::strcmp(argv[i], "--game-limit") == 0 && hasValue) {
      if (!ParseNumber(argv[++i], 0, kMaxGameSeconds, &options.gameLimitSeconds)) return Usage();
    } else if (std::strcmp(argv[i], "--log-packets") == 0 && hasValue) {
      options.logPath = argv[++i];
    } else {
      return Usage();
    }
  }
  PacketLog log;
  if (!options.logPath.empty() && !log.Open(options.logPath)) {
    std::fprintf(stderr, "nerim-demo-servers: cannot write the packets log %s\n", options.logPath.c_str());
    return 1;
  }

  FakePeer login;
  FakePeer game;
  MarkServerThread marks;
  std::printf("login %d game %d mark %d\n", login.port(), game.port(), marks.port());
  std::fflush(stdout);
  marks.Start(options.gameLimitSeconds != 0);

  int status = ServeLogin(&login, &log, options.waitSeconds * 1000);
  if (status == 0) status = ServeGame(&game, &log, options, marks);
  // The mark server's conversation, printed once its thread has ended (the other lines are this
  // thread's).
  std::string conversation;
  for (const std::string& event : marks.Stop()) conversation += (conversation.empty() ? "" : ", ") + event;
  std::printf("mark server: %s\n", conversation.empty() ? "no connection" : conversation.c_str());
  std::fflush(stdout);
  return status;
}
