// The network client's framing and dispatch, and its stream over loopback, each against a plain
// loop over the same bytes measured in the same run:
// - Select-phase framing and dispatch of 100,000 packets of 2 to 200 bytes (each handler decodes its
//   record into its struct) vs a loop that frames the same bytes by a 256-entry length table and
//   decodes them the same way. Goal: <= 3x, and no heap allocation per packet (counted by the
//   replaced operator new below).
// - The same packets streamed over loopback into CNetworkStream::Process (one send and one recv a
//   poll; every waiting packet framed, as the game phase's dispatcher takes them) vs a plain
//   non-blocking recv loop into a 64 KiB buffer framing the same packets. Goal: <= 1.5x.
// - 100,000 requests of the game phase (item move, chat, target, whisper) built and queued vs a
//   plain function packing the same fields into the same bytes and appending them to a reserved
//   byte vector. Goal: <= 2x, and no heap allocation per request.
// - A 64 KiB burst of actor packets drained by the Game phase's dispatcher (decoding into the actor
//   records; the player double only counts) vs a plain loop decoding the same bytes into the same
//   records. Goal: <= 3x; allocations only for names longer than a string's inline buffer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "FakePeer.h"
#include "FramePairs.h"
#include "MainPacketHeaderMap.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetPackets.h"
#include "PythonNetworkStream.h"
#include "characters/SkillDoubles.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

std::atomic<size_t> g_allocations{0};

}  // namespace

// Kept out of line with the deletes below: inlined, gcc pairs malloc and free with new and delete and
// warns.
[[gnu::noinline]] void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

using nerim::test::net::Bytes;
namespace packet = nerim::test::net::packet;

constexpr int kPackets = 100000;

// 100,000 Select-phase packets of 2 to 200 bytes, in a fixed pseudo-random order.
const Bytes& Traffic() {
  static const Bytes bytes = [] {
    std::mt19937 random(7);
    nerim::test::net::SlotRecord slot;
    slot.name = "bench";
    Bytes out;
    for (int i = 0; i < kPackets; ++i) {
      Bytes p;
      switch (random() % 7) {
        case 0:
          p = packet::CreateFailure(1);
          break;
        case 1:
          p = packet::DeleteSuccess(static_cast<uint8_t>(random() % 4));
          break;
        case 2:
          p = packet::Empire(static_cast<uint8_t>(1 + random() % 3));
          break;
        case 3:
          p = packet::PointChange();
          break;
        case 4:
          p = packet::ChangeName(1000, "renamed");
          break;
        case 5:
          p = packet::CreateSuccess(static_cast<uint8_t>(random() % 4), slot);
          break;
        default: {
          // Supplementary data with no record: 11 to 200 bytes.
          Bytes stream(4 + random() % 190, 0);
          p = packet::HybridSdb(stream);
          break;
        }
      }
      out.insert(out.end(), p.begin(), p.end());
    }
    return out;
  }();
  return bytes;
}

// The Select phase fed from memory: a readable poll's compaction, then the phase's polls.
class BenchStream : public CPythonNetworkStream {
 public:
  BenchStream() { SetSelectPhase(); }
  size_t Feed(const uint8_t* data, size_t size) {
    if (m_recvBufOutputPos > 0) {
      const int unread = m_recvBufInputPos - m_recvBufOutputPos;
      std::memmove(m_recvBuf.get(), m_recvBuf.get() + m_recvBufOutputPos, static_cast<size_t>(unread));
      m_recvBufInputPos = unread;
      m_recvBufOutputPos = 0;
    }
    const size_t room = static_cast<size_t>(m_recvBufSize - m_recvBufInputPos);
    if (size > room) size = room;
    std::memcpy(m_recvBuf.get() + m_recvBufInputPos, data, size);
    m_recvBufInputPos += static_cast<int>(size);
    return size;
  }
  void Drain() {
    int before = -1;
    while (GetRecvBufferSize() != before) {
      before = GetRecvBufferSize();
      OnProcess();
    }
  }
};

// The baseline: a 256-entry length table (0 = 16-bit total), records decoded into the same structs.
struct Decoded {
  TSimplePlayerInformation slots[4];
  DWORD empire = 0;
  BYTE lastType = 0;
  size_t hybridBytes = 0;
};

