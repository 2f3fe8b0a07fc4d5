/*
 * Turns image file bytes into a device texture, or makes an empty texture of a stored size and
 * format. File bytes go to the general image decoder first; what it refuses goes to the D3DX
 * loader, after the quality level has decided whether a DDS file loses its top level and how many
 * levels are asked for. The file name serves twice: it exempts interface art from the reduction
 * and lets the device objects be rebuilt from the same file. The quality level is shared by all
 * textures and kept until it is reset.
 */
#include "GraphicImageTexture.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "VornPackManager.h"
#include "d3dx_image.h"

namespace {

constexpr const char* kQualityFile = "nerim-textures.cfg";
constexpr long kLowMemoryKb = 4194304;  // 4 GiB and less: level 0

// -1 until worked out.
std::atomic<int> s_quality{-1};
// Changed by tests only, before any texture loads.
std::string& MemInfoPath() {
  static std::string path = "/proc/meminfo";
  return path;
}

// ---- DDS header fields, at offsets from the start of the file (magic included)
constexpr size_t kDdsHeaderSize = 128;
constexpr size_t kDdsFlags = 8;
constexpr size_t kDdsHeight = 12;
constexpr size_t kDdsWidth = 16;
constexpr size_t kDdsPitchOrLinearSize = 20;
constexpr size_t kDdsMipMapCount = 28;
constexpr size_t kDdsPfFlags = 80;
constexpr size_t kDdsFourCC = 84;
constexpr size_t kDdsRgbBitCount = 88;
constexpr size_t kDdsCaps2 = 112;

constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// The first character lands in the low byte, the order Read32 gives, so the two compare directly:
// 'D', 'X', 'T', '1' makes 0x31545844.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

uint32_t Read32(const uint8_t* p, size_t offset) {
  p += offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Write32(uint8_t* p, size_t offset, uint32_t value) {
  p += offset;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

bool IsDds(const uint8_t* data, size_t size) {
  // Requiring more than 128 bytes lets callers read the header fields without size checks of their
  // own; a header with nothing after it is refused.
  return data && size > kDdsHeaderSize && std::memcmp(data, "DDS ", 4) == 0;
}

// Interface art keeps its full resolution: it is drawn texel for pixel.
bool IsInterfacePath(const char* fileName) {
  std::string name = fileName ? fileName : "";
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return name.find("\\ui\\") != std::string::npos || name.rfind("ui\\", 0) == 0 ||
         name.rfind("locale", 0) == 0 || name.find("icon") != std::string::npos ||
         name.find("atlas") != std::string::npos;
}

// The level from the option file's first number; anything but 0, 1 or 2 is full quality.
int ParseQuality(std::FILE* file) {
  char text[256];
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  text[n] = '\0';
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // strtol stops at the first character that is not part of the number, so "1 low" gives 1, while
  // "3", "-1" and a file without a leading number all give 2.
  if (end == text || errno == ERANGE || value < 0 || value > 2) return 2;
  return int(value);
}

// Total memory in kB from a meminfo-style file; 0 when the file or the line is missing.
long ReadMemTotalKb(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) return 0;
  long total = 0;
  char line[256];
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "MemTotal:", 9) != 0) continue;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(line + 9, &end, 10);
    if (end != line + 9 && errno != ERANGE) total = value;
    break;
  }
  std::fclose(file);
  return total;
}

int ComputeQuality() {
  if (std::FILE* file = std::fopen(kQualityFile, "r")) {
    const int level = ParseQuality(file);
    std::fclose(file);
    return level;
  }
  const long totalKb = ReadMemTotalKb(MemInfoPath().c_str());
  // An unknown total of 0 must not count as little memory, hence the lower bound: 4194304 kB gives
  // level 0, while 4194305 kB and 0 give level 2.
  const int level = totalKb >= 1 && totalKb <= kLowMemoryKb ? 0 : 2;
  if (std::FILE* file = std::fopen(kQualityFile, "w")) {
    std::fprintf(file, "%d\n", level);
    std::fclose(file);
  }
  return level;
}

}  // namespace

