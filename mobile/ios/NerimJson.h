// The parsed JSON object behind NerimHttp::json (kept out of the public headers).
#pragma once

#include <rapidjson/document.h>

#include <memory>
#include <string>

struct NerimJson {
  rapidjson::Document doc;  // always an object
};

// Parses text as a JSON object; throws kNerimFailed "resposta inválida em <url>" otherwise.
std::shared_ptr<const NerimJson> NerimParseJsonObject(const std::string& text, const std::string& url);
