// Vertex layouts from FVF codes: element order, offsets, formats and strides.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zd3d_layout.h"

namespace {

// One expected attribute, compared field by field with the built zd3d::VElement at the same index.
// The table fills it by position, so the field order matters: {2, 4, 1, 16, U8} is slot 2, four
// components, normalized, byte offset 16, unsigned bytes.
struct Elem {
  int slot, components, normalized, offset;
  uint32_t type;
};

// One FVF code with the layout it must give. The four flags are 0 or 1, and elements must be
// listed in the order the builder emits them, because the test matches them by index.
struct LayoutCase {
  const char* name;
  uint32_t fvf;
  uint32_t stride;
  int rhw, normal, diffuse, specular;
  std::vector<int> texSize;  // sets 0..7 (missing entries 0)
  std::vector<Elem> elements;
};

constexpr uint32_t F = GL_FLOAT, U8 = GL_UNSIGNED_BYTE;

// Offsets are running sums of the parts before them. For 0x144 the four position floats take bytes
// 0 to 15, the colour 16 to 19 and the two texture floats 20 to 27, which gives the stride of 28.
const LayoutCase kLayoutCases[] = {
    {"xyz", 0x002, 12, 0, 0, 0, 0, {}, {{0, 3, 0, 0, F}}},
    {"xyzrhw diffuse tex1",
     0x144,
     28,
     1,
     0,
     1,
     0,
     {2},
     {{0, 4, 0, 0, F}, {2, 4, 1, 16, U8}, {4, 2, 0, 20, F}}},
    {"xyz normal tex1", 0x112, 32, 0, 1, 0, 0, {2}, {{0, 3, 0, 0, F}, {1, 3, 0, 12, F}, {4, 2, 0, 24, F}}},
    // The point size sits between the normal and the diffuse colour and is never read.
    {"xyz normal psize diffuse",
     0x072,
     32,
     0,
     1,
     1,
     0,
     {},
     {{0, 3, 0, 0, F}, {1, 3, 0, 12, F}, {2, 4, 1, 28, U8}}},
    {"xyz diffuse specular tex2",
     0x2C2,
     36,
     0,
     0,
     1,
     1,
     {2, 2},
     {{0, 3, 0, 0, F}, {2, 4, 1, 12, U8}, {3, 4, 1, 16, U8}, {4, 2, 0, 20, F}, {5, 2, 0, 28, F}}},
    // Blend weights: XYZB1 (one weight) and XYZB5 (five weights) skip 4 bytes per weight.
    {"xyzb1 normal", 0x016, 28, 0, 1, 0, 0, {}, {{0, 3, 0, 0, F}, {1, 3, 0, 16, F}}},
    {"xyzb5 diffuse", 0x04E, 36, 0, 0, 1, 0, {}, {{0, 3, 0, 0, F}, {2, 4, 1, 32, U8}}},
    // Texture formats per set: 3 one float, 1 three, 2 four, 0 two.
    {"tex formats 1,3,4,2",
     0x0402 | (3u << 16) | (1u << 18) | (2u << 20) | (0u << 22),
     12 + 4 + 12 + 16 + 8,
     0,
     0,
     0,
     0,
     {1, 3, 4, 2},
     {{0, 3, 0, 0, F}, {4, 1, 0, 12, F}, {5, 3, 0, 16, F}, {6, 4, 0, 28, F}, {7, 2, 0, 44, F}}},
    // A texture count above 8 acts as 8.
    {"tex count 15",
     0x0F02,
     12 + 8 * 8,
     0,
     0,
     0,
     0,
     {2, 2, 2, 2, 2, 2, 2, 2},
     {{0, 3, 0, 0, F},
      {4, 2, 0, 12, F},
      {5, 2, 0, 20, F},
      {6, 2, 0, 28, F},
      {7, 2, 0, 36, F},
      {8, 2, 0, 44, F},
      {9, 2, 0, 52, F},
      {10, 2, 0, 60, F},
      {11, 2, 0, 68, F}}},
    {"no position diffuse", 0x040, 4, 0, 0, 1, 0, {}, {{2, 4, 1, 0, U8}}},
};

TEST(FVFLayoutTest, BuildsElementsOffsetsAndStride) {
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    zd3d::VLayout layout;
    ASSERT_TRUE(zd3d::BuildFVFLayout(c.fvf, &layout));
    EXPECT_EQ(layout.stride, c.stride);
    // The stride has a second source in FVFStride, which must agree with the one stored in the
    // layout.
    EXPECT_EQ(zd3d::FVFStride(c.fvf), c.stride);
    // Bit 0 alone: an FVF vertex comes entirely from stream 0, as the per-element stream check
    // repeats.
    EXPECT_EQ(layout.streamMask, 1);
    EXPECT_EQ(layout.rhw, c.rhw);
    EXPECT_EQ(layout.normal, c.normal);
    EXPECT_EQ(layout.diffuse, c.diffuse);
    EXPECT_EQ(layout.specular, c.specular);
    for (int n = 0; n < 8; ++n) {
      // Sets past the end of the list must be 0, so {2} also checks that sets 1 to 7 are empty.
      const int want = n < static_cast<int>(c.texSize.size()) ? c.texSize[n] : 0;
      EXPECT_EQ(layout.texSize[n], want) << "set " << n;
    }
    // This has to stop the test on a mismatch, since the loop below runs to layout.count and would
    // index past the end of c.elements.
    ASSERT_EQ(layout.count, static_cast<int>(c.elements.size()));
    for (int i = 0; i < layout.count; ++i) {
      SCOPED_TRACE("element " + std::to_string(i));
      const zd3d::VElement& e = layout.elements[i];
      EXPECT_EQ(e.slot, c.elements[i].slot);
      EXPECT_EQ(e.stream, 0);
      EXPECT_EQ(e.components, c.elements[i].components);
      EXPECT_EQ(e.normalized, c.elements[i].normalized);
      EXPECT_EQ(e.offset, c.elements[i].offset);
      EXPECT_EQ(e.type, c.elements[i].type);
    }
  }
}

TEST(FVFLayoutTest, RebuildingOverwritesEverything) {
  zd3d::VLayout layout;
  // The first code turns on normal, diffuse, specular and eight texture sets in the same object.
  // The plain position code built over it must leave none of them behind.
  zd3d::BuildFVFLayout(0x0F02 | 0x1D0, &layout);
  zd3d::BuildFVFLayout(0x002, &layout);
  EXPECT_EQ(layout.count, 1);
  EXPECT_EQ(layout.normal + layout.diffuse + layout.specular + layout.rhw, 0);
  for (uint8_t size : layout.texSize) EXPECT_EQ(size, 0);
}

}  // namespace
