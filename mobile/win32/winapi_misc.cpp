// System services of the Win32 emulation: clocks, the last error, debug output, system and
// version answers, modules, global memory, code-page conversion, INI files, the registry stubs
// and the secure-CRT calls.
#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "NerimMainIOS.h"
#include "windows.h"

namespace {

// The Win32 last error of the calling thread.
thread_local DWORD t_lastError = 0;

// What CP_ACP, CP_OEMCP and CP_THREAD_ACP stand for; the locale is Turkish.
constexpr uint32_t s_defaultCodePage = 1254;

// Serialises GetPrivateProfileStringA from the parse to the end of the lookup.
std::mutex s_iniMutex;

// The stored size needs only 8 bytes; 16 keep the caller's address on the 16-byte alignment that
// malloc gives on 64-bit systems.
constexpr size_t kGlobalHeaderSize = 16;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The monotonic clock is unaffected by changes to the wall clock, so intervals cannot run
// backwards. Fractions are cut off: 12 s and 345,678,901 ns give 12345.
uint64_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// ---- Code pages ----

uint32_t EffectiveCodePage(UINT codePage) {
  // The aliases become a concrete number here, so both conversion functions compare and look up
  // real code pages only.
  if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return s_defaultCodePage;
  return codePage;
}

// The upper half of a single-byte code page, or null when bytes 0x80-0xFF stand for themselves.
const uint16_t* UpperHalfOf(uint32_t codePage) {
  // A code page missing from the table gives null as well, so its bytes are converted as if they
  // stood for themselves.
  for (const SZibarCodePage& page : g_zibarCodePages) {
    if (page.codePage == codePage) return page.upperHalf;
  }
  return nullptr;
}

// Decodes one UTF-8 sequence from s[0..n) (n >= 1) into *codePoint and returns the bytes used.
// Anything ill-formed (a stray continuation byte, a lead that cannot start a sequence, an
// overlong form, a surrogate, a value above U+10FFFF, a sequence cut short by another byte or by
// the end of the input) gives U+FFFD for its first byte alone, so decoding resumes right after it
// and no valid character that follows is swallowed.
size_t DecodeUtf8(const unsigned char* s, size_t n, uint32_t* codePoint) {
  const unsigned char lead = s[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  size_t trail;
  uint32_t value;
  // Range of the first trail byte; it rules out overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which one byte
  // already covers.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0Fu;
    // After 0xE0 a trail byte below 0xA0 would give a value under 0x800; after 0xED one above 0x9F
    // would give 0xD800 or more, a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07u;
    // In the same way 0xF0 needs at least 0x90 to reach 0x10000, and 0xF4 at most 0x8F to stay
    // within 0x10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *codePoint = kReplacementCharacter;
    return 1;
  }
  // Checked before any trail byte is read, so the loop below stays inside the input: a three-byte
  // lead with n == 2 has trail 2 and stops here.
  if (trail >= n) {
    *codePoint = kReplacementCharacter;
    return 1;
  }
  for (size_t i = 1; i <= trail; ++i) {
    const unsigned char c = s[i];
    if (c < low || c > high) {
      *codePoint = kReplacementCharacter;
      return 1;
    }
    // The narrowed range applies to the first trail byte only; later ones may be anything from
    // 0x80 to 0xBF.
    low = 0x80;
    high = 0xBF;
    // Each trail byte adds six bits. For E2 82 AC the value goes from 0x02 to 0x82 and then to
    // 0x20AC.
    value = (value << 6) | (c & 0x3Fu);
  }
  *codePoint = value;
  return trail + 1;
}

// Encodes one code point as UTF-8 into out (room for 4); surrogates and values past U+10FFFF
// become U+FFFD. Returns the byte count.
int EncodeUtf8(uint32_t c, unsigned char* out) {
  // A negative wchar_t arrives here as a huge unsigned value and is replaced too, so the branches
  // below see only encodable code points.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    // U+011F gives 0xC0 | 4 = 0xC4 and 0x80 | 0x1F = 0x9F.
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  // U+1F600 becomes F0 9F 98 80.
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

// ---- INI files ----

// One parsed file: lower-cased section -> lower-cased key -> value as written.
struct SIniFile {
  std::map<std::string, std::map<std::string, std::string>> sections;
};

// Text made only of blanks gives an empty string. Removing '\r' matters because LoadIni splits at
// '\n' alone and would otherwise keep it at the end of values from CRLF files.
std::string Trim(const std::string& text) {
  constexpr const char* kSpace = " \t\r\n";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// ASCII only: the bytes of other code pages keep their value.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Returns false only when the file cannot be opened; lines that make no sense are skipped. Names
// are lower-cased on the way in, so a lookup must lower-case its own names as well.
bool LoadIni(const char* fileName, SIniFile& ini) {
  const std::string path = zibar::ResolvePath(fileName, false);
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::string section;
  std::string raw;
  while (std::getline(in, raw, '\n')) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']', 1);
      // For "[Main]" close is 5, and substr(1, 4) gives "Main". Without a closing bracket the rest
      // of the line is the name.
      section = LowerAscii(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      ini.sections[section];
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Splitting at the first '=' lets a value contain more of them: "Path = a=b" stores "a=b"
    // under "path". A repeated key keeps its last value, a repeated section adds to the first one,
    // and keys ahead of any header go under the empty section name. Quotes and a later ';' stay in
    // the value.
    ini.sections[section][LowerAscii(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
  }
  return true;
}

}  // namespace

extern "C" {

// ---- Clocks and waiting ----

DWORD GetTickCount(void) {
  // Keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned subtraction still
  // gives the right interval across the wrap: 0x10 - 0xFFFFFFF0 is 32.
  return static_cast<DWORD>(MonotonicMilliseconds());
}

ULONGLONG GetTickCount64(void) {
  return MonotonicMilliseconds();
}

// Uses the same clock as GetTickCount, so values from the two can be compared.
DWORD timeGetTime(void) {
  return static_cast<DWORD>(MonotonicMilliseconds());
}

// Changes no timer resolution and reports success, so callers carry on; timeEndPeriod is its
// equally empty counterpart.
MMRESULT timeBeginPeriod(UINT) {
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT) {
  return TIMERR_NOERROR;
}

void Sleep(DWORD milliseconds) {
  // Zero gives up the rest of the time slice without a timed wait.
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // 2500 ms becomes 2 s and 500,000,000 ns; tv_nsec has to stay below one second or nanosleep
  // rejects the request.
  timespec request{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0) {
    if (errno != EINTR) return;
    // A signal ends nanosleep early. Continuing with the remaining time keeps the total wait from
    // being cut short or started over.
    request = remaining;
  }
}

// ---- Errors and diagnostics ----

DWORD GetLastError(void) {
  return t_lastError;
}

void SetLastError(DWORD error) {
  t_lastError = error;
}

// Null is logged as an empty line, so the log call gets a valid string either way.
void OutputDebugStringA(LPCSTR text) {
  NerimIOS_LogWrite(3, "ZibarMobil", text ? text : "");
}

// ---- System information ----

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
  const long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096u;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFFFFFFull));
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  if (processors < 1) processors = 1;
  // Shifting a 64-bit value by 64 is undefined, hence the cap. Eight processors give the mask
  // 0xFF; 64 give 63 set bits, while dwNumberOfProcessors still says 64.
  const long maskBits = std::min(processors, 63L);
  info->dwActiveProcessorMask = static_cast<DWORD_PTR>((uint64_t{1} << maskBits) - 1);
  info->dwNumberOfProcessors = static_cast<DWORD>(processors);
  info->dwAllocationGranularity = 65536;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A size field smaller than the record would make the fields below land outside the caller's
  // memory; the extended record is the largest one there is.
  const DWORD size = info->dwOSVersionInfoSize;
  if (size < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The leading size field is the caller's and is kept. A plain 148-byte record has 144 bytes
  // cleared, the extended 156-byte one 152, and a larger size is limited to the extended record.
  const size_t cleared = std::min<size_t>(size, sizeof(OSVERSIONINFOEXA)) - sizeof(DWORD);
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, cleared);
  info->dwMajorVersion = 10;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 19045;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return TRUE;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  if (!buffer) return 0;
  // snprintf cuts the text to size and terminates it. The result is the full length 11 regardless,
  // so a return value not below size means the text was cut.
  std::snprintf(buffer, size, "%s", "/system/lib");
  return 11;
}

// Returns the length including the terminator: "TRK" gives 4 and needs a size of at least 4. A
// type not handled here gives an empty string and the result 1.
int GetLocaleInfoA(LCID, LCTYPE type, LPSTR buffer, int size) {
  char number[16];
  const char* text = "";
  if (type == LOCALE_SABBREVLANGNAME) {
    text = "TRK";
  } else if (type == LOCALE_IDEFAULTCODEPAGE || type == LOCALE_IDEFAULTANSICODEPAGE) {
    std::snprintf(number, sizeof(number), "%u", s_defaultCodePage);
    text = number;
  }
  const int length = static_cast<int>(std::strlen(text));
  // Without a buffer (or with size 0) the call only reports the size needed.
  if (buffer && size > 0) {
    if (length >= size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
  }
  return length + 1;
}

BOOL GetKeyboardLayoutNameA(LPSTR buffer) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // There is no size parameter, so the caller must provide KL_NAMELENGTH bytes: eight characters
  // and the terminator, which this copy includes.
  std::memcpy(buffer, "0000041F", KL_NAMELENGTH);
  return TRUE;
}

// ---- Modules and memory ----

HMODULE LoadLibraryA(LPCSTR) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE, LPCSTR) {
  return nullptr;
}

