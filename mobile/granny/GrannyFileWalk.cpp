/*
 * Checks a loaded file before other code follows its pointers. Starting at the root, it descends
 * through models, skeletons, meshes, materials, animations and curves, and accepts a non-null
 * pointer when a fixup wrote it and enough bytes lie behind it inside an allowed section. Records
 * of what was visited keep shared or circular data from being walked without end. The first
 * failure stops the walk and is logged. Bone indices that are too large do not fail the file at
 * once: WalkFile sets them to 0 after a first walk without failures, then walks everything again
 * with a fresh object.
 */
#include "GrannyFileWalk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "GrannyDataType.h"

namespace ZibarGranny {
namespace {

constexpr const char* kFileWalkSource = "GrannyFileWalk";
constexpr int kMaxNesting = 16;                       // definitions inside definitions
constexpr int kMaxMapDepth = kMaxMapSearchDepth + 1;  // a search may start one map down
// Indices past the eighth are not checked, so this must not fall below the cap of the same name
// that the deformer applies.
constexpr int kMaxInfluences = 8;
// Keeps an object size within 31 bits, so multiplying it by a 31-bit array count stays far inside
// 64 bits.
constexpr int64_t kLargestObject = INT32_MAX;

// Where a thing may lie: what is read after the model build must survive the freeing of sections 1,
// 2, 4 and 5.
enum EPlace { ANYWHERE, READ_AFTER_LOAD };

// The walk hands on the address of a pointer field, not its value, because IsFixed has to know
// where the pointer is stored.
const uint8_t* At(const void* record, size_t offset) {
  return static_cast<const uint8_t*>(record) + offset;
}

template <typename K, typename V>
using Map = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, SAllocator<std::pair<const K, V>>>;

// The records already walked, by kind (a damaged file may lay two kinds over the same bytes): an
// open-addressing set of (address, kind) in one block.
class CWalked {
 public:
  // The values 1 to 5 fit the three low bits that First frees with its shift; a kind above 7 would
  // run into the address.
  enum EKind { MODEL = 1, SKELETON, MESH, ANIMATION, TRACK_GROUP };

  // True the first time a record is met.
  bool First(const void* record, EKind kind) {
    // User-space addresses leave the top bits free; a record is never null, so no key is 0.
    const uint64_t key = reinterpret_cast<uint64_t>(record) << 3 | kind;
    // Growing here keeps the table at most half full, so the probe below always meets an empty
    // slot. It also creates the first 64 slots before the mask is used; the 33rd record doubles
    // them to 128, as 2 * 33 exceeds 64.
    if (2 * (m_count + 1) > m_slots.size()) Grow();
    for (size_t i = Slot(key);; i = (i + 1) & (m_slots.size() - 1)) {
      if (m_slots[i] == key) return false;
      if (m_slots[i] == 0) {
        m_slots[i] = key;
        ++m_count;
        return true;
      }
    }
  }

 private:
  // The table size is a power of two, so the mask replaces a modulo. Multiplying and taking bits
  // from 32 up spreads addresses that lie close together.
  size_t Slot(uint64_t key) const { return (key * 0x9E3779B97F4A7C15u >> 32) & (m_slots.size() - 1); }

  void Grow() {
    std::vector<uint64_t, SAllocator<uint64_t>> old(m_slots.empty() ? 64 : 2 * m_slots.size(), 0);
    old.swap(m_slots);
    // Each key is placed anew because its slot depends on the table size. The keys are known to
    // differ, so no equality test is needed and m_count stays as it is.
    for (uint64_t key : old) {
      if (!key) continue;
      size_t i = Slot(key);
      while (m_slots[i]) i = (i + 1) & (m_slots.size() - 1);
      m_slots[i] = key;
    }
  }

