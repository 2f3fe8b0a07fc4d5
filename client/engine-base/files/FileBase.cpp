/*
 * Wraps one file handle with its path, mode and size. Create closes any earlier file before
 * opening the next, so after a failed Create nothing is open.
 */
#include "FileBase.h"

#include <cstring>

CFileBase::CFileBase() {
  std::memset(m_filename, 0, sizeof m_filename);
}

CFileBase::~CFileBase() {
  Destroy();
}

void CFileBase::Destroy() {
  if (m_hFile != nullptr) {
    CloseHandle(m_hFile);
    m_hFile = nullptr;
  }
  m_dwSize = 0;
}

bool CFileBase::Create(const char* path, int mode) {
  Destroy();
  if (path == nullptr) path = "";
  // A long path is cut only in this stored copy; the open below uses the full path.
  std::strncpy(m_filename, path, MAX_PATH);
  m_filename[MAX_PATH] = '\0';

  const bool readWrite = mode == FILEMODE_WRITE;
  const DWORD access = readWrite ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  const DWORD share = readWrite ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : FILE_SHARE_READ;
  // Any mode but FILEMODE_READ creates a missing file; existing content is kept, not truncated.
  const DWORD disposition = mode == FILEMODE_READ ? OPEN_EXISTING : OPEN_ALWAYS;
  HANDLE file = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    m_hFile = nullptr;
    return false;
  }
  m_hFile = file;
  m_dwSize = ::GetFileSize(m_hFile, nullptr);
  m_mode = mode;
  return true;
}

bool CFileBase::Write(const void* data, uint32_t length) {
  DWORD written = 0;
  if (!WriteFile(m_hFile, data, length, &written, nullptr)) return false;
  // Read again because a write past the end grows the file.
  m_dwSize = ::GetFileSize(m_hFile, nullptr);
  return written == length;
}
