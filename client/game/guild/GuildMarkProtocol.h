#pragma once

// The mark server's protocol as both connections speak it: one-byte headers, numbers little-endian
// and packed. Sizes are whole packets, header included.

#include <windows.h>

#include <cstdint>

namespace guild_mark_protocol {

enum : BYTE {
  // client to server
  HEADER_CG_MARK_LOGIN = 0x64,     // 9: u32 handle, u32 random key
  HEADER_CG_MARK_CRCLIST = 0x65,   // 322: u8 image, u32 CRC[80]
  HEADER_CG_MARK_UPLOAD = 0x66,    // 781: u32 guild, 768 pixel bytes, u64 upload value
  HEADER_CG_MARK_IDXLIST = 0x68,   // 1
  HEADER_CG_SYMBOL_UPLOAD = 0x70,  // 15 + n: u16 size, u32 guild, u64 upload value, the file
  HEADER_CG_SYMBOL_CRC = 0x71,     // 13: u32 guild, u32 CRC32 of the file, u32 its size
  HEADER_CG_PONG = 0xFE,           // 1

  // server to client
  HEADER_GC_PING = 0x2C,            // 1
  HEADER_GC_MARK_BLOCK = 0x64,      // 10 + sum(5 + size): u32 size, u8 image, u32 count, blocks
  HEADER_GC_MARK_DIFF_DATA = 0x65,  // 1
  HEADER_GC_MARK_IDXLIST = 0x66,    // 7 + 4 count: u32 size, u16 count, {u16 guild, u16 mark}
  HEADER_GC_SYMBOL_DATA = 0x85,     // 7 + n: u16 size, u32 guild, the file
  HEADER_GC_PHASE = 0xFD,           // 2: u8 phase
  HEADER_GC_HANDSHAKE = 0xFF,       // 13: 12 bytes nobody reads
};

// The phase in which the client speaks.
constexpr BYTE PHASE_LOGIN = 2;
constexpr int HANDSHAKE_SIZE = 13;
constexpr int PHASE_SIZE = 2;
constexpr int LOGIN_SIZE = 9;

inline uint16_t ReadU16(const BYTE* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadU32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutU16(BYTE* p, uint16_t value) {
  p[0] = static_cast<BYTE>(value);
  p[1] = static_cast<BYTE>(value >> 8);
}

inline void PutU32(BYTE* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

inline void PutU64(BYTE* p, uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

// The mark login: the handle and random key of the game login.
inline void PutLogin(BYTE* packet, DWORD handle, DWORD randomKey) {
  packet[0] = HEADER_CG_MARK_LOGIN;
  PutU32(packet + 1, handle);
  PutU32(packet + 5, randomKey);
}

}  // namespace guild_mark_protocol