  std::vector<uint64_t, SAllocator<uint64_t>> m_slots;
  size_t m_count = 0;
};

// Good for one Run: the visited set, depths and cached definitions would make a repeated walk skip
// what it has already seen.
class CFileWalk {
 public:
  CFileWalk(SFile& file, SFixedPointers& fixed, bool verifying) : m_fixed(fixed), m_verifying(verifying) {
    m_sectionCount = std::min(file.SectionCount, kMaxSections);
    for (int i = 0; i < m_sectionCount; ++i) {
      if (!file.Sections[i]) continue;
      m_sections[i].begin = reinterpret_cast<uintptr_t>(file.Sections[i]);
      m_sections[i].end = m_sections[i].begin + file.Memory[i].length;
    }
    m_root = GrannyGetFileInfo(&file);
  }

  bool Run() {
    // Must come first: without the marks IsFixed would refuse each non-null pointer.
    PrepareFixedPositions();
    if (Root()) return true;
    Log(GrannyErrorLogMessage, GrannyFileReadingLogMessage, kFileWalkSource, __LINE__,
        "Granny file is damaged: invalid %s", m_failure);
    return false;
  }

 private:
  struct SSection {
    uintptr_t begin = 0, end = 0;
  };
  struct SDefinition {
    int64_t size;
    int height;  // levels of definitions, this one included
    // Set when the array and its names were checked to lie in sections 0 and 3; a request that
    // needs this cannot reuse an entry without it.
    bool readAfterLoad;
    bool walking;
  };

  bool Fail(const char* kind) {
    m_failure = kind;
    return false;
  }

  // Marks, one bit per byte of each section, the positions that one fixup alone wrote: two
  // overlapping fixups leave a pointer that neither of them named.
  void PrepareFixedPositions() {
    for (int i = 0; i < m_sectionCount; ++i) {
      auto& positions = m_fixed.positions[i];
      if (positions.empty() || !m_sections[i].begin) continue;
      // Fixups may come in any order, while the overlap test compares neighbours. The sort is done
      // in the shared lists, so a second walk finds them in order.
      if (!std::is_sorted(positions.begin(), positions.end())) std::sort(positions.begin(), positions.end());
      auto& bits = m_fixedBits[i];
      bits.assign((m_sections[i].end - m_sections[i].begin) / 64 + 1, 0);
      for (size_t k = 0; k < positions.size(); ++k) {
        const uint32_t position = positions[k];
        // Positions 0, 4 and 16 leave 16 alone marked, since 0 and 4 are less than 8 apart. Two
        // fixups at one position differ by 0 and both go unmarked.
        const bool overlapsBefore = k > 0 && position - positions[k - 1] < 8;
        const bool overlapsAfter = k + 1 < positions.size() && positions[k + 1] - position < 8;
        // Position 72 sets bit 8 of word 1.
        if (!overlapsBefore && !overlapsAfter) bits[position / 64] |= uint64_t{1} << (position % 64);
      }
    }
  }

  // The loaded section that holds [address, address + bytes), or -1. Most lookups land in the
  // section of the one before of their kind (`hint`: fields, or what they point to).
  int SectionOf(uintptr_t address, uint64_t bytes, int& hint) const {
    if (Holds(hint, address, bytes)) return hint;
    for (int i = 0; i < m_sectionCount; ++i) {
      if (Holds(i, address, bytes)) return hint = i;
    }
    return -1;
  }

  bool Holds(int section, uintptr_t address, uint64_t bytes) const {
    const SSection& s = m_sections[section];
    // Comparing with what is left after the address avoids an addition that could wrap. An empty
    // range may sit exactly at the section's end.
    return s.begin && address >= s.begin && address <= s.end && bytes <= s.end - address;
  }

  // A section of -1 fails under READ_AFTER_LOAD but passes under ANYWHERE, so Target tests for -1
  // itself.
  static bool Allowed(int section, EPlace place) { return place == ANYWHERE || section == 0 || section == 3; }

  // A non-null value at a place that no single fixup wrote is a raw number from the image, not an
  // address, so the callers refuse it.
  bool IsFixed(const void* field) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(field);
    const int section = SectionOf(address, 8, m_fieldSection);
    if (section < 0) return false;
    const auto& bits = m_fixedBits[section];
    const uintptr_t offset = address - m_sections[section].begin;
    return !bits.empty() && (bits[offset / 64] >> (offset % 64) & 1);
  }

