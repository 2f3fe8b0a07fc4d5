/*
 * Reads go through Find and a type check before a RapidJSON getter runs, since those getters
 * assert on a value of another type. The details functions report failure as an empty optional;
 * getValue turns that into a trace and a fallback. Writes go the other way, appending to an object
 * with the caller's allocator. The trim at the end stands apart from the JSON code.
 */
#include "JsonHelper.h"

#include "NerimTrace.h"

namespace jsonHelper {

namespace details {

namespace {

const rapidjson::Value* Find(const rapidjson::Value& object, const char* key) {
  // FindMember asserts on a value that is not an object, so an array or a null root ends here as
  // "not found". The pointer returned below points into object and holds only while object is
  // unchanged.
  if (!object.IsObject()) return nullptr;
  const rapidjson::Value::ConstMemberIterator it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

}  // namespace

std::optional<int32_t> getInt(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* value = Find(object, key);
  // IsInt is false for 3000000000 and for 1.5, so such numbers count as missing and are not cut
  // down to fit.
  if (!value || !value->IsInt()) return std::nullopt;
  return value->GetInt();
}

std::optional<int64_t> getInt64(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* value = Find(object, key);
  if (!value || !value->IsInt64()) return std::nullopt;
  return value->GetInt64();
}

std::optional<std::string> getString(const rapidjson::Value& object, const char* key) {
  const rapidjson::Value* value = Find(object, key);
  if (!value || !value->IsString()) return std::nullopt;
  // The explicit length keeps a string whole when it holds a zero byte.
  return std::string(value->GetString(), value->GetStringLength());
}

}  // namespace details

namespace {

void TraceMissing(const char* key) {
  TraceError("JSON HELPER: FAILED TO OBTAIN VALUE BY KEY %s", key);
}

}  // namespace

int32_t getValue(const rapidjson::Value& object, const char* key, int32_t fallback) {
  if (const std::optional<int32_t> value = details::getInt(object, key)) return *value;
  TraceMissing(key);
  return fallback;
}

int64_t getValue(const rapidjson::Value& object, const char* key, int64_t fallback) {
  if (const std::optional<int64_t> value = details::getInt64(object, key)) return *value;
  TraceMissing(key);
  return fallback;
}

std::string getValue(const rapidjson::Value& object, const char* key) {
  if (std::optional<std::string> value = details::getString(object, key)) return std::move(*value);
  TraceMissing(key);
  return {};
}

void insertValue(rapidjson::Value& object, const char* key, int32_t value,
                 rapidjson::Document::AllocatorType& allocator) {
  // AddMember does not look for an existing key: a second insert of "id" leaves two members, and
  // Find goes on returning the first. The allocator must be the one of the document that owns
  // object, as the key's copy lives in it.
  object.AddMember(rapidjson::Value(key, allocator), rapidjson::Value(value), allocator);
}

void insertValue(rapidjson::Value& object, const char* key, int64_t value,
                 rapidjson::Document::AllocatorType& allocator) {
  object.AddMember(rapidjson::Value(key, allocator), rapidjson::Value(value), allocator);
}

void insertValue(rapidjson::Value& object, const char* key, std::string_view value,
                 rapidjson::Document::AllocatorType& allocator) {
  object.AddMember(rapidjson::Value(key, allocator),
                   rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator),
                   allocator);
}

}  // namespace jsonHelper

namespace msl {

void trim_in_place(std::string& text, std::string_view characters) {
  if (characters.empty()) return;
  const size_t last = text.find_last_not_of(characters);
  if (last == std::string::npos) {
    text.clear();
    return;
  }
  // A character to keep exists from here on, so both erase positions are valid. With spaces
  // trimmed from "  ab ", last is 3, erase(4) leaves "  ab", and the first kept character at 2
  // gives "ab".
  text.erase(last + 1);
  text.erase(0, text.find_first_not_of(characters));
}

}  // namespace msl
