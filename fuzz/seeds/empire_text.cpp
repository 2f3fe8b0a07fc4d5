// Chat texts for each empire: letters, two-byte characters in and out of the converted block, a
// lead byte at the end.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(empire_text_fuzz) {
  for (uint8_t empire = 0; empire < 5; ++empire) {
    seeds.Add("letters " + std::to_string(empire), {empire}, {'H', 'e', 'l', 'l', 'o', ' ', 'W', '!'});
  }
  seeds.Add("two-byte characters", {2}, {0xB0, 0xA1, 0xC8, 0xFE, 0xA1, 0xA1, 'z', 0xB0});
  seeds.Add("a lead byte before a NUL", {1}, {'a', 0xB0, 0, 'b'});
}