  static uintptr_t ReadPointer(const void* field) {
    uintptr_t value;
    std::memcpy(&value, field, sizeof value);
    return value;
  }

  // The address stored at `field`: null, or written by a fixup and leaving `bytes` bytes inside one
  // loaded section of the allowed ones, aligned as asked.
  bool Target(const void* field, uint64_t bytes, size_t alignment, EPlace place, uintptr_t* out) const {
    // Null counts as success and is handed back, which leaves it to the caller whether null is
    // acceptable. The value is stored even on failure, so the result must be tested first.
    const uintptr_t value = ReadPointer(field);
    *out = value;
    if (!value) return true;
    if (!IsFixed(field)) return false;
    const int section = SectionOf(value, bytes, m_targetSection);
    return section >= 0 && Allowed(section, place) && value % alignment == 0;
  }

  // Turns a field into a typed pointer after checking that a whole T fits behind it. Null passes,
  // and the callers then skip the record.
  template <typename T>
  bool Record(const void* field, EPlace place, const char* kind, const T** out) {
    uintptr_t address;
    if (!Target(field, sizeof(T), 1, place, &address)) return Fail(kind);
    *out = reinterpret_cast<const T*>(address);
    return true;
  }

  // An array of `count` elements; null only when it holds no bytes.
  template <typename T>
  bool Array(const void* field, int32_t count, uint64_t elementSize, size_t alignment, EPlace place,
             const char* kind, const T** out) {
    uintptr_t address;
    // The product is 64-bit, so a large count cannot wrap to a small range. A negative count
    // becomes 0 bytes here and is refused on the next line. A count of 0 accepts null, but a
    // non-null pointer still has to pass Target.
    const uint64_t bytes = count < 0 ? 0 : static_cast<uint64_t>(count) * elementSize;
    if (count < 0 || !Target(field, bytes, alignment, place, &address) || (bytes && !address))
      return Fail(kind);
    *out = reinterpret_cast<const T*>(address);
    return true;
  }

  // A text that ends inside its section.
  bool Name(const void* field, EPlace place = READ_AFTER_LOAD) {
    const uintptr_t value = ReadPointer(field);
    if (!value) return true;
    if (!IsFixed(field)) return Fail("name");
    for (int i = 0; i < m_sectionCount; ++i) {
      const SSection& s = m_sections[i];
      if (!s.begin || value < s.begin || value >= s.end) continue;
      // The search for the terminator stops at the section's end, so a text running past it is
      // refused and not read on into other memory.
      if (Allowed(i, place) && std::memchr(reinterpret_cast<const void*>(value), 0, s.end - value))
        return true;
      break;
    }
    return Fail("name");
  }

  bool Root() {
    const uintptr_t root = reinterpret_cast<uintptr_t>(m_root);
    if (!Allowed(SectionOf(root, sizeof(granny_file_info), m_targetSection), READ_AFTER_LOAD))
      return Fail("file information");
    granny_model* const* models;
    if (!Array(At(m_root, offsetof(granny_file_info, Models)), m_root->ModelCount, sizeof(void*),
               alignof(void*), READ_AFTER_LOAD, "model array", &models))
      return false;
    for (int32_t i = 0; i < m_root->ModelCount; ++i) {
      if (!Model(&models[i])) return false;
    }
    granny_animation* const* animations;
    if (!Array(At(m_root, offsetof(granny_file_info, Animations)), m_root->AnimationCount, sizeof(void*),
               alignof(void*), READ_AFTER_LOAD, "animation array", &animations))
      return false;
    for (int32_t i = 0; i < m_root->AnimationCount; ++i) {
      if (!Animation(&animations[i])) return false;
    }
    return true;
  }

