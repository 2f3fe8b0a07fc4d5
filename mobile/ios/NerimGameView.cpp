#include "NerimGameView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "IOSBridge.h"
#include "NerimAppShell.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "NerimMainQueue.h"
#include "ZibarPlatformIOS.h"

NerimViewController* g_controller = nullptr;
std::atomic<bool> g_gameStarted{false};
std::atomic<bool> g_windowAllowed{false};
std::atomic<bool> g_windowPosted{false};
int g_renderW = 0, g_renderH = 0;

// ---- NerimView -------------------------------------------------------------------------------

NerimView::NerimView(void* layer, double scale)
    : _layer(layer), _scale(scale > 0 ? scale : 1.0), _contentsScale(_scale) {}

void NerimView::setBounds(double width, double height) {
  _boundsW = width;
  _boundsH = height;
}

void NerimView::pixelSize(double* width, double* height) const {
  // std::round takes halves away from zero.
  *width = std::round(_boundsW * _scale);
  *height = std::round(_boundsH * _scale);
}

void NerimView::applyRenderSize() {
  if (g_renderW >= 1 && g_renderH >= 1 && _boundsW > 0) {
    _contentsScale = g_renderW / _boundsW;
  } else {
    _contentsScale = _scale;
  }
}

void NerimView::layoutSubviews() {
  applyRenderSize();
  double width = 0, height = 0;
  pixelSize(&width, &height);
  if (width <= 0 || height <= 0 || !g_windowAllowed) return;
  if (!g_windowPosted) {
    g_windowPosted = true;
    _postedW = width;
    _postedH = height;
    NerimIOS_PostWindow(_layer, static_cast<int>(width), static_cast<int>(height));
    return;
  }
  if (width == _postedW && height == _postedH) return;
  _postedW = width;
  _postedH = height;
  NerimIOS_PostResize(static_cast<int>(width), static_cast<int>(height));
}

int NerimView::idForTouch(uint64_t key, bool create) {
  auto found = _touchIds.find(key);
  if (found != _touchIds.end()) return found->second;
  if (!create) return -1;
  const int id = _nextTouchId++;
  _touchIds.emplace(key, id);
  return id;
}

void NerimView::post(const std::vector<Touch>& touches, int phase) {
  const double scale = _scale;
  for (const Touch& touch : touches) {
    const int id = idForTouch(touch.key, phase == 0);
    if (id < 0) continue;  // its begin was never seen
    NerimIOS_PostTouch(phase, id, static_cast<float>(touch.x * scale), static_cast<float>(touch.y * scale));
    if (phase == 2 || phase == 3) _touchIds.erase(touch.key);
  }
}

void NerimView::insertText(const std::string& utf8) {
  const std::vector<uint16_t> units = NerimUtf16(utf8);
  if (units.empty()) return;
  NerimIOS_PostText(units.data(), static_cast<int>(units.size()));
}

void NerimView::deleteBackward() {
  NerimIOS_PostKey(8, 1);
  NerimIOS_PostKey(8, 0);
}

void NerimView::pressKey(int usage, bool down, bool repeat) {
  NerimKeyCode key;
  if (!NerimKeyForUsage(usage, &key)) return;
  NerimIOS_PostHardwareKey(key.virtualKey, key.scanCode, down ? 1 : 0, repeat ? 1 : 0);
}

void NerimView::rightButton(bool down, double x, double y) {
  NerimIOS_PostRightButton(down ? 1 : 0, static_cast<float>(x * _scale), static_cast<float>(y * _scale));
}

void NerimView::scrollWheel(double notches, double x, double y) {
  // 120 a notch, as a Win32 wheel message counts; a turn beyond what its 16 bits hold is cut.
  const double delta = std::round(std::clamp(notches * 120.0, -32768.0, 32767.0));
  if (!(delta != 0)) return;  // no turn (or not a number)
  NerimIOS_PostWheel(static_cast<int>(delta), static_cast<float>(x * _scale), static_cast<float>(y * _scale));
}

bool NerimView::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  _firstResponder = true;
  nerim::host::Shell_SetTextInput(true);
  return true;
}

void NerimView::resignFirstResponder() {
  _firstResponder = false;
  nerim::host::Shell_SetTextInput(false);
}

