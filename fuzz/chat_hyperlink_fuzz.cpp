// Item hyperlinks of any content into the coloured link a chat line carries: fields of any count,
// width and character, known and unknown item numbers. The answer is empty or a whole link whose
// hidden text stays within 255 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ItemManager.h"
#include "PythonChatModule.h"

namespace {

CItemManager& Items() {
  static CItemManager* items = [] {
    auto* made = new CItemManager;
    made->MakeItemData(10);
    made->MakeItemData(0x14);
    made->MakeItemData(0xFFFFFFFF);
    return made;
  }();
  return *items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Items();
  const std::string hyperlink(reinterpret_cast<const char*>(data), size);
  const std::string link = GetLinkFromHyperlink(hyperlink);
  if (link.empty()) return 0;
  static const std::string kHead = "|cffffc700|Hitem:";
  if (link.compare(0, kHead.size(), kHead) != 0) std::abort();
  const size_t hidden = link.find("|h[", kHead.size());
  if (hidden == std::string::npos || hidden - (kHead.size() - 5) > 255 || link.size() > 1023) std::abort();
  if (link.compare(link.size() - 4, 4, "|h|r") != 0) std::abort();
  return 0;
}
