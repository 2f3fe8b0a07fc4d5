/*
 * Checks how Arabic text is turned into presentation forms, the letter tables and character
 * classes involved, and the reordering of hyperlink tags. The shaping tests go through Shape,
 * which trims the output to the returned count, and compare hex dumps so that a failure shows code
 * points instead of joined glyphs. The table tests pin the same forms one letter at a time. The
 * hyperlink tests cover exact layouts first and then random texts, where just termination and size
 * are checked.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Util.h"

namespace {

// LAM merges with a directly following ALEF or one of its two variants here. FATHA is a mark that
// joining looks through, while HAMZA breaks the join on both sides.
constexpr wchar_t BEH = 0x0628, LAM = 0x0644, ALEF = 0x0627, ALEF_HAMZA_ABOVE = 0x0623,
                  ALEF_MADDA = 0x0622, FATHA = 0x064E, TATWEEL = 0x0640, HAMZA = 0x0621, MEEM = 0x0645;

// The source length is enough room: a letter becomes one element, and a ligature turns two into
// one. The returned count cuts off what such a ligature leaves unused.
std::wstring Shape(const std::wstring& source) {
  std::vector<wchar_t> out(source.size());
  const size_t n = Arabic_MakeShape(source.data(), source.size(), out.data(), out.size());
  return std::wstring(out.data(), n);
}

std::string ArabicHex(const std::wstring& text) {
  std::string out;
  // Eight bytes hold up to six hex digits, the blank and the terminator; snprintf would cut
  // anything longer instead of writing past the end.
  char buf[8];
  for (wchar_t c : text) {
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

TEST(ArabicTest, ShapesLettersByTheirNeighbours) {
  struct Case {
    const char* name;
    std::wstring source;
    std::wstring shaped;
  };
  // A letter takes its initial, medial or final form by whether it joins after, on both sides or
  // before. In three BEHs these are 0xFE91, 0xFE92 and 0xFE90. A mark between LAM and ALEF
  // prevents the ligature but not the join. TATWEEL works one way: the BEH before it takes the
  // initial form, the BEH after it stays isolated.
  const Case kCases[] = {
      {"lone beh", {BEH}, {0xFE8F}},
      {"beh beh", {BEH, BEH}, {0xFE91, 0xFE90}},
      {"beh beh beh", {BEH, BEH, BEH}, {0xFE91, 0xFE92, 0xFE90}},
      {"lam alef ligature", {LAM, ALEF}, {0xFEFB}},
      {"beh lam alef: final ligature", {BEH, LAM, ALEF}, {0xFE91, 0xFEFC}},
      {"lam with hamza alef", {LAM, ALEF_HAMZA_ABOVE}, {0xFEF7}},
      {"beh lam madda", {BEH, LAM, ALEF_MADDA}, {0xFE91, 0xFEF6}},
      {"lam then a mark: no ligature", {LAM, FATHA, ALEF}, {0xFEDF, FATHA, 0xFE8E}},
      {"alef does not join forward", {ALEF, BEH}, {0xFE8D, 0xFE8F}},
      {"beh alef", {BEH, ALEF}, {0xFE91, 0xFE8E}},
      {"marks are skipped and copied", {BEH, FATHA, BEH}, {0xFE91, FATHA, 0xFE90}},
      {"a blank breaks the word", {BEH, L' ', BEH}, {0xFE8F, L' ', 0xFE8F}},
      {"tatweel after a letter", {BEH, TATWEEL}, {0xFE91, TATWEEL}},
      {"tatweel before a letter", {TATWEEL, BEH}, {TATWEEL, 0xFE8F}},
      {"hamza never joins", {BEH, HAMZA, BEH}, {0xFE8F, 0xFE80, 0xFE8F}},
      {"meem lam meem", {MEEM, LAM, MEEM}, {0xFEE3, 0xFEE0, 0xFEE2}},
      {"latin and digits pass", L"ab 12", L"ab 12"},
      {"letters outside the table pass", {0x063B, 0x06A9}, {0x063B, 0x06A9}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArabicHex(Shape(c.source)), ArabicHex(c.shaped));
  }
}

TEST(ArabicTest, ShapingWritesAtMostTheCapacity) {
  // No ligature occurs in this text, so each capacity up to the source length must be filled
  // completely.
  const std::wstring source = {BEH, BEH, BEH, L'x', BEH};
  for (size_t capacity = 0; capacity <= source.size(); ++capacity) {
    SCOPED_TRACE(capacity);
    // Exactly capacity elements, so a write past them is caught by the sanitizers too.
    std::vector<wchar_t> out(capacity + 1, L'#');
    const size_t n = Arabic_MakeShape(source.data(), source.size(), out.data(), capacity);
    EXPECT_EQ(n, capacity);
    // The element just past the capacity was set to '#' and must still hold it.
    EXPECT_EQ(out[capacity], L'#');
    // A cut result is a prefix of the full one: with capacity 1 the first BEH is still initial,
    // since its form depends on the source and not on the room left.
    EXPECT_EQ(std::wstring(out.data(), n), Shape(source).substr(0, n));
  }
  // A ligature counts as one element of the destination.
  const std::wstring lamAlef = {LAM, ALEF, BEH};
  wchar_t one[1];
  EXPECT_EQ(Arabic_MakeShape(lamAlef.data(), lamAlef.size(), one, 1), 1u);
  EXPECT_EQ(one[0], 0xFEFB);
  EXPECT_EQ(Arabic_MakeShape(nullptr, 3, one, 1), 0u);
}

TEST(ArabicTest, LetterTables) {
  // The base form returns the letter itself, and 0 means that the letter has no such form. HAMZA
  // and TATWEEL have no joined ones.
  EXPECT_EQ(Arabic_GetMap(BEH, ARABIC_FORM_BASE), BEH);
  EXPECT_EQ(Arabic_GetMap(BEH, ARABIC_FORM_ISOLATED), 0xFE8F);
  EXPECT_EQ(Arabic_GetMap(BEH, ARABIC_FORM_INITIAL), 0xFE91);
  EXPECT_EQ(Arabic_GetMap(BEH, ARABIC_FORM_MEDIAL), 0xFE92);
  EXPECT_EQ(Arabic_GetMap(BEH, ARABIC_FORM_FINAL), 0xFE90);
  EXPECT_EQ(Arabic_GetMap(0x064A, ARABIC_FORM_FINAL), 0xFEF2);  // last letter of the table
  EXPECT_EQ(Arabic_GetMap(HAMZA, ARABIC_FORM_FINAL), 0);
  EXPECT_EQ(Arabic_GetMap(TATWEEL, ARABIC_FORM_ISOLATED), TATWEEL);
  EXPECT_EQ(Arabic_GetMap(TATWEEL, ARABIC_FORM_MEDIAL), 0);
  EXPECT_EQ(Arabic_GetMap(0x063B, ARABIC_FORM_ISOLATED), 0);
  EXPECT_EQ(Arabic_GetMap(L'a', ARABIC_FORM_ISOLATED), 0);
  // The argument is the alef that follows LAM, not LAM itself. Ligatures exist as isolated and
  // final, so a medial request or a letter other than an alef gives 0.
  EXPECT_EQ(Arabic_GetComposition(ALEF, ARABIC_FORM_ISOLATED), 0xFEFB);
  EXPECT_EQ(Arabic_GetComposition(ALEF, ARABIC_FORM_FINAL), 0xFEFC);
  EXPECT_EQ(Arabic_GetComposition(0x0625, ARABIC_FORM_FINAL), 0xFEFA);
  EXPECT_EQ(Arabic_GetComposition(ALEF, ARABIC_FORM_MEDIAL), 0);
  EXPECT_EQ(Arabic_GetComposition(BEH, ARABIC_FORM_ISOLATED), 0);
}

TEST(ArabicTest, CharacterClasses) {
  struct Case {
    wchar_t c;
    bool symbol, presentation, composing;
  };
  // Rows sit on both sides of the range limits: 0x0655 is still a composing mark and 0x0656 is
  // not, and 0xFE00 to 0xFE6F separates the two presentation ranges. The value 8 counts as
  // presentation too.
  const Case kCases[] = {
      {L' ', true, false, false},   {L'/', true, false, false},    {L'0', false, false, false},
      {L'9', false, false, false},  {L':', true, false, false},    {L'@', true, false, false},
      {L'A', false, false, false},  {L'[', true, false, false},    {L'`', true, false, false},
      {L'a', false, false, false},  {L'{', true, false, false},    {L'~', true, false, false},
      {0x7F, false, false, false},  {8, false, true, false},       {0xFB4F, false, false, false},
      {0xFB50, false, true, false}, {0xFDFF, false, true, false},  {0xFE00, false, false, false},
      {0xFE6F, false, false, false}, {0xFE70, false, true, false}, {0xFEFF, false, true, false},
      {0xFF00, false, false, false}, {0x064A, false, false, false}, {0x064B, false, false, true},
      {0x0655, false, false, true}, {0x0656, false, false, false}, {0x0670, false, false, true},
      {0x06D6, false, false, true}, {0x06DC, false, false, true},  {0x06DD, false, false, false},
      {0x06DF, false, false, true}, {0x06E4, false, false, true},  {0x06E5, false, false, false},
      {0x06E7, false, false, true}, {0x06E8, false, false, true},  {0x06E9, false, false, false},
      {0x06EA, false, false, true}, {0x06ED, false, false, true},  {0x06EE, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(Arabic_IsInSymbol(c.c), c.symbol);
    EXPECT_EQ(Arabic_IsInPresentation(c.c), c.presentation);
    EXPECT_EQ(Arabic_IsInComposing(c.c), c.composing);
  }
}

TEST(ArabicTest, PresentationBeforeAPosition) {
  const std::wstring text = {0xFE8F, L'a', L' ', 0xFE91, L' ', L'\t', 8};
  struct Case {
    int n;
    bool expected;
  };
  // The search starts at n and steps back over blanks and tabs; the first other character decides.
  // From 5 it passes the tab and the blank at 4 and finds 0xFE91 at 3.
  const Case kCases[] = {
      {-1, false}, {0, false},  // index 0 is never looked at
      {1, false},               // 'a'
      {2, false},               // blank, then 'a'
      {3, true},  {4, true}, {5, true},  // blanks and tabs back to the form at 3
      {6, true},                // the value 8
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Arabic_HasPresentation(text.c_str(), c.n), c.expected);
  }
  const std::wstring blanks = {0xFE8F, L' ', L' '};
  // Walking back from 2 meets only blanks before index 0, so the form stored there does not count.
  EXPECT_FALSE(Arabic_HasPresentation(blanks.c_str(), 2));
}

TEST(ArabicTest, BracketsAreMirrored) {
  const std::wstring from = L"()<>[]{}a1|";
  const std::wstring to = L")(><][}{a1|";
  // Both strings pair up by index, and the last three characters stay the same because they have
  // no mirror image.
  for (size_t i = 0; i < from.size(); ++i) EXPECT_EQ(Arabic_ConvSymbol(from[i]), to[i]) << i;
}

TEST(ArabicTest, HyperlinkLabelsMoveInFrontOfTheirTags) {
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring expected;
  };
  // The parts of a link come out in reverse order behind a blank: closing tags, label, then colour
  // and opening tag. A link lacking its colour, label or end is copied unchanged, even when a
  // complete one before it was already moved.
  const Case kCases[] = {
      {"one link", L"|cFF00FF00|Hitem:1|h[Sword]|h|r", L" |h|r[Sword]|cFF00FF00|Hitem:1|h"},
      {"text around", L"ab|cFF00FF00|Hi:1|h[S]|h|r cd", L"ab |h|r[S]|cFF00FF00|Hi:1|h cd"},
      {"two links", L"|cAAAAAAAA|Ha|h[x]|h|r|cBBBBBBBB|Hb|h[y]|h|r",
       L" |h|r[x]|cAAAAAAAA|Ha|h |h|r[y]|cBBBBBBBB|Hb|h"},
      {"no colour", L"plain [x] |h|r", L"plain [x] |h|r"},
      {"no end", L"|cFF00FF00|Hi|h[x]|h", L"|cFF00FF00|Hi|h[x]|h"},
      {"no label", L"|cFF00FF00|Hi|hx|h|r", L"|cFF00FF00|Hi|hx|h|r"},
      {"label after the link", L"|cFF00FF00|Hi|h|h|r[x]", L"|cFF00FF00|Hi|h|h|r[x]"},
      {"second link broken", L"|cAAAAAAAA|Ha|h[x]|h|r|cBB", L" |h|r[x]|cAAAAAAAA|Ha|h|cBB"},
      {"empty", L"", L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Arabic_MakeReverseHyperlink(c.text.c_str(), static_cast<int>(c.text.size())), c.expected);
  }
  // Only the given length is read.
  const std::wstring link = L"|cFF00FF00|Hi|h[x]|h|r";
  // The link has 22 characters, so a length of 20 cuts off the final "|r". What remains is
  // incomplete and comes back as it was.
  EXPECT_EQ(Arabic_MakeReverseHyperlink(link.c_str(), 20), link.substr(0, 20));
}

TEST(ArabicTest, ReverseHyperlinkEndsOnAnyText) {
  // Texts made of the letters that matter; every one must come back, and not longer than one blank per link.
  const wchar_t kAlphabet[] = L"|chr[]Hx";
  // The fixed seed repeats the same 3000 texts on each run, with lengths from 0 to 47.
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::wstring text(random() % 48, L'x');
    // The remainder by 8 picks among the eight letters and leaves out the terminator of kAlphabet.
    for (wchar_t& c : text) c = kAlphabet[random() % 8];
    const std::wstring out = Arabic_MakeReverseHyperlink(text.c_str(), static_cast<int>(text.size()));
    // A complete link takes far more than four characters, so a quarter of the length plus one is
    // a generous limit for the added blanks: 47 characters may grow to 47 + 11 + 1 = 59.
    ASSERT_LE(out.size(), text.size() + text.size() / 4 + 1) << std::string(text.begin(), text.end());
  }
}

}  // namespace
