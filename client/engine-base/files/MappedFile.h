#pragma once

// The container every game-data read arrives in: a read-only view of a whole loose file, or a heap
// buffer adopted from an archive or override pack. Used by one reader on one thread; it releases
// whatever it holds when destroyed.

#include <windows.h>

#include <cstdint>

#include "FileBase.h"

class CMappedFile : public CFileBase {
 public:
  CMappedFile();
  ~CMappedFile() override;

  // Destroy(), then opens path for reading and maps the range (offset 0 and size 0: the whole
  // file). True only when at least one byte was mapped, so an empty file is a failure. On success
  // *data (when data is not null) points at the first byte.
  bool Create(const char* path, const void** data, uint32_t offset, uint32_t size);
  // Maps a range of the open file (size 0: up to its end) and returns its length; 0 on failure.
  uint32_t Map(const void** data, uint32_t offset = 0, uint32_t size = 0);
  // Adopts a buffer allocated with new[]; it is freed with delete[] by Destroy. Reading starts at
  // its first byte.
  void LinkOwned(uint32_t size, BYTE* buffer);

  uint32_t Size() const { return m_dwDataSize; }
  // Copies the next length bytes and advances; false (nothing copied) when fewer remain.
  bool Read(void* destination, uint32_t length);

  void Destroy();

 private:
  // Releases the view, the mapping and an adopted buffer; keeps the file handle.
  void ReleaseData();

  const BYTE* m_pbData = nullptr;
  uint32_t m_dwDataSize = 0;
  bool m_bOwned = false;
  uint32_t m_dwReadPos = 0;
  HANDLE m_hFM = nullptr;
  uint32_t m_dwMappedOffset = 0;
  uint32_t m_dwMappedSize = 0;
  void* m_pViewBase = nullptr;
};