// ---- Hardware keyboard -------------------------------------------------------------------------

namespace {

// USB HID keyboard usages to Win32 virtual keys and DirectInput scan codes (a US keyboard's keys;
// the keypad's digits stay digits).
struct UsageKey {
  uint8_t usage;
  uint8_t virtualKey;
  uint8_t scanCode;
};
// clang-format off
constexpr UsageKey kUsageKeys[] = {
    // Letters A to Z.
    {0x04, 'A', 0x1E}, {0x05, 'B', 0x30}, {0x06, 'C', 0x2E}, {0x07, 'D', 0x20}, {0x08, 'E', 0x12},
    {0x09, 'F', 0x21}, {0x0A, 'G', 0x22}, {0x0B, 'H', 0x23}, {0x0C, 'I', 0x17}, {0x0D, 'J', 0x24},
    {0x0E, 'K', 0x25}, {0x0F, 'L', 0x26}, {0x10, 'M', 0x32}, {0x11, 'N', 0x31}, {0x12, 'O', 0x18},
    {0x13, 'P', 0x19}, {0x14, 'Q', 0x10}, {0x15, 'R', 0x13}, {0x16, 'S', 0x1F}, {0x17, 'T', 0x14},
    {0x18, 'U', 0x16}, {0x19, 'V', 0x2F}, {0x1A, 'W', 0x11}, {0x1B, 'X', 0x2D}, {0x1C, 'Y', 0x15},
    {0x1D, 'Z', 0x2C},
    // Digits 1 to 9, then 0, on the main row.
    {0x1E, '1', 0x02}, {0x1F, '2', 0x03}, {0x20, '3', 0x04}, {0x21, '4', 0x05}, {0x22, '5', 0x06},
    {0x23, '6', 0x07}, {0x24, '7', 0x08}, {0x25, '8', 0x09}, {0x26, '9', 0x0A}, {0x27, '0', 0x0B},
    // Return, Escape, Backspace, Tab, Space.
    {0x28, 0x0D, 0x1C}, {0x29, 0x1B, 0x01}, {0x2A, 0x08, 0x0E}, {0x2B, 0x09, 0x0F}, {0x2C, 0x20, 0x39},
    // - = [ ] \ (and the ISO keyboard's # beside Return) ; ' ` , . /
    {0x2D, 0xBD, 0x0C}, {0x2E, 0xBB, 0x0D}, {0x2F, 0xDB, 0x1A}, {0x30, 0xDD, 0x1B}, {0x31, 0xDC, 0x2B},
    {0x32, 0xDC, 0x2B}, {0x33, 0xBA, 0x27}, {0x34, 0xDE, 0x28}, {0x35, 0xC0, 0x29}, {0x36, 0xBC, 0x33},
    {0x37, 0xBE, 0x34}, {0x38, 0xBF, 0x35},
    // Caps Lock, F1 to F12, Scroll Lock.
    {0x39, 0x14, 0x3A}, {0x3A, 0x70, 0x3B}, {0x3B, 0x71, 0x3C}, {0x3C, 0x72, 0x3D}, {0x3D, 0x73, 0x3E},
    {0x3E, 0x74, 0x3F}, {0x3F, 0x75, 0x40}, {0x40, 0x76, 0x41}, {0x41, 0x77, 0x42}, {0x42, 0x78, 0x43},
    {0x43, 0x79, 0x44}, {0x44, 0x7A, 0x57}, {0x45, 0x7B, 0x58}, {0x47, 0x91, 0x46},
    // Insert, Home, Page Up, Delete, End, Page Down, Right, Left, Down, Up: extended keys.
    {0x49, 0x2D, 0xD2}, {0x4A, 0x24, 0xC7}, {0x4B, 0x21, 0xC9}, {0x4C, 0x2E, 0xD3}, {0x4D, 0x23, 0xCF},
    {0x4E, 0x22, 0xD1}, {0x4F, 0x27, 0xCD}, {0x50, 0x25, 0xCB}, {0x51, 0x28, 0xD0}, {0x52, 0x26, 0xC8},
    // The keypad: Num Lock, / * - + Enter (divide and Enter extended), 1 to 9, 0, the decimal point.
    {0x53, 0x90, 0x45}, {0x54, 0x6F, 0xB5}, {0x55, 0x6A, 0x37}, {0x56, 0x6D, 0x4A}, {0x57, 0x6B, 0x4E},
    {0x58, 0x0D, 0x9C}, {0x59, 0x61, 0x4F}, {0x5A, 0x62, 0x50}, {0x5B, 0x63, 0x51}, {0x5C, 0x64, 0x4B},
    {0x5D, 0x65, 0x4C}, {0x5E, 0x66, 0x4D}, {0x5F, 0x67, 0x47}, {0x60, 0x68, 0x48}, {0x61, 0x69, 0x49},
    {0x62, 0x60, 0x52}, {0x63, 0x6E, 0x53},
    // The ISO keyboard's key beside the left Shift; the menu key.
    {0x64, 0xE2, 0x56}, {0x65, 0x5D, 0xDD},
    // Left Ctrl, Shift, Alt, Windows; right Ctrl, Shift, Alt, Windows.
    {0xE0, 0xA2, 0x1D}, {0xE1, 0xA0, 0x2A}, {0xE2, 0xA4, 0x38}, {0xE3, 0x5B, 0xDB}, {0xE4, 0xA3, 0x9D},
    {0xE5, 0xA1, 0x36}, {0xE6, 0xA5, 0xB8}, {0xE7, 0x5C, 0xDC},
};
// clang-format on

}  // namespace

