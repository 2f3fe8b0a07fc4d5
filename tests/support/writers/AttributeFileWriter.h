// Attribute files (".mdatr") written from the file layout: the magic, the shape and height-group
// counts, shape records whose dimension floats follow the type (2 for plane and cylinder, 3 for
// the box kinds, 1 for a sphere, none for other types), and height groups of vertex triples. The
// counts can be overridden to make files that announce more than they hold. Independent of the
// loader's headers: the bytes follow the layout tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nerim::test::attr {

struct Shape {
  uint32_t type = 2;
  std::string name = "shape";  // written into 32 bytes, zero-padded
  std::array<float, 3> position = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> dimensions = {0.0f, 0.0f, 0.0f};  // only as many as the type takes are written
  std::array<float, 4> rotation = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct HeightGroup {
  std::string name = "height";
  std::vector<std::array<float, 3>> vertices;
  std::optional<uint32_t> vertexCount;  // written instead of vertices.size() when set
};

struct File {
  std::string magic = std::string("AttributeData", 14);  // with its zero byte
  std::vector<Shape> shapes;
  std::vector<HeightGroup> heights;
  std::optional<uint32_t> shapeCount;   // written instead of shapes.size() when set
  std::optional<uint32_t> heightCount;  // written instead of heights.size() when set
};

// The number of dimension floats a shape of this type carries in the file.
size_t DimensionCount(uint32_t type);
std::vector<uint8_t> WriteFile(const File& file);
// A flat floor at height z over [x0, x1] x [y0, y1], as two triangles.
void AddFloor(HeightGroup& group, float x0, float y0, float x1, float y1, float z);

}  // namespace nerim::test::attr
