// The trade records of the Game phase (header 42, 66 bytes) over arbitrary bodies into the real trade
// state behind the connection, the partner found or not by the character manager, each followed by
// a ping: the stream ends in step, the ping is answered and nothing else sent, and every side of the
// state reads back within its bounds (names no longer than their field, slots past 23 empty).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MainPacketHeaderMap.h"
#include "NetDoubles.h"
#include "PythonExchange.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::net::Bytes;

constexpr size_t kExchangeRecordSize = 66;
constexpr int kRecordsPerInput = 8;

struct ExchangeFuzzWorld {
  CTimer timer;
  CMainPacketHeaderMap table;
  nerim::test::net::RecordingPlayer player;
  nerim::test::net::RecordingCharacterManager characters;
  CPythonExchange exchange;
  nerim::test::net::FedGameStream* stream = nullptr;

  ExchangeFuzzWorld() {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    player.record = false;
    player.name = std::string(24, 'h');
    player.status[1] = 99;
    characters.recordLookups = false;
    // Partners 1 and 256 are here, one with a name longer than the field.
    characters.live = {1, 256};
    characters.names[1] = "Baran";
    characters.names[256] = std::string(40, 'p');
    characters.levels[256] = 0xFFFFFFFF;
    stream = new nerim::test::net::FedGameStream;
  }

  void CheckSide(bool self) const {
    const std::string name = self ? exchange.GetNameFromSelf() : exchange.GetNameFromTarget();
    if (name.size() > CPythonExchange::EXCHANGE_NAME_MAX_LEN) std::abort();
    for (int slot : {-1, 24, 255, 65535}) {
      const DWORD vnum = self ? exchange.GetItemVnumFromSelf(slot) : exchange.GetItemVnumFromTarget(slot);
      const DWORD socket = self ? exchange.GetItemRavokSocketFromSelf(slot, 0)
                                : exchange.GetItemRavokSocketFromTarget(slot, 0);
      if (vnum != 0 || socket != 0) std::abort();
    }
    for (int slot = 0; slot < CPythonExchange::EXCHANGE_ITEM_MAX_NUM; ++slot) {
      BYTE type = 0;
      short value = 0;
      if (self) {
        exchange.GetItemAttributeFromSelf(slot, 7, &type, &value);
      } else {
        exchange.GetItemAttributeFromTarget(slot, 7, &type, &value);
      }
      if (type != 0 || value != 0) std::abort();
    }
  }
};

ExchangeFuzzWorld& GetExchangeFuzzWorld() {
  static ExchangeFuzzWorld* world = new ExchangeFuzzWorld;
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExchangeFuzzWorld& world = GetExchangeFuzzWorld();
  nerim::test::net::FedGameStream& stream = *world.stream;
  ZibarPlatform_Reset();
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();
  size_t at = 0;
  for (int records = 0; records < kRecordsPerInput && at < size; ++records) {
    Bytes packet = {42};
    const size_t length = size - at < kExchangeRecordSize - 1 ? size - at : kExchangeRecordSize - 1;
    packet.insert(packet.end(), data + at, data + at + length);
    at += length;
    packet.resize(kExchangeRecordSize, 0);
    packet[1] %= 12;       // the sub-headers and two past them
    packet.push_back(44);  // the ping
    stream.DropSent();
    if (stream.Feed(packet) != packet.size()) std::abort();
    for (int frame = 0; frame < 4 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
    if (stream.GetRecvBufferSize() != 0) std::abort();
    if (stream.TakeSent() != Bytes{254}) std::abort();
    world.CheckSide(true);
    world.CheckSide(false);
  }
  return 0;
}