size_t PlainFrame(const uint8_t* data, size_t size, const int* lengths, Decoded* out) {
  size_t at = 0;
  while (at < size) {
    const uint8_t header = data[at];
    size_t total = static_cast<size_t>(lengths[header]);
    if (total == 0) {
      if (size - at < 3) break;
      total = data[at + 1] | (data[at + 2] << 8);
    }
    if (size - at < total) break;
    const uint8_t* p = data + at;
    switch (header) {
      case 8: {
        TPacketGCPlayerCreateSuccess r;
        std::memcpy(&r, p, sizeof(r));
        if (r.bAccountCharacterSlot < 4) out->slots[r.bAccountCharacterSlot] = r.kSimplePlayerInfomation;
        break;
      }
      case 9: {
        TPacketGCCreateFailure r;
        std::memcpy(&r, p, sizeof(r));
        out->lastType = r.bType;
        break;
      }
      case 10: {
        TPacketGCDestroyCharacterSuccess r;
        std::memcpy(&r, p, sizeof(r));
        if (r.account_index < 4)
          std::memset(&out->slots[r.account_index], 0, sizeof(TSimplePlayerInformation));
        break;
      }
      case 90: {
        TPacketGCEmpire r;
        std::memcpy(&r, p, sizeof(r));
        out->empire = r.bEmpire;
        break;
      }
      case 107: {
        TPacketGCChangeName r;
        std::memcpy(&r, p, sizeof(r));
        for (TSimplePlayerInformation& slot : out->slots) {
          if (slot.dwID == r.pid) NetCopyText(slot.szName, sizeof(slot.szName), r.name, 24);
        }
        break;
      }
      case 153: {
        TPacketGCHybridCryptHead r;
        std::memcpy(&r, p, sizeof(r));
        out->hybridBytes += r.iKeyStreamLen;
        break;
      }
      default:
        break;
    }
    at += total;
  }
  return at;
}

void BM_SelectFramingAndDispatch(benchmark::State& state) {
  CTimer timer;
  CVornPackManager packs;
  BenchStream stream;
  int lengths[256] = {};
  const CMainPacketHeaderMap table;
  for (const auto& [header, type] : table.Rows()) {
    lengths[header] = type.iKind == CNetworkPacketHeaderMap::KIND_FIXED ? type.iPacketSize : 0;
  }
  const Bytes& traffic = Traffic();
  std::vector<uint8_t> plainBuffer(65536);
  Decoded decoded;
  // One pass first: what is built once (the header table) is not counted per packet.
  for (size_t at = 0; at < traffic.size();) {
    at += stream.Feed(traffic.data() + at, traffic.size() - at);
    stream.Drain();
  }
  size_t allocations = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        const size_t before = g_allocations.load();
        size_t at = 0;
        while (at < traffic.size()) {
          at += stream.Feed(traffic.data() + at, traffic.size() - at);
          stream.Drain();
        }
        allocations += g_allocations.load() - before;
      },
      [&] {
        size_t at = 0, kept = 0;
        while (at < traffic.size()) {
          const size_t n = std::min(plainBuffer.size() - kept, traffic.size() - at);
          std::memcpy(plainBuffer.data() + kept, traffic.data() + at, n);
          at += n;
          const size_t used = PlainFrame(plainBuffer.data(), kept + n, lengths, &decoded);
          kept = kept + n - used;
          std::memmove(plainBuffer.data(), plainBuffer.data() + used, kept);
        }
        benchmark::DoNotOptimize(decoded);
      });
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["allocs_per_packet"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kPackets);
  state.counters["goal"] = 3.0;
}
BENCHMARK(BM_SelectFramingAndDispatch)->Unit(benchmark::kMillisecond)->Iterations(10);

// A stream that frames every waiting packet with the header table each poll (as the game phase's
// dispatcher takes as many as wait).
class FramingStream : public CNetworkStream {
 public:
  FramingStream() {
    SetRecvBufferSize(65536);
    SetSendBufferSize(65536);
  }
  size_t framed = 0;

 protected:
  bool OnProcess() override {
    while (true) {
      BYTE head[3];
      if (!Peek(1, head)) break;
      CNetworkPacketHeaderMap::SPacketType type;
      if (!m_map.Get(head[0], &type)) return false;
      int total = type.iPacketSize;
      if (type.iKind == CNetworkPacketHeaderMap::KIND_DYNAMIC_16) {
        if (!Peek(3, head)) break;
        total = head[1] | (head[2] << 8);
      }
      if (GetRecvBufferSize() < total) break;
      RecvNoFetch(total);
      ++framed;
    }
    return true;
  }

