// Seeds of shop_history_fuzz: the add-on's four files with entries of every member kind (a negative
// key, a string count, future and expired dates, a who of 44 bytes) and broken ones, then the bytes
// of the changes; the parts separated by NUL bytes.
#include <string>

#include "FuzzSeeds.h"

namespace {

std::string HistoryFuzzParts(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (&part != parts.begin()) out += '\0';
    out += part;
  }
  return out;
}

}  // namespace

NERIM_FUZZ_SEEDS(shop_history_fuzz) {
  const std::string search =
      "[{\"count\":3,\"datetime\":1234,\"item_name\":\"sword\",\"type\":7,\"subtype\":250,\"level_start\":10,"
      "\"level_end\":99,\"price_start\":5,\"price_end\":5000000000,\"alchemy\":1,\"sash\":2,\"attrtype0\":9,"
      "\"attrvalue0\":-300},{\"count\":\"7\"}]";
  const std::string prices =
      "[{\"key\":-1294967296,\"expiration\":1800000000,\"price\":5,\"count\":4,\"cheque\":1},"
      "{\"key\":19,\"expiration\":1,\"price\":1},{\"key\":20,\"expiration\":1800000000,\"count\":0}]";
  const std::string notifications =
      "[{\"type\":3,\"who\":\"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww\",\"what\":-1,\"format\":\"f\","
      "\"datetime\":1699136000},{\"type\":1,\"datetime\":1},{\"type\":2,\"datetime\":1800000000}]";
  seeds.Add("every file", HistoryFuzzParts({search, prices, prices, notifications, std::string(200, 'A')}));
  seeds.Add("broken files", HistoryFuzzParts({"{}", "", "[{\"key\":", "[1, 2]", ""}));
}
