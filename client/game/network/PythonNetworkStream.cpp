/*
 * Keeps the login data and script objects of the server connection, switches its phases and frames
 * incoming packets. OnProcess runs the process function that __SwitchPhase installed last.
 * CheckPacket marks one complete packet in m_kPacket without moving the stream past it; the
 * handlers read through that reader, and __EndPacket then moves the stream to the packet's end.
 * The two handshake handlers work as a pair through m_dwServerTime and m_dwServerTimeEngine.
 * Script calls go through __CallHandler and __CallWindow, which do nothing while their target is
 * not registered.
 */
#include "PythonNetworkStream.h"

#include <cstring>
#include <exception>
#include <vector>

#include "AbstractBadgeNotification.h"
#include "MainPacketHeaderMap.h"
#include "NerimTestLogin.h"
#include "NerimTrace.h"
#include "PythonUtils.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

// The headers of the last complete packets: a ring of the last 11, gs_lastHeaderNext the oldest
// once it is full.
BYTE gs_lastHeaders[CPythonNetworkStream::kLastHeaderCount];
size_t gs_lastHeaderCount = 0;
size_t gs_lastHeaderNext = 0;

// A negative index is refused before the cast, which would turn -1 into 4294967295. The result is
// borrowed, like GetPhaseWindow's.
PyObject* PhaseWindowSource(int index) {
  CPythonNetworkStream* stream = CPythonNetworkStream::ms_singleton;
  return stream && index >= 0 ? stream->GetPhaseWindow(static_cast<unsigned>(index)) : nullptr;
}

// Scripts pass None to unregister; as a null pointer it empties the slot instead of being held as
// an object to call.
PyObject* OrNull(PyObject* object) {
  return object == Py_None ? nullptr : object;
}

}  // namespace

CPythonNetworkStream::CPythonNetworkStream() {
  __ClearSelectCharacterData();
  SetRecvBufferSize(kBufferSize);
  SetSendBufferSize(kBufferSize);
  m_strPhase = "OffLine";
  __DirectEnterMode_Initialize();
  __InitializeGamePhase();
  NerimTestLogin_SetPhaseWindowSource(PhaseWindowSource);
  SetOffLinePhase();
}

CPythonNetworkStream::~CPythonNetworkStream() {
  Tracen("PythonNetworkMainStream Clear");
  // The source is a plain function that finds the stream through ms_singleton, so it is taken back
  // before the stream goes away.
  NerimTestLogin_SetPhaseWindowSource(nullptr);
  NerimTestLogin_Wipe(&m_stPassword);
}

// ---- connection and login ----

void CPythonNetworkStream::ConnectLoginServer(const char* host, unsigned port) {
  Connect(host, static_cast<int>(port), 3);
}

void CPythonNetworkStream::ConnectGameServer(unsigned slot) {
  // The slot comes from the caller and indexes m_akSimplePlayerInfo below, so it is checked before
  // any state changes.
  if (slot >= PLAYER_PER_ACCOUNT) return;
  m_dwSelectedCharacterIndex = slot;
  // Set before Connect, because OnConnectFailure looks at this flag to choose between ClosePhase
  // and the login window.
  __DirectEnterMode_Set(slot);
  const TSimplePlayerInformation& info = m_akSimplePlayerInfo[slot];
  Connect(static_cast<unsigned>(info.lAddr), info.wPort, 3);
}

void CPythonNetworkStream::__DirectEnterMode_Set(unsigned slot) {
  m_isEnableDirectEnter = true;
  m_dwDirectEnterSlot = slot;
}

void CPythonNetworkStream::__DirectEnterMode_Initialize() {
  m_isEnableDirectEnter = false;
  m_dwDirectEnterSlot = 0;
}

void CPythonNetworkStream::SetLoginInfo(const char* id, const char* password) {
  m_stID = id ? id : "";
  // The old password is wiped before the assignment, which could otherwise leave its bytes behind
  // in memory the string no longer uses.
  NerimTestLogin_Wipe(&m_stPassword);
  m_stPassword = password ? password : "";
}

void CPythonNetworkStream::ClearLoginInfo() {
  NerimTestLogin_Wipe(&m_stPassword);
}

void CPythonNetworkStream::SetHandler(PyObject* handler) {
  m_poHandler.Reset(OrNull(handler));
}

void CPythonNetworkStream::SetPhaseWindow(unsigned index, PyObject* window) {
  if (index >= PHASE_WINDOW_NUM) return;
  m_apoPhaseWnd[index].Reset(OrNull(window));
}

