#pragma once

// The guild marks as the game connection reaches them: the mark manager's mark ids, and the mark
// server's two connections (the downloader of marks and symbols, the uploader of a guild's mark or
// symbol). The guild layer implements them, each registering itself by being constructed; while
// one is missing the connection starts nothing.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "NetAddress.h"
#include "Singleton.h"

class IAbstractGuildMarkManager : public TAbstractSingleton<IAbstractGuildMarkManager> {
 public:
  enum : DWORD { INVALID_MARK_ID = 0xFFFFFFFF };

  IAbstractGuildMarkManager() = default;
  ~IAbstractGuildMarkManager() override = default;

  // INVALID_MARK_ID when the guild has none.
  virtual DWORD GetMarkID(DWORD guildID) const = 0;
};

class IAbstractGuildMarkDownloader : public TAbstractSingleton<IAbstractGuildMarkDownloader> {
 public:
  IAbstractGuildMarkDownloader() = default;
  ~IAbstractGuildMarkDownloader() override = default;

  // Starts a download of the mark index and the changed blocks of every held atlas image.
  virtual bool Connect(const CNetworkAddress& address, DWORD handle, DWORD randomKey) = 0;
  // Starts a download of the symbols of these guilds.
  virtual bool ConnectToRecvSymbol(const CNetworkAddress& address, DWORD handle, DWORD randomKey,
                                   const std::vector<DWORD>& guildIDs) = 0;
};

class IAbstractGuildMarkUploader : public TAbstractSingleton<IAbstractGuildMarkUploader> {
 public:
  // What *error holds after a failed start.
  enum : DWORD {
    ERROR_NONE = 0,
    ERROR_CONNECT = 1,  // the connection could not be started
    ERROR_LOAD = 2,     // the file cannot be opened or decoded (or a symbol is too large)
    ERROR_WIDTH = 3,
    ERROR_HEIGHT = 4,
  };

  IAbstractGuildMarkUploader() = default;
  ~IAbstractGuildMarkUploader() override = default;

  // Uploads a 16 x 12 guild mark image; false with *error set when it cannot start.
  virtual bool Connect(const CNetworkAddress& address, DWORD handle, DWORD randomKey, DWORD guildID,
                       const char* fileName, DWORD* error, uint64_t uploadValue) = 0;
  // Uploads a 64 x 128 guild symbol file as it stands.
  virtual bool ConnectToSendSymbol(const CNetworkAddress& address, DWORD handle, DWORD randomKey,
                                   DWORD guildID, const char* fileName, DWORD* error,
                                   uint64_t uploadValue) = 0;
};
