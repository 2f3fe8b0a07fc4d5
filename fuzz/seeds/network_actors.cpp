// Runs of announced actors: the main actor and neighbours near and far with moves, updates, snaps,
// owners, removals and frames; the main actor announced anew on a horse and on foot; positions at the
// ends of 32 bits.
#include "FuzzSeeds.h"

namespace network_actors_seeds {

// An announcement: VID byte (v - 1), race index, type, state, speeds, rotation, armour, weapon, guild,
// eight affect bytes, and a position near the middle (dx, dy as 16-bit offsets).
void Announce(std::vector<uint8_t>& bytes, uint8_t vid, uint8_t race, uint8_t type, int16_t dx, int16_t dy) {
  const uint8_t record[] = {0, uint8_t(vid - 1), race, type, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0,
                            0, 0,              0,    0,    0, 0,   0,   0};
  bytes.insert(bytes.end(), record, record + sizeof record);
  bytes.push_back(0);
  bytes.push_back(uint8_t(dx));
  bytes.push_back(uint8_t(uint16_t(dx) >> 8));
  bytes.push_back(0);
  bytes.push_back(uint8_t(dy));
  bytes.push_back(uint8_t(uint16_t(dy) >> 8));
}

void Move(std::vector<uint8_t>& bytes, uint8_t vid, int16_t dx, int16_t dy, uint16_t duration) {
  const uint8_t head[] = {2, uint8_t(vid - 1), 1, 0, 0};
  bytes.insert(bytes.end(), head, head + sizeof head);
  bytes.push_back(0);
  bytes.push_back(uint8_t(dx));
  bytes.push_back(uint8_t(uint16_t(dx) >> 8));
  bytes.push_back(0);
  bytes.push_back(uint8_t(dy));
  bytes.push_back(uint8_t(uint16_t(dy) >> 8));
  const uint8_t tail[] = {0, 0, 0, 0, 0, uint8_t(duration), uint8_t(duration >> 8)};
  bytes.insert(bytes.end(), tail, tail + sizeof tail);
}

void Frames(std::vector<uint8_t>& bytes, uint8_t count) {
  bytes.push_back(6);
  bytes.push_back(uint8_t(count - 1));
}

}  // namespace network_actors_seeds

NERIM_FUZZ_SEEDS(network_actors_fuzz) {
  using namespace network_actors_seeds;
  {
    std::vector<uint8_t> run;
    Announce(run, 1, 0, 6, 0, 0);        // the main actor, a player
    Announce(run, 2, 3, 0, 300, 0);      // a monster beside it
    Announce(run, 3, 3, 0, 30000, 0);    // one far away
    Announce(run, 4, 6, 14, 0, -30000);  // a wall far away
    Frames(run, 4);
    Move(run, 2, 600, 0, 1000);
    Move(run, 3, 5000, 0, 1000);
    Frames(run, 8);
    run.insert(run.end(), {7, 0xF4, 0x01});  // 500 ms on
    Frames(run, 8);
    run.insert(run.end(), {3, 2, 0, 0x10, 0, 0, 0x10, 0});  // a snap of VID 3
    run.insert(run.end(), {4, 0, 1});                       // VID 2 owns VID 2
    run.insert(run.end(), {5, 1});                          // VID 2 goes
    Frames(run, 8);
    seeds.Add("neighbours", run);
  }
  {
    std::vector<uint8_t> run;
    Announce(run, 1, 0, 6, 0, 0);
    Announce(run, 5, 9, 1, 100, 100);  // a pet
    Announce(run, 6, 8, 0, -200, 0);   // a door
    Frames(run, 2);
    Announce(run, 1, 0x10, 6, 50, 0);  // the main actor on a horse
    Frames(run, 2);
    Announce(run, 1, 0x10, 6, 50, 0);  // again: only the mount
    Announce(run, 1, 0, 6, 0, 0);      // on foot
    run.insert(run.end(), {1, 1, 0x10, 0, 0, 0, 0, 3, 100, 100, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Frames(run, 4);
    run.insert(run.end(), {5, 0});  // the main actor goes
    Frames(run, 4);
    seeds.Add("main_anew", run);
  }
  seeds.Add("extremes", std::vector<uint8_t>{0, 0,    0,    6,    0,    0, 0,    0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0,    0,    0,    0,    0, 0,    0x80, 0xFF, 0xFF, 0xFF, 0x7F,
                                             0x80, 0, 0, 0, 0x80, 2, 0xF0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0x80,
                                             0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF,
                                             0xFF, 0xFF, 6, 7, 7, 0xFF, 0xFF, 6, 7});
}
