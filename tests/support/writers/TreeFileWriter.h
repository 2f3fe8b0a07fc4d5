// Converted tree files written from the file layout: chunk data with its little-endian fields, byte
// lists padded to 4 and strings with the absent mark (ChunkData); whole files from a list of chunks
// (WriteChunks) or from a tree description (WriteFile), with the damages the reader must catch on
// request (counts and sizes that disagree with the data, chunks cut short or left unpadded, files
// that claim more chunks than they hold). Independent of the runtime's headers: the bytes follow the
// layout tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nerim::test::spt {

constexpr uint32_t Tag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

using Name = std::optional<std::string>;  // nullopt: the absent mark (length 0xFFFF)
using Corners = std::array<float, 8>;     // s, t of corners 0 to 3

// One chunk's data as it is built. Byte lists (and strip indices) are padded to the next multiple
// of 4 counted from the chunk's start; strings are not.
class ChunkData {
 public:
  void U16(uint16_t value);
  void U32(uint32_t value);
  void Float(float value);
  void Floats(const float* values, size_t count);
  void Floats(const std::vector<float>& values) { Floats(values.data(), values.size()); }
  void U32s(const std::vector<uint32_t>& values);
  void ByteList(const std::vector<uint8_t>& bytes);
  void U16List(const std::vector<uint16_t>& values);  // strip indices, padded like a byte list
  void String(const Name& name);
  void Raw(const void* bytes, size_t size);

  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  // Where the content ends, before the padding of a byte list that closes the data.
  size_t contentEnd() const { return m_contentEnd; }

 private:
  void Pad();

  std::vector<uint8_t> m_bytes;
  size_t m_contentEnd = 0;
};

struct Chunk {
  uint32_t tag = 0;
  std::vector<uint8_t> data;  // what follows the chunk header in the file
  uint32_t size = 0;          // the data size the header gives (data.size() unless damaged)
  size_t contentEnd = 0;      // see ChunkData::contentEnd
};

// A chunk of the data padded to a multiple of 4, its size counting the padding.
Chunk MakeChunk(uint32_t tag, const ChunkData& data);
Chunk RawChunk(uint32_t tag, std::vector<uint8_t> data);
// Damages: the data cut to its first n bytes (size and data both), or the size leaving out the
// padding of a closing byte list (the next chunk still starts at a multiple of 4).
void Cut(Chunk& chunk, size_t n);
void Unpad(Chunk& chunk);

struct FileHeader {
  std::array<uint8_t, 8> magic = {'Z', 'I', 'B', 'R', 'S', 'P', 'T', 0x1A};
  uint32_t version = 1;
  std::optional<uint32_t> chunkCount;  // unset: the chunks given
};

// The 16-byte file header, then each chunk at the next multiple of 4: tag, size, data (only its
// first `size` bytes when the size is smaller; all of it when the size claims more).
std::vector<uint8_t> WriteChunks(const std::vector<Chunk>& chunks, const FileHeader& header = {});

// The header record and the leaf level size factors ("HEAD").
struct Header {
  std::optional<uint16_t> branchLevels, frondLevels, leafLevels;  // unset: the parts' level counts
  uint16_t leafLevelMode = 0;
  uint32_t flags = 0;  // 1 billboard level, 2 360-degree images, 4 fixed billboard
  std::array<float, 6> boundingBox = {-1, -1, 0, 1, 1, 2};
  float treeSize = 0, sizeVariance = 0;
  std::array<uint32_t, 4> lightingMethods = {1, 1, 1, 0};  // branch, leaf, frond, kept
  std::array<uint32_t, 3> windMethods = {2, 2, 2};
  uint32_t leafRocking = 0;
  float unused80 = 0.5f, lodNear = 100, lodFar = 1100, windStrength = 0.25f;
  float rockingAmplitude = 0, rockingFrequency = 0;
  std::array<std::array<float, 13>, 3> materials{};  // branch, leaf, frond
  float fadeWidth = 0, fadeSharpness = 0, fadeExponent = 1;
  std::vector<float> sizeFactors;
};

// Branches or fronds ("BRCH", "FRND"): the arrays given are written and flagged.
struct Indexed {
  std::optional<uint32_t> vertexCount;  // unset: measured from the first array given
  std::optional<uint32_t> flags;        // unset: one bit per array given (and tangentsWhenLit)
  bool tangentsWhenLit = false;         // the data-less bit 0x400
  std::vector<float> coords, normals, binormals, tangents, texCoords0, texCoords1;
  std::vector<uint32_t> colors;
  std::vector<float> windWeights;
  std::vector<uint8_t> windMatrixIndices;
  std::vector<float> unusedFloats;  // the 0x200 arrays, written when either is given
  std::vector<uint8_t> unusedBytes;
  std::vector<std::vector<std::vector<uint16_t>>> levels;  // level, strip, indices
  std::vector<std::vector<uint8_t>> blocks;                // the trailing byte blocks
};

struct LeafCluster {
  float azimuthOffset = 0, pitchOffset = 0, rockingPhase = 0;
  std::array<float, 12> corners{};  // x, y, z of corners 0 to 3
};

struct LeafLevel {
  std::optional<uint32_t> leafCount;  // unset: centres / 3
  std::optional<uint32_t> flags;      // unset: one bit per array given
  std::vector<uint8_t> mapIndices, clusterIndices;
  std::vector<float> centres;
  std::vector<uint32_t> colorsPrecomputed, colors;
  std::vector<float> normals, binormals, tangents, windWeights;
  std::vector<uint8_t> windMatrixIndices;
};

struct Leaves {
  std::vector<LeafCluster> clusters;
  std::vector<Corners> maps;
  std::vector<uint8_t> unflipped;  // one per map (missing ones written 0)
  std::vector<LeafLevel> levels;
  std::optional<uint32_t> levelCount;  // unset: levels.size()
};

struct Billboard {
  float halfWidth = 1, bottom = 0, top = 2;
  Corners texCoords{};
  std::optional<uint32_t> imageCount;  // unset: images.size()
  float firstImageAzimuth = 0;
  std::array<float, 12> fixedCorners{};
  Corners fixedTexCoords{};
  std::vector<Corners> images;
};

struct Collision {
  uint32_t type = 0;  // 0 sphere, 1 vertical cylinder, 2 skipped by the tree object
  std::array<float, 3> position{}, dimensions{};
};

struct Texts {
  Name branch, composite, selfShadow, fourth;
  std::vector<Name> leaf, frond;
};

struct Tree {
  Header header;
  std::optional<Indexed> branches, fronds;
  std::optional<Leaves> leaves;
  std::optional<Billboard> billboard;
  std::optional<std::vector<Collision>> collisions;
  std::optional<Texts> texts;
};

ChunkData HeadData(const Tree& tree);
ChunkData IndexedData(const Indexed& part);
ChunkData LeafData(const Leaves& leaves);
ChunkData BillboardData(const Billboard& billboard);
ChunkData CollisionData(const std::vector<Collision>& collisions);
ChunkData TextsData(const Texts& texts);

// "HEAD", then "BRCH", "FRND", "LEAF", "BILL", "COLL" and "TEXS" for the parts present.
std::vector<Chunk> Chunks(const Tree& tree);
std::vector<uint8_t> WriteFile(const Tree& tree);

// A small tree with every part: two branch levels, one frond level, two leaf levels (4 and 2
// leaves over two clusters and two maps), a billboard level with four 360-degree images, two
// collision objects (a sphere and one of type 2) and texture names. Lighting method 1 (colours
// given), wind method 2, discrete leaf levels, no fades.
Tree SampleTree();

}  // namespace nerim::test::spt
