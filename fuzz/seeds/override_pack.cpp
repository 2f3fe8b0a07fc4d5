// Override packs from the test writer: raw and zlib entries, an empty entry, and the damage the index
// walk and the reads must survive.
#include "FuzzSeeds.h"
#include "writers/OverridePackWriter.h"

using nerim::fuzz::Bytes;
using nerim::test::OverridePackEntry;
using nerim::test::OverridePackOptions;
using nerim::test::WriteOverridePack;

NERIM_FUZZ_SEEDS(override_pack_fuzz) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "item " + std::to_string(i) + " sword\n";
  const std::vector<OverridePackEntry> entries = {
      {"data/item.txt", text, true}, {"ui/button.tga", "raw bytes"}, {"empty.txt", ""}};

  seeds.Add("entries", Bytes(WriteOverridePack(entries)));
  seeds.Add("no entries", Bytes(WriteOverridePack({})));

  OverridePackOptions cut;
  cut.cutIndexBytes = 6;
  seeds.Add("truncated index", Bytes(WriteOverridePack(entries, cut)));

  OverridePackEntry shortStream("data/short.txt", text, true);
  shortStream.uncompressedSize = static_cast<uint32_t>(text.size() + 1);
  OverridePackEntry outside("data/outside.txt", "x");
  outside.dataOffset = 1u << 20;
  seeds.Add("bad entries", Bytes(WriteOverridePack({shortStream, outside})));
}