 private:
  CMainPacketHeaderMap m_map;
};

// Sends the traffic from server while drain() reads it on the same thread.
template <typename Drain>
void Stream(int server, const Bytes& traffic, Drain drain) {
  size_t sent = 0;
  while (sent < traffic.size()) {
    const ssize_t n = send(server, traffic.data() + sent, std::min<size_t>(traffic.size() - sent, 262144),
                           MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) sent += static_cast<size_t>(n);
    drain();
  }
}

void BM_LoopbackStreaming(benchmark::State& state) {
  const Bytes& traffic = Traffic();
  nerim::test::net::FakePeer peerA;
  FramingStream stream;
  if (!stream.Connect(nerim::test::net::FakePeer::host(), peerA.port(), 3)) {
    state.SkipWithError("no connect");
    return;
  }
  while (!stream.IsOnline()) stream.Process();
  peerA.Accept();

  nerim::test::net::FakePeer peerB;
  const int plain = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(peerB.port()));
  connect(plain, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  peerB.Accept();
  pollfd wait{plain, POLLOUT, 0};
  poll(&wait, 1, 1000);

  int lengths[256] = {};
  const CMainPacketHeaderMap table;
  for (const auto& [header, type] : table.Rows()) {
    lengths[header] = type.iKind == CNetworkPacketHeaderMap::KIND_FIXED ? type.iPacketSize : 0;
  }
  std::vector<uint8_t> buffer(65536);
  size_t kept = 0;
  size_t plainFramed = 0;

  // The fake peers' accepted sockets are the senders.
  const int serverA = peerA.ConnectionFd();
  const int serverB = peerB.ConnectionFd();
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        const size_t target = stream.framed + kPackets;
        Stream(serverA, traffic, [&] { stream.Process(); });
        while (stream.framed < target) stream.Process();
      },
      [&] {
        const size_t target = plainFramed + kPackets;
        auto drain = [&] {
          const ssize_t n = recv(plain, buffer.data() + kept, buffer.size() - kept, 0);
          if (n <= 0) return;
          size_t at = 0;
          const size_t size = kept + static_cast<size_t>(n);
          while (at < size) {
            size_t total = static_cast<size_t>(lengths[buffer[at]]);
            if (total == 0) {
              if (size - at < 3) break;
              total = buffer[at + 1] | (buffer[at + 2] << 8);
            }
            if (size - at < total) break;
            at += total;
            ++plainFramed;
          }
          kept = size - at;
          std::memmove(buffer.data(), buffer.data() + at, kept);
        };
        Stream(serverB, traffic, drain);
        while (plainFramed < target) drain();
      });
  close(plain);
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["goal"] = 1.5;
}
BENCHMARK(BM_LoopbackStreaming)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

