/*
 * Carries one guild image to the mark server over a connection that is polled, never waited on.
 * Connect and ConnectToSendSymbol first check the file and copy what will be sent into m_mark or
 * m_symbol, and only then does __Start open the socket and keep the login values. OnConnectSuccess
 * lets Process act; from then on each call answers at most one packet through __Step. A failed
 * step or a lost connection leads to __Reset, so the next upload has to load its file again.
 */
#include "GuildMarkUploader.h"

#include <cstring>
#include <exception>

#include "GuildMarkProtocol.h"
#include "MappedFile.h"
#include "NerimTrace.h"
#include "d3dx_image.h"

namespace {

using namespace guild_mark_protocol;

constexpr int kMarkUploadSize = 1 + 4 + CGuildMarkUploader::MARK_BYTES + 8;  // 781

// The image's size from its header (nothing decoded yet: a forged header cannot make the decoder
// allocate), then the pixels as R, G, B, A. error: 2 unreadable, 3 wrong width, 4 wrong height.
bool DecodeSized(const uint8_t* bytes, unsigned size, unsigned width, unsigned height,
                 zd3d::D3DXImagePixels* image, DWORD* error) {
  // Width is judged before height, so a 20 x 20 file offered as a 16 x 12 mark reports the wrong
  // width only.
  unsigned fileWidth = 0, fileHeight = 0;
  if (!zd3d::D3DXImageSize(bytes, size, &fileWidth, &fileHeight)) {
    *error = IAbstractGuildMarkUploader::ERROR_LOAD;
    return false;
  }
  if (fileWidth != width) {
    *error = IAbstractGuildMarkUploader::ERROR_WIDTH;
    return false;
  }
  if (fileHeight != height) {
    *error = IAbstractGuildMarkUploader::ERROR_HEIGHT;
    return false;
  }
  // The decoded size is compared again because the callers rely on it: __LoadMark copies a fixed
  // 16 x 12 x 4 = 768 bytes out of the pixels.
  if (!zd3d::D3DXDecodeImage(bytes, size, image) || image->width != width || image->height != height) {
    *error = IAbstractGuildMarkUploader::ERROR_LOAD;
    return false;
  }
  return true;
}

}  // namespace

CGuildMarkUploader::CGuildMarkUploader() = default;

CGuildMarkUploader::~CGuildMarkUploader() = default;

// Makes the uploader idle and forgets the login. m_kind and m_mark may stay, since __LoadMark and
// __Start write them anew before an upload reads them. Swapping with an empty vector gives the
// symbol's memory back, which clear() would not do.
void CGuildMarkUploader::__Reset() {
  m_state = STATE_IDLE;
  m_handle = 0;
  m_randomKey = 0;
  m_guildID = 0;
  m_uploadValue = 0;
  std::vector<BYTE>().swap(m_symbol);
}

// Resets before loading, because __Reset would otherwise empty what the load has just stored. When
// the file is refused, no connection is tried and error holds the reason.
bool CGuildMarkUploader::Connect(const CNetworkAddress& address, DWORD handle, DWORD randomKey, DWORD guildID,
                                 const char* fileName, DWORD* error, uint64_t uploadValue) {
  __Reset();
  SetRecvBufferSize(RECV_BUFFER_SIZE);
  SetSendBufferSize(MARK_SEND_BUFFER_SIZE);
  if (!__LoadMark(fileName, error)) return false;
  return __Start(address, handle, randomKey, guildID, error, uploadValue, KIND_MARK);
}

bool CGuildMarkUploader::ConnectToSendSymbol(const CNetworkAddress& address, DWORD handle, DWORD randomKey,
                                             DWORD guildID, const char* fileName, DWORD* error,
                                             uint64_t uploadValue) {
  // The reset must come before __LoadSymbol fills m_symbol. This send buffer is 64 KB instead of 1
  // KB, as the whole symbol packet is queued at once.
  __Reset();
  SetRecvBufferSize(RECV_BUFFER_SIZE);
  SetSendBufferSize(SYMBOL_SEND_BUFFER_SIZE);
  if (!__LoadSymbol(fileName, error)) return false;
  return __Start(address, handle, randomKey, guildID, error, uploadValue, KIND_SYMBOL);
}

bool CGuildMarkUploader::__LoadMark(const char* fileName, DWORD* error) {
  CMappedFile file;
  const void* data = nullptr;
  if (!fileName || !file.Create(fileName, &data, 0, 0)) {
    TraceError("CGuildMarkUploader: %s cannot be opened", fileName ? fileName : "");
    *error = ERROR_LOAD;
    return false;
  }
  zd3d::D3DXImagePixels image;
  if (!DecodeSized(static_cast<const uint8_t*>(data), file.Size(), MARK_WIDTH, MARK_HEIGHT, &image, error)) {
    TraceError("CGuildMarkUploader: %s is no %d x %d image (error %u)", fileName, MARK_WIDTH, MARK_HEIGHT,
               *error);
    return false;
  }
  std::memcpy(m_mark, image.rgba.get(), sizeof(m_mark));
  return true;
}