void CPythonNetworkStream::ClearPhaseWindow(unsigned index, PyObject* window) {
  if (index >= PHASE_WINDOW_NUM) return;
  // Clears the slot only if it still holds this window: one that closes after its successor has
  // registered must not remove the successor.
  if (m_apoPhaseWnd[index].Get() == window) m_apoPhaseWnd[index].Reset();
}

void CPythonNetworkStream::SetServerCommandParserWindow(PyObject* window) {
  // This slot is number 7, just past the phase windows 0 to 6, so SetPhaseWindow and
  // ClearPhaseWindow refuse it while GetPhaseWindow can read it.
  m_apoPhaseWnd[SERVER_COMMAND_PARSER_WINDOW].Reset(OrNull(window));
}

void CPythonNetworkStream::ReleaseScriptObjects() {
  m_poHandler.Reset();
  for (CScriptObjectRef& window : m_apoPhaseWnd) window.Reset();
}

PyObject* CPythonNetworkStream::GetPhaseWindow(unsigned index) const {
  return index < WINDOW_SLOT_NUM ? m_apoPhaseWnd[index].Get() : nullptr;
}

void CPythonNetworkStream::__Call(const CScriptObjectRef& target, const char* method, PyObject* args) {
  // Our own reference for the call: the method may take the object out of its slot.
  CScriptObjectRef held(target);
  PyCallClassMemberFunc(held.Get(), method, args);
}

void CPythonNetworkStream::OnScriptEventStart(int a, int b) {
  __CallWindow(PHASE_WINDOW_GAME, "OpenQuestWindow", "(ii)", a, b);
}

void CPythonNetworkStream::__ServerTimeSync_Initialize() {
  m_dwServerTime = 0;
  m_dwServerTimeEngine = 0;
}

// ---- phases ----

void CPythonNetworkStream::__SwitchPhase(const char* name, const char* banner, TPhaseFunc process,
                                         TPhaseFunc leave) {
  // The leave function runs while m_strPhase still names the old phase. Entering the phase that is
  // already current skips it, but still restarts the phase time and replaces both functions.
  if (m_strPhase != name && m_phaseLeaveFunc) (this->*m_phaseLeaveFunc)();
  Tracen("");
  Tracen(banner);
  Tracen("");
  m_strPhase = name;
  m_dwPhaseStartTime = ELTimer_GetMSec();
  m_phaseProcessFunc = process;
  m_phaseLeaveFunc = leave;
}

void CPythonNetworkStream::ClosePhase() {
  // Only tells the script's handler; the stream's own phase and functions stay as they are.
  __CallHandler("SetLoginPhase", "()");
}

// ---- connection callbacks ----

void CPythonNetworkStream::OnConnectFailure() {
  // In a direct enter the handler is told, through ClosePhase; otherwise the login window hears of
  // the failure.
  if (__DirectEnterMode_IsSet()) {
    ClosePhase();
  } else {
    __CallWindow(PHASE_WINDOW_LOGIN, "OnConnectFailure", "()");
  }
}

void CPythonNetworkStream::OnRemoteDisconnect() {
  if (IAbstractBadgeNotification* badge = IAbstractBadgeNotification::ms_singleton) badge->Reset();
  __CallHandler("SetLoginPhase", "()");
}

void CPythonNetworkStream::OnDisconnect() {}

bool CPythonNetworkStream::OnProcess() {
  if (m_isStartGame) {
    // Cleared before the call, so that a StartGame made from within the script's method is kept
    // for the next poll.
    m_isStartGame = FALSE;
    __CallHandler("SetGamePhase", "()");
  }
  if (m_pkNetActorMgr) m_pkNetActorMgr->Update();
  if (!m_phaseProcessFunc) return true;
  // A handler that throws (memory running out while it builds what a record asks for) loses its
  // record, as a refused one does, and the connection goes on: nothing of it reaches the game loop.
  try {
    (this->*m_phaseProcessFunc)();
  } catch (const std::exception& error) {
    TraceError("Phase %s: the handler of a packet failed (%s); the packet is dropped", m_strPhase.c_str(),
               error.what());
    // The exception cut the dispatcher short. Without this step the stream could still stand at
    // the same packet, and the next poll would frame it and fail again.
    __EndPacket();
  }
  return true;
}

// ---- framing ----

std::vector<BYTE> CPythonNetworkStream::GetLastHeaders() {
  std::vector<BYTE> headers;
  // Until the ring is full the oldest header is in slot 0. After 14 packets the next slot is 3,
  // which still holds packet 4, the oldest of the last 11.
  const size_t oldest = gs_lastHeaderCount < kLastHeaderCount ? 0 : gs_lastHeaderNext;
  for (size_t i = 0; i < gs_lastHeaderCount; ++i)
    headers.push_back(gs_lastHeaders[(oldest + i) % kLastHeaderCount]);
  return headers;
}