namespace {

// ---- requests of the game phase ----

constexpr int kRequests = 100000;
constexpr char kChatText[] = "meet me at the well";
constexpr char kWhisperName[] = "friend";
constexpr char kWhisperText[] = "bring the herbs";

template <typename T>
void AppendRecord(std::vector<uint8_t>& out, const T& record) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

void PlainItemMove(std::vector<uint8_t>& out, SItemPos source, SItemPos target, BYTE count) {
  TPacketCGItemMove packet;
  packet.header = HEADER_CG_ITEM_MOVE;
  packet.pos = source;
  packet.change_pos = target;
  packet.num = count;
  AppendRecord(out, packet);
}

void PlainChat(std::vector<uint8_t>& out, const char* text, BYTE type) {
  const size_t length = std::strlen(text);
  TPacketCGChat head;
  head.header = HEADER_CG_CHAT;
  head.length = static_cast<WORD>(sizeof(head) + length + 1);
  head.type = type;
  AppendRecord(out, head);
  out.insert(out.end(), text, text + length + 1);
}

void PlainTarget(std::vector<uint8_t>& out, DWORD vid) {
  TPacketCGVID packet;
  packet.header = HEADER_CG_TARGET;
  packet.dwVID = vid;
  AppendRecord(out, packet);
}

void PlainWhisper(std::vector<uint8_t>& out, const char* name, const char* text) {
  const size_t length = std::strlen(text);
  TPacketCGWhisper head;
  head.bHeader = HEADER_CG_WHISPER;
  head.wSize = static_cast<WORD>(sizeof(head) + length + 1);
  NetCopyText(head.szNameTo, sizeof(head.szNameTo), name, CHARACTER_NAME_MAX_LEN);
  AppendRecord(out, head);
  out.insert(out.end(), text, text + length + 1);
}

void BM_GameRequests(benchmark::State& state) {
  CTimer timer;
  nerim::test::net::FedGameStream stream;
  stream.SetGamePhase();
  nerim::test::net::RecordingPlayer player;
  player.record = false;
  player.hasMainActor = true;
  std::vector<uint8_t> plain;
  plain.reserve(static_cast<size_t>(kRequests) * 64);
  // The stream's send buffer is emptied as a poll would send it, well before it fills.
  const int drainAt = stream.GetSendBufferCapacity() - 1024;
  size_t allocations = 0, failures = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        const size_t before = g_allocations.load();
        for (int i = 0; i < kRequests; ++i) {
          bool ok = true;
          switch (i & 3) {
            case 0:
              ok = stream.SendItemMovePacket(SItemPos(INVENTORY, static_cast<WORD>(i & 63)),
                                             SItemPos(INVENTORY, 70), 1);
              break;
            case 1:
              ok = stream.SendChatPacket(kChatText, 0);
              break;
            case 2:
              ok = stream.SendTargetPacket(static_cast<DWORD>(i));
              break;
            default:
              ok = stream.SendWhisperPacket(kWhisperName, kWhisperText);
              break;
          }
          failures += ok ? 0 : 1;
          if (stream.GetSendWaiting() > drainAt) stream.DropSent();
        }
        allocations += g_allocations.load() - before;
        stream.DropSent();
      },
      [&] {
        plain.clear();
        for (int i = 0; i < kRequests; ++i) {
          switch (i & 3) {
            case 0:
              PlainItemMove(plain, SItemPos(INVENTORY, static_cast<WORD>(i & 63)), SItemPos(INVENTORY, 70),
                            1);
              break;
            case 1:
              PlainChat(plain, kChatText, 0);
              break;
            case 2:
              PlainTarget(plain, static_cast<DWORD>(i));
              break;
            default:
              PlainWhisper(plain, kWhisperName, kWhisperText);
              break;
          }
        }
        benchmark::DoNotOptimize(plain.data());
      });
  if (failures) state.SkipWithError("a request was refused");
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["allocs_per_request"] =
      static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kRequests);
  state.counters["goal"] = 2.0;
}
BENCHMARK(BM_GameRequests)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- a burst of actor packets ----

// About 64 KiB of actor packets: enemies shown at once, players with their additional information,
// moves, updates of other characters, owners, syncs, buff skills and removals. Names of 6 to 24
// characters: one in three is longer than a string's inline buffer.
const Bytes& ActorBurst(int* packets) {
  static int count = 0;
  static const Bytes bytes = [] {
    std::mt19937 random(11);
    Bytes out;
    const size_t limit = 65536 - 200;
    uint32_t vid = 1000;
    while (out.size() < limit) {
      nerim::test::net::ActorRecord actor;
      actor.vid = ++vid;
      actor.race = 100 + random() % 50;
      actor.x = static_cast<int32_t>(random() % 100000);
      actor.y = static_cast<int32_t>(random() % 100000);
      actor.name = std::string(6 + random() % 19, 'a' + static_cast<char>(random() % 26));
      std::vector<Bytes> group;
      switch (random() % 8) {
        case 0:
          actor.type = 0;
          group = {packet::CharacterAdd(actor)};
          break;
        case 1:
          actor.type = 6;
          group = {packet::CharacterAdd(actor), packet::CharacterAdditionalInfo(actor)};
          break;
        case 2:
          group = {packet::CharacterMove(1, 0, static_cast<uint8_t>(random() % 72), vid, actor.x, actor.y,
                                         1000, 200)};
          break;
        case 3:
          group = {packet::CharacterUpdate(actor)};
          break;
        case 4:
          group = {packet::Ownership(vid, vid - 1)};
          break;
        case 5:
          group = {packet::SyncPosition({{static_cast<int32_t>(vid), actor.x, actor.y}, {1, 2, 3}})};
          break;
        case 6:
          group = {packet::BuffNPCUseSkill(94, vid, random() % 50)};
          break;
        default:
          group = {packet::CharacterDelete(vid - 3)};
          break;
      }
      for (const Bytes& p : group) {
        out.insert(out.end(), p.begin(), p.end());
        ++count;
      }
    }
    return out;
  }();
  *packets = count;
  return bytes;
}

