#pragma once

// The forbidden words of the locale's "insult.txt" and the two things the game connection does with
// them: test a text for one, or mask every one found with '*' in place. Words are raw bytes of the
// client's code page; only ASCII letters compare without regard to case. A word is tried only where
// a character starts (a byte with its top bit set leads a two-byte character) and only when it ends
// within the given length. Game thread only.

#include <string>
#include <vector>

class CInsultChecker {
 public:
  CInsultChecker() = default;
  virtual ~CInsultChecker() = default;

  void Clear();
  // Appends the word at the end of the list; an empty word is not kept.
  void AppendInsult(const std::string& word);

  // Whether a listed word starts at a character of the first length bytes and ends within them.
  bool IsInsultIn(const char* text, unsigned length) const;
  // Overwrites every listed word found as above with '*'; a masked word is passed over whole.
  void FilterInsult(char* text, unsigned length) const;

  size_t GetInsultCount() const { return m_kList_stInsult.size(); }

 private:
  // The first listed word that starts at position i, or null.
  const std::string* __FindInsultAt(const char* text, unsigned length, unsigned i) const;

  std::vector<std::string> m_kList_stInsult;  // in the order appended; duplicates stay
};
