// Runs of characters: states of every function near and far, with the times a server sends and far
// ones; an emotion; affect bytes of invisibility, stealth and a stone's damage; damage numbers with a
// miss; clock jumps; and the calls the player's input makes, between frames.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(character_states_fuzz) {
  // Each op: the character in the top two bits, the kind in the low three.
  const uint8_t kMonster = 1 << 6, kPlayer = 2 << 6, kStone = 3 << 6;
  // The bytes stay in their ops' columns.
  // clang-format off
  seeds.Add("walk_attack_skill",
            std::vector<uint8_t>{0, 0, 0, 0, 0,                                 // on foot, server offset 0
                                 kMonster | 0, 1, 0, 0, 20, 0, 0x9C, 0xFF, 0xFF, 0xFF, 45,  // a move 200 along x
                                 4, 7,                                          // frames
                                 kMonster | 0, 2, 0, 0, 3, 0, 0x9C, 0xFF, 0xFF, 0xFF, 45,   // an attack 30 away
                                 kPlayer | 0, 0x82, 0x13, 0, 0, 0, 0x9C, 0xFF, 0xFF, 0xFF, 0,  // a moving skill
                                 4, 7, 4, 7, kPlayer | 0, 5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 4, 7});
  seeds.Add("affects_and_damage",
            std::vector<uint8_t>{1, 0, 0, 0, 0,
                                 kPlayer | 2, 0x02, 0x00, 0x04, 0x08, 0, 0, 0, 0,  // invisibility, stealth
                                 kStone | 2, 0x24, 0, 0, 0, 0, 0, 0, 0,            // stone bits 2 and 5
                                 kMonster | 3, 0x00, 0x04, 0, 0, 2,                 // 1024 to the target
                                 kMonster | 3, 0, 0, 0, 0, 0x04 | 1,                // a self miss
                                 4, 3, 7, 0x88, 0x13, 4, 3,                         // 5000 ms on
                                 kPlayer | 2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 7});
  seeds.Add("far_times_and_a_flood",
            std::vector<uint8_t>{0, 0, 0, 0, 0,
                                 kMonster | 0, 1, 0, 0, 1, 1, 0, 0, 0, 0x80, 0,     // 2^31 ms ahead
                                 kMonster | 0, 1, 0, 0, 1, 1, 0, 0, 0, 0x7F, 0,     // far behind
                                 5, 0xFF, 0xFF, 0xFF, 0x7F, 4, 7,                   // the clock jumps
                                 kMonster | 0, 1, 0, 0, 1, 1, 0x10, 0, 0, 0, 0,
                                 kMonster | 0, 1, 0, 0, 1, 1, 0x10, 0, 0, 0, 0, 4, 7});
  seeds.Add("input_calls",
            std::vector<uint8_t>{1, 0, 0, 0, 0,
                                 6, 0, 45, 4, 7, 6, 9, 4, 3, 6, 1, 45, 4, 7,        // walk, check, attack
                                 kPlayer | 6, 6, 0, 4, 7, 4, 7,                     // an emotion with the main
                                 kMonster | 6, 2, 4, 7, kMonster | 6, 3, 4, 7,      // death and revival
                                 kPlayer | 6, 5, 3, 6, 7, 6, 8, 9, kPlayer | 6, 4, 4, 7});
  // clang-format on
}