// What the plain loop makes of the burst: the same records, handed to a sink that sums them.
struct ActorSink {
  uint64_t sum = 0;
  void Take(const SNetworkActorData& a) { sum += a.m_dwVID + a.m_stName.size() + a.m_dwRace; }
  void Take(const SNetworkUpdateActorData& u) { sum += u.m_dwVID + u.m_dwArmor; }
  void Take(const SNetworkMoveActorData& m) { sum += m.m_dwVID + static_cast<uint64_t>(m.m_fRot); }
  void Take(DWORD value) { sum += value; }
};

bool Hidden(DWORD race) {
  const DWORD low = race & 0xFFFF;
  return low == 20025 || low == 20038 || low == 20039;
}

size_t PlainActors(const uint8_t* data, size_t size, const int* lengths, SNetworkActorData& pending,
                   ActorSink& sink) {
  size_t at = 0;
  while (at < size) {
    const uint8_t header = data[at];
    size_t total = static_cast<size_t>(lengths[header]);
    if (total == 0) {
      if (size - at < 3) break;
      total = data[at + 1] | (data[at + 2] << 8);
    }
    if (size - at < total) break;
    const uint8_t* p = data + at;
    switch (header) {
      case 1: {
        TPacketGCCharacterAdd r;
        std::memcpy(&r, p, sizeof(r));
        SNetworkActorData a;
        a.m_bType = r.bType;
        a.m_dwVID = r.dwVID;
        a.m_dwStateFlags = r.bStateFlag;
        a.m_dwRace = r.wRaceNum;
        a.m_dwMovSpd = r.bMovingSpeed;
        a.m_dwAtkSpd = r.bAttackSpeed;
        a.m_fRot = r.angle;
        a.m_kAffectFlags.CopyWords(r.dwAffectFlag[0], r.dwAffectFlag[1]);
        a.SetPosition(r.x, r.y);
        if (r.bType == 1 || r.bType == 6) {
          pending = a;
        } else {
          sink.Take(a);
        }
        break;
      }
      case 136: {
        TPacketGCCharacterAdditionalInfo r;
        std::memcpy(&r, p, sizeof(r));
        if (Hidden(pending.m_dwRace) || r.dwVID != pending.m_dwVID) break;
        SNetworkActorData a = pending;
        a.m_stName.assign(r.name, NetFieldLength(r.name, sizeof(r.name) - 1));
        a.m_dwArmor = r.awPart[0];
        a.m_dwWeapon = r.awPart[1];
        a.m_dwHair = r.awPart[3];
        a.m_dwAcce = r.awPart[4];
        a.m_dwEmpireID = r.bEmpire;
        a.m_dwGuildID = r.dwGuildID;
        a.m_dwLevel = r.dwLevel;
        a.m_sAlignment = r.sAlignment;
        std::memcpy(a.m_alBattleInfo, r.alBattleInfo, sizeof(a.m_alBattleInfo));
        a.m_byPKMode = r.bPKMode;
        a.m_dwMountVnum = r.dwMountVnum;
        a.m_dwArrow = r.dwArrow;
        a.m_stCountryFlag.assign(r.country_flag, NetFieldLength(r.country_flag, sizeof(r.country_flag)));
        sink.Take(a);
        break;
      }
      case 3: {
        TPacketGCMove r;
        std::memcpy(&r, p, sizeof(r));
        SNetworkMoveActorData m;
        m.m_dwVID = r.dwVID;
        m.m_dwTime = r.dwTime;
        m.m_lPosX = r.lX;
        m.m_lPosY = r.lY;
        m.m_fRot = static_cast<float>(r.bRot) * 5.0f;
        m.m_dwFunc = r.bFunc;
        m.m_dwArg = r.bArg;
        m.m_dwDuration = r.dwDuration;
        sink.Take(m);
        break;
      }
      case 19: {
        TPacketGCCharacterUpdate r;
        std::memcpy(&r, p, sizeof(r));
        SNetworkUpdateActorData u;
        u.m_dwVID = r.dwVID;
        u.m_dwGuildID = r.dwGuildID;
        u.m_dwArmor = r.awPart[0];
        u.m_dwWeapon = r.awPart[1];
        u.m_dwHair = r.awPart[3];
        u.m_dwAcce = r.awPart[4];
        u.m_dwArrow = r.dwArrow;
        u.m_dwMovSpd = r.bMovingSpeed;
        u.m_dwAtkSpd = r.bAttackSpeed;
        u.m_sAlignment = r.sAlignment;
        std::memcpy(u.m_alBattleInfo, r.alBattleInfo, sizeof(u.m_alBattleInfo));
        u.m_byPKMode = r.bPKMode;
        u.m_dwMountVnum = r.dwMountVnum;
        u.m_dwStateFlags = r.bStateFlag;
        u.m_kAffectFlags.CopyWords(r.dwAffectFlag[0], r.dwAffectFlag[1]);
        sink.Take(u);
        break;
      }
      case 62: {
        TPacketGCOwnership r;
        std::memcpy(&r, p, sizeof(r));
        sink.Take(r.dwOwnerVID + r.dwVictimVID);
        break;
      }
      case 5: {
        const size_t count = (total - 3) / 12;
        for (size_t i = 0; i < count; ++i) {
          TPacketGCSyncPositionElement e;
          std::memcpy(&e, p + 3 + 12 * i, sizeof(e));
          sink.Take(e.dwVID);
        }
        break;
      }
      case 165: {
        TPacketGCBuffNPCUseSkill r;
        std::memcpy(&r, p, sizeof(r));
        sink.Take(r.dwSkillLevel < 20 ? 0 : r.dwSkillLevel < 30 ? 1 : r.dwSkillLevel < 40 ? 2 : 3);
        break;
      }
      case 2: {
        TPacketGCCharacterDelete r;
        std::memcpy(&r, p, sizeof(r));
        sink.Take(r.dwVID);
        break;
      }
      default:
        break;
    }
    at += total;
  }
  return at;
}

