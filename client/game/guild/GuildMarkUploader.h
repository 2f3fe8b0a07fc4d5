#pragma once

// The mark server's upload connection: a guild's 16 x 12 mark (its pixels) or its 64 x 128 symbol
// (the file as it stands). The file is checked and loaded before anything connects; then the
// handshake (0xFF) is answered with the login (0x64), phase 2 (0xFD) with the upload (0x66 or 0x70),
// a ping (0x2C) with 0xFE. After the upload the uploader waits idle for the server to close.
// Every packet is consumed before it is acted on, and what a handler throws is traced, the connection
// going on. Polled once a frame by the application. Game thread only.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "AbstractGuildMarks.h"
#include "NetStream.h"
#include "Singleton.h"

class CGuildMarkUploader : public CNetworkStream,
                           public CSingleton<CGuildMarkUploader>,
                           public IAbstractGuildMarkUploader {
 public:
  // Reached as itself; the interface keeps a pointer of its own.
  using CSingleton<CGuildMarkUploader>::ms_singleton;

  enum {
    RECV_BUFFER_SIZE = 1024,
    MARK_SEND_BUFFER_SIZE = 1024,
    SYMBOL_SEND_BUFFER_SIZE = 64 * 1024,
    CONNECT_LIMIT_SECONDS = 3,
    MARK_WIDTH = 16,
    MARK_HEIGHT = 12,
    MARK_BYTES = MARK_WIDTH * MARK_HEIGHT * 4,  // 768
    SYMBOL_WIDTH = 64,
    SYMBOL_HEIGHT = 128,
    SYMBOL_HEAD_SIZE = 15,
    // The whole symbol packet must fit the send buffer beside its one always-free byte.
    SYMBOL_DATA_MAX_SIZE = SYMBOL_SEND_BUFFER_SIZE - SYMBOL_HEAD_SIZE - 1,  // 65520
  };
  enum EState { STATE_IDLE = 0, STATE_CONNECTED = 1 };
  enum EKind { KIND_MARK = 0, KIND_SYMBOL = 1 };

  CGuildMarkUploader();
  ~CGuildMarkUploader() override;

  bool Connect(const CNetworkAddress& address, DWORD handle, DWORD randomKey, DWORD guildID,
               const char* fileName, DWORD* error, uint64_t uploadValue) override;
  bool ConnectToSendSymbol(const CNetworkAddress& address, DWORD handle, DWORD randomKey, DWORD guildID,
                           const char* fileName, DWORD* error, uint64_t uploadValue) override;
  // Once a frame: the stream's poll, then one step.
  void Process();

  int GetState() const { return m_state; }

 protected:
  void OnConnectSuccess() override;
  void OnConnectFailure() override;
  void OnRemoteDisconnect() override;
  void OnDisconnect() override;

 private:
  void __Reset();
  bool __LoadMark(const char* fileName, DWORD* error);
  bool __LoadSymbol(const char* fileName, DWORD* error);
  bool __Start(const CNetworkAddress& address, DWORD handle, DWORD randomKey, DWORD guildID, DWORD* error,
               uint64_t uploadValue, EKind kind);
  // Takes at most one step; false makes the uploader idle (the socket stays for the server to close).
  bool __Step();
  bool __SendLogin();
  bool __SendMarkUpload();
  bool __SendSymbolUpload();

  int m_state = STATE_IDLE;
  int m_kind = KIND_MARK;
  DWORD m_handle = 0;
  DWORD m_randomKey = 0;
  DWORD m_guildID = 0;
  uint64_t m_uploadValue = 0;
  BYTE m_mark[MARK_BYTES] = {};
  std::vector<BYTE> m_symbol;
};
