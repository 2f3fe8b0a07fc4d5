/*
 * Serialises an attribute file into one byte vector, front to back: magic, two counts, shape
 * records, then height groups. WriteFile leans on DimensionCount for each record's length, so a
 * change there moves every byte that follows. An overridden count changes only the recorded
 * number; the records themselves are still written in full.
 */
#include "writers/AttributeFileWriter.h"

#include <cstring>

namespace nerim::test::attr {

namespace {

void U32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Float(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U32(out, bits);
}

// A name of 32 bytes or more is cut to 32 and gets no terminating zero.
void Name(std::vector<uint8_t>& out, const std::string& name) {
  for (size_t i = 0; i < 32; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

}  // namespace

size_t DimensionCount(uint32_t type) {
  switch (type) {
    case 0:
    case 3:
      return 2;
    case 1:
    case 4:
    case 5:
      return 3;
    case 2:
      return 1;
    default:
      return 0;
  }
}

std::vector<uint8_t> WriteFile(const File& file) {
  std::vector<uint8_t> out(file.magic.begin(), file.magic.end());
  U32(out, file.shapeCount.value_or(static_cast<uint32_t>(file.shapes.size())));
  U32(out, file.heightCount.value_or(static_cast<uint32_t>(file.heights.size())));
  for (const Shape& shape : file.shapes) {
    U32(out, shape.type);
    Name(out, shape.name);
    for (float v : shape.position) Float(out, v);
    for (size_t i = 0; i < DimensionCount(shape.type); ++i) Float(out, shape.dimensions[i]);
    for (float v : shape.rotation) Float(out, v);
  }
  for (const HeightGroup& group : file.heights) {
    Name(out, group.name);
    U32(out, group.vertexCount.value_or(static_cast<uint32_t>(group.vertices.size())));
    for (const std::array<float, 3>& vertex : group.vertices)
      for (float v : vertex) Float(out, v);
  }
  return out;
}

// Appends six vertices, so one group can hold several floors. Both triangles share the diagonal
// from (x0, y0) to (x1, y1) and wind the same way.
void AddFloor(HeightGroup& group, float x0, float y0, float x1, float y1, float z) {
  group.vertices.push_back({x0, y0, z});
  group.vertices.push_back({x1, y0, z});
  group.vertices.push_back({x1, y1, z});
  group.vertices.push_back({x0, y0, z});
  group.vertices.push_back({x1, y1, z});
  group.vertices.push_back({x0, y1, z});
}

}  // namespace nerim::test::attr
