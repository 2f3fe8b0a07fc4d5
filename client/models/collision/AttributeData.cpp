/*
 * Parses a model's attribute file into collision shapes and height triangles and keeps them for
 * others to read. The layout is a 14-byte signature and two counts, then the shapes, then the
 * height groups with their vertices. Loading goes through a bounded cursor into local vectors,
 * which replace the members only after the last record has passed, so a refused file changes
 * nothing. Reading the vertices also raises the radius with which CAttributeInstance rejects
 * distant height queries.
 */
#include "AttributeData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "NerimTrace.h"

namespace {

constexpr char kMagic[] = "AttributeData";  // with its terminating zero: 14 bytes
constexpr size_t kMagicSize = sizeof(kMagic);
// The smallest records: a shape without dimensions, a height group without vertices, a vertex.
constexpr uint64_t kMinShapeBytes = 4 + 32 + 12 + 16;
constexpr uint64_t kMinHeightGroupBytes = 32 + 4;
constexpr uint64_t kVertexBytes = 12;

// Reads little-endian fields and never past the end.
class CBoundedReader {
 public:
  CBoundedReader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

  // A refused read consumes nothing and leaves out untouched.
  bool Read(void* out, size_t size) {
    if (size > m_left) return false;
    std::memcpy(out, m_data, size);
    m_data += size;
    m_left -= size;
    return true;
  }
  bool U32(uint32_t& value) {
    uint8_t b[4];
    if (!Read(b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool Float(float& value) {
    uint32_t bits;
    if (!U32(bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
  }
  // A count of zero succeeds without reading, which lets a shape without dimensions through. A
  // failure can leave the first values already filled.
  bool Floats(float* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
      if (!Float(values[i])) return false;
    return true;
  }
  uint64_t Left() const { return m_left; }

 private:
  const uint8_t* m_data;
  size_t m_left;
};

// The number of floats stored for the type, which fixes the record's length: 64 + 4 = 68 bytes for
// a sphere, 76 for a box. A wrong count here would shift the fields that follow.
size_t DimensionCount(uint32_t type) {
  switch (type) {
    case CStaticCollisionData::COLLISION_TYPE_PLANE:
    case CStaticCollisionData::COLLISION_TYPE_CYLINDER:
      return 2;
    case CStaticCollisionData::COLLISION_TYPE_BOX:
    case CStaticCollisionData::COLLISION_TYPE_AABB:
    case CStaticCollisionData::COLLISION_TYPE_OBB:
      return 3;
    case CStaticCollisionData::COLLISION_TYPE_SPHERE:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int CAttributeData::Type() {
  static const int kType = CResource::StringToType("CAttributeData");
  return kType;
}

CAttributeData::CAttributeData(const char* fileName) : CResource(fileName) {}

CAttributeData::~CAttributeData() = default;

bool CAttributeData::GetHeightDataPointer(size_t index, const SHeightData** data) const {
  if (index >= m_HeightDataVector.size()) return false;
  *data = &m_HeightDataVector[index];
  return true;
}

bool CAttributeData::OnLoad(int size, const void* data) {
  if (!data) return true;
  // A negative size would become a huge size_t and defeat the reader's bound.
  if (size < 0) return false;
  CBoundedReader reader(static_cast<const uint8_t*>(data), static_cast<size_t>(size));

  char magic[kMagicSize];
  if (!reader.Read(magic, kMagicSize) || std::memcmp(magic, kMagic, kMagicSize) != 0) {
    TraceError("CAttributeData::OnLoad: %s is not an attribute file", GetFileName());
    return false;
  }
  uint32_t shapeCount = 0, heightCount = 0;
  // The products need 64 bits: 67,108,864 shapes x 64 bytes is 2^32, which would wrap to 0 in 32
  // bits and pass.
  if (!reader.U32(shapeCount) || !reader.U32(heightCount) ||
      uint64_t(shapeCount) * kMinShapeBytes + uint64_t(heightCount) * kMinHeightGroupBytes > reader.Left()) {
    TraceError("CAttributeData::OnLoad: %s announces %u shapes and %u height groups that it cannot hold",
               GetFileName(), shapeCount, heightCount);
    return false;
  }

  std::vector<CStaticCollisionData> shapes(shapeCount);
  for (CStaticCollisionData& shape : shapes) {
    // The order is the file's, and || stops at the first failure, so DimensionCount sees dwType
    // only once it has been read.
    if (!reader.U32(shape.dwType) || !reader.Read(shape.szName, sizeof shape.szName) ||
        !reader.Floats(&shape.v3Position.x, 3) ||
        !reader.Floats(shape.fDimensions, DimensionCount(shape.dwType)) ||
        !reader.Floats(&shape.quatRotation.x, 4)) {
      TraceError("CAttributeData::OnLoad: %s ends inside its collision shapes", GetFileName());
      return false;
    }
    shape.szName[sizeof shape.szName - 1] = '\0';
  }

  std::vector<SHeightData> heights(heightCount);
  float radius = m_fMaximizeRadius;
  for (SHeightData& height : heights) {
    uint32_t vertexCount = 0;
    if (!reader.Read(height.szName, sizeof height.szName) || !reader.U32(vertexCount) ||
        uint64_t(vertexCount) * kVertexBytes > reader.Left()) {
      TraceError("CAttributeData::OnLoad: %s ends inside its height groups", GetFileName());
      return false;
    }
    height.szName[sizeof height.szName - 1] = '\0';
    height.v3VertexVector.resize(vertexCount);
    for (D3DXVECTOR3& v : height.v3VertexVector) {
      // Cannot run short: the check on vertexCount found 12 bytes for each vertex.
      reader.Floats(&v.x, 3);
      // The largest single coordinate plus 50, in the model's space: a vertex (100, -300, 20) asks
      // for 350.
      radius = std::max({radius, std::fabs(v.x) + 50.0f, std::fabs(v.y) + 50.0f, std::fabs(v.z) + 50.0f});
    }
  }

  m_StaticCollisionDataVector = std::move(shapes);
  m_HeightDataVector = std::move(heights);
  m_fMaximizeRadius = radius;
  return true;
}

void CAttributeData::OnClear() {
  m_StaticCollisionDataVector.clear();
  m_HeightDataVector.clear();
}

// A file whose two counts are zero loads successfully and still counts as empty.
bool CAttributeData::OnIsEmpty() const {
  return m_StaticCollisionDataVector.empty() && m_HeightDataVector.empty();
}

bool CAttributeData::OnIsType(int type) {
  return type == Type() || CResource::OnIsType(type);
}

void CAttributeData::OnSelfDestruct() {
  Clear();
}