CGraphicImageTexture::CGraphicImageTexture() = default;

CGraphicImageTexture::~CGraphicImageTexture() {
  Destroy();
}

void CGraphicImageTexture::Destroy() {
  CGraphicTexture::Destroy();
  m_stFileName.clear();
  m_d3dFmt = D3DFMT_UNKNOWN;
  m_dwFilter = 0;
}

bool CGraphicImageTexture::Create(unsigned width, unsigned height, D3DFORMAT format, DWORD filter) {
  // Must come first, since it wipes the format, the filter and the file name; the cleared name
  // then steers CreateDeviceObjects to the blank texture.
  Destroy();
  m_width = width;
  m_height = height;
  m_d3dFmt = format;
  m_dwFilter = filter;
  return CreateDeviceObjects();
}

bool CGraphicImageTexture::CreateDeviceObjects() {
  if (!ms_lpd3dDevice) return false;
  if (m_lpd3dTexture) return true;

  if (!m_stFileName.empty()) {
    CVornPackManager* packs = CVornPackManager::ms_singleton;
    CMappedFile file;
    const void* data = nullptr;
    if (!packs || !packs->Get(file, m_stFileName.c_str(), &data)) return false;
    if (!CreateFromMemoryFile(unsigned(file.Size()), data, m_d3dFmt, m_dwFilter)) {
      TraceError("CGraphicImageTexture::CreateDeviceObjects: CreateFromMemoryFile: texture not found(%s)",
                 m_stFileName.c_str());
      return false;
    }
    return true;
  }

  if (FAILED(ms_lpd3dDevice->CreateTexture(m_width, m_height, 1, D3DUSAGE_DYNAMIC, m_d3dFmt, D3DPOOL_DEFAULT,
                                           &m_lpd3dTexture, nullptr))) {
    m_lpd3dTexture = nullptr;
    return false;
  }
  m_bEmpty = false;
  return true;
}

bool CGraphicImageTexture::CreateFromMemoryFile(unsigned size, const void* data, D3DFORMAT format,
                                                DWORD filter) {
  if (size == 0 || !data || m_lpd3dTexture || !ms_lpd3dDevice) return false;
  // Tried before any quality handling, so images this decoder accepts keep their full size at
  // every quality level.
  if (CreateFromSTB(size, data)) return true;

  const int quality = GetTextureQuality();
  std::vector<uint8_t> reduced;
  const bool dropped = quality == 0 && DropTopMipLevel(m_stFileName.c_str(), data, size, &reduced);
  const void* bytes = dropped ? reduced.data() : data;
  const UINT count = dropped ? UINT(reduced.size()) : size;

  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(Nerim9_D3DXCreateTextureFromFileInMemoryEx(
          ms_lpd3dDevice, bytes, count, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
          DecoderMipLevels(quality, bytes, count), 0, format, D3DPOOL_DEFAULT, filter, filter, 0, &info,
          nullptr, &texture)) ||
      !texture) {
    return false;
  }
  m_lpd3dTexture = texture;
  m_bEmpty = false;
  // The texture reports the size of the whole image, top level included.
  m_width = dropped ? info.Width * 2 : info.Width;
  // Doubling undoes the dropped level, so rectangles measured in texels of the full picture still
  // fit: a 512 x 512 file decoded at 256 x 256 reports 512 x 512.
  m_height = dropped ? info.Height * 2 : info.Height;
  return true;
}