  bool Model(const void* field) {
    const granny_model* model;
    if (!Record(field, READ_AFTER_LOAD, "model", &model)) return false;
    // Noting the record before descending means a shared one is checked once. One already noted
    // counts as good, because a failure anywhere ends the whole walk.
    if (!model || !m_walked.First(model, CWalked::MODEL)) return true;
    if (!Name(At(model, offsetof(granny_model, Name)))) return false;
    if (!Skeleton(At(model, offsetof(granny_model, Skeleton)))) return false;
    const granny_model_mesh_binding* meshes;
    if (!Array(At(model, offsetof(granny_model, MeshBindings)), model->MeshBindingCount,
               sizeof(granny_model_mesh_binding), 1, READ_AFTER_LOAD, "mesh binding array", &meshes))
      return false;
    for (int32_t i = 0; i < model->MeshBindingCount; ++i) {
      if (!Mesh(At(&meshes[i], offsetof(granny_model_mesh_binding, Mesh)))) return false;
    }
    return true;
  }

  bool Skeleton(const void* field) {
    const granny_skeleton* skeleton;
    if (!Record(field, READ_AFTER_LOAD, "skeleton", &skeleton)) return false;
    if (!skeleton || !m_walked.First(skeleton, CWalked::SKELETON)) return true;
    if (!Name(At(skeleton, offsetof(granny_skeleton, Name)))) return false;
    const granny_bone* bones;
    if (!Array(At(skeleton, offsetof(granny_skeleton, Bones)), skeleton->BoneCount, sizeof(granny_bone), 1,
               READ_AFTER_LOAD, "bone array", &bones))
      return false;
    for (int32_t i = 0; i < skeleton->BoneCount; ++i) {
      if (!Name(At(&bones[i], offsetof(granny_bone, Name)))) return false;
    }
    return true;
  }

  bool Mesh(const void* field) {
    const granny_mesh* mesh;
    if (!Record(field, READ_AFTER_LOAD, "mesh", &mesh)) return false;
    if (!mesh || !m_walked.First(mesh, CWalked::MESH)) return true;
    if (!Name(At(mesh, offsetof(granny_mesh, Name)))) return false;
    const granny_bone_binding* bones;
    if (!Array(At(mesh, offsetof(granny_mesh, BoneBindings)), mesh->BoneBindingCount,
               sizeof(granny_bone_binding), 1, READ_AFTER_LOAD, "bone binding array", &bones))
      return false;
    for (int32_t i = 0; i < mesh->BoneBindingCount; ++i) {
      if (!Name(At(&bones[i], offsetof(granny_bone_binding, BoneName)))) return false;
    }
    const granny_material_binding* materials;
    if (!Array(At(mesh, offsetof(granny_mesh, MaterialBindings)), mesh->MaterialBindingCount,
               sizeof(granny_material_binding), 1, READ_AFTER_LOAD, "material binding array", &materials))
      return false;
    for (int32_t i = 0; i < mesh->MaterialBindingCount; ++i) {
      if (!Material(At(&materials[i], offsetof(granny_material_binding, Material)), 0)) return false;
    }
    return VertexData(*mesh) && Topology(At(mesh, offsetof(granny_mesh, PrimaryTopology)));
  }

  // Skinned vertices are deformed every frame, long after the build: they stay with the records.
  bool VertexData(const granny_mesh& mesh) {
    const granny_vertex_data* data;
    if (!Record(At(&mesh, offsetof(granny_mesh, PrimaryVertexData)), READ_AFTER_LOAD, "vertex data", &data))
      return false;
    if (!data) return true;
    // Two bone bindings or more make a mesh skinned. With fewer, the vertices are needed for the
    // build alone and may lie in a section freed after it.
    const bool skinned = mesh.BoneBindingCount >= 2;
    const EPlace place = skinned ? READ_AFTER_LOAD : ANYWHERE;
    SDefinition type;
    // The layout is checked before the vertices, since its size gives the stride that the array
    // range is computed with.
    if (!Definition(At(data, offsetof(granny_vertex_data, VertexType)), place, 1, "vertex type", &type))
      return false;
    const uint8_t* vertices;
    if (!Array(At(data, offsetof(granny_vertex_data, Vertices)), data->VertexCount, type.size, 1, place,
               "vertex array", &vertices))
      return false;
    return !skinned || CheckBoneIndices(mesh, *data, type.size);
  }

