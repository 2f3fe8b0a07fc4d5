#include "MultiTextData.h"

#include "MappedFile.h"
#include "NerimTrace.h"
#include "Stl.h"
#include "VornPackManager.h"

namespace {

// Tokens of line n with the first one lower-cased; false for a line without tokens.
bool LineTokens(const CMemoryTextFileLoader& lines, uint32_t n, std::vector<std::string>* tokens) {
  tokens->clear();
  lines.SplitLine(n, tokens, " \t");  // an unclosed quote keeps the tokens found before it
  if (tokens->empty()) return false;
  stl_lowers(tokens->front());
  return true;
}

}  // namespace

bool LoadMultipleTextData(const char* path, CTokenVectorMap& tokens) {
  if (!path || !CVornPackManager::ms_singleton) return false;
  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::ms_singleton->Get(file, path, &data)) return false;

  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(file.Size()), data);

  const uint32_t count = lines.GetLineCount();
  std::vector<std::string> lineTokens;
  for (uint32_t i = 0; i < count; ++i) {
    if (!LineTokens(lines, i, &lineTokens)) continue;

    if (lineTokens.front() != "start") {
      std::string key = lineTokens.front();
      lineTokens.erase(lineTokens.begin());
      tokens.emplace(std::move(key), std::move(lineTokens));
      lineTokens = {};
      continue;
    }

    const bool hasKey = lineTokens.size() >= 2;
    if (!hasKey) TraceError("LoadMultipleTextData: start without a key in %s:%u", path, i);
    std::string key = hasKey ? lineTokens[1] : std::string();
    stl_lowers(key);

    std::vector<std::string> values;
    for (++i; i < count; ++i) {
      if (!LineTokens(lines, i, &lineTokens)) continue;
      if (lineTokens.front() == "end") break;
      values.insert(values.end(), lineTokens.begin(), lineTokens.end());
    }
    // A block without a key is read past and dropped.
    if (hasKey) tokens.emplace(std::move(key), std::move(values));
  }
  return true;
}
