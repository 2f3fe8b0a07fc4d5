/*
 * Decompresses LZO1X blocks, first undoing XTEA encryption when the header gives an encrypted
 * size, and offers that cipher in both directions. CLZO::Decompress checks the header, lets the
 * CLZObject allocate its output buffer and decompresses into it. Buffers below the pool's size
 * come from a mutex-guarded free list, larger ones straight from the heap. The output is complete
 * only when Decompress returns true.
 */
#include "lzo.h"

#include <lzo/lzo1x.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "NerimTrace.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr size_t kStackScratch = 8192;

uint32_t LoadLE32(const unsigned char* p) {
  // Built byte by byte, so the result does not depend on the CPU's byte order and p needs no
  // alignment.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The two round keys of each of the 32 cycles depend only on the key, so they are worked out
// once per call; blocks are independent and go through four at a time for the CPU to overlap.
struct SSchedule {
  uint32_t first[32];   // sum + k[sum & 3], before sum advances
  uint32_t second[32];  // sum + k[(sum >> 11) & 3], after
};

SSchedule MakeSchedule(const unsigned int* k) {
  SSchedule s;
  uint32_t sum = 0;
  for (int i = 0; i < 32; ++i) {
    // The low two bits of sum pick the key word here; after the step, bits 11 and 12 do. In cycle
    // 0 this gives first[0] = k[0] and second[0] = 0x9E3779B9 + k[3].
    s.first[i] = sum + k[sum & 3];
    sum += kDelta;
    s.second[i] = sum + k[(sum >> 11) & 3];
  }
  return s;
}

uint32_t Mix(uint32_t v) {
  return ((v << 4) ^ (v >> 5)) + v;
}

// Loads all N blocks before storing any, so out may be the same address as in. Each step changes
// one half by a value computed from the other half alone, which is what makes it reversible.
template <int N>
void EncipherBlocks(unsigned char* out, const unsigned char* in, const SSchedule& s) {
  uint32_t l[N], r[N];
  for (int b = 0; b < N; ++b) {
    l[b] = LoadLE32(in + 8 * b);
    r[b] = LoadLE32(in + 8 * b + 4);
  }
  for (int i = 0; i < 32; ++i) {
    for (int b = 0; b < N; ++b) l[b] += Mix(r[b]) ^ s.first[i];
    for (int b = 0; b < N; ++b) r[b] += Mix(l[b]) ^ s.second[i];
  }
  for (int b = 0; b < N; ++b) {
    StoreLE32(out + 8 * b, l[b]);
    StoreLE32(out + 8 * b + 4, r[b]);
  }
}

template <int N>
void DecipherBlocks(unsigned char* out, const unsigned char* in, const SSchedule& s) {
  uint32_t l[N], r[N];
  for (int b = 0; b < N; ++b) {
    l[b] = LoadLE32(in + 8 * b);
    r[b] = LoadLE32(in + 8 * b + 4);
  }
  // Runs the cycles backwards and restores r before l: r was changed last, from the l that is held
  // now, so subtracting the same value undoes it.
  for (int i = 31; i >= 0; --i) {
    for (int b = 0; b < N; ++b) r[b] -= Mix(l[b]) ^ s.second[i];
    for (int b = 0; b < N; ++b) l[b] -= Mix(r[b]) ^ s.first[i];
  }
  for (int b = 0; b < N; ++b) {
    StoreLE32(out + 8 * b, l[b]);
    StoreLE32(out + 8 * b + 4, r[b]);
  }
}

// 9 becomes 16 and 8 stays 8. The callers rule out sizes for which the addition would overflow.
int RoundUp8(int size) {
  return (size + 7) & ~7;
}

// Set once the pool's static object is gone: buffers released later go straight to the heap.
bool g_poolDestroyed = false;

}  // namespace

