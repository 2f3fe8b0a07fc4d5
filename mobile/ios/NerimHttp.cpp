/*
 * Drives one blocking GET at a time over a libcurl easy handle run by a multi handle, sending the
 * body to a string or onto the end of a partial file. text() and download() set the destination
 * fields, then get() checks the URL and perform() runs the loop; onResponse() applies the status
 * rule before the first byte and onData() stores each chunk. Callbacks and callers share the
 * per-transfer fields, so a destination has to be set before get() and cleared afterwards.
 * Failures found inside callbacks are recorded in the fields and thrown only once libcurl has
 * returned.
 */
#include "NerimHttp.h"

#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "NerimJson.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kWriteFailed = "falha ao gravar (espaço cheio?)";
const char* const kTimedOut = "tempo de espera esgotado";

std::string HttpStatusText(long status, const std::string& where) {
  char head[48];
  std::snprintf(head, sizeof head, "HTTP %ld em ", status);
  return head + where;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool ValidUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the
    // string is rejected without reading past it.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
    // decodes to 0 with len 2, which is below 0x80, so this overlong form is rejected.
    static const unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// The URL's last path component, percent-decoded (what the failure texts name).
std::string LastPathComponent(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = path.find("://");
  const size_t hostEnd = scheme == std::string::npos ? 0 : path.find('/', scheme + 3);
  if (hostEnd == std::string::npos) return "/";
  path = path.substr(hostEnd);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string last = path.substr(path.rfind('/') + 1);
  if (last.empty()) return "/";
  std::string out;
  for (size_t i = 0; i < last.size(); ++i) {
    auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    // A malformed or cut-off escape is copied as it stands: "50%" stays "50%".
    if (last[i] == '%' && i + 2 < last.size() && hex(last[i + 1]) >= 0 && hex(last[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(last[i + 1]) * 16 + hex(last[i + 2])));
      i += 2;
    } else {
      out.push_back(last[i]);
    }
  }
  return out;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Clears a per-transfer destination when the operation leaves, whichever way.
template <typename T>
struct Reset {
  // Held by reference, so the destructor writes to the client's own field, also while an exception
  // unwinds.
  T& field;
  T value;
  ~Reset() { field = value; }
};

}  // namespace

bool NerimHttpValidUrl(const std::string& url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = false;
  // With no flags libcurl guesses no scheme, so a bare "host/path" fails here.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      ok = (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0) && host[0] != 0;
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return ok;
}

NerimHttp::NerimHttp() : NerimHttp(Timeouts{}) {}

NerimHttp::NerimHttp(Timeouts timeouts, int64_t maxTextBytes) : _timeouts(timeouts), _maxTextBytes(maxTextBytes) {
  GlobalInit();
  _session = curl_easy_init();
  _multi = curl_multi_init();
}

NerimHttp::~NerimHttp() {
  if (_multi) curl_multi_cleanup(static_cast<CURLM*>(_multi));
  if (_session) curl_easy_cleanup(static_cast<CURL*>(_session));
}

void NerimHttp::abort() {
  // The flag is set before the wake-up, so the loop in perform() sees it as soon as its poll
  // returns. It is never cleared, which is what makes later transfers fail too.
  _aborted = true;
  if (_multi) curl_multi_wakeup(static_cast<CURLM*>(_multi));
}

// Runs once per transfer, from onData() before the first byte or from perform() when no body came.
// Returning false makes onData() stop the transfer.
bool NerimHttp::onResponse() {
  _responded = true;
  long code = 0;
  curl_easy_getinfo(static_cast<CURL*>(_session), CURLINFO_RESPONSE_CODE, &code);
  _status = code;
  curl_off_t announced = -1;
  curl_easy_getinfo(static_cast<CURL*>(_session), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // A 206 adds to what the file holds, a 200 replaces it. With 600 bytes on disk and a limit of
  // 1000, a 206 announcing 500 is refused (1100), while a 200 announcing 900 passes.
  if (code == 200 || code == 206) {
    // A body announced longer than it may be is refused before a byte of it is taken.
    if (_file >= 0 && _limit >= 0 && announced >= 0 && (code == 200 ? 0 : _fileEnd) + announced > _limit) {
      _tooLarge = true;
      return false;
    }
    if (_data && announced > _maxTextBytes) {
      _tooLarge = true;
      return false;
    }
    // 200 to a range request: the server sends the whole file, so it is written from byte 0.
    if (code == 200 && _file >= 0) {
      // Both calls are needed: ftruncate does not move the file offset, which download() left at
      // the old end, so writing without the seek would leave a gap of zeros at the start.
      if (ftruncate(_file, 0) != 0 || lseek(_file, 0, SEEK_SET) < 0) {
        if (_error.empty()) _error = kWriteFailed;
        return false;
      }
      _fileEnd = 0;
    }
    return true;
  }
  // A text request takes the body of an error answer, so the transfer ends normally and text()
  // reports the status. For a download the body is refused, or an error page would be appended to
  // the partial file.
  if (_data) return true;
  _refused = true;
  return false;
}

// Returning anything but length makes libcurl end the transfer with CURLE_WRITE_ERROR; the fields
// set before that tell perform() why.
size_t NerimHttp::onData(char* data, size_t size, size_t count, void* context) {
  auto* self = static_cast<NerimHttp*>(context);
  const size_t length = size * count;
  self->_lastActivity = Clock::now();
  if (!self->_responded && !self->onResponse()) return 0;
  if (self->_file >= 0) {
    // Tested before writing, so a chunk that would cross the limit is left out whole. onResponse()
    // has already run, so _fileEnd is 0 here if a 200 restarted the file.
    if (self->_limit >= 0 && self->_fileEnd + static_cast<int64_t>(length) > self->_limit) {
      self->_tooLarge = true;
      return 0;
    }
    size_t written = 0;
    while (written < length) {
      const ssize_t n = ::write(self->_file, data + written, length - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (self->_error.empty()) self->_error = kWriteFailed;
        return 0;
      }
      written += static_cast<size_t>(n);
    }
    self->_fileEnd += static_cast<int64_t>(length);
  } else if (self->_data) {
    if (static_cast<int64_t>(self->_data->size() + length) > self->_maxTextBytes) {
      self->_tooLarge = true;
      return 0;
    }
    self->_data->append(data, length);
  }
  if (self->_progress) self->_progress(static_cast<int64_t>(length));
  return length;
}

namespace {

// Header lines count as activity too; context points at _lastActivity.
size_t OnHeader(char*, size_t size, size_t count, void* context) {
  *static_cast<Clock::time_point*>(context) = Clock::now();
  return size * count;
}

}  // namespace

long NerimHttp::perform(const std::string& url, int64_t offset) {
  CURL* c = static_cast<CURL*>(_session);
  CURLM* m = static_cast<CURLM*>(_multi);
  // Only the result fields are cleared. _file, _data, _limit and _fileEnd belong to the caller,
  // who set them just before.
  _status = 0;
  _error.clear();
  _responded = false;
  _refused = false;
  _tooLarge = false;
  if (!c || !m) {
    _error = "cliente HTTP indisponível";
    return 0;
  }
  if (_aborted) {
    _error = "transferência cancelada";
    return 0;
  }

  char errorText[CURL_ERROR_SIZE] = {0};
  char range[32];
  std::snprintf(range, sizeof range, "%lld-", static_cast<long long>(offset));
  bool https = url.size() >= 8;
  for (size_t i = 0; https && i < 8; ++i) https = std::tolower(static_cast<unsigned char>(url[i])) == "https://"[i];

  // Drops the options of the previous transfer; otherwise the Range of a resumed download would
  // carry over into the next text request.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves HTTPS for plain HTTP.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(_timeouts.request.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(_timeouts.resource.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &NerimHttp::onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &_lastActivity);
  if (offset > 0) curl_easy_setopt(c, CURLOPT_RANGE, range);

  _lastActivity = Clock::now();
  if (curl_multi_add_handle(m, c) != CURLM_OK) {
    _error = "cliente HTTP indisponível";
    return 0;
  }

  CURLcode result = CURLE_OK;
  bool completed = false;
  std::string stopped;  // our own reason to stop the transfer early
  for (;;) {
    int running = 0;
    const CURLMcode mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK) {
      stopped = curl_multi_strerror(mc);
      break;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        // Copied at once, because the message is no longer valid after the handle is removed from
        // the multi handle.
        result = msg->data.result;
        completed = true;
      }
    }
    // Looked at before the abort flag and the idle time, so a transfer that has finished is not
    // reported as cancelled or timed out.
    if (completed) break;
    if (_aborted) {
      stopped = "transferência cancelada";
      break;
    }
    // "Request" time-out: this long without any byte from the server.
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - _lastActivity);
    if (idle >= _timeouts.request) {
      stopped = kTimedOut;
      break;
    }
    // Sleeps no longer than the idle time still allowed: with a 30000 ms limit and 12000 ms idle,
    // at most 18000 ms. Socket activity or abort() ends the wait sooner.
    const auto wait = _timeouts.request - idle;
    curl_multi_poll(m, nullptr, 0, static_cast<int>(std::max<int64_t>(1, wait.count())), nullptr);
  }
  curl_multi_remove_handle(m, c);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));  // errorText ends here

  if (!_responded) {
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // Headers arrived but no body: the response rule still applies (a 200 empties the file).
    if (code != 0) onResponse();
  }
  // The first failure wins: an error recorded by a callback, such as a failed write, is more exact
  // than libcurl's result and is kept.
  if (!stopped.empty()) {
    if (_error.empty()) _error = stopped;
  } else if (_tooLarge) {
    if (_error.empty()) _error = "resposta grande demais";
  } else if (result != CURLE_OK && _error.empty()) {
    // A refused body ends in a write error on purpose. For a 404 on a download _error stays empty
    // and the status is returned, so download() reports "HTTP 404 em" and the name.
    const bool refusal = _refused && result == CURLE_WRITE_ERROR;
    if (_status == 200 || _status == 206 || !refusal) {
      if (result == CURLE_OPERATION_TIMEDOUT)
        _error = kTimedOut;
      else
        _error = errorText[0] ? errorText : curl_easy_strerror(result);
    }
  }
  return _status;
}

