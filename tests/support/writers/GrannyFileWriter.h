// Converted .gr2 files written from the file layout: a low-level writer of sections, pointers and
// pointer fixups (GrannyFileWriter), and a writer of whole model files from a description
// (gr2::WriteFile) with read-after-load data in sections 0 and 3 and the damages the reader must
// catch on request. Independent of the runtime's headers: the bytes follow the layout tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nerim::test {

class GrannyFileWriter {
 public:
  // A place inside a section; a default Ref is the null pointer.
  struct Ref {
    int section = -1;
    uint32_t offset = 0;
    bool IsNull() const { return section < 0; }
    Ref operator+(uint32_t delta) const { return {section, offset + delta}; }
  };

  static constexpr uint32_t kHeaderSize = 104;
  static constexpr uint32_t kSectionEntrySize = 44;
  static const uint8_t kMagic[16];  // 64-bit little-endian layout

  explicit GrannyFileWriter(int sectionCount = 6);

  int SectionCount() const { return static_cast<int>(m_sections.size()); }
  // The memory alignment the section entry asks for (16 unless set).
  void SetSectionAlignment(int section, uint32_t alignment);
  uint32_t SectionSize(int section) const { return static_cast<uint32_t>(m_sections[section].bytes.size()); }

  // Appends zero bytes (or the given ones) at the next multiple of `alignment` in the section.
  Ref Reserve(int section, size_t size, size_t alignment = 8);
  Ref Append(int section, const void* bytes, size_t size, size_t alignment = 8);
  // A text and its terminator.
  Ref AppendText(int section, std::string_view text);

  void Write(Ref at, const void* bytes, size_t size);
  template <typename T>
  void Write(Ref at, const T& value) {
    Write(at, &value, sizeof value);
  }
  // An 8-byte pointer to `target` through a fixup; a null target writes 0 and no fixup.
  void WritePointer(Ref at, Ref target);
  // 8 bytes that no fixup names (a damaged file).
  void WriteUnfixedPointer(Ref at, uint64_t value);
  // A fixup with any values (a damaged file).
  void AddRawFixup(int section, uint32_t position, uint32_t targetSection, uint32_t targetOffset);

  void SetRoot(Ref root) { m_root = root; }

  // The whole file: the 104-byte header, the section table right after it, each section's data at
  // a 16-byte boundary, then the fixup tables.
  std::vector<uint8_t> Bytes() const;

 private:
  struct Fixup {
    uint32_t position, targetSection, targetOffset;
  };
  struct Section {
    std::vector<uint8_t> bytes;
    uint32_t alignment = 16;
    std::vector<Fixup> fixups;
  };
  std::vector<Section> m_sections;
  Ref m_root{0, 0};
};

// Little-endian fields of a written image.
void PutU32(std::vector<uint8_t>& image, size_t offset, uint32_t value);
uint32_t GetU32(const std::vector<uint8_t>& image, size_t offset);

