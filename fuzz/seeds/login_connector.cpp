// Login server sessions: a handshake, the login asked, success, failure, archives, hybrid data,
// fillers and damaged lengths (the first byte sets the piece size).
#include "FuzzSeeds.h"
#include "NetPackets.h"

namespace {

using nerim::test::net::Bytes;
namespace packet = nerim::test::net::packet;
using nerim::fuzz::Join;

}  // namespace

NERIM_FUZZ_SEEDS(login_connector_fuzz) {
  const Bytes start = Join({packet::Handshake(1, 1000, 20), packet::Phase(10)});
  seeds.Add("success", {63}, Join({start, packet::Ping(), packet::AuthSuccess(0x1234, 1)}));
  seeds.Add("same key", {0}, Join({start, packet::AuthSuccess(0x1234, 0)}));
  seeds.Add("failure split", {5}, Join({start, packet::Filler(), packet::LoginFailure("WRONGPWD")}));
  seeds.Add(
      "archives", {30},
      Join({start, packet::PanamaPack("extra.ipk", Bytes(32, 1)), packet::PanamaPack("../x", Bytes(32, 2))}));
  seeds.Add("hybrid", {63},
            Join({start,
                  packet::HybridKeys({1, 0, 0, 0, 8, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}),
                  packet::HybridSdb({1, 0, 0, 0}, 3),
                  {0x98, 2, 0}}));
  seeds.Add("skipped in the handshake state", {2},
            Join({packet::AuthSuccess(1, 1), packet::Filler(), packet::LoginFailure("X"), packet::Phase(1)}));
  seeds.Add("foreign", {1}, Join({start, {0x42}}));
}
