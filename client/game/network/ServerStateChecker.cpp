/*
 * Asks a server for channel states with one byte and hands the reply to a script handler. Request
 * connects to the first channel's address and queues the byte; Update has to be called repeatedly,
 * since it pumps the stream and parses the answer once it is complete. Both take the channels out
 * of the member before calling scripts, so a handler may re-enter this class.
 */
#include "ServerStateChecker.h"

#include <cstdint>
#include <cstring>

#include "NerimTrace.h"
#include "PythonUtils.h"

CServerStateChecker::CServerStateChecker() = default;

CServerStateChecker::~CServerStateChecker() {
  m_kStream.Disconnect();
}

void CServerStateChecker::Create(PyObject* handler) {
  m_poWnd.Reset(handler == Py_None ? nullptr : handler);
}

void CServerStateChecker::AddChannel(unsigned key, const char* host, unsigned port) {
  m_lstChannel.push_back(SChannel{key, host ? host : "", port});
}

void CServerStateChecker::Initialize() {
  m_lstChannel.clear();
  m_kStream.Disconnect();
}

void CServerStateChecker::Request() {
  if (m_lstChannel.empty()) return;
  const SChannel& first = m_lstChannel.front();
  if (!m_kStream.Connect(first.strAddr.c_str(), static_cast<int>(first.uPort), 3)) {
    // The list stays: the scripts may ask again.
    const std::vector<SChannel> channels = m_lstChannel;
    // Walks a copy because a handler that adds or clears channels would invalidate a loop over the
    // member.
    __NotifyAll(channels, 0);
    return;
  }
  m_kStream.ClearRecvBuffer();
  m_kStream.SetRecvBufferSize(kBufferSize);
  m_kStream.SetSendBufferSize(kBufferSize);
  const BYTE header = kRequestHeader;
  if (!m_kStream.Send(1, &header)) {
    const std::vector<SChannel> channels = std::move(m_lstChannel);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    m_lstChannel.clear();
    m_kStream.Disconnect();
    __NotifyAll(channels, 0);
  }
}

void CServerStateChecker::Update() {
  m_kStream.Process();

  BYTE header = 0;
  if (!m_kStream.Peek(1, &header)) return;
  if (header != kAnswerHeader) {
    m_kStream.Recv(1, static_cast<void*>(nullptr));
    return;
  }
  BYTE head[kAnswerHeadSize];
  // Peeked, not received, so a partial head stays buffered for the next call.
  if (!m_kStream.Peek(kAnswerHeadSize, head)) return;
  int32_t count = 0;
  std::memcpy(&count, head + 1, sizeof(count));
  // The limit is (1024 - 5) / 3 = 339, and 339 records take 1022 bytes with the head.
  if (count < 0 || count > kMaxAnswerCount) {
    TraceError("CServerStateChecker: answer refused: %d channels", count);
    Initialize();
    return;
  }
  const int total = kAnswerHeadSize + count * kAnswerRecordSize;
  if (m_kStream.GetRecvBufferSize() < total) return;

  m_kStream.Recv(kAnswerHeadSize, static_cast<void*>(nullptr));
  struct SState {
    uint16_t port;
    BYTE state;
  };
  std::vector<SState> states;
  states.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    BYTE record[kAnswerRecordSize];
    m_kStream.Recv(kAnswerRecordSize, record);
    // The port is low byte first: 0xE8, 0x03 gives 1000.
    states.push_back(SState{static_cast<uint16_t>(record[0] | (record[1] << 8)), record[2]});
  }

  // The request is over before the scripts hear of it: a handler may start the next one.
  const std::vector<SChannel> channels = std::move(m_lstChannel);
  m_lstChannel.clear();
  m_kStream.Disconnect();
  for (const SState& state : states) {
    for (const SChannel& channel : channels) {
      // Channels sharing a port: the first one added gets the state. An unknown port is dropped.
      if (channel.uPort == state.port) {
        __Notify(channel.uServerIndex, state.state);
        break;
      }
    }
  }
}

void CServerStateChecker::__NotifyAll(const std::vector<SChannel>& channels, int state) {
  for (const SChannel& channel : channels) __Notify(channel.uServerIndex, state);
}

void CServerStateChecker::__Notify(unsigned key, int state) {
  if (!m_poWnd) return;
  // Our own reference for the call: the handler may replace itself.
  CScriptObjectRef held(m_poWnd);
  PyCallClassMemberFunc(held.Get(), "NotifyChannelState",
                        ZibarPy_BuildValue("(ii)", static_cast<int>(key), state));
}
