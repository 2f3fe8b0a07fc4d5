// A mark server of our own on 127.0.0.1, stepped from the test's thread: up to five atlases, a
// guild-to-mark index and symbol files per guild. It greets each connection (0xFF), answers the
// login with its phases (2 by default), the index request with its index, a CRC list with only the
// blocks whose CRC differs from its own (zlib's CRC32), a symbol request with the guild's file; it
// records every request, upload and ping answer, and injects faults on request. One connection at
// a time; a closed one makes room for the next.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakePeer.h"
#include "NetMarkPackets.h"
#include "writers/GuildMarkWriters.h"

namespace nerim::test::net {

class FakeMarkServer {
 public:
  // What the next block packet (or index) does wrong.
  enum class Fault {
    kNone,
    kImageIndex7,     // the block packet names image 7
    kBlockIndex80,    // its first block is numbered 80
    kSizeShort,       // its size says 1 byte less than it holds
    kSizeLong,        // 1 byte more (a ping follows, so the client has them all)
    kSizeHuge,        // 655361
    kBlockSizeLies,   // the first block's size says 1 more than its bytes
    kIndexSizeShort,  // the index's size says 1 entry less than its count
    kIndexSizeHuge,   // the index's size is 655361
    kUnknownHeader,   // a byte 0x99 goes before the block packet
    kSilence,         // the CRC list is not answered
  };

  FakeMarkServer() = default;
  int port() const { return peer_.port(); }

  // ---- what it holds
  void SetAtlas(int image, const RgbaImage& atlas);
  void SetIndex(std::vector<std::pair<uint16_t, uint16_t>> guildMarks) { index_ = std::move(guildMarks); }
  void SetSymbol(uint32_t guild, Bytes file) { symbols_[guild] = std::move(file); }
  // A block sent in place of the atlas's own (when that block differs).
  void ReplaceBlock(int image, int block, Bytes data) { replaced_[{image, block}] = std::move(data); }
  // The atlases' own blocks again.
  void RestoreBlocks() { replaced_.clear(); }
  // The phases that answer a login, in order.
  std::vector<uint8_t> phases = {2};
  // A ping goes before every answer.
  bool pingBetween = false;
  void InjectFault(Fault fault) { fault_ = fault; }
  // The server ends the connection once an upload has arrived.
  bool closeAfterUpload = true;
  // Ends the open connection.
  void Close();

  // One round: accepts a waiting connection (and greets it), reads what waits and answers every
  // whole request. False while no connection is open.
  bool Step();
  // Sends bytes of its own to the open connection.
  bool SendRaw(const Bytes& bytes) { return peer_.Send(bytes); }
  // The number of connections greeted and of those the client closed.
  int connections() const { return connections_; }
  int closed() const { return closed_; }
  bool IsOpen() const { return open_; }

  // ---- what it received
  std::vector<mark::Login> logins;
  int indexRequests = 0;
  std::vector<mark::CRCList> crcLists;
  std::vector<mark::SymbolRequest> symbolRequests;
  std::vector<mark::MarkUpload> markUploads;
  std::vector<mark::SymbolUpload> symbolUploads;
  int pongs = 0;
  int unknownPackets = 0;
  // The conversation in order: "connect", "login", "index", "crc <image>", "blocks <image> <count>",
  // "symbol <guild>", "mark upload", "symbol upload", "pong", "unknown", "closed".
  std::vector<std::string> events;
  // The blocks sent in each block packet, by image: (image, count).
  std::vector<std::pair<int, int>> blockPackets;

 private:
  void Answer(const Bytes& packet);
  Bytes BlocksFor(const mark::CRCList& list);
  bool Send(const Bytes& bytes);

  FakePeer peer_;
  Bytes pending_;  // received, not yet a whole request
  bool open_ = false;
  int connections_ = 0;
  int closed_ = 0;
  std::map<int, std::vector<marks::MarkBlock>> atlases_;
  std::vector<std::pair<uint16_t, uint16_t>> index_;
  std::map<uint32_t, Bytes> symbols_;
  std::map<std::pair<int, int>, Bytes> replaced_;
  Fault fault_ = Fault::kNone;
  bool closing_ = false;
};

}  // namespace nerim::test::net
