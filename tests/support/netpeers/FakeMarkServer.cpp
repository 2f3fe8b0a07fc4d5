/*
 * Plays the server side of a mark conversation, one Step at a time. Step accepts and greets a
 * client, gathers its bytes in pending_, cuts whole packets from the front and hands each to
 * Answer, which records it and replies through Send. A CRC list is answered by BlocksFor, which
 * picks the differing blocks and applies an armed fault to that one packet.
 */
#include "FakeMarkServer.h"

namespace nerim::test::net {

void FakeMarkServer::SetAtlas(int image, const RgbaImage& atlas) {
  atlases_[image] = marks::AtlasBlocks(atlas);
}

// The greeting also passes through here, so with pingBetween set a ping precedes even the
// handshake. If the ping fails, the bytes are not tried.
bool FakeMarkServer::Send(const Bytes& bytes) {
  if (pingBetween && !peer_.Send(mark::Ping())) return false;
  return peer_.Send(bytes);
}

// Dropping pending_ keeps half a request from being joined to the first bytes of the next
// connection. closed_ rises whichever side ended the connection.
void FakeMarkServer::Close() {
  if (!open_) return;
  pending_.clear();
  peer_.Close();
  open_ = false;
  ++closed_;
  events.push_back("closed");
}

bool FakeMarkServer::Step() {
  if (!open_) {
    if (!peer_.TryAccept()) return false;
    open_ = true;
    ++connections_;
    events.push_back("connect");
    Send(mark::Handshake());
  }
  // The result is held back until after the loop, so requests that arrived just before the client
  // closed are still recorded.
  const bool alive = peer_.Poll();
  Bytes more;
  if (peer_.Take(peer_.Available(), &more)) pending_.insert(pending_.end(), more.begin(), more.end());
  while (!pending_.empty()) {
    const std::optional<size_t> size = mark::ClientPacketSize(pending_.data(), pending_.size());
    // Without a size the start of the next packet cannot be found, so everything pending is
    // dropped.
    if (!size) {
      ++unknownPackets;
      events.push_back("unknown");
      pending_.clear();
      break;
    }
    // Zero means the packet is still incomplete; its bytes stay in pending_ for a later Step.
    if (*size == 0) break;
    const Bytes packet(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
    Answer(packet);
  }
  // Answer only sets closing_ on an upload; closing here lets the other requests of the same batch
  // be handled first.
  if (closing_) {
    closing_ = false;
    Close();
    return false;
  }
  if (!alive) Close();
  return open_;
}

void FakeMarkServer::Answer(const Bytes& packet) {
  switch (packet[0]) {
    case mark::kLogin:
      logins.push_back(mark::ReadLogin(packet));
      events.push_back("login");
      for (uint8_t phase : phases) Send(mark::Phase(phase));
      break;
    case mark::kIndexRequest: {
      ++indexRequests;
      events.push_back("index");
      Fault fault = fault_;
      std::optional<uint32_t> size;
      // With three entries this gives 7 + 4 * 2 = 15, leaving one four-byte entry out of the size.
      if (fault == Fault::kIndexSizeShort) size = static_cast<uint32_t>(7 + 4 * (index_.size() - 1));
      if (fault == Fault::kIndexSizeHuge) size = 655361;
      // Only an index fault is used up here; a block fault stays armed for the next CRC list.
      if (size) fault_ = Fault::kNone;
      Send(mark::Index(index_, size));
      break;
    }
    case mark::kCRCList: {
      const mark::CRCList list = mark::ReadCRCList(packet);
      crcLists.push_back(list);
      events.push_back("crc " + std::to_string(list.image));
      // This fault is not cleared, so lists go unanswered, though recorded, until another fault or
      // kNone is injected.
      if (fault_ == Fault::kSilence) break;
      Send(BlocksFor(list));
      break;
    }
    case mark::kSymbolRequest: {
      const mark::SymbolRequest request = mark::ReadSymbolRequest(packet);
      symbolRequests.push_back(request);
      events.push_back("symbol " + std::to_string(request.guild));
      const auto found = symbols_.find(request.guild);
      // A guild with no symbol set gets no reply; the request is still recorded.
      if (found != symbols_.end()) Send(mark::Symbol(request.guild, found->second));
      break;
    }
    case mark::kMarkUpload:
      markUploads.push_back(mark::ReadMarkUpload(packet));
      events.push_back("mark upload");
      closing_ = closeAfterUpload;
      break;
    case mark::kSymbolUpload:
      symbolUploads.push_back(mark::ReadSymbolUpload(packet));
      events.push_back("symbol upload");
      closing_ = closeAfterUpload;
      break;
    case mark::kPong:
      ++pongs;
      events.push_back("pong");
      break;
    default:
      break;
  }
}

// An image without an atlas yields a packet with no blocks. The comparison uses the atlas's own
// CRC even for a replaced block, so the replacement goes out whenever the client's CRC differs
// from the atlas.
Bytes FakeMarkServer::BlocksFor(const mark::CRCList& list) {
  std::vector<mark::Block> blocks;
  const auto atlas = atlases_.find(list.image);
  if (atlas != atlases_.end()) {
    for (int i = 0; i < marks::kBlockCount; ++i) {
      const marks::MarkBlock& own = atlas->second[static_cast<size_t>(i)];
      if (own.crc == list.crcs[static_cast<size_t>(i)]) continue;
      mark::Block block;
      block.index = static_cast<uint8_t>(i);
      const auto replaced = replaced_.find({list.image, i});
      block.data = replaced != replaced_.end() ? replaced->second : own.compressed;
      blocks.push_back(std::move(block));
    }
  }
  uint8_t image = list.image;
  std::optional<uint32_t> size;
  // Counts 10 bytes for the packet and 5 for each block besides its data: blocks of 100 and 50
  // bytes give 10 + 105 + 55 = 170, so kSizeShort declares 169 and kSizeLong 171.
  size_t total = 10;
  for (const mark::Block& b : blocks) total += 5 + b.data.size();
  Bytes prefix;
  bool longBy1 = false;
  switch (fault_) {
    case Fault::kImageIndex7:
      image = 7;
      break;
    case Fault::kBlockIndex80:
      if (!blocks.empty()) blocks[0].index = 80;
      break;
    case Fault::kSizeShort:
      size = static_cast<uint32_t>(total - 1);
      break;
    case Fault::kSizeLong:
      size = static_cast<uint32_t>(total + 1);
      longBy1 = true;
      break;
    case Fault::kSizeHuge:
      size = 655361;
      break;
    case Fault::kBlockSizeLies:
      if (!blocks.empty()) blocks[0].declaredSize = static_cast<uint32_t>(blocks[0].data.size() + 1);
      break;
    case Fault::kUnknownHeader:
      prefix = {0x99};
      break;
    default:
      break;
  }
  // Block faults last for one packet, and are used up even if there was no block to alter. Index
  // faults stay armed for the next index request.
  if (fault_ != Fault::kNone && fault_ != Fault::kSilence && fault_ != Fault::kIndexSizeShort &&
      fault_ != Fault::kIndexSizeHuge)
    fault_ = Fault::kNone;
  blockPackets.emplace_back(image, static_cast<int>(blocks.size()));
  events.push_back("blocks " + std::to_string(image) + " " + std::to_string(blocks.size()));
  Bytes out = mark::Blocks(image, blocks, size);
  prefix.insert(prefix.end(), out.begin(), out.end());
  if (longBy1) prefix.push_back(0x2C);
  return prefix;
}

}  // namespace nerim::test::net
