/*
 * Holds one block of read-only bytes with a read cursor: either a view of an open file or a heap
 * buffer handed over by a caller. Create opens the file and goes through Map, while LinkOwned
 * takes the buffer instead. Whichever comes next drops the earlier block through ReleaseData,
 * where m_bOwned tells a buffer to delete[] from a view to unmap.
 */
#include "MappedFile.h"

#include <cstring>

#include "NerimTrace.h"

CMappedFile::CMappedFile() = default;

CMappedFile::~CMappedFile() {
  Destroy();
}

void CMappedFile::ReleaseData() {
  if (m_pViewBase != nullptr) {
    if (!UnmapViewOfFile(m_pViewBase)) TraceError("CMappedFile::Unmap - Error");
    m_pViewBase = nullptr;
    m_pbData = nullptr;
  }
  if (m_hFM != nullptr) {
    CloseHandle(m_hFM);
    m_hFM = nullptr;
  }
  // Unmapping a view has already cleared m_pbData above, so delete[] can only meet an adopted
  // buffer.
  if (m_bOwned) delete[] m_pbData;
  m_pbData = nullptr;
  m_dwDataSize = 0;
  m_bOwned = false;
  m_dwReadPos = 0;
  m_dwMappedOffset = 0;
  m_dwMappedSize = 0;
}

void CMappedFile::Destroy() {
  ReleaseData();
  CFileBase::Destroy();
}

bool CMappedFile::Create(const char* path, const void** data, uint32_t offset, uint32_t size) {
  Destroy();
  if (!CFileBase::Create(path, FILEMODE_READ)) return false;
  return Map(data, offset, size) > 0;
}

uint32_t CMappedFile::Map(const void** data, uint32_t offset, uint32_t size) {
  // A second Map would otherwise lose the earlier view (or adopted buffer).
  ReleaseData();
  const uint32_t mappedSize = size != 0 ? size : (offset <= m_dwSize ? m_dwSize - offset : 0);
  // The sum is taken in 64 bits so that a large offset plus size cannot wrap round and pass.
  if (uint64_t{offset} + mappedSize > m_dwSize) return 0;
  // Nothing to map: an empty file (or range) is not data.
  if (mappedSize == 0) return 0;
  m_dwMappedOffset = offset;
  m_dwMappedSize = mappedSize;

  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const uint32_t granularity = info.dwAllocationGranularity != 0 ? info.dwAllocationGranularity : 65536;

  m_hFM = CreateFileMappingA(m_hFile, nullptr, PAGE_READONLY, 0, offset + mappedSize, nullptr);
  if (m_hFM == nullptr) {
    OutputDebugStringA("CMappedFile::Map !m_hFM\n");
    return 0;
  }
  // A view must start on a multiple of the granularity, so it begins earlier and m_pbData skips
  // the difference: offset 70000 with granularity 65536 maps from 65536 and skips 4464 bytes.
  const uint32_t delta = offset % granularity;
  m_pViewBase = MapViewOfFile(m_hFM, FILE_MAP_READ, 0, offset - delta, SIZE_T{mappedSize} + delta);
  if (m_pViewBase == nullptr) {
    TraceError("CMappedFile::Map !m_lpMapData %lu", static_cast<unsigned long>(GetLastError()));
    return 0;
  }
  m_pbData = static_cast<const BYTE*>(m_pViewBase) + delta;
  if (data != nullptr) *data = m_pbData;
  m_dwReadPos = 0;
  m_dwDataSize = mappedSize;
  m_bOwned = false;
  return mappedSize;
}

void CMappedFile::LinkOwned(uint32_t size, BYTE* buffer) {
  // Whatever the object held before would otherwise be lost.
  if (buffer != m_pbData) ReleaseData();
  m_pbData = buffer;
  m_dwDataSize = size;
  m_bOwned = buffer != nullptr;
}

bool CMappedFile::Read(void* destination, uint32_t length) {
  if (uint64_t{m_dwReadPos} + length > m_dwDataSize) return false;
  if (length != 0) std::memcpy(destination, m_pbData + m_dwReadPos, length);
  m_dwReadPos += length;
  return true;
}
