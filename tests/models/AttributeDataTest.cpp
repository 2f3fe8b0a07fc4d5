// Attribute files from the writer: shapes and height groups as the layout gives them, height
// queries and picking of placed instances, and damaged files refused before anything is sized.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "AttributeInstance.h"
#include "writers/AttributeFileWriter.h"

namespace attr = nerim::test::attr;

namespace {

// The resource with its loader reachable; without a pack manager its own Load finds no file and
// keeps what the test loaded.
class TestAttributeData : public CAttributeData {
 public:
  TestAttributeData() : CAttributeData("test.mdatr") {}
  // Hands the bytes straight to OnLoad, so a test controls exactly what is parsed and sees its
  // result.
  bool Load(const std::vector<uint8_t>& bytes) {
    return OnLoad(static_cast<int>(bytes.size()), bytes.data());
  }
  bool LoadNothing() { return OnLoad(0, nullptr); }
  bool Empty() const { return OnIsEmpty(); }
};

// A pooled instance placed under a matrix, released at the end of the test.
struct Placed {
  // The data has to be set before the refresh, which places that data's vertices under the matrix.
  // The data must outlive this object, so tests declare it first.
  Placed(TestAttributeData& data, const D3DXMATRIX& matrix) : instance(CAttributeInstance::New()) {
    instance->SetObjectPointer(&data);
    instance->RefreshObject(matrix);
  }
  // Deleting the instance also drops its reference to the data. If that was the last one, the data
  // is cleared, so it has to be loaded again before further use.
  ~Placed() { CAttributeInstance::Delete(instance); }
  CAttributeInstance* operator->() { return instance; }
  CAttributeInstance* instance;
};

D3DXMATRIX At(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

// Two floors over the same square, at z 100 and z 300, so any point inside has two candidate
// heights.
attr::File TwoFloors() {
  attr::File file;
  file.heights.resize(2);
  file.heights[0].name = "ground floor";
  attr::AddFloor(file.heights[0], -100.0f, -100.0f, 100.0f, 100.0f, 100.0f);
  file.heights[1].name = "upper floor";
  attr::AddFloor(file.heights[1], -100.0f, -100.0f, 100.0f, 100.0f, 300.0f);
  return file;
}

TEST(AttributeDataTest, OverlappingFloorsGiveTheHighest) {
  TestAttributeData data;
  ASSERT_TRUE(data.Load(attr::WriteFile(TwoFloors())));
  EXPECT_EQ(data.GetHeightDataCount(), 2u);
  // This fits the largest coordinate, 300, plus a margin of 50. The distance to the farthest
  // corner would be about 331.7 before any margin.
  EXPECT_FLOAT_EQ(data.GetMaximizeRadius(), 350.0f);
  Placed placed(data, At(0.0f, 0.0f, 0.0f));

  float height = 0.0f;
  EXPECT_TRUE(placed->GetHeight(10.0f, 20.0f, &height));
  EXPECT_FLOAT_EQ(height, 300.0f);
  height = 500.0f;  // the caller's value takes part in the maximum
  EXPECT_TRUE(placed->GetHeight(10.0f, 20.0f, &height));
  EXPECT_FLOAT_EQ(height, 500.0f);
  // On the diagonal shared by a floor's two triangles, and on its outer edge.
  height = 0.0f;
  EXPECT_TRUE(placed->GetHeight(50.0f, -50.0f, &height));
  EXPECT_FLOAT_EQ(height, 300.0f);
  height = 0.0f;
  EXPECT_TRUE(placed->GetHeight(100.0f, 0.0f, &height));
  EXPECT_FLOAT_EQ(height, 300.0f);
  height = -1.0f;
  // x = 150 lies within the radius of 350 but off the square, so the triangles themselves must
  // turn it down. The caller's height stays as it was.
  EXPECT_FALSE(placed->GetHeight(150.0f, 0.0f, &height));
  EXPECT_FLOAT_EQ(height, -1.0f);
}

TEST(AttributeDataTest, HeightQueriesRunOnTheMirroredY) {
  attr::File file;
  file.heights.resize(1);
  // The y range is deliberately lopsided, -100 to 50, so that a floor mirrored the wrong way would
  // cover different points and fail the queries below.
  attr::AddFloor(file.heights[0], -100.0f, -100.0f, 100.0f, 50.0f, 40.0f);
  TestAttributeData data;
  ASSERT_TRUE(data.Load(attr::WriteFile(file)));
  Placed placed(data, At(1000.0f, 2000.0f, 10.0f));

  float height = 0.0f;
  EXPECT_TRUE(placed->GetHeight(1000.0f, -2000.0f, &height));
  // The floor's own z of 40 plus the placement's 10.
  EXPECT_FLOAT_EQ(height, 50.0f);
  // The floor spans world y 1900 to 2050: query y -1920 looks at world 1920.
  height = 0.0f;
  EXPECT_TRUE(placed->GetHeight(1000.0f, -1920.0f, &height));
  height = 0.0f;
  // Query y -2080 looks at world y 2080, past the edge at 2050. Together with the hit at 1920 this
  // shows that the query is mirrored and the floor is not.
  EXPECT_FALSE(placed->GetHeight(1000.0f, -2080.0f, &height));
  // A positive 2000 is looked up at world y -2000, which is 4000 away from the placement.
  EXPECT_FALSE(placed->GetHeight(1000.0f, 2000.0f, &height)) << "beyond the radius";

  // Picking straight down finds the floor's point; a ray beside it finds nothing.
  float x = 0.0f, y = 0.0f;
  // Picking takes world coordinates as they are: unlike the height query, y is 1990 here and not
  // -1990.
  EXPECT_TRUE(placed->Picking(D3DXVECTOR3(1010.0f, 1990.0f, 500.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), x, y));
  EXPECT_FLOAT_EQ(x, 1010.0f);
  EXPECT_FLOAT_EQ(y, 1990.0f);
  EXPECT_FALSE(placed->Picking(D3DXVECTOR3(500.0f, 0.0f, 500.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), x, y));
}

TEST(AttributeDataTest, ShapeRecordsTakeTheirTypesDimensions) {
  attr::File file;
  // The kinds are mixed so that reading too many or too few dimensions for one record would shift
  // every record after it. 77 stands for a type that has no dimensions.
  const uint32_t types[] = {2, 0, 77, 3, 4};
  for (uint32_t type : types) {
    attr::Shape shape;
    shape.type = type;
    shape.name = "shape " + std::to_string(type);
    shape.position = {float(type), 2.0f, 3.0f};
    shape.dimensions = {11.0f, 12.0f, 13.0f};
    shape.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    file.shapes.push_back(shape);
  }
  const std::vector<uint8_t> bytes = attr::WriteFile(file);
  // 22 bytes of header, 64 fixed bytes for each of the five shapes and eight floats of dimensions:
  // 22 + 320 + 32 = 374.
  EXPECT_EQ(bytes.size(), 22u + 5 * 64 + (1 + 2 + 0 + 2 + 3) * 4);
  TestAttributeData data;
  ASSERT_TRUE(data.Load(bytes));
  const std::vector<CStaticCollisionData>& shapes = data.GetCollisionDataVector();
  ASSERT_EQ(shapes.size(), 5u);
  // Each shape was given 11, 12, 13, but only as many as its type takes are written; the rest must
  // read as 0 and not as leftovers. The rows follow the order of `types`.
  const float expected[][3] = {{11, 0, 0}, {11, 12, 0}, {0, 0, 0}, {11, 12, 0}, {11, 12, 13}};
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(types[i]);
    EXPECT_EQ(shapes[i].dwType, types[i]);
    EXPECT_STREQ(shapes[i].szName, ("shape " + std::to_string(types[i])).c_str());
    EXPECT_EQ(shapes[i].v3Position, D3DXVECTOR3(float(types[i]), 2.0f, 3.0f));
    for (int d = 0; d < 3; ++d) EXPECT_EQ(shapes[i].fDimensions[d], expected[i][d]) << d;
    EXPECT_EQ(shapes[i].quatRotation, D3DXQUATERNION(0.1f, 0.2f, 0.3f, 0.9f));
  }
}

TEST(AttributeDataTest, EmptyGroupsAndTheRadius) {
  attr::File file;
  file.heights.resize(2);
  // The first group stays empty, and the second is one triangle at height 3. An empty group must
  // keep its place, so that index 0 still finds it.
  file.heights[1].vertices = {{0.0f, 0.0f, 3.0f}, {1.0f, 0.0f, 3.0f}, {0.0f, 1.0f, 3.0f}};
  TestAttributeData data;
  ASSERT_TRUE(data.Load(attr::WriteFile(file)));
  const CAttributeData::SHeightData* group = nullptr;
  ASSERT_TRUE(data.GetHeightDataPointer(0, &group));
  EXPECT_TRUE(group->v3VertexVector.empty());
  // Valid indices are 0 and 1; one past the end is refused.
  EXPECT_FALSE(data.GetHeightDataPointer(2, &group));
  // The largest coordinate, 3, plus the margin of 50.
  EXPECT_FLOAT_EQ(data.GetMaximizeRadius(), 53.0f);

  // A group of one empty list only: the radius stays 0 and queries find nothing.
  attr::File empty;
  empty.heights.resize(1);
  TestAttributeData onlyEmpty;
  ASSERT_TRUE(onlyEmpty.Load(attr::WriteFile(empty)));
  // Compared exactly: without any vertex not even the margin of 50 is added.
  EXPECT_EQ(onlyEmpty.GetMaximizeRadius(), 0.0f);
  Placed placed(onlyEmpty, At(0.0f, 0.0f, 0.0f));
  float height = 0.0f;
  EXPECT_FALSE(placed->GetHeight(0.0f, 0.0f, &height));

  // No buffer at all: success with nothing loaded.
  TestAttributeData none;
  EXPECT_TRUE(none.LoadNothing());
  EXPECT_TRUE(none.Empty());
}

TEST(AttributeDataTest, DamagedFilesAreRefusedOrReadAsStated) {
  attr::File good = TwoFloors();
  attr::Shape sphere;
  sphere.type = 2;
  // The base for the cases has two shapes and two floors of six vertices each, so a count of 3, 3
  // or 7 is one too many.
  good.shapes = {sphere, sphere};

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  // Each case changes its own copy of the good file. Setting a count field changes only the number
  // written, while the data behind it stays the same, so the file claims more than it holds.
  auto with = [&](auto change) {
    attr::File file = good;
    change(file);
    return attr::WriteFile(file);
  };
  // With one shape and no height groups the file ends with the shape record, so dropping four
  // bytes takes the last float away.
  std::vector<uint8_t> truncatedQuaternion = attr::WriteFile([&] {
    attr::File file;
    file.shapes = {sphere};
    return file;
  }());
  truncatedQuaternion.resize(truncatedQuaternion.size() - 4);
  std::vector<uint8_t> wrongMagic = attr::WriteFile(good);
  std::vector<uint8_t> cutHeader = attr::WriteFile(good);
  // Two bytes short of the 22-byte header.
  cutHeader.resize(20);
  wrongMagic[13] = '!';

  const Case kCases[] = {
      {"the file as written", attr::WriteFile(good), true},
      {"S one past the data", with([](attr::File& f) { f.shapeCount = 3; }), false},
      {"H one past the data", with([](attr::File& f) { f.heightCount = 3; }), false},
      {"N one past the data", with([](attr::File& f) { f.heights[1].vertexCount = 7; }), false},
      {"S near 2^32", with([](attr::File& f) { f.shapeCount = 0xFFFFFFFFu; }), false},
      {"H near 2^32", with([](attr::File& f) { f.heightCount = 0xFFFFFFFEu; }), false},
      {"N near 2^32", with([](attr::File& f) { f.heights[0].vertexCount = 0xFFFFFFFFu; }), false},
      {"S and H whose sizes wrap 32 bits", with([](attr::File& f) {
         // Worked out in 32 bits, the size of these shapes would be 0 and would seem to fit any
         // file. No height groups are claimed, so the shape count alone has to cause the refusal.
         f.shapeCount = 0x04000000u;  // x 64 = 2^32
         f.heightCount = 0;
       }),
       false},
      {"a truncated quaternion", truncatedQuaternion, false},
      {"the header cut short", cutHeader, false},
      {"another magic", wrongMagic, false},
      {"a count of 4 vertices", with([](attr::File& f) { f.heights[0].vertices.resize(4); }), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each file lands in a buffer of exactly its size, so a read past it shows under ASan.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
    std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    TestAttributeData data;
    ::testing::internal::CaptureStderr();
    const bool loaded = data.Load(std::vector<uint8_t>(exact.get(), exact.get() + c.bytes.size()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.loads);
    // A refused file must leave nothing behind, even when the damage sits after parts that could
    // be read.
    if (!loaded) {
      EXPECT_TRUE(data.Empty());
    }
  }

  // Four vertices: one triangle and a trailing vertex that takes no part.
  attr::File four;
  four.heights.resize(1);
  attr::AddFloor(four.heights[0], -100.0f, -100.0f, 100.0f, 100.0f, 20.0f);
  // A floor is six vertices, two triangles. Keeping four leaves the first triangle whole and one
  // vertex of the second.
  four.heights[0].vertices.resize(4);
  TestAttributeData data;
  ASSERT_TRUE(data.Load(attr::WriteFile(four)));
  Placed placed(data, At(0.0f, 0.0f, 0.0f));
  float height = 0.0f;
  EXPECT_TRUE(placed->GetHeight(50.0f, 50.0f, &height)) << "inside the first triangle";
  height = 0.0f;
  EXPECT_FALSE(placed->GetHeight(-50.0f, -50.0f, &height)) << "only the second triangle covered this";
  float x, y;
  // The ray meets the diagonal, which is now the outer edge of the only triangle, so picking
  // counts an edge as a hit too.
  EXPECT_TRUE(placed->Picking(D3DXVECTOR3(50.0f, -50.0f, 100.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), x, y));
}

TEST(AttributeDataTest, IsInTriangle2D) {
  struct Case {
    const char* name;
    float px, py;
    bool inside;
  };
  // The triangle (0, 0), (10, 0), (0, 10), given in both windings.
  const Case kCases[] = {
      {"strictly inside", 2.0f, 2.0f, true},
      {"outside past the slanted edge", 6.0f, 6.0f, false},
      {"on the slanted edge", 5.0f, 5.0f, true},
      {"on a corner", 0.0f, 0.0f, true},
      {"on an edge's line beyond the triangle", 15.0f, 0.0f, false},
      {"on the bottom edge", 4.0f, 0.0f, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The slanted edge is x + y = 10: (5, 5) lies on it and (6, 6) is beyond. (15, 0) is in line
    // with the bottom edge but past its end, so being in line with an edge is not enough to count
    // as inside.
    EXPECT_EQ(IsInTriangle2D(0, 0, 10, 0, 0, 10, c.px, c.py), c.inside);
    // The same triangle with its last two corners swapped; the winding must not change the answer.
    EXPECT_EQ(IsInTriangle2D(0, 0, 0, 10, 10, 0, c.px, c.py), c.inside);
  }
}

TEST(AttributeDataTest, InstancesHoldTheirDataAndComeFromThePool) {
  TestAttributeData data;
  ASSERT_TRUE(data.Load(attr::WriteFile(TwoFloors())));
  CAttributeInstance* first = CAttributeInstance::New();
  first->SetObjectPointer(&data);
  EXPECT_EQ(data.GetReferenceCount(), 1);
  first->RefreshObject(At(5.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(first->GetRadius(), 350.0f);
  // Group 1 is the upper floor. Its first vertex, (-100, -100, 300), is moved by 5 along x, so the
  // instance holds placed copies of the vertices.
  EXPECT_EQ(first->GetHeightDataVector()[1][0], D3DXVECTOR3(-95.0f, -100.0f, 300.0f));
  CAttributeInstance::Delete(first);
  // Setting the data took one reference, and deleting the instance gives it back.
  EXPECT_EQ(data.GetReferenceCount(), 0);
  // The last release clears the resource rather than deleting it.
  EXPECT_TRUE(data.Empty());
  CAttributeInstance* second = CAttributeInstance::New();
  // The pool hands out the instance just returned. `first` is only compared as an address here.
  EXPECT_EQ(second, first);
  float height;
  // The reused instance must not remember the data or the vertices of its earlier use, so a point
  // the old floors covered finds nothing.
  EXPECT_FALSE(second->GetHeight(0.0f, 0.0f, &height));
  CAttributeInstance::Delete(second);
  // Comes last, once both instances have been returned to the pool.
  CAttributeInstance::DestroySystem();
}

}  // namespace
