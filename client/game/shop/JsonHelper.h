#pragma once

// The shop add-on's small JSON and text helpers: typed look-ups of an object's members (the first
// member of a name counts; a missing member and one of another type are alike), members appended
// with copies of their keys and strings, and trimming a text in place.

// RapidJSON's stacks start empty and add offsets to their null pointer before they first allocate
// (defined in practice, undefined by the letter): the sanitizer's pointer-overflow check is off for
// the library's own functions only.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jsonHelper {

namespace details {

// A number that fits a signed 32-bit integer.
std::optional<int32_t> getInt(const rapidjson::Value& object, const char* key);
// A number that fits a signed 64-bit integer.
std::optional<int64_t> getInt64(const rapidjson::Value& object, const char* key);
// A string, copied.
std::optional<std::string> getString(const rapidjson::Value& object, const char* key);

}  // namespace details

// The member as its type, or, traced "JSON HELPER: FAILED TO OBTAIN VALUE BY KEY %s", the fallback.
int32_t getValue(const rapidjson::Value& object, const char* key, int32_t fallback);
int64_t getValue(const rapidjson::Value& object, const char* key, int64_t fallback);
std::string getValue(const rapidjson::Value& object, const char* key);

void insertValue(rapidjson::Value& object, const char* key, int32_t value,
                 rapidjson::Document::AllocatorType& allocator);
void insertValue(rapidjson::Value& object, const char* key, int64_t value,
                 rapidjson::Document::AllocatorType& allocator);
void insertValue(rapidjson::Value& object, const char* key, std::string_view value,
                 rapidjson::Document::AllocatorType& allocator);

}  // namespace jsonHelper

namespace msl {

// Removes every character of characters from the end of text, then from its start.
void trim_in_place(std::string& text, std::string_view characters);

}  // namespace msl
