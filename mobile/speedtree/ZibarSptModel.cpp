// The converted tree file loader: the file header, the chunk walk and one reader per chunk. Every
// read is checked against the chunk's size before it is made, and every count against the bytes it
// needs (in 64 bits) before anything is sized.
#include "ZibarSptModel.h"

#include <cstring>

// Turns the bytes of a converted tree file into a filled model. Load checks the 16 bytes at the
// front, then walks the chunks and hands each reader function a CReader that sees only that
// chunk's data. Those functions report failure through the reader's lasting failed flag, which
// Load tests after each chunk. Checks across tables and the pointer tables come after the walk,
// when the vectors they refer to have stopped growing. Apart from loading, each model links itself
// into the list that starts here when constructed and leaves it when destroyed.
SZibarSptModel* SZibarSptModel::ms_pFirst = nullptr;

namespace {

using namespace ZibarSpt;

constexpr uint8_t kMagic[8] = {'Z', 'I', 'B', 'R', 'S', 'P', 'T', 0x1A};
constexpr uint32_t kVersion = 1;

// Puts the first letter in the lowest byte, so the result equals LoadU32 over the same four bytes
// in file order: "HEAD" gives 0x44414548. Being constexpr, it can serve as a case label in Load.
constexpr uint32_t Tag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

constexpr const char* kNotConverted = "not a converted SpeedTree file (run sptconv)";
constexpr const char* kBadVersion = "unsupported converted SpeedTree file version";
constexpr const char* kTruncatedChunk = "truncated chunk";
constexpr const char* kCorrupt = "corrupt converted SpeedTree file";
constexpr const char* kCorruptLeafTables = "corrupt leaf tables";

// Copies instead of casting the pointer, because the caller's buffer may start at any address.
uint32_t LoadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// A cursor over one chunk's data. Once a read does not fit the failed flag is set, and every
// further read does nothing: its target stays as it was and a scalar read yields 0.
class CReader {
 public:
  CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool Failed() const { return m_failed; }
  void Fail() { m_failed = true; }
  // Cannot wrap: the cursor moves only after a check that the move stays within m_size.
  size_t Left() const { return m_size - m_cursor; }

  uint32_t U32() {
    uint32_t value = 0;
    Take(&value, 4);
    return value;
  }
  uint16_t U16() {
    uint16_t value = 0;
    Take(&value, 2);
    return value;
  }
  // A record copied whole.
  void Record(void* out, size_t size) { Take(out, size); }

  // A count read just before: it may be at most the bytes left divided by bytesEach.
  bool CountFits(uint64_t count, uint64_t bytesEach) {
    // Dividing avoids a product that could wrap. With 10 bytes left and 4 bytes each, a count of 2
    // passes and 3 fails.
    if (!m_failed && count > Left() / bytesEach) m_failed = true;
    return !m_failed;
  }

  // count elements of 4 bytes each (floats or 32-bit values) into out, resized to count.
  template <typename T>
  void Array(std::vector<T>& out, uint64_t count) {
    if (!Fits(count, 4)) return;
    out.resize(count);
    for (T& element : out) {
      // A 64-bit unsigned long does not match the 4-byte file value, so such elements are widened
      // one at a time.
      if constexpr (sizeof(T) == 4) {
        std::memcpy(&element, m_data + m_cursor, 4);
      } else {
        element = LoadU32(m_data + m_cursor);
      }
      m_cursor += 4;
    }
  }
  void SkipArray(uint64_t count) {
    if (Fits(count, 4)) m_cursor += count * 4;
  }

  // A byte list: count bytes, then the cursor moves up to the next multiple of 4, which must not
  // pass the chunk's end.
  void Bytes(std::vector<uint8_t>& out, uint64_t count) {
    // With the cursor at 8 and a count of 5 the data ends at 13 and the cursor moves to 16.
    if (!FitsPadded(count)) return;
    out.assign(m_data + m_cursor, m_data + m_cursor + count);
    m_cursor = Padded(m_cursor + count);
  }
  void SkipBytes(uint64_t count) {
    if (FitsPadded(count)) m_cursor = Padded(m_cursor + count);
  }
  // count u16 values appended to out, padded like a byte list.
  void AppendU16s(std::vector<uint16_t>& out, uint64_t count) {
    // Three values take 6 bytes and move an aligned cursor by 8. Growing out may move its storage,
    // so callers keep offsets into it, not pointers.
    if (!FitsPadded(count * 2) || count == 0) return;
    const size_t first = out.size();
    out.resize(first + count);
    std::memcpy(out.data() + first, m_data + m_cursor, count * 2);
    m_cursor = Padded(m_cursor + count * 2);
  }