bool NerimKeyForUsage(int usage, NerimKeyCode* out) {
  for (const UsageKey& key : kUsageKeys) {
    if (key.usage != usage) continue;
    if (out) *out = {key.virtualKey, key.scanCode};
    return true;
  }
  return false;
}

// ---- Text and URLs ---------------------------------------------------------------------------

namespace {

// The next code point of valid UTF-8 at text[*at], or -1 (one byte consumed).
int32_t NextCodePoint(const std::string& text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  int length = 0;
  int32_t cp = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    ++*at;
    return -1;
  }
  if (*at + length > text.size()) {
    ++*at;
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(*at + i);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++*at;
    return -1;
  }
  *at += length;
  return cp;
}

bool ValidUtf8(const char* text) { return text && NerimValidUtf8(text); }

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Characters allowed in a URL query (the unreserved and sub-delimiter characters, ':', '@',
// '/' and '?').
bool QueryAllowed(char c) { return IsAlnum(c) || std::strchr("-._~!$&'()*+,;=:@/?", c) != nullptr; }

// Where the scheme's ':' is, or npos when the text has no valid scheme.
size_t SchemeEnd(const std::string& url) {
  if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) return std::string::npos;
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i;
    if (!IsAlnum(c) && c != '+' && c != '-' && c != '.') return std::string::npos;
  }
  return std::string::npos;
}

// A valid URL: a scheme, then only characters a URL may hold, with well-formed escapes.
bool ValidURL(const std::string& url) {
  if (SchemeEnd(url) == std::string::npos) return false;
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '%') {
      if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
        return false;
      }
      continue;
    }
    if (!QueryAllowed(c) && c != '#' && c != '[' && c != ']') return false;
  }
  return true;
}

std::mutex g_openerLock;
NerimSystemOpener g_opener;  // guarded by g_openerLock; empty: the host's opener

void OpenOutside(const std::string& url) {
  NerimSystemOpener opener;
  {
    std::lock_guard<std::mutex> hold(g_openerLock);
    opener = g_opener;
  }
  if (opener) {
    opener(url);
  } else if (!nerim::host::OpenWithSystem(url)) {
    NerimIOS_LogWrite(5, "NerimIOS", ("url: nao foi possivel abrir " + url).c_str());
  }
}

void HandleURL(const std::string& text) {
  const std::string url = NerimMakeURL(text);
  const std::string scheme = NerimURLScheme(url);
  if (scheme == "nerim" || Lower(text).rfind("nerim://", 0) == 0) {
    if (g_controller) g_controller->handleGameURL(url.empty() ? text : url);
    return;
  }
  if (url.empty()) return;
  // Only web addresses leave the app: any other scheme could start a local program.
  if (scheme != "http" && scheme != "https") {
    NerimIOS_LogWrite(5, "NerimIOS", ("url: esquema recusado: " + scheme).c_str());
    return;
  }
  OpenOutside(url);
}

