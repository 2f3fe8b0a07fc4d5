// Inputs for insult_filter_fuzz: a list (u16 size, its bytes), a length (u16) and a text; lists with
// every line break, blank-tailed and empty lines and EUC-KR words.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "writers/ChatWriters.h"

namespace {

std::vector<uint8_t> InsultInput(const std::string& list, unsigned length, const std::string& text) {
  std::vector<uint8_t> out = {uint8_t(list.size()), uint8_t(list.size() >> 8)};
  out.insert(out.end(), list.begin(), list.end());
  out.push_back(uint8_t(length));
  out.push_back(uint8_t(length >> 8));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace

NERIM_FUZZ_SEEDS(insult_filter_fuzz) {
  using nerim::test::InsultListText;
  using nerim::test::kEucKrWordA;
  using nerim::test::kEucKrWordB;
  seeds.Add("words", InsultInput(InsultListText({"ab", "abcdefg", "bad"}), 12, "xABCDEFG bad"));
  seeds.Add("short length", InsultInput(InsultListText({"bad"}, "\n"), 4, "so bad"));
  seeds.Add("euc-kr", InsultInput(InsultListText({kEucKrWordA, "one ", "", kEucKrWordB}, "\r"), 14,
                                  "hi " + kEucKrWordA + "one " + kEucKrWordB));
  seeds.Add("trail byte", InsultInput(InsultListText({"\xE5\xBC", "a"}), 6, kEucKrWordA + "\xB0" "a"));
}
