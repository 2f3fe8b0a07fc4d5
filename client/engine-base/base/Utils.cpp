/*
 * Stateless helpers for checksums, file facts, path strings and text, plus a few that keep shared
 * state: the random generator and two static result buffers. The file checksums open or map the
 * file and end in GetCRC32, which picks between a local table loop and zlib by length. Failures
 * are reported as plain values such as 0, false or an empty string, so a caller cannot tell an
 * empty file from one that did not open.
 */
#include "Utils.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Stl.h"
#include "zibar_file.h"

namespace {

// Slicing-by-8 tables: kCrcTables[0] is the classic byte table; table k advances a byte through k more
// zero bytes, so eight bytes fold in per step with the same result as the byte loop.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  // Each row is derived from the one before it, so row 0 must be complete before this loop starts.
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr auto kCrcTables = MakeCrcTables();
constexpr size_t kZlibCrcFrom = 1024;

// Builds the value byte by byte, lowest first, so neither the alignment of p nor the byte order of
// the machine matters.
inline uint32_t Load32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Stays within 1..2147483646. The first two draws are 16807 and 282475249.
int32_t s_randomState = 1;

int32_t NextRandom() {
  // Park-Miller minimal standard by Schrage's method: no intermediate exceeds 31 bits.
  const int32_t s = s_randomState;
  int32_t next = 16807 * (s % 127773) - 2836 * (s / 127773);
  if (next <= 0) next += 2147483647;
  s_randomState = next;
  return next;
}

}  // namespace

