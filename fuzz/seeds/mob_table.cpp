// Monster tables: each record size as a whole file under the fuzz key, a count of 0 and a remainder,
// and records of each size with their count for the target to wrap.
#include "FuzzSeeds.h"
#include "GameTableFuzz.h"
#include "writers/GameTableWriters.h"

NERIM_FUZZ_SEEDS(mob_table_fuzz) {
  using namespace nerim::test;
  MobTableRecord wolf;
  wolf.vnum = 101;
  wolf.name = "Kurt";
  wolf.localeName = std::string(25, 'K');
  wolf.folder = std::string(65, 'f');
  MobTableRecord stone;
  stone.vnum = 8001;
  stone.type = 2;
  const std::vector<MobImage> mobs = {MakeMobImage(wolf), MakeMobImage(stone)};
  const unsigned int* key = nerim::fuzz::kFuzzMobProtoKey;
  for (uint32_t size : {235u, 255u, 256u, 262u, 263u}) {
    MobTableOptions options;
    options.recordSize = size;
    seeds.Add("file " + std::to_string(size), {nerim::fuzz::kTableFileInput},
              WriteMobTable(mobs, key, options));
    std::vector<uint8_t> records;
    for (const MobImage& mob : mobs) {
      const std::vector<uint8_t> record = EncodeMobRecord(mob, size);
      records.insert(records.end(), record.begin(), record.end());
    }
    seeds.Add("records " + std::to_string(size), {nerim::fuzz::kTableRecordsInput, 2}, records);
  }
  MobTableOptions damaged;
  damaged.count = 0;
  seeds.Add("count 0", {nerim::fuzz::kTableFileInput}, WriteMobTable(mobs, key, damaged));
  damaged = MobTableOptions();
  damaged.extraBlockBytes = 1;
  seeds.Add("a remainder", {nerim::fuzz::kTableFileInput}, WriteMobTable(mobs, key, damaged));
}
