// The network client's framing and dispatch, and its stream over loopback, each against a plain
// loop over the same bytes measured in the same run:
// - Select-phase framing and dispatch of 100,000 packets of 2 to 200 bytes (each handler decodes its
//   record into its struct) vs a loop that frames the same bytes by a 256-entry length table and
//   decodes them the same way. Goal: <= 3x, and no heap allocation per packet (counted by the
//   replaced operator new below).
// - The same packets streamed over loopback into CNetworkStream::Process (one send and one recv a
//   poll; every waiting packet framed, as the game phase's dispatcher takes them) vs a plain
//   non-blocking recv loop into a 64 KiB buffer framing the same packets. Goal: <= 1.5x.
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
#include "NetPackets.h"
#include "PythonNetworkStream.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

std::atomic<size_t> g_allocations{0};

}  // namespace

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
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