  // A string: u16 length then the bytes, no padding. False when it does not fit (the chunk then
  // fails); *absent tells the length 0xFFFF, which clears out and is followed by nothing.
  bool String(std::string& out, bool* absent) {
    const uint16_t length = U16();
    // A failed U16 yields 0, which is also a valid length, so only the flag tells an empty string
    // from a failed read. On this path absent is not written.
    if (m_failed) return false;
    *absent = length == 0xFFFF;
    if (*absent) {
      out.clear();
      return true;
    }
    if (length > Left()) {
      m_failed = true;
      return false;
    }
    out.assign(reinterpret_cast<const char*>(m_data + m_cursor), length);
    m_cursor += length;
    return true;
  }

 private:
  // Rounds relative to the start of the chunk's data, where the cursor is 0: 13 becomes 16, and 16
  // stays 16.
  static size_t Padded(size_t position) { return (position + 3) & ~size_t{3}; }

  void Take(void* out, size_t size) {
    // The size test also keeps memcpy away from the possibly null data() of an empty vector, as
    // when a file has no leaf clusters.
    if (!Fits(size, 1) || size == 0) return;
    std::memcpy(out, m_data + m_cursor, size);
    m_cursor += size;
  }
  bool Fits(uint64_t count, uint64_t bytesEach) {
    if (m_failed) return false;
    // count < 2^32 wherever it comes from, so the product does not wrap.
    if (count > UINT32_MAX || count * bytesEach > Left()) m_failed = true;
    return !m_failed;
  }
  bool FitsPadded(uint64_t bytes) {
    if (!Fits(bytes, 1)) return false;
    // The bytes may fit while their padding does not: in a 10-byte chunk, one byte at cursor 8
    // would move the cursor to 12, which fails.
    if (Padded(m_cursor + bytes) > m_size) m_failed = true;
    return !m_failed;
  }