namespace gr2 {

using Name = std::optional<std::string>;  // nullopt: a null pointer
using Matrix = std::array<float, 16>;
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Member types by their numbers in the file (10 float, 12 byte, 14 byte / 255, 21 half float...).
struct Member {
  int type = 10;
  Name name{};
  int width = 1;
  int layout = -1;  // File::layouts index of the reference type (inline records), -1 for none
};

struct Layout {
  std::vector<Member> members{};  // the end member is added
};

// Values of one object in a layout, by member name: one value per element, encoded by the
// member's type; members left out are zero.
using Values = std::vector<std::pair<std::string, std::vector<double>>>;

struct Transform {
  uint32_t flags = 0;
  std::array<float, 3> position{};
  std::array<float, 4> orientation{0, 0, 0, 1};
  std::array<float, 9> scaleShear{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct Bone {
  Name name{};
  int parent = -1;
  Transform local{};
  Matrix inverseWorld = kIdentity;
};

struct Skeleton {
  Name name{};
  std::vector<Bone> bones{};
};

struct BoneBinding {
  Name name{};
  std::array<float, 3> boxMin{}, boxMax{};
};

struct TriangleGroup {
  int material = 0, first = 0, count = 0;
};

// Two or more bone bindings make a skinned mesh.
struct Mesh {
  Name name{};
  int layout = -1;  // File::layouts index; -1 writes a null vertex type
  std::vector<Values> vertices{};
  std::vector<uint32_t> indices{};
  bool indices16 = true;
  std::vector<TriangleGroup> groups{};
  std::vector<int> materials{};  // File::materials indices; -1 writes a null material
  std::vector<BoneBinding> bones{};
  bool noVertexData = false;
  bool noTopology = false;
};

struct Map {
  Name usage{};
  int material = -1;  // File::materials index; -1 writes a null material
};

struct Material {
  Name name{};
  Name texture{};  // the texture's file name; nullopt: no texture
  std::vector<Map> maps{};
  int extendedLayout = -1;  // File::layouts index of the extended data's type
  Values extended{};
};

struct Model {
  Name name{};
  int skeleton = -1;
  std::vector<int> meshes{};  // File::meshes indices
};

// Curve data by format: 0 keyframes (controls), 1 knots and controls, 2 identity, 3 constant
// (controls), 4 three floats, 5 four floats; any other number writes just the two header bytes.
// Format -1 writes a null curve-data pointer.
struct Curve {
  int format = -1;
  int degree = 0;
  std::vector<float> knots{}, controls{};

  static Curve Null() { return {}; }
  static Curve Identity() { return {2, 0, {}, {}}; }
  static Curve Keyframes(std::vector<float> controls) { return {0, 0, {}, std::move(controls)}; }
  static Curve Spline(int degree, std::vector<float> knots, std::vector<float> controls) {
    return {1, degree, std::move(knots), std::move(controls)};
  }
  static Curve Constant(std::vector<float> controls) { return {3, 0, {}, std::move(controls)}; }
};

struct Track {
  Name name{};
  Curve orientation{}, position{}, scaleShear{};
};

struct PeriodicLoop {
  float radius = 0, anglePerSecond = 0, advancePerSecond = 0;
  std::array<float, 3> basisX{}, basisY{}, axis{};
};

struct TrackGroup {
  Name name{};
  std::vector<Track> tracks{};
  uint32_t flags = 0;  // bit 0 root motion, bit 1 tracks sorted by name, bit 2 other root motion
  std::array<float, 3> loopTranslation{};
  std::optional<PeriodicLoop> loop{};
};

struct Animation {
  Name name{};
  float duration = 1, timeStep = 1.0f / 30;
  std::vector<TrackGroup> groups{};
  int defaultLoopCount = 0;
  uint32_t flags = 0;  // bit 0: the default loop count is valid
};

// Sections things are written to. Records, names and curves belong in 0 or 3 (read after loading);
// rigid vertices and indices may lie anywhere.
struct Placement {
  int records = 0;
  int curves = 3;
  int skinnedVertices = 3;
  int rigidVertices = 1;
  int indices = 2;
  int animations = -1;  // the animation records; -1: with the records
};

// Damage a reader must catch, applied to the first thing of its kind.
enum class Damage {
  None,
  UnfixedModelPointer,  // the root's first model pointer has no fixup
  UnfixedMeshPointer,   // the first mesh's vertex-data pointer has no fixup
  UnfixedCurvePointer,  // the first track's position curve pointer has no fixup
  ArrayPastSection,     // the first skeleton counts one bone more than its section holds
  NegativeCount,        // the first model counts -1 mesh bindings
  UnterminatedName,     // the first model's name ends its section without a terminator
  UnfixedLastMapArray,  // the last material's map array pointer has no fixup
};

struct File {
  std::vector<Layout> layouts{};
  std::vector<Skeleton> skeletons{};
  std::vector<Material> materials{};
  std::vector<Mesh> meshes{};
  std::vector<Model> models{};
  std::vector<Animation> animations{};
  Placement placement{};
  Damage damage = Damage::None;
  int sectionCount = 6;
};

std::vector<uint8_t> WriteFile(const File& file);

// Bytes of one member's value as the file stores it.
std::vector<uint8_t> EncodeMember(const Member& member, const std::vector<double>& values);
int MemberSize(const File& file, const Member& member);
int LayoutSize(const File& file, int layout);

// The engine's vertex layouts and the skinned one its fast deformer reads.
Layout PNT332Layout();       // Position, Normal, TextureCoordinates0: 32 bytes
Layout PNT3322Layout();      // and TextureCoordinates1: 40 bytes
Layout SkinnedPWNTLayout();  // Position, BoneWeights (4 x byte / 255), BoneIndices (4 x byte), Normal,
                             // TextureCoordinates0: 40 bytes
int AddLayout(File& file, Layout layout);

// A small sound file with a bit of everything: a two-bone skeleton ("root", and "arm" one unit
// along x), a skinned mesh "body" in the deformer's 40-byte layout bound to both bones and a rigid
// mesh "sword" in the engine's 32-byte layout bound to "arm"; materials with a map, textures and
// extended data; an animation "walk" whose track group "hero" uses curves of formats 0 to 5 and a
// periodic loop, and a track that no bone takes.
File HeroFile();

}  // namespace gr2
}  // namespace nerim::test