bool CGraphicImageTexture::CreateFromSTB(unsigned size, const void* data) {
  if (!ms_lpd3dDevice || !data || size == 0 || size > unsigned(INT_MAX)) return false;

  // The emulation's decoder, with its checks of a hostile file (pack files, a captcha from the
  // server) and its bound on what decoding allocates.
  zd3d::D3DXImagePixels image;
  if (!zd3d::D3DXDecodeImage(static_cast<const uint8_t*>(data), size, &image)) return false;
  const int width = int(image.width), height = int(image.height), channels = image.channels;
  const uint8_t* pixels = image.rgba.get();

  // Grey images with alpha keep it too.
  const D3DFORMAT format = channels == 4 || channels == 2 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(ms_lpd3dDevice->CreateTexture(UINT(width), UINT(height), 1, 0, format, D3DPOOL_DEFAULT, &texture,
                                           nullptr)) ||
      !texture) {
    return false;
  }
  D3DLOCKED_RECT locked{};
  // Source rows hold four bytes per pixel whatever the channel count, packed without padding; the
  // texture's rows may be longer.
  const size_t rowBytes = size_t(width) * 4;
  // A pitch below the row size would make the copy run over into the next row and past the end of
  // the last.
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits || locked.Pitch < INT(rowBytes)) {
    texture->Release();
    return false;
  }
  // RGBA to BGRA, row by row at the lock's pitch.
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + size_t(y) * rowBytes;
    uint8_t* dst = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  texture->UnlockRect(0);

  // The old texture goes only now, so a failure above leaves it in place.
  if (m_lpd3dTexture) m_lpd3dTexture->Release();
  m_lpd3dTexture = texture;
  m_width = unsigned(width);
  m_height = unsigned(height);
  m_bEmpty = false;
  return true;
}

void CGraphicImageTexture::CreateFromTexturePointer(const CGraphicTexture* source) {
  if (m_lpd3dTexture) m_lpd3dTexture->Release();
  m_lpd3dTexture = nullptr;
  if (source) {
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    m_lpd3dTexture = source->GetD3DTexture();
    // Balances the Release done when this object replaces its texture; without it the source's
    // texture could be freed while still in use.
    if (m_lpd3dTexture) m_lpd3dTexture->AddRef();
  }
  m_bEmpty = false;
}

bool CGraphicImageTexture::Lock(int* pitch, void** bits, int level) {
  if (!m_lpd3dTexture || level < 0) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(m_lpd3dTexture->LockRect(UINT(level), &locked, nullptr, 0))) return false;
  if (pitch) *pitch = locked.Pitch;
  if (bits) *bits = locked.pBits;
  return true;
}

void CGraphicImageTexture::Unlock(int level) {
  if (m_lpd3dTexture && level >= 0) m_lpd3dTexture->UnlockRect(UINT(level));
}

// ---- texture quality ---------------------------------------------------------------------------

int CGraphicImageTexture::GetTextureQuality() {
  int level = s_quality.load();
  if (level >= 0) return level;
  level = ComputeQuality();
  s_quality.store(level);
  return level;
}

void CGraphicImageTexture::ResetTextureQuality(const char* memInfoPath) {
  MemInfoPath() = memInfoPath ? memInfoPath : "";
  // Textures already loaded keep the size and levels they were made with.
  s_quality.store(-1);
}

// ---- DDS ---------------------------------------------------------------------------------------

