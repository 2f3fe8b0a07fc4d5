// Arbitrary bytes as the shop add-on's four files in "shop" (the searches, the prices by vnum and by
// hash, a character's notifications), loaded, changed by a search, a price and a notification taken
// from the input's last bytes, saved, and loaded again: what was saved reads back as it was held.
// Input: the four files separated by NUL bytes; the bytes after the fourth drive the changes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "ActorFuzzWorld.h"
#include "NetDoubles.h"
#include "PythonOskeltShop.h"

namespace shop_history_fuzz {

constexpr int64_t kNow = 1700000000;

std::vector<std::string> Parts(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 5)
      parts.emplace_back();
    else
      parts.back().push_back(static_cast<char>(data[i]));
  }
  parts.resize(5);
  return parts;
}

template <typename T>
T Take(const std::string& bytes, size_t* at) {
  T value{};
  for (size_t i = 0; i < sizeof(T); ++i, ++*at)
    if (*at < bytes.size()) reinterpret_cast<uint8_t*>(&value)[i] = static_cast<uint8_t>(bytes[*at]);
  return value;
}

bool SamePrices(const CPythonOskeltShop::PriceHistoryMap& x, const CPythonOskeltShop::PriceHistoryMap& y) {
  if (x.size() != y.size()) return false;
  for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
    if (i->first != j->first || i->second.expiration != j->second.expiration ||
        i->second.price != j->second.price || i->second.count != j->second.count ||
        i->second.cheque != j->second.cheque)
      return false;
  return true;
}

}  // namespace shop_history_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace shop_history_fuzz;
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("shop-history-fuzz");
  static nerim::test::net::RecordingPlayer* player = new nerim::test::net::RecordingPlayer;
  (void)world;
  if (size > (1u << 16)) return 0;
  CPythonOskeltShop::SetClock([] { return kNow; });
  player->name = "fuzz";
  const std::vector<std::string> parts = Parts(data, size);
  const char* files[] = {"shop/search_history.json", "shop/price_history_vnum.json",
                         "shop/price_history_hash.json", "shop/notifications_fuzz.json"};
  for (int i = 0; i < 4; ++i)
    if (!nerim::fuzz::WriteFuzzFile(files[i], parts[i])) return 0;

  auto* shop = new CPythonOskeltShop;
  shop->LoadNotifications();
  size_t at = 0;
  const std::string& changes = parts[4];
  CPythonOskeltShop::TFilterHistoryElement search{};
  const size_t copied = std::min(changes.size(), sizeof search.filter);
  std::memcpy(&search.filter, changes.data(), copied);
  at = copied;
  // What the file keeps of a search: the name's first 23 bytes up to a NUL, no cheques.
  const size_t name = strnlen(search.filter.name, 23);
  std::memset(search.filter.name + name, 0, sizeof search.filter.name - name);
  search.filter.price_min.cheque = search.filter.price_max.cheque = 0;
  search.datetime = Take<int64_t>(changes, &at);
  search.count = Take<uint32_t>(changes, &at) % 100000;
  shop->AddNewFilterToHistory(search);
  const uint32_t vnum = Take<uint32_t>(changes, &at), hash = Take<uint32_t>(changes, &at);
  haskshop::TPriceInfo price{};
  price.price = Take<int64_t>(changes, &at);
  price.cheque = Take<int32_t>(changes, &at);
  const uint32_t count = Take<uint16_t>(changes, &at);
  shop->RegisterPriceHistory(vnum, count, hash, price);
  shop->GetPriceHistory(vnum, hash, Take<uint32_t>(changes, &at));
  haskshop::TNotificationInfo info{};
  const size_t notification = std::min(changes.size() - std::min(changes.size(), at), sizeof info);
  if (notification) std::memcpy(&info, changes.data() + at, notification);
  info.id = 0;
  info.seen = 1;
  info.datetime = kNow - static_cast<int64_t>(static_cast<uint32_t>(info.datetime) % 864000);
  // What the file keeps of the texts: up to the first NUL.
  for (char* field : {info.who, info.format}) {
    const size_t length = strnlen(field, 40);
    std::memset(field + length, 0, 40 - length);
  }
  shop->RegisterNotification(info);
  shop->SaveNotifications();

  // What was held, as the files give it back: a count below 2 reads as 1.
  const std::vector<CPythonOskeltShop::TFilterHistoryElement> searches = shop->GetFilterHistoryElements();
  CPythonOskeltShop::PriceHistoryMap byVnum = shop->GetPriceHistoryByVnum(),
                                     byHash = shop->GetPriceHistoryByHash();
  for (auto* map : {&byVnum, &byHash})
    for (auto& entry : *map)
      if (entry.second.count < 2) entry.second.count = 1;
  const std::deque<haskshop::TNotificationInfo> notifications = shop->GetNotifications();
  if (searches.size() > CPythonOskeltShop::kFilterHistoryMax) std::abort();
  delete shop;

  auto* again = new CPythonOskeltShop;
  again->LoadNotifications();
  const auto& reread = again->GetFilterHistoryElements();
  bool same = reread.size() == searches.size() && SamePrices(again->GetPriceHistoryByVnum(), byVnum) &&
              SamePrices(again->GetPriceHistoryByHash(), byHash) &&
              again->GetNotifications().size() == notifications.size();
  for (size_t i = 0; same && i < reread.size(); ++i)
    same = std::memcmp(&reread[i].filter, &searches[i].filter, sizeof searches[i].filter) == 0 &&
           reread[i].datetime == searches[i].datetime && reread[i].count == searches[i].count;
  for (size_t i = 0; same && i < notifications.size(); ++i)
    same = std::memcmp(&again->GetNotifications()[i], &notifications[i], sizeof notifications[i]) == 0;
  delete again;
  if (!same) std::abort();
  return 0;
}
