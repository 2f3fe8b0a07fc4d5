// Chat text with colour, hyperlink and escape tags under the ordinary and the Arabic code page (the
// first byte picks the code page and the shaping capacity; bytes 0x80 and above stand for Arabic).
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(text_tag_fuzz) {
  seeds.Add("colours", std::string("\x40") + "x|cFFFF0000abc|ry|cff00ff00|r||");
  seeds.Add("hyperlink", std::string("\x40") + "|cffffc700|Hitem:19:0:0|h[Long Sword]|h|r and more");
  seeds.Add("arabic", std::string("\x41") + "\x87\x88\x89 \x8a\x8b |cFF00FF00\x90\x91|r\xa4\xa5");
  seeds.Add("arabic hyperlink", std::string("\x7f") + "\x87\x88 |Hitem:1|h[\x90\x91]|h|r \x92");
  seeds.Add("cut tags", std::string("\x02") + "|cFF|H|h|");
}
