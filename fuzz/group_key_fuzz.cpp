// Arbitrary bytes as a group/key script read through the pack manager: the parse, a walk over the whole
// tree, and every typed getter with keys taken from the input itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScratch.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace {

struct Vec3 {
  float x, y, z;
};
struct Rgba {
  float r, g, b, a;
};

// The fuzzer runs in a private data directory with one pack manager for the whole process.
bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("group-key-fuzz").c_str()) != 0) std::abort();
  static CVornPackManager manager;
  return true;
}

void ReadKeys(CTextFileLoader& loader, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    BOOL b;
    BYTE by;
    WORD w;
    int n;
    DWORD dw;
    float f;
    Vec3 v{};
    Rgba c{};
    std::string s;
    const CTokenVector* values = nullptr;
    loader.GetTokenBoolean(key.c_str(), &b);
    loader.GetTokenByte(key.c_str(), &by);
    loader.GetTokenWord(key.c_str(), &w);
    loader.GetTokenInteger(key.c_str(), &n);
    loader.GetTokenDoubleWord(key.c_str(), &dw);
    loader.GetTokenFloat(key.c_str(), &f);
    loader.GetTokenVector3(key.c_str(), &v);
    loader.GetTokenColor(key.c_str(), &c);
    const bool hasString = loader.GetTokenString(key.c_str(), &s);
    if (loader.GetTokenVector(key.c_str(), &values) && !values->empty() != hasString) __builtin_trap();
  }
}

// Visits every node below the cursor and comes back to where it started.
void Walk(CTextFileLoader& loader, const std::vector<std::string>& keys, int depth) {
  ReadKeys(loader, keys);
  const DWORD count = loader.GetChildNodeCount();
  for (DWORD i = 0; i < count; ++i) {
    if (!loader.SelectChildNodeAt(i)) __builtin_trap();
    Walk(loader, keys, depth + 1);
    loader.SelectParentNode();
    if (loader.GetChildNodeCount() != count) __builtin_trap();
  }
  for (const std::string& key : keys) {
    if (loader.SelectChildNode(key.c_str())) loader.SelectParentNode();
    if (loader.SetChildNode(key.c_str(), depth)) loader.SelectParentNode();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  FILE* file = std::fopen("script.txt", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  // Lower-cased tokens of the input are the keys and group names worth asking for.
  std::vector<std::string> keys;
  std::vector<std::string_view> tokens;
  CTextFileLoader::FastSplitLine(reinterpret_cast<const char*>(data), size, &tokens);
  for (std::string_view t : tokens) {
    if (keys.size() >= 16) break;
    std::string key(t);
    stl_lowers(key);
    keys.push_back(key);
  }

  CTextFileLoader loader;
  loader.Load("script.txt");
  loader.SelectRootNode();
  Walk(loader, keys, 0);

  // The cache re-reads the file (cache mode stays off) and replaces its reader.
  if (size % 8 == 0) {
    CTextFileLoader* cached = CTextFileLoader::Cache("script.txt");
    if (cached) Walk(*cached, keys, 0);
    // As the application does at shutdown: the cache owns its readers until then.
    CTextFileLoader::DestroySystem();
  }
  return 0;
}
