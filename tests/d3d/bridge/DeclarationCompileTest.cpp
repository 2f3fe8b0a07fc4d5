// Direct3D 9 element lists compiled to Direct3D 8 declaration tokens, and what the device's own
// token parser reads back from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZibarAdapter.h"
#include "zd3d_device.h"

namespace {

using nerim::d3d9::CompileDeclaration;
using nerim::d3d9::LegacyDeclaration;
using nerim::d3d9::VertexElement;

// Turns Direct3D 9 element lists into Direct3D 8 token streams with CompileDeclaration and checks
// the result code, the tokens, the stream mask and the end of each stream's data. Cases supplies
// the rows. For an accepted row the Table test also hands the tokens to zd3d::ParseDecl and looks
// up every source element in the parsed layout through SlotOf, so compiler and parser must agree.
// Separate tests cover stream ends, the limits on the element count and the sampler state numbers.
enum : uint8_t { kF1 = 0, kF2 = 1, kF3 = 2, kF4 = 3, kColor = 4, kUbyte4 = 5, kShort2 = 6, kShort4 = 7 };
enum : uint8_t { kPosition = 0, kBlendWeight = 1, kNormal = 3, kTexcoord = 5, kTangent = 6, kColorUsage = 10 };

// Takes the method last so that rows can leave it out; VertexElement itself stores it between type
// and usage, hence the reordering.
VertexElement El(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0,
                 uint8_t method = 0) {
  return VertexElement{stream, offset, type, method, usage, index};
}
// Stream 0xFF, offset 0 and type 17 together form the marker: rows that change just the offset or
// the type are refused with code 1.
const VertexElement kEnd{0xFF, 0, 17, 0, 0, 0};

struct Case {
  const char* name;
  std::vector<VertexElement> elements;  // the end marker is appended unless noEnd
  // 0 is success. The rows give 1 for a malformed list (order, overlap, missing position, repeated
  // register, bad marker), 2 for an unsupported type, 3 for an unsupported usage or index and 4
  // for a method other than 0.
  int code;
  // A gap becomes skip tokens counted in dwords, at most 15 each. Position ends at byte 12, so a
  // texcoord at 92 leaves 80 bytes or 20 dwords, written as 15 + 5: 0x500F0000, 0x50050000. In an
  // element token the type stands above the register: 0x40040005 is type 4 in register 5.
  std::vector<uint32_t> tokens;  // expected on success
  // Also set by rows that bring their own altered marker, since a valid one appended after it
  // would change what is tested.
  bool noEnd = false;
};

std::vector<Case> Cases() {
  // Refused rows mostly break one rule each. For the token limit, an element at 65532 after a
  // position ending at 12 leaves 16380 dwords, which would take 1092 skip tokens.
  std::vector<Case> c = {
      {"position normal texcoord",
       {El(0, 0, kF3, kPosition), El(0, 12, kF3, kNormal), El(0, 24, kF2, kTexcoord)},
       0,
       {0x20000000, 0x40020000, 0x40020003, 0x40010007, 0xFFFFFFFF}},
      {"one dword gap",
       {El(0, 0, kF3, kPosition), El(0, 16, kColor, kColorUsage)},
       0,
       {0x20000000, 0x40020000, 0x50010000, 0x40040005, 0xFFFFFFFF}},
      {"twenty dword gap",
       {El(0, 0, kF3, kPosition), El(0, 92, kF2, kTexcoord)},
       0,
       {0x20000000, 0x40020000, 0x500F0000, 0x50050000, 0x40010007, 0xFFFFFFFF}},
      {"two streams",
       {El(0, 0, kF3, kPosition), El(1, 0, kF2, kTexcoord)},
       0,
       {0x20000000, 0x40020000, 0x20000001, 0x40010007, 0xFFFFFFFF}},
      {"every type and register",
       {El(0, 0, kF4, kPosition), El(0, 16, kF3, kNormal), El(0, 28, kColor, kColorUsage, 0),
        El(0, 32, kColor, kColorUsage, 1), El(2, 0, kF1, kTexcoord, 0), El(2, 4, kUbyte4, kTexcoord, 1),
        El(2, 8, kShort2, kTexcoord, 2), El(2, 12, kShort4, kTexcoord, 7)},
       0,
       {0x20000000, 0x40030000, 0x40020003, 0x40040005, 0x40040006, 0x20000002, 0x40000007, 0x40050008, 0x40060009,
        0x4007000E, 0xFFFFFFFF}},
      {"position on a later stream", {El(3, 8, kF2, kTexcoord), El(5, 0, kF3, kPosition)}, 0,
       {0x20000003, 0x50020000, 0x40010007, 0x20000005, 0x40020000, 0xFFFFFFFF}},
      {"back to an earlier stream",
       {El(0, 0, kF3, kPosition), El(1, 0, kF2, kTexcoord), El(0, 12, kF3, kNormal)},
       1,
       {}},
      {"no position", {El(0, 0, kF2, kTexcoord)}, 1, {}},
      {"texcoord0 twice", {El(0, 0, kF3, kPosition), El(0, 12, kF2, kTexcoord), El(0, 20, kF2, kTexcoord)}, 1, {}},
      {"offset 2", {El(0, 0, kF3, kPosition), El(0, 14, kF2, kTexcoord)}, 1, {}},
      {"lower offset than the previous", {El(0, 0, kF3, kPosition), El(0, 8, kF2, kTexcoord)}, 1, {}},
      {"out of order", {El(0, 12, kF3, kPosition), El(0, 0, kF3, kNormal)}, 1, {}},
      {"stream 16", {El(16, 0, kF3, kPosition)}, 1, {}},
      {"texcoord8", {El(0, 0, kF3, kPosition), El(0, 12, kF2, kTexcoord, 8)}, 3, {}},
      {"color2", {El(0, 0, kF3, kPosition), El(0, 12, kColor, kColorUsage, 2)}, 3, {}},
      {"normal1", {El(0, 0, kF3, kPosition), El(0, 12, kF3, kNormal, 1)}, 3, {}},
      {"position1", {El(0, 0, kF3, kPosition, 1)}, 3, {}},
      {"blendweight", {El(0, 0, kF3, kPosition), El(0, 12, kF1, kBlendWeight)}, 3, {}},
      {"tangent", {El(0, 0, kF3, kPosition), El(0, 12, kF3, kTangent)}, 3, {}},
      {"ubyte4n", {El(0, 0, kF3, kPosition), El(0, 12, 8, kColorUsage)}, 2, {}},
      {"unused type before the end", {El(0, 0, kF3, kPosition), El(0, 12, 17, kTexcoord)}, 2, {}},
      {"non-default method", {El(0, 0, kF3, kPosition), El(0, 12, kF2, kTexcoord, 0, 1)}, 4, {}},
      // The method is checked before the type.
      {"bad method and type", {El(0, 0, kF3, kPosition), El(0, 12, 9, kTexcoord, 0, 2)}, 4, {}},
      {"skips past 255 tokens", {El(0, 0, kF3, kPosition), El(0, 65532, kF1, kTexcoord)}, 1, {}},
      {"no end marker", {El(0, 0, kF3, kPosition), El(0, 12, kF2, kTexcoord)}, 1, {}, true},
      {"end marker not last", {El(0, 0, kF3, kPosition), kEnd, El(0, 12, kF2, kTexcoord)}, 1, {}},
      {"end marker with an offset", {El(0, 0, kF3, kPosition), VertexElement{0xFF, 4, 17, 0, 0, 0}}, 1, {}, true},
      {"end marker with a type", {El(0, 0, kF3, kPosition), VertexElement{0xFF, 0, 2, 0, 0, 0}}, 1, {}, true},
      {"only the end marker", {}, 1, {}},
  };
  return c;
}

// Gives the slot in the parsed layout, which differs from the token's register: texcoord0 is
// register 7 but slot 4, and the second colour is register 6 but slot 3. The default branch stands
// for texcoords, so call it just for elements of accepted rows.
uint8_t SlotOf(const VertexElement& e) {
  switch (e.Usage) {
    case kPosition:
      return 0;
    case kNormal:
      return 1;
    case kColorUsage:
      return static_cast<uint8_t>(2 + e.UsageIndex);
    default:
      return static_cast<uint8_t>(4 + e.UsageIndex);
  }
}

TEST(DeclarationCompile, Table) {
  // Indexed by element type 0 to 7; the packed colour and byte types count as four components
  // although they fill one dword.
  static const uint8_t kComponents[8] = {1, 2, 3, 4, 4, 4, 2, 4};
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<VertexElement> list = c.elements;
    if (!c.noEnd) list.push_back(kEnd);
    LegacyDeclaration out;
    out.tokens = {1, 2, 3};  // emptied even on failure
    const int code = CompileDeclaration(list.data(), static_cast<uint32_t>(list.size()), out);
    ASSERT_EQ(code, c.code);
    if (code != 0) {
      EXPECT_TRUE(out.tokens.empty());
      EXPECT_EQ(out.streamMask, 0);
      continue;
    }
    EXPECT_EQ(out.tokens, c.tokens);

    // The device reads the same layout back from the tokens.
    zd3d::VShaderDecl parsed;
    // The parser gets no length, so the closing 0xFFFFFFFF token is what tells it where to stop.
    ASSERT_EQ(zd3d::ParseDecl(reinterpret_cast<const DWORD*>(out.tokens.data()), &parsed), D3D_OK);
    // Skip and stream tokens must not add layout elements, and the end marker is not part of
    // c.elements.
    ASSERT_EQ(parsed.layout.count, static_cast<int32_t>(c.elements.size()));
    uint16_t mask = 0;
    for (const VertexElement& e : c.elements) {
      mask = static_cast<uint16_t>(mask | (1u << e.Stream));
      bool found = false;
      // Matches by slot rather than by position in the list, so the parser's element order does
      // not matter.
      for (int i = 0; i < parsed.layout.count; ++i) {
        const zd3d::VElement& v = parsed.layout.elements[i];
        if (v.slot != SlotOf(e)) continue;
        found = true;
        EXPECT_EQ(v.stream, e.Stream);
        EXPECT_EQ(v.offset, e.Offset);
        EXPECT_EQ(v.components, kComponents[e.Type]);
        EXPECT_EQ(v.normalized, e.Type == kColor ? 1 : 0);
      }
      // Without this flag an element lost in the parse would pass, as the comparisons above would
      // not run.
      EXPECT_TRUE(found) << "slot " << int(SlotOf(e));
    }
    EXPECT_EQ(out.streamMask, mask);
    EXPECT_EQ(parsed.layout.streamMask, mask);
  }
}

