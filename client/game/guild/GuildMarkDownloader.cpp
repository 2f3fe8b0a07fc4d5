/*
 * Runs the client end of a mark or symbol download as a small state machine driven by repeated
 * Process calls. Each step peeks one header byte, waits until enough of that packet is buffered,
 * then hands it to the branch or handler for that header. In a mark download the index handler and
 * the block handler both end by sending the next CRC list, so the exchange advances one image per
 * answer until the counter passes the last image. In a symbol download the requests go out
 * together, and each answer is written to its guild's file. Handlers return true both for "done"
 * and for "wait for more bytes", and false only to have the connection closed.
 */
#include "GuildMarkDownloader.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>

#include "AbstractCharacterManager.h"
#include "GameType.h"
#include "GraphicImage.h"
#include "GuildMarkImage.h"
#include "GuildMarkManager.h"
#include "GuildMarkProtocol.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Utils.h"

namespace {

using namespace guild_mark_protocol;

// Heads: what must be buffered before a packet is looked at.
constexpr int kIndexHeadSize = 7;   // header, u32 size, u16 count
constexpr int kBlockHeadSize = 10;  // header, u32 size, u8 image, u32 count
constexpr int kSymbolHeadSize = 7;  // header, u16 size, u32 guild
constexpr int kBlockEntryHead = 5;  // u8 block, u32 size
constexpr int kIndexEntrySize = 4;  // u16 guild, u16 mark
// The header byte, the image number and one u32 per block: 2 + 4 * 80 = 322.
constexpr int kCRCListSize = 1 + 1 + 4 * CGuildMarkImage::BLOCK_TOTAL_COUNT;  // 322
// The header byte followed by three u32 values (guild, CRC, size): 1 + 3 * 4 = 13.
constexpr int kSymbolRequestSize = 13;

// The bytes a packet needs before it is handled; 0 for a header the connection does not know.
int NeededBytes(BYTE header) {
  // For the index, block and symbol packets this covers only the head; their handlers read the
  // full size from it and wait again for the rest.
  switch (header) {
    case HEADER_GC_PING:
      return 1;
    case HEADER_GC_MARK_BLOCK:
      return kBlockHeadSize;
    case HEADER_GC_MARK_DIFF_DATA:
      return 1;
    case HEADER_GC_MARK_IDXLIST:
      return kIndexHeadSize;
    case HEADER_GC_SYMBOL_DATA:
      return kSymbolHeadSize;
    case HEADER_GC_PHASE:
      return PHASE_SIZE;
    case HEADER_GC_HANDSHAKE:
      return HANDSHAKE_SIZE;
    default:
      return 0;
  }
}

// The drawn marks read the atlas through an image resource: one already loaded shows the new file.
void ReloadImageResource(const std::string& path) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  if (!resources) return;
  CResource* resource = resources->GetResourcePointer(path.c_str());
  if (resource && resource->IsType(CGraphicImage::Type()) && resource->IsData()) resource->Reload();
}

// Null stands for ReadSymbolFile; the choice is made anew each time symbol requests are sent.
CGuildMarkDownloader::TSymbolFileReader g_symbolFileReader = nullptr;

}  // namespace

CGuildMarkDownloader::SSymbolFile CGuildMarkDownloader::ReadSymbolFile(const char* fileName) {
  SSymbolFile file;
  file.crc = GetFileCRC32(fileName);
  file.size = GetFileSize(fileName);
  return file;
}

void CGuildMarkDownloader::SetSymbolFileReader(TSymbolFileReader reader) {
  g_symbolFileReader = reader;
}

CGuildMarkDownloader::CGuildMarkDownloader() {
  SetRecvBufferSize(RECV_BUFFER_SIZE);
  SetSendBufferSize(SEND_BUFFER_SIZE);
}

CGuildMarkDownloader::~CGuildMarkDownloader() = default;

// The held-packet fields are left alone, because Process zeroes the held size before each step.
void CGuildMarkDownloader::__Reset() {
  m_state = STATE_IDLE;
  m_mode = MODE_NONE;
  m_handle = 0;
  m_randomKey = 0;
  m_imageCounter = 0;
  m_guildIDs.clear();
  m_requestedSymbols.clear();
}

bool CGuildMarkDownloader::__Start(const CNetworkAddress& address, DWORD handle, DWORD randomKey,
                                   EMode mode) {
  // The state stays STATE_IDLE until OnConnectSuccess, so Process takes no step on a connection
  // that is still being made.
  m_handle = handle;
  m_randomKey = randomKey;
  m_mode = mode;
  return CNetworkStream::Connect(address, CONNECT_LIMIT_SECONDS);
}

