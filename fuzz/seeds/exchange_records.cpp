// Seeds of exchange_records_fuzz: a whole trade as the server sends it, for both sides, with a known
// partner, one that is not there and one whose name is longer than the field.
#include <string>

#include "FuzzSeeds.h"
#include "NetGuildPackets.h"

NERIM_FUZZ_SEEDS(exchange_records_fuzz) {
  namespace packet = nerim::test::net::packet;
  using nerim::test::net::Bytes;
  nerim::test::net::TradeItem item;
  item.vnum = 11;
  item.slot = 23;
  item.inventoryCell = 10;
  for (int i = 0; i < 6; ++i) item.sockets[i] = -i;
  for (int i = 0; i < 7; ++i) item.attributeTypes[i] = uint8_t(i + 1);
  nerim::test::net::TradeItem far = item;
  far.slot = 0xFFFF;
  Bytes trade;
  for (const Bytes& p :
       {packet::Exchange(0, 1, 1), packet::ExchangeItem(1, item), packet::ExchangeItem(0, far),
        packet::Exchange(2, 0, 0x1FF), packet::Exchange(3, 1, uint64_t{1} << 63),
        packet::Exchange(4, 0, 0x101), packet::Exchange(8, 1, 0x1FFFFFFFF), packet::Exchange(5, 1, 0)})
    trade.insert(trade.end(), p.begin() + 1, p.end());  // the target writes the header
  seeds.Add("a trade", trade);
  for (uint32_t partner : {256u, 7u}) {
    const Bytes start = packet::Exchange(0, 1, partner);
    seeds.Add("a start with partner " + std::to_string(partner), Bytes(start.begin() + 1, start.end()));
  }
}
