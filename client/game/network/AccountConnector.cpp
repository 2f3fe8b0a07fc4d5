/*
 * Logs the account in at the login server and then sends the game connection on its way. Connect
 * makes a fresh client key and opens the login socket; Process moves the bytes and runs the
 * packets the current state takes, through the handshake, the login request and the server's
 * verdict. Success derives the pack key and has the game connection connect to the address stored
 * earlier; failures go to the script handler. __Front sees a packet complete before a handler
 * takes it, and m_isOutcomeReported keeps a later close from being told as a connect failure.
 */
#include "AccountConnector.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "NerimPrintable.h"
#include "NerimTestLogin.h"
#include "NerimTrace.h"
#include "Packet.h"
#include "PythonNetworkStream.h"
#include "PythonUtils.h"
#include "Timer.h"
#include "VornPackManager.h"

// Four words made anew by each Connect. The login request carries them and the login key is XORed
// with them on success, so they must stay unchanged between the two.
DWORD g_adwEncryptKey[4];

namespace {

constexpr char kClientVersion[] = "v1.53";
constexpr char kUnknownDevice[] = "UNKNOWN-MAC";
constexpr size_t kDeviceIdLength = 17;
// More than the expected 17, so that a longer file shows as such: 17 characters and a newline read
// as 18 bytes and give the unknown device.
constexpr size_t kDeviceIdReadMax = 31;

// The sizes of the login server's packets (the hybrid-crypt ones carry their own).
int FixedSize(BYTE header) {
  switch (header) {
    case HEADER_AC_FILLER:
    case HEADER_AC_PING:
      return 1;
    case HEADER_AC_LOGIN_FAILURE:
      return sizeof(TPacketGCLoginFailure);
    case HEADER_AC_AUTH_SUCCESS:
      return sizeof(TPacketAuthSuccess);
    case HEADER_AC_PANAMA_PACK:
      return sizeof(TPacketPanamaPack);
    case HEADER_AC_PHASE:
      return sizeof(TPacketGCPhase);
    case HEADER_AC_HANDSHAKE:
      return sizeof(TPacketGCHandshake);
    default:
      // Zero tells __Front that the byte is no header it knows.
      return 0;
  }
}

// A pack archive name the server may choose: a bare file name.
bool IsBarePackName(const char* name) {
  // Refuses an empty name, a leading dot, path separators, a colon and any "..", even inside a
  // name such as "a..b".
  return name[0] != '\0' && name[0] != '.' && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

}  // namespace

std::string NerimReadDeviceId(const char* path) {
  // O_NONBLOCK keeps the game from hanging here when the path names something without data ready,
  // such as a pipe.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kUnknownDevice;
  char bytes[kDeviceIdReadMax];
  size_t got = 0;
  while (got < sizeof(bytes)) {
    const ssize_t n = read(fd, bytes + got, sizeof(bytes) - got);
    // A read cut short by a signal is repeated; an error or the end of the file leaves the length
    // check below to decide.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got == kDeviceIdLength ? std::string(bytes, got) : std::string(kUnknownDevice);
}

CAccountConnector::CAccountConnector() {
  // The receive capacity is also the limit __Front sets on the length a packet may state.
  SetRecvBufferSize(kRecvBufferSize);
  SetSendBufferSize(kSendBufferSize);
}

CAccountConnector::~CAccountConnector() {
  NerimTestLogin_Wipe(&m_strPassword);
}

void CAccountConnector::SetHandler(PyObject* handler) {
  // None from the scripts counts as no handler, and the callbacks are then skipped.
  m_poHandler.Reset(handler == Py_None ? nullptr : handler);
}

void CAccountConnector::SetLoginInfo(const char* id, const char* password) {
  m_strID = id ? id : "";
  // Wiped before the assignment, which may otherwise release the old buffer with the password
  // still in it.
  NerimTestLogin_Wipe(&m_strPassword);
  m_strPassword = password ? password : "";
}

void CAccountConnector::ClearLoginInfo() {
  NerimTestLogin_Wipe(&m_strPassword);
}

void CAccountConnector::__BuildClientKey() {
  BYTE* key = reinterpret_cast<BYTE*>(g_adwEncryptKey);
  size_t got = 0;
  while (got < sizeof(g_adwEncryptKey)) {
    // getrandom may give fewer bytes than asked, so the loop goes on from what has already
    // arrived.
    const ssize_t n = getrandom(key + got, sizeof(g_adwEncryptKey) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof(g_adwEncryptKey)) {
    // No system random source: the kernel's own device is the last resort.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    // Fills only the bytes still lacking; those getrandom gave stay.
    while (fd >= 0 && got < sizeof(g_adwEncryptKey)) {
      const ssize_t n = read(fd, key + got, sizeof(g_adwEncryptKey) - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
  }
}

bool CAccountConnector::Connect(const char* gameHost, int gamePort, const char* loginHost, int loginPort) {
  // The game server's address is only kept here, for __AuthState_RecvAuthSuccess; the socket
  // opened below goes to the login server.
  m_strAddr = gameHost ? gameHost : "";
  m_iPort = gamePort;
  m_eState = STATE_OFFLINE;
  __BuildClientKey();
  // A new attempt may report again; left set from the last one, the flag would mute this attempt's
  // connect failure.
  m_isOutcomeReported = false;
  return CNetworkStream::Connect(loginHost, loginPort, 3);
}

template <typename... T>
void CAccountConnector::__CallHandler(const char* method, const char* format, T... args) {
  if (!m_poHandler) return;
  // The script may set another handler from inside the callback; this second reference holds the
  // called one until it returns.
  CScriptObjectRef held(m_poHandler);
  PyCallClassMemberFunc(held.Get(), method, ZibarPy_BuildValue(format, args...));
}

void CAccountConnector::__ReportConnectFailure() {
  if (m_isOutcomeReported) return;
  // Set before the callback: a script that reconnects from there clears the flag through Connect,
  // and setting it afterwards would mute the new attempt.
  m_isOutcomeReported = true;
  __CallHandler("OnConnectFailure", "()");
}

void CAccountConnector::__FailBeforeOutcome() {
  // Closed before the report, so that a connection the script opens from its callback is not the
  // one closed. Once an outcome was reported, this only closes.
  Disconnect();
  m_eState = STATE_OFFLINE;
  __ReportConnectFailure();
}

void CAccountConnector::OnConnectSuccess() {
  CNetworkStream::OnConnectSuccess();
  m_eState = STATE_HANDSHAKE;
  // The silence limit counts from here until the first bytes arrive.
  m_tLastRecv = WallClock();
}

void CAccountConnector::OnConnectFailure() {
  CNetworkStream::OnConnectFailure();
  m_eState = STATE_OFFLINE;
  __ReportConnectFailure();
}

void CAccountConnector::OnRemoteDisconnect() {
  m_eState = STATE_OFFLINE;
  // Says nothing when the server closes after a verdict, since the flag is then set.
  __ReportConnectFailure();
}

void CAccountConnector::OnDisconnect() {
  m_eState = STATE_OFFLINE;
}

void CAccountConnector::Process() {
  // Compared with the size after the base step, before the handlers take anything, so growth means
  // that bytes arrived.
  const int waiting = GetRecvBufferSize();
  CNetworkStream::Process();
  if (!IsOnline()) return;
  if (GetRecvBufferSize() > waiting) m_tLastRecv = WallClock();

  bool ok = true;
  if (m_eState == STATE_HANDSHAKE) {
    ok = __HandshakeState_Process();
  } else if (m_eState == STATE_AUTH) {
    ok = __AuthState_Process();
  }
  if (!ok) {
    __FailBeforeOutcome();
    return;
  }
  // Only a login without an outcome can time out; after a refusal the connection may stay open and
  // quiet. The handlers above may also have closed it.
  if (IsOnline() && !m_isOutcomeReported && WallClock() - m_tLastRecv >= kSilenceLimitSeconds) {
    TraceError("CAccountConnector: no answer from the login server for %d seconds", kSilenceLimitSeconds);
    __FailBeforeOutcome();
  }
}

// Classifies what waits at the front of the buffer and takes nothing. The total is usable for
// FRONT_READY, and for FRONT_IMPOSSIBLE as the bad length to log.
CAccountConnector::EFront CAccountConnector::__Front(BYTE* header, int* total) {
  if (!Peek(1, header)) return FRONT_NONE;
  if (*header == HEADER_AC_HYBRIDCRYPT_KEYS || *header == HEADER_AC_HYBRIDCRYPT_SDB) {
    BYTE head[3];
    // The two bytes after the header give the length of the whole packet, low byte first: 0x2C
    // 0x01 is 44 + 256 = 300, these three bytes included.
    if (!Peek(3, head)) return FRONT_INCOMPLETE;
    *total = head[1] | (head[2] << 8);
    // Less than 3 would not cover the head itself, and more than the buffer holds could never
    // become complete, so the login would wait for it in vain.
    if (*total < 3 || *total > GetRecvBufferCapacity()) return FRONT_IMPOSSIBLE;
  } else {
    *total = FixedSize(*header);
    if (*total == 0) return FRONT_FOREIGN;
  }
  return GetRecvBufferSize() < *total ? FRONT_INCOMPLETE : FRONT_READY;
}

void CAccountConnector::__SkipPacket(BYTE header, int total) {
  TraceError("CAccountConnector: header 0x%02X (%d bytes) skipped in state %d", header, total, m_eState);
  RecvNoFetch(total);
}

bool CAccountConnector::__HandshakeState_Process() {
  static const BYTE kSteps[] = {HEADER_AC_PHASE, HEADER_AC_HANDSHAKE, HEADER_AC_PING,
                                HEADER_AC_HYBRIDCRYPT_KEYS, HEADER_AC_HYBRIDCRYPT_SDB};
  return __RunState(STATE_HANDSHAKE, kSteps, sizeof(kSteps));
}

bool CAccountConnector::__AuthState_Process() {
  static const BYTE kSteps[] = {
      HEADER_AC_FILLER,         HEADER_AC_PHASE,     HEADER_AC_PING,        HEADER_AC_AUTH_SUCCESS,
      HEADER_AC_LOGIN_FAILURE,  HEADER_AC_HANDSHAKE, HEADER_AC_PANAMA_PACK, HEADER_AC_HYBRIDCRYPT_KEYS,
      HEADER_AC_HYBRIDCRYPT_SDB};
  return __RunState(STATE_AUTH, kSteps, sizeof(kSteps));
}

// One pass tries each step once, in order, against the packet then at the front. With a handshake
// followed by a phase waiting, the handshake state's list passes its phase step, handles the
// handshake, and leaves the phase to the next Process. False asks Process to close the connection.
bool CAccountConnector::__RunState(int state, const BYTE* steps, size_t count) {
  BYTE header = 0;
  int total = 0;
  for (size_t i = 0; i < count; ++i) {
    if (__Front(&header, &total) != FRONT_READY || header != steps[i]) continue;
    const uint32_t epoch = GetRecvEpoch();
    const int start = GetRecvReadPos();
    try {
      if (!__Handle(header, total)) return false;
    } catch (const std::exception& error) {
      TraceError("CAccountConnector: the handler of header 0x%02X failed (%s); the packet is dropped", header,
                 error.what());
      // An unchanged epoch and read position mean the handler failed before taking its packet.
      // Otherwise it is already gone, and skipping again would eat into the next one.
      if (GetRecvEpoch() == epoch && GetRecvReadPos() == start) RecvNoFetch(total);
      return true;
    }
    // A handler that closed, changed the state or let a script reconnect ends the pass.
    if (m_eState != state || GetRecvEpoch() != epoch || !IsOnline()) return true;
  }
  switch (__Front(&header, &total)) {
    case FRONT_FOREIGN:
      TraceError("CAccountConnector: byte 0x%02X is no login header (state %d); closing", header, m_eState);
      // Without a known header there is no length to skip by, so the next packet's start cannot be
      // found.
      return false;
    case FRONT_IMPOSSIBLE:
      TraceError("CAccountConnector: header 0x%02X with impossible length %d (state %d); closing", header,
                 total, m_eState);
      ClearRecvBuffer();
      return false;
    case FRONT_READY:
      // A login header this state does not take is never acted on.
      if (std::memchr(steps, header, count) == nullptr) __SkipPacket(header, total);
      return true;
    // Nothing or only part of a packet waits; a later Process looks again.
    default:
      return true;
  }
}

// Called with the whole packet in the buffer; the handler must take exactly that packet, or the
// next header is read from the wrong place.
bool CAccountConnector::__Handle(BYTE header, int total) {
  switch (header) {
    case HEADER_AC_FILLER:
      return RecvNoFetch(1);
    case HEADER_AC_PHASE:
      return __AuthState_RecvPhase();
    case HEADER_AC_HANDSHAKE:
      return __AuthState_RecvHandshake();
    case HEADER_AC_PING:
      return __AuthState_RecvPing();
    case HEADER_AC_AUTH_SUCCESS:
      return __AuthState_RecvAuthSuccess();
    case HEADER_AC_LOGIN_FAILURE:
      return __AuthState_RecvAuthFailure();
    case HEADER_AC_PANAMA_PACK:
      return __AuthState_RecvPanamaPack();
    case HEADER_AC_HYBRIDCRYPT_KEYS:
    case HEADER_AC_HYBRIDCRYPT_SDB:
      return __AuthState_RecvHybridCrypt(header, total);
    default:
      return false;
  }
}

bool CAccountConnector::__AuthState_RecvPhase() {
  TPacketGCPhase packet;
  if (!Recv(sizeof(packet), &packet)) return false;
  // The state becomes STATE_AUTH only once the login request is queued. Phases other than these
  // two are taken without effect.
  if (packet.phase == PHASE_AUTH) return __AuthState_SendLogin();
  if (packet.phase == PHASE_HANDSHAKE) m_eState = STATE_HANDSHAKE;
  return true;
}

bool CAccountConnector::__AuthState_SendLogin() {
  TPacketCGLogin3 packet;
  std::memset(&packet, 0, sizeof(packet));
  packet.header = HEADER_CG_LOGIN3;
  NetCopyText(packet.name, sizeof(packet.name), m_strID.c_str(), ID_MAX_NUM);
  NetCopyText(packet.pwd, sizeof(packet.pwd), m_strPassword.c_str(), PASS_MAX_NUM);
  std::memcpy(packet.adwClientKey, g_adwEncryptKey, sizeof(packet.adwClientKey));
  NetCopyText(packet.clientVersion, sizeof(packet.clientVersion), kClientVersion, CLIENT_VERSION_MAX_LEN);
  const std::string device = NerimReadDeviceId();
  NetCopyText(packet.deviceId, sizeof(packet.deviceId), device.c_str(), DEVICE_ID_FIELD_LEN - 1);

  // No copy of the password outlives the request.
  ClearLoginInfo();
  if (CPythonNetworkStream* game = CPythonNetworkStream::ms_singleton) game->ClearLoginInfo();
  const bool queued = Send(sizeof(packet), &packet);
  // Done before the result is looked at, so a failed send leaves no password on the stack either;
  // unlike a plain memset, the compiler may not drop it.
  explicit_bzero(&packet, sizeof(packet));
  if (!queued) {
    Tracen(" CAccountConnector::__AuthState_RecvPhase - SendLogin3 Error");
    return false;
  }
  m_eState = STATE_AUTH;
  return true;
}

bool CAccountConnector::__AuthState_RecvHandshake() {
  TPacketGCHandshake packet;
  if (!Recv(sizeof(packet), &packet)) return false;
  DWORD serverTime = 0;
  // The answer is built from the server's packet, which also yields the server time that the
  // game's timer is set to.
  const TPacketGCHandshake answer = NetHandshakeAnswer(packet, &serverTime);
  ELTimer_SetServerMSec(serverTime);
  if (!Send(sizeof(answer), &answer)) {
    Tracen(" CAccountConnector::__AuthState_RecvHandshake - SendHandshake Error");
    return false;
  }
  return true;
}

bool CAccountConnector::__AuthState_RecvPing() {
  if (!RecvNoFetch(1)) return false;
  const BYTE pong = HEADER_CG_PONG;
  return Send(1, &pong);
}

bool CAccountConnector::__AuthState_RecvAuthSuccess() {
  TPacketAuthSuccess packet;
  if (!Recv(sizeof(packet), &packet)) return false;
  // Closed before anything is told, so a script that connects again from its callback keeps that.
  Disconnect();
  m_eState = STATE_OFFLINE;
  m_isOutcomeReported = true;
  // A refusal can come in the success packet too; the script gets it as a login failure with a
  // fixed status.
  if (!packet.bResult) {
    __CallHandler("OnLoginFailure", "(s)", "BESAMEKEY");
    return true;
  }
  // The pack key is the login key XORed with all four client words: 0x50 with 1, 2, 4 and 8 gives
  // 0x5F. The game connection gets the login key itself, unmixed, before it connects.
  DWORD packKey = packet.dwLoginKey;
  for (DWORD word : g_adwEncryptKey) packKey ^= word;
  if (CVornPackManager* packs = CVornPackManager::ms_singleton) packs->DecryptPackIV(packKey);
  if (CPythonNetworkStream* game = CPythonNetworkStream::ms_singleton) {
    game->SetLoginKey(packet.dwLoginKey);
    game->Connect(m_strAddr.c_str(), m_iPort, 3);
  }
  return true;
}

bool CAccountConnector::__AuthState_RecvAuthFailure() {
  TPacketGCLoginFailure packet;
  if (!Recv(sizeof(packet), &packet)) return false;
  // The status keeps all 9 bytes of its field: a nine-letter status fills it.
  const std::string status(packet.szStatus, NetFieldLength(packet.szStatus, sizeof(packet.szStatus)));
  // The connection stays open here; the flag ends the silence check and mutes the connect failure
  // when the server closes.
  m_isOutcomeReported = true;
  __CallHandler("OnLoginFailure", "(s)", status.c_str());
  return true;
}

bool CAccountConnector::__AuthState_RecvPanamaPack() {
  TPacketPanamaPack packet;
  if (!Recv(sizeof(packet), &packet)) return false;
  const std::string name = NetFieldText(packet.szPackName);
  if (!IsBarePackName(name.c_str())) {
    TraceError("CAccountConnector: pack archive \"%s\" refused: not a bare file name",
               nerim::updater::Printable(name).c_str());
    // The packet is already taken, so the login goes on without this archive.
    return true;
  }
  // The data directory is the working directory; archives live in its "pack" folder.
  const std::string path = "pack/" + name;
  if (CVornPackManager* packs = CVornPackManager::ms_singleton)
    packs->RegisterPack(path.c_str(), "*", packet.abIV);
  return true;
}

bool CAccountConnector::__AuthState_RecvHybridCrypt(BYTE header, int total) {
  // The whole record waits (the state's framing made sure of it).
  const BYTE* record = GetRecvBufferData() + GetRecvReadPos();
  TPacketGCHybridCryptHead head;
  if (!NetReadHybridCryptHead(record, total, &head)) {
    TraceError("CAccountConnector: hybrid crypt packet 0x%02X refused: total %d, stream length %u", header,
               total, head.iKeyStreamLen);
    // A bad head costs only this packet: its framed length is known, so the stream stays in step
    // and the connection is kept.
    return RecvNoFetch(total);
  }
  const BYTE* stream = record + sizeof(head);
  if (CVornPackManager* packs = CVornPackManager::ms_singleton) {
    if (header == HEADER_AC_HYBRIDCRYPT_KEYS) {
      packs->RetrieveHybridCryptPackKeys(stream, head.iKeyStreamLen);
    } else {
      packs->RetrieveHybridCryptPackSDB(stream, head.iKeyStreamLen);
    }
  }
  return RecvNoFetch(total);
}
