#pragma once

// The mark server's download connection: the mark index and the changed blocks of every held atlas
// image (mode 1), or the symbols of a list of guilds (mode 2). Started by the game connection, polled
// once a frame by the application; it handles at most one packet a frame. Game thread only.
//
// A mark download: handshake (0xFF) -> login (0x64) -> phase 2 (0xFD) -> index request (0x68) ->
// index (0x66) -> for each held image its CRC list (0x65) answered by the differing blocks (0x64);
// the client closes after the last image. A symbol download sends one request (0x71) per guild
// instead of the index request and stays until the server closes; a symbol of a guild not asked for
// is dropped. A ping (0x2C) is answered (0xFE) at any time. Sizes the server gives are checked
// against what the packet can hold; a packet that lies ends the connection with nothing of it stored.
// A handler that throws (memory running out while it stores what a packet holds) loses its packet,
// traced, and the connection goes on.

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

#include "AbstractGuildMarks.h"
#include "NetStream.h"
#include "Singleton.h"

class CGuildMarkDownloader : public CNetworkStream,
                             public CSingleton<CGuildMarkDownloader>,
                             public IAbstractGuildMarkDownloader {
 public:
  // Reached as itself; the interface keeps a pointer of its own.
  using CSingleton<CGuildMarkDownloader>::ms_singleton;

  enum {
    RECV_BUFFER_SIZE = 640 * 1024,  // a whole block packet must fit
    SEND_BUFFER_SIZE = 1024,
    CONNECT_LIMIT_SECONDS = 3,
    // A received block of this many bytes or more cannot be a compressed block.
    BLOCK_SIZE_LIMIT = 13124,
  };
  enum EMode { MODE_NONE = 0, MODE_MARK = 1, MODE_SYMBOL = 2 };
  enum EState { STATE_IDLE = 0, STATE_CONNECTED = 1, STATE_FINISHED = 2 };

  CGuildMarkDownloader();
  ~CGuildMarkDownloader() override;

  bool Connect(const CNetworkAddress& address, DWORD handle, DWORD randomKey) override;
  bool ConnectToRecvSymbol(const CNetworkAddress& address, DWORD handle, DWORD randomKey,
                           const std::vector<DWORD>& guildIDs) override;
  // Once a frame: the stream's poll, then one step.
  void Process();

  int GetState() const { return m_state; }
  int GetMode() const { return m_mode; }

  // What a symbol request tells of the local symbol file: its CRC32 and size, 0 and 0 without one.
  struct SSymbolFile {
    DWORD crc = 0;
    DWORD size = 0;
  };
  static SSymbolFile ReadSymbolFile(const char* fileName);
  // Seam for tests: what reads a symbol file for the requests. Null restores ReadSymbolFile.
  typedef SSymbolFile (*TSymbolFileReader)(const char* fileName);
  static void SetSymbolFileReader(TSymbolFileReader reader);

 protected:
  void OnConnectSuccess() override;
  void OnConnectFailure() override;
  void OnRemoteDisconnect() override;
  void OnDisconnect() override;

 private:
  void __Reset();
  bool __Start(const CNetworkAddress& address, DWORD handle, DWORD randomKey, EMode mode);
  // Handles at most one packet; false ends the connection.
  bool __Step();
  // The packet the step is about to handle: size bytes from the read position. What a handler throws
  // drops it, unless the handler consumed it already.
  void __HoldPacket(int size);
  void __DropHeldPacket();
  void __Finish();

  bool __SendLogin();
  // One request for each guild of the list in order, as many as fit; a guild named again (one
  // owning several lands) has its file read once.
  bool __SendSymbolRequests();
  // The CRC list of the image the counter names when the manager holds it (the counter moves on);
  // otherwise the download is finished.
  bool __SendNextCRCListOrFinish();

  bool __RecvIndex();
  bool __RecvBlocks();
  bool __RecvSymbol();

  int m_state = STATE_IDLE;
  int m_mode = MODE_NONE;
  DWORD m_handle = 0;
  DWORD m_randomKey = 0;
  BYTE m_imageCounter = 0;
  std::vector<DWORD> m_guildIDs;
  // The guilds whose symbol requests went out: only their symbols are written.
  std::set<DWORD> m_requestedSymbols;
  // The packet in hand (__HoldPacket): where it starts, in which receive epoch, and its size.
  int m_heldStart = 0;
  uint32_t m_heldEpoch = 0;
  int m_heldSize = 0;
};
