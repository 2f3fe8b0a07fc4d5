/*
 * Converts text between code pages, shapes Arabic letters, chooses a font face and decodes base64.
 * SetDefaultCodePage sets the two shared values, code page and face; the conversions take their
 * code page as a parameter instead. Code page 1258 goes through the Vietnamese encoder and decoder
 * here, which work from one table of base letters and tones, and all others go to Win32.
 * Arabic_MakeShape picks each letter's form from its neighbours with the help of the Arabic tables
 * and writes to a separate buffer.
 */
#include "Util.h"

#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "FontCharset.h"

namespace {

// Set on the game thread at start-up and on a locale reload; read afterwards.
UINT gs_codePage = 0;
// The last face found, used again when a code page has none of its choices installed; empty until
// a first success.
std::string gs_fontFace;

// ---- Font faces -----------------------------------------------------------------------------------

struct SFaceChoice {
  WORD codePage;
  const char* first;
  const char* second;
};

// The CJK first choices are the faces' native names in their own code pages.
const SFaceChoice kFaceChoices[] = {
    {874, "Tahoma", "Tahoma"},
    {1256, "Tahoma", "Tahoma"},
    {1258, "Tahoma", "Tahoma"},
    {932, "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E", "MS PGothic"},
    {936, "\xCB\xCE\xCC\xE5", "SimSun"},
    {949, "\xB1\xBC\xB8\xB2\xC3\xBC", "GulimChe"},
    {950, "\xB2\xD3\xA9\xFA\xC5\xE9", "MingLiU"},
};

bool FaceExists(HDC dc, BYTE charset, const char* face) {
  LOGFONTA logFont{};
  logFont.lfCharSet = charset;
  // The enumeration returns the callback's last value, and the callback returns 0 on a match,
  // which also stops it. With no face name in logFont it goes through the faces of the charset.
  return EnumFontFamiliesExA(dc, &logFont, EnumFontFamExProc, reinterpret_cast<LPARAM>(face), 0) == 0;
}

// ---- Vietnamese -----------------------------------------------------------------------------------

// Windows-1258, bytes 0x80 to 0xFF; the bytes it leaves undefined keep their own value.
const uint16_t kCp1258Upper[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x008A, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x009A, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,  //
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  //
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  //
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  //
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  //
    0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  //
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x0300, 0x00CD, 0x00CE, 0x00CF,  //
    0x0110, 0x00D1, 0x0309, 0x00D3, 0x00D4, 0x01A0, 0x00D6, 0x00D7,  //
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x01AF, 0x0303, 0x00DF,  //
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  //
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0301, 0x00ED, 0x00EE, 0x00EF,  //
    0x0111, 0x00F1, 0x0323, 0x00F3, 0x00F4, 0x01A1, 0x00F6, 0x00F7,  //
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x01B0, 0x20AB, 0x00FF,  //
};

constexpr int kToneCount = 5;
// Tone marks in table order, with their Windows-1258 bytes.
const uint32_t kTones[kToneCount] = {0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
// Index t means the same tone here, in kTones and in SVietBase::composed, so a change of order has
// to be made in all three.
const unsigned char kToneBytes[kToneCount] = {0xEC, 0xCC, 0xD2, 0xDE, 0xF2};

struct SVietBase {
  // Letters with a circumflex, breve or horn are bases of their own; only the tone is split off.
  uint32_t base;
  unsigned char byte;  // the base letter in Windows-1258
  uint32_t composed[kToneCount];
};

const SVietBase kVietBases[24] = {
    {0x0041, 0x41, {0x00C1, 0x00C0, 0x1EA2, 0x00C3, 0x1EA0}},  // A
    {0x0061, 0x61, {0x00E1, 0x00E0, 0x1EA3, 0x00E3, 0x1EA1}},  // a
    {0x0102, 0xC3, {0x1EAE, 0x1EB0, 0x1EB2, 0x1EB4, 0x1EB6}},  // A breve
    {0x0103, 0xE3, {0x1EAF, 0x1EB1, 0x1EB3, 0x1EB5, 0x1EB7}},  // a breve
    {0x00C2, 0xC2, {0x1EA4, 0x1EA6, 0x1EA8, 0x1EAA, 0x1EAC}},  // A circumflex
    {0x00E2, 0xE2, {0x1EA5, 0x1EA7, 0x1EA9, 0x1EAB, 0x1EAD}},  // a circumflex
    {0x0045, 0x45, {0x00C9, 0x00C8, 0x1EBA, 0x1EBC, 0x1EB8}},  // E
    {0x0065, 0x65, {0x00E9, 0x00E8, 0x1EBB, 0x1EBD, 0x1EB9}},  // e
    {0x00CA, 0xCA, {0x1EBE, 0x1EC0, 0x1EC2, 0x1EC4, 0x1EC6}},  // E circumflex
    {0x00EA, 0xEA, {0x1EBF, 0x1EC1, 0x1EC3, 0x1EC5, 0x1EC7}},  // e circumflex
    {0x0049, 0x49, {0x00CD, 0x00CC, 0x1EC8, 0x0128, 0x1ECA}},  // I
    {0x0069, 0x69, {0x00ED, 0x00EC, 0x1EC9, 0x0129, 0x1ECB}},  // i
    {0x004F, 0x4F, {0x00D3, 0x00D2, 0x1ECE, 0x00D5, 0x1ECC}},  // O
    {0x006F, 0x6F, {0x00F3, 0x00F2, 0x1ECF, 0x00F5, 0x1ECD}},  // o
    {0x00D4, 0xD4, {0x1ED0, 0x1ED2, 0x1ED4, 0x1ED6, 0x1ED8}},  // O circumflex
    {0x00F4, 0xF4, {0x1ED1, 0x1ED3, 0x1ED5, 0x1ED7, 0x1ED9}},  // o circumflex
    {0x01A0, 0xD5, {0x1EDA, 0x1EDC, 0x1EDE, 0x1EE0, 0x1EE2}},  // O horn
    {0x01A1, 0xF5, {0x1EDB, 0x1EDD, 0x1EDF, 0x1EE1, 0x1EE3}},  // o horn
    {0x0055, 0x55, {0x00DA, 0x00D9, 0x1EE6, 0x0168, 0x1EE4}},  // U
    {0x0075, 0x75, {0x00FA, 0x00F9, 0x1EE7, 0x0169, 0x1EE5}},  // u
    {0x01AF, 0xDD, {0x1EE8, 0x1EEA, 0x1EEC, 0x1EEE, 0x1EF0}},  // U horn
    {0x01B0, 0xFD, {0x1EE9, 0x1EEB, 0x1EED, 0x1EEF, 0x1EF1}},  // u horn
    {0x0059, 0x59, {0x00DD, 0x1EF2, 0x1EF6, 0x1EF8, 0x1EF4}},  // Y
    {0x0079, 0x79, {0x00FD, 0x1EF3, 0x1EF7, 0x1EF9, 0x1EF5}},  // y
};

uint32_t Cp1258ToCodePoint(unsigned char byte) { return byte < 0x80 ? byte : kCp1258Upper[byte - 0x80]; }

int ToneIndex(uint32_t c) {
  for (int t = 0; t < kToneCount; ++t)
    if (kTones[t] == c) return t;
  return -1;
}

const SVietBase* FindBase(uint32_t c) {
  for (const SVietBase& b : kVietBases)
    if (b.base == c) return &b;
  return nullptr;
}

// The base and tone of a precomposed Vietnamese letter; false for anything else.
bool Decompose(uint32_t c, const SVietBase*& base, int& tone) {
  // Walks the whole table; no composed code point occurs twice in it, so the first hit is the only
  // one. 0x1EA5 gives base 0x00E2 and tone 0, the acute.
  for (const SVietBase& b : kVietBases)
    for (int t = 0; t < kToneCount; ++t)
      if (b.composed[t] == c) {
        base = &b;
        tone = t;
        return true;
      }
  return false;
}

// The single Windows-1258 byte of a letter that has no ASCII or Latin-1 byte; 0 when there is none.
unsigned char VietSingleByte(uint32_t c) {
  switch (c) {
    case 0x0102: return 0xC3;
    case 0x0103: return 0xE3;
    case 0x01A0: return 0xD5;
    case 0x01A1: return 0xF5;
    case 0x01AF: return 0xDD;
    case 0x01B0: return 0xFD;
    case 0x0110: return 0xD0;
    case 0x0111: return 0xF0;
    case 0x20AB: return 0xFE;
    // Both curly quotes become the plain one, so text that holds byte 0x93 does not come back the
    // same after decoding and encoding.
    case 0x201C:
    case 0x201D: return 0x22;
    default: return 0;
  }
}

// ---- Arabic ---------------------------------------------------------------------------------------

// Letter, isolated, initial, medial and final forms (Arabic Presentation Forms-B); 0: no such form.
const uint16_t kArabicMap[][ARABIC_FORM_COUNT] = {
    {0x0621, 0xFE80, 0x0000, 0x0000, 0x0000},  // hamza
    {0x0622, 0xFE81, 0x0000, 0x0000, 0xFE82},  // alef with madda above
    {0x0623, 0xFE83, 0x0000, 0x0000, 0xFE84},  // alef with hamza above
    {0x0624, 0xFE85, 0x0000, 0x0000, 0xFE86},  // waw with hamza above
    {0x0625, 0xFE87, 0x0000, 0x0000, 0xFE88},  // alef with hamza below
    {0x0626, 0xFE89, 0xFE8B, 0xFE8C, 0xFE8A},  // yeh with hamza above
    {0x0627, 0xFE8D, 0x0000, 0x0000, 0xFE8E},  // alef
    {0x0628, 0xFE8F, 0xFE91, 0xFE92, 0xFE90},  // beh
    {0x0629, 0xFE93, 0x0000, 0x0000, 0xFE94},  // teh marbuta
    {0x062A, 0xFE95, 0xFE97, 0xFE98, 0xFE96},  // teh
    {0x062B, 0xFE99, 0xFE9B, 0xFE9C, 0xFE9A},  // theh
    {0x062C, 0xFE9D, 0xFE9F, 0xFEA0, 0xFE9E},  // jeem
    {0x062D, 0xFEA1, 0xFEA3, 0xFEA4, 0xFEA2},  // hah
    {0x062E, 0xFEA5, 0xFEA7, 0xFEA8, 0xFEA6},  // khah
    {0x062F, 0xFEA9, 0x0000, 0x0000, 0xFEAA},  // dal
    {0x0630, 0xFEAB, 0x0000, 0x0000, 0xFEAC},  // thal
    {0x0631, 0xFEAD, 0x0000, 0x0000, 0xFEAE},  // reh
    {0x0632, 0xFEAF, 0x0000, 0x0000, 0xFEB0},  // zain
    {0x0633, 0xFEB1, 0xFEB3, 0xFEB4, 0xFEB2},  // seen
    {0x0634, 0xFEB5, 0xFEB7, 0xFEB8, 0xFEB6},  // sheen
    {0x0635, 0xFEB9, 0xFEBB, 0xFEBC, 0xFEBA},  // sad
    {0x0636, 0xFEBD, 0xFEBF, 0xFEC0, 0xFEBE},  // dad
    {0x0637, 0xFEC1, 0xFEC3, 0xFEC4, 0xFEC2},  // tah
    {0x0638, 0xFEC5, 0xFEC7, 0xFEC8, 0xFEC6},  // zah
    {0x0639, 0xFEC9, 0xFECB, 0xFECC, 0xFECA},  // ain
    {0x063A, 0xFECD, 0xFECF, 0xFED0, 0xFECE},  // ghain
    {0x0640, 0x0640, 0x0000, 0x0000, 0x0000},  // tatweel
    {0x0641, 0xFED1, 0xFED3, 0xFED4, 0xFED2},  // feh
    {0x0642, 0xFED5, 0xFED7, 0xFED8, 0xFED6},  // qaf
    {0x0643, 0xFED9, 0xFEDB, 0xFEDC, 0xFEDA},  // kaf
    {0x0644, 0xFEDD, 0xFEDF, 0xFEE0, 0xFEDE},  // lam
    {0x0645, 0xFEE1, 0xFEE3, 0xFEE4, 0xFEE2},  // meem
    {0x0646, 0xFEE5, 0xFEE7, 0xFEE8, 0xFEE6},  // noon
    {0x0647, 0xFEE9, 0xFEEB, 0xFEEC, 0xFEEA},  // heh
    {0x0648, 0xFEED, 0x0000, 0x0000, 0xFEEE},  // waw
    {0x0649, 0xFEEF, 0x0000, 0x0000, 0xFEF0},  // alef maksura
    {0x064A, 0xFEF1, 0xFEF3, 0xFEF4, 0xFEF2},  // yeh
};

// Alef, isolated and final forms of the ligature with a preceding LAM.
const uint16_t kLamAlef[4][3] = {
    {0x0622, 0xFEF5, 0xFEF6},
    {0x0623, 0xFEF7, 0xFEF8},
    {0x0625, 0xFEF9, 0xFEFA},
    {0x0627, 0xFEFB, 0xFEFC},
};

constexpr wchar_t kLam = 0x0644;
constexpr wchar_t kTatweel = 0x0640;

const uint16_t* ArabicRow(wchar_t c) {
  if (c >= 0x0621 && c <= 0x063A) return kArabicMap[c - 0x0621];
  // The first block fills rows 0 to 25, so tatweel starts at 26 and lam, 0x0644, is row 30. The
  // code points between the blocks have no row.
  if (c >= 0x0640 && c <= 0x064A) return kArabicMap[26 + (c - 0x0640)];
  return nullptr;
}

// A neighbour before the letter joins when it can continue to the left.
bool JoinsToNext(wchar_t c) {
  const uint16_t* row = ArabicRow(c);
  return row && (row[ARABIC_FORM_INITIAL] || row[ARABIC_FORM_MEDIAL]);
}

// A neighbour after the letter joins when it can be reached from the right.
bool JoinsToPrevious(wchar_t c) {
  // Tatweel's row lists no medial or final form, so the table test below would miss it.
  if (c == kTatweel) return true;
  const uint16_t* row = ArabicRow(c);
  return row && (row[ARABIC_FORM_MEDIAL] || row[ARABIC_FORM_FINAL]);
}

// ---- Base64 ---------------------------------------------------------------------------------------

constexpr int kBase64Pad = 64;

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kBase64Pad;
  return -1;
}

char s_printfTabsBuffer[1024];  // PrintfTabs only; game thread

}  // namespace

