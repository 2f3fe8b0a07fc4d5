#pragma once

// Numbers in the columns of the game's text tables (item list, descriptions, scales, shining effects,
// monster scales), read as the tables have always been read, but with the vnum held to its 32 bits.

#include <windows.h>

#include <string>

namespace table_text {

// The decimal number at the start of text (after blanks, with an optional sign; 0 when there is none).
// False when it lies outside 0 .. 4294967295: a vnum beyond 32 bits is refused, never wrapped.
bool ReadLeadingVnum(const std::string& text, DWORD* vnum);
// text is a whole decimal number (digits only) within 32 bits.
bool ReadWholeVnum(const std::string& text, DWORD* vnum);
// The decimal value at the start of text, 0 when there is none.
double ReadLeadingValue(const std::string& text);

}  // namespace table_text