int tea_encrypt(void* destination, void* source, const unsigned int* key, int size) {
  if (size <= 0) return 0;
  if (size > INT32_MAX - 7) return 0;
  auto* src = static_cast<unsigned char*>(source);
  auto* dst = static_cast<unsigned char*>(destination);
  const int padded = RoundUp8(size);
  // The padding is written into the caller's source, so both buffers need room for the rounded
  // size: with size 13, bytes 13 to 15 are cleared and 16 is returned.
  std::memset(src + size, 0, static_cast<size_t>(padded - size));
  const SSchedule schedule = MakeSchedule(key);
  int i = 0;
  // Four blocks per pass, then the remaining zero to three singly: 56 bytes take one pass of four
  // and three single ones.
  for (; i + 32 <= padded; i += 32) EncipherBlocks<4>(dst + i, src + i, schedule);
  for (; i < padded; i += 8) EncipherBlocks<1>(dst + i, src + i, schedule);
  return padded;
}

// Reads and writes whole blocks, so both buffers must hold size rounded up to 8. The returned
// length includes any padding, as the cipher does not record the plain size.
int tea_decrypt(void* destination, const void* source, const unsigned int* key, int size) {
  if (size <= 0) return 0;
  if (size > INT32_MAX - 7) return 0;
  const auto* src = static_cast<const unsigned char*>(source);
  auto* dst = static_cast<unsigned char*>(destination);
  const int padded = RoundUp8(size);
  const SSchedule schedule = MakeSchedule(key);
  int i = 0;
  for (; i + 32 <= padded; i += 32) DecipherBlocks<4>(dst + i, src + i, schedule);
  for (; i < padded; i += 8) DecipherBlocks<1>(dst + i, src + i, schedule);
  return padded;
}

LZOFreeMemoryMgr& LZOFreeMemoryMgr::Instance() {
  static LZOFreeMemoryMgr s_manager;
  return s_manager;
}

LZOFreeMemoryMgr::~LZOFreeMemoryMgr() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (unsigned char* buffer : m_freeBuffers) std::free(buffer);
  m_freeBuffers.clear();
  g_poolDestroyed = true;
}

// Hands out the most recently returned buffer with its old contents, which AllocBuffer clears. The
// heap call runs outside the lock so that it does not hold up other threads; it may return null.
unsigned char* LZOFreeMemoryMgr::Alloc() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_freeBuffers.empty()) {
      unsigned char* buffer = m_freeBuffers.back();
      m_freeBuffers.pop_back();
      return buffer;
    }
  }
  return static_cast<unsigned char*>(std::malloc(kBufferSize));
}

// Accepts only blocks of kBufferSize obtained from Alloc, since they are handed out again without
// a size check. They stay in the list until reused or until the pool is destroyed.
void LZOFreeMemoryMgr::Free(unsigned char* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_freeBuffers.push_back(buffer);
}

size_t LZOFreeMemoryMgr::GetFreeCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_freeBuffers.size();
}

CLZObject::~CLZObject() {
  FreeBuffer();
}

bool CLZObject::AllocBuffer(uint32_t size) {
  // Lets one object serve several blocks in turn; the earlier output becomes invalid here.
  FreeBuffer();
  // A size equal to kBufferSize already goes to the heap. m_bPooled records the choice for
  // FreeBuffer.
  if (size < LZOFreeMemoryMgr::kBufferSize) {
    m_pbBuffer = LZOFreeMemoryMgr::Instance().Alloc();
    m_bPooled = true;
  } else {
    m_pbBuffer = static_cast<unsigned char*>(std::malloc(size));
    m_bPooled = false;
  }
  if (!m_pbBuffer) return false;
  std::memset(m_pbBuffer, 0, size);
  return true;
}

void CLZObject::FreeBuffer() {
  if (!m_pbBuffer) return;
  if (m_bPooled && !g_poolDestroyed) {
    LZOFreeMemoryMgr::Instance().Free(m_pbBuffer);
  } else {
    std::free(m_pbBuffer);
  }
  m_pbBuffer = nullptr;
  m_bPooled = false;
}

