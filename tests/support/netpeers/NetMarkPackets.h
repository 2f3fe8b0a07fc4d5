// The mark server's packets, built and read byte by byte (little-endian, packed): what the server
// sends (handshake, phase, ping, mark index, mark blocks, symbol) with sizes that may lie, and the
// client's requests read back field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "FakePeer.h"

namespace nerim::test::net::mark {

// ---- server to client ----
Bytes Handshake();           // 0xFF and 12 bytes (13)
Bytes Phase(uint8_t phase);  // 0xFD (2)
Bytes Ping();                // 0x2C (1)
// 0x66: u32 size, u16 count, count x {u16 guild, u16 mark}; size and count may be given wrong.
Bytes Index(const std::vector<std::pair<uint16_t, uint16_t>>& guildMarks,
            std::optional<uint32_t> size = std::nullopt, std::optional<uint16_t> count = std::nullopt);
struct Block {
  uint8_t index = 0;
  Bytes data;                            // LZO1X bytes
  std::optional<uint32_t> declaredSize;  // the size field, when it lies
};
// 0x64: u32 size, u8 image, u32 count, the blocks; size and count may be given wrong.
Bytes Blocks(uint8_t image, const std::vector<Block>& blocks, std::optional<uint32_t> size = std::nullopt,
             std::optional<uint32_t> count = std::nullopt);
// 0x85: u16 size, u32 guild, the file; the size may be given wrong.
Bytes Symbol(uint32_t guild, const Bytes& file, std::optional<uint16_t> size = std::nullopt);

// ---- client to server ----
enum : uint8_t {
  kLogin = 0x64,
  kCRCList = 0x65,
  kMarkUpload = 0x66,
  kIndexRequest = 0x68,
  kSymbolUpload = 0x70,
  kSymbolRequest = 0x71,
  kPong = 0xFE,
};
// The size of the client packet at the front of bytes: 0 while incomplete, nullopt for an unknown
// header (or a symbol upload shorter than its head).
std::optional<size_t> ClientPacketSize(const uint8_t* bytes, size_t available);

struct Login {
  uint32_t handle = 0, key = 0;
};
struct CRCList {
  uint8_t image = 0;
  std::vector<uint32_t> crcs;  // 80
};
struct SymbolRequest {
  uint32_t guild = 0, crc = 0, size = 0;
};
struct MarkUpload {
  uint32_t guild = 0;
  Bytes pixels;  // 768: R, G, B, A, rows top to bottom
  uint64_t value = 0;
};
struct SymbolUpload {
  uint16_t size = 0;
  uint32_t guild = 0;
  uint64_t value = 0;
  Bytes file;
};
// Each reads one whole packet of its header (as ClientPacketSize framed it).
Login ReadLogin(const Bytes& packet);
CRCList ReadCRCList(const Bytes& packet);
SymbolRequest ReadSymbolRequest(const Bytes& packet);
MarkUpload ReadMarkUpload(const Bytes& packet);
SymbolUpload ReadSymbolUpload(const Bytes& packet);

}  // namespace nerim::test::net::mark
