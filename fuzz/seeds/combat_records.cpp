// Combat, target, projectile and effect records, in the selector order of the target's list.
#include "FuzzSeeds.h"
#include "NetGamePackets.h"
#include "NetRecordSeeds.h"

namespace packet = nerim::test::net::packet;
using nerim::fuzz::RecordSeed;

NERIM_FUZZ_SEEDS(combat_records_fuzz) {
  // Selectors: 0 dead, 1 point change, 2 PVP, 3 duel, 4 target, 5 damage, 6 projectile, 7 projectile
  // target, 8 added projectile target, 9 affect added, 10 affect removed, 11 dig, 12 drop list,
  // 13 special effect, 14 effect file.
  seeds.Add("every record",
            RecordSeed(3,
                       {{0, packet::Dead(1)},
                        {1, packet::PointChange(1, 11, 500, 9000)},
                        {2, packet::PVP(1, 2, 1)},
                        {3, packet::DuelStart({2, 3}, 1)},
                        {4, packet::Target(2, 0, 0, 0, 50, 1, 2)},
                        {5, packet::DamageInfo(2, 1, 30)},
                        {6, packet::CreateFly(1, 1, 2)},
                        {7, packet::FlyTargeting(71, 1, 0, 5, 6)},
                        {8, packet::FlyTargeting(69, 9, 2, 5, 6)},
                        {9, packet::AffectAdd(832, 128, 1, 0, 60, 0)},
                        {10, packet::AffectRemove(832, 3)},
                        {11, packet::DigMotion(1, 2, 3)},
                        {12, packet::TargetInfo(101, {{11, 1}, {12, 2}}, 3)},
                        {13, packet::SpecialEffect(36, 1)},
                        {14, packet::SpecificEffect(2, "d:/tolv work/effect/yellow_tigerman_24_1.mse")}},
                       {false, false, false, true, false, false, false, false, false, false, false, false,
                        true, false, false}));
  seeds.Add("no main character, short lists", RecordSeed(0,
                                                         {{3, packet::DuelStart({})},
                                                          {12, {140, 11, 0}},
                                                          {12, packet::TargetInfo(7, {})},
                                                          {14, packet::SpecificEffect(1, "../../x")}},
                                                         {true, true, true, false}));
}
