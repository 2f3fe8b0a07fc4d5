// Converted tree files: the writer's bytes against the layout tables, every refusal of the loader
// with its message, what loads (unknown, reordered and repeated chunks, absent names), and loading
// from disk.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TreeTestSupport.h"

namespace nerim::test::speedtree {
namespace {

using spt::Tag;

// Overwrites four bytes in place and never grows the vector, so offset + 4 must not pass its size.
// memcpy keeps unaligned offsets legal; the value lands in host byte order, which matches these
// little-endian layouts on a little-endian machine.
void PatchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// The part of the layout test: three vertices with coordinates, colours and wind matrix indices, one
// level of an odd strip and an even one, one trailing block of two bytes.
spt::Indexed SmallPart() {
  // The sizes are picked to exercise padding both ways: three indices take 6 bytes and need two
  // more to reach a multiple of 4, while two indices take 4 and need none. The three-byte matrix
  // index list and the two-byte block need padding too.
  spt::Indexed part;
  part.coords = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  part.colors = {0x11223344u, 0x55667788u, 0x99AABBCCu};
  part.windMatrixIndices = {7, 8, 9};
  part.levels = {{{0, 1, 2}, {2, 1}}};
  part.blocks = {{0xAB, 0xCD}};
  return part;
}

TEST(TreeFileWriterTest, BranchChunkHasTheLayoutsBytes) {
  const spt::Chunk chunk = spt::MakeChunk(Tag("BRCH"), spt::IndexedData(SmallPart()));
  const std::vector<uint8_t> expected = {
      0x03, 0x00, 0x00, 0x00,  // 0: vertex count 3
      0x41, 0x01, 0x00, 0x00,  // 4: flags: coordinates, colours, matrix indices
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // 8: (0, 0, 0)
      0x00, 0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0,     // 20: (1, 0, 0)
      0,    0,    0,    0,    0x00, 0x00, 0x80, 0x3F, 0,    0,    0,    0,     // 32: (0, 1, 0)
      0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA, 0x99,  // 44: colours
      0x07, 0x08, 0x09, 0x00,                          // 56: byte list of 3, padded to 4
      0x01, 0x00, 0x00, 0x00,                          // 60: one level
      0x02, 0x00, 0x00, 0x00,                          // 64: two strips
      0x03, 0x00, 0x00, 0x00,                          // 68: three indices
      0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,  // 72: 0, 1, 2 and two bytes of padding
      0x02, 0x00, 0x00, 0x00,                          // 80: two indices
      0x02, 0x00, 0x01, 0x00,                          // 84: 2, 1 (no padding)
      0x01, 0x00, 0x00, 0x00,                          // 88: one block
      0x02, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x00,  // 92: its length and bytes, padded
  };
  EXPECT_EQ(chunk.data, expected);
  // The last block starts at 92 with a 4-byte length, 2 bytes of data and 2 of padding, so the
  // chunk's size is 100 and counts the padding inside it.
  EXPECT_EQ(chunk.size, 100u);

  // The file: magic, version 1, the chunk count, then each chunk at a multiple of 4.
  const std::vector<uint8_t> file = spt::WriteChunks({spt::RawChunk(Tag("XTRA"), {1, 2, 3, 4, 5}), chunk});
  // The 16-byte file header is followed by the first chunk's tag and size. That size stays 5, the
  // unpadded length, although the data takes 8 bytes in the file.
  const std::vector<uint8_t> header = {'Z', 'I', 'B', 'R', 'S', 'P', 'T', 0x1A, 1, 0, 0, 0,
                                       2,   0,   0,   0,   'X', 'T', 'R', 'A',  5, 0, 0, 0};
  // 16 bytes of file header, 8 of chunk header and 5 data bytes padded to 8 make 32; the second
  // chunk adds its own 8-byte header and 100 bytes of data.
  ASSERT_EQ(file.size(), 32u + 8u + 100u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 24), header);
  // The five data bytes of the first chunk fill 24 to 28, so 29 to 31 are padding and the second
  // tag starts at 32. Its size, 100, follows at 36.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 29, file.begin() + 40),
            (std::vector<uint8_t>{0, 0, 0, 'B', 'R', 'C', 'H', 100, 0, 0, 0}));
}