CLZO::CLZO() {
  if (lzo_init() != LZO_E_OK) {
    TraceError("LZO: cannot initialize");
    return;
  }
  // Sized for the LZO1X-999 compressor; Decompress passes a null work area instead.
  m_pWorkMem = std::malloc(LZO1X_999_MEM_COMPRESS);
  if (!m_pWorkMem) TraceError("LZO: cannot alloc memory");
}

CLZO::~CLZO() {
  std::free(m_pWorkMem);
  m_pWorkMem = nullptr;
}

bool CLZO::Decompress(CLZObject& object, const unsigned char* block, size_t blockSize,
                      const unsigned int* key) {
  // The header and every size in it are checked before anything is read or allocated.
  if (!block || blockSize < kHeaderSize + 4 || LoadLE32(block) != kFourCC) {
    TraceError("LZObject: not a valid data");
    return false;
  }
  const uint32_t encryptSize = LoadLE32(block + 4);
  const uint32_t compressedSize = LoadLE32(block + 8);
  const uint32_t realSize = LoadLE32(block + 12);
  const uint64_t payload = blockSize - kHeaderSize;  // bytes from offset 16 on

  // LZO1X turns one input byte into at most 255 output bytes, so a real size beyond that is a lie;
  // it also bounds the buffer a header can make us allocate by the size of the block itself.
  bool sane = realSize <= uint64_t{compressedSize} * 256 + 1024;
  if (encryptSize == 0) {
    sane = sane && uint64_t{compressedSize} + 4 <= payload;
  } else {
    // The encrypted part must be whole cipher blocks and contain the 4 leading bytes plus the
    // compressed data: 24 encrypted bytes allow a compressed size of up to 20.
    sane =
        sane && encryptSize % 8 == 0 && encryptSize <= payload && uint64_t{compressedSize} + 4 <= encryptSize;
  }
  if (!sane) {
    TraceError("LZObject: not a valid data");
    return false;
  }

  // These pointers refer to the caller's block, not to a copy, so they are valid only as long as
  // it is.
  object.m_pHeader = block;
  object.m_pbIn = block + kHeaderSize + 4;
  object.m_dwSize = realSize;
  if (!object.AllocBuffer(realSize)) {
    TraceError("LZObject: not a valid data");
    return false;
  }

  // Goes in as the buffer's capacity and comes back as the bytes written, which the last check
  // compares with the header.
  lzo_uint outLen = realSize;
  if (encryptSize == 0) {
    const int ret = lzo1x_decompress_safe(object.m_pbIn, compressedSize, object.m_pbBuffer, &outLen, nullptr);
    if (ret != LZO_E_OK) {
      TraceError("LZObject: Decompress failed : ret %d, CompressedSize %d\n", ret,
                 static_cast<int>(compressedSize));
      return false;
    }
  } else {
    if (!key) {
      TraceError("LZObject: key incorrect");
      return false;
    }
    unsigned char stackScratch[kStackScratch];
    std::unique_ptr<unsigned char[]> heapScratch;
    unsigned char* scratch = stackScratch;
    // The input is const and cannot be decrypted in place. Payloads below 8192 bytes use the
    // stack, the others a heap block that is freed on every return.
    if (encryptSize >= kStackScratch) {
      heapScratch.reset(new (std::nothrow) unsigned char[encryptSize]);
      if (!heapScratch) {
        TraceError("LZObject: not a valid data");
        return false;
      }
      scratch = heapScratch.get();
    }
    tea_decrypt(scratch, block + kHeaderSize, key, static_cast<int>(encryptSize));
    // With the right key the plain text opens with the marker, so a mismatch is reported as a key
    // error before any decompression.
    if (LoadLE32(scratch) != kFourCC) {
      TraceError("LZObject: key incorrect");
      return false;
    }
    const int ret = lzo1x_decompress_safe(scratch + 4, compressedSize, object.m_pbBuffer, &outLen, nullptr);
    if (ret != LZO_E_OK) {
      TraceError("LZObject: Decompress failed(decrypt) ret %d\n", ret);
      return false;
    }
  }

  if (outLen != realSize) {
    TraceError("LZObject: Size differs");
    return false;
  }
  return true;
}
