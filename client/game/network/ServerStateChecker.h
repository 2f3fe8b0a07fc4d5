#pragma once

// The channel states of one game server, asked before login over a short-lived connection of its
// own: one request (206) for every channel added, one answer (210: a count, then a port and a state
// for each channel), each channel's state told to the script handler as
// "NotifyChannelState"(key, state) in the answer's order. A connect that fails at once, or a
// request that cannot be queued, tells state 0 for every channel; a refused or timed-out connect,
// or a connection that closes without an answer, tells nothing. The scripts add the channels again
// before each request. Game thread only.
//
// The answer is read only once all of it is buffered, so an answer split across segments is read
// whole; a count below 0 or beyond what the 1 KiB receive buffer holds ends the request unread.
// The handler is held counted while it is registered.

#include <Python.h>

#include <string>
#include <vector>

#include "NetStream.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

class CServerStateChecker : public CSingleton<CServerStateChecker> {
 public:
  struct SChannel {
    unsigned uServerIndex;  // the script's key for the channel
    std::string strAddr;
    unsigned uPort;
  };

  static constexpr BYTE kRequestHeader = 206;
  static constexpr BYTE kAnswerHeader = 210;
  static constexpr int kBufferSize = 1024;
  // Header and count, then 3 bytes a channel.
  static constexpr int kAnswerHeadSize = 5;
  static constexpr int kAnswerRecordSize = 3;
  static constexpr int kMaxAnswerCount = (kBufferSize - kAnswerHeadSize) / kAnswerRecordSize;

  CServerStateChecker();
  ~CServerStateChecker() override;

  // None or null is no handler.
  void Create(PyObject* handler);
  void AddChannel(unsigned key, const char* host, unsigned port);
  // Empties the channel list and disconnects.
  void Initialize();
  void Request();
  void Update();

  const std::vector<SChannel>& GetChannels() const { return m_lstChannel; }
  bool IsConnecting() const { return m_kStream.IsConnecting(); }
  bool IsOnline() const { return m_kStream.IsOnline(); }

 private:
  // Tells each channel of the list its state, in the list's order.
  void __NotifyAll(const std::vector<SChannel>& channels, int state);
  void __Notify(unsigned key, int state);

  CScriptObjectRef m_poWnd;
  std::vector<SChannel> m_lstChannel;
  CNetworkStream m_kStream;
};
