// Attribute files from the test writer: every shape type with its dimensions, floors and an empty
// height group, a vertex count that is not a multiple of three, and files that announce more than
// they hold.
#include "FuzzSeeds.h"
#include "writers/AttributeFileWriter.h"

namespace attr = nerim::test::attr;

NERIM_FUZZ_SEEDS(attribute_data_fuzz) {
  attr::File full;
  for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 9u}) {
    attr::Shape shape;
    shape.type = type;
    shape.position = {10.0f * type, -5.0f, 20.0f};
    shape.dimensions = {50.0f, 40.0f, -30.0f};
    shape.rotation = {0.0f, 0.0f, 0.3826834f, 0.9238795f};
    full.shapes.push_back(shape);
  }
  full.heights.resize(3);
  attr::AddFloor(full.heights[0], -100.0f, -100.0f, 100.0f, 100.0f, 100.0f);
  attr::AddFloor(full.heights[1], -50.0f, -50.0f, 150.0f, 150.0f, 300.0f);
  seeds.Add("every shape type, two floors and an empty group", attr::WriteFile(full));

  attr::File floors;
  floors.heights.resize(1);
  attr::AddFloor(floors.heights[0], -100.0f, -100.0f, 100.0f, 100.0f, 0.0f);
  floors.heights[0].vertices.push_back({0.0f, 0.0f, 3.0f});
  seeds.Add("a floor with a trailing vertex", attr::WriteFile(floors));

  seeds.Add("nothing but the counts", attr::WriteFile(attr::File{}));

  attr::File overShapes = full;
  overShapes.shapeCount = 8;
  seeds.Add("one shape more than held", attr::WriteFile(overShapes));

  attr::File overVertices = floors;
  overVertices.heights[0].vertexCount = 0xFFFFFFF0u;
  seeds.Add("a vertex count near 2^32", attr::WriteFile(overVertices));
}
