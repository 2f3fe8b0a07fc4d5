/*
 * Builds .gr2 model files in memory, byte by byte, for tests. GrannyFileWriter keeps a byte buffer
 * and a fixup list per section and hands out section-and-offset places, and Bytes joins them into
 * one image. On top of it, the gr2 part walks a File description, reserves records of fixed size,
 * fills in their fields and links them by pointers, so a thing must have its place before a
 * pointer to it is written. Vertices and extended data go through the encoders, which turn named
 * doubles into the bytes a layout asks for. A requested damage is worked in at the point where the
 * affected field is written, or after everything else if it has to sit at the end of a section.
 */
#include "writers/GrannyFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace nerim::test {

const uint8_t GrannyFileWriter::kMagic[16] = {0xE5, 0x9B, 0x49, 0x5E, 0x6F, 0x63, 0x1F, 0x14,
                                              0x1E, 0x13, 0xEB, 0xA9, 0x90, 0xBE, 0xED, 0xC4};

namespace {

// Rounds up by division, so the alignment need not be a power of two: 13 at alignment 8 gives 20 /
// 8 * 8 = 16. Alignments 0 and 1 return the value as it is, which also avoids dividing by zero.
size_t AlignUp(size_t value, size_t alignment) {
  return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace

// Grows the image when the field lies past its end and fills any gap with zeros. Bytes uses it
// both to fill in header fields and, with the image's own size as the offset, to append. The value
// is copied in the host's byte order, so a little-endian host is assumed.
void PutU32(std::vector<uint8_t>& image, size_t offset, uint32_t value) {
  if (image.size() < offset + 4) image.resize(offset + 4);
  std::memcpy(image.data() + offset, &value, 4);
}

// Unlike PutU32 this does not look at the size: the four bytes at `offset` must already be in the
// image.
uint32_t GetU32(const std::vector<uint8_t>& image, size_t offset) {
  uint32_t value;
  std::memcpy(&value, image.data() + offset, 4);
  return value;
}

GrannyFileWriter::GrannyFileWriter(int sectionCount) : m_sections(sectionCount) {}

void GrannyFileWriter::SetSectionAlignment(int section, uint32_t alignment) {
  m_sections.at(section).alignment = alignment;
}

// The resize zeroes both the padding and the new bytes, so callers write only the fields that are
// not zero. The result is an offset and not an address, so it stays valid when later calls make
// the section's buffer move. Alignment is counted from the start of the section.
GrannyFileWriter::Ref GrannyFileWriter::Reserve(int section, size_t size, size_t alignment) {
  std::vector<uint8_t>& bytes = m_sections.at(section).bytes;
  const size_t offset = AlignUp(bytes.size(), alignment);
  bytes.resize(offset + size);
  return {section, static_cast<uint32_t>(offset)};
}

GrannyFileWriter::Ref GrannyFileWriter::Append(int section, const void* bytes, size_t size,
                                               size_t alignment) {
  const Ref at = Reserve(section, size, alignment);
  // With no bytes to copy, `bytes` may be null, as the data of an empty vector can be.
  if (size) Write(at, bytes, size);
  return at;
}

GrannyFileWriter::Ref GrannyFileWriter::AppendText(int section, std::string_view text) {
  // The one extra byte stays zero from Reserve and is the terminator.
  const Ref at = Reserve(section, text.size() + 1, 1);
  Write(at, text.data(), text.size());
  return at;
}

// Only fills space that was reserved before and never grows the section. A null Ref also throws,
// since section -1 becomes a huge index for at().
void GrannyFileWriter::Write(Ref at, const void* bytes, size_t size) {
  std::vector<uint8_t>& data = m_sections.at(at.section).bytes;
  if (at.offset + size > data.size()) throw std::out_of_range("write past the section");
  std::memcpy(data.data() + at.offset, bytes, size);
}

// The fixup is kept with the section that holds the pointer, not with the one it points to. The
// zero is written first, so a place outside the section throws before any fixup is recorded.
// Writing the same place twice does not remove the first fixup.
void GrannyFileWriter::WritePointer(Ref at, Ref target) {
  Write<uint64_t>(at, 0);
  if (target.IsNull()) return;
  m_sections.at(at.section)
      .fixups.push_back({at.offset, static_cast<uint32_t>(target.section), target.offset});
}

void GrannyFileWriter::WriteUnfixedPointer(Ref at, uint64_t value) {
  Write(at, value);
}

void GrannyFileWriter::AddRawFixup(int section, uint32_t position, uint32_t targetSection,
                                   uint32_t targetOffset) {
  m_sections.at(section).fixups.push_back({position, targetSection, targetOffset});
}

// Works on copies and leaves the writer unchanged, so it can be called again after more has been
// added. With 6 sections the header and table take 104 + 6 * 44 = 368 bytes, already a multiple of
// 16, so the first section's data starts there.
std::vector<uint8_t> GrannyFileWriter::Bytes() const {
  const uint32_t count = static_cast<uint32_t>(m_sections.size());
  const uint32_t headerSize = kHeaderSize + count * kSectionEntrySize;
  std::vector<uint8_t> image(headerSize, 0);
  std::memcpy(image.data(), kMagic, sizeof kMagic);
  PutU32(image, 16, headerSize);
  PutU32(image, 32, 7);                 // revision
  PutU32(image, 44, kHeaderSize - 32);  // the section table, counted from offset 32
  PutU32(image, 48, count);
  PutU32(image, 60, static_cast<uint32_t>(m_root.section));
  PutU32(image, 64, m_root.offset);
  PutU32(image, 68, 0x80000039u);  // type tag

  std::vector<uint32_t> dataOffsets(count);
  // All section data goes in before any fixup table, so the offsets are noted here and the table
  // entries are filled in by the next loop. An empty section still gets an offset.
  for (uint32_t i = 0; i < count; ++i) {
    image.resize(AlignUp(image.size(), 16));
    dataOffsets[i] = static_cast<uint32_t>(image.size());
    image.insert(image.end(), m_sections[i].bytes.begin(), m_sections[i].bytes.end());
  }
  for (uint32_t i = 0; i < count; ++i) {
    const Section& section = m_sections[i];
    const size_t entry = kHeaderSize + i * kSectionEntrySize;
    const uint32_t size = static_cast<uint32_t>(section.bytes.size());
    PutU32(image, entry + 0, 0);  // stored, not compressed
    PutU32(image, entry + 4, dataOffsets[i]);
    PutU32(image, entry + 8, size);
    PutU32(image, entry + 12, size);
    PutU32(image, entry + 16, section.alignment);
    // The fixup table starts at the current end of the image, so this has to be read before the
    // loop below appends this section's fixups. Each fixup adds 12 bytes.
    PutU32(image, entry + 28, static_cast<uint32_t>(image.size()));
    PutU32(image, entry + 32, static_cast<uint32_t>(section.fixups.size()));
    // In position order, as a converter laying out its sections writes them.
    std::vector<Fixup> fixups = section.fixups;
    // The recorded order differs from position order: a record's array pointer is often written
    // after the pointers inside that array, which lie further on. Fixups with equal positions keep
    // the order in which they were added.
    std::stable_sort(fixups.begin(), fixups.end(),
                     [](const Fixup& a, const Fixup& b) { return a.position < b.position; });
    for (const Fixup& fixup : fixups) {
      // Taken once, because each PutU32 below makes the image longer.
      const size_t at = image.size();
      PutU32(image, at, fixup.position);
      PutU32(image, at + 4, fixup.targetSection);
      PutU32(image, at + 8, fixup.targetOffset);
    }
  }
  return image;
}

namespace gr2 {
namespace {

using Ref = GrannyFileWriter::Ref;

// Bytes per element of each member type up to 22 (1, the inline record, is measured by its layout).
constexpr int kElementSizes[23] = {0, 0, 8, 12, 12, 16, 0, 20, 8, 68, 4, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 2, 8};

// A width of 0 or less counts as a single element.
int ElementCount(const Member& member) {
  return member.width > 1 ? member.width : 1;
}

// Rounds to the nearest half float, ties away from zero. 1.5 splits into 0.75 x 2^1, so the biased
// exponent is 15 and the mantissa 0.5 * 1024 = 512, giving 0x3E00. The sign is taken off first and
// put back at each return except for NaN, which always becomes 0x7E00.
uint16_t ToHalf(double value) {
  const uint16_t sign = std::signbit(value) ? 0x8000 : 0;
  value = std::fabs(value);
  if (std::isnan(value)) return 0x7E00;
  // 65520 lies halfway between 65504, the largest finite half, and 65536, so from here on values
  // round to infinity. Infinity itself leaves here too and never reaches frexp.
  if (value >= 65520.0) return sign | 0x7C00;
  // Below 2^-14 a half has no implicit leading one and counts in steps of 2^-24, so the scaled
  // value is the bit pattern itself. Rounding up to 1024 gives 0x0400, which is the smallest
  // normal half.
  if (value < std::ldexp(1.0, -14)) return sign | static_cast<uint16_t>(std::lround(std::ldexp(value, 24)));
  int exponent;
  const double fraction =
      std::frexp(value, &exponent);  // value = fraction x 2^exponent, fraction in [0.5, 1)
  int biased = exponent - 1 + 15;
  long mantissa = std::lround((fraction * 2 - 1) * 1024);
  // Rounding can fill the mantissa: 1.9999 gives 1023.9, rounded to 1024, which must carry into
  // the exponent and yields 0x4000, that is 2.0.
  if (mantissa == 1024) {
    mantissa = 0;
    ++biased;
  }
  if (biased >= 31) return sign | 0x7C00;
  return sign | static_cast<uint16_t>(biased << 10) | static_cast<uint16_t>(mantissa);
}

// Does no bounds check: the caller sizes `bytes` for the whole member beforehand.
template <typename T>
void GrannyFileWriterPut(std::vector<uint8_t>& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

double Clamp(double value, double low, double high) {
  return value < low ? low : value > high ? high : value;
}

// Integer types drop the fraction while normalized ones round: 3.9 as type 12 is stored as 3, and
// 0.5 as type 14 is 127.5, stored as 128. Values are clamped before the cast, because converting a
// double that the integer type cannot hold is undefined. Type 13 maps -1 to -127, so -128 is not
// produced. A type without a case leaves the bytes zero.
void EncodeScalar(int type, double v, std::vector<uint8_t>& bytes, size_t at) {
  switch (type) {
    case 10:
      GrannyFileWriterPut(bytes, at, static_cast<float>(v));
      break;
    case 11:
      GrannyFileWriterPut(bytes, at, static_cast<int8_t>(Clamp(v, -128, 127)));
      break;
    case 12:
      GrannyFileWriterPut(bytes, at, static_cast<uint8_t>(Clamp(v, 0, 255)));
      break;
    case 13:
      GrannyFileWriterPut(bytes, at, static_cast<int8_t>(std::lround(Clamp(v, -1, 1) * 127)));
      break;
    case 14:
      GrannyFileWriterPut(bytes, at, static_cast<uint8_t>(std::lround(Clamp(v, 0, 1) * 255)));
      break;
    case 15:
      GrannyFileWriterPut(bytes, at, static_cast<int16_t>(Clamp(v, -32768, 32767)));
      break;
    case 16:
      GrannyFileWriterPut(bytes, at, static_cast<uint16_t>(Clamp(v, 0, 65535)));
      break;
    case 17:
      GrannyFileWriterPut(bytes, at, static_cast<int16_t>(std::lround(Clamp(v, -1, 1) * 32767)));
      break;
    case 18:
      GrannyFileWriterPut(bytes, at, static_cast<uint16_t>(std::lround(Clamp(v, 0, 1) * 65535)));
      break;
    case 19:
      GrannyFileWriterPut(bytes, at, static_cast<int32_t>(Clamp(v, -2147483648.0, 2147483647.0)));
      break;
    case 20:
      GrannyFileWriterPut(bytes, at, static_cast<uint32_t>(Clamp(v, 0, 4294967295.0)));
      break;
    case 21:
      GrannyFileWriterPut(bytes, at, ToHalf(v));
      break;
    default:
      break;
  }
}

// Adds up element size times element count with no padding between members, so the skinned layout
// gives 12 + 4 + 4 + 12 + 8 = 40. Inline records (type 1) are measured by recursion, and unknown
// types add nothing.
int LayoutSizeAt(const File& file, int layout, int depth) {
  // A layout that holds itself inline has no size; stop before the recursion runs away.
  if (layout < 0 || layout >= static_cast<int>(file.layouts.size()) || depth > 64) return 0;
  int size = 0;
  for (const Member& member : file.layouts[layout].members) {
    const int element = member.type == 1
                            ? LayoutSizeAt(file, member.layout, depth + 1)
                            : (member.type >= 0 && member.type < 23 ? kElementSizes[member.type] : 0);
    size += element * ElementCount(member);
  }
  return size;
}

// Values of one object in a layout, in the layout's bytes.
std::vector<uint8_t> EncodeObject(const File& file, int layout, const Values& values) {
  std::vector<uint8_t> bytes(LayoutSize(file, layout), 0);
  if (layout < 0) return bytes;
  size_t offset = 0;
  for (const Member& member : file.layouts[layout].members) {
    const int size = MemberSize(file, member);
    if (member.name) {
      for (const auto& [name, elements] : values) {
        if (name != *member.name) continue;
        const std::vector<uint8_t> encoded = EncodeMember(member, elements);
        std::memcpy(bytes.data() + offset, encoded.data(), encoded.size());
        break;
      }
    }
    // Advances for unnamed and unmatched members as well, otherwise every later member would land
    // too early.
    offset += size;
  }
  return bytes;
}

// Writes one File, once: the place lists grow with each Write and the entries are looked up by the
// File's own indices. The File is held by reference and must outlive the writer.
class CModelFileWriter {
 public:
  explicit CModelFileWriter(const File& file) : m_file(file), m_w(file.sectionCount) {}

  // The order follows the references: materials and meshes need the layouts, meshes need the
  // materials, models need the skeletons and meshes, and the root needs the models and animations.
  // The deferred damage must stay last, since any later record could land behind it in the same
  // section.
  std::vector<uint8_t> Write() {
    WriteLayouts();
    WriteSkeletons();
    WriteMaterials();
    WriteMeshes();
    WriteModels();
    WriteAnimations();
    WriteRoot();
    WriteDeferredDamage();
    return m_w.Bytes();
  }

 private:
  int Records() const { return m_file.placement.records; }

  // Section -1 stands for the section of the records. The space comes back zeroed, so fields that
  // are not written read as 0 or null.
  Ref Record(size_t size, int section = -1) {
    return m_w.Reserve(section < 0 ? Records() : section, size, 8);
  }

  // Each call appends its own copy of the text, even for a name used before. A name without a
  // value becomes a null pointer, while an empty one points to a lone terminator.
  void WriteName(Ref at, const Name& name) {
    m_w.WritePointer(at, name ? m_w.AppendText(Records(), *name) : Ref{});
  }

  // An empty array gives a null Ref, so the pointer next to a zero count is null too.
  template <typename T>
  Ref AppendArray(int section, const std::vector<T>& values) {
    if (values.empty()) return {};
    return m_w.Append(section, values.data(), values.size() * sizeof(T), 8);
  }

  // Reserves every layout before filling any, so a member can refer to a layout that comes later
  // or to its own. The extra 44 bytes stay zero and form the end member of type 0: five members
  // take 6 * 44 = 264 bytes.
  void WriteLayouts() {
    for (const Layout& layout : m_file.layouts) m_layouts.push_back(Record((layout.members.size() + 1) * 44));
    for (size_t i = 0; i < m_file.layouts.size(); ++i) {
      const Layout& layout = m_file.layouts[i];
      for (size_t k = 0; k < layout.members.size(); ++k) {
        const Member& member = layout.members[k];
        const Ref at = m_layouts[i] + static_cast<uint32_t>(k * 44);
        m_w.Write<int32_t>(at, member.type);
        WriteName(at + 4, member.name);
        m_w.WritePointer(at + 12, LayoutRef(member.layout));
        m_w.Write<int32_t>(at + 20, member.width);
      }
    }
  }

  // A negative index means no layout and gives null; an index past the list throws.
  Ref LayoutRef(int layout) const { return layout >= 0 ? m_layouts.at(layout) : Ref{}; }

  void WriteSkeletons() {
    for (size_t s = 0; s < m_file.skeletons.size(); ++s) {
      const Skeleton& skeleton = m_file.skeletons[s];
      const Ref record = Record(40);
      m_skeletons.push_back(record);
      WriteName(record, skeleton.name);
      m_w.Write<int32_t>(record + 8, static_cast<int32_t>(skeleton.bones.size()));
      // The count claims one bone more than will be written, and the bone pointer waits for
      // WriteDeferredDamage. For two bones the count is 3, which asks for 492 bytes, while the
      // array has 328 with only the bone names behind it.
      if (s == 0 && m_file.damage == Damage::ArrayPastSection) {
        m_w.Write<int32_t>(record + 8, static_cast<int32_t>(skeleton.bones.size() + 1));
        m_deferredBones = record;  // written last, so nothing follows it in the section
        continue;
      }
      m_w.WritePointer(record + 12, WriteBones(skeleton));
    }
  }

  // The whole array is reserved before the first name, because names go to the same section and
  // would otherwise end up between the bones. Of the 164 bytes per bone, 12 hold name and parent,
  // 68 the transform and 64 the matrix; the last 20 stay zero.
  Ref WriteBones(const Skeleton& skeleton) {
    if (skeleton.bones.empty()) return {};
    const Ref bones = Record(skeleton.bones.size() * 164);
    for (size_t b = 0; b < skeleton.bones.size(); ++b) {
      const Bone& bone = skeleton.bones[b];
      const Ref at = bones + static_cast<uint32_t>(b * 164);
      WriteName(at, bone.name);
      m_w.Write<int32_t>(at + 8, bone.parent);
      WriteTransform(at + 12, bone.local);
      m_w.Write(at + 80, bone.inverseWorld.data(), 64);
    }
    return bones;
  }

  // Fills 4 + 12 + 16 + 36 = 68 bytes, which matches the table's size for a type 9 member.
  void WriteTransform(Ref at, const Transform& t) {
    m_w.Write(at, t.flags);
    m_w.Write(at + 4, t.position.data(), 12);
    m_w.Write(at + 16, t.orientation.data(), 16);
    m_w.Write(at + 32, t.scaleShear.data(), 36);
  }

  void WriteMaterials() {
    // All records are reserved first because a map may name a material further down the list, as
    // the first material of HeroFile does.
    for (size_t i = 0; i < m_file.materials.size(); ++i) m_materials.push_back(Record(44));
    for (size_t i = 0; i < m_file.materials.size(); ++i) {
      const Material& material = m_file.materials[i];
      const Ref record = m_materials[i];
      WriteName(record, material.name);
      m_w.Write<int32_t>(record + 8, static_cast<int32_t>(material.maps.size()));
      if (!material.maps.empty()) {
        const Ref maps = Record(material.maps.size() * 16);
        for (size_t k = 0; k < material.maps.size(); ++k) {
          const Ref at = maps + static_cast<uint32_t>(k * 16);
          WriteName(at, material.maps[k].usage);
          m_w.WritePointer(at + 8, MaterialRef(material.maps[k].material));
        }
        // Applies only if the last material has maps. The raw value is the offset plus 0x1000, so
        // it is not null even for offset 0, yet no fixup covers it.
        if (i + 1 == m_file.materials.size() && m_file.damage == Damage::UnfixedLastMapArray)
          m_w.WriteUnfixedPointer(record + 12, 0x1000 + maps.offset);
        else
          m_w.WritePointer(record + 12, maps);
      }
      // The texture is a record of its own holding just a name pointer, so the file name is two
      // pointers away from the material.
      if (material.texture) {
        const Ref texture = Record(8);
        WriteName(texture, material.texture);
        m_w.WritePointer(record + 20, texture);
      }
      // The layout index alone decides: with -1 the extended values are ignored and both pointers
      // stay null.
      if (material.extendedLayout >= 0) {
        m_w.WritePointer(record + 28, LayoutRef(material.extendedLayout));
        const std::vector<uint8_t> object = EncodeObject(m_file, material.extendedLayout, material.extended);
        m_w.WritePointer(record + 36, m_w.Append(Records(), object.data(), object.size(), 8));
      }
    }
  }

  Ref MaterialRef(int material) const { return material >= 0 ? m_materials.at(material) : Ref{}; }

  void WriteMeshes() {
    for (size_t i = 0; i < m_file.meshes.size(); ++i) {
      const Mesh& mesh = m_file.meshes[i];
      const Ref record = Record(76);
      m_meshes.push_back(record);
      WriteName(record, mesh.name);
      // Only decides which section receives the vertices; the records are the same for both kinds
      // of mesh.
      const bool skinned = mesh.bones.size() >= 2;
      if (!mesh.noVertexData) {
        const Ref data = Record(20);
        m_w.WritePointer(data, LayoutRef(mesh.layout));
        m_w.Write<int32_t>(data + 8, static_cast<int32_t>(mesh.vertices.size()));
        std::vector<uint8_t> vertices;
        for (const Values& vertex : mesh.vertices) {
          const std::vector<uint8_t> bytes = EncodeObject(m_file, mesh.layout, vertex);
          vertices.insert(vertices.end(), bytes.begin(), bytes.end());
        }
        // With layout -1 each vertex encodes to no bytes, so the vertex count is kept but its data
        // pointer stays null.
        if (!vertices.empty()) {
          const int section = skinned ? m_file.placement.skinnedVertices : m_file.placement.rigidVertices;
          m_w.WritePointer(data + 12, m_w.Append(section, vertices.data(), vertices.size(), 8));
        }
        if (i == 0 && m_file.damage == Damage::UnfixedMeshPointer)
          m_w.WriteUnfixedPointer(record + 8, 0x1000 + data.offset);
        else
          m_w.WritePointer(record + 8, data);
      }
      if (!mesh.noTopology) m_w.WritePointer(record + 28, WriteTopology(mesh));
      m_w.Write<int32_t>(record + 36, static_cast<int32_t>(mesh.materials.size()));
      if (!mesh.materials.empty()) {
        // One 8-byte pointer per material slot; a slot of -1 stays in the array as a null pointer,
        // so the later slots keep their numbers.
        const Ref bindings = Record(mesh.materials.size() * 8);
        for (size_t k = 0; k < mesh.materials.size(); ++k)
          m_w.WritePointer(bindings + static_cast<uint32_t>(k * 8), MaterialRef(mesh.materials[k]));
        m_w.WritePointer(record + 40, bindings);
      }
      m_w.Write<int32_t>(record + 48, static_cast<int32_t>(mesh.bones.size()));
      if (!mesh.bones.empty()) {
        const Ref bindings = Record(mesh.bones.size() * 44);
        for (size_t k = 0; k < mesh.bones.size(); ++k) {
          const Ref at = bindings + static_cast<uint32_t>(k * 44);
          WriteName(at, mesh.bones[k].name);
          m_w.Write(at + 8, mesh.bones[k].boxMin.data(), 12);
          m_w.Write(at + 20, mesh.bones[k].boxMax.data(), 12);
        }
        m_w.WritePointer(record + 52, bindings);
      }
    }
  }

  // The topology record goes with the other records, while groups and indices go to the index
  // section. Each group is three int32 values, 12 bytes.
  Ref WriteTopology(const Mesh& mesh) {
    const Ref topology = Record(36);
    const int section = m_file.placement.indices;
    m_w.Write<int32_t>(topology, static_cast<int32_t>(mesh.groups.size()));
    if (!mesh.groups.empty()) {
      std::vector<int32_t> groups;
      for (const TriangleGroup& g : mesh.groups) groups.insert(groups.end(), {g.material, g.first, g.count});
      m_w.WritePointer(topology + 4, m_w.Append(section, groups.data(), groups.size() * 4, 4));
    }
    // The two index widths have separate count and pointer fields, and the pair not used stays
    // zero. Indices must be below 65536 for the narrow form, since the conversion keeps just the
    // low 16 bits.
    if (mesh.indices16) {
      std::vector<uint16_t> indices(mesh.indices.begin(), mesh.indices.end());
      m_w.Write<int32_t>(topology + 24, static_cast<int32_t>(indices.size()));
      m_w.WritePointer(topology + 28, AppendArray(section, indices));
    } else {
      m_w.Write<int32_t>(topology + 12, static_cast<int32_t>(mesh.indices.size()));
      m_w.WritePointer(topology + 16, AppendArray(section, mesh.indices));
    }
    return topology;
  }

  // Skeleton and mesh indices go through at(), so an index past the list throws. A negative
  // skeleton writes null, but a negative mesh index throws as well.
  void WriteModels() {
    for (size_t i = 0; i < m_file.models.size(); ++i) {
      const Model& model = m_file.models[i];
      const Ref record = Record(112);
      m_models.push_back(record);
      // The name pointer is left for WriteDeferredDamage. A first model without a name has nothing
      // to leave unterminated and is written as usual.
      if (i == 0 && m_file.damage == Damage::UnterminatedName && model.name)
        m_deferredName = record;
      else
        WriteName(record, model.name);
      m_w.WritePointer(record + 8, model.skeleton >= 0 ? m_skeletons.at(model.skeleton) : Ref{});
      m_w.Write<int32_t>(record + 84, static_cast<int32_t>(model.meshes.size()));
      // Overwrites the real count; the bindings and their pointer are still written as for an
      // undamaged file.
      if (i == 0 && m_file.damage == Damage::NegativeCount) m_w.Write<int32_t>(record + 84, -1);
      if (!model.meshes.empty()) {
        const Ref bindings = Record(model.meshes.size() * 8);
        for (size_t k = 0; k < model.meshes.size(); ++k)
          m_w.WritePointer(bindings + static_cast<uint32_t>(k * 8), m_meshes.at(model.meshes[k]));
        m_w.WritePointer(record + 88, bindings);
      }
    }
  }

  // Returns the place of the curve data for the caller to point `field` at. With `unfixed` it
  // writes the raw pointer into `field` itself and returns null, so the caller must not write the
  // field again or the value would be replaced by 0.
  Ref WriteCurve(const Curve& curve, bool unfixed, Ref field) {
    if (curve.format < 0) return {};
    const int section = m_file.placement.curves;
    Ref data;
    switch (curve.format) {
      case 0:
      case 3:
        data = m_w.Reserve(section, 16, 8);
        m_w.Write<int32_t>(data + 4, static_cast<int32_t>(curve.controls.size()));
        m_w.WritePointer(data + 8, AppendArray(section, curve.controls));
        break;
      case 1:
        data = m_w.Reserve(section, 28, 8);
        m_w.Write<int32_t>(data + 4, static_cast<int32_t>(curve.knots.size()));
        m_w.WritePointer(data + 8, AppendArray(section, curve.knots));
        m_w.Write<int32_t>(data + 16, static_cast<int32_t>(curve.controls.size()));
        m_w.WritePointer(data + 20, AppendArray(section, curve.controls));
        break;
      case 4:
      case 5: {
        // Holds a fixed number of floats after a 4-byte head, 16 bytes for format 4 and 20 for
        // format 5. Missing controls stay zero and extra ones are dropped.
        const size_t floats = curve.format == 4 ? 3 : 4;
        data = m_w.Reserve(section, 4 + floats * 4, 8);
        for (size_t k = 0; k < floats && k < curve.controls.size(); ++k)
          m_w.Write<float>(data + static_cast<uint32_t>(4 + k * 4), curve.controls[k]);
        break;
      }
      default:
        data = m_w.Reserve(section, 2, 8);
        break;
    }
    // The format and degree bytes open every kind of curve data, so they are written once here,
    // after the switch has reserved the space.
    m_w.Write<uint8_t>(data, static_cast<uint8_t>(curve.format));
    m_w.Write<uint8_t>(data + 1, static_cast<uint8_t>(curve.degree));
    if (unfixed) m_w.WriteUnfixedPointer(field, 0x1000 + data.offset);
    return unfixed ? Ref{} : data;
  }

  // Only the animation records can be moved to another section; their names, group arrays and
  // track groups stay with the records, and the fixups carry the pointers across.
  void WriteAnimations() {
    const int section = m_file.placement.animations >= 0 ? m_file.placement.animations : Records();
    for (size_t a = 0; a < m_file.animations.size(); ++a) {
      const Animation& animation = m_file.animations[a];
      const Ref record = Record(56, section);
      m_animations.push_back(record);
      WriteName(record, animation.name);
      m_w.Write(record + 8, animation.duration);
      m_w.Write(record + 12, animation.timeStep);
      m_w.Write<int32_t>(record + 20, static_cast<int32_t>(animation.groups.size()));
      m_w.Write<int32_t>(record + 32, animation.defaultLoopCount);
      m_w.Write<uint32_t>(record + 36, animation.flags);
      // Without groups the count is already 0 and the group pointer stays null.
      if (animation.groups.empty()) continue;
      const Ref groups = Record(animation.groups.size() * 8);
      for (size_t g = 0; g < animation.groups.size(); ++g)
        m_w.WritePointer(groups + static_cast<uint32_t>(g * 8),
                         WriteTrackGroup(animation.groups[g], a == 0 && g == 0));
      m_w.WritePointer(record + 24, groups);
    }
  }

  // `first` marks the first group of the first animation, the only one whose first track can take
  // the curve damage.
  Ref WriteTrackGroup(const TrackGroup& group, bool first) {
    const Ref record = Record(164);
    WriteName(record, group.name);
    m_w.Write<int32_t>(record + 20, static_cast<int32_t>(group.tracks.size()));
    m_w.Write<uint32_t>(record + 124, group.flags);
    m_w.Write(record + 128, group.loopTranslation.data(), 12);
    if (group.loop) {
      const PeriodicLoop& l = *group.loop;
      // The loop is stored as 12 consecutive floats, 48 bytes, so the order of this list is the
      // order in the file.
      const float loop[12] = {l.radius,    l.anglePerSecond, l.advancePerSecond, l.basisX[0],
                              l.basisX[1], l.basisX[2],      l.basisY[0],        l.basisY[1],
                              l.basisY[2], l.axis[0],        l.axis[1],          l.axis[2]};
      m_w.WritePointer(record + 140, m_w.Append(Records(), loop, sizeof loop, 8));
    }
    if (group.tracks.empty()) return record;
    const Ref tracks = Record(group.tracks.size() * 60);
    for (size_t t = 0; t < group.tracks.size(); ++t) {
      const Track& track = group.tracks[t];
      // A track is 60 bytes: name, then three 16-byte curve fields from offset 12. The pointer is
      // the second half of each, hence 20, 36 and 52, and the first halves stay zero.
      const Ref at = tracks + static_cast<uint32_t>(t * 60);
      WriteName(at, track.name);
      m_w.WritePointer(at + 20, WriteCurve(track.orientation, false, at + 20));
      const bool unfixed = first && t == 0 && m_file.damage == Damage::UnfixedCurvePointer;
      const Ref position = WriteCurve(track.position, unfixed, at + 36);
      // Skipped for the damaged curve, because WriteCurve has already filled this field and
      // returned null.
      if (!unfixed) m_w.WritePointer(at + 36, position);
      m_w.WritePointer(at + 52, WriteCurve(track.scaleShear, false, at + 52));
    }
    m_w.WritePointer(record + 24, tracks);
    return record;
  }

  // Lists just the models and animations. Skeletons and meshes are reached through the models and
  // materials through the meshes, so one that nothing refers to is in the file without a path from
  // the root.
  void WriteRoot() {
    const Ref root = Record(148);
    m_w.SetRoot(root);
    m_w.Write<int32_t>(root + 96, static_cast<int32_t>(m_models.size()));
    if (!m_models.empty()) {
      const Ref models = Record(m_models.size() * 8);
      for (size_t i = 0; i < m_models.size(); ++i) {
        const Ref at = models + static_cast<uint32_t>(i * 8);
        if (i == 0 && m_file.damage == Damage::UnfixedModelPointer)
          m_w.WriteUnfixedPointer(at, 0x1000 + m_models[i].offset);
        else
          m_w.WritePointer(at, m_models[i]);
      }
      m_w.WritePointer(root + 100, models);
    }
    m_w.Write<int32_t>(root + 120, static_cast<int32_t>(m_animations.size()));
    if (!m_animations.empty()) {
      const Ref animations = Record(m_animations.size() * 8);
      for (size_t i = 0; i < m_animations.size(); ++i)
        m_w.WritePointer(animations + static_cast<uint32_t>(i * 8), m_animations[i]);
      m_w.WritePointer(root + 124, animations);
    }
  }

  // Damage that must end its section comes last.
  void WriteDeferredDamage() {
    if (!m_deferredBones.IsNull()) m_w.WritePointer(m_deferredBones + 12, WriteBones(m_file.skeletons[0]));
    if (!m_deferredName.IsNull()) {
      const std::string& name = *m_file.models[0].name;
      m_w.WritePointer(m_deferredName, m_w.Append(Records(), name.data(), name.size(), 1));
    }
  }

  const File& m_file;
  GrannyFileWriter m_w;
  // Places of the written records, each list in the order of the matching list in the File, so a
  // File index finds its record.
  std::vector<Ref> m_layouts, m_skeletons, m_materials, m_meshes, m_models, m_animations;
  // Records whose bone array or name is still to be written; null when the damage is not asked
  // for.
  Ref m_deferredBones, m_deferredName;
};

}  // namespace

// Covers types 10 to 21 and returns no bytes for others. Missing values are zero and surplus ones
// are ignored: type 14 with width 4 and the values 1, 0, 0, 0 gives the bytes 255, 0, 0, 0.
std::vector<uint8_t> EncodeMember(const Member& member, const std::vector<double>& values) {
  const int count = ElementCount(member);
  const int element = member.type >= 10 && member.type <= 21 ? kElementSizes[member.type] : 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * element, 0);
  for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i)
    EncodeScalar(member.type, values[i], bytes, static_cast<size_t>(i) * element);
  return bytes;
}

// Must agree with LayoutSizeAt for every type, because EncodeObject sizes its buffer with the one
// and steps through it with the other.
int MemberSize(const File& file, const Member& member) {
  const int element = member.type == 1
                          ? LayoutSize(file, member.layout)
                          : (member.type >= 0 && member.type < 23 ? kElementSizes[member.type] : 0);
  return element * ElementCount(member);
}

int LayoutSize(const File& file, int layout) {
  return LayoutSizeAt(file, layout, 0);
}

// Every section named in the placement must be below `sectionCount`; writing to one that is not
// throws.
std::vector<uint8_t> WriteFile(const File& file) {
  return CModelFileWriter(file).Write();
}

Layout PNT332Layout() {
  return {{{10, "Position", 3}, {10, "Normal", 3}, {10, "TextureCoordinates0", 2}}};
}

Layout PNT3322Layout() {
  return {{{10, "Position", 3},
           {10, "Normal", 3},
           {10, "TextureCoordinates0", 2},
           {10, "TextureCoordinates1", 2}}};
}

// The member order fixes the offsets: weights at 12, indices at 16, normal at 20 and texture
// coordinates at 32.
Layout SkinnedPWNTLayout() {
  return {{{10, "Position", 3},
           {14, "BoneWeights", 4},
           {12, "BoneIndices", 4},
           {10, "Normal", 3},
           {10, "TextureCoordinates0", 2}}};
}

// The returned index stays valid as long as layouts are only added at the end.
int AddLayout(File& file, Layout layout) {
  file.layouts.push_back(std::move(layout));
  return static_cast<int>(file.layouts.size()) - 1;
}

File HeroFile() {
  File file;
  const int skinned = AddLayout(file, SkinnedPWNTLayout());
  const int rigid = AddLayout(file, PNT332Layout());
  const int extended = AddLayout(file, {{{19, "Two-sided"}}});
  Bone arm{"arm", 0};
  arm.local.position = {1, 0, 0};
  // Moves x back by 1 and so undoes the arm's position of 1; the root keeps the identity.
  arm.inverseWorld[12] = -1;
  file.skeletons.push_back({"hero skeleton", {{"root"}, arm}});
  // The map names material 1, which is added on the next line, so the order of these two matters.
  file.materials.push_back({"skin", "skin.dds", {{"Diffuse Color", 1}}, extended, {{"Two-sided", {1}}}});
  file.materials.push_back({"skin map", "skin_diffuse.dds"});
  Mesh body{"body", skinned};
  // The vertices take bone indices 0, 1 and 0 at full weight, so both bindings of the mesh are
  // used.
  for (int v = 0; v < 3; ++v)
    body.vertices.push_back({{"Position", {double(v), 0, 0}},
                             {"BoneWeights", {1, 0, 0, 0}},
                             {"BoneIndices", {double(v % 2), 0, 0, 0}},
                             {"Normal", {0, 0, 1}},
                             {"TextureCoordinates0", {0.5, double(v)}}});
  body.indices = {0, 1, 2};
  body.groups = {{0, 0, 1}};
  body.materials = {0};
  body.bones = {{"root"}, {"arm"}};
  file.meshes.push_back(body);
  Mesh sword{"sword", rigid};
  for (int v = 0; v < 3; ++v)
    sword.vertices.push_back(
        {{"Position", {0, double(v), 0}}, {"Normal", {1, 0, 0}}, {"TextureCoordinates0", {0, 1}}});
  sword.indices = {2, 1, 0};
  // Together with the body's 16-bit indices this covers both index forms. The single bone binding
  // makes the sword a rigid mesh.
  sword.indices16 = false;
  sword.groups = {{0, 0, 1}};
  sword.materials = {1};
  sword.bones = {{"arm"}};
  file.meshes.push_back(sword);
  file.models.push_back({"hero", 0, {0, 1}});
  TrackGroup group{"hero"};
  group.flags = 1;
  group.loop = PeriodicLoop{2, 1.5707964f, 3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The position keyframes are six floats, two sets of three. In the splines below, the number of
  // controls is likewise the number of knots times the components: 2 * 3 for the arm's position
  // and 3 * 4 for the tip's orientation.
  group.tracks.push_back(
      {"root", Curve{5, 0, {}, {0, 0, 0, 1}}, Curve::Keyframes({0, 0, 0, 1, 0, 0}), Curve::Identity()});
  group.tracks.push_back({"arm", Curve::Identity(), Curve::Spline(1, {0, 1}, {1, 0, 0, 2, 0, 0}),
                          Curve::Constant({1, 0, 0, 0, 1, 0, 0, 0, 1})});
  // A track no bone takes: read and checked, never bound.
  group.tracks.push_back({"tip", Curve::Spline(2, {0, 0.5f, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
                          Curve{4, 0, {}, {1, 2, 3}}, Curve::Null()});
  file.animations.push_back({"walk", 1, 0.1f, {group}});
  return file;
}

}  // namespace gr2
}  // namespace nerim::test