// The image is decoded only to prove its format and size; what is kept for sending is the file's
// own bytes.
bool CGuildMarkUploader::__LoadSymbol(const char* fileName, DWORD* error) {
  CMappedFile file;
  const void* data = nullptr;
  if (!fileName || !file.Create(fileName, &data, 0, 0)) {
    TraceError("CGuildMarkUploader: %s cannot be opened", fileName ? fileName : "");
    *error = ERROR_LOAD;
    return false;
  }
  // A symbol that cannot go out whole is refused here, not after the connection is made.
  if (file.Size() > SYMBOL_DATA_MAX_SIZE) {
    TraceError("CGuildMarkUploader: %s holds %u bytes, more than %d", fileName, file.Size(),
               SYMBOL_DATA_MAX_SIZE);
    *error = ERROR_LOAD;
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  zd3d::D3DXImagePixels image;
  if (!DecodeSized(bytes, file.Size(), SYMBOL_WIDTH, SYMBOL_HEIGHT, &image, error)) {
    TraceError("CGuildMarkUploader: %s is no %d x %d image (error %u)", fileName, SYMBOL_WIDTH, SYMBOL_HEIGHT,
               *error);
    return false;
  }
  // Copied, because file is local to this method while the upload happens frames later.
  m_symbol.assign(bytes, bytes + file.Size());
  return true;
}

// Stores the login values and the kind only when the connection attempt could be started. The
// state stays idle here; OnConnectSuccess changes it, and until then Process takes no step.
bool CGuildMarkUploader::__Start(const CNetworkAddress& address, DWORD handle, DWORD randomKey, DWORD guildID,
                                 DWORD* error, uint64_t uploadValue, EKind kind) {
  if (!CNetworkStream::Connect(address, CONNECT_LIMIT_SECONDS)) {
    *error = ERROR_CONNECT;
    return false;
  }
  m_kind = kind;
  m_handle = handle;
  m_randomKey = randomKey;
  m_guildID = guildID;
  m_uploadValue = uploadValue;
  return true;
}

void CGuildMarkUploader::OnConnectSuccess() {
  m_state = STATE_CONNECTED;
}

void CGuildMarkUploader::OnConnectFailure() {
  __Reset();
}

void CGuildMarkUploader::OnRemoteDisconnect() {
  __Reset();
}

void CGuildMarkUploader::OnDisconnect() {
  __Reset();
}

void CGuildMarkUploader::Process() {
  CNetworkStream::Process();
  // Tested after the stream's poll, so that a connection made or lost during that poll already
  // counts in this frame.
  if (m_state != STATE_CONNECTED) return;
  bool stepped = true;
  try {
    // When __Step throws, stepped is still true, so the connection goes on; only a returned false
    // resets the uploader.
    stepped = __Step();
  } catch (const std::exception& error) {
    TraceError("CGuildMarkUploader: the handler of a packet failed (%s); the packet is dropped",
               error.what());
  }
  if (!stepped) __Reset();
}

// Looks at the header without consuming it. A phase or handshake packet that has not fully arrived
// matches no branch and stays in the buffer: a lone 0xFD waits for its second byte until a later
// frame.
bool CGuildMarkUploader::__Step() {
  BYTE header;
  if (!Peek(1, &header)) return true;
  if (header == HEADER_GC_PHASE && GetRecvBufferSize() >= PHASE_SIZE) {
    BYTE packet[PHASE_SIZE];
    Recv(PHASE_SIZE, packet);
    // Phases other than the login phase are consumed and otherwise ignored.
    if (packet[1] != PHASE_LOGIN) return true;
    return m_kind == KIND_MARK ? __SendMarkUpload() : __SendSymbolUpload();
  }
  if (header == HEADER_GC_HANDSHAKE && GetRecvBufferSize() >= HANDSHAKE_SIZE) {
    RecvNoFetch(HANDSHAKE_SIZE);
    return __SendLogin();
  }
  if (header == HEADER_GC_PING) {
    RecvNoFetch(1);
    const BYTE pong = HEADER_CG_PONG;
    return Send(1, &pong);
  }
  return true;
}

bool CGuildMarkUploader::__SendLogin() {
  BYTE packet[LOGIN_SIZE];
  PutLogin(packet, m_handle, m_randomKey);
  return Send(sizeof(packet), packet);
}

bool CGuildMarkUploader::__SendMarkUpload() {
  BYTE packet[kMarkUploadSize];
  packet[0] = HEADER_CG_MARK_UPLOAD;
  PutU32(packet + 1, m_guildID);
  // The pixels start at 5, behind the header and the guild id. The upload value follows at 5 + 768
  // = 773, and its 8 bytes end the packet at 781.
  std::memcpy(packet + 5, m_mark, MARK_BYTES);
  PutU64(packet + 5 + MARK_BYTES, m_uploadValue);
  return Send(sizeof(packet), packet);
}

bool CGuildMarkUploader::__SendSymbolUpload() {
  if (m_symbol.empty()) return false;
  // With the largest symbol __LoadSymbol lets through, 65520 bytes, total is 65535, the highest
  // value the u16 size field can hold; with the free byte that is exactly the 65536 of the send
  // buffer.
  const int total = SYMBOL_HEAD_SIZE + static_cast<int>(m_symbol.size());
  // The head and the bytes go together or not at all (Send keeps one byte free).
  if (!HasSpaceToSend(total + 1)) return false;
  BYTE head[SYMBOL_HEAD_SIZE];
  head[0] = HEADER_CG_SYMBOL_UPLOAD;
  PutU16(head + 1, static_cast<uint16_t>(total));
  PutU32(head + 3, m_guildID);
  PutU64(head + 7, m_uploadValue);
  if (!Send(SYMBOL_HEAD_SIZE, head) || !Send(static_cast<int>(m_symbol.size()), m_symbol.data()))
    return false;
  // Pushes the queued bytes out before __Reset drops the symbol and makes the uploader idle, after
  // which Process handles no more packets.
  __SendInternalBuffer();
  __Reset();
  return true;
}
