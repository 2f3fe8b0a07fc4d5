// Item hyperlinks for chat_hyperlink_fuzz: the fields of a known item with pairs, capitals and long
// hexadecimal fields, values atoi reads, an unknown item, and a link whose pairs pass 255 characters.
#include <string>

#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(chat_hyperlink_fuzz) {
  seeds.Add("nine fields", std::string("item:a:1:0:0:0:0:0:0"));
  seeds.Add("pairs", std::string("item:14:FF:0:0:0:0:0:0:1:-30:2:12ab:3"));
  seeds.Add("long fields", std::string("item:a:123456789abcdef:g:::0:0:0:0:1: 42"));
  seeds.Add("unknown item", std::string("item:63:0:0:0:0:0:0:0"));
  std::string longLink = "item:a:0:0:0:0:0:0:0";
  for (int i = 0; i < 30; ++i) longLink += ":1:-1000000000";
  seeds.Add("past 255", longLink);
}