// Null and empty input both give 0: with no bytes folded in, the start value is cancelled by the
// final inversion.
DWORD GetCRC32(const char* data, size_t length) {
  if (!data) return 0;
  // Long buffers (files, guild mark blocks) go to zlib, whose wide loop is faster from about a
  // kilobyte on; the short names most callers hash are quicker in the loop below.
  if (length >= kZlibCrcFrom) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const Bytef* bytes = reinterpret_cast<const Bytef*>(data);
    while (length > 0) {
      // zlib takes the length as a uInt, which can be narrower than size_t, so the buffer is fed
      // in pieces of at most 1 GiB and the CRC is carried between them.
      const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
      crc = crc32(crc, bytes, piece);
      bytes += piece;
      length -= piece;
    }
    return static_cast<DWORD>(crc);
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  const auto& t = kCrcTables;
  uint32_t crc = 0xFFFFFFFFu;
  while (length >= 8) {
    // The running CRC is folded into the first four bytes. The first byte has seven more behind it
    // in this step, hence table 7, and the last has none, hence table 0.
    const uint32_t lo = Load32(p) ^ crc;
    const uint32_t hi = Load32(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

DWORD GetCaseCRC32(const char* data, size_t length) {
  if (!data) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = p[i];
    // Only ASCII letters are folded, so "ab" and "AB" share a key while bytes from 0x80 up are
    // hashed as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    crc = kCrcTables[0][(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

namespace {

HANDLE OpenForReading(const char* path) {
  if (!path) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

// The handle stays open and belongs to the caller; only the mapping and the view made here are
// released.
DWORD GetHFILECRC32(HANDLE file) {
  const DWORD size = GetFileSize(file, nullptr);
  // An empty file cannot be mapped; its CRC is 0 either way.
  if (size == 0 || size == INVALID_FILE_SIZE) return 0;

  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, size, nullptr);
  if (!mapping) return 0;
  DWORD crc = 0;
  if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size)) {
    crc = GetCRC32(static_cast<const char*>(view), size);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return crc;
}

DWORD GetFileCRC32(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const DWORD crc = GetHFILECRC32(file);
  CloseHandle(file);
  return crc;
}

DWORD GetFileSize(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The two-argument call is the Windows function, not this overload.
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

float frandom(float a, float b) {
  // The state is at least 1, so unit is above 0, but the largest states round up to 2^31 as floats
  // and make unit exactly 1. The upper end b can therefore be returned.
  const float unit = static_cast<float>(NextRandom()) * (1.0f / 2147483648.0f);
  return std::fma(b - a, unit, a);
}

int random_range(int a, int b) {
  const uint32_t s = static_cast<uint32_t>(NextRandom());
  // Unsigned arithmetic keeps wide ranges from overflowing. For a = -2, b = 3 and s = 16807, n is
  // 6, the remainder is 1 and the result is -1.
  const uint32_t n = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
  // n wraps to 0 only for the full 32-bit range, where every value is already in range.
  const uint32_t offset = n ? s % n : s;
  return static_cast<int>(static_cast<uint32_t>(a) + offset);
}

void StringPath(std::string& path) {
  for (char& c : path) c = (c == '\\') ? '/' : korean_tolower(c);
}

void StringPath(const char* path, std::string& out) {
  out.assign(path ? path : "");
  StringPath(out);
}

void GetFileExtension(const char* path, int length, std::string* out) {
  if (!path || !out) return;
  // Searching from the end lets the last dot win, "x.tar.gz" giving "gz", and stops at a separator
  // so that a dot in a directory name, as in "a.b/c", is not taken.
  for (int i = length - 1; i >= 0; --i) {
    const char c = path[i];
    if (c == '/' || c == '\\') return;
    if (c == '.') {
      if (i + 1 < length) out->append(path + i + 1, static_cast<size_t>(length - i - 1));
      return;
    }
  }
}

void GetOnlyPathName(const char* path, std::string& out) {
  // Cleared before path is read, so path must not point into out; the static overload must
  // likewise not be handed its own earlier result.
  out.clear();
  if (!path) return;
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') last = p;
  if (last) out.assign(path, static_cast<size_t>(last - path + 1));
}

const char* GetOnlyPathName(const char* path) {
  static std::string s_path;
  GetOnlyPathName(path, s_path);
  return s_path.c_str();
}

bool IsGlobalFileName(const char* path) {
  return path && std::strchr(path, ':') != nullptr;
}

bool IsInsideDataDirectory(const char* path) {
  const std::string file = zibar::NormalizeSlashes(path);
  if (file.empty() || file.back() == '/') return false;
  size_t start = 0;
  // Compares whole components, so "a/../b" is refused while "a..b" is an ordinary name. The min
  // turns "no further slash" into the end of the string, which ends the loop after the last
  // component.
  while (start <= file.size()) {
    const size_t end = std::min(file.find('/', start), file.size());
    if (file.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  if (file[0] != '/') return true;

  // Absolute names are measured against the personal folder, or the working directory when that
  // folder comes back empty. If neither is available root stays empty and the name is refused.
  char folder[MAX_PATH] = "";
  SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PERSONAL, FALSE);
  if (!folder[0]) {
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // A length of at least the buffer size means the directory did not fit, so the buffer cannot
    // be used.
    if (length == 0 || length >= sizeof folder) folder[0] = '\0';
  }
  std::string root = zibar::NormalizeSlashes(folder);
  while (!root.empty() && root.back() == '/') root.pop_back();
  // The slash after the root is required, so with root "/data" the name "/data/a.txt" passes and
  // "/data2/a.txt" does not. The comparison is case-sensitive.
  return !root.empty() && file.size() > root.size() + 1 && file.compare(0, root.size(), root) == 0 &&
         file[root.size()] == '/';
}

bool IsFile(const char* path) {
  // Mode 0 asks only whether the path exists, so a directory also gives true.
  return path && _access(path, 0) == 0;
}

void MyCreateDirectory(const char* path) {
  if (!path || !*path) return;
  const size_t length = std::strlen(path);
  // "d:/..." : the drive itself is not a directory to create.
  const size_t start = (length >= 3 && path[1] == ':') ? 3 : 0;
  std::string prefix;
  // For "d:/a/b/c.txt" this creates "d:/a" and then "d:/a/b", parents first. Results are ignored
  // because a directory may already exist, so the caller learns of a failure only when it uses the
  // path.
  for (size_t n = start; n < length; ++n) {
    if (path[n] != '/' && path[n] != '\\') continue;
    prefix.assign(path, n);
    CreateDirectoryA(prefix.c_str(), nullptr);
  }
}

void GetExcutedFileName(std::string& out) {
  char buffer[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  out.assign(buffer, n < MAX_PATH ? n : MAX_PATH);
}

int MAX(int a, int b) {
  return a > b ? a : b;
}

int MINMAX(int low, int value, int high) {
  if (high < low) return MAX(low, value);
  return value < low ? low : (value > high ? high : value);
}

float fMIN(float a, float b) {
  // A comparison with NaN is false, so when either argument is NaN the second one is returned;
  // fMAX does the same.
  return a < b ? a : b;
}
float fMAX(float a, float b) {
  return a > b ? a : b;
}

bool SplitLine(const char* line, const char* delimiters, std::vector<std::string>* tokens) {
  if (!tokens) return false;
  return nerim::detail::SplitTokens(line, line ? std::strlen(line) : 0, delimiters, tokens);
}

char** CommandLineToArgv(char* line, int* count) {
  if (count) *count = 0;
  const char* text = line ? line : "";
  const size_t length = std::strlen(text);

  // Every argument takes at least one byte of the line and a separator or two quotes, so
  // (length + 1) / 2 arguments at most, plus the closing null pointer.
  const size_t maxArgs = (length + 1) / 2 + 1;
  const size_t pointerBytes = maxArgs * sizeof(char*);
  char* block = static_cast<char*>(GlobalAlloc(GMEM_FIXED, pointerBytes + length + 2));
  if (!block) return nullptr;

  // The pointers come first in the block so that they are aligned; the text follows and never
  // outgrows the line, since quotes are dropped and each separator yields at most one terminator.
  char** argv = reinterpret_cast<char**>(block);
  char* copy = block + pointerBytes;
  size_t argc = 0;
  size_t out = 0;
  bool quoted = false;
  bool inArgument = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    // Quotes may open and close inside an argument: a"b c"d becomes the single argument ab cd.
    if (quoted) {
      if (c == '"')
        quoted = false;
      else
        copy[out++] = c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inArgument) copy[out++] = '\0';
      inArgument = false;
      continue;
    }
    if (!inArgument) {
      // The argument starts at its opening quote, before any text is copied, so "" still yields an
      // empty argument.
      argv[argc++] = copy + out;
      inArgument = true;
    }
    if (c == '"')
      quoted = true;
    else
      copy[out++] = c;
  }
  // Ends the last argument when the line stops without a separator or inside an open quote.
  copy[out] = '\0';
  argv[argc] = nullptr;
  if (count) *count = static_cast<int>(argc);
  return argv;
}

const char* _getf(const char* format, ...) {
  static char s_buffer[256];
  if (!format) {
    s_buffer[0] = '\0';
    return s_buffer;
  }
  va_list args;
  va_start(args, format);
  // The arguments must not include an earlier result of this function, because the output would
  // overwrite its own input.
  const int n = std::vsnprintf(s_buffer, sizeof(s_buffer), format, args);
  va_end(args);
  if (n < 0) s_buffer[0] = '\0';
  return s_buffer;
}

int visible_len(const std::string& text) {
  const size_t size = text.size();
  size_t visible = size;
  size_t p = text.find('|');
  while (p != std::string::npos) {
    size_t next = p + 1;
    if (p + 1 < size) {
      const char tag = text[p + 1];
      // A colour tag needs all 10 bytes, and a shorter one counts as visible text.
      // "|cFFFF0000Hi|r" has 14 bytes, less 10 and 2, which leaves 2.
      if ((tag == 'c' || tag == 'C') && size - p >= 10) {
        visible -= 10;
        next = p + 10;
      } else if (tag == 'r' || tag == 'R') {
        visible -= 2;
        next = p + 2;
      }
    }
    p = text.find('|', next);
  }
  return static_cast<int>(visible);
}