  // The deformer indexes the binding's bone table with these unchecked. The first walk only reads
  // them: indices to set to 0 are noted and set once the whole file is known to be sound (a write
  // could land on a record already checked, so a second walk then checks the file as it stands).
  bool CheckBoneIndices(const granny_mesh& mesh, const granny_vertex_data& data, int64_t stride) {
    int offset = 0;
    // Searching the members by name is possible here because Definition has already found the end
    // member and checked each name.
    const granny_data_type_definition* member = FindMember(data.VertexType, "BoneIndices", &offset);
    if (!member || !data.Vertices || data.VertexCount <= 0) return true;
    SBoneIndices indices = {static_cast<uint8_t*>(data.Vertices) + offset,
                            data.VertexCount,
                            stride,
                            std::min(GetElementCount(member), kMaxInfluences),
                            0,
                            static_cast<uint32_t>(mesh.BoneBindingCount),
                            mesh.Name};
    switch (member->Type) {
      case GrannyInt8Member:
      case GrannyUInt8Member:
        indices.size = 1;
        break;
      case GrannyInt16Member:
      case GrannyUInt16Member:
        indices.size = 2;
        break;
      case GrannyInt32Member:
      case GrannyUInt32Member:
        indices.size = 4;
        break;
      default:
        return true;  // read as bone 0
    }
    if (!ForEachIndex(indices, false)) return true;
    // An index still too large after the first round of writes is not mended again; the file is
    // refused.
    if (m_verifying) return Fail("vertex array");
    m_pending.push_back(indices);
    return true;
  }

 public:
  // Bone indices of one skinned mesh, as the deformer reads them.
  struct SBoneIndices {
    uint8_t* first;  // the first vertex's indices
    int32_t count;
    int64_t stride;
    int influences;
    int size;  // bytes per index
    uint32_t bones;
    const char* mesh;
  };

  // True when an index is not below the bone count; each such index is set to 0 when `clamp`.
  static bool ForEachIndex(const SBoneIndices& indices, bool clamp) {
    // CheckBoneIndices sets the size to 1, 2 or 4. Unsigned types serve signed members too, so -1
    // in a byte reads as 255 and counts as out of range unless there are more than 255 bones.
    switch (indices.size) {
      case 1:
        return clamp ? ClampIndices<uint8_t>(indices) : AnyOutOfRange<uint8_t>(indices);
      case 2:
        return clamp ? ClampIndices<uint16_t>(indices) : AnyOutOfRange<uint16_t>(indices);
      default:
        return clamp ? ClampIndices<uint32_t>(indices) : AnyOutOfRange<uint32_t>(indices);
    }
  }

  const std::vector<SBoneIndices, SAllocator<SBoneIndices>>& Pending() const { return m_pending; }

 private:
  // Every skinned vertex of the file passes here, so only the largest index of each is compared.
  template <typename T>
  static bool AnyOutOfRange(const SBoneIndices& indices) {
    const uint8_t* first = indices.first;
    const int64_t stride = indices.stride;
    const int influences = indices.influences;
    const uint32_t bones = indices.bones;
    for (int32_t v = 0; v < indices.count; ++v) {
      const uint8_t* vertex = first + v * stride;
      uint32_t largest = 0;
      for (int j = 0; j < influences; ++j) {
        T index;
        std::memcpy(&index, vertex + j * sizeof(T), sizeof(T));
        largest = std::max<uint32_t>(largest, index);
      }
      // With 2 bones, indices 0, 1, 1, 5 give a largest of 5 and the mesh is noted. Weights are
      // not looked at, so an influence of weight 0 counts as well.
      if (largest >= bones) return true;
    }
    return false;
  }

