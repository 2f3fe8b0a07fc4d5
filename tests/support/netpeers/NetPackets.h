// The records of the login and game server protocols, built byte by byte from their layouts (not
// from the client's structures), so that tests and fuzz seeds send exactly what a server sends and
// read back exactly what the client wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nerim::test::net {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes, appended in order.
class Writer {
 public:
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& U64(uint64_t v);
  // text in a field of size bytes, NUL-padded (cut to size bytes when longer).
  Writer& Text(const std::string& text, size_t size);
  Writer& Raw(const Bytes& bytes);
  Writer& Fill(size_t count, uint8_t v);
  Bytes bytes;
};

// One character slot as the server sends it (71 bytes).
struct SlotRecord {
  uint32_t id = 0;
  std::string name;
  uint8_t job = 0;
  uint8_t level = 0;
  uint32_t playMinutes = 0;
  uint8_t st = 0, ht = 0, dx = 0, iq = 0;
  uint32_t mainPart = 0;
  uint8_t changeName = 0;
  uint32_t hairPart = 0;
  uint32_t accePart = 0;
  uint32_t addr = 0;  // lowest byte = first number of the dotted form
  uint16_t port = 0;
  Bytes Build() const;
};
constexpr size_t kSlotRecordSize = 71;

// A whole account as the login success packet carries it.
struct Account {
  std::vector<SlotRecord> slots;  // 3 or 4
  std::vector<uint32_t> guildIds;
  std::vector<std::string> guildNames;  // 14-byte fields
  uint32_t markHandle = 0;
  uint32_t markRandomKey = 0;
};

// The 32-bit address whose dotted form, lowest byte first, is a.b.c.d.
uint32_t DottedAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

namespace packet {

// ---- shared by both servers ----
Bytes Phase(uint8_t phase);
Bytes Handshake(uint32_t handshake, uint32_t time, int32_t delta, uint8_t header = 0xFF);
Bytes Ping();
// Hybrid-crypt keys (152, 0x98) or SDB (153, 0x99): header, total (u16, total + totalDelta), stream
// length (u32, the stream's size + lengthDelta), the stream.
Bytes HybridKeys(const Bytes& stream, int lengthDelta = 0, int totalDelta = 0);
Bytes HybridSdb(const Bytes& stream, int lengthDelta = 0, int totalDelta = 0);
// A dynamic packet of header with a 16-bit total, its payload after the length field.
Bytes Dynamic16(uint8_t header, const Bytes& payload);
Bytes Dynamic16WithTotal(uint8_t header, uint16_t total, const Bytes& payload);
// A dynamic packet of header with a 32-bit total.
Bytes Dynamic32(uint8_t header, const Bytes& payload);
// A fixed packet: header then payload.
Bytes Fixed(uint8_t header, const Bytes& payload);

// ---- login server ----
Bytes LoginFailure(const std::string& status);               // 10 bytes, header 7
Bytes AuthSuccess(uint32_t loginKey, uint8_t result);        // 0x96
Bytes PanamaPack(const std::string& name, const Bytes& iv);  // 0x97; name in 256 bytes, iv 32 bytes
Bytes Filler();

// ---- game server ----
Bytes LoginSuccess(const Account& account);  // 6 with 3 slots, 32 with 4
Bytes CreateSuccess(uint8_t slot, const SlotRecord& record);
Bytes CreateFailure(uint8_t type);
Bytes DeleteSuccess(uint8_t slot);
Bytes DeleteFailure();
Bytes PointChange();
Bytes Empire(uint8_t empire);
Bytes ChangeName(uint32_t playerId, const std::string& name);
Bytes LoginKey(uint32_t loginKey);
Bytes HandshakeOK();

}  // namespace packet

// The client's requests, read back field by field.
struct Login3 {
  bool valid = false;  // 117 bytes with header 111 and every field's terminator
  std::string id, password, version, deviceId;
  uint32_t clientKey[4] = {0, 0, 0, 0};
  bool padded = false;  // every text field NUL after its text
};
Login3 ReadLogin3(const Bytes& bytes);

struct Login2 {
  bool valid = false;  // 52 bytes, header 109, byte 31 NUL
  std::string id;
  uint32_t loginKey = 0;
  uint32_t clientKey[4] = {0, 0, 0, 0};
};
Login2 ReadLogin2(const Bytes& bytes);

struct Login1 {
  bool valid = false;  // 49 bytes, header 1, bytes 31 and 48 NUL
  std::string id, password;
};
Login1 ReadLogin1(const Bytes& bytes);

struct HandshakeRecord {
  uint8_t header = 0;
  uint32_t handshake = 0, time = 0;
  int32_t delta = 0;
};
HandshakeRecord ReadHandshake(const Bytes& bytes);

uint32_t ReadU32(const Bytes& bytes, size_t offset);

}  // namespace nerim::test::net
