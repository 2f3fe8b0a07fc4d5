// Runs of actors: the body writers' race file and a motion file (a wait with a loop section, an attack
// with hit windows and events of every kind) behind their lengths, then calls of every kind, a mounted
// run, a knock-down and a fight among them.
#include "FuzzSeeds.h"
#include "writers/ActorBodyWriters.h"
#include "writers/RaceFileWriters.h"

namespace actor_fuzz_seeds {

std::vector<uint8_t> Framed(const std::vector<uint8_t>& text) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(text.size() & 0xFF),
                              static_cast<uint8_t>(text.size() >> 8)};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

}  // namespace actor_fuzz_seeds

NERIM_FUZZ_SEEDS(actor_fuzz) {
  using namespace nerim::test;
  const ActorRace race = MakeActorRace("d:/tolv work/actor/fuzz/");
  const std::vector<uint8_t> raceFile = actor_fuzz_seeds::Framed(race.files.at(race.raceFile));
  const std::vector<uint8_t> loop = actor_fuzz_seeds::Framed(nerim::fuzz::Bytes(MotionFileText(
      {{"MotionFileName", "\"d:/tolv work/actor/fuzz/wait.gr2\""}}, GroupText("LoopData", LoopDataKeys()))));
  const std::vector<uint8_t> attack = actor_fuzz_seeds::Framed(nerim::fuzz::Bytes(
      MotionFileText({{"MotionFileName", "\"d:/tolv work/actor/fuzz/run.gr2\""}},
                     AttackingDataGroup({{"MotionType", "1"}}, 2) +
                         MotionEventDataGroup(
                             {EventGroup(0, 5, "0.1"), EventGroup(1, 4, "0.2"), EventGroup(2, 8, "0.3")}))));
  // Each call is an operation byte (bit 0 the actor, the rest the call) and its arguments.
  const std::vector<uint8_t> walkTurnPush = {1,       25,                    // motion index and percentage
                                             9 << 1,  10 << 1, 0,            // run, run mode
                                             12 << 1, 3,       12,           // turn to 90 over 0.3 s
                                             16 << 1, 0x13,    0,     0, 0,  // push 151 units
                                             4 << 1,  13,      2,     0, 1,  // the fuzzed motion once
                                             19 << 1, 20 << 1, 9 << 1};
  const std::vector<uint8_t> riding = {
      3, 0,       18 << 1, 0, 9 << 1,  12 << 1, 4,       2, 25 << 1, (18 << 1) | 1, 0, 18 << 1,
      1, 23 << 1, 0,       1, 11 << 1, 0,       11 << 1, 1, 28 << 1, 29 << 1,       0, 14};
  // An attack with three hit windows, a combo window and an event of every kind; the two actors face each
  // other at 150 units, aim at each other and strike in turn.
  const std::vector<uint8_t> battle = actor_fuzz_seeds::Framed(nerim::fuzz::Bytes(MotionFileText(
      {{"MotionFileName", "\"d:/tolv work/actor/fuzz/run.gr2\""}},
      GroupText("ComboInputData", ComboInputKeys()) + AttackingDataGroup({{"MotionType", "1"}}, 3) +
          MotionEventDataGroup({EventGroup(0, 1, "0.05"), EventGroup(1, 2, "0.1"), EventGroup(2, 4, "0.15"),
                                EventGroup(3, 5, "0.2"), EventGroup(4, 6, "0.25"), EventGroup(5, 7, "0.3"),
                                EventGroup(6, 8, "0.35"), EventGroup(7, 9, "0.4"),
                                EventGroup(8, 10, "0.45")}))));
  // clang-format off
  const std::vector<uint8_t> strikes = {
      13, 0,                                  // the fuzzed motion is the normal attack
      26 << 1, 0, 0, 0, 0,                    // the first at the origin
      (26 << 1) | 1, 0, 0, 0xED, 0xFF,        // the second 150 units along -y
      39 << 1, 0, (39 << 1) | 1, 0,           // each aims at the other
      40 << 1, 1, 41 << 1, 1, 1,              // a hit effect; the second owned by the first
      33 << 1, 13, 0, 0,                      // the first strikes
      (4 << 1) | 1, 13, 13, 5, 1,             // the second strikes back as a skill
      32 << 1, 2, 31 << 1, 5, 38 << 1,        // inputs and a test of the first's attack
      43 << 1, 1, 0, 2, 0, 45 << 1,           // the fishing float; turning to the target
      36 << 1, 4, 37 << 1, 12, 42 << 1, 1,    // faster, farther, resisting
      44 << 1, 1, 9, 46 << 1, 1, 13, 1, 1,    // an unknown weapon; an added colour
      21 << 1, 1, 33 << 1, 13, 0, 0,          // stunned, struck again
  };
  // clang-format on
  seeds.Add("battle", nerim::fuzz::Join({raceFile, battle, strikes}));
  seeds.Add("walk, turn and push", nerim::fuzz::Join({raceFile, loop, walkTurnPush}));
  seeds.Add("riding", nerim::fuzz::Join({raceFile, attack, riding}));
  seeds.Add("no race file", nerim::fuzz::Join({std::vector<uint8_t>{0, 0}, attack, walkTurnPush}));
}