void CPythonNetworkStream::__TraceLastHeaders() {
  for (BYTE header : GetLastHeaders()) TraceError("%u(0x%X)", header, header);
}

// The trace comes first, while the phase name is still the one in which the packet arrived.
void CPythonNetworkStream::__RefuseFrame(BYTE header, uint64_t total) {
  TraceError(
      "Impossible packet length: header %u(0x%X), length %llu, buffer %d, Phase: %s, Last packets:", header,
      header, static_cast<unsigned long long>(total), GetRecvBufferCapacity(), m_strPhase.c_str());
  __TraceLastHeaders();
  ClearRecvBuffer();
  __LoseConnection();
}

bool CPythonNetworkStream::CheckPacket(BYTE* header) {
  static CMainPacketHeaderMap s_packetHeaderMap;
  *header = 0;
  // Ends the previous frame, so that after a false return m_kPacket does not still describe an old
  // packet.
  m_kPacket.End();

  // Read in place: the header and the length field are looked at, never copied out.
  const BYTE* front = GetRecvBufferData() + GetRecvReadPos();
  int waiting = GetRecvBufferSize();
  if (waiting < 1) return false;
  // Zero bytes are padding.
  while (*front == 0) {
    // Padding is consumed for good, even when no packet follows yet; front and waiting are moved
    // by hand to match the stream.
    RecvNoFetch(1);
    ++front;
    if (--waiting < 1) return false;
  }
  const BYTE first = *front;

  CNetworkPacketHeaderMap::SPacketType type;
  // Without a table entry the packet's length is unknown, so the start of the next one cannot be
  // found and everything received is dropped.
  if (!s_packetHeaderMap.Get(first, &type)) {
    TraceError("Unknown packet header: %u(0x%X), Phase: %s, Last packets:", first, first, m_strPhase.c_str());
    __TraceLastHeaders();
    ClearRecvBuffer();
    PostQuitMessage(0);
    return false;
  }

  uint64_t total = static_cast<uint64_t>(type.iPacketSize);
  uint64_t minimum = 1;
  if (type.iKind == CNetworkPacketHeaderMap::KIND_DYNAMIC_32) {
    // The length can be read only once the header and its four bytes are here; until then nothing
    // is consumed and a later call starts again.
    if (waiting < 5) return false;
    total = static_cast<uint64_t>(front[1]) | (static_cast<uint64_t>(front[2]) << 8) |
            (static_cast<uint64_t>(front[3]) << 16) | (static_cast<uint64_t>(front[4]) << 24);
    minimum = 5;
  } else if (type.iKind == CNetworkPacketHeaderMap::KIND_DYNAMIC_16) {
    if (waiting < 3) return false;
    // Low byte first, and the total counts the header and the length field too: bytes 0x2C 0x01
    // give 44 + 256 = 300.
    total = static_cast<uint64_t>(front[1]) | (static_cast<uint64_t>(front[2]) << 8);
    minimum = 3;
  }
  // A total above the capacity could never arrive whole and would be waited for forever. The
  // comparison is in 64 bits because a 32-bit length such as 0xFFFFFFFF would turn negative as an
  // int.
  if (total < minimum || total > static_cast<uint64_t>(GetRecvBufferCapacity())) {
    __RefuseFrame(first, total);
    return false;
  }
  if (static_cast<uint64_t>(waiting) < total) return false;

  *header = first;
  // Recorded only once the packet is whole; otherwise each poll that waits for the rest would
  // enter the same header again.
  gs_lastHeaders[gs_lastHeaderNext] = first;
  if (++gs_lastHeaderNext == kLastHeaderCount) gs_lastHeaderNext = 0;
  if (gs_lastHeaderCount < kLastHeaderCount) ++gs_lastHeaderCount;
  m_kPacket.Begin(*this, GetRecvReadPos(), static_cast<int>(total));
  return true;
}

void CPythonNetworkStream::__EndPacket() {
  // Computed from the frame, not from what the handler read: start 100 and total 12 give 112,
  // whether it read too little or stopped early.
  if (m_kPacket.IsValid()) SetRecvReadPos(m_kPacket.GetStart() + m_kPacket.GetTotal());
  m_kPacket.End();
}

