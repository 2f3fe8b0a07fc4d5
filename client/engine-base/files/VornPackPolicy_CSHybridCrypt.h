#pragma once

// What the server sends for one classic pack: its hybrid-crypt keys and supplementary data blocks.
// No classic pack is ever opened in this client, so the tables are filled and kept, never used.

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct SCSHybridCryptKey {
  BYTE key[32];
};

struct SSupplementaryDataBlockInfo {
  std::string strFileName;  // left empty
  std::vector<BYTE> vecStreamData;
};

class VornPackPolicy_CSHybridCrypt {
 public:
  typedef std::map<DWORD, SCSHybridCryptKey> TCSHybridCryptKeyMap;
  typedef std::map<DWORD, SSupplementaryDataBlockInfo> TSupplementaryDataBlockMap;

  // Replaces the key table with the keys of a key-info block of length bytes (a count, then an id
  // and 32 bytes per key); returns the bytes consumed. Keys beyond the block's end are not read:
  // the walk stops at the first that does not fit, with a trace.
  DWORD ReadCryptKeyInfoFromStream(const BYTE* block, size_t length);
  // Adds or replaces one supplementary data block (id, length byte, data) read from at most length
  // bytes; returns the bytes consumed, 0 (with a trace) when the block does not fit.
  DWORD ReadSupplementatyDataBlockFromStream(const BYTE* block, size_t length);

  const TCSHybridCryptKeyMap& GetCryptKeys() const { return m_mapHybridCryptKey; }
  const TSupplementaryDataBlockMap& GetSupplementaryData() const { return m_mapSupplementaryDataBlock; }

 private:
  TCSHybridCryptKeyMap m_mapHybridCryptKey;
  TSupplementaryDataBlockMap m_mapSupplementaryDataBlock;
};
