#include "NerimGameView.h"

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
  OnMain([show] {
    NerimView* view = GameView();
    if (!view) return;
    view->setKeyboardWanted(show != 0);
    if (show) {
      view->becomeFirstResponder();
    } else {
      view->resignFirstResponder();
    }
  });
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