// Returns true, so a header the phase does not handle is traced but does not count as a failed
// handler.
bool CPythonNetworkStream::RecvErrorPacket(int header) {
  TraceError("Phase %s does not handle this header (header: %u(0x%X)) Last packets: ", m_strPhase.c_str(),
             static_cast<unsigned>(header), static_cast<unsigned>(header));
  __TraceLastHeaders();
  return true;
}

bool CPythonNetworkStream::RecvDefaultPacket(int header) {
  // Zero is what CheckPacket leaves in the header when it framed nothing.
  if (!header) return true;
  TraceError("Unprocessed packet header %d, state %s\n", header, m_strPhase.c_str());
  return true;
}

// ---- shared packets ----

bool CPythonNetworkStream::RecvPhasePacket() {
  TPacketGCPhase packet;
  if (!m_kPacket.Read(&packet)) return false;
  switch (packet.phase) {
    case PHASE_CLOSE:
      ClosePhase();
      break;
    case PHASE_HANDSHAKE:
      SetHandShakePhase();
      break;
    case PHASE_LOGIN:
      SetLoginPhase();
      break;
    case PHASE_SELECT:
      SetSelectPhase();
      __DownloadMark();
      break;
    case PHASE_LOADING:
      SetLoadingPhase();
      break;
    case PHASE_GAME:
      SetGamePhase();
      break;
    // An unknown phase number is ignored and the current phase goes on; the packet still counts as
    // handled.
    default:
      break;
  }
  return true;
}

bool CPythonNetworkStream::RecvPingPacket() {
  Tracef("recv ping packet. (securitymode %u)\n", IsSecurityMode() ? 1u : 0u);
  if (!m_kPacket.Skip(1)) return false;
  m_dwLastGamePingTime = ELTimer_GetMSec();
  const BYTE pong = HEADER_CG_PONG;
  // The sequence follows only a pong that was accepted, so a refused pong leaves no stray sequence
  // in the stream.
  if (!Send(1, &pong)) return false;
  return SendSequence();
}

bool CPythonNetworkStream::RecvHandshakePacket() {
  TPacketGCHandshake packet;
  if (!m_kPacket.Read(&packet)) return false;
  // Engine time taken beside the server time that the next line is given to fill;
  // RecvHandshakeOKPacket measures from this moment.
  m_dwServerTimeEngine = ELTimer_GetMSec();
  m_kHandshake = NetHandshakeAnswer(packet, &m_dwServerTime);
  m_kHandshake.bHeader = HEADER_CG_HANDSHAKE_OK;
  return Send(sizeof(m_kHandshake), &m_kHandshake);
}

bool CPythonNetworkStream::RecvHandshakeOKPacket() {
  if (!m_kPacket.Skip(1)) return false;
  // Unsigned subtraction stays right when the millisecond counter wraps. With server time 50000
  // taken at engine time 1000, an OK at 1080 sets the server clock to 50080.
  const DWORD elapsed = ELTimer_GetMSec() - m_dwServerTimeEngine;
  ELTimer_SetServerMSec(m_dwServerTime + elapsed);
  Tracenf("HANDSHAKE OK RECV %u %u", m_dwServerTime, elapsed);
  return true;
}

bool CPythonNetworkStream::__RecvHybridCryptPacket(bool keys) {
  const int total = m_kPacket.GetTotal();
  // Zeroed so that the refusal trace prints length 0 when the record could not even be looked at.
  TPacketGCHybridCryptHead head{};
  const BYTE* record = m_kPacket.Look(total);
  if (!record || !NetReadHybridCryptHead(record, total, &head)) {
    TraceError("Hybrid crypt packet %u refused: total %d, stream length %u",
               keys ? HEADER_GC_HYBRIDCRYPT_KEYS + 0u : HEADER_GC_HYBRIDCRYPT_SDB + 0u, total,
               head.iKeyStreamLen);
    return false;
  }
  const BYTE* stream = record + sizeof(head);
  const size_t length = head.iKeyStreamLen;
  // Without a pack manager the stream is dropped, yet the packet is consumed and reported as
  // handled.
  if (CVornPackManager* packs = CVornPackManager::ms_singleton) {
    if (keys) {
      packs->RetrieveHybridCryptPackKeys(stream, length);
    } else {
      packs->RetrieveHybridCryptPackSDB(stream, length);
    }
  }
  m_kPacket.Skip(total);
  return true;
}

bool CPythonNetworkStream::RecvHybridCryptKeyPacket() {
  return __RecvHybridCryptPacket(true);
}

bool CPythonNetworkStream::RecvHybridCryptSDBPacket() {
  return __RecvHybridCryptPacket(false);
}
