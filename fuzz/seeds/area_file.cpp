// Area files for area_file_fuzz: "AreaData.txt" and "AreaAmbienceData.txt" from the writer, joined
// by a zero byte, with records of every property kind the target registers (identifiers 1 to 9),
// rotations in both forms, height biases and portal numbers, records as blocks and as lines, and
// files with a count past their records or without a count.
#include "FuzzSeeds.h"
#include "writers/WorldFileWriters.h"

namespace {

namespace w = nerim::test::world;

std::vector<uint8_t> Join(const w::AreaFile& objects, const w::AreaFile& sounds) {
  const std::string text = w::WriteAreaFile(objects) + std::string(1, '\0') + w::WriteAreaFile(sounds);
  return std::vector<uint8_t>(text.begin(), text.end());
}

w::AreaObject Placed(uint32_t crc, float x, std::vector<int> portals = {}) {
  w::AreaObject object;
  object.x = x;
  object.y = -x / 2;
  object.z = 100;
  object.crc = crc;
  object.yaw = int(x) % 360;
  object.heightBias = 5;
  object.portals = std::move(portals);
  return object;
}

w::AreaAmbience Sound(uint32_t crc, uint32_t range, std::optional<float> fraction) {
  w::AreaAmbience sound;
  sound.crc = crc;
  sound.range = range;
  sound.maxVolumeAreaPercentage = fraction;
  return sound;
}

}  // namespace

NERIM_FUZZ_SEEDS(area_file_fuzz) {
  const w::AreaFile objects = w::AreaDataOf({Placed(3, 10, {1, 2}), Placed(2, 20, {0, 1}), Placed(1, 30),
                                             Placed(7, 40, {255}), Placed(9, 50), Placed(42, 60)});
  const w::AreaFile sounds =
      w::AreaAmbienceDataOf({Sound(4, 100, 0.5f), Sound(5, 200, std::nullopt), Sound(6, 50, 0.0f),
                             Sound(8, 100, std::nullopt), Sound(4, 0, std::nullopt)});
  seeds.Add("every kind", Join(objects, sounds));

  w::AreaFile lines = objects;
  lines.blocks = false;
  w::AreaFile soundLines = sounds;
  soundLines.blocks = false;
  seeds.Add("records as lines", Join(lines, soundLines));

  w::AreaFile roll = w::AreaDataOf({Placed(3, 10)});
  roll.records[0][4] = "90";
  roll.objectCount = "7";
  seeds.Add("a roll alone and a count past the records", Join(roll, w::AreaAmbienceDataOf({})));

  w::AreaFile short_ = w::AreaDataOf({Placed(3, 10)});
  short_.records[0].resize(3);
  w::AreaFile noCount = sounds;
  noCount.countKey = false;
  seeds.Add("a short record and no count", Join(short_, noCount));
}
