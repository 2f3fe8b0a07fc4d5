// Channel-status answers: two channels whole and a byte at a time, a count beyond the buffer, a
// negative one, a foreign byte first.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(channel_state_fuzz) {
  const std::vector<uint8_t> answer = {210, 2, 0, 0, 0, 0xCA, 0x32, 3, 0xC9, 0x32, 1};
  seeds.Add("two channels whole", {63}, answer);
  seeds.Add("two channels a byte at a time", {0}, answer);
  seeds.Add("a count beyond the buffer", {63}, {210, 0x54, 0x01, 0, 0, 1, 2, 3});
  seeds.Add("a negative count", {63}, {210, 0xFF, 0xFF, 0xFF, 0xFF});
  seeds.Add("a foreign byte first", {2}, {0x55, 210, 1, 0, 0, 0, 0xCA, 0x32, 1});
}