long NerimHttp::get(const std::string& url, int64_t offset) {
  if (!NerimHttpValidUrl(url)) NerimUpdateFail("endereço inválido: " + url);
  // Once a status has arrived, a later failure is not thrown here; the caller has to look at
  // _tooLarge and _error as well.
  const long status = perform(url, offset);
  if (status != 0) return status;
  NerimUpdateFail(_error.empty() ? "sem resposta do servidor" : _error);
}

std::string NerimHttp::text(const std::string& url) {
  std::string body;
  Reset<int> dropFile{_file, -1};
  // Declared after body, so _data is cleared before the string it points to is destroyed.
  Reset<std::string*> dropData{_data, nullptr};
  _file = -1;
  _data = &body;
  const long status = get(url, 0);
  if (status == 200) {
    // Tested before _error, which perform() has also filled in this case, so that the message
    // names the URL.
    if (_tooLarge) NerimUpdateFail("resposta grande demais em " + url);
    if (!_error.empty()) NerimUpdateFail(_error);
    if (body.size() > 2 && body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    // Text that is not valid UTF-8 comes back empty instead of throwing; json() then fails on it,
    // since an empty text does not parse.
    if (!ValidUtf8(body)) return std::string();
    return body;
  }
  if (status == 404) throw NerimUpdateError(kNerimNotFound, url);
  NerimUpdateFail(HttpStatusText(status, url));
}

std::shared_ptr<const NerimJson> NerimHttp::json(const std::string& url) {
  return NerimParseJsonObject(text(url), url);
}

void NerimHttp::download(const std::string& url, const std::string& path, int64_t limit) {
  const std::string name = path.substr(path.rfind('/') + 1);
  // Opened without O_TRUNC, because the bytes already there are what the transfer resumes from.
  // O_NOFOLLOW refuses a symbolic link at path.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) NerimUpdateFail("não foi possível gravar " + name);
  long status = 0;
  {
    Reset<int> dropFile{_file, -1};
    Reset<std::string*> dropData{_data, nullptr};
    Reset<int64_t> dropLimit{_limit, -1};
    // Gives the length and also places the offset for appending: with 600 bytes on disk the
    // request asks for "600-" and a 206 body lands at byte 600. An empty file sends no Range.
    const off_t end = lseek(fd, 0, SEEK_END);
    _file = fd;
    _data = nullptr;
    _limit = limit;
    _fileEnd = end > 0 ? static_cast<int64_t>(end) : 0;
    try {
      status = get(url, _fileEnd);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  // Reached for refused and broken-off transfers too, so the bytes kept for a later resume are
  // flushed as well.
  fsync(fd);
  ::close(fd);
  // Comes before the status test, since a body stopped at its limit still has status 200 or 206.
  if (_tooLarge) throw NerimUpdateError(kNerimTooLarge, "arquivo maior que o esperado: " + name);
  if (status == 200 || status == 206) {
    if (!_error.empty()) NerimUpdateFail(_error);
    return;
  }
  NerimUpdateFail(HttpStatusText(status, LastPathComponent(url)));
}
