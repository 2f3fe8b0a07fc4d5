/*
 * Builds server packets by appending bytes to a Writer, and reads client requests back from fixed
 * offsets. The packet functions return finished byte vectors, and those with a length field
 * compute it from the payload, unless the caller passes a total or a delta to falsify it. The
 * readers check the exact size before touching a field, because Field does no bounds check of its
 * own.
 */
#include "NetPackets.h"

namespace nerim::test::net {

// Returning the writer lets calls chain. Builders that end in .bytes copy the vector out before
// the temporary Writer dies, so they must return Bytes by value.
Writer& Writer::U8(uint8_t v) {
  bytes.push_back(v);
  return *this;
}

Writer& Writer::U16(uint16_t v) {
  return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
}

Writer& Writer::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

Writer& Writer::U64(uint64_t v) {
  return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
}

// Writes exactly size bytes: "abc" in 5 gives 61 62 63 00 00.
Writer& Writer::Text(const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  return *this;
}

Writer& Writer::Raw(const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

Writer& Writer::Fill(size_t count, uint8_t v) {
  bytes.insert(bytes.end(), count, v);
  return *this;
}

// The two patterns mark bytes 52 to 63 and byte 70, which no member supplies; addr sits between
// them at 64 and port at 68.
Bytes SlotRecord::Build() const {
  Writer w;
  w.U32(id).Text(name, 25).U8(job).U8(level).U32(playMinutes).U8(st).U8(ht).U8(dx).U8(iq).U32(mainPart);
  w.U8(changeName).U32(hairPart).U32(accePart).Fill(12, 0xA5).U32(addr).U16(port).U8(0x5A);
  return w.bytes;
}

uint32_t DottedAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) | (static_cast<uint32_t>(c) << 16) |
         (static_cast<uint32_t>(d) << 24);
}

namespace packet {

Bytes Fixed(uint8_t header, const Bytes& payload) {
  return Writer().U8(header).Raw(payload).bytes;
}

Bytes Phase(uint8_t phase) {
  return Writer().U8(0xFD).U8(phase).bytes;
}

Bytes Handshake(uint32_t handshake, uint32_t time, int32_t delta, uint8_t header) {
  return Writer().U8(header).U32(handshake).U32(time).U32(static_cast<uint32_t>(delta)).bytes;
}

Bytes Ping() {
  return {0x2C};
}

Bytes Dynamic16WithTotal(uint8_t header, uint16_t total, const Bytes& payload) {
  return Writer().U8(header).U16(total).Raw(payload).bytes;
}

// The total includes the 3-byte head and has 16 bits, so the payload may have at most 65532 bytes
// before it wraps.
Bytes Dynamic16(uint8_t header, const Bytes& payload) {
  return Dynamic16WithTotal(header, static_cast<uint16_t>(3 + payload.size()), payload);
}

Bytes Dynamic32(uint8_t header, const Bytes& payload) {
  return Writer().U8(header).U32(static_cast<uint32_t>(5 + payload.size())).Raw(payload).bytes;
}

namespace {

// The deltas alter only the two fields, not the bytes sent. A stream of 10 gives total 17 and
// length 10; a lengthDelta of -3 makes the length 7. The signed sum lets a delta go below zero and
// wrap to a huge length.
Bytes Hybrid(uint8_t header, const Bytes& stream, int lengthDelta, int totalDelta) {
  return Writer()
      .U8(header)
      .U16(static_cast<uint16_t>(7 + static_cast<int>(stream.size()) + totalDelta))
      .U32(static_cast<uint32_t>(static_cast<int64_t>(stream.size()) + lengthDelta))
      .Raw(stream)
      .bytes;
}

}  // namespace

Bytes HybridKeys(const Bytes& stream, int lengthDelta, int totalDelta) {
  return Hybrid(0x98, stream, lengthDelta, totalDelta);
}

Bytes HybridSdb(const Bytes& stream, int lengthDelta, int totalDelta) {
  return Hybrid(0x99, stream, lengthDelta, totalDelta);
}

Bytes LoginFailure(const std::string& status) {
  return Writer().U8(0x07).Text(status, 9).bytes;
}

Bytes AuthSuccess(uint32_t loginKey, uint8_t result) {
  return Writer().U8(0x96).U32(loginKey).U8(result).bytes;
}

Bytes PanamaPack(const std::string& name, const Bytes& iv) {
  Writer w;
  w.U8(0x97).Text(name, 256);
  for (size_t i = 0; i < 32; ++i) w.U8(i < iv.size() ? iv[i] : 0);
  return w.bytes;
}

Bytes Filler() {
  return {0x00};
}

// The number of slots sets the length of all three columns: records, then guild ids, then guild
// names. Missing guild entries are sent as 0 or an empty name, and surplus ones are dropped. Three
// slots give 1 + 213 + 12 + 42 + 8 = 276 bytes.
Bytes LoginSuccess(const Account& account) {
  const size_t n = account.slots.size();
  Writer w;
  w.U8(n == 3 ? 6 : 32);
  for (const SlotRecord& slot : account.slots) w.Raw(slot.Build());
  for (size_t i = 0; i < n; ++i) w.U32(i < account.guildIds.size() ? account.guildIds[i] : 0);
  for (size_t i = 0; i < n; ++i) w.Text(i < account.guildNames.size() ? account.guildNames[i] : "", 14);
  w.U32(account.markHandle).U32(account.markRandomKey);
  return w.bytes;
}

Bytes CreateSuccess(uint8_t slot, const SlotRecord& record) {
  return Writer().U8(8).U8(slot).Raw(record.Build()).bytes;
}

// The braces list the elements: two bytes, not 9 copies of type.
Bytes CreateFailure(uint8_t type) {
  return {9, type};
}

Bytes DeleteSuccess(uint8_t slot) {
  return {10, slot};
}

Bytes DeleteFailure() {
  return {11};
}

Bytes PointChange() {
  return Writer().U8(17).Fill(24, 0x11).bytes;
}

Bytes Empire(uint8_t empire) {
  return {90, empire};
}

Bytes ChangeName(uint32_t playerId, const std::string& name) {
  return Writer().U8(107).U32(playerId).Text(name, 25).bytes;
}

Bytes LoginKey(uint32_t loginKey) {
  return Writer().U8(118).U32(loginKey).bytes;
}

Bytes HandshakeOK() {
  return {252};
}

}  // namespace packet

