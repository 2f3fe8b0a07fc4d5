/*
 * Keeps one process-wide log of calls and answers them from what a test sets beforehand. The weak
 * C functions at the bottom turn their arguments into text for UpcallFakes::Record, except the
 * audio-output query, which just answers 0. One mutex guards the log and the settings alike. The
 * test's WinMain body and exit handler are copied out under it and run after it is released, so
 * they can use this class themselves. Clear resets log and settings together, so a test's settings
 * belong after it.
 */
#include "fakes/UpcallFakes.h"

#include <cstring>

#include "IOSBridge.h"
#include "NerimUpcalls.h"

namespace nerim::test {
namespace {

// Not recursive, and Record takes it itself: a function here calls Record before locking, or it
// would deadlock with itself.
std::mutex g_mutex;
std::vector<UpcallRecord> g_calls;
std::function<int()> g_winMain;
std::string g_clipboard;
bool g_clipboardFailing = false;
std::function<void(int)> g_gameExited;

}  // namespace

void UpcallFakes::SetWinMain(std::function<int()> body) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_winMain = std::move(body);
}

void UpcallFakes::SetClipboard(const std::string& text, bool failing) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_clipboard = text;
  g_clipboardFailing = failing;
}

void UpcallFakes::SetGameExited(std::function<void(int)> handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_gameExited = std::move(handler);
}

void UpcallFakes::Record(const std::string& name, const std::string& args) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.push_back({name, args});
}

std::vector<UpcallRecord> UpcallFakes::Calls() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls;
}

// Matches the whole name. The result is a copy made under the lock, so later calls do not change
// it; it is empty when nothing matches.
std::vector<UpcallRecord> UpcallFakes::Calls(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<UpcallRecord> out;
  for (const UpcallRecord& r : g_calls)
    if (r.name == name) out.push_back(r);
  return out;
}

void UpcallFakes::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_winMain = nullptr;
  g_clipboard.clear();
  g_clipboardFailing = false;
  g_gameExited = nullptr;
}

}  // namespace nerim::test

using nerim::test::UpcallFakes;

// Weak, so that a test linking the real implementation of any of these gets the real one.
extern "C" {

__attribute__((weak)) int WinMain(HINSTANCE__* instance, HINSTANCE__* previous, char* commandLine, int showCommand) {
  // A null command line is logged as a bare nullptr and an empty one as a pair of quotes, so the
  // two stay apart: null instances, an empty line and show command 1 give null,null,"",1.
  UpcallFakes::Record("WinMain", std::string(instance ? "instance" : "null") + "," +
                                     (previous ? "previous" : "null") + "," +
                                     (commandLine ? "\"" + std::string(commandLine) + "\"" : "nullptr") +
                                     "," + std::to_string(showCommand));
  std::function<int()> body;
  {
    std::lock_guard<std::mutex> lock(nerim::test::g_mutex);
    body = nerim::test::g_winMain;
  }
  return body ? body() : 0;
}

// Code page 1254 (the emulation's default) for the letters tests use; anything else becomes '?'.
__attribute__((weak)) int WideCharToMultiByte(unsigned int codePage, uint32_t, const wchar_t* text, int length, char* out,
                        int outSize, const char*, int* usedDefault) {
  UpcallFakes::Record("WideCharToMultiByte", std::to_string(codePage));
  // Converts exactly one character per call and adds no terminator; a length of -1 or a null
  // output buffer gets 0. The call is logged by then, so refused ones show up too.
  if (!text || length != 1 || !out || outSize < 1) return 0;
  wchar_t c = text[0];
  if (c >= 0xD800 && c <= 0xDFFF) return 0;  // a lone surrogate converts to nothing
  unsigned char b;
  switch (c) {
    case 0x011E: b = 0xD0; break;  // Ğ
    case 0x011F: b = 0xF0; break;  // ğ
    case 0x0130: b = 0xDD; break;  // İ
    case 0x0131: b = 0xFD; break;  // ı
    case 0x015E: b = 0xDE; break;  // Ş
    case 0x015F: b = 0xFE; break;  // ş
    case 0x20AC: b = 0x80; break;  // €
    default:
      // ASCII and U+00A0 to U+00FF keep their value as the byte, except the six whose bytes the
      // Turkish letters above occupy: U+00E7 becomes 0xE7, but U+00D0 becomes '?', since 0xD0
      // already means U+011E.
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF && c != 0xD0 && c != 0xDD && c != 0xDE && c != 0xF0 &&
                       c != 0xFD && c != 0xFE)) {
        b = static_cast<unsigned char>(c);
      } else {
        b = '?';
        if (usedDefault) *usedDefault = 1;
      }
  }
  out[0] = static_cast<char>(b);
  return 1;
}

__attribute__((weak)) void ZibarGdi_SetFontDirectory(const char* path) { UpcallFakes::Record("ZibarGdi_SetFontDirectory", path ? path : ""); }
__attribute__((weak)) void ZibarMss_Suspend(void) { UpcallFakes::Record("ZibarMss_Suspend", ""); }
__attribute__((weak)) void ZibarMss_Resume(void) { UpcallFakes::Record("ZibarMss_Resume", ""); }

__attribute__((weak)) void IOSBridge_OpenURL(const char* url) { UpcallFakes::Record("IOSBridge_OpenURL", url ? url : ""); }
__attribute__((weak)) void IOSBridge_SetCursor(int shape) { UpcallFakes::Record("IOSBridge_SetCursor", std::to_string(shape)); }
// No test has an audio output: the sound engine runs on miniaudio's null backend.
__attribute__((weak)) int IOSBridge_HasAudioOutput(void) { return 0; }
__attribute__((weak)) void IOSBridge_Vibrate(void) { UpcallFakes::Record("IOSBridge_Vibrate", ""); }
__attribute__((weak)) void IOSBridge_ShowKeyboard(int show) { UpcallFakes::Record("IOSBridge_ShowKeyboard", std::to_string(show)); }
__attribute__((weak)) int IOSBridge_GetClipboard(char* buffer, int size) {
  UpcallFakes::Record("IOSBridge_GetClipboard", std::to_string(size));
  std::lock_guard<std::mutex> lock(nerim::test::g_mutex);
  if (nerim::test::g_clipboardFailing) return -1;
  const std::string& text = nerim::test::g_clipboard;
  int n = static_cast<int>(text.size());
  // Without room for even the terminator the buffer is left alone and the result is negative: a
  // size of 0 gives -1.
  if (size <= 0) return size - 1 < n ? size - 1 : n;
  // One byte is kept for the terminator: "hello" with size 4 stores "hel" and a zero, and returns
  // 3.
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}
__attribute__((weak)) void IOSBridge_SetRenderSize(int width, int height) {
  UpcallFakes::Record("IOSBridge_SetRenderSize", std::to_string(width) + "," + std::to_string(height));
}
__attribute__((weak)) void IOSBridge_GameExited(int code) {
  UpcallFakes::Record("IOSBridge_GameExited", std::to_string(code));
  std::function<void(int)> handler;
  {
    std::lock_guard<std::mutex> lock(nerim::test::g_mutex);
    handler = nerim::test::g_gameExited;
  }
  if (handler) handler(code);
}
// A null caption or text is logged like an empty one: caption "A" with null text gives "A|".
__attribute__((weak)) void IOSBridge_ShowMessage(const char* caption, const char* text) {
  UpcallFakes::Record("IOSBridge_ShowMessage", std::string(caption ? caption : "") + "|" + (text ? text : ""));
}

}  // extern "C"