// The fields get distinct numbers in ascending order, so two swapped fields or a shifted offset
// show up as a wrong value and not as a lucky match.
TEST(TreeFileWriterTest, HeadChunkPutsEachFieldAtItsOffset) {
  spt::Tree tree;
  spt::Header& h = tree.header;
  h.branchLevels = 3;
  h.frondLevels = 4;
  h.leafLevels = 5;
  h.leafLevelMode = 6;
  h.flags = 7;
  h.boundingBox = {8, 9, 10, 11, 12, 13};
  h.treeSize = 14;
  h.sizeVariance = 15;
  h.lightingMethods = {16, 17, 18, 19};
  h.windMethods = {20, 21, 22};
  h.leafRocking = 23;
  h.unused80 = 24;
  h.lodNear = 25;
  h.lodFar = 26;
  h.windStrength = 27;
  h.rockingAmplitude = 28;
  h.rockingFrequency = 29;
  h.materials[0][0] = 30;
  h.materials[1][0] = 31;
  // The last float of the last material is set as well as the first of each, which pins the length
  // of a material: 13 floats are 52 bytes, so the three start at 104, 156 and 208, and element 12
  // of the third sits at 208 + 48 = 256.
  h.materials[2][12] = 32;
  h.fadeWidth = 33;
  h.fadeSharpness = 34;
  h.fadeExponent = 35;
  h.sizeFactors = {36};
  const std::vector<uint8_t> data = spt::MakeChunk(Tag("HEAD"), spt::HeadData(tree)).data;
  // The fixed fields end at 336; the size factor count takes 4 bytes there and the single factor 4
  // more, giving 344. Without factors the chunk is 340 bytes.
  ASSERT_EQ(data.size(), 344u);
  // The shift binds tighter than the bitwise or, so the low byte comes first and the high byte is
  // moved up by 8. The result is an int, which is why it is compared with plain signed numbers.
  auto u16 = [&](size_t at) { return data[at] | data[at + 1] << 8; };
  auto u32 = [&](size_t at) {
    uint32_t value;
    std::memcpy(&value, &data[at], 4);
    return value;
  };
  auto f32 = [&](size_t at) {
    float value;
    std::memcpy(&value, &data[at], 4);
    return value;
  };
  EXPECT_EQ(u16(0), 3);
  EXPECT_EQ(u16(2), 4);
  EXPECT_EQ(u16(4), 5);
  EXPECT_EQ(u16(6), 6);
  EXPECT_EQ(u32(8), 7u);
  // The bounding box is six consecutive floats from 12 to 35, holding 8 to 13.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f32(12 + 4 * i), 8 + i);
  EXPECT_EQ(f32(36), 14);
  EXPECT_EQ(f32(40), 15);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(u32(48 + 4 * i), 16u + i);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(u32(64 + 4 * i), 20u + i);
  EXPECT_EQ(u32(76), 23u);
  // Six separately named fields lie side by side here, from unused80 at 80 with 24 to
  // rockingFrequency at 100 with 29, so one loop covers them.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f32(80 + 4 * i), 24 + i);
  EXPECT_EQ(f32(104), 30);
  EXPECT_EQ(f32(156), 31);
  EXPECT_EQ(f32(208 + 48), 32);
  EXPECT_EQ(f32(260), 33);
  EXPECT_EQ(f32(264), 34);
  EXPECT_EQ(f32(268), 35);
  // The factor count is derived from the vector's length; the factors themselves follow it
  // directly.
  EXPECT_EQ(u32(336), 1u);
  EXPECT_EQ(f32(340), 36);
}

TEST(TreeFileWriterTest, TextsChunkWritesLengthsAndTheAbsentMark) {
  spt::Texts texts;
  texts.branch = "ab";
  // An absent name and an empty one must stay distinguishable in the file: absent is written as
  // the length 0xFFFF with no characters, empty as the length 0.
  texts.composite = std::nullopt;
  texts.selfShadow = "";
  texts.leaf = {"x", std::nullopt};
  const spt::Chunk chunk = spt::MakeChunk(Tag("TEXS"), spt::TextsData(texts));
  const std::vector<uint8_t> expected = {
      0x02, 0x00, 'a', 'b',  // branch name
      0xFF, 0xFF,            // composite map absent
      0x00, 0x00,            // self-shadow map present and empty
      0xFF, 0xFF,            // fourth name absent
      0x02, 0x00,            // two leaf names
      0x01, 0x00, 'x',       // "x"
      0xFF, 0xFF,            // absent
      0x00, 0x00,            // no frond names
      0x00,                  // the chunk padded to 20
  };
  // The fields add up to 4 + 2 + 2 + 2 + 2 + 3 + 2 + 2 = 19 bytes, so a single zero byte brings
  // the chunk to 20.
  EXPECT_EQ(chunk.data, expected);
}