void BM_ActorBurst(benchmark::State& state) {
  CTimer timer;
  CVornPackManager packs;
  nerim::test::net::FedGameStream stream;
  stream.SetGamePhase();
  nerim::test::net::RecordingPlayer player;
  player.record = false;
  player.mainVID = 1;
  // The buff NPCs' skill: an unknown one fails its record, and the burst would time the error trace.
  nerim::test::characters::SkillRegistryDouble<> skills;
  skills.skills[94];
  int packets = 0;
  const Bytes& burst = ActorBurst(&packets);
  int lengths[256] = {};
  const CMainPacketHeaderMap table;
  for (const auto& [header, type] : table.Rows()) {
    lengths[header] = type.iKind == CNetworkPacketHeaderMap::KIND_FIXED ? type.iPacketSize : 0;
  }
  SNetworkActorData pending;
  ActorSink sink;
  // The plain loop's receive buffer: the burst is copied in as a recv would, like the stream's.
  std::vector<uint8_t> plainBuffer(65536);
  // One pass first: the pending record's name buffer and the header table are made once.
  stream.Feed(burst);
  while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
  PlainActors(burst.data(), burst.size(), lengths, pending, sink);

  size_t allocations = 0, plainAllocations = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        const size_t before = g_allocations.load();
        stream.Feed(burst);
        while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
        allocations += g_allocations.load() - before;
      },
      [&] {
        const size_t before = g_allocations.load();
        std::memcpy(plainBuffer.data(), burst.data(), burst.size());
        const size_t used = PlainActors(plainBuffer.data(), burst.size(), lengths, pending, sink);
        benchmark::DoNotOptimize(used);
        benchmark::DoNotOptimize(sink.sum);
        plainAllocations += g_allocations.load() - before;
      });
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["packets"] = packets;
  state.counters["allocs_per_burst"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["plain_allocs_per_burst"] =
      static_cast<double>(plainAllocations) / static_cast<double>(state.iterations());
  state.counters["player_calls"] = static_cast<double>(player.count);
  state.counters["goal"] = 3.0;
}
BENCHMARK(BM_ActorBurst)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