TEST(DeclarationCompile, StreamEnds) {
  const VertexElement list[] = {El(0, 0, kF3, kPosition), El(0, 16, kColor, kColorUsage), El(3, 4, kShort4, kTexcoord),
                                kEnd};
  LegacyDeclaration out;
  ASSERT_EQ(CompileDeclaration(list, 4, out), 0);
  // An end is the highest offset plus that element's size: the colour gives 16 + 4 = 20, and the
  // four shorts on stream 3 give 4 + 8 = 12. Stream 1 is unused and stays 0; streams 0 and 3 make
  // the mask 1 + 8 = 9.
  EXPECT_EQ(out.streamEnds[0], 20u);
  EXPECT_EQ(out.streamEnds[3], 12u);
  EXPECT_EQ(out.streamEnds[1], 0u);
  EXPECT_EQ(out.streamMask, 0x9);
}

TEST(DeclarationCompile, CountLimits) {
  LegacyDeclaration out;
  EXPECT_EQ(CompileDeclaration(nullptr, 3, out), 1);
  // 66 elements: refused before reading; 65 with the marker last is read.
  std::vector<VertexElement> list(66, El(0, 0, kF3, kPosition));
  list.back() = kEnd;
  EXPECT_EQ(CompileDeclaration(list.data(), 66, out), 1);
  list.resize(65);
  list[0] = El(0, 0, kF3, kPosition);
  // Offsets rise from 4 to 252 on stream 1, so the order is valid and the repeated texcoord0 is
  // what breaks the list.
  for (size_t i = 1; i < 64; ++i) list[i] = El(1, static_cast<uint16_t>(4 * i), kF1, kTexcoord);
  list[64] = kEnd;
  // Reaches the walk: the second texcoord0 repeats a register.
  EXPECT_EQ(CompileDeclaration(list.data(), 65, out), 1);
  const VertexElement ok[] = {El(0, 0, kF3, kPosition), kEnd};
  EXPECT_EQ(CompileDeclaration(ok, 2, out), 0);
  // With a count of 1 the marker lies outside the list, so the last element counted is the
  // position.
  EXPECT_EQ(CompileDeclaration(ok, 1, out), 1);
}

TEST(DeclarationCompile, SamplerTable) {
  // The index is the Direct3D 9 sampler state and the value the Direct3D 8 texture stage state.
  // The run is broken at 3, where the W address mode maps to 25; 0 and 11 have no counterpart and
  // give 0.
  const uint32_t expected[11] = {0, 13, 14, 25, 15, 16, 17, 18, 19, 20, 21};
  for (uint32_t t = 0; t <= 10; ++t) EXPECT_EQ(nerim::d3d9::SamplerToStageType(t), expected[t]) << t;
  EXPECT_EQ(nerim::d3d9::SamplerToStageType(11), 0u);
}

}  // namespace
