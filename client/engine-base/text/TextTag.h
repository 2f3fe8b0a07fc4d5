#pragma once

// Inline tags of displayed text, introduced by '|': colour runs ("|c" AARRGGBB ... "|r"), hyperlinks
// whose payload is hidden ("|H" payload "|h" label "|h"), emoji references whose path is hidden ("|E" path
// "|e") and the escaped bar "||". Everything works on wide text (one code point per element) with an
// explicit length; nothing keeps state, so every function is reentrant.

#include <string>

enum ETextTag {
  TEXT_TAG_PLAIN = 0,            // any element that starts no tag
  TEXT_TAG_TAG = 1,              // "||": one visible '|'
  TEXT_TAG_COLOR = 2,            // "|c" + 8 colour digits
  TEXT_TAG_HYPERLINK_START = 3,  // "|H"
  TEXT_TAG_HYPERLINK_END = 4,    // "|h"
  TEXT_TAG_RESTORE_COLOR = 5,    // "|r"
  TEXT_TAG_EMOJI_START = 6,      // "|E"
  TEXT_TAG_EMOJI_END = 7,        // "|e"
};

// Kind of the tag at text[0] (an ETextTag). tagLength receives the number of elements it spans (1 for a
// plain element); for a colour tag, colour receives its 8 digit characters and is left alone otherwise.
// A colour tag needs 10 elements before the end; with fewer it is a plain bar.
int GetTextTag(const wchar_t* text, int length, int& tagLength, std::wstring& colour);

// The text as shown: tags removed, "||" as one '|', hyperlink payloads and emoji paths dropped.
std::wstring GetTextTagOutputString(const wchar_t* text, int length);
// The length of GetTextTagOutputString without building it.
int GetTextTagOutputLen(const wchar_t* text, int length);

// Index in the tagged text of visible character renderPos (from 0); a character inside a colour run
// answers the index of the run's "|c". Past the visible end: the answer for the last visible character
// (0 when there is none).
int GetTextTagInternalPosFromRenderPos(const wchar_t* text, int length, int renderPos);

// Cursor moves over a colour run as one unit. text points at the element just before the cursor and n is
// the cursor position; the result is how far to move left beyond that one element (0: just one).
// Under code page 1256 runs are delimited by "|h" at both ends.
int FindColorTagStartPosition(const wchar_t* text, int n);
// text points at the element at the cursor and n elements follow from there; the result is how far to
// move right beyond that one element (0: just one), which is also how many more to delete.
int FindColorTagEndPosition(const wchar_t* text, int n);
