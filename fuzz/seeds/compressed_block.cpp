// Compressed blocks from the test writer, plain and under the key the target tries.
#include "FuzzSeeds.h"
#include "writers/CompressedBlockWriter.h"

using nerim::test::WriteCompressedBlock;

NERIM_FUZZ_SEEDS(compressed_block_fuzz) {
  // Must stay equal to the key the target tries, or the encrypted seeds stop matching it.
  const unsigned int kKey[4] = {0x1A2B3C4D, 0x5E6F7081, 0x92A3B4C5, 0xD6E7F809};
  std::string table;
  // Sixty similar lines, up to "mob 59 hp 767", give the compressor repeats to find.
  for (int i = 0; i < 60; ++i) table += "mob " + std::to_string(i) + " hp " + std::to_string(i * 13) + "\n";
  const std::vector<uint8_t> data = nerim::fuzz::Bytes(table);
  // Four different letters leave nothing to repeat.
  const std::vector<uint8_t> tiny = nerim::fuzz::Bytes("qcoz");

  seeds.Add("plain", WriteCompressedBlock(data));
  seeds.Add("encrypted", WriteCompressedBlock(data, kKey));
  seeds.Add("tiny plain", WriteCompressedBlock(tiny));
  seeds.Add("tiny encrypted", WriteCompressedBlock(tiny, kKey));
  // A null pointer goes with length 0, so there is no data to read.
  seeds.Add("empty", WriteCompressedBlock(nullptr, 0));
}