// ---- Default code page and font face --------------------------------------------------------------

UINT GetDefaultCodePage() { return gs_codePage; }

bool SetDefaultCodePage(UINT codePage) {
  // Set before the face is looked up, so it holds even when the result is false.
  gs_codePage = codePage;
  std::string face = GetFontFaceFromCodePage(static_cast<WORD>(codePage & 0xFFFF));
  if (face.empty()) return false;
  gs_fontFace = std::move(face);
  return true;
}

std::string GetFontFaceFromCodePage(WORD codePage) {
  const char* first = "Arial";
  const char* second = "Arial";
  for (const SFaceChoice& choice : kFaceChoices)
    if (choice.codePage == codePage) {
      first = choice.first;
      second = choice.second;
      break;
    }
  const BYTE charset = static_cast<BYTE>(GetCharsetFromCodePage(codePage));
  HDC dc = GetDC(nullptr);
  std::string face;
  if (FaceExists(dc, charset, first))
    face = first;
  else if (FaceExists(dc, charset, second))
    face = second;
  else
    face = gs_fontFace;
  ReleaseDC(nullptr, dc);
  return face;
}

// Called by the enumeration in FaceExists: non-zero goes on to the next font, 0 stops it. Null
// input returns 1 so that it is not taken for a match.
int CALLBACK EnumFontFamExProc(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM wanted) {
  const char* face = reinterpret_cast<const char*>(wanted);
  if (!logFont || !face) return 1;
  return strcasecmp(face, logFont->lfFaceName);
}

