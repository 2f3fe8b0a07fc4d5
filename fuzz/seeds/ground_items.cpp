// Seeds of ground_items_fuzz: the session's records (each a selector byte, then the record after its
// header): drops of known and unknown vnums, an id twice, owners, loot notices, deletes.
#include <cstdint>
#include <vector>

#include "FuzzSeeds.h"
#include "NetGamePackets.h"

NERIM_FUZZ_SEEDS(ground_items_fuzz) {
  namespace packet = nerim::test::net::packet;
  using nerim::test::net::Bytes;
  // The target's selector: 0 add, 1 delete, 2 ownership, 3 loot notice; its vnums by index.
  auto record = [](uint8_t selector, const Bytes& whole) {
    Bytes out = {selector};
    out.insert(out.end(), whole.begin() + 1, whole.end());
    return out;
  };
  auto join = [](const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  seeds.Add(
      "a session",
      join({record(0, packet::GroundAdd(1, 0, 1000, 1000, 5000)),
            record(0, packet::GroundAdd(2, 1, 1200, 1000)), record(0, packet::GroundAdd(3, 4, 1300, 1000)),
            record(0, packet::GroundAdd(1, 2, 1400, 1000)), record(2, packet::ItemOwnership(1, "hero")),
            record(2, packet::ItemOwnership(2, "owner")), record(3, packet::Looting(0, 2)),
            record(3, packet::Looting(1, 1)), record(1, packet::GroundDel(1)),
            record(1, packet::GroundDel(1))}));
  seeds.Add("far items", join({record(0, packet::GroundAdd(5, 0, 61000, 0)),
                               record(0, packet::GroundAdd(6, 1, -2000000000, 7)),
                               record(0, packet::GroundAdd(7, 3, 0, 0))}));
}