  // Changes just the indices that are out of range and leaves the weights alone, so those
  // influences follow bone 0 from then on.
  template <typename T>
  static bool ClampIndices(const SBoneIndices& indices) {
    bool clamped = false;
    for (int32_t v = 0; v < indices.count; ++v) {
      uint8_t* vertex = indices.first + v * indices.stride;
      for (int j = 0; j < indices.influences; ++j) {
        T index;
        std::memcpy(&index, vertex + j * sizeof(T), sizeof(T));
        if (index < indices.bones) continue;
        index = 0;
        std::memcpy(vertex + j * sizeof(T), &index, sizeof(T));
        clamped = true;
      }
    }
    return clamped;
  }

  // The record stays with the mesh, but its groups and indices may lie in any section. An index
  // array must be aligned to its element size, 4 or 2 bytes.
  bool Topology(const void* field) {
    const granny_topology* topology;
    if (!Record(field, READ_AFTER_LOAD, "topology", &topology)) return false;
    if (!topology) return true;
    const granny_triangle_group* groups;
    const uint32_t* indices;
    const uint16_t* indices16;
    return Array(At(topology, offsetof(granny_topology, Groups)), topology->GroupCount,
                 sizeof(granny_triangle_group), 1, ANYWHERE, "triangle group array", &groups) &&
           Array(At(topology, offsetof(granny_topology, Indices)), topology->IndexCount, 4, 4, ANYWHERE,
                 "index array", &indices) &&
           Array(At(topology, offsetof(granny_topology, Indices16)), topology->Index16Count, 2, 2, ANYWHERE,
                 "index array", &indices16);
  }

  // `depth` 0 for a material a mesh names, n for one n maps below it.
  bool Material(const void* field, int depth) {
    const granny_material* material;
    if (!Record(field, READ_AFTER_LOAD, "material", &material)) return false;
    if (!material) return true;
    // The least depth is kept per material. One met first at depth 3 and later at depth 1 is
    // walked again, as its maps now reach two levels further before the limit. A material that
    // leads back to itself arrives at a greater depth and stops here.
    auto [known, inserted] = m_materialDepths.try_emplace(material, depth);
    if (!inserted) {
      if (known->second <= depth) return true;
      known->second = depth;  // reached higher up: its maps are read deeper now
    }
    if (!Name(At(material, offsetof(granny_material, Name)))) return false;
    const granny_texture* texture;
    if (!Record(At(material, offsetof(granny_material, Texture)), READ_AFTER_LOAD, "texture", &texture))
      return false;
    if (texture && !Name(At(texture, offsetof(granny_texture, FromFileName)))) return false;
    SDefinition type;
    const uint8_t* extended = At(material, offsetof(granny_material, ExtendedData));
    uintptr_t object;
    // The type comes first because its size tells how many bytes the object needs. A null object
    // passes even when the type has members.
    if (!Definition(At(extended, offsetof(granny_variant, Type)), READ_AFTER_LOAD, 1, "extended data", &type))
      return false;
    if (!Target(At(extended, offsetof(granny_variant, Object)), type.size, 1, READ_AFTER_LOAD, &object))
      return Fail("extended data");
    // Maps below this depth are left unchecked, so code that follows maps must stop above it.
    if (depth >= kMaxMapDepth) return true;
    const granny_material_map* maps;
    if (!Array(At(material, offsetof(granny_material, Maps)), material->MapCount, sizeof(granny_material_map),
               1, READ_AFTER_LOAD, "material map array", &maps))
      return false;
    for (int32_t i = 0; i < material->MapCount; ++i) {
      if (!Name(At(&maps[i], offsetof(granny_material_map, Usage)))) return false;
      if (!Material(At(&maps[i], offsetof(granny_material_map, Material)), depth + 1)) return false;
    }
    return true;
  }

