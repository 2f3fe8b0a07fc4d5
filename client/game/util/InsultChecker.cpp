#include "InsultChecker.h"

namespace {

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The comparison of a case-insensitive n-byte compare in the "C" locale: ASCII letters fold, a NUL
// reached in both at once ends it equal, a NUL in one only is a mismatch.
bool SameWithoutCase(const char* text, const std::string& word) {
  for (size_t k = 0; k < word.size(); ++k) {
    if (FoldAscii(text[k]) != FoldAscii(word[k])) return false;
    if (text[k] == '\0') return true;
  }
  return true;
}

// The next character's position from i, or length when the text ends first.
unsigned NextCharacter(const char* text, unsigned length, unsigned i) {
  const unsigned step = (static_cast<unsigned char>(text[i]) & 0x80) ? 2u : 1u;
  return step < length - i ? i + step : length;
}

}  // namespace

void CInsultChecker::Clear() {
  m_kList_stInsult.clear();
}

void CInsultChecker::AppendInsult(const std::string& word) {
  if (word.empty()) return;
  m_kList_stInsult.push_back(word);
}

const std::string* CInsultChecker::__FindInsultAt(const char* text, unsigned length, unsigned i) const {
  for (const std::string& word : m_kList_stInsult) {
    // Past the length lies whatever the buffer holds next, which is not the text's.
    if (word.size() > length - i) continue;
    if (SameWithoutCase(text + i, word)) return &word;
  }
  return nullptr;
}

bool CInsultChecker::IsInsultIn(const char* text, unsigned length) const {
  if (!text) return false;
  for (unsigned i = 0; i < length;) {
    if (__FindInsultAt(text, length, i)) return true;
    i = NextCharacter(text, length, i);
  }
  return false;
}

void CInsultChecker::FilterInsult(char* text, unsigned length) const {
  if (!text) return;
  for (unsigned i = 0; i < length;) {
    if (const std::string* word = __FindInsultAt(text, length, i)) {
      for (size_t k = 0; k < word->size(); ++k) text[i + k] = '*';
      i += static_cast<unsigned>(word->size());
    } else {
      i = NextCharacter(text, length, i);
    }
  }
}