BOOL FreeLibrary(HMODULE) {
  return TRUE;
}

// Puts a header holding the requested size in front of the block and returns the address after it.
// Of the flags only GMEM_ZEROINIT has an effect. A size of 0 still gives a non-null handle,
// because the header is allocated anyway.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
  // Without this test a size near SIZE_MAX would wrap when the header is added and produce a tiny
  // block.
  if (size > SIZE_MAX - kGlobalHeaderSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t total = size + kGlobalHeaderSize;
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uint64_t recorded = size;
  std::memcpy(block, &recorded, sizeof(recorded));
  return static_cast<char*>(block) + kGlobalHeaderSize;
}

// The handle already is the address of the data, so locking has nothing to pin or count, and
// GlobalUnlock nothing to undo.
LPVOID GlobalLock(HGLOBAL block) {
  return block;
}

BOOL GlobalUnlock(HGLOBAL) {
  return TRUE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  // Steps back over the header to the address malloc returned. Only a pointer from GlobalAlloc may
  // be passed; null is accepted, and the null result means success.
  if (block) std::free(static_cast<char*>(block) - kGlobalHeaderSize);
  return nullptr;
}

// ---- Text conversion ----

int MultiByteToWideChar(UINT codePage, DWORD, LPCCH text, int length, LPWSTR out, int outSize) {
  if (!text) return 0;
  if (length < 0) {
    // A negative length means terminated text. The terminator is counted and converted, so the
    // output is terminated too; with an explicit length it is only if the input included one.
    const size_t measured = std::strlen(text) + 1;
    if (measured > static_cast<size_t>(INT_MAX)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    length = static_cast<int>(measured);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const uint32_t page = EffectiveCodePage(codePage);

  if (page == CP_UTF8) {
    if (length == 0) return 0;
    // Without a buffer, or with outSize 0, the same loop only counts, so the size reported matches
    // what a second call will write.
    const bool store = out && outSize != 0;
    const size_t n = static_cast<size_t>(length);
    int count = 0;
    for (size_t i = 0; i < n;) {
      uint32_t codePoint;
      i += DecodeUtf8(bytes + i, n - i, &codePoint);
      if (store) {
        if (count >= outSize) return 0;
        // Each code point takes one wchar_t and is never split into a surrogate pair, so wchar_t
        // must be 32 bits wide to hold those above 0xFFFF.
        out[count] = static_cast<wchar_t>(codePoint);
      }
      ++count;
    }
    return count;
  }

  // In a single-byte page every byte becomes exactly one character, so the size is known without
  // converting.
  if (!out || outSize == 0) return length;
  if (outSize < length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const uint16_t* upper = UpperHalfOf(page);
  for (int i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    // The table starts at byte 0x80, so 0xD0 reads upper[0x50]. Without a table the byte value
    // itself is the character.
    out[i] = static_cast<wchar_t>(b >= 0x80 && upper ? upper[b - 0x80] : b);
  }
  return length;
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWCH text, int length, LPSTR out, int outSize,
                        LPCCH defaultChar, LPBOOL usedDefault) {
  if (!text) return 0;
  if (length < 0) {
    const size_t measured = std::wcslen(text) + 1;
    if (measured > static_cast<size_t>(INT_MAX)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    length = static_cast<int>(measured);
  }
  if (usedDefault) *usedDefault = FALSE;
  const uint32_t page = EffectiveCodePage(codePage);

  if (page == CP_UTF8) {
    if (length == 0) return 0;
    const bool store = out && outSize != 0;
    // Up to four bytes per character can exceed the int range for long input, so the sum is kept
    // in 64 bits and checked before it is returned.
    int64_t total = 0;
    for (int i = 0; i < length; ++i) {
      unsigned char encoded[4];
      const int n = EncodeUtf8(static_cast<uint32_t>(text[i]), encoded);
      if (store) {
        // The check covers the whole sequence, so no character is written in part. Characters that
        // fitted earlier remain in the buffer although the result is 0.
        if (total + n > outSize) return 0;
        std::memcpy(out + total, encoded, static_cast<size_t>(n));
      }
      total += n;
    }
    if (total > INT_MAX) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return static_cast<int>(total);
  }

  if (!out || outSize == 0) return length;
  if (outSize < length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const unsigned char replacement = defaultChar ? static_cast<unsigned char>(*defaultChar) : '?';
  const uint16_t* upper = UpperHalfOf(page);
  for (int i = 0; i < length; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c < 0x80) {
      out[i] = static_cast<char>(c);
      continue;
    }
    unsigned char b = replacement;
    if (upper) {
      // Reverse lookup in the decoding table: a match at k = 0x50 gives byte 0xD0. The search is
      // linear, up to 128 steps for each non-ASCII character.
      for (int k = 0; k < 128; ++k) {
        if (upper[k] == c) {
          b = static_cast<unsigned char>(0x80 + k);
          break;
        }
      }
    } else if (c < 0x100) {
      b = static_cast<unsigned char>(c);
    }
    out[i] = static_cast<char>(b);
    if (b == replacement && usedDefault) *usedDefault = TRUE;
  }
  return length;
}

// Every character counts as one byte, whatever code page is passed. At the terminator the pointer
// stays put, so a loop cannot run past the end.
LPSTR CharNextExA(WORD, LPCSTR p, DWORD) {
  if (!p || *p == '\0') return const_cast<LPSTR>(p);
  return const_cast<LPSTR>(p + 1);
}

LPSTR CharPrevExA(WORD, LPCSTR start, LPCSTR p, DWORD) {
  // Compared as integers, because ordering pointers that may not belong to the same array is not
  // defined in C++. The result never goes before start.
  if (reinterpret_cast<uintptr_t>(p) > reinterpret_cast<uintptr_t>(start)) return const_cast<LPSTR>(p - 1);
  return const_cast<LPSTR>(start);
}

int lstrlenA(LPCSTR text) {
  if (!text) return 0;
  // The cap keeps a length beyond INT_MAX from turning negative in the conversion to int.
  return static_cast<int>(std::min<size_t>(std::strlen(text), INT_MAX));
}

// ---- INI files ----

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  // The file is read again on each call, so changes on disk show up at once but every lookup costs
  // a full parse. A null section, key or file name, an unreadable file or a missing entry leaves
  // the default as the answer.
  if (!buffer || size == 0) return 0;
  std::string answer = defaultValue ? defaultValue : "";
  if (section && key && fileName) {
    std::lock_guard<std::mutex> lock(s_iniMutex);
    SIniFile ini;
    if (LoadIni(fileName, ini)) {
      const auto found = ini.sections.find(LowerAscii(section));
      if (found != ini.sections.end()) {
        const auto value = found->second.find(LowerAscii(key));
        if (value != found->second.end()) answer = value->second.c_str();
      }
    }
  }
  // A longer answer is cut to size - 1 bytes, and the return value is the number copied without
  // the terminator.
  const size_t copied = std::min<size_t>(answer.size(), size - 1);
  std::memcpy(buffer, answer.data(), copied);
  buffer[copied] = '\0';
  // The last byte is written even for a short answer, so size must not be larger than the real
  // buffer.
  buffer[size - 1] = '\0';
  return static_cast<DWORD>(copied);
}

// ---- Registry ----

LSTATUS RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, PHKEY result) {
  // Clearing the result keeps a caller that ignores the error from using an uninitialised key.
  // Registry calls return their error directly and leave the last error alone.
  if (result) *result = nullptr;
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCreateKeyExA(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, _SECURITY_ATTRIBUTES*, PHKEY result,
                        LPDWORD) {
  if (result) *result = nullptr;
  return ERROR_ACCESS_DENIED;
}

LSTATUS RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) {
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegSetValueExA(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) {
  return ERROR_ACCESS_DENIED;
}

LSTATUS RegCloseKey(HKEY) {
  return ERROR_SUCCESS;
}

// ---- Secure CRT and floating point ----

errno_t memcpy_s(void* dst, size_t dstSize, const void* src, size_t count) {
  // A count of 0 succeeds before the pointers are looked at, so null is allowed in that case.
  if (count == 0) return 0;
  if (dst && src && dstSize >= count) {
    std::memmove(dst, src, count);
    return 0;
  }
  // On failure the whole destination is zeroed, so no stale data is taken for a result: dstSize 4
  // with count 8 clears four bytes and returns EINVAL.
  if (dst && dstSize != 0) std::memset(dst, 0, dstSize);
  return EINVAL;
}

errno_t strncpy_s(char* dst, size_t dstSize, const char* src, size_t count) {
  if (!dst || dstSize == 0) return EINVAL;
  if (!src) {
    dst[0] = '\0';
    return EINVAL;
  }
  // The bounded search means src needs no terminator within count bytes.
  const size_t length = strnlen(src, count == _TRUNCATE ? dstSize - 1 : count);
  // Into a 5-byte buffer, "abcdefg" with _TRUNCATE stores "abcd" and returns 0. With count 4 it
  // also stores "abcd"; with count 5 there is no room for the terminator, so the result is empty
  // and ERANGE.
  if (count == _TRUNCATE || length < dstSize) {
    const size_t copied = std::min(length, dstSize - 1);
    std::memcpy(dst, src, copied);
    dst[copied] = '\0';
    return 0;
  }
  dst[0] = '\0';
  return ERANGE;
}

int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...) {
  if (!format) {
    if (buffer && size != 0) buffer[0] = '\0';
    return -1;
  }
  // count excludes the terminator and vsnprintf's limit includes it, so count 3 in a 10-byte
  // buffer gives 4. Adding 1 only when count is below size keeps _TRUNCATE, the largest size_t,
  // from wrapping to 0.
  size_t limit = count < size ? count + 1 : size;
  if (!buffer) limit = 0;
  va_list args;
  va_start(args, format);
  // The result is the length of the full text, not of what was stored: "hello" with limit 4 stores
  // "hel" and returns 5. With a null buffer the call only measures.
  const int result = std::vsnprintf(buffer, limit, format, args);
  va_end(args);
  return result;
}

// Leaves the floating-point state alone and just returns the requested bits, as if they had been
// applied.
unsigned int _controlfp(unsigned int value, unsigned int mask) {
  return value & mask;
}

}  // extern "C"