  const uint8_t* m_data;
  size_t m_size;
  size_t m_cursor = 0;
  bool m_failed = false;
};

void ReadHead(CReader& reader, SZibarSptModel& model) {
  reader.Record(&model.m_header, sizeof model.m_header);
  const uint32_t count = reader.U32();
  if (!reader.CountFits(count, 4)) return;
  reader.Array(model.m_leafSizeFactors, count);
}

void ReadIndexed(CReader& reader, SZibarSptIndexed& part) {
  // Starting from an empty part means a second chunk of the same kind replaces the first instead
  // of adding to it.
  part = SZibarSptIndexed{};
  const uint32_t n = reader.U32();
  part.m_vertexCount = n;
  part.m_flags = reader.U32();
  // No return is needed: after Fail the array reads do nothing, the level count reads as 0 and
  // CountFits then ends the function.
  if (n > kMaxVertices) reader.Fail();
  const uint32_t flags = part.m_flags;
  // The arrays lie in the file in the order of these tests, so the order must not change. Flags
  // 0x011 with 4 vertices read 12 floats of coordinates, then 8 of texture coordinates, 80 bytes
  // in all.
  if (flags & kCoords) reader.Array(part.m_coords, 3ull * n);
  if (flags & kNormals) reader.Array(part.m_normals, 3ull * n);
  if (flags & kBinormals) reader.Array(part.m_binormals, 3ull * n);
  if (flags & kTangents) reader.Array(part.m_tangents, 3ull * n);
  if (flags & kTexCoords0) reader.Array(part.m_texCoords0, 2ull * n);
  if (flags & kTexCoords1) reader.Array(part.m_texCoords1, 2ull * n);
  if (flags & kColors) reader.Array(part.m_colors, n);
  if (flags & kWindWeights) reader.Array(part.m_windWeights, n);
  if (flags & kWindMatrixIndices) reader.Bytes(part.m_windMatrixIndices, n);
  if (flags & kUnusedArrays) {
    // Stepped over, so that the cursor stands on the level count.
    reader.SkipArray(2ull * n);
    reader.SkipBytes(n);
  }

  const uint32_t levels = reader.U32();
  // Each level needs at least its 4-byte strip count, so the reserves below are bounded by the
  // chunk's size.
  if (!reader.CountFits(levels, 4)) return;
  part.m_levelStripCounts.reserve(levels);
  part.m_levelFirstStrips.reserve(levels);
  for (uint32_t level = 0; level < levels && !reader.Failed(); ++level) {
    const uint32_t strips = reader.U32();
    // The upper limit keeps the cast to uint16_t below lossless.
    if (strips > kMaxStrips || !reader.CountFits(strips, 4)) {
      reader.Fail();
      return;
    }
    part.m_levelStripCounts.push_back(static_cast<uint16_t>(strips));
    // The number of strips stored by earlier levels: levels of 2, 3 and 1 strips start at strips
    // 0, 2 and 5.
    part.m_levelFirstStrips.push_back(static_cast<uint32_t>(part.m_stripLengths.size()));
    for (uint32_t strip = 0; strip < strips && !reader.Failed(); ++strip) {
      const uint32_t length = reader.U32();
      if (length > kMaxStripIndices) {
        reader.Fail();
        return;
      }
      // Kept as an offset because the pool may still move; FinishStrips turns it into a pointer.
      const size_t start = part.m_indexPool.size();
      reader.AppendU16s(part.m_indexPool, length);
      if (reader.Failed()) return;
      for (size_t i = start; i < part.m_indexPool.size(); ++i) {
        // Every index kept is below the vertex count, so it stays inside each vertex array that is
        // present. With no vertices, any index fails the chunk.
        if (part.m_indexPool[i] >= n) {
          reader.Fail();
          return;
        }
      }
      part.m_stripLengths.push_back(static_cast<uint16_t>(length));
      part.m_stripStarts.push_back(static_cast<uint32_t>(start));
    }
  }

  const uint32_t blocks = reader.U32();
  if (!reader.CountFits(blocks, 4)) return;
  // Each block is a byte count followed by that many bytes with padding. A size that cannot be
  // read gives 0 and the loop stops on the failed flag.
  for (uint32_t block = 0; block < blocks && !reader.Failed(); ++block) reader.SkipBytes(reader.U32());
}

// Reads the corner clusters, the leaf maps and then the levels that refer to both by index. Those
// indices are not checked here but by LeafTablesHold, after the chunk walk.
void ReadLeaves(CReader& reader, SZibarSptModel& model) {
  model.m_leafClusters.clear();
  model.m_leafMapTexCoords.clear();
  model.m_leafMapUnflipped.clear();
  model.m_leafLods.clear();

  const uint32_t clusters = reader.U32();
  if (!reader.CountFits(clusters, sizeof(SLeafCluster))) return;
  model.m_leafClusters.resize(clusters);
  reader.Record(model.m_leafClusters.data(), clusters * sizeof(SLeafCluster));

  const uint32_t maps = reader.U32();
  reader.Array(model.m_leafMapTexCoords, 8ull * maps);
  reader.Bytes(model.m_leafMapUnflipped, maps);

  const uint32_t levels = reader.U32();
  // 8 bytes is the least a level takes: its leaf count and its flags.
  if (!reader.CountFits(levels, 8)) return;
  model.m_leafLods.resize(levels);
  for (SZibarSptLeafLod& lod : model.m_leafLods) {
    const uint32_t n = reader.U32();
    lod.m_leafCount = n;
    lod.m_flags = reader.U32();
    if (n > kMaxLeaves) reader.Fail();
    if (reader.Failed()) return;
    // A level without leaves has no arrays, whatever its flags say; the next level's count follows
    // directly.
    if (n == 0) continue;
    // Map indices, cluster indices and centres are present for every level with leaves. The others
    // depend on the flags and follow in the order tested.
    reader.Bytes(lod.m_mapIndices, n);
    reader.Bytes(lod.m_clusterIndices, n);
    reader.Array(lod.m_centres, 3ull * n);
    if (lod.m_flags & kLeafColorsPrecomputed) reader.Array(lod.m_colorsPrecomputed, n);
    if (lod.m_flags & kLeafColors) reader.Array(lod.m_colors, n);
    if (lod.m_flags & kLeafNormals) reader.Array(lod.m_normals, 3ull * n);
    if (lod.m_flags & kLeafBinormals) reader.Array(lod.m_binormals, 3ull * n);
    if (lod.m_flags & kLeafTangents) reader.Array(lod.m_tangents, 3ull * n);
    if (lod.m_flags & kLeafWindWeights) reader.Array(lod.m_windWeights, n);
    if (lod.m_flags & kLeafWindMatrixIndices) reader.Bytes(lod.m_windMatrixIndices, n);
  }
}

void ReadBillboard(CReader& reader, SZibarSptModel& model) {
  model.m_360TexCoords.clear();
  reader.Record(&model.m_billboard, sizeof model.m_billboard);
  if (reader.Failed()) return;
  // The count comes from the record just copied. The limit of 64 images keeps the array at 512
  // floats or fewer.
  if (model.m_billboard.imageCount > kMax360Images) {
    reader.Fail();
    return;
  }
  reader.Array(model.m_360TexCoords, 8ull * model.m_billboard.imageCount);
}

void ReadCollisions(CReader& reader, SZibarSptModel& model) {
  model.m_collisions.clear();
  const uint32_t count = reader.U32();
  if (!reader.CountFits(count, sizeof(SCollision))) return;
  model.m_collisions.resize(count);
  reader.Record(model.m_collisions.data(), count * sizeof(SCollision));
}

// A name after the branch name: present unless its length is 0xFFFF; a name the data no longer
// reaches counts as present and fails the chunk.
void ReadFurtherName(CReader& reader, std::string& name, bool& present) {
  if (reader.Failed()) return;
  if (reader.Left() < 2) {
    present = true;
    reader.Fail();
    return;
  }
  bool absent = false;
  reader.String(name, &absent);
  present = !absent;
}

void ReadNameList(CReader& reader, std::vector<std::string>& names) {
  if (reader.Failed()) return;
  if (reader.Left() < 2) {
    names.clear();
    reader.Fail();
    return;
  }
  const uint16_t count = reader.U16();
  if (!reader.CountFits(count, 2)) return;  // each entry needs at least its length
  names.assign(count, std::string());
  bool absent = false;
  // An absent entry stays in the list as an empty string, so later names keep their positions.
  for (std::string& name : names) {
    if (!reader.String(name, &absent)) return;
  }
}

void ReadTexts(CReader& reader, SZibarSptModel& model) {
  if (reader.Left() < 2) {
    reader.Fail();
    return;
  }
  bool absent = false;
  // The absent result is not used: a missing branch name simply becomes an empty string.
  reader.String(model.m_branchTextureName, &absent);
  ReadFurtherName(reader, model.m_compositeName, model.m_hasCompositeName);
  ReadFurtherName(reader, model.m_selfShadowName, model.m_hasSelfShadowName);
  ReadFurtherName(reader, model.m_fourthName, model.m_hasFourthName);
  ReadNameList(reader, model.m_leafTextureNames);
  ReadNameList(reader, model.m_frondTextureNames);
}

// Must run once the index pool is complete; any later growth of the pool would leave these
// pointers dangling.
void FinishStrips(SZibarSptIndexed& part) {
  part.m_stripPointers.assign(part.m_stripStarts.size(), nullptr);
  // With an empty pool every strip has length 0, and its pointer stays null.
  if (part.m_indexPool.empty()) return;
  for (size_t strip = 0; strip < part.m_stripStarts.size(); ++strip)
    part.m_stripPointers[strip] = part.m_indexPool.data() + part.m_stripStarts[strip];
}

bool LeafTablesHold(const SZibarSptModel& model) {
  const size_t clusters = model.m_leafClusters.size();
  // Eight floats make one map, so 16 floats allow the map indices 0 and 1.
  const size_t maps = model.m_leafMapTexCoords.size() / 8;
  for (const SZibarSptLeafLod& lod : model.m_leafLods) {
    for (uint8_t cluster : lod.m_clusterIndices) {
      if (cluster >= clusters) return false;
    }
    for (uint8_t map : lod.m_mapIndices) {
      if (map >= maps) return false;
    }
  }
  return true;
}

}  // namespace

