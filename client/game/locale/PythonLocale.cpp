#include "PythonLocale.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "Stl.h"
#include "Utils.h"
#include "VornPackManager.h"

struct CPythonLocale::SNumberToken {
  ENameKind kind;
  const char* opening;
  const char* errorFormat;
  const char* unknownFormat;
};

struct CPythonLocale::SStringToken {
  const TStringMap CPythonLocale::*table;
  const char* opening;
  const char* unknownFormat;
  const char* errorFormat;
};

namespace {

constexpr const char* kEnter = "[ENTER]";
constexpr size_t kEnterLength = 7;
// Each pass looks for its next token from the start (or the end) of the text again after every
// replacement, so a name or a message that holds a token of its own kind would be expanded forever.
// A text cannot hold more tokens than a quarter of its length; messages may bring in a few more.
constexpr size_t kExtraReplacements = 32;
constexpr size_t kMaxGrowth = 64 * 1024;

bool Runaway(size_t replaced, const std::string& text, size_t startSize) {
  return replaced > kExtraReplacements + startSize / 4 || text.size() > startSize + kMaxGrowth;
}

// The number between a token's ";" and "]" as strtoul reads it; false with the reason when there is
// none.
bool ReadNumber(const std::string& text, unsigned long* out, std::string* reason) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(begin, &end, 10);
  if (end == begin) {
    *reason = "no number in \"" + text + "\"";
    return false;
  }
  if (errno == ERANGE) {
    *reason = "number out of range in \"" + text + "\"";
    return false;
  }
  *out = value;
  return true;
}

}  // namespace

CPythonLocale::CPythonLocale() = default;

CPythonLocale::~CPythonLocale() {
  m_kMap_strLocaleString.clear();
  m_kMap_strQuestString.clear();
  m_kMap_strOXQuizString.clear();
}

// Fills table from the file's lines of exactly pieceCount tab-separated pieces (key and message are
// the last two).
bool CPythonLocale::LoadTable(TStringMap& table, const char* fileName, size_t pieceCount,
                              const char* errorFormat) {
  if (!m_isReloadLocale && !table.empty()) return true;  // loaded once; kept unless reloading
  CMappedFile file;
  const void* data = nullptr;
  if (!fileName || !CVornPackManager::ms_singleton ||
      !CVornPackManager::Instance().Get(file, fileName, &data)) {
    TraceError(errorFormat, fileName ? fileName : "");
    return false;
  }
  // A reload empties the table only once its file is in hand: a missing file keeps the texts the
  // game has.
  TStringMap loaded;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), data);
  std::vector<std::string> pieces;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    const std::string& line = lines.GetLineString(i);
    if (line.empty() || line[0] == '#') continue;
    if (!lines.SplitLineByTab(i, &pieces) || pieces.size() != pieceCount) continue;
    loaded[pieces[pieceCount - 2]] = pieces[pieceCount - 1];
  }
  table.swap(loaded);
  return true;
}

bool CPythonLocale::LoadLocaleString(const char* fileName) {
  return LoadTable(m_kMap_strLocaleString, fileName, 2,
                   "CPythonLocale::LoadLocaleString(c_szFileName: %s) - Load Error");
}

bool CPythonLocale::LoadQuestLocaleString(const char* fileName) {
  return LoadTable(m_kMap_strQuestString, fileName, 2,
                   "CPythonLocale::LoadQuestLocaleString(c_szFileName: %s) - Load Error");
}

bool CPythonLocale::LoadOXQuizLocaleString(const char* fileName) {
  return LoadTable(m_kMap_strOXQuizString, fileName, 3,
                   "CPythonLocale::LoadOXQuizLocaleString(c_szFileName: %s) - Load Error");
}

void CPythonLocale::SetNameFinder(ENameKind kind, TNameFinder finder) {
  if (kind >= 0 && kind < NAME_KIND_NUM) m_nameFinders[kind] = std::move(finder);
}

void CPythonLocale::ReplaceNumberTokens(std::string& text, const SNumberToken& kind) const {
  const TNameFinder& finder = m_nameFinders[kind.kind];
  const size_t startSize = text.size();
  for (size_t replaced = 0; text.size() >= 4; ++replaced) {
    if (Runaway(replaced, text, startSize)) {
      TraceError(kind.errorFormat, "a name holds its own token; stopped");
      return;
    }
    const size_t start = text.find(kind.opening);
    if (start == std::string::npos) return;
    const size_t semicolon = text.find(';', start);
    const size_t close = text.find(']', semicolon);
    if (close == std::string::npos) return;

    unsigned long vnum = 0;
    std::string reason;
    if (!ReadNumber(text.substr(semicolon + 1, close - semicolon - 1), &vnum, &reason)) {
      TraceError(kind.errorFormat, reason.c_str());
      return;
    }
    std::string name;
    if (!finder || !finder(vnum, &name)) {
      TraceError(kind.unknownFormat, vnum);
      return;
    }
    text.replace(start, close - start + 1, name);
  }
}

