// Plov archives from the test writer: the names the target asks for, raw and LZ4 entries, an empty
// archive, and the damage the loader and the reader must refuse.
#include "FuzzSeeds.h"
#include "writers/PlovArchiveWriter.h"

using nerim::fuzz::Bytes;
using nerim::test::PlovArchiveWriter;
using nerim::test::PlovEntry;
using nerim::test::PlovStorage;

NERIM_FUZZ_SEEDS(plov_archive_fuzz) {
  std::string table;
  for (int i = 0; i < 24; ++i)
    table += "row " + std::to_string(i) + "\tgoblin\t" + std::to_string(i * 7) + "\n";

  seeds.Add("empty", PlovArchiveWriter().Build());
  seeds.Add("named entries", PlovArchiveWriter()
                                 .Add("a", Bytes("alpha"))
                                 .Add("b", Bytes(table), PlovStorage::kLz4)
                                 .Add("data/x.txt", Bytes("x 1\ny 2\n"))
                                 .Build());
  seeds.Add("one lz4 entry",
            PlovArchiveWriter().Add("DATA\\X.TXT", Bytes(table + table), PlovStorage::kLz4).Build());

  PlovEntry badChecksum{"a", Bytes("checked"), PlovStorage::kRaw};
  badChecksum.checksumXor = 1;
  PlovEntry shortBlock{"b", Bytes(table), PlovStorage::kLz4};
  shortBlock.uncompressedSizeDelta = 1;
  seeds.Add("damaged entries", PlovArchiveWriter().Add(badChecksum).Add(shortBlock).Build());

  PlovEntry gap{"data/x.txt", Bytes("after a gap"), PlovStorage::kRaw};
  gap.gapBefore = 7;
  seeds.Add("gap and trailing bytes", PlovArchiveWriter().Add(gap).SetTrailingBytes(5).Build());
}