// ---- Conversions ----------------------------------------------------------------------------------

int Tolv_MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outCount) {
  // The Vietnamese decoder ignores flags and does not measure: with outCount 0 it returns 0, where
  // MultiByteToWideChar returns the size needed.
  if (codePage == 1258) return EL_String_Decode_Vietnamese(text, length, out, outCount);
  return MultiByteToWideChar(codePage, flags, text, length, out, outCount);
}

int Tolv_WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                             LPCSTR defaultChar, LPBOOL usedDefault) {
  // flags, defaultChar and usedDefault have no effect for 1258: characters without a byte are left
  // out, and usedDefault is not written.
  if (codePage == 1258) return EL_String_Encode_Vietnamese(text, length, out, outSize);
  return WideCharToMultiByte(codePage, flags, text, length, out, outSize, defaultChar, usedDefault);
}

// Joins a base letter and the tone mark byte after it into one code point by holding each
// character back until the next is known. Bytes 0xE2 0xEC become 0x1EA5: 0xE2 waits, 0xEC is tone
// 0, and the table gives the composed letter.
int EL_String_Decode_Vietnamese(const char* text, int length, wchar_t* out, int outCount) {
  if (!text) return 0;
  // A negative length means zero-terminated text; the zero is converted too and counted in the
  // result, as Win32 does.
  if (length < 0) {
    const size_t n = std::strlen(text);
    if (n > 0x7FFFFFFEu) return 0;
    length = static_cast<int>(n) + 1;
  }
  if (length == 0) return 0;
  if (!out || outCount < 0) outCount = 0;

  int written = 0;
  auto emit = [&](uint32_t c) {
    // Past the end of the buffer characters are dropped, so a cut result returns outCount and has
    // no terminating zero.
    if (written < outCount) out[written++] = static_cast<wchar_t>(c);
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // A tone mark in first place has no base and passes through as a character of its own.
  uint32_t pending = Cp1258ToCodePoint(bytes[0]);
  for (int i = 1; i < length; ++i) {
    const uint32_t c = Cp1258ToCodePoint(bytes[i]);
    const int tone = ToneIndex(c);
    if (tone < 0) {
      emit(pending);
      pending = c;
    } else if (const SVietBase* base = FindBase(pending)) {
      pending = base->composed[tone];
    }
    // A tone mark after anything else (an already composed letter included) is dropped.
  }
  emit(pending);
  return written;
}

// Splits toned letters into a base byte and a tone byte: 0x1EA5 becomes 0xE2 0xEC.
int EL_String_Encode_Vietnamese(const wchar_t* text, int length, char* out, int outSize) {
  if (!text) return 0;
  if (length < 0) {
    const size_t n = std::wcslen(text);
    if (n > 0x7FFFFFFEu) return 0;
    length = static_cast<int>(n) + 1;
  }
  if (length == 0 || !out || outSize <= 0) return 0;

  int written = 0;
  for (int i = 0; i < length && written < outSize; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    const SVietBase* base = nullptr;
    int tone = 0;
    if (Decompose(c, base, tone)) {
      out[written++] = static_cast<char>(base->byte);
      // With one byte of room left the base goes out without its tone.
      if (written < outSize) out[written++] = static_cast<char>(kToneBytes[tone]);
    } else if (const unsigned char single = VietSingleByte(c)) {
      out[written++] = static_cast<char>(single);
    } else if (c < 0x100) {
      // Characters from 0x100 up that match no case above produce no output.
      out[written++] = static_cast<char>(c);
    }
  }
  return written;
}

// ---- Arabic -----------------------------------------------------------------------------------------

wchar_t Arabic_GetMap(wchar_t letter, ARABIC_FORM_TYPE form) {
  const uint16_t* row = ArabicRow(letter);
  if (!row || form < ARABIC_FORM_BASE || form >= ARABIC_FORM_COUNT) return 0;
  return row[form];
}

wchar_t Arabic_GetComposition(wchar_t alef, ARABIC_FORM_TYPE form) {
  for (const uint16_t* entry : kLamAlef) {
    if (entry[0] != alef) continue;
    if (form == ARABIC_FORM_ISOLATED) return entry[1];
    if (form == ARABIC_FORM_FINAL) return entry[2];
    return 0;
  }
  return 0;
}

bool Arabic_IsInSymbol(wchar_t c) {
  return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

bool Arabic_IsInPresentation(wchar_t c) {
  return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || c == 8;
}

bool Arabic_IsInComposing(wchar_t c) {
  // Marks that sit on a letter; Arabic_MakeShape looks past them to find the neighbour that
  // decides the form.
  return (c >= 0x064B && c <= 0x0655) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
         (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED);
}

bool Arabic_HasPresentation(const wchar_t* text, int n) {
  if (!text) return false;
  // n is an index and not a count: text[n] is read first, and text[0] is never looked at. The
  // first element found that is no space or tab decides.
  for (int i = n; i >= 1; --i) {
    if (text[i] == L' ' || text[i] == L'\t') continue;
    return Arabic_IsInPresentation(text[i]);
  }
  return false;
}

// Brackets are mirrored in right-to-left text. Applying it twice gives the character back.
wchar_t Arabic_ConvSymbol(wchar_t c) {
  switch (c) {
    case L'(': return L')';
    case L')': return L'(';
    case L'<': return L'>';
    case L'>': return L'<';
    case L'[': return L']';
    case L']': return L'[';
    case L'{': return L'}';
    case L'}': return L'{';
    default: return c;
  }
}

// source and destination must not overlap: the look back needs the original letters, as shaped
// ones have no row. The result is never longer than count, and the output ends early when capacity
// is full.
size_t Arabic_MakeShape(const wchar_t* source, size_t count, wchar_t* destination, size_t capacity) {
  if (!source || !destination) return 0;
  size_t written = 0;
  for (size_t i = 0; i < count && written < capacity; ++i) {
    const wchar_t c = source[i];
    const uint16_t* row = ArabicRow(c);
    if (!row) {
      destination[written++] = c;
      continue;
    }

    // Marks are passed over on both sides, so a vowel sign between two letters does not break the
    // join.
    size_t p = i;
    while (p > 0 && Arabic_IsInComposing(source[p - 1])) --p;
    const bool prevJoins = p > 0 && JoinsToNext(source[p - 1]);
    size_t q = i + 1;
    while (q < count && Arabic_IsInComposing(source[q])) ++q;
    const bool nextJoins = q < count && JoinsToPrevious(source[q]);

    // Only an alef directly after the lam combines. For beh, lam, alef (0x0628 0x0644 0x0627) the
    // beh joins onwards, so lam and alef become the final ligature 0xFEFC, and three letters give
    // two elements.
    if (c == kLam && i + 1 < count) {
      const wchar_t ligature =
          Arabic_GetComposition(source[i + 1], prevJoins ? ARABIC_FORM_FINAL : ARABIC_FORM_ISOLATED);
      if (ligature) {
        destination[written++] = ligature;
        ++i;  // the alef is part of the ligature
        continue;
      }
    }

    wchar_t shaped;
    // Falls back when a form is missing. An alef between two behs has joining neighbours on both
    // sides but no medial form, so it takes the final 0xFE8E; a last beh after it becomes
    // isolated, 0xFE8F.
    if (prevJoins && nextJoins && row[ARABIC_FORM_MEDIAL])
      shaped = row[ARABIC_FORM_MEDIAL];
    else if (prevJoins && row[ARABIC_FORM_FINAL])
      shaped = row[ARABIC_FORM_FINAL];
    else if (nextJoins && row[ARABIC_FORM_INITIAL])
      shaped = row[ARABIC_FORM_INITIAL];
    else
      shaped = row[ARABIC_FORM_ISOLATED];
    destination[written++] = shaped;
  }
  return written;
}

// Puts the closing tags of each link first, then its label, then its colour and payload:
// "|cFFFFFFFF|Hitem|h[Sword]|h|r" becomes " |h|r[Sword]|cFFFFFFFF|Hitem|h". A link without closing
// tags or label ends the work, and the rest stays as it is.
std::wstring Arabic_MakeReverseHyperlink(const wchar_t* text, int length) {
  if (!text || length <= 0) return std::wstring();
  std::wstring s(text, static_cast<size_t>(length));
  size_t colour = s.find(L"|c");
  while (colour != std::wstring::npos) {
    const size_t end = s.find(L"|h|r", colour);
    if (end == std::wstring::npos) break;
    const size_t open = s.find(L'[', colour + 2);
    if (open == std::wstring::npos) break;
    const size_t close = s.find(L']', open + 1);
    // A label that does not lie inside its link is no link to rearrange.
    if (close == std::wstring::npos || close > end) break;

    std::wstring moved = L" |h|r";
    moved.append(s, open, close - open + 1);
    moved.append(s, colour, open - colour);
    s.replace(colour, end + 4 - colour, moved);

    // Resumes behind the "|c" just moved so that the link is not turned again: in the example
    // above it now stands at 12 and the search goes on from 28.
    const size_t from = close + 4;
    if (from >= s.size()) break;
    colour = s.find(L"|c", from);
  }
  return s;
}

// ---- Helpers ----------------------------------------------------------------------------------------

int base64_decode(const char* text, char* out) {
  if (!out) return 0;
  // Set first so that out is a valid string on every return below. The caller provides the room:
  // up to 3 bytes for 4 characters, plus the zero.
  out[0] = '\0';
  if (!text) return 0;

  size_t length = 0;
  auto store = [&](unsigned value) {
    // Zero bytes are left out, since the result is a zero-terminated string.
    if (value & 0xFF) out[length++] = static_cast<char>(value & 0xFF);
  };
  int group[4];
  int filled = 0;
  for (const char* p = text; *p; ++p) {
    const int v = Base64Value(*p);
    // Characters outside the alphabet, such as line breaks, are skipped; a last group of fewer
    // than 4 characters yields nothing.
    if (v < 0) continue;
    group[filled++] = v;
    if (filled < 4) continue;
    filled = 0;
    int data = 0;  // characters before the first padding
    while (data < 4 && group[data] != kBase64Pad) ++data;
    // Two characters before the padding give one byte: "QQ==" has the values 16 and 16, so 16 << 2
    // | 16 >> 4 is 65.
    if (data >= 2) store(static_cast<unsigned>(group[0] << 2 | group[1] >> 4));
    if (data >= 3) store(static_cast<unsigned>((group[1] & 0x0F) << 4 | group[2] >> 2));
    if (data == 4) store(static_cast<unsigned>((group[2] & 0x03) << 6 | group[3]));
    if (data < 4) break;  // padding ends the data
  }
  out[length] = '\0';

  for (size_t i = 0; i < length; ++i) {
    // The mask follows the byte's position in out, counted after zero bytes were left out, and
    // wraps at 256.
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ ((i + kBase64ScrambleOffset) & 0xFF));
    // Shortening length also ends the loop, and the zero just written terminates the string.
    if (out[i] == '\0') length = i;  // the string ends here
  }
  return static_cast<int>(length);
}

void PrintfTabs(FILE* file, int depth, const char* format, ...) {
  if (!file || !format) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(s_printfTabsBuffer, sizeof(s_printfTabsBuffer), format, args);
  va_end(args);
  for (int i = 0; i < depth; ++i) std::fputs("    ", file);
  // Written with fputs, so a percent sign in the finished text is not read as a format again.
  std::fputs(s_printfTabsBuffer, file);
}