  // A definition array and the definitions its inline members lay out. `depth` is 1 for the array
  // a record names.
  bool Definition(const void* field, EPlace place, int depth, const char* kind, SDefinition* out) {
    uintptr_t address;
    if (!Target(field, sizeof(granny_data_type_definition), 1, place, &address)) return Fail(kind);
    *out = {0, 0, true, false};
    if (!address) return true;
    const void* key = reinterpret_cast<const void*>(address);
    if (auto known = m_definitions.find(key); known != m_definitions.end()) {
      const SDefinition& k = known->second;
      if (k.walking) return Fail(kind);  // an inline record that holds itself
      // An entry checked for ANYWHERE does not serve READ_AFTER_LOAD: it falls through and is
      // walked again under the stricter rule.
      if (place == ANYWHERE || k.readAfterLoad) {
        // A cached definition may be reached deeper than before. Height 3 met at depth 15 reaches
        // level 17 and is refused; at depth 14 it reaches 16 and passes.
        if (depth + k.height - 1 > kMaxNesting) return Fail(kind);
        *out = k;
        return true;
      }
    }
    // Marked as being walked before the descent, so that an inline member leading back here is
    // caught instead of recursing.
    m_definitions[key] = {0, 0, false, true};
    const uintptr_t end =
        m_sections[SectionOf(address, sizeof(granny_data_type_definition), m_targetSection)].end;
    SDefinition result = {0, 1, place == READ_AFTER_LOAD, false};
    for (uintptr_t at = address;; at += sizeof(granny_data_type_definition)) {
      if (end - at < sizeof(granny_data_type_definition)) return Fail(kind);  // no end member in the section
      const auto* member = reinterpret_cast<const granny_data_type_definition*>(at);
      if (member->Type == GrannyEndMember) break;
      if (member->ArrayWidth < 0 || !Name(At(member, offsetof(granny_data_type_definition, Name)), place))
        return Fail(kind);
      int64_t element = GetFixedElementSize(member->Type);
      if (member->Type == GrannyInlineMember) {
        if (depth >= kMaxNesting) return Fail(kind);
        SDefinition inner;
        if (!Definition(At(member, offsetof(granny_data_type_definition, ReferenceType)), place, depth + 1,
                        kind, &inner))
          return false;
        element = inner.size;
        result.height = std::max(result.height, inner.height + 1);
      }
      // A width of 0 or 1 counts as one element: Real32 with width 3 adds 12 bytes, with width 0
      // it adds 4. The limit is tested per member, so the 64-bit sum cannot overflow however many
      // there are.
      result.size += element * (member->ArrayWidth > 1 ? member->ArrayWidth : 1);
      if (result.size > kLargestObject) return Fail(kind);
    }
    // Looked up anew because the nested calls may have added entries and rehashed the map.
    m_definitions[key] = result;
    *out = result;
    return true;
  }

  bool Animation(const void* field) {
    const granny_animation* animation;
    if (!Record(field, READ_AFTER_LOAD, "animation", &animation)) return false;
    if (!animation || !m_walked.First(animation, CWalked::ANIMATION)) return true;
    if (!Name(At(animation, offsetof(granny_animation, Name)))) return false;
    granny_track_group* const* groups;
    if (!Array(At(animation, offsetof(granny_animation, TrackGroups)), animation->TrackGroupCount,
               sizeof(void*), alignof(void*), READ_AFTER_LOAD, "track group array", &groups))
      return false;
    for (int32_t i = 0; i < animation->TrackGroupCount; ++i) {
      if (!TrackGroup(&groups[i])) return false;
    }
    return true;
  }

  bool TrackGroup(const void* field) {
    const granny_track_group* group;
    if (!Record(field, READ_AFTER_LOAD, "track group", &group)) return false;
    if (!group || !m_walked.First(group, CWalked::TRACK_GROUP)) return true;
    if (!Name(At(group, offsetof(granny_track_group, Name)))) return false;
    const granny_transform_track* tracks;
    if (!Array(At(group, offsetof(granny_track_group, TransformTracks)), group->TransformTrackCount,
               sizeof(granny_transform_track), 1, READ_AFTER_LOAD, "transform track array", &tracks))
      return false;
    for (int32_t i = 0; i < group->TransformTrackCount; ++i) {
      const granny_transform_track* track = &tracks[i];
      if (!Name(At(track, offsetof(granny_transform_track, Name)))) return false;
      // The three curves sit inside the track, so the offset of the pointer is the curve's offset
      // plus that of CurveData within it.
      for (size_t curve : {offsetof(granny_transform_track, OrientationCurve),
                           offsetof(granny_transform_track, PositionCurve),
                           offsetof(granny_transform_track, ScaleShearCurve)}) {
        if (!Curve(At(track, curve + offsetof(granny_curve2, CurveData)))) return false;
      }
    }
    const granny_periodic_loop* loop;
    return Record(At(group, offsetof(granny_track_group, PeriodicLoop)), READ_AFTER_LOAD, "periodic loop",
                  &loop);
  }

