// Game server streams for each first phase (first byte) in pieces (second byte): phase packets,
// handshakes, logins with 3 and 4 slots, select records, hybrid data, padding and damaged totals.
#include "FuzzSeeds.h"
#include "NetPackets.h"

namespace {

using nerim::test::net::Account;
using nerim::test::net::Bytes;
using nerim::test::net::SlotRecord;
namespace packet = nerim::test::net::packet;
using nerim::fuzz::Join;

}  // namespace

// Every seed pairs two control bytes with a packet stream. The accounts are built first because
// the login packets are written from them, and the order inside Join is the order in which the
// stream delivers the packets.
NERIM_FUZZ_SEEDS(check_packet_fuzz) {
  Account four;
  for (uint32_t i = 0; i < 4; ++i) four.slots.push_back(SlotRecord{i + 1, "hero", 1, 2});
  four.guildNames = {"a", "b", "c", "d"};
  Account three;
  // Takes slots 1 to 3 and no guild names, so the two login successes differ in length.
  three.slots.assign(four.slots.begin(), four.slots.begin() + 3);
  // Starts at phase 0, so the phase packets 1, 2 and 3 must stay in this order around the login.
  seeds.Add(
      "offline to select", {0, 199},
      Join({packet::Phase(1), packet::Handshake(1, 1000, 20), packet::Phase(2), packet::LoginSuccess(four),
            packet::Phase(3), packet::Handshake(2, 5, 5), packet::HandshakeOK()}));
  seeds.Add(
      "login phase", {2, 7},
      Join({packet::LoginKey(9), packet::Empire(1), packet::LoginFailure("FAIL"), packet::LoginSuccess(three),
            packet::Dynamic32(139, Bytes(20, 1)), packet::Fixed(73, {1})}));
  // Creation, deletion and renaming each come with 1 and with a number past the four slots: 9, 200
  // and 77.
  seeds.Add("select phase", {3, 50},
            Join({{0, 0},
                  packet::CreateSuccess(1, SlotRecord{}),
                  packet::CreateSuccess(9, SlotRecord{}),
                  packet::CreateFailure(2),
                  packet::DeleteSuccess(1),
                  packet::DeleteSuccess(200),
                  packet::DeleteFailure(),
                  packet::PointChange(),
                  packet::ChangeName(1, "renamed"),
                  packet::ChangeName(77, "x"),
                  packet::Ping()}));
  seeds.Add("hybrid", {1, 199},
            Join({packet::HybridKeys({1, 0, 0, 0}), packet::HybridSdb({0, 0, 0, 0}, 5), {152, 3, 0}}));
  // Read as little-endian totals, these claim 2 and 0 bytes, less than the 3 and 5 bytes the heads
  // themselves take.
  seeds.Add("impossible totals", {3, 3}, Join({{4, 2, 0}, {139, 0, 0, 0, 0}}));
  seeds.Add("unknown header", {3, 1}, {12, 1, 2});
}
