/*
 * Plays the server's side of the mark connection on plain byte vectors, with integers low byte
 * first. The first half builds server packets, whose sizes and counts can be overridden without
 * changing the data that follows. The second half takes client packets apart: ClientPacketSize
 * finds where a packet ends, then the Read function for its header decodes it. Those readers check
 * no lengths, so they need a complete packet.
 */
#include "NetMarkPackets.h"

namespace nerim::test::net::mark {

namespace {

void U16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void U32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is cast before its shift, as a promoted p[3] of 0x80 or more would not fit a signed
// int after << 24.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | static_cast<uint64_t>(GetU32(p + 4)) << 32;
}

}  // namespace

Bytes Handshake() {
  Bytes out = {0xFF};
  // Twelve bytes the client skips: something that is no other packet.
  for (int i = 0; i < 12; ++i) out.push_back(static_cast<uint8_t>(0xA0 + i));
  return out;
}

Bytes Phase(uint8_t phase) {
  return {0xFD, phase};
}

Bytes Ping() {
  return {0x2C};
}

Bytes Index(const std::vector<std::pair<uint16_t, uint16_t>>& guildMarks, std::optional<uint32_t> size,
            std::optional<uint16_t> count) {
  Bytes out = {0x66};
  // The size covers the 7-byte head and 4 bytes for each pair: two pairs give 15.
  U32(out, size.value_or(static_cast<uint32_t>(7 + 4 * guildMarks.size())));
  U16(out, count.value_or(static_cast<uint16_t>(guildMarks.size())));
  for (const auto& [guild, markId] : guildMarks) {
    U16(out, guild);
    U16(out, markId);
  }
  return out;
}

Bytes Blocks(uint8_t image, const std::vector<Block>& blocks, std::optional<uint32_t> size,
             std::optional<uint32_t> count) {
  size_t total = 10;
  // The total counts the bytes really present, even where a block declares another size. Two
  // blocks of 100 bytes give 10 + 2 * 105 = 220.
  for (const Block& b : blocks) total += 5 + b.data.size();
  Bytes out = {0x64};
  U32(out, size.value_or(static_cast<uint32_t>(total)));
  out.push_back(image);
  U32(out, count.value_or(static_cast<uint32_t>(blocks.size())));
  for (const Block& b : blocks) {
    out.push_back(b.index);
    U32(out, b.declaredSize.value_or(static_cast<uint32_t>(b.data.size())));
    out.insert(out.end(), b.data.begin(), b.data.end());
  }
  return out;
}

Bytes Symbol(uint32_t guild, const Bytes& file, std::optional<uint16_t> size) {
  Bytes out = {0x85};
  U16(out, size.value_or(static_cast<uint16_t>(7 + file.size())));
  U32(out, guild);
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// Returns the packet's full size once all of it has arrived, 0 while more bytes are needed, and
// nullopt for an unknown header or an impossible length. A caller must keep the last two apart:
// waiting cannot cure nullopt.
std::optional<size_t> ClientPacketSize(const uint8_t* bytes, size_t available) {
  if (available == 0) return 0;
  size_t size = 0;
  switch (bytes[0]) {
    case kLogin:
      size = 9;
      break;
    case kCRCList:
      size = 322;
      break;
    case kMarkUpload:
      size = 781;
      break;
    case kIndexRequest:
    case kPong:
      size = 1;
      break;
    case kSymbolRequest:
      size = 13;
      break;
    case kSymbolUpload:
      // The length sits in bytes 1 and 2, so it cannot be read before three bytes are there.
      if (available < 3) return 0;
      size = GetU16(bytes + 1);
      // 15 is the fixed head: header 1, size 2, guild 4, value 8. A smaller length would make
      // ReadSymbolUpload read beyond the packet.
      if (size < 15) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  return available >= size ? size : 0;
}

Login ReadLogin(const Bytes& p) {
  return {GetU32(&p[1]), GetU32(&p[5])};
}

CRCList ReadCRCList(const Bytes& p) {
  CRCList list;
  list.image = p[1];
  for (int i = 0; i < 80; ++i) list.crcs.push_back(GetU32(&p[2 + 4 * i]));
  return list;
}

SymbolRequest ReadSymbolRequest(const Bytes& p) {
  return {GetU32(&p[1]), GetU32(&p[5]), GetU32(&p[9])};
}

MarkUpload ReadMarkUpload(const Bytes& p) {
  MarkUpload upload;
  upload.guild = GetU32(&p[1]);
  // The pixels fill bytes 5 to 772 and the value the last 8, which makes the 781 bytes that
  // ClientPacketSize asks for.
  upload.pixels.assign(p.begin() + 5, p.begin() + 5 + 768);
  upload.value = GetU64(&p[5 + 768]);
  return upload;
}

SymbolUpload ReadSymbolUpload(const Bytes& p) {
  SymbolUpload upload;
  upload.size = GetU16(&p[1]);
  upload.guild = GetU32(&p[3]);
  upload.value = GetU64(&p[7]);
  // The file runs to the end of the vector, not to the declared size, so p must hold this one
  // packet and nothing behind it.
  upload.file.assign(p.begin() + 15, p.end());
  return upload;
}

}  // namespace nerim::test::net::mark
