#pragma once

// The process-wide default code page and its font face, the engine's code-page conversions (code page
// 1258 through a Vietnamese codec of its own), Arabic shaping and right-to-left helpers, and two small
// helpers of the same unit: a descrambling Base64 decoder and an indented formatted print.
//
// The default code page and face are set on the game thread at start-up and on a locale reload and only
// read afterwards; PrintfTabs formats into one static buffer and is not reentrant. Everything else is
// reentrant.

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>

// ---- Default code page and font face --------------------------------------------------------------
// 0 until SetDefaultCodePage runs.
UINT GetDefaultCodePage();
// Stores the code page and takes the face GetFontFaceFromCodePage finds for it; false (face unchanged)
// when no face was found.
bool SetDefaultCodePage(UINT codePage);
// The face to draw a code page with: its first-choice face when the font enumeration lists it, else the
// second choice, else the current default face.
std::string GetFontFaceFromCodePage(WORD codePage);
// Font enumeration callback: lParam is the wanted face (a C string). Returns the case-insensitive
// comparison with the enumerated face, so the enumeration stops (0) exactly when the face exists.
int CALLBACK EnumFontFamExProc(const LOGFONTA* logFont, const TEXTMETRICA* textMetric, DWORD fontType,
                               LPARAM wanted);

// ---- Conversions ----------------------------------------------------------------------------------
// Code page 1258 goes through the Vietnamese codec, every other one through the Win32 calls.
int Tolv_MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outCount);
int Tolv_WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                             LPCSTR defaultChar, LPBOOL usedDefault);

// Windows-1258 with its tone marks composed onto the 24 Vietnamese base letters. Win32 length convention:
// a negative length takes the whole string and its terminator, 0 gives 0. Output past the capacity is
// dropped; the result is the number of elements written.
int EL_String_Decode_Vietnamese(const char* text, int length, wchar_t* out, int outCount);
int EL_String_Encode_Vietnamese(const wchar_t* text, int length, char* out, int outSize);

// ---- Arabic -----------------------------------------------------------------------------------------
enum ARABIC_FORM_TYPE {
  ARABIC_FORM_BASE,  // the letter itself
  ARABIC_FORM_ISOLATED,
  ARABIC_FORM_INITIAL,
  ARABIC_FORM_MEDIAL,
  ARABIC_FORM_FINAL,
  ARABIC_FORM_COUNT,
};

// Presentation form of a letter of U+0621..U+063A or U+0640..U+064A; 0 when it has no such form or is not
// one of those letters.
wchar_t Arabic_GetMap(wchar_t letter, ARABIC_FORM_TYPE form);
// The lam-alef ligature of LAM followed by alef (isolated or final form only); 0 for anything else.
wchar_t Arabic_GetComposition(wchar_t alef, ARABIC_FORM_TYPE form);

// ASCII space and punctuation (digits and letters excluded).
bool Arabic_IsInSymbol(wchar_t c);
// Arabic presentation forms (U+FB50..U+FDFF, U+FE70..U+FEFF) and the value 8.
bool Arabic_IsInPresentation(wchar_t c);
// Arabic combining marks.
bool Arabic_IsInComposing(wchar_t c);
// Whether the nearest element at index n, n - 1, ..., 1 that is not a blank or tab is a presentation form.
bool Arabic_HasPresentation(const wchar_t* text, int n);
// Brackets mirrored for right-to-left display.
wchar_t Arabic_ConvSymbol(wchar_t c);
// Writes the contextual presentation forms of source into destination, at most capacity elements, and
// returns the number written (lam-alef pairs become one ligature).
size_t Arabic_MakeShape(const wchar_t* source, size_t count, wchar_t* destination, size_t capacity);
// A copy of text in which each coloured hyperlink has its bracketed label moved in front of its colour
// and link tags, so that it reads correctly when drawn from last character to first.
std::wstring Arabic_MakeReverseHyperlink(const wchar_t* text, int length);

// ---- Helpers ----------------------------------------------------------------------------------------
// Each decoded byte i is XORed with (i + this offset); the producer of such values scrambles with it.
constexpr unsigned kBase64ScrambleOffset = 7;
// Decodes Base64 text into out as a C string (zero bytes skipped) and descrambles it. out must hold
// 3 bytes for every 4 characters of text, plus the terminator. Returns the length of the result.
int base64_decode(const char* text, char* out);
// Writes depth indents of four blanks, then the formatted text (cut to 1023 bytes) as it is.
void PrintfTabs(FILE* file, int depth, const char* format, ...) __attribute__((format(printf, 3, 4)));
