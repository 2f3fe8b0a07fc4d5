// Wide-character file calls, and the display, version and shell calls that answer with fixed
// results.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "windows.h"

namespace {

// UTF-32 text to UTF-8; null is empty text.
std::string narrow(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    // Taken as unsigned, so a negative wchar_t goes to the four-byte branch instead of passing the
    // ASCII test.
    const uint32_t c = static_cast<uint32_t>(*text);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+0131 gives 0xC4 0xB1: the lead byte takes the bits above the low six (4), the second
      // byte the low six (0x31).
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

extern "C" {

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  // Both temporary strings live until the end of the full expression, so the pointers stay valid
  // throughout fopen.
  return std::fopen(narrow(path).c_str(), narrow(mode).c_str());
}

int _commit(int fd) {
  return fsync(fd);
}

BOOL DeleteFileW(LPCWSTR name) {
  return DeleteFileA(narrow(name).c_str());
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const std::string source = narrow(from);
  const std::string target = narrow(to);
  // rename replaces an existing target without asking, so a caller that did not pass the replace
  // flag has to be refused before it runs.
  if ((flags & MOVEFILE_REPLACE_EXISTING) == 0 && access(target.c_str(), F_OK) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return std::rename(source.c_str(), target.c_str()) == 0 ? TRUE : FALSE;
}

BOOL GetWindowDisplayAffinity(HWND /*window*/, DWORD* affinity) {
  // The output is zeroed even though the call fails, so a caller that ignores the result does not
  // read an uninitialised value.
  if (affinity != nullptr) *affinity = 0;
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL SetWindowDisplayAffinity(HWND /*window*/, DWORD /*affinity*/) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

ULONGLONG VerSetConditionMask(ULONGLONG mask, DWORD /*typeMask*/, BYTE /*condition*/) {
  // No condition is recorded in the mask; VerifyVersionInfoW ignores its mask and fails in any
  // case.
  return mask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW /*info*/, DWORD /*typeMask*/, ULONGLONG /*conditionMask*/) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

HRESULT SetCurrentProcessExplicitAppUserModelID(PCWSTR /*id*/) {
  // Zero is S_OK, so callers carry on as if the id had been accepted.
  return 0;
}

}  // extern "C"