  // Curve data by format; an unknown format is the curve maker's to refuse. Checking one costs the
  // same every time it is met, so shared curves are not remembered.
  bool Curve(const void* field) {
    uintptr_t address;
    // The header alone is checked first, as Format must be read before the full record size is
    // known. The known formats then check the same field again for their own type.
    if (!Target(field, sizeof(granny_curve_data_header), 4, READ_AFTER_LOAD, &address)) return Fail("curve");
    if (!address) return true;
    const float* floats;
    switch (reinterpret_cast<const granny_curve_data_header*>(address)->Format) {
      case 0:
      case 3: {
        // Both formats are checked through the keyframe type, so their layouts have to match; the
        // assert covers the sizes.
        static_assert(sizeof(granny_curve_data_keyframes) == sizeof(granny_curve_data_constant));
        const granny_curve_data_keyframes* keys;
        return Record(field, READ_AFTER_LOAD, "curve", &keys) &&
               Array(At(keys, offsetof(granny_curve_data_keyframes, Controls)), keys->ControlCount, 4, 4,
                     READ_AFTER_LOAD, "curve", &floats);
      }
      case 1: {
        const granny_curve_data_knots_controls* spline;
        return Record(field, READ_AFTER_LOAD, "curve", &spline) &&
               Array(At(spline, offsetof(granny_curve_data_knots_controls, Knots)), spline->KnotCount, 4, 4,
                     READ_AFTER_LOAD, "curve", &floats) &&
               Array(At(spline, offsetof(granny_curve_data_knots_controls, Controls)), spline->ControlCount,
                     4, 4, READ_AFTER_LOAD, "curve", &floats);
      }
      case 4: {
        const granny_curve_data_constant3* constant;
        return Record(field, READ_AFTER_LOAD, "curve", &constant);
      }
      case 5: {
        const granny_curve_data_constant4* constant;
        return Record(field, READ_AFTER_LOAD, "curve", &constant);
      }
      default:
        return true;
    }
  }

  SFixedPointers& m_fixed;
  const bool m_verifying;  // the second walk, after bone indices were set to 0
  std::vector<SBoneIndices, SAllocator<SBoneIndices>> m_pending;
  std::vector<uint64_t, SAllocator<uint64_t>> m_fixedBits[kMaxSections];
  SSection m_sections[kMaxSections];
  int m_sectionCount = 0;
  // Const lookups update these, hence mutable: the section found last for fields and for what they
  // point to.
  mutable int m_fieldSection = 0, m_targetSection = 0;
  const granny_file_info* m_root = nullptr;
  const char* m_failure = "";
  CWalked m_walked;
  Map<const void*, int> m_materialDepths;
  Map<const void*, SDefinition> m_definitions;
};

}  // namespace

bool WalkFile(SFile& file, SFixedPointers& fixed) {
  CFileWalk walk(file, fixed, false);
  if (!walk.Run()) return false;
  if (walk.Pending().empty()) return true;
  for (const CFileWalk::SBoneIndices& indices : walk.Pending()) {
    // Index 0 also suits meshes that share or overlap vertices, as each noted mesh has at least
    // two bones.
    CFileWalk::ForEachIndex(indices, true);
    Log(GrannyErrorLogMessage, GrannyFileReadingLogMessage, kFileWalkSource, __LINE__,
        "Mesh \"%s\" has bone indices beyond its %u bone bindings; they now name bone 0",
        indices.mesh ? indices.mesh : "", indices.bones);
  }
  // A new object starts with empty caches, so the data changed by the writes above is checked in
  // full.
  return CFileWalk(file, fixed, true).Run();
}

}  // namespace ZibarGranny