TEST_F(TreeTest, StripsAndColoursComeBackAsWritten) {
  spt::Tree description;
  description.branches = SmallPart();
  // The part goes through the writer and the loader before it is read back, so this covers the two
  // halves agreeing with each other, where the byte tests above cover the writer alone.
  Tree tree = Computed(description);
  SGeometry geometry;
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BRANCHES);
  const SGeometry::SIndexed& branches = geometry.m_sBranches;
  // A wrong count stops the test here, before the strip arrays are indexed.
  ASSERT_EQ(branches.m_usStripCount, 2);
  EXPECT_EQ(branches.m_pStripLengths[0], 3);
  EXPECT_EQ(branches.m_pStripLengths[1], 2);
  EXPECT_EQ(std::vector<uint16_t>(branches.m_pStrips[0], branches.m_pStrips[0] + 3),
            (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(std::vector<uint16_t>(branches.m_pStrips[1], branches.m_pStrips[1] + 2),
            (std::vector<uint16_t>{2, 1}));
  ASSERT_EQ(branches.m_usVertexCount, 3);
  EXPECT_EQ(branches.m_pColors[2], 0x99AABBCCul);
  EXPECT_EQ(Floats(branches.m_pCoords, 9), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

// Files made from the sample tree with one chunk changed.
std::vector<uint8_t> Changed(const spt::Tree& description, uint32_t tag,
                             const std::function<void(spt::Chunk&)>& change) {
  std::vector<spt::Chunk> chunks = spt::Chunks(description);
  // The loop takes references so that the change reaches the vector that is written out. If
  // several chunks carry the tag, all of them are changed.
  for (spt::Chunk& chunk : chunks) {
    if (chunk.tag == tag) change(chunk);
  }
  // The chunk's size field is written as the callback left it, so a callback can make size and
  // data disagree; adding 4 to the size alone yields a chunk that claims more than the file holds.
  return spt::WriteChunks(chunks);
}

// The extra chunks go after those of the description. The default tree supplies a valid HEAD,
// without which the loader would refuse the file for that reason and not for the chunk under test.
std::vector<uint8_t> WithChunks(std::vector<spt::Chunk> extra, spt::Tree description = {}) {
  std::vector<spt::Chunk> chunks = spt::Chunks(description);
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  return spt::WriteChunks(chunks);
}

spt::Chunk Part(uint32_t tag, const spt::Indexed& part) {
  return spt::MakeChunk(tag, spt::IndexedData(part));
}

// The value is patched after the chunk is built, so its size and the remaining bytes stay
// consistent and the patched count is the one thing that is wrong.
spt::Chunk PatchedPart(const spt::Indexed& part, size_t offset, uint32_t value) {
  spt::Chunk chunk = Part(Tag("BRCH"), part);
  PatchU32(chunk.data, offset, value);
  return chunk;
}

spt::Chunk LeafChunk(const spt::Leaves& leaves) {
  return spt::MakeChunk(Tag("LEAF"), spt::LeafData(leaves));
}

// With one map and one cluster, 0 is the sole valid index for either. Passing 1 for one of them
// names an entry just past the end while the other stays valid.
spt::Leaves OneLeaf(uint8_t map, uint8_t cluster) {
  spt::Leaves leaves;
  leaves.clusters.resize(1);
  leaves.maps.resize(1);
  spt::LeafLevel level;
  level.centres = {0, 0, 0};
  level.mapIndices = {map};
  level.clusterIndices = {cluster};
  leaves.levels = {level};
  return leaves;
}

spt::Chunk TextsChunk(size_t cutAt) {
  spt::Texts texts;
  texts.branch = "b";
  texts.composite = "c";
  texts.selfShadow = "s";
  texts.leaf = {"l"};
  // b at 0..2, c at 3..5, s at 6..8, the absent fourth at 9..10, the leaf count at 11..12, "l" at 13..15.
  spt::Chunk chunk = spt::MakeChunk(Tag("TEXS"), spt::TextsData(texts));
  // The cut decides which read fails. 3 leaves just the first name; 5 leaves the second name's
  // length without its character; 11 ends where the leaf count should start; 14 keeps the count
  // and half of the leaf name's length.
  spt::Cut(chunk, cutAt);
  return chunk;
}

// The message holds just the part after "CSpeedTreeRT::LoadTree - ", which the loop puts in front.
// The name labels the case in failure output.
struct RefusalCase {
  const char* name;
  std::vector<uint8_t> file;
  const char* message;
};

TEST_F(TreeTest, EachRefusalSetsItsMessageAndKeepsNoModel) {
  const std::vector<uint8_t> headOnly = spt::WriteFile(spt::Tree{});
  const char* notConverted = "not a converted SpeedTree file (run sptconv)";
  const char* corrupt = "corrupt converted SpeedTree file";

  spt::FileHeader wrongMagic;
  // Only the last of the eight magic bytes differs, 0x1B for 0x1A, so a comparison that stopped
  // early would let this file through.
  wrongMagic.magic[7] = 0x1B;
  spt::FileHeader version2;
  version2.version = 2;
  spt::FileHeader noChunks;
  // The explicit header's count is written in place of the real number of chunks. Here the file
  // does contain a HEAD but claims none; the next two headers claim one chunk more than their
  // files contain.
  noChunks.chunkCount = 0;
  spt::FileHeader oneChunk;
  oneChunk.chunkCount = 1;
  spt::FileHeader twoChunks;
  twoChunks.chunkCount = 2;

  spt::Tree factors;
  factors.header.sizeFactors = {1, 2};  // the count sits at 336, 8 bytes follow it

  spt::Tree sixtyFive;
  sixtyFive.billboard.emplace();
  sixtyFive.billboard->images.resize(65);

  spt::Indexed hugePart;
  // One more than 16 bits can hold. No coordinates are stored, so the chunk is small and the count
  // itself has to cause the refusal.
  hugePart.vertexCount = 65536;
  spt::Indexed outOfRange;
  outOfRange.coords = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Three vertices allow indices 0 to 2; 3 is the first one out of range.
  outOfRange.levels = {{{0, 1, 3}}};
  spt::Indexed emptyLevel;  // n, flags, 1 level, 0 strips, 0 blocks
  // The strip count sits at 12 with 4 bytes after it. Patched to 2 it exceeds 4 / 4 = 1, so the
  // loader must refuse it before reading strips.
  emptyLevel.levels = {{}};
  spt::Indexed emptyStrip;  // n, flags, 1 level, 1 strip, 0 indices, 0 blocks
  // The strip's index count sits at 16, after the vertex count, flags, level count and strip
  // count, and is the value patched to 65536.
  emptyStrip.levels = {{{}}};
  // The level count sits at 8 and the block count is all that follows. A level needs at least 4
  // bytes, so a patched count of 2 cannot fit in the 4 bytes left.
  spt::Indexed noLevels;  // n, flags, 0 levels, 0 blocks
  spt::Indexed oddBlock;
  oddBlock.blocks = {{1, 2, 3}};
  spt::Chunk unpadded = Part(Tag("BRCH"), oddBlock);
  // Five 4-byte fields and three data bytes end at 23, and the padding normally brings the chunk
  // to 24. With it removed the data is complete, but stepping to the next multiple of 4 goes past
  // the end.
  spt::Unpad(unpadded);

  spt::Leaves twoEmptyLevels;
  twoEmptyLevels.levels.resize(2);
  // The two stored levels take 8 bytes each, so 16 / 8 = 2 is the largest count that passes.
  // WhatLoads accepts the same levels with their true count.
  twoEmptyLevels.levelCount = 3;
  spt::Leaves manyLeaves;
  manyLeaves.levels.resize(1);
  // The count is set without any leaf arrays behind it, so the chunk remains a few bytes long
  // while claiming more leaves than 16 bits can number.
  manyLeaves.levels[0].leafCount = 65536;
  spt::Leaves oneCluster;  // 72 bytes: (72 - 4) / 60 = 1
  oneCluster.clusters.resize(1);
  spt::Chunk twoClusters = LeafChunk(oneCluster);
  ASSERT_EQ(twoClusters.size, 72u);
  // The cluster count is the chunk's first field. Raising it to 2 passes the limit of 1 while the
  // size stays at 72.
  PatchU32(twoClusters.data, 0, 2);

  std::vector<spt::Collision> oneCollision(1);
  spt::Chunk twoCollisions = spt::MakeChunk(Tag("COLL"), spt::CollisionData(oneCollision));
  // One collision record of 28 bytes is stored behind the count, so claiming 2 is one more than
  // fits.
  PatchU32(twoCollisions.data, 0, 2);

  spt::Tree billboard;
  // An engaged billboard makes the writer emit a BILL chunk, which the 131-byte case then cuts
  // short.
  billboard.billboard.emplace();

  // Most count cases sit just one past their limit, so that an off-by-one in a bounds check is
  // caught. The size factor and leaf level counts have a partner in WhatLoads that meets the limit
  // exactly and loads.
  const std::vector<RefusalCase> cases = {
      {"empty block", {}, notConverted},
      {"15 bytes", std::vector<uint8_t>(headOnly.begin(), headOnly.begin() + 15), notConverted},
      {"another magic", spt::WriteChunks(spt::Chunks(spt::Tree{}), wrongMagic), notConverted},
      {"version 2", spt::WriteChunks(spt::Chunks(spt::Tree{}), version2),
       "unsupported converted SpeedTree file version"},
      {"no chunks", spt::WriteChunks(spt::Chunks(spt::Tree{}), noChunks), corrupt},
      {"16 bytes claiming one chunk", spt::WriteChunks({}, oneChunk), "truncated chunk"},
      {"a chunk claiming more data than the file holds",
       Changed(spt::Tree{}, Tag("HEAD"), [](spt::Chunk& chunk) { chunk.size += 4; }), "truncated chunk"},
      {"two chunks claimed, one present", spt::WriteChunks(spt::Chunks(spt::Tree{}), twoChunks),
       "truncated chunk"},
      {"HEAD of 336 bytes", Changed(spt::Tree{}, Tag("HEAD"), [](spt::Chunk& c) { spt::Cut(c, 336); }),
       corrupt},
      {"size factor count above a quarter of the bytes left",
       Changed(factors, Tag("HEAD"), [](spt::Chunk& c) { PatchU32(c.data, 336, 3); }), corrupt},
      {"no HEAD", spt::WriteChunks({Part(Tag("BRCH"), SmallPart())}), corrupt},
      {"only an unknown chunk", spt::WriteChunks({spt::RawChunk(Tag("XTRA"), {1, 2, 3, 4})}), corrupt},
      {"BILL with 65 images", spt::WriteFile(sixtyFive), corrupt},
      {"BILL of 131 bytes", Changed(billboard, Tag("BILL"), [](spt::Chunk& c) { spt::Cut(c, 131); }),
       corrupt},
      {"COLL count above (size - 4) / 28", WithChunks({twoCollisions}), corrupt},
      {"vertex count 65536", WithChunks({Part(Tag("BRCH"), hugePart)}), corrupt},
      {"a strip index equal to the vertex count", WithChunks({Part(Tag("FRND"), outOfRange)}), corrupt},
      {"strip count above a quarter of the bytes left", WithChunks({PatchedPart(emptyLevel, 12, 2)}),
       corrupt},
      {"a strip of 65536 indices", WithChunks({PatchedPart(emptyStrip, 16, 65536)}), corrupt},
      {"level count above a quarter of the bytes left", WithChunks({PatchedPart(noLevels, 8, 2)}), corrupt},
      {"a byte list whose padding passes the chunk's end", WithChunks({unpadded}), corrupt},
      {"leaf level count one above an eighth of the bytes left", WithChunks({LeafChunk(twoEmptyLevels)}),
       corrupt},
      {"leaf count 65536", WithChunks({LeafChunk(manyLeaves)}), corrupt},
      {"cluster count above (size - 4) / 60", WithChunks({twoClusters}), corrupt},
      {"a leaf naming cluster k = the cluster count", WithChunks({LeafChunk(OneLeaf(0, 1))}),
       "corrupt leaf tables"},
      {"a leaf naming map t = the map count", WithChunks({LeafChunk(OneLeaf(1, 0))}), "corrupt leaf tables"},
      {"TEXS of one byte", WithChunks({spt::RawChunk(Tag("TEXS"), {0})}), corrupt},
      {"TEXS ending before the second name", WithChunks({TextsChunk(3)}), corrupt},
      {"TEXS ending inside a name", WithChunks({TextsChunk(5)}), corrupt},
      {"TEXS ending before a list count", WithChunks({TextsChunk(11)}), corrupt},
      {"TEXS ending inside a list", WithChunks({TextsChunk(14)}), corrupt},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tree for each case ensures that no model from an earlier load can satisfy or hide
    // the Compute check below.
    Tree tree(new CSpeedTreeRT);
    EXPECT_FALSE(LoadBytes(*tree, c.file));
    EXPECT_EQ(Error(), std::string("CSpeedTreeRT::LoadTree - ") + c.message);
    // Compute refusing the tree shows that the failed load left no partial model. It replaces the
    // error text, so the load message has to be compared before this call.
    EXPECT_FALSE(tree->Compute());
    EXPECT_EQ(Error(), "CSpeedTreeRT::Compute - no tree loaded");
  }

  Tree tree(new CSpeedTreeRT);
  // A null block is refused like one that is too short, even though the length given would be
  // enough for a file header.
  EXPECT_FALSE(tree->LoadTree(nullptr, 100));
  EXPECT_EQ(Error(), std::string("CSpeedTreeRT::LoadTree - ") + notConverted);
}

// The check runs only after the load has succeeded and receives the loaded tree, which it may go
// on to compute.
struct AcceptCase {
  const char* name;
  std::vector<uint8_t> file;
  std::function<void(CSpeedTreeRT&)> check;
};

TEST_F(TreeTest, WhatLoads) {
  spt::Tree factors;
  // Two factors take 8 bytes after the count, and 8 / 4 = 2 is exactly the count; the refused
  // counterpart claims 3 over the same bytes.
  factors.header.sizeFactors = {1, 2};

  spt::Leaves twoEmptyLevels;  // each level 8 bytes: the count equals an eighth of the bytes left
  twoEmptyLevels.levels.resize(2);

  std::vector<spt::Chunk> reordered = spt::Chunks(spt::SampleTree());
  // Loading the reversed list shows that no chunk relies on another having been read before it.
  std::reverse(reordered.begin(), reordered.end());

  std::vector<spt::Chunk> withUnknown = spt::Chunks(spt::SampleTree());
  // Five data bytes make the loader step over three bytes of padding as well. Advancing by the
  // bare size would land inside the padding and misread the next chunk's header.
  withUnknown.insert(withUnknown.begin() + 1, spt::RawChunk(Tag("XTRA"), {1, 2, 3, 4, 5}));

  spt::Indexed fourVertices;
  fourVertices.coords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  // Four vertices against the three of SmallPart reveal which of two BRCH chunks is in effect: the
  // later one must replace the earlier, not add to it, which would give 7.
  fourVertices.levels = {{{0, 1, 2, 3}}};

  std::vector<uint8_t> trailing = spt::WriteFile(spt::SampleTree());
  // The chunk count ends the reading, so trailing bytes are ignored even when they are too few to
  // form a chunk header.
  trailing.insert(trailing.end(), {9, 9, 9});

  spt::Tree absentComposite;
  absentComposite.texts.emplace();
  absentComposite.texts->branch = "bark.tga";
  absentComposite.texts->composite = std::nullopt;
  absentComposite.texts->selfShadow = "shadow.tga";
  // The absent name comes first so that the check can tell whether it keeps its place in the list
  // or shifts the one after it.
  absentComposite.texts->leaf = {std::nullopt, "leaf.tga"};

  spt::Tree absentBranch;
  absentBranch.texts.emplace();
  absentBranch.texts->branch = std::nullopt;
  absentBranch.texts->composite = "";

  // Compute runs before the geometry is fetched. The lambda returns a value, so it uses
  // EXPECT_TRUE: the ASSERT macros return without one and would not compile here.
  auto branchVertices = [](CSpeedTreeRT& tree) {
    EXPECT_TRUE(tree.Compute());
    SGeometry geometry;
    tree.GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BRANCHES);
    return geometry.m_sBranches.m_usVertexCount;
  };

  // The checks that call branchVertices capture it by reference, so this list must not outlive the
  // function.
  const std::vector<AcceptCase> cases = {
      {"HEAD of 340 bytes, nothing else", spt::WriteFile(spt::Tree{}),
       [](CSpeedTreeRT& tree) {
         EXPECT_EQ(tree.GetNumBranchLodLevels() + tree.GetNumFrondLodLevels() + tree.GetNumLeafLodLevels(),
                   0);
         EXPECT_EQ(tree.GetCollisionObjectCount(), 0u);
         CSpeedTreeRT::STextures textures;
         tree.GetTextures(textures);
         // Without a TEXS chunk the branch name is an empty string, while the composite and
         // self-shadow names are null pointers. Callers have to test the latter two before use.
         ASSERT_NE(textures.m_pBranchTextureFilename, nullptr);
         EXPECT_STREQ(textures.m_pBranchTextureFilename, "");
         EXPECT_EQ(textures.m_pCompositeFilename, nullptr);
         EXPECT_EQ(textures.m_pSelfShadowFilename, nullptr);
         EXPECT_EQ(textures.m_uiNumLeafTextures, 0u);
         EXPECT_EQ(textures.m_pLeafTextureFilenames, nullptr);
         EXPECT_TRUE(tree.Compute());
       }},
      {"size factor count equal to a quarter of the bytes left", spt::WriteFile(factors),
       [](CSpeedTreeRT&) {
         // The factors are compared in the loaded model itself, so the tree parameter is left
         // unnamed.
         EXPECT_EQ(NewestModel().m_leafSizeFactors, (std::vector<float>{1, 2}));
       }},
      {"leaf level count equal to an eighth of the bytes left", WithChunks({LeafChunk(twoEmptyLevels)}),
       [](CSpeedTreeRT&) { EXPECT_EQ(NewestModel().m_leafLods.size(), 2u); }},
      {"an unknown chunk between the others", spt::WriteChunks(withUnknown),
       [&](CSpeedTreeRT& tree) {
         EXPECT_EQ(tree.GetNumBranchLodLevels(), 2);
         EXPECT_EQ(branchVertices(tree), 6);
       }},
      {"chunks in reverse order", spt::WriteChunks(reordered),
       [&](CSpeedTreeRT& tree) {
         EXPECT_EQ(tree.GetCollisionObjectCount(), 2u);
         EXPECT_EQ(branchVertices(tree), 6);
       }},
      {"a repeated chunk read again",
       WithChunks({Part(Tag("BRCH"), SmallPart()), Part(Tag("BRCH"), fourVertices)}),
       [&](CSpeedTreeRT& tree) { EXPECT_EQ(branchVertices(tree), 4); }},
      {"bytes after the last chunk", trailing,
       [&](CSpeedTreeRT& tree) { EXPECT_EQ(branchVertices(tree), 6); }},
      {"an absent composite map name", spt::WriteFile(absentComposite),
       [](CSpeedTreeRT& tree) {
         CSpeedTreeRT::STextures textures;
         tree.GetTextures(textures);
         EXPECT_STREQ(textures.m_pBranchTextureFilename, "bark.tga");
         EXPECT_EQ(textures.m_pCompositeFilename, nullptr);
         ASSERT_NE(textures.m_pSelfShadowFilename, nullptr);
         EXPECT_STREQ(textures.m_pSelfShadowFilename, "shadow.tga");
         ASSERT_EQ(textures.m_uiNumLeafTextures, 2u);
         // An absent leaf name still takes its slot, as an empty string, so the names after it
         // keep their index. This differs from the composite map, where absent gives null.
         EXPECT_STREQ(textures.m_pLeafTextureFilenames[0], "");
         EXPECT_STREQ(textures.m_pLeafTextureFilenames[1], "leaf.tga");
         EXPECT_EQ(textures.m_uiNumFrondTextures, 0u);
       }},
      {"an absent branch name and an empty composite map name", spt::WriteFile(absentBranch),
       [](CSpeedTreeRT& tree) {
         CSpeedTreeRT::STextures textures;
         tree.GetTextures(textures);
         ASSERT_NE(textures.m_pBranchTextureFilename, nullptr);
         EXPECT_STREQ(textures.m_pBranchTextureFilename, "");
         ASSERT_NE(textures.m_pCompositeFilename, nullptr);  // present, though empty
         EXPECT_STREQ(textures.m_pCompositeFilename, "");
         EXPECT_EQ(textures.m_pSelfShadowFilename, nullptr);
       }},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree(new CSpeedTreeRT);
    // A refused file ends the whole test and prints the loader's message, because the check that
    // follows needs a loaded model.
    ASSERT_TRUE(LoadBytes(*tree, c.file)) << Error();
    c.check(*tree);
  }
}

TEST_F(TreeTest, LeafLevelsWithoutSizeFactorsGetOne) {
  spt::Tree description;
  description.leaves = spt::SampleTree().leaves;
  // The sample's leaves have two levels but one factor is given; the loader fills the gap with 1,
  // so {2} becomes {2, 1}.
  description.header.sizeFactors = {2};
  Tree tree = Loaded(description);
  EXPECT_EQ(NewestModel().m_leafSizeFactors, (std::vector<float>{2, 1}));
}

TEST_F(TreeTest, SampleTreeReadsBackWhole) {
  const spt::Tree description = spt::SampleTree();
  Tree tree = Loaded(description);
  EXPECT_EQ(tree->GetNumBranchLodLevels(), 2);
  EXPECT_EQ(tree->GetNumFrondLodLevels(), 1);
  EXPECT_EQ(tree->GetNumLeafLodLevels(), 2);
  float box[6];
  tree->GetBoundingBox(box);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-2, -2, 0, 2, 2, 8}));
  // The leaf material is the second of the header's three materials, at index 1, with all 13
  // floats compared.
  EXPECT_EQ(Floats(tree->GetLeafMaterial(), 13), std::vector<float>(description.header.materials[1].begin(),
                                                                    description.header.materials[1].end()));

  CSpeedTreeRT::STextures textures;
  tree->GetTextures(textures);
  EXPECT_STREQ(textures.m_pBranchTextureFilename, "bark.tga");
  EXPECT_STREQ(textures.m_pCompositeFilename, "composite.tga");
  EXPECT_STREQ(textures.m_pSelfShadowFilename, "shadow.tga");
  ASSERT_EQ(textures.m_uiNumFrondTextures, 1u);
  EXPECT_STREQ(textures.m_pFrondTextureFilenames[0], "frond.tga");

  ASSERT_EQ(tree->GetCollisionObjectCount(), 2u);
  // 99 is a marker that differs from the types expected below, so a call that failed to write the
  // type would be noticed.
  unsigned int type = 99;
  float position[3] = {}, dimensions[3] = {};
  tree->GetCollisionObject(0, type, position, dimensions);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{0, 0, 2}));
  EXPECT_EQ(std::vector<float>(dimensions, dimensions + 3), (std::vector<float>{1, 0, 0}));
  // Null is accepted for the position and dimensions when the caller wants just the type.
  tree->GetCollisionObject(1, type, nullptr, nullptr);
  EXPECT_EQ(type, 2u);
  // An index equal to the count writes nothing.
  type = 99;
  // Markers are set in both outputs again because the earlier calls have overwritten them.
  position[0] = -7;
  tree->GetCollisionObject(2, type, position, dimensions);
  EXPECT_EQ(type, 99u);
  EXPECT_EQ(position[0], -7);
}