SZibarSptModel::SZibarSptModel() {
  for (float(&material)[13] : m_materials) {
    for (int i = 0; i < 13; ++i) material[i] = i < 6 ? 1.0f : 0.0f;
  }
  // Links in at the front. The list holds the model's address, which is why models cannot be
  // copied.
  m_pNext = ms_pFirst;
  if (ms_pFirst) ms_pFirst->m_pPrevious = this;
  ms_pFirst = this;
}

SZibarSptModel::~SZibarSptModel() {
  if (m_pPrevious) {
    m_pPrevious->m_pNext = m_pNext;
  } else {
    // Without a predecessor this model is the head, so the head moves on.
    ms_pFirst = m_pNext;
  }
  if (m_pNext) m_pNext->m_pPrevious = m_pPrevious;
}

bool SZibarSptModel::Load(const uint8_t* data, size_t size, std::string& error) {
  // The order matters: pointer and size are tested before any byte is read. Bytes 8 to 11 hold the
  // version and 12 to 15 the chunk count.
  if (!data || size < 16 || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    error = kNotConverted;
    return false;
  }
  if (LoadU32(data + 8) != kVersion) {
    error = kBadVersion;
    return false;
  }
  const uint32_t chunks = LoadU32(data + 12);
  if (chunks == 0) {
    error = kCorrupt;
    return false;
  }

  bool haveHeader = false;
  size_t position = 16;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    // Chunks start at multiples of 4 from the start of the file: 5 data bytes from 24 end at 29,
    // and the next chunk starts at 32.
    position = (position + 3) & ~size_t{3};
    // Rounding up can pass the end, so that is tested first; otherwise the subtraction would wrap.
    if (position > size || size - position < 8) {
      error = kTruncatedChunk;
      return false;
    }
    const uint32_t tag = LoadU32(data + position);
    const uint32_t dataSize = LoadU32(data + position + 4);
    position += 8;
    if (dataSize > size - position) {
      error = kTruncatedChunk;
      return false;
    }
    CReader reader(data + position, dataSize);
    switch (tag) {
      case Tag("HEAD"):
        ReadHead(reader, *this);
        haveHeader = true;
        break;
      case Tag("BRCH"):
        ReadIndexed(reader, m_branches);
        break;
      case Tag("FRND"):
        ReadIndexed(reader, m_fronds);
        break;
      case Tag("LEAF"):
        ReadLeaves(reader, *this);
        break;
      case Tag("BILL"):
        ReadBillboard(reader, *this);
        break;
      case Tag("COLL"):
        ReadCollisions(reader, *this);
        break;
      case Tag("TEXS"):
        ReadTexts(reader, *this);
        break;
      default:
        break;  // a chunk of another kind is skipped
    }
    if (reader.Failed()) {
      error = kCorrupt;
      return false;
    }
    // Advances by the stated size, not by what was read, so a chunk may end in bytes its reader
    // ignores.
    position += dataSize;
  }
  // Only the header chunk is required; the others may be missing and may come in any order.
  if (!haveHeader) {
    error = kCorrupt;
    return false;
  }
  if (!LeafTablesHold(*this)) {
    error = kCorruptLeafTables;
    return false;
  }
  // Gives each leaf level a factor: 2 factors for 4 levels become 4, the added ones 1.0. Surplus
  // factors are kept.
  if (m_leafSizeFactors.size() < m_leafLods.size()) m_leafSizeFactors.resize(m_leafLods.size(), 1.0f);

  FinishStrips(m_branches);
  FinishStrips(m_fronds);
  m_leafTextureNamePointers.clear();
  // These pointers hold only while the name vector and its strings stay unchanged.
  for (const std::string& name : m_leafTextureNames) m_leafTextureNamePointers.push_back(name.c_str());
  m_frondTextureNamePointers.clear();
  for (const std::string& name : m_frondTextureNames) m_frondTextureNamePointers.push_back(name.c_str());
  m_loaded = true;
  ResetSettingsFromFile();
  return true;
}

// Overwrites the constructor's defaults and any settings made since loading. The rocking phase
// offset has no header field and goes back to 0.
void SZibarSptModel::ResetSettingsFromFile() {
  for (int i = 0; i < 4; ++i) m_lightingMethods[i] = static_cast<int32_t>(m_header.lightingMethods[i]);
  for (int i = 0; i < 3; ++i) m_windMethods[i] = static_cast<int32_t>(m_header.windMethods[i]);
  m_unusedSetting = m_header.unused80;
  std::memcpy(m_materials, m_header.materials, sizeof m_materials);
  m_requestedSize = m_header.treeSize;
  m_sizeVariance = m_header.sizeVariance;
  m_lodNear = m_header.lodNear;
  m_lodFar = m_header.lodFar;
  m_windStrength = m_header.windStrength;
  m_rockingPhaseOffset = 0.0f;
  m_leafRocking = m_header.leafRocking != 0;
}
