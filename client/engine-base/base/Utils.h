#pragma once

// Helpers shared by the whole engine: CRC-32 keys, loose-file facts, the shared random generator, path
// strings, clamping, tokenizing and small text utilities.
//
// Not thread-safe: the random state, the buffer of _getf and the string behind
// GetOnlyPathName(const char*) are shared without locks. Everything else is reentrant.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Standard reflected CRC-32 (polynomial 0xEDB88320), the value zlib's crc32 gives.
DWORD GetCRC32(const char* data, size_t length);
// The same with every 'a'..'z' taken as 'A'..'Z'.
DWORD GetCaseCRC32(const char* data, size_t length);
// CRC-32 of the whole content of an open file; 0 when it cannot be mapped.
DWORD GetHFILECRC32(HANDLE file);
// CRC-32 and size of a loose file; 0 when it cannot be opened.
DWORD GetFileCRC32(const char* path);
DWORD GetFileSize(const char* path);

// The shared Park-Miller generator (state 1 at start, no seeding).
float frandom(float a, float b);
// a + (s mod (b - a + 1)); callers pass a <= b.
int random_range(int a, int b);

// '\\' becomes '/', A-Z become a-z.
void StringPath(std::string& path);
void StringPath(const char* path, std::string& out);
// Appends the extension (after the last '.', when no '/' or '\\' follows it) of the first length bytes
// of path; out is never cleared.
void GetFileExtension(const char* path, int length, std::string* out);
// The path up to and including its last '/' or '\\'; empty when it has none.
void GetOnlyPathName(const char* path, std::string& out);
// The same in a static string that the next call overwrites.
const char* GetOnlyPathName(const char* path);
bool IsGlobalFileName(const char* path);
// For file names that come from scripts or the server: true when the file lies inside the data
// directory. A relative path lies under the working directory, which is the data directory; an
// absolute one must start with the data directory; ".." is refused everywhere, and so is a name
// that ends in a separator.
bool IsInsideDataDirectory(const char* path);
bool IsFile(const char* path);
// Creates every directory along the path up to its last separator (a drive prefix "x:" is skipped).
void MyCreateDirectory(const char* path);
void GetExcutedFileName(std::string& out);

int MAX(int a, int b);
// value clamped into [low, high]; with high < low, the larger of low and value.
int MINMAX(int low, int value, int high);
float fMIN(float a, float b);
float fMAX(float a, float b);

// Tokens separated by any byte of delimiters; a double-quoted token keeps its delimiters. False when no
// token was found or a quote is not closed.
bool SplitLine(const char* line, const char* delimiters, std::vector<std::string>* tokens);

// Splits a command line into one GlobalAlloc block: the argument pointers (null-terminated) followed by
// their text. count receives the number of arguments. Free the result with GlobalFree. Null when the
// block cannot be allocated.
char** CommandLineToArgv(char* line, int* count);

// Formats into one static 256-byte buffer (cut to 255 characters) that the next call overwrites.
const char* _getf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Length of text without its colour tags ("|c" + 8 colour characters, "|r").
int visible_len(const std::string& text);
