#pragma once

// The locale texts: the locale's three string tables and the rewriting of server texts whose tokens
// name a skill, a monster or an item by number ("[SN;n]", "[MN;n]", "[IN;n]") or a table message by
// key with arguments ("[LS;key;arg...]", "[LC;...]", "[LOX;...]"), and the splitting of a text at
// its "[ENTER]" markers. Game thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Singleton.h"

class CPythonLocale : public CSingleton<CPythonLocale> {
 public:
  // The tables that know the names behind the number tokens belong to later floors; each plugs its
  // lookup in here. A kind without one knows no number.
  enum ENameKind { NAME_SKILL, NAME_MOB, NAME_ITEM, NAME_KIND_NUM };
  using TNameFinder = std::function<bool(unsigned long vnum, std::string* name)>;

  CPythonLocale();
  ~CPythonLocale() override;

  // Fill one table from a file read through the pack manager: "key<TAB>message" lines (the quiz
  // table: "level<TAB>key<TAB>message"); empty lines and "#" lines skipped. With the reload switch
  // off, a table loaded before is kept and the call is true; with it on, the file is read again and
  // replaces the table (a file that cannot be read keeps the table it had and answers false).
  bool LoadLocaleString(const char* fileName);
  bool LoadQuestLocaleString(const char* fileName);
  bool LoadOXQuizLocaleString(const char* fileName);

  // The application's reload switch (app.SetReloadLocale): whether the loaders read their files
  // again. Off at the start.
  void SetReloadLocale(bool reload) { m_isReloadLocale = reload; }
  bool IsReloadLocale() const { return m_isReloadLocale; }

  void SetNameFinder(ENameKind kind, TNameFinder finder);

  // Replaces the tokens in place: skill, monster and item names, then locale, quest and quiz strings.
  // A token that cannot be replaced is logged and stays, and so do the later ones of its kind.
  void FormatString(std::string& text) const;
  // The same for a NUL-terminated text in a buffer of size bytes; the result is cut to fit.
  void FormatString(char* buffer, size_t size) const;
  // Appends the pieces of text between its "[ENTER]" markers; nothing for a text without one.
  void MultiLineSplit(const std::string& text, std::vector<std::string>& lines) const;

 private:
  using TStringMap = std::unordered_map<std::string, std::string>;

  struct SNumberToken;
  struct SStringToken;

  bool LoadTable(TStringMap& table, const char* fileName, size_t pieceCount, const char* errorFormat);
  void ReplaceNumberTokens(std::string& text, const SNumberToken& kind) const;
  void ReplaceStringTokens(std::string& text, const SStringToken& kind) const;

  TStringMap m_kMap_strLocaleString;
  TStringMap m_kMap_strQuestString;
  TStringMap m_kMap_strOXQuizString;
  TNameFinder m_nameFinders[NAME_KIND_NUM];
  bool m_isReloadLocale = false;
};