bool CGuildMarkDownloader::Connect(const CNetworkAddress& address, DWORD handle, DWORD randomKey) {
  __Reset();
  return __Start(address, handle, randomKey, MODE_MARK);
}

bool CGuildMarkDownloader::ConnectToRecvSymbol(const CNetworkAddress& address, DWORD handle, DWORD randomKey,
                                               const std::vector<DWORD>& guildIDs) {
  // The reset empties the guild list, so it has to come before the new list is stored.
  __Reset();
  m_guildIDs = guildIDs;
  return __Start(address, handle, randomKey, MODE_SYMBOL);
}

void CGuildMarkDownloader::OnConnectSuccess() {
  m_state = STATE_CONNECTED;
}

void CGuildMarkDownloader::OnConnectFailure() {
  __Reset();
}

void CGuildMarkDownloader::OnRemoteDisconnect() {
  __Reset();
}

void CGuildMarkDownloader::OnDisconnect() {
  __Reset();
}

void CGuildMarkDownloader::Process() {
  CNetworkStream::Process();
  // __Finish only marks the state during a step; the connection is closed here, on the following
  // call, after the stream has been polled once more.
  if (m_state == STATE_FINISHED) {
    __Reset();
    Disconnect();
    return;
  }
  if (m_state != STATE_CONNECTED) return;
  bool stepped = true;
  // An exception thrown before a handler has held its packet then finds size 0, and nothing is
  // skipped by mistake.
  m_heldSize = 0;
  try {
    stepped = __Step();
  } catch (const std::exception& error) {
    TraceError("CGuildMarkDownloader: the handler of a packet failed (%s); the packet is dropped",
               error.what());
    // The assignment to stepped never took place, so it is still true and the connection stays
    // open.
    __DropHeldPacket();
  }
  if (!stepped) {
    __Reset();
    Disconnect();
  }
}

void CGuildMarkDownloader::__HoldPacket(int size) {
  m_heldStart = GetRecvReadPos();
  m_heldEpoch = GetRecvEpoch();
  m_heldSize = size;
}

void CGuildMarkDownloader::__DropHeldPacket() {
  // Both the epoch and the position must still match. Skipping after the handler has already
  // consumed its packet would eat into the next one and lose the packet boundaries.
  if (m_heldSize > 0 && GetRecvEpoch() == m_heldEpoch && GetRecvReadPos() == m_heldStart)
    RecvNoFetch(m_heldSize);
  m_heldSize = 0;
}

bool CGuildMarkDownloader::__Step() {
  BYTE header;
  // Peek leaves the byte in the buffer, so a packet that is not complete yet is looked at afresh
  // on the next call.
  if (!Peek(1, &header)) return true;
  const int needed = NeededBytes(header);
  // The length of an unknown packet cannot be known, so there is no way to skip to the next one
  // and the connection ends.
  if (needed == 0) {
    TraceError("CGuildMarkDownloader: unknown header %u", static_cast<unsigned>(header));
    return false;
  }
  if (GetRecvBufferSize() < needed) return true;

  // A fixed packet is consumed before anything is done with it; the others are held (__HoldPacket)
  // once their head gives their size, for the guard in Process.
  switch (header) {
    case HEADER_GC_HANDSHAKE:
      // The handshake's contents mean nothing to this connection.
      RecvNoFetch(HANDSHAKE_SIZE);
      return __SendLogin();
    case HEADER_GC_PHASE: {
      BYTE packet[PHASE_SIZE];
      Recv(PHASE_SIZE, packet);
      // Other phases are consumed and ignored; only the login phase triggers the requests.
      if (packet[1] != PHASE_LOGIN) return true;
      if (m_mode == MODE_MARK) {
        const BYTE request = HEADER_CG_MARK_IDXLIST;
        return Send(1, &request);
      }
      if (m_mode == MODE_SYMBOL) return __SendSymbolRequests();
      return true;
    }
    case HEADER_GC_PING: {
      RecvNoFetch(1);
      const BYTE pong = HEADER_CG_PONG;
      return Send(1, &pong);
    }
    case HEADER_GC_MARK_DIFF_DATA:
      RecvNoFetch(1);
      return true;
    case HEADER_GC_MARK_IDXLIST:
      return __RecvIndex();
    case HEADER_GC_MARK_BLOCK:
      return __RecvBlocks();
    case HEADER_GC_SYMBOL_DATA:
      return __RecvSymbol();
    // NeededBytes has already turned away headers without a case here. A new header must be added
    // to both switches, or its first packet closes the connection.
    default:
      return false;
  }
}

