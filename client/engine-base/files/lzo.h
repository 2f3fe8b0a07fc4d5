#pragma once

// Compressed blocks: a 16-byte "QCOZ" header, then LZO1X data, optionally under an XTEA layer.
//
//   0  code "QCOZ"      4  encrypted size (0: plain)   8  compressed size
//   12 real size        16 code again                  20 LZO1X data
//
// An encrypted block has the region from offset 16 (code, LZO1X data, zero padding) encrypted
// as a whole; its length is the encrypted size, a multiple of 8.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Singleton.h"

// XTEA over 8-byte blocks with a 128-bit key of four words; words are read little-endian.
// tea_encrypt zero-pads source in place up to a multiple of 8 (source needs room for up to 7
// more bytes) and returns the padded size. tea_decrypt processes size rounded up to a multiple
// of 8 (source must hold that many bytes) and returns the rounded size. Destination and source
// may be the same buffer. A size of 0 or less does nothing and returns 0.
int tea_encrypt(void* destination, void* source, const unsigned int* key, int size);
int tea_decrypt(void* destination, const void* source, const unsigned int* key, int size);

// Spare 64 KiB output buffers, reused by blocks whose real size is below 64 KiB. The pool only
// grows; its buffers go back to the heap at process exit.
class LZOFreeMemoryMgr {
 public:
  static constexpr size_t kBufferSize = 65536;

  static LZOFreeMemoryMgr& Instance();

  unsigned char* Alloc();
  void Free(unsigned char* buffer);
  size_t GetFreeCount() const;

  ~LZOFreeMemoryMgr();

 private:
  LZOFreeMemoryMgr() = default;

  // Blocks are loaded by the game thread and the data-loading thread alike.
  mutable std::mutex m_mutex;
  std::vector<unsigned char*> m_freeBuffers;  // guarded by m_mutex
};

// The result of one decompression. The header and input point into the caller's block, which
// must outlive the object while they are read.
class CLZObject {
 public:
  CLZObject() = default;
  ~CLZObject();
  CLZObject(const CLZObject&) = delete;
  CLZObject& operator=(const CLZObject&) = delete;

  uint32_t GetSize() const { return m_dwSize; }
  const unsigned char* GetBuffer() const { return m_pbBuffer; }

 private:
  friend class CLZO;

  bool AllocBuffer(uint32_t size);
  void FreeBuffer();

  unsigned char* m_pbBuffer = nullptr;
  uint32_t m_dwSize = 0;
  const unsigned char* m_pHeader = nullptr;
  const unsigned char* m_pbIn = nullptr;
  bool m_bPooled = false;
};

class CLZO : public CSingleton<CLZO> {
 public:
  static constexpr uint32_t kFourCC = 0x5A4F4351;  // "QCOZ" read little-endian
  static constexpr size_t kHeaderSize = 16;

  CLZO();
  virtual ~CLZO();

  // Decompresses the block of blockSize bytes at block into object; key (four words) is used
  // only when the block is encrypted. Every size in the header is checked against blockSize
  // before anything is read or allocated: the real size may be at most what LZO1X can make of the
  // compressed bytes (256 per byte), so a header never makes us allocate more than that. False with
  // a trace on any fault.
  bool Decompress(CLZObject& object, const unsigned char* block, size_t blockSize,
                  const unsigned int* key = nullptr);

  // Work memory for LZO1X-999 compression; null when the library could not be set up.
  void* GetWorkMemory() { return m_pWorkMem; }

 private:
  void* m_pWorkMem = nullptr;
};
