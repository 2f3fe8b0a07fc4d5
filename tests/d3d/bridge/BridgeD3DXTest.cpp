// The bridge's D3DX support: a texture loaded from a small DDS file made here, and the shape
// geometry read back from the Direct3D 8 meshes.
#include <cmath>
#include <cstring>
#include <vector>

#include "BridgeFixture.h"
#include "d3dx8.h"

namespace nerim::test::bridge {
namespace {

// Builds small DDS files in memory, loads them through the bridge and checks texels, reported
// image details and failure results, then checks the vertex and index lists that ShapeGeometry
// returns. MakeDds fills a zeroed file through Put32, which writes four bytes in host order, so a
// little-endian host is assumed and the offset must leave four bytes in the file. Outputs are
// filled with junk before many calls, so a value that was never written cannot pass. Textures must
// be released before the test ends, because the fixture counts live objects in TearDown.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); }

// An uncompressed A8R8G8B8 DDS file of one level.
std::vector<uint8_t> MakeDds(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
  // The pixels start at byte 128, after the 4-byte magic and the 124-byte header, so a 4 by 2
  // image makes 128 + 32 = 160 bytes.
  std::vector<uint8_t> file(128 + pixels.size() * 4, 0);
  std::memcpy(file.data(), "DDS ", 4);
  Put32(file, 4, 124);
  Put32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8);  // caps, height, width, pixel format, pitch
  Put32(file, 12, height);
  Put32(file, 16, width);
  Put32(file, 20, width * 4);
  // The pixel format block starts at 76 and gives its own size, 32, first. Its flags, bit count
  // and the red, green, blue and alpha masks follow.
  Put32(file, 76, 32);
  Put32(file, 80, 0x40 | 0x1);  // RGB with alpha
  Put32(file, 88, 32);
  Put32(file, 92, 0x00FF0000);
  Put32(file, 96, 0x0000FF00);
  Put32(file, 100, 0x000000FF);
  Put32(file, 104, 0xFF000000);
  Put32(file, 108, 0x1000);
  std::memcpy(&file[128], pixels.data(), pixels.size() * 4);
  return file;
}

TEST_F(BridgeTest, LoadTextureWrapsTheLoadedTexture) {
  Game([&] {
    std::vector<uint32_t> pixels(4 * 2);
    // Red, green and blue step by 1, 2 and 3 per pixel, so swapped channels or misplaced texels
    // show: pixel 7 is 0x80070E15.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x80000000u | static_cast<uint32_t>(i * 0x010203);
    const std::vector<uint8_t> file = MakeDds(4, 2, pixels);
    nb::ImageInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    nb::Resource* tex = nullptr;
    // The size and format are left for the file to decide, and the checks below expect its 4 by 2
    // A8R8G8B8 back.
    ASSERT_EQ(nb::LoadTexture(ctx_, file.data(), static_cast<int32_t>(file.size()), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                              D3DPOOL_MANAGED, 0xFFFFFFFF, 0xFFFFFFFF, 0, &info, &tex),
              D3D_OK);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(nb::ResourceKind(tex), nb::Kind::Texture);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.Format, uint32_t{D3DFMT_A8R8G8B8});
    EXPECT_EQ(info.ImageFileFormat, 4u);  // DDS
    nb::Desc desc{};
    ASSERT_EQ(nb::Description(tex, 0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    int32_t pitch = 0;
    void* bits = nullptr;
    ASSERT_EQ(nb::LockRect(tex, 0, nullptr, D3DLOCK_READONLY, &pitch, &bits), D3D_OK);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < 4; ++x) {
        uint32_t got;
        // Rows are stepped by the returned pitch, which may be larger than the 16 bytes of four
        // texels.
        std::memcpy(&got, static_cast<uint8_t*>(bits) + y * pitch + x * 4, 4);
        EXPECT_EQ(got, pixels[y * 4 + x]) << x << "," << y;
      }
    }
    EXPECT_EQ(nb::UnlockRect(tex, 0), D3D_OK);
    // A known object comes back as its resource: wrapping the same Direct3D 8 texture again.
    tex->object->AddRef();
    EXPECT_EQ(nb::Wrap(ctx_, nb::Kind::Texture, tex->object), tex);
    // Wrap gave back the same record with one more reference, so one release pays for the load and
    // the other for the wrap.
    nb::Release(tex);
    nb::Release(tex);
  });
}

