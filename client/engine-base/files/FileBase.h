#pragma once

// A thin owner of one Win32 file handle: opens a file for reading (or reading and writing),
// remembers its name and size, writes through the handle.

#include <windows.h>

#include <cstdint>

class CFileBase {
 public:
  enum EFileMode {
    FILEMODE_READ = 1,
    FILEMODE_WRITE = 2,  // read and write; the file is created when missing
  };

  CFileBase();
  virtual ~CFileBase();
  CFileBase(const CFileBase&) = delete;
  CFileBase& operator=(const CFileBase&) = delete;

  // Closes any open file, then opens path in the given mode. The stored name is cut to MAX_PATH
  // characters; the file itself is opened by its full path.
  bool Create(const char* path, int mode);
  // Writes length bytes at the handle's position and takes the file size again.
  virtual bool Write(const void* data, uint32_t length);
  // Closes the handle, if open, and sets the file size to 0.
  void Destroy();

  const char* GetFileName() const { return m_filename; }
  uint32_t GetFileSize() const { return m_dwSize; }

 protected:
  int m_mode = 0;
  // Always zero-terminated, even for a name of MAX_PATH characters or more.
  char m_filename[MAX_PATH + 1];
  HANDLE m_hFile = nullptr;
  uint32_t m_dwSize = 0;
};