TEST_F(TreeTest, AFailedLoadKeepsThePreviousModel) {
  Tree tree = Loaded(spt::SampleTree());
  std::vector<spt::Chunk> damaged = spt::Chunks(spt::Tree{});
  // The valid HEAD comes first and describes a tree without levels, so the loader has already read
  // good data when the cut TEXS fails. Had it written straight into the current model, the level
  // count below would be 0 and not 2.
  damaged.push_back(TextsChunk(14));
  EXPECT_FALSE(LoadBytes(*tree, spt::WriteChunks(damaged)));
  EXPECT_EQ(Error(), "CSpeedTreeRT::LoadTree - corrupt converted SpeedTree file");
  EXPECT_EQ(tree->GetNumBranchLodLevels(), 2);
  CSpeedTreeRT::STextures textures;
  tree->GetTextures(textures);
  EXPECT_STREQ(textures.m_pBranchTextureFilename, "bark.tga");
  EXPECT_TRUE(tree->Compute());
  // A computed tree loads nothing more.
  EXPECT_FALSE(LoadBytes(*tree, spt::WriteFile(spt::Tree{})));
  EXPECT_EQ(Error(), "CSpeedTreeRT::LoadTree - tree already computed");
  EXPECT_EQ(tree->GetNumBranchLodLevels(), 2);
}

