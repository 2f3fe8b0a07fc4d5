// Seeds of mark_server_fuzz (first byte: mark download, symbol download, mark upload, symbol upload;
// second: the piece size): whole conversations of each, pings between packets, damaged blocks, sizes
// that lie and an unknown header.
#include "FuzzSeeds.h"
#include "NetMarkPackets.h"
#include "writers/GuildMarkWriters.h"

// Joins server packets into conversations behind two leading bytes. The downloads open with the
// shared handshake and phase 2, while the upload seeds spell out their own openings to place pings
// and phases differently. The same atlas blocks serve the good and the damaged mark seeds.
NERIM_FUZZ_SEEDS(mark_server_fuzz) {
  namespace marks = nerim::test::marks;
  namespace mark = nerim::test::net::mark;
  using nerim::fuzz::Join;
  const nerim::test::RgbaImage atlas = marks::MarkAtlas({5, 131});
  std::vector<mark::Block> blocks;
  // The third member, the stated size, stays empty here; the seed with the lying size fills it
  // with the real size plus 9.
  for (int b : {0, 1, 4}) blocks.push_back({uint8_t(b), marks::AtlasBlock(atlas, b).compressed, {}});
  const auto start = Join({mark::Handshake(), mark::Phase(2)});
  const auto index = mark::Index({{10, 5}, {11, 1283}});

  seeds.Add("marks", {0, 0}, Join({start, index, mark::Blocks(0, blocks), mark::Blocks(1, {})}));
  seeds.Add("marks in pieces", {0, 1},
            Join({mark::Ping(), start, mark::Ping(), index, mark::Blocks(0, blocks)}));
  // The first byte 4 heads a mark conversation as 0 does, and 5 below heads a symbol one as 1
  // does.
  seeds.Add("phase 1 first", {4, 0},
            Join({mark::Handshake(), mark::Phase(1), mark::Phase(2), index, {0x65}}));
  // Works on a copy, because the seeds after this one still need the good blocks. Two blocks get
  // bad data, and the third keeps good data under index 80.
  std::vector<mark::Block> damaged = blocks;
  damaged[0].data = marks::ShortBlock();
  damaged[1].data = std::vector<uint8_t>(13124, 0x11);
  damaged[2].index = 80;
  seeds.Add("damaged blocks", {0, 2}, Join({start, index, mark::Blocks(0, damaged)}));
  seeds.Add(
      "a block size that lies", {0, 0},
      Join({start, index, mark::Blocks(0, {{0, blocks[0].data, uint32_t(blocks[0].data.size() + 9)}})}));
  seeds.Add("a packet size that lies", {0, 0}, Join({start, index, mark::Blocks(0, blocks, 20)}));
  seeds.Add("image 7", {0, 0}, Join({start, index, mark::Blocks(7, blocks)}));
  seeds.Add("an index that lies", {0, 0}, Join({start, mark::Index({{10, 5}}, 7, 3)}));
  seeds.Add("unknown header", {0, 0}, Join({start, {0x99}}));

  const std::vector<uint8_t> symbol = nerim::test::WriteJpeg(nerim::test::SolidImage(64, 128, 0xFF306090));
  seeds.Add(
      "symbols", {1, 0},
      Join({start, mark::Symbol(5, symbol), mark::Ping(), mark::Symbol(6, {1, 2, 3}), mark::Symbol(7, {})}));
  seeds.Add("a symbol that lies", {5, 0}, Join({start, mark::Symbol(5, symbol, 3)}));

  seeds.Add("mark upload", {2, 0}, Join({mark::Ping(), mark::Handshake(), mark::Phase(1), mark::Phase(2)}));
  seeds.Add("symbol upload", {3, 0}, Join({mark::Handshake(), mark::Ping(), mark::Phase(2), {0x42}}));
}
