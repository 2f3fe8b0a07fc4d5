#include "NerimJson.h"

#include "NerimUpdateError.h"

std::shared_ptr<const NerimJson> NerimParseJsonObject(const std::string& text, const std::string& url) {
  auto json = std::make_shared<NerimJson>();
  // Iterative: a deeply nested body must not exhaust the updater thread's stack.
  json->doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (json->doc.HasParseError() || !json->doc.IsObject())
    throw NerimUpdateError(kNerimFailed, "resposta inválida em " + url);
  return json;
}