void CPythonLocale::ReplaceStringTokens(std::string& text, const SStringToken& kind) const {
  const TStringMap& table = this->*kind.table;
  // From the last token backwards, so an inner token is replaced before the one around it (and a
  // token that a message brings in before the tokens left of it).
  const size_t startSize = text.size();
  for (size_t replaced = 0;; ++replaced) {
    if (Runaway(replaced, text, startSize)) {
      TraceError(kind.errorFormat, "a message holds its own token; stopped");
      return;
    }
    const size_t start = text.rfind(kind.opening);
    if (start == std::string::npos) return;
    const size_t semicolon = text.find(';', start);
    if (semicolon == std::string::npos) return;
    const size_t close = text.find(']', semicolon);
    if (close == std::string::npos) return;

    // One nested token: the outer one then ends at the next "]", or at the end of the text.
    size_t end = close;  // the token's last character is text[end], or it runs to the end
    bool toEnd = false;
    const size_t inner = text.find('[', semicolon);
    if (inner != std::string::npos && inner < close) {
      end = text.find(']', close + 1);
      toEnd = end == std::string::npos;
      if (toEnd) end = text.size();
    }

    std::vector<std::string> pieces;
    SplitLine(text.substr(semicolon + 1, end - semicolon - 1).c_str(), ";", &pieces);
    if (pieces.empty()) return;
    const auto message = table.find(pieces[0]);
    if (message == table.end()) {
      TraceError(kind.unknownFormat, pieces[0].c_str());
      return;
    }

    std::string replacement;
    if (pieces.size() == 1) {
      replacement = message->second;
    } else {
      try {
        boost::format pattern(message->second);
        for (size_t i = 1; i < pieces.size(); ++i) pattern % pieces[i];
        replacement = pattern.str();
      } catch (const std::exception& e) {
        TraceError(kind.errorFormat, e.what());
        return;
      }
    }
    text.replace(start, (toEnd ? end : end + 1) - start, replacement);
  }
}

void CPythonLocale::FormatString(std::string& text) const {
  static const SNumberToken kNumberTokens[] = {
      {NAME_SKILL, "[SN;", "CPythonLocale::ReplaceSkillName: Error: %s",
       "CPythonLocale::ReplaceSkillName: can't find skill vnum: %lu"},
      {NAME_MOB, "[MN;", "CPythonLocale::ReplaceMobName: Error: %s",
       "CPythonLocale::ReplaceMobName: can't find mob vnum: %lu"},
      {NAME_ITEM, "[IN;", "CPythonLocale::ReplaceItemName: Error: %s",
       "CPythonLocale::ReplaceItemName: can't find item vnum: %lu"},
  };
  static const SStringToken kStringTokens[] = {
      {&CPythonLocale::m_kMap_strLocaleString, "[LS;",
       "CPythonLocale::ReplaceLocaleString wrong LS vnum : %s",
       "CPythonLocale::ReplaceLocaleString: Error: %s"},
      {&CPythonLocale::m_kMap_strQuestString, "[LC;",
       "CPythonLocale::ReplaceQuestLocaleString wrong LC vnum : %s",
       "CPythonLocale::ReplaceQuestLocaleString: Error: %s"},
      {&CPythonLocale::m_kMap_strOXQuizString, "[LOX;",
       "CPythonLocale::ReplaceOXQuizLocaleString wrong LOX level-key : %s",
       "CPythonLocale::ReplaceOXQuizLocaleString: Error: %s"},
  };
  for (const SNumberToken& kind : kNumberTokens) ReplaceNumberTokens(text, kind);
  for (const SStringToken& kind : kStringTokens) ReplaceStringTokens(text, kind);
}

void CPythonLocale::FormatString(char* buffer, size_t size) const {
  if (!buffer || size == 0) return;
  std::string text(buffer, strnlen(buffer, size));
  FormatString(text);
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

void CPythonLocale::MultiLineSplit(const std::string& text, std::vector<std::string>& lines) const {
  if (text.size() < kEnterLength || text.find(kEnter) == std::string::npos) return;
  size_t from = 0;
  for (size_t marker; (marker = text.find(kEnter, from)) != std::string::npos; from = marker + kEnterLength) {
    lines.push_back(text.substr(from, marker - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from));
}