TEST_F(TreeTest, LoadFromDisk) {
  TempDir dir;
  const std::vector<uint8_t> bytes = spt::WriteFile(spt::SampleTree());
  dir.write("tree.spt", std::string(bytes.begin(), bytes.end()));
  dir.write("empty.spt", "");
  // 600 characters exceed the usual 255-character limit for a file name, so opening fails, and
  // they also make the message longer than 511 characters.
  const std::string longName = dir.path() + "/" + std::string(600, 'n');

  struct Case {
    const char* name;
    const char* path;
    bool loads;
    std::string message;
  };
  // The table stores bare char pointers, so these strings are held in named variables that live
  // until the loop is done.
  const std::string missing = dir.file("missing.spt");
  const std::string good = dir.file("tree.spt");
  const std::string empty = dir.file("empty.spt");
  // In the long name case the prefix takes 46 characters and the path over 600, so the cut at 511
  // falls inside the path and the closing quote never appears. An empty file and a directory get
  // past the open step and are reported as read errors.
  const std::vector<Case> cases = {
      {"null", nullptr, false, "CSpeedTreeRT::LoadTree - null filename"},
      {"missing", missing.c_str(), false, "CSpeedTreeRT::LoadTree - failed to load file '" + missing + "'"},
      {"long name cut to 511 characters", longName.c_str(), false,
       ("CSpeedTreeRT::LoadTree - failed to load file '" + longName).substr(0, 511)},
      {"empty", empty.c_str(), false, "CSpeedTreeRT::LoadTree - read error"},
      {"directory", dir.path().c_str(), false, "CSpeedTreeRT::LoadTree - read error"},
      {"good", good.c_str(), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error text outlives a single tree, so it is cleared first; otherwise a message left by
    // the previous case could pass for this one's, and the good case expects an empty text.
    ZibarSptSetError(nullptr);
    Tree tree(new CSpeedTreeRT);
    EXPECT_EQ(tree->LoadTree(c.path), c.loads);
    EXPECT_EQ(Error(), c.message);
  }
}

}  // namespace
}  // namespace nerim::test::speedtree