bool CGuildMarkDownloader::__SendLogin() {
  BYTE packet[LOGIN_SIZE];
  PutLogin(packet, m_handle, m_randomKey);
  return Send(sizeof(packet), packet);
}

bool CGuildMarkDownloader::__SendSymbolRequests() {
  const TSymbolFileReader read = g_symbolFileReader ? g_symbolFileReader : &ReadSymbolFile;
  std::unordered_map<DWORD, SSymbolFile> files;
  for (const DWORD guildID : m_guildIDs) {
    // The requests that fit go (Send keeps one byte free); the others wait for a later download.
    if (!HasSpaceToSend(kSymbolRequestSize + 1)) break;
    // A repeated guild finds its entry already in the map and reuses the CRC and size, but still
    // sends a request of its own.
    const auto [known, fresh] = files.try_emplace(guildID);
    if (fresh) known->second = read(GetGuildSymbolFileName(guildID));
    BYTE packet[kSymbolRequestSize];
    packet[0] = HEADER_CG_SYMBOL_CRC;
    PutU32(packet + 1, guildID);
    PutU32(packet + 5, known->second.crc);
    PutU32(packet + 9, known->second.size);
    if (!Send(sizeof(packet), packet)) break;
    // Recorded only after a successful Send, since __RecvSymbol refuses guilds that are not in
    // this set.
    m_requestedSymbols.insert(guildID);
  }
  return true;
}

bool CGuildMarkDownloader::__SendNextCRCListOrFinish() {
  CGuildMarkManager* marks = CGuildMarkManager::ms_singleton;
  DWORD crcs[CGuildMarkImage::BLOCK_TOTAL_COUNT];
  // The order matters: the manager must exist before it is asked for its count, and the CRCs are
  // filled in last. With two images, the calls send lists 0 and 1, and the third finds 2 >= 2 and
  // finishes.
  if (!marks || m_imageCounter >= marks->GetMarkImageCount() ||
      !marks->GetBlockCRCList(m_imageCounter, crcs)) {
    __Finish();
    return true;
  }
  BYTE packet[kCRCListSize];
  packet[0] = HEADER_CG_MARK_CRCLIST;
  packet[1] = m_imageCounter;
  for (int i = 0; i < CGuildMarkImage::BLOCK_TOTAL_COUNT; ++i) PutU32(packet + 2 + 4 * i, crcs[i]);
  // Moved on before the answer arrives, so the call made after that answer names the next image.
  ++m_imageCounter;
  return Send(sizeof(packet), packet);
}

void CGuildMarkDownloader::__Finish() {
  m_state = STATE_FINISHED;
  if (IAbstractCharacterManager* characters = IAbstractCharacterManager::ms_singleton)
    characters->RefreshAllGuildMark();
}

bool CGuildMarkDownloader::__RecvIndex() {
  BYTE head[kIndexHeadSize];
  Peek(kIndexHeadSize, head);
  const uint32_t size = ReadU32(head + 1);
  const uint32_t count = ReadU16(head + 5);
  // The size must agree exactly with the count: 3 marks need 7 + 4 * 3 = 19 bytes. The count comes
  // from a u16, so the sum cannot overflow.
  if (size != kIndexHeadSize + kIndexEntrySize * count || size > RECV_BUFFER_SIZE) {
    TraceError("CGuildMarkDownloader: mark index of %u bytes for %u marks", size, count);
    return false;
  }
  if (GetRecvBufferSize() < static_cast<int>(size)) return true;
  __HoldPacket(static_cast<int>(size));

  // The entries are read in place in the receive buffer, which is why the packet is consumed only
  // after the loop.
  const BYTE* entries = GetRecvBufferData() + GetRecvReadPos() + kIndexHeadSize;
  CGuildMarkManager* marks = CGuildMarkManager::ms_singleton;
  if (marks) {
    for (uint32_t i = 0; i < count; ++i)
      marks->AddMarkIDByGuildID(ReadU16(entries + kIndexEntrySize * i),
                                ReadU16(entries + kIndexEntrySize * i + 2));
    marks->LoadMarkImages();
  }
  RecvNoFetch(static_cast<int>(size));
  // The CRC lists start from image 0 after each index.
  m_imageCounter = 0;
  return __SendNextCRCListOrFinish();
}