// Gives 0 when the four bytes do not all fit, which a caller cannot tell from a stored 0.
uint32_t ReadU32(const Bytes& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

namespace {

// The text of a field and whether every byte after it is NUL.
std::string Field(const Bytes& bytes, size_t offset, size_t size, bool* padded) {
  std::string text;
  size_t i = 0;
  while (i < size && bytes[offset + i]) text.push_back(static_cast<char>(bytes[offset + i++]));
  // padded is only ever cleared, so one flag can gather several fields and the caller must set it
  // to true first. "ab", NUL, "c" gives "ab" and clears it. A text that fills the field skips this
  // loop, so the callers check the last byte themselves.
  for (; i < size; ++i) {
    if (bytes[offset + i]) *padded = false;
  }
  return text;
}

}  // namespace

Login3 ReadLogin3(const Bytes& bytes) {
  Login3 out;
  if (bytes.size() != 117 || bytes[0] != 111) return out;
  out.padded = true;
  out.id = Field(bytes, 1, 31, &out.padded);
  out.password = Field(bytes, 32, 17, &out.padded);
  for (int i = 0; i < 4; ++i) out.clientKey[i] = ReadU32(bytes, 49 + 4 * i);
  out.version = Field(bytes, 65, 33, &out.padded);
  out.deviceId = Field(bytes, 98, 19, &out.padded);
  // Stray bytes after a terminator leave valid true here and show in padded alone; ReadLogin2 and
  // ReadLogin1 fold both into valid.
  out.valid = bytes[31] == 0 && bytes[48] == 0 && bytes[97] == 0 && bytes[116] == 0;
  return out;
}

Login2 ReadLogin2(const Bytes& bytes) {
  Login2 out;
  if (bytes.size() != 52 || bytes[0] != 109) return out;
  bool padded = true;
  out.id = Field(bytes, 1, 31, &padded);
  out.loginKey = ReadU32(bytes, 32);
  for (int i = 0; i < 4; ++i) out.clientKey[i] = ReadU32(bytes, 36 + 4 * i);
  out.valid = padded && bytes[31] == 0;
  return out;
}

Login1 ReadLogin1(const Bytes& bytes) {
  Login1 out;
  if (bytes.size() != 49 || bytes[0] != 1) return out;
  bool padded = true;
  out.id = Field(bytes, 1, 31, &padded);
  out.password = Field(bytes, 32, 17, &padded);
  out.valid = padded && bytes[31] == 0 && bytes[48] == 0;
  return out;
}

// There is no valid flag: a wrong size gives an all-zero record, and the header is returned
// unchecked for the caller to compare.
HandshakeRecord ReadHandshake(const Bytes& bytes) {
  HandshakeRecord out;
  if (bytes.size() != 13) return out;
  out.header = bytes[0];
  out.handshake = ReadU32(bytes, 1);
  out.time = ReadU32(bytes, 5);
  out.delta = static_cast<int32_t>(ReadU32(bytes, 9));
  return out;
}

}  // namespace nerim::test::net
