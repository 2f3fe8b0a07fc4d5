/*
 * Turns a tree description into the bytes of a chunked binary file. Each part has a function that
 * lays out its fields in a ChunkData; Chunks wraps the results as tagged chunks in a fixed order,
 * and WriteChunks sets them behind the file header. Counts and flags are derived from the arrays
 * unless an optional field overrides them, which changes what is claimed without changing the
 * arrays. Cut and Unpad work on a chunk after it is made and before WriteChunks. Numbers are
 * copied as they lie in memory, so the little-endian layout needs a little-endian host.
 */
#include "writers/TreeFileWriter.h"

#include <cstring>

namespace nerim::test::spt {

namespace {

// Adding 3 and clearing the two low bits rounds up: 5 becomes 8, and 8 stays 8.
size_t AlignUp4(size_t value) {
  return (value + 3) & ~size_t{3};
}

// Copies the object's own bytes, so T must be a plain value type. The callers name uint32_t
// explicitly to fix the field at 4 bytes whatever the argument's type.
template <typename T>
void TreeFileWriterAppend(std::vector<uint8_t>& bytes, T value) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace

void ChunkData::U16(uint16_t value) {
  Raw(&value, 2);
}

void ChunkData::U32(uint32_t value) {
  Raw(&value, 4);
}

void ChunkData::Float(float value) {
  Raw(&value, 4);
}

// The count is in floats, not bytes. No length goes in front; a caller whose layout needs one
// writes it first.
void ChunkData::Floats(const float* values, size_t count) {
  Raw(values, count * sizeof(float));
}

void ChunkData::U32s(const std::vector<uint32_t>& values) {
  Raw(values.data(), values.size() * 4);
}

// Writes no length. Three bytes put at offset 8 end at 11, and one zero brings the next field to
// 12.
void ChunkData::ByteList(const std::vector<uint8_t>& bytes) {
  Raw(bytes.data(), bytes.size());
  Pad();
}

void ChunkData::U16List(const std::vector<uint16_t>& values) {
  Raw(values.data(), values.size() * 2);
  Pad();
}

// Absent and empty stay apart: nullopt writes 0xFFFF alone, an empty name writes length 0. No
// padding follows, so the next field may start at an odd offset.
void ChunkData::String(const Name& name) {
  if (!name) {
    U16(0xFFFF);
    return;
  }
  U16(static_cast<uint16_t>(name->size()));
  Raw(name->data(), name->size());
}

// Every append ends here, which keeps the content end current. An empty write moves it as well:
// after a padded list it then counts that padding as content.
void ChunkData::Raw(const void* bytes, size_t size) {
  // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
  if (size) {
    const size_t at = m_bytes.size();
    m_bytes.resize(at + size);
    std::memcpy(m_bytes.data() + at, bytes, size);
  }
  m_contentEnd = m_bytes.size();
}

// Leaves m_contentEnd alone, and that is what lets contentEnd() tell content from closing padding.
void ChunkData::Pad() {
  m_bytes.resize(AlignUp4(m_bytes.size()), 0);
}

// Pads again because data may end in an unpadded string: 10 bytes of content give data and size of
// 12, with the content end still 10.
Chunk MakeChunk(uint32_t tag, const ChunkData& data) {
  Chunk chunk;
  chunk.tag = tag;
  chunk.data = data.bytes();
  chunk.data.resize(AlignUp4(chunk.data.size()), 0);
  chunk.size = static_cast<uint32_t>(chunk.data.size());
  chunk.contentEnd = data.contentEnd();
  return chunk;
}

// Takes the bytes as they are, without padding, so a chunk of any length can be made.
Chunk RawChunk(uint32_t tag, std::vector<uint8_t> data) {
  Chunk chunk;
  chunk.tag = tag;
  chunk.size = static_cast<uint32_t>(data.size());
  chunk.contentEnd = data.size();
  // The move comes last, as the size and content end are read from data before it is emptied.
  chunk.data = std::move(data);
  return chunk;
}

// An n above the present length lengthens the data with zeros instead; the content end is only
// ever lowered.
void Cut(Chunk& chunk, size_t n) {
  chunk.data.resize(n);
  chunk.size = static_cast<uint32_t>(n);
  if (chunk.contentEnd > n) chunk.contentEnd = n;
}

// Changes the size alone. The padding stays in data, and WriteChunks leaves it out by writing no
// more than size bytes.
void Unpad(Chunk& chunk) {
  chunk.size = static_cast<uint32_t>(chunk.contentEnd);
}

std::vector<uint8_t> WriteChunks(const std::vector<Chunk>& chunks, const FileHeader& header) {
  std::vector<uint8_t> file(header.magic.begin(), header.magic.end());
  TreeFileWriterAppend<uint32_t>(file, header.version);
  // An override changes just the number in the header; the chunks written are still those given.
  TreeFileWriterAppend<uint32_t>(file, header.chunkCount.value_or(static_cast<uint32_t>(chunks.size())));
  for (const Chunk& chunk : chunks) {
    // Aligns before each chunk rather than after, so an odd-sized chunk is followed by zeros only
    // when another chunk comes. The last one ends the file unpadded.
    file.resize(AlignUp4(file.size()), 0);
    TreeFileWriterAppend<uint32_t>(file, chunk.tag);
    TreeFileWriterAppend<uint32_t>(file, chunk.size);
    // Taking the smaller of the two keeps the insert inside data when the size claims more than
    // there is.
    const size_t written = chunk.size < chunk.data.size() ? chunk.size : chunk.data.size();
    file.insert(file.end(), chunk.data.begin(), chunk.data.begin() + written);
  }
  return file;
}

// The order of the calls is the layout; the trailing numbers are byte offsets. The fixed record
// ends at 272 + 64 = 336, where the count of size factors stands, with the factors from 340.
ChunkData HeadData(const Tree& tree) {
  const Header& h = tree.header;
  // A part that is not there counts as 0 levels.
  auto levels = [](const auto& part) -> uint16_t {
    return part ? static_cast<uint16_t>(part->levels.size()) : 0;
  };
  ChunkData data;
  data.U16(h.branchLevels.value_or(levels(tree.branches)));  // 0
  data.U16(h.frondLevels.value_or(levels(tree.fronds)));     // 2
  // Uses the same levelCount override as LeafData, so both chunks claim the same number. To make
  // them disagree, set the header's own leafLevels.
  data.U16(h.leafLevels.value_or(
      tree.leaves ? tree.leaves->levelCount.value_or(static_cast<uint32_t>(tree.leaves->levels.size()))
                  : 0));                                       // 4
  data.U16(h.leafLevelMode);                                   // 6
  data.U32(h.flags);                                           // 8
  data.Floats(h.boundingBox.data(), 6);                        // 12
  data.Float(h.treeSize);                                      // 36
  data.Float(h.sizeVariance);                                  // 40
  data.U32(0);                                                 // 44
  for (uint32_t method : h.lightingMethods) data.U32(method);  // 48
  for (uint32_t method : h.windMethods) data.U32(method);      // 64
  data.U32(h.leafRocking);                                     // 76
  for (float value :
       {h.unused80, h.lodNear, h.lodFar, h.windStrength, h.rockingAmplitude, h.rockingFrequency})
    data.Float(value);                                                                   // 80
  for (const auto& material : h.materials) data.Floats(material.data(), 13);             // 104
  for (float value : {h.fadeWidth, h.fadeSharpness, h.fadeExponent}) data.Float(value);  // 260
  const std::vector<uint8_t> unread(64, 0);
  data.Raw(unread.data(), unread.size());  // 272
  data.U32(static_cast<uint32_t>(h.sizeFactors.size()));
  data.Floats(h.sizeFactors);
  return data;
}

// Writes vertex count and flags, then the flagged arrays from the lowest bit up, then strips and
// byte blocks. A reader finds each array only through the flags and the count, so the order of the
// writes must follow the bits.
ChunkData IndexedData(const Indexed& part) {
  // Divides by the floats per vertex: 18 coords give 6 vertices, as would 12 texture coordinates.
  // With none of the three arrays the count is 0.
  uint32_t measured = 0;
  if (!part.coords.empty()) {
    measured = static_cast<uint32_t>(part.coords.size() / 3);
  } else if (!part.texCoords0.empty()) {
    measured = static_cast<uint32_t>(part.texCoords0.size() / 2);
  } else if (!part.colors.empty()) {
    measured = static_cast<uint32_t>(part.colors.size());
  }
  uint32_t flags = 0;
  const bool unused = !part.unusedFloats.empty() || !part.unusedBytes.empty();
  if (!part.coords.empty()) flags |= 0x001;
  if (!part.normals.empty()) flags |= 0x002;
  if (!part.binormals.empty()) flags |= 0x004;
  if (!part.tangents.empty()) flags |= 0x008;
  if (!part.texCoords0.empty()) flags |= 0x010;
  if (!part.texCoords1.empty()) flags |= 0x020;
  if (!part.colors.empty()) flags |= 0x040;
  if (!part.windWeights.empty()) flags |= 0x080;
  if (!part.windMatrixIndices.empty()) flags |= 0x100;
  if (unused) flags |= 0x200;
  if (part.tangentsWhenLit) flags |= 0x400;
  // An override replaces the derived bits entirely, and the writes below test the result. A bit
  // set for an empty array claims data that is not there; a bit cleared leaves a given array out.
  flags = part.flags.value_or(flags);

  ChunkData data;
  data.U32(part.vertexCount.value_or(measured));
  data.U32(flags);
  if (flags & 0x001) data.Floats(part.coords);
  if (flags & 0x002) data.Floats(part.normals);
  if (flags & 0x004) data.Floats(part.binormals);
  if (flags & 0x008) data.Floats(part.tangents);
  if (flags & 0x010) data.Floats(part.texCoords0);
  if (flags & 0x020) data.Floats(part.texCoords1);
  if (flags & 0x040) data.U32s(part.colors);
  if (flags & 0x080) data.Floats(part.windWeights);
  if (flags & 0x100) data.ByteList(part.windMatrixIndices);
  // One bit covers both arrays, so both are written even when one is empty.
  if (flags & 0x200) {
    data.Floats(part.unusedFloats);
    data.ByteList(part.unusedBytes);
  }
  data.U32(static_cast<uint32_t>(part.levels.size()));
  // Each nesting level has its count in front. A strip of 5 indices writes the count 5, then 10
  // bytes padded to 12, so the next count is aligned.
  for (const auto& level : part.levels) {
    data.U32(static_cast<uint32_t>(level.size()));
    for (const std::vector<uint16_t>& strip : level) {
      data.U32(static_cast<uint32_t>(strip.size()));
      data.U16List(strip);
    }
  }
  data.U32(static_cast<uint32_t>(part.blocks.size()));
  for (const std::vector<uint8_t>& block : part.blocks) {
    data.U32(static_cast<uint32_t>(block.size()));
    data.ByteList(block);
  }
  return data;
}

// Clusters and maps come first because the leaves of each level refer to them by index.
ChunkData LeafData(const Leaves& leaves) {
  ChunkData data;
  data.U32(static_cast<uint32_t>(leaves.clusters.size()));
  for (const LeafCluster& cluster : leaves.clusters) {
    data.Float(cluster.azimuthOffset);
    data.Float(cluster.pitchOffset);
    data.Float(cluster.rockingPhase);
    data.Floats(cluster.corners.data(), 12);
  }
  data.U32(static_cast<uint32_t>(leaves.maps.size()));
  for (const Corners& map : leaves.maps) data.Floats(map.data(), 8);
  std::vector<uint8_t> unflipped = leaves.unflipped;
  // No count of its own is written for this list, so it must have exactly one entry per map; extra
  // entries are dropped.
  unflipped.resize(leaves.maps.size(), 0);
  data.ByteList(unflipped);
  // Only the number changes with an override; the levels written below are still those in the
  // vector.
  data.U32(leaves.levelCount.value_or(static_cast<uint32_t>(leaves.levels.size())));
  for (const LeafLevel& level : leaves.levels) {
    // Three floats per centre: 12 floats are 4 leaves.
    const uint32_t count = level.leafCount.value_or(static_cast<uint32_t>(level.centres.size() / 3));
    uint32_t flags = 0;
    if (!level.colorsPrecomputed.empty()) flags |= 0x01;
    if (!level.colors.empty()) flags |= 0x02;
    if (!level.normals.empty()) flags |= 0x04;
    if (!level.binormals.empty()) flags |= 0x08;
    if (!level.tangents.empty()) flags |= 0x10;
    if (!level.windWeights.empty()) flags |= 0x20;
    if (!level.windMatrixIndices.empty()) flags |= 0x40;
    flags = level.flags.value_or(flags);
    data.U32(count);
    data.U32(flags);
    // An empty level ends after its flags, even when its arrays are filled and leafCount was set
    // to 0.
    if (count == 0) continue;
    // These three arrays have no flag bit and are written for every level with a count above 0.
    data.ByteList(level.mapIndices);
    data.ByteList(level.clusterIndices);
    data.Floats(level.centres);
    if (flags & 0x01) data.U32s(level.colorsPrecomputed);
    if (flags & 0x02) data.U32s(level.colors);
    if (flags & 0x04) data.Floats(level.normals);
    if (flags & 0x08) data.Floats(level.binormals);
    if (flags & 0x10) data.Floats(level.tangents);
    if (flags & 0x20) data.Floats(level.windWeights);
    if (flags & 0x40) data.ByteList(level.windMatrixIndices);
  }
  return data;
}

ChunkData BillboardData(const Billboard& billboard) {
  ChunkData data;
  data.Float(billboard.halfWidth);
  data.Float(billboard.bottom);
  data.Float(billboard.top);
  data.Floats(billboard.texCoords.data(), 8);
  // The image count stands ahead of the fixed corners, while the images themselves close the
  // chunk.
  data.U32(billboard.imageCount.value_or(static_cast<uint32_t>(billboard.images.size())));
  data.Float(billboard.firstImageAzimuth);
  data.Floats(billboard.fixedCorners.data(), 12);
  data.Floats(billboard.fixedTexCoords.data(), 8);
  for (const Corners& image : billboard.images) data.Floats(image.data(), 8);
  return data;
}

// Each object takes 4 + 12 + 12 = 28 bytes behind the 4-byte count, so two objects make 60 bytes.
ChunkData CollisionData(const std::vector<Collision>& collisions) {
  ChunkData data;
  data.U32(static_cast<uint32_t>(collisions.size()));
  for (const Collision& collision : collisions) {
    data.U32(collision.type);
    data.Floats(collision.position.data(), 3);
    data.Floats(collision.dimensions.data(), 3);
  }
  return data;
}

// The four single names are written even when absent, since a reader tells them apart by position
// alone. The lists follow, leaf before frond, each with a 16-bit count.
ChunkData TextsData(const Texts& texts) {
  ChunkData data;
  data.String(texts.branch);
  data.String(texts.composite);
  data.String(texts.selfShadow);
  data.String(texts.fourth);
  for (const std::vector<Name>* list : {&texts.leaf, &texts.frond}) {
    data.U16(static_cast<uint16_t>(list->size()));
    for (const Name& name : *list) data.String(name);
  }
  return data;
}

// A part is present when its optional is set, not when it has content: an empty collision list
// still gives a "COLL" chunk with count 0.
std::vector<Chunk> Chunks(const Tree& tree) {
  std::vector<Chunk> chunks;
  chunks.push_back(MakeChunk(Tag("HEAD"), HeadData(tree)));
  if (tree.branches) chunks.push_back(MakeChunk(Tag("BRCH"), IndexedData(*tree.branches)));
  if (tree.fronds) chunks.push_back(MakeChunk(Tag("FRND"), IndexedData(*tree.fronds)));
  if (tree.leaves) chunks.push_back(MakeChunk(Tag("LEAF"), LeafData(*tree.leaves)));
  if (tree.billboard) chunks.push_back(MakeChunk(Tag("BILL"), BillboardData(*tree.billboard)));
  if (tree.collisions) chunks.push_back(MakeChunk(Tag("COLL"), CollisionData(*tree.collisions)));
  if (tree.texts) chunks.push_back(MakeChunk(Tag("TEXS"), TextsData(*tree.texts)));
  return chunks;
}

// Uses the default file header. For a damaged file, take the result of Chunks, alter it and pass
// it to WriteChunks.
std::vector<uint8_t> WriteFile(const Tree& tree) {
  return WriteChunks(Chunks(tree));
}

// Leaves the count and flag overrides unset, so the file agrees with itself; a test can copy the
// tree and change one thing.
Tree SampleTree() {
  Tree tree;
  Header& h = tree.header;
  // Billboard level and 360-degree images, which fits the billboard below; without the bit 4 its
  // fixed corners can stay zero.
  h.flags = 1 | 2;
  h.boundingBox = {-2, -2, 0, 2, 2, 8};
  h.treeSize = 8;
  h.leafRocking = 1;
  h.rockingAmplitude = 0.1f;
  h.rockingFrequency = 1;
  h.materials[0] = {0.8f, 0.7f, 0.6f, 0.4f, 0.3f, 0.2f, 0, 0, 0, 0, 0, 0, 5};
  h.materials[1] = {0.5f, 0.9f, 0.5f, 0.2f, 0.4f, 0.2f, 0, 0, 0, 0, 0, 0, 5};
  h.materials[2] = {0.4f, 0.8f, 0.4f, 0.2f, 0.4f, 0.2f, 0, 0, 0, 0, 0, 0, 5};
  // One factor per leaf level, so two for the near and far levels.
  h.sizeFactors = {1.0f, 1.5f};

  Indexed branches;
  branches.coords = {-0.5f, 0, 0, 0.5f, 0, 0, -0.5f, 0, 3, 0.5f, 0, 3, -0.25f, 0, 6, 0.25f, 0, 6};
  branches.texCoords0 = {0, 0, 1, 0, 0, 0.5f, 1, 0.5f, 0, 1, 1, 1};
  branches.texCoords1 = {0, 0, 0.25f, 0, 0.5f, 0, 0.75f, 0, 1, 0, 1, 0.5f};
  branches.colors.assign(6, 0xFF804020u);
  // The first level has two strips and the second one. Their indices stay within the six vertices
  // 0 to 5.
  branches.levels = {{{0, 1, 2, 3}, {2, 3, 4, 5}}, {{0, 1, 4, 5}}};
  tree.branches = branches;

  Indexed fronds;
  fronds.coords = {-1.5f, 0, 5, 1.5f, 0, 5, -1.5f, 0, 7, 1.5f, 0, 7};
  fronds.texCoords0 = {0, 0, 1, 0, 0, 1, 1, 1};
  fronds.texCoords1 = {0, 0, 1, 0, 0, 1, 1, 1};
  fronds.colors.assign(4, 0xFF20A020u);
  fronds.levels = {{{0, 1, 2, 3}}};
  tree.fronds = fronds;

  Leaves leaves;
  leaves.clusters = {
      {0, 0, 0, {0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, -0.5f}},
      {0.5f, 0.25f, 1, {0, 0.25f, 0.25f, 0, -0.25f, 0.25f, 0, -0.25f, -0.25f, 0, 0.25f, -0.25f}}};
  leaves.maps = {Corners{0, 0, 1, 0, 1, 1, 0, 1}, Corners{0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}};
  leaves.unflipped = {0, 1};
  LeafLevel nearLevel;
  // Four centres, so the index lists and the colours need four entries each. Indices are 0 or 1,
  // as there are two maps and two clusters.
  nearLevel.centres = {1, 0, 5, -1, 0, 5, 0, 1, 6, 0, -1, 6};
  nearLevel.mapIndices = {0, 1, 0, 1};
  nearLevel.clusterIndices = {0, 1, 1, 0};
  nearLevel.colorsPrecomputed.assign(4, 0xFF30C030u);
  LeafLevel farLevel;
  farLevel.centres = {1, 0, 5.5f, -1, 0, 5.5f};
  farLevel.mapIndices = {0, 0};
  farLevel.clusterIndices = {0, 0};
  farLevel.colorsPrecomputed.assign(2, 0xFF30C030u);
  leaves.levels = {nearLevel, farLevel};
  tree.leaves = leaves;

  Billboard billboard;
  billboard.halfWidth = 2;
  billboard.bottom = 0;
  billboard.top = 8;
  billboard.texCoords = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int i = 0; i < 4; ++i) {
    // Each image takes a quarter of the texture's width: image 1 runs from 0.25 to 0.5.
    const float s0 = 0.25f * i, s1 = 0.25f * (i + 1);
    billboard.images.push_back({s0, 0, s1, 0, s1, 1, s0, 1});
  }
  tree.billboard = billboard;

  tree.collisions = std::vector<Collision>{{0, {0, 0, 2}, {1, 0, 0}}, {2, {0, 0, 0}, {1, 1, 1}}};

  // The fourth name stays unset, so the sample also contains an absent mark.
  Texts texts;
  texts.branch = "bark.tga";
  texts.composite = "composite.tga";
  texts.selfShadow = "shadow.tga";
  texts.leaf = {"leaf0.tga", "leaf1.tga"};
  texts.frond = {"frond.tga"};
  tree.texts = texts;
  return tree;
}

}  // namespace nerim::test::spt