TEST_F(BridgeTest, LoadTextureFailures) {
  Game([&] {
    const std::vector<uint8_t> file = MakeDds(2, 2, {1, 2, 3, 4});
    nb::ImageInfo info;
    nb::Resource* tex = reinterpret_cast<nb::Resource*>(1);
    const size_t live = LiveObjects();
    struct Case {
      const char* name;
      nb::Context* context;
      const void* data;
      int32_t size;
      HRESULT result;
    };
    // Has the right magic and is longer than a header, but the zeros after it describe no pixel
    // format, so it gets past a length check and must fail on its contents.
    const uint8_t junk[200] = {'D', 'D', 'S', ' '};
    const Case cases[] = {
        {"null context", nullptr, file.data(), static_cast<int32_t>(file.size()), D3DERR_INVALIDCALL},
        {"null data", ctx_, nullptr, 10, D3DERR_INVALIDCALL},
        {"size 0", ctx_, file.data(), 0, D3DERR_INVALIDCALL},
        {"negative size", ctx_, file.data(), -5, D3DERR_INVALIDCALL},
        {"short DDS", ctx_, file.data(), 100, D3DXERR_INVALIDDATA},
        {"DDS without a format", ctx_, junk, sizeof(junk), D3DXERR_INVALIDDATA},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::memset(&info, 0xAB, sizeof(info));
      // Both outputs are spoiled again for each case, because the failure before has already
      // cleared them.
      tex = reinterpret_cast<nb::Resource*>(1);
      EXPECT_EQ(nb::LoadTexture(c.context, c.data, c.size, 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0, 0,
                                &info, &tex),
                c.result);
      EXPECT_EQ(tex, nullptr);
      const nb::ImageInfo zero{};
      EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    }
    // The data is good here, so the missing texture output is what causes the refusal.
    EXPECT_EQ(nb::LoadTexture(ctx_, file.data(), static_cast<int32_t>(file.size()), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                              D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(LiveObjects(), live);
  });
}

TEST_F(BridgeTest, ShapeGeometry) {
  Game([&] {
    struct Case {
      const char* name;
      bool sphere;
      float a, b, c;
      uint32_t slices, stacks;
      size_t vertices, faces;
    };
    // A sphere has 2 + slices * (stacks - 1) vertices and 2 * slices * (stacks - 1) faces, so 8x2
    // gives 10 and 16. Cylinders and cones have stacks + 1 side rings and two caps of slices + 1
    // vertices: 8x1 gives 16 + 18 = 34 vertices and 16 + 16 = 32 faces. The cone's zero-radius end
    // keeps its cap.
    const Case cases[] = {
        {"sphere 8x2", true, 2.0f, 0, 0, 8, 2, 10, 16},
        {"sphere 6x4", true, 1.0f, 0, 0, 6, 4, 2 + 6 * 3, 2 * 6 * 3},
        {"cylinder 8x1", false, 1.0f, 0.5f, 2.0f, 8, 1, 34, 32},
        {"cone 5x3", false, 1.0f, 0.0f, 1.0f, 5, 3, 5 * 4 + 2 * 6, 2 * 5 * 3 + 2 * 5},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Old contents must be replaced and not appended to, or the exact size checks below would
      // fail.
      std::vector<float> vertices = {1, 2, 3};
      std::vector<uint16_t> indices = {9};
      ASSERT_EQ(nb::ShapeGeometry(ctx_, c.sphere, c.a, c.b, c.c, c.slices, c.stacks, vertices, indices), D3D_OK);
      // Each vertex is six floats, position then normal, and each face is three indices.
      EXPECT_EQ(vertices.size(), c.vertices * 6);
      EXPECT_EQ(indices.size(), c.faces * 3);
      for (uint16_t index : indices) EXPECT_LT(index, c.vertices);
      if (c.sphere) {
        // The first vertex is the north pole, every normal has unit length and the position is radius x normal.
        EXPECT_FLOAT_EQ(vertices[2], c.a);
        EXPECT_FLOAT_EQ(vertices[5], 1.0f);
        for (size_t v = 0; v < c.vertices; ++v) {
          const float* p = &vertices[v * 6];
          EXPECT_NEAR(std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]), 1.0f, 1e-5f);
          EXPECT_NEAR(p[0], c.a * p[3], 1e-5f);
        }
      }
    }
    std::vector<float> vertices = {1};
    std::vector<uint16_t> indices = {1};
    // One slice cannot enclose a shape and is refused; the caller's old contents must be cleared
    // even so.
    EXPECT_EQ(nb::ShapeGeometry(ctx_, true, 1.0f, 0, 0, 1, 2, vertices, indices), D3DERR_INVALIDCALL);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    vertices = {1};
    EXPECT_EQ(nb::ShapeGeometry(nullptr, true, 1.0f, 0, 0, 8, 2, vertices, indices), D3DERR_INVALIDCALL);
    EXPECT_TRUE(vertices.empty());
    // The two left are the device's own back buffer and depth surface.
    EXPECT_EQ(LiveObjects(), 2u) << "the mesh's buffers are not bridge resources";
  });
}

}  // namespace
}  // namespace nerim::test::bridge
