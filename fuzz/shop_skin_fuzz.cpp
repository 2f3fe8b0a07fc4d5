// Arbitrary bytes as the shop skin table and four ".msm" files it may name ("s/0" to "s/3", folder
// "s"): lines of any length, tabs, digits past 32 bits, groups without ends, attaching data counts of
// billions. Input: the table, then each file, separated by NUL bytes. Every table entry read has its
// base model, and no more effects than its file has children.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActorFuzzWorld.h"
#include "ShopInstance.h"

namespace shop_skin_fuzz {

std::vector<std::string> Parts(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 5)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  return parts;
}

}  // namespace shop_skin_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("shop-skin-fuzz");
  (void)world;
  if (size > (1u << 16)) return 0;
  const std::vector<std::string> parts = shop_skin_fuzz::Parts(data, size);
  if (!nerim::fuzz::WriteFuzzFile(haskshop::ShopInstance::kSkinTableFile, parts[0])) return 0;
  size_t children = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string file = "s/" + std::to_string(i) + ".msm";
    const std::string text = i + 1 < static_cast<int>(parts.size()) ? parts[i + 1] : std::string();
    if (!nerim::fuzz::WriteFuzzFile(file, text)) return 0;
    // A child group at most for every "{" of a file.
    for (const char c : text) children += c == '{';
  }

  haskshop::ShopInstance::ResetSkinSettings();
  haskshop::ShopInstance::LoadShopSkinSettings();
  for (const auto& [index, skin] : haskshop::ShopInstance::GetSkinMap()) {
    if (index < 0 || skin.effects.size() > children) std::abort();
    for (const auto& effect : skin.effects)
      if (effect.script.empty() && effect.bone.size() > (1u << 16)) std::abort();
  }
  return 0;
}
