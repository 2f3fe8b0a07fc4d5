#pragma once

// Code-page tokens inside byte texts: "@" followed by four decimal digits switches the code page
// of the bytes after it ("@9999" stands for UTF-8).

// The first "@" in [begin, end) that is followed by four decimal digits and has at least six bytes
// from the "@" to end (so one byte follows the digits); end when there is none.
const char* FindToken(const char* begin, const char* end);

// The code page of a token found by FindToken: its four digits as a number, 9999 read as 65001.
// The token is not checked.
int ReadToken(const char* token);