bool CGraphicImageTexture::DropTopMipLevel(const char* fileName, const void* data, size_t size,
                                           std::vector<uint8_t>* out) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (!out || !IsDds(bytes, size) || IsInterfacePath(fileName)) return false;

  const uint32_t flags = Read32(bytes, kDdsFlags);
  const uint32_t mipCount = Read32(bytes, kDdsMipMapCount);
  const uint32_t height = Read32(bytes, kDdsHeight);
  const uint32_t width = Read32(bytes, kDdsWidth);
  const uint32_t caps2 = Read32(bytes, kDdsCaps2);
  // A level below the top must exist to take its place, and both sides must reach 256: 256 x 256
  // qualifies, 512 x 128 stays whole.
  if (!(flags & DDSD_MIPMAPCOUNT) || mipCount < 2 || height < 256 || width < 256) return false;
  // Cutting one level after the header suits a single chain of levels; cube faces and volume
  // slices are laid out differently.
  if (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME)) return false;

  const uint32_t pfFlags = Read32(bytes, kDdsPfFlags);
  const uint32_t bitCount = Read32(bytes, kDdsRgbBitCount);
  // Sizes of the top and the second level; any overflow means the file cannot hold them.
  uint64_t top = 0, second = 0;
  bool overflow = false;
  if (pfFlags & DDPF_FOURCC) {
    const uint32_t fourCC = Read32(bytes, kDdsFourCC);
    uint64_t block;
    // A 4 x 4 block takes 8 bytes in DXT1 and 16 in the others. 256 x 256 in DXT1 is 64 x 64
    // blocks, so top is 32768 bytes; its second level is 32 x 32 blocks, 8192 bytes.
    if (fourCC == FourCC('D', 'X', 'T', '1'))
      block = 8;
    else if (fourCC >= FourCC('D', 'X', 'T', '2') && fourCC <= FourCC('D', 'X', 'T', '5'))
      block = 16;
    else
      return false;
    overflow |= __builtin_mul_overflow(uint64_t((width + 3ull) / 4) * ((height + 3ull) / 4), block, &top);
    overflow |=
        __builtin_mul_overflow(uint64_t((width / 2 + 3ull) / 4) * ((height / 2 + 3ull) / 4), block, &second);
  } else {
    if (bitCount == 0 || bitCount % 8 != 0) return false;
    const uint64_t pixelBytes = bitCount / 8;
    // Two 32-bit sides cannot overflow 64 bits when multiplied; only the factor of pixelBytes
    // needs the check.
    overflow |= __builtin_mul_overflow(uint64_t(width) * height, pixelBytes, &top);
    overflow |= __builtin_mul_overflow(uint64_t(width / 2) * (height / 2), pixelBytes, &second);
  }
  // Each size is compared with the file alone before the sum, which therefore cannot wrap. The
  // smallest 256 x 256 DXT1 file that passes has 128 + 32768 + 8192 = 41088 bytes.
  if (overflow || top == 0 || top > size || second > size || kDdsHeaderSize + top + second > size)
    return false;

  std::vector<uint8_t> reduced;
  reduced.reserve(size - size_t(top));
  reduced.assign(bytes, bytes + kDdsHeaderSize);
  // Levels are stored from largest to smallest, so skipping top bytes after the header leaves a
  // complete file that starts at the former second level.
  reduced.insert(reduced.end(), bytes + kDdsHeaderSize + top, bytes + size);
  uint8_t* header = reduced.data();
  Write32(header, kDdsHeight, height / 2);
  Write32(header, kDdsWidth, width / 2);
  Write32(header, kDdsMipMapCount, mipCount - 1);
  uint32_t pitch = 0;
  // The linear size wins when both flags are set. A 32-bit picture 512 wide with only the pitch
  // flag gets 4 x 256 = 1024 bytes per row; with neither flag the field is 0.
  if (flags & DDSD_LINEARSIZE)
    pitch = uint32_t(second);
  else if (flags & DDSD_PITCH)
    pitch = (bitCount / 8) * (width / 2);
  Write32(header, kDdsPitchOrLinearSize, pitch);
  *out = std::move(reduced);
  return true;
}

UINT CGraphicImageTexture::DecoderMipLevels(int quality, const void* data, size_t size) {
  if (quality == 1) return 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Uncompressed DDS files get the number of levels they declare, or one when they declare none.
  // The caller passes the reduced bytes, so a former count of 10 already reads 9 here. Other files
  // leave the choice to the decoder through D3DX_DEFAULT.
  if (IsDds(bytes, size) && !(Read32(bytes, kDdsPfFlags) & DDPF_FOURCC)) {
    const uint32_t mipCount = Read32(bytes, kDdsMipMapCount);
    return (Read32(bytes, kDdsFlags) & DDSD_MIPMAPCOUNT) && mipCount > 1 ? mipCount : 1;
  }
  return D3DX_DEFAULT;
}