bool CGuildMarkDownloader::__RecvBlocks() {
  BYTE head[kBlockHeadSize];
  Peek(kBlockHeadSize, head);
  const uint32_t size = ReadU32(head + 1);
  const DWORD imageIndex = head[5];
  const uint32_t count = ReadU32(head + 6);
  // The lower bound on size comes first so that the subtraction cannot wrap. The count is compared
  // by division because multiplying a forged u32 count by 5 could overflow: a 30-byte packet has a
  // 20-byte body and allows at most 4 blocks.
  if (size < kBlockHeadSize || size > RECV_BUFFER_SIZE || imageIndex >= CGuildMarkManager::MAX_IMAGE_COUNT ||
      count > (size - kBlockHeadSize) / kBlockEntryHead) {
    TraceError("CGuildMarkDownloader: mark blocks of %u bytes, image %u, %u blocks", size, imageIndex, count);
    return false;
  }
  if (GetRecvBufferSize() < static_cast<int>(size)) return true;
  __HoldPacket(static_cast<int>(size));

  // The block sizes must fill the packet exactly before any block is stored.
  const BYTE* body = GetRecvBufferData() + GetRecvReadPos() + kBlockHeadSize;
  const uint32_t bodySize = size - kBlockHeadSize;
  uint32_t used = 0;
  // This pass keeps used <= bodySize, so the subtractions never wrap. Blocks of 100 and 50 bytes
  // bring used to 105 and then 160, which must equal the body size.
  for (uint32_t i = 0; i < count; ++i) {
    if (bodySize - used < kBlockEntryHead) return false;
    const uint32_t blockSize = ReadU32(body + used + 1);
    if (blockSize > bodySize - used - kBlockEntryHead) return false;
    used += kBlockEntryHead + blockSize;
  }
  if (used != bodySize) {
    TraceError("CGuildMarkDownloader: mark blocks of %u bytes hold %u", bodySize, used);
    return false;
  }

  CGuildMarkManager* marks = CGuildMarkManager::ms_singleton;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DWORD block = body[at];
    const uint32_t blockSize = ReadU32(body + at + 1);
    const BYTE* data = body + at + kBlockEntryHead;
    at += kBlockEntryHead + blockSize;
    // The offset has already moved past this block, so an oversized one is skipped alone and the
    // blocks after it are still stored.
    if (blockSize >= BLOCK_SIZE_LIMIT) {
      TraceError("RecvMarkBlock: data corrupted");
      continue;
    }
    if (marks) marks->SaveBlockFromCompressedData(imageIndex, block, data, blockSize);
  }
  RecvNoFetch(static_cast<int>(size));

  // Saving and reloading happen once per packet, after its last block, and the file must be
  // written before the resource is reloaded. A count of 0 leaves the file untouched.
  if (count > 0 && marks) {
    marks->SaveMarkImage(imageIndex);
    std::string path;
    if (marks->GetMarkImageFilename(imageIndex, path)) ReloadImageResource(path);
  }
  return __SendNextCRCListOrFinish();
}

bool CGuildMarkDownloader::__RecvSymbol() {
  BYTE head[kSymbolHeadSize];
  Peek(kSymbolHeadSize, head);
  const uint16_t size = ReadU16(head + 1);
  const DWORD guildID = ReadU32(head + 3);
  // A smaller size would make the data size below wrap around. No upper check is needed, as a u16
  // size is always below the receive buffer's 640 KB.
  if (size < kSymbolHeadSize) {
    TraceError("CGuildMarkDownloader: symbol packet of %u bytes", static_cast<unsigned>(size));
    return false;
  }
  if (GetRecvBufferSize() < size) return true;
  __HoldPacket(size);

  if (m_requestedSymbols.count(guildID) == 0) {
    TraceError("CGuildMarkDownloader: symbol of guild %u was not asked for", guildID);
    RecvNoFetch(size);
    return true;
  }
  const BYTE* data = GetRecvBufferData() + GetRecvReadPos() + kSymbolHeadSize;
  const size_t dataSize = size - kSymbolHeadSize;
  // The symbol's file name is formatted into a shared buffer: copied before anything else formats.
  const std::string fileName = GetGuildSymbolFileName(guildID);
  if (IsInsideDataDirectory(fileName.c_str())) {
    MyCreateDirectory(fileName.c_str());
    // Opening with "wb" replaces the old symbol, and a packet without data leaves an empty file.
    // If the file cannot be opened, the packet is still consumed and the download goes on.
    if (FILE* file = std::fopen(fileName.c_str(), "wb")) {
      if (dataSize > 0) std::fwrite(data, 1, dataSize, file);
      std::fclose(file);
    }
  } else {
    TraceError("CGuildMarkDownloader: %s lies outside the data directory", fileName.c_str());
  }
  RecvNoFetch(size);
  return true;
}