// At once on the main thread, else queued for it.
void OnMain(std::function<void()> task) {
  if (NerimMain_IsMainThread()) {
    task();
  } else {
    NerimMain_Async(std::move(task));
  }
}

NerimView* GameView() { return g_controller ? g_controller->gameView() : nullptr; }

}  // namespace

void NerimShell_SetSystemOpener(NerimSystemOpener opener) {
  std::lock_guard<std::mutex> hold(g_openerLock);
  g_opener = std::move(opener);
}

std::string NerimMakeURL(const std::string& text) {
  if (ValidURL(text)) return text;
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    if (QueryAllowed(c)) {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return ValidURL(encoded) ? encoded : std::string();
}

std::string NerimURLScheme(const std::string& url) {
  const size_t end = SchemeEnd(url);
  return end == std::string::npos ? std::string() : Lower(url.substr(0, end));
}

std::string NerimURLHost(const std::string& url) {
  const size_t end = SchemeEnd(url);
  if (end == std::string::npos || url.compare(end, 3, "://") != 0) return {};
  const size_t start = end + 3;
  const size_t stop = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] != '[') {
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) authority.erase(colon);
  }
  return Lower(authority);
}

bool NerimValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    if (NextCodePoint(text, &at) < 0) return false;
  }
  return true;
}

std::vector<uint16_t> NerimUtf16(const std::string& utf8) {
  std::vector<uint16_t> units;
  for (size_t at = 0; at < utf8.size();) {
    int32_t cp = NextCodePoint(utf8, &at);
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  return units;
}

// ---- Bridge ----------------------------------------------------------------------------------

extern "C" {

void IOSBridge_OpenURL(const char* url) {
  std::string text = url ? url : "";
  OnMain([text] { HandleURL(text); });
}

void IOSBridge_SetCursor(int shape) {
  using nerim::host::PointerShape;
  static const PointerShape kShapes[] = {PointerShape::Arrow,  PointerShape::Crosshair, PointerShape::Hand,
                                         PointerShape::No,     PointerShape::SizeAll,   PointerShape::SizeWE,
                                         PointerShape::SizeNS, PointerShape::SizeNWSE};
  const int count = static_cast<int>(sizeof kShapes / sizeof kShapes[0]);
  if (shape < IOS_CURSOR_HIDDEN || shape >= count) return;
  const PointerShape wanted = shape == IOS_CURSOR_HIDDEN ? PointerShape::Hidden : kShapes[shape];
  OnMain([wanted] { nerim::host::Shell_SetCursor(wanted); });
}

void IOSBridge_Vibrate(void) {
  OnMain([] { nerim::host::Shell_Rumble(); });
}

void IOSBridge_ShowKeyboard(int show) {
  const auto task = [show] {
    NerimView* view = GameView();
    if (!view) return;
    view->setKeyboardWanted(show != 0);
    if (show) {
      view->becomeFirstResponder();
    } else {
      view->resignFirstResponder();
    }
  };
  // The game goes on once the view takes text: a key struck after the game asked for text is text.
  // The window turns a key into text as it reads the key, which may be before it gets to queued work.
  if (show) {
    NerimMain_Sync(task);
  } else {
    OnMain(task);
  }
}

int IOSBridge_GetClipboard(char* buffer, int size) {
  std::string text;
  NerimMain_Sync([&text] { text = nerim::host::Shell_ClipboardText(); });
  const int length = static_cast<int>(text.size());
  int n = length < size - 1 ? length : size - 1;
  if (size >= 1 && buffer) {
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
  }
  return n;
}

void IOSBridge_SetRenderSize(int width, int height) {
  OnMain([width, height] {
    g_renderW = width;
    g_renderH = height;
    if (NerimView* view = GameView()) view->applyRenderSize();
  });
}

void IOSBridge_GameExited(int code) {
  OnMain([code] { NerimShell_Exit(code); });
}

void IOSBridge_ShowMessage(const char* caption, const char* text) {
  const std::string title = ValidUtf8(caption) ? caption : "";
  const std::string message = ValidUtf8(text) ? text : "";
  OnMain([title, message] { NerimShell_Alert(title, message); });
}

}  // extern "C"
