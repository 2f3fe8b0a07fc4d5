// Data types: member sizes and lookup, the conversion of one member between scalar types, whole
// objects and vertex copy plans; the mesh accessors and copies; material textures by usage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GrannyDataType.h"
#include "GrannyTestSupport.h"

namespace nerim::test::granny {
namespace {

using ZibarGranny::ConvertMember;
using ZibarGranny::FindMember;
using ZibarGranny::GetMemberSize;
using ZibarGranny::GetObjectSize;

// Builds one member of a layout for the tests. A width left at 0 stands for a single element: the
// size table below gives type 11 with width 0 one byte, and the conversion tests rely on this when
// they call it with only a type and a name.
granny_data_type_definition Def(int32_t type, const char* name, int32_t width = 0,
                                granny_data_type_definition* reference = nullptr) {
  // The braces zero the fields that are not set here, so a member carries no stray values into the
  // code under test.
  granny_data_type_definition member{};
  member.Type = type;
  member.Name = name;
  member.ReferenceType = reference;
  member.ArrayWidth = width;
  return member;
}

// Closes the hand-made layouts. Sizing and lookup take no member count, so a layout without this
// entry would be walked past the end of its array.
const granny_data_type_definition kEnd = Def(GrannyEndMember, nullptr);

TEST(GrannyDataTypeTest, MemberSizesFollowTheTypeTable) {
  granny_data_type_definition inner[] = {Def(10, "a", 3), Def(12, "b", 2), kEnd};  // 14 bytes
  // One row per type number, with the size expected for the whole member: element size times
  // width. Type 9 with width 2 gives 136, so 68 bytes an element. Types 0, 6, 23 and -1 take no
  // room whatever their width, while width 0 counts as one element, as in the rows for types 2 and
  // 11.
  struct Case {
    int32_t type;
    int32_t width;
    int size;
  } cases[] = {{0, 1, 0},  {2, 0, 8},  {3, 1, 12},  {4, 2, 24},  {5, 1, 16}, {6, 4, 0},
               {7, 1, 20}, {8, 1, 8},  {9, 2, 136}, {10, 3, 12}, {11, 0, 1}, {12, 1, 1},
               {13, 4, 4}, {14, 4, 4}, {15, 1, 2},  {16, 2, 4},  {17, 1, 2}, {18, 3, 6},
               {19, 1, 4}, {20, 2, 8}, {21, 3, 6},  {22, 1, 8},  {23, 5, 0}, {-1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const granny_data_type_definition member = Def(c.type, "m", c.width);
    EXPECT_EQ(GetMemberSize(&member), c.size);
  }
  // An inline record takes the size of its nested layout times its width: 14 bytes twice is 28.
  // With no nested layout to measure it counts as 0.
  const granny_data_type_definition record = Def(GrannyInlineMember, "r", 2, inner);
  EXPECT_EQ(GetMemberSize(&record), 28);
  const granny_data_type_definition empty = Def(GrannyInlineMember, "r", 1, nullptr);
  EXPECT_EQ(GetMemberSize(&empty), 0);
  EXPECT_EQ(GetObjectSize(inner), 14);
  EXPECT_EQ(GetObjectSize(nullptr), 0);
  // Three position, three normal and two texture coordinate floats make 8 * 4 = 32 bytes; the
  // second coordinate pair of the other layout brings it to 40.
  EXPECT_EQ(GetObjectSize(GrannyPNT332VertexType), 32);
  EXPECT_EQ(GetObjectSize(GrannyPNT3322VertexType), 40);
}

TEST(GrannyDataTypeTest, MembersAreFoundByExactNameWithTheirOffset) {
  // The layout holds the awkward cases on purpose: a member without a name, two names differing
  // only in case, and "Weights" twice. The first "Weights" must win, and the nameless member must
  // be stepped over without its name being read.
  granny_data_type_definition layout[] = {Def(10, "Position", 3), Def(12, nullptr, 4),
                                          Def(14, "Weights", 4),  Def(10, "position", 1),
                                          Def(14, "Weights", 2),  kEnd};
  int offset = -1;
  EXPECT_EQ(FindMember(layout, "Weights", &offset), &layout[2]);
  // 12 bytes of "Position" plus the 4 of the nameless member, which still takes up room although
  // it cannot be found. "position" then follows the 4 bytes of "Weights", at 20.
  EXPECT_EQ(offset, 16);
  EXPECT_EQ(FindMember(layout, "position", &offset), &layout[3]);
  EXPECT_EQ(offset, 20);
  EXPECT_EQ(FindMember(layout, "POSITION", &offset), nullptr);
  EXPECT_EQ(FindMember(nullptr, "Position", &offset), nullptr);
  EXPECT_EQ(FindMember(layout, nullptr, &offset), nullptr);

  uint8_t object[32] = {};
  granny_variant found{};
  EXPECT_TRUE(GrannyFindMatchingMember(layout, object, "Weights", &found));
  EXPECT_EQ(found.Type, &layout[2]);
  EXPECT_EQ(found.Object, object + 16);
  // A missing name, a null object, a null layout and a null name must all fail in the same way.
  // The casts give the four tuples one common type, which the braced list needs in order to be
  // looped over.
  for (const auto& [definition, instance, name] :
       {std::tuple{layout, static_cast<void*>(object), "Missing"},
        std::tuple{layout, static_cast<void*>(nullptr), "Weights"},
        std::tuple{static_cast<granny_data_type_definition*>(nullptr), static_cast<void*>(object), "Weights"},
        std::tuple{layout, static_cast<void*>(object), static_cast<const char*>(nullptr)}}) {
    // Filled with valid pointers first, so the null checks below prove that a failed lookup clears
    // the result rather than leaving the old one.
    found = {layout, object};
    EXPECT_FALSE(GrannyFindMatchingMember(definition, instance, name, &found));
    EXPECT_EQ(found.Type, nullptr);
    EXPECT_EQ(found.Object, nullptr);
  }
}

// One value of a scalar type in its bytes.
template <typename T>
std::vector<uint8_t> Bytes(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Converts a single element and returns the raw bytes of the result. The output is sized from the
// destination type and filled with 0xCD, so a byte that the conversion fails to write shows up as
// a mismatch against the expected bytes.
std::vector<uint8_t> Convert(int32_t fromType, const std::vector<uint8_t>& from, int32_t toType) {
  const granny_data_type_definition source = Def(fromType, "v"), destination = Def(toType, "v");
  std::vector<uint8_t> out(GetMemberSize(&destination), 0xCD);
  ConvertMember(&source, from.data(), &destination, out.data());
  return out;
}

// Returns the bit pattern rather than a number, so the tests can tell apart values that compare
// equal, such as the two zeros, and can look inside a NaN.
uint16_t Half(float value) {
  uint16_t half;
  std::vector<uint8_t> bytes = Convert(GrannyReal32Member, Bytes(value), GrannyReal16Member);
  std::memcpy(&half, bytes.data(), 2);
  return half;
}

// The way back from a half's bits to a float. It runs through the same member conversion, so the
// half decoding is tested as the callers reach it.
float FromHalf(uint16_t half) {
  float value;
  std::vector<uint8_t> bytes = Convert(GrannyReal16Member, Bytes(half), GrannyReal32Member);
  std::memcpy(&value, bytes.data(), 4);
  return value;
}

// Normalised targets clamp to their range, then scale and round: 0.5 * 255 = 127.5 gives 128, and
// -2 clamps to -1 and gives -127. Plain integer targets saturate at their limits and cut the
// fraction towards zero, so 3.9 gives 3 and -3.9 gives -3. NaN becomes 0.
TEST(GrannyDataTypeTest, ScalarConversionTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both sides are kept as bytes so that one table can hold every pairing of types. Conversions
  // between two integer types pass through the real value: a normalised byte of 51 is 51 / 255 =
  // 0.2, and 0.2 * 32767 = 6553.4 gives 6553, while a plain 1 becomes a full 255.
  struct Case {
    const char* name;
    int32_t fromType;
    std::vector<uint8_t> from;
    int32_t toType;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"1.0 to byte / 255", 10, Bytes(1.0f), 14, Bytes<uint8_t>(255)},
      {"0.5 to byte / 255", 10, Bytes(0.5f), 14, Bytes<uint8_t>(128)},
      {"-0.2 to byte / 255", 10, Bytes(-0.2f), 14, Bytes<uint8_t>(0)},
      {"1.0 to signed byte / 127", 10, Bytes(1.0f), 13, Bytes<int8_t>(127)},
      {"-2 to signed byte / 127", 10, Bytes(-2.0f), 13, Bytes<int8_t>(-127)},
      {"0.5 to u16 / 65535", 10, Bytes(0.5f), 18, Bytes<uint16_t>(32768)},
      {"-1 to i16 / 32767", 10, Bytes(-1.0f), 17, Bytes<int16_t>(-32767)},
      {"300 to i8", 10, Bytes(300.0f), 11, Bytes<int8_t>(127)},
      {"-300 to i8", 10, Bytes(-300.0f), 11, Bytes<int8_t>(-128)},
      {"3.9 to u8 truncates", 10, Bytes(3.9f), 12, Bytes<uint8_t>(3)},
      {"-3.9 to i16 truncates", 10, Bytes(-3.9f), 15, Bytes<int16_t>(-3)},
      {"70000 to u16", 10, Bytes(70000.0f), 16, Bytes<uint16_t>(65535)},
      {"-5 to u16", 10, Bytes(-5.0f), 16, Bytes<uint16_t>(0)},
      {"5e9 to u32", 10, Bytes(5e9f), 20, Bytes<uint32_t>(4294967295u)},
      {"-5e9 to i32", 10, Bytes(-5e9f), 19, Bytes<int32_t>(std::numeric_limits<int32_t>::min())},
      {"NaN to u8", 10, Bytes(nan), 12, Bytes<uint8_t>(0)},
      {"NaN to i32", 10, Bytes(nan), 19, Bytes<int32_t>(0)},
      {"u8 200 to float", 12, Bytes<uint8_t>(200), 10, Bytes(200.0f)},
      {"i8 -5 to float", 11, Bytes<int8_t>(-5), 10, Bytes(-5.0f)},
      {"byte / 255 to float", 14, Bytes<uint8_t>(255), 10, Bytes(1.0f)},
      {"signed byte / 127 to float", 13, Bytes<int8_t>(-127), 10, Bytes(-1.0f)},
      {"u16 / 65535 to float", 18, Bytes<uint16_t>(65535), 10, Bytes(1.0f)},
      {"i16 / 32767 to float", 17, Bytes<int16_t>(-32767), 10, Bytes(-1.0f)},
      {"u32 to i16", 20, Bytes<uint32_t>(4000000000u), 15, Bytes<int16_t>(32767)},
      {"i32 to u8 / 255", 19, Bytes<int32_t>(1), 14, Bytes<uint8_t>(255)},
      {"u8 / 255 to i16 / 32767", 14, Bytes<uint8_t>(51), 17, Bytes<int16_t>(6553)},
      {"same type copies bytes", 16, Bytes<uint16_t>(0xBEEF), 16, Bytes<uint16_t>(0xBEEF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing the vectors checks their length as well as their content, so a wrong destination
    // size fails here too.
    EXPECT_EQ(Convert(c.fromType, c.from, c.toType), c.expected);
  }
}

// A half has 5 exponent bits and 10 mantissa bits. The first group decodes bit patterns, the
// second encodes floats; both cover the edges where a plain shift of the bits would go wrong:
// denormals, overflow, infinities, NaN and signed zero.
TEST(GrannyDataTypeTest, HalfPrecisionSpecials) {
  EXPECT_EQ(FromHalf(0x3C00), 1.0f);
  EXPECT_EQ(FromHalf(0xC000), -2.0f);
  // The largest finite half: (1 + 1023/1024) * 2^15 = 65504.
  EXPECT_EQ(FromHalf(0x7BFF), 65504.0f);
  EXPECT_EQ(FromHalf(0x0001), std::ldexp(1.0f, -24));  // the smallest denormal
  EXPECT_EQ(FromHalf(0x03FF), std::ldexp(1023.0f, -24));
  EXPECT_EQ(FromHalf(0x7C00), std::numeric_limits<float>::infinity());
  EXPECT_EQ(FromHalf(0xFC00), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(FromHalf(0x7E00)));
  // The lowest mantissa bit alone must be enough to keep this a NaN; losing it would turn the
  // value into infinity.
  EXPECT_TRUE(std::isnan(FromHalf(0x7C01)));
  // Negative zero compares equal to zero, so only the sign bit can show that the sign was kept.
  EXPECT_TRUE(std::signbit(FromHalf(0x8000)));

  EXPECT_EQ(Half(1.0f), 0x3C00);
  EXPECT_EQ(Half(-2.0f), 0xC000);
  EXPECT_EQ(Half(65504.0f), 0x7BFF);
  EXPECT_EQ(Half(65519.0f), 0x7BFF);  // the mantissa is cut, not rounded
  // Halves just above 1 are 1/1024 apart, so an extra 1/4096 is cut away.
  EXPECT_EQ(Half(1.0f + 1.0f / 4096), 0x3C00);
  EXPECT_EQ(Half(65536.0f), 0x7C00);  // no such exponent: infinity
  EXPECT_EQ(Half(-1e10f), 0xFC00);
  EXPECT_EQ(Half(std::numeric_limits<float>::infinity()), 0x7C00);
  EXPECT_EQ(Half(std::ldexp(1.0f, -14)), 0x0400);  // the smallest normal
  // Denormals count in units of 2^-24, and 2^-15 is 512 of them, hence 0x0200. The rows below cut
  // in the same units: 1.5 units leave 1, and 1.9 * 2^-25, which is 0.95 of a unit, leaves none.
  EXPECT_EQ(Half(std::ldexp(1.0f, -15)), 0x0200);  // denormals below it
  EXPECT_EQ(Half(std::ldexp(1.0f, -24)), 0x0001);
  EXPECT_EQ(Half(std::ldexp(1.5f, -24)), 0x0001);
  EXPECT_EQ(Half(std::ldexp(1.9f, -25)), 0x0000);  // single exponent 102: zero
  // Too small for any denormal, yet the sign survives: the result is negative zero, not plain
  // zero.
  EXPECT_EQ(Half(-std::ldexp(1.0f, -30)), 0x8000);
  EXPECT_EQ(Half(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
  // Cutting the mantissa to its top 10 bits would leave 0 here, and a full exponent with an empty
  // mantissa means infinity. The conversion has to set some mantissa bit itself; the checks below
  // do not care which one.
  uint32_t quietBits = 0x7F800001;  // a NaN whose set bits all fall below the half's mantissa
  float lowNaN;
  std::memcpy(&lowNaN, &quietBits, 4);
  EXPECT_EQ(Half(lowNaN) & 0x7C00, 0x7C00);
  EXPECT_NE(Half(lowNaN) & 0x03FF, 0);
}

TEST(GrannyDataTypeTest, WidthsCopyWhatBothHoldAndZeroTheRest) {
  const float source[3] = {1, 2, 3};
  const granny_data_type_definition three = Def(10, "v", 3), two = Def(10, "v", 2), four = Def(10, "v", 4),
                                    bytes = Def(12, "v", 4);
  // Filled with 9 so that a trailing element must really be zeroed, not merely skipped, for the
  // checks to pass.
  float toTwo[2] = {9, 9}, toFour[4] = {9, 9, 9, 9};
  uint8_t toBytes[4] = {9, 9, 9, 9};
  ConvertMember(&three, source, &two, toTwo);
  ConvertMember(&three, source, &four, toFour);
  EXPECT_EQ(std::vector<float>(toTwo, toTwo + 2), (std::vector<float>{1, 2}));
  EXPECT_EQ(std::vector<float>(toFour, toFour + 4), (std::vector<float>{1, 2, 3, 0}));
  // The width rule holds when the type changes as well: two floats become two bytes, and the other
  // two bytes are cleared.
  ConvertMember(&two, source, &bytes, toBytes);
  EXPECT_EQ(std::vector<uint8_t>(toBytes, toBytes + 4), (std::vector<uint8_t>{1, 2, 0, 0}));
  // A null source member means there is nothing to copy, so the whole destination is zeroed. The
  // array still holds 1, 2, 3 from the conversion above, which makes the clearing visible.
  ConvertMember(nullptr, source, &four, toFour);
  EXPECT_EQ(std::vector<float>(toFour, toFour + 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST(GrannyDataTypeTest, WholeMembersAndInlineRecords) {
  // Pointers of the same size copy; of different sizes, or against a scalar, they are zeroed.
  const granny_data_type_definition pointer = Def(2, "p"), pointers = Def(2, "p", 2), count = Def(3, "p");
  const uint64_t address[2] = {0x1122334455667788u, 0x99};
  uint64_t out[2] = {7, 7};
  ConvertMember(&pointer, address, &pointer, out);
  EXPECT_EQ(out[0], 0x1122334455667788u);
  // The first slot still holds the address copied above. Copying 8 bytes into a 16-byte member
  // would leave half a value, so both slots must come out as zero.
  ConvertMember(&pointer, address, &pointers, out);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
  uint8_t twelve[12];
  std::memset(twelve, 7, sizeof twelve);
  ConvertMember(&pointer, address, &count, twelve);
  EXPECT_EQ(std::vector<uint8_t>(twelve, twelve + 12), std::vector<uint8_t>(12, 0));

  // Inline records: the same layout copies bytes; another layout converts member by member by
  // name, element by element.
  granny_data_type_definition colourRGB[] = {Def(14, "r"), Def(14, "g"), Def(14, "b"), kEnd};
  // Differs from the byte layout in order, in type and in members: "a" has no source and must
  // become 0, while "g" has no destination and is dropped.
  granny_data_type_definition colourFloat[] = {Def(10, "b"), Def(10, "a"), Def(10, "r"), kEnd};
  const granny_data_type_definition fromBytes = Def(1, "c", 2, colourRGB),
                                    toFloats = Def(1, "c", 3, colourFloat),
                                    sameBytes = Def(1, "c", 2, colourRGB);
  const uint8_t rgb[6] = {255, 0, 51, 0, 255, 0};
  uint8_t copied[6] = {};
  ConvertMember(&fromBytes, rgb, &sameBytes, copied);
  EXPECT_EQ(std::vector<uint8_t>(copied, copied + 6), std::vector<uint8_t>(rgb, rgb + 6));
  float floats[9];
  std::fill(floats, floats + 9, 9.0f);
  ConvertMember(&fromBytes, rgb, &toFloats, floats);
  // First element: b = 51/255 = 0.2, a = 0, r = 255/255 = 1. The second has only green set, which
  // the destination lacks, so it is all zeros. The third is beyond the source's two elements and
  // is zeroed.
  EXPECT_EQ(std::vector<float>(floats, floats + 9), (std::vector<float>{0.2f, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(GrannyDataTypeTest, ConvertSingleObjectFillsEveryDestinationMember) {
  granny_data_type_definition source[] = {Def(10, "Two-sided"), Def(10, "Gloss", 2), kEnd};
  granny_data_type_definition destination[] = {Def(19, "Two-sided"), Def(10, "Missing", 2), Def(16, nullptr),
                                               Def(10, "Gloss", 1), kEnd};
  const float values[3] = {1, 0.25f, 0.75f};
  // The destination members sit at 0, 4, 12 and 14 and end at 18. They are packed without padding,
  // so "Gloss" is not aligned for a float, and the values are read back with memcpy.
  uint8_t out[18];
  std::memset(out, 0xAB, sizeof out);
  GrannyConvertSingleObject(source, values, destination, out);
  int32_t twoSided;
  float missing[2], gloss;
  uint16_t unnamed;
  std::memcpy(&twoSided, out, 4);
  std::memcpy(missing, out + 4, 8);
  std::memcpy(&unnamed, out + 12, 2);
  std::memcpy(&gloss, out + 14, 4);
  EXPECT_EQ(twoSided, 1);
  EXPECT_EQ(missing[0], 0);
  EXPECT_EQ(missing[1], 0);
  EXPECT_EQ(unnamed, 0);
  // The source has two "Gloss" values and the destination one, so the first is taken.
  EXPECT_EQ(gloss, 0.25f);

  // Without a source everything is zeroed; without a destination nothing happens.
  std::memset(out, 0xAB, sizeof out);
  GrannyConvertSingleObject(source, nullptr, destination, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 18), std::vector<uint8_t>(18, 0));
  // These two calls have no result to check; they pass by returning without touching a null
  // pointer.
  GrannyConvertSingleObject(source, values, destination, nullptr);
  GrannyConvertSingleObject(source, values, nullptr, out);
}

TEST(GrannyDataTypeTest, CopyPlansCopyMatchingScalarsAndLeaveExcludedMembersAlone) {
  // Position takes bytes 0 to 11, the half-float normal 12 to 17 and the coordinates 18 to 25,
  // which gives the source offsets checked below and the 26-byte vertex.
  granny_data_type_definition source[] = {Def(10, "Position", 3), Def(21, "Normal", 3),
                                          Def(10, "TextureCoordinates0", 2), kEnd};
  ZibarGranny::SVertexCopyOp ops[8];
  const char* excluded[] = {"Position"};
  const int count = ZibarGranny::BuildVertexCopyPlan(source, GrannyPNT3322VertexType, ops, 8, excluded, 1);
  // The destination has four members, and the excluded position gets no operation at all, which
  // leaves three. A fatal check, because the operations are read by index next.
  ASSERT_EQ(count, 3);
  // Normal: half to float, converted; uv0: same type and count, copied; uv1: missing, zeroed.
  EXPECT_EQ(ops[0].destinationOffset, 12);
  EXPECT_EQ(ops[0].sourceOffset, 12);
  // Zero means the member has to be converted; otherwise the field holds the number of bytes to
  // copy as they are, 8 for the two floats of the first coordinates.
  EXPECT_EQ(ops[0].directCopy, 0);
  EXPECT_EQ(ops[1].sourceOffset, 18);
  EXPECT_EQ(ops[1].destinationOffset, 24);
  EXPECT_EQ(ops[1].directCopy, 8);
  EXPECT_EQ(ops[2].source, nullptr);
  EXPECT_EQ(ops[2].destinationOffset, 32);

  uint8_t vertex[26] = {};
  const float uv[2] = {0.25f, 0.75f};
  const uint16_t normal[3] = {0x3C00, 0xBC00, 0};  // 1, -1, 0
  std::memcpy(vertex + 12, normal, 6);
  std::memcpy(vertex + 18, uv, 8);
  float out[10];
  std::fill(out, out + 10, 9.0f);
  ZibarGranny::RunVertexCopyPlan(ops, count, vertex, out);
  // The leading nines show that the excluded position was not written, in contrast to the missing
  // second coordinates, which are zeroed.
  EXPECT_EQ(std::vector<float>(out, out + 10), (std::vector<float>{9, 9, 9, 1, -1, 0, 0.25f, 0.75f, 0, 0}));

  // Without exclusions four operations would be needed. The plan stops at the room it is given and
  // returns the number written, not the number wanted.
  EXPECT_EQ(ZibarGranny::BuildVertexCopyPlan(source, GrannyPNT3322VertexType, ops, 2, nullptr, 0), 2);
}

// The mesh accessors, read from a writer-made file.
class GrannyMeshTest : public ::testing::Test {
 protected:
  // Extends the shared description, writes it out and reads it back, so the tests see meshes as
  // the loader delivers them. A fatal failure in here keeps the test body from running on null
  // meshes.
  void SetUp() override {
    gr2::File description = HeroFile();
    // The first index does not fit in 16 bits, so a narrowing copy must visibly lose its high
    // bits.
    description.meshes[1].indices = {0x12345, 2, 1};
    // A mesh in half floats, 16-bit normalised weights and 16-bit indices, six influences.
    const int wide = gr2::AddLayout(description, {{{21, "Position", 3},
                                                   {18, "BoneWeights", 6},
                                                   {16, "BoneIndices", 6},
                                                   {17, "Normal", 3},
                                                   {21, "TextureCoordinates0", 2}}});
    gr2::Mesh mesh{"wide", wide};
    mesh.vertices.push_back(
        {{"Position", {1.5, -2, 0.25}}, {"Normal", {0, -1, 0}}, {"TextureCoordinates0", {0.5, 1}}});
    description.meshes.push_back(mesh);
    // Binds the new mesh, third in the file's list, to the first model as well; without this the
    // model would have no MeshBindings[2] to read below.
    description.models[0].meshes.push_back(2);
    m_file = Read(gr2::WriteFile(description));
    ASSERT_NE(m_file, nullptr);
    const granny_model* model = GrannyGetFileInfo(m_file.get())->Models[0];
    m_body = model->MeshBindings[0].Mesh;
    m_sword = model->MeshBindings[1].Mesh;
    m_wide = model->MeshBindings[2].Mesh;
  }

  // Owns the loaded file for the length of a test. The mesh pointers below were reached through it
  // and must not be used once it is gone.
  FilePtr m_file;
  const granny_mesh* m_body = nullptr;
  const granny_mesh* m_sword = nullptr;
  const granny_mesh* m_wide = nullptr;
};

TEST_F(GrannyMeshTest, AccessorsReadThePrimaryDataAndAreNullSafe) {
  EXPECT_FALSE(GrannyMeshIsRigid(m_body));
  EXPECT_TRUE(GrannyMeshIsRigid(m_sword));
  // No mesh counts as rigid, while the other accessors answer a null mesh with 0 or a null
  // pointer.
  EXPECT_TRUE(GrannyMeshIsRigid(nullptr));
  EXPECT_EQ(GrannyGetMeshVertexCount(m_body), 3);
  EXPECT_EQ(GetObjectSize(GrannyGetMeshVertexType(m_body)), 40);
  EXPECT_NE(GrannyGetMeshVertices(m_body), nullptr);
  EXPECT_EQ(GrannyGetMeshIndexCount(m_body), 3);
  EXPECT_EQ(GrannyGetMeshIndexCount(m_sword), 3);
  // Fatal on failure, since the next line reads the first group.
  ASSERT_EQ(GrannyGetMeshTriangleGroupCount(m_sword), 1);
  EXPECT_EQ(GrannyGetMeshTriangleGroups(m_sword)[0].TriCount, 1);
  EXPECT_EQ(GrannyGetMeshVertexCount(nullptr), 0);
  EXPECT_EQ(GrannyGetMeshVertexType(nullptr), nullptr);
  EXPECT_EQ(GrannyGetMeshVertices(nullptr), nullptr);
  EXPECT_EQ(GrannyGetMeshIndexCount(nullptr), 0);
  EXPECT_EQ(GrannyGetMeshTriangleGroupCount(nullptr), 0);
  EXPECT_EQ(GrannyGetMeshTriangleGroups(nullptr), nullptr);
}

// Narrowing keeps the low bits and does not saturate: 0x12345 becomes 0x2345 in two bytes and 0x45
// in one.
TEST_F(GrannyMeshTest, IndicesAreCopiedAtTheAskedWidthKeepingTheLowBits) {
  uint32_t wide[3] = {};
  uint16_t narrow[3] = {};
  uint8_t bytes[3] = {};
  GrannyCopyMeshIndices(m_sword, 4, wide);
  GrannyCopyMeshIndices(m_sword, 2, narrow);
  GrannyCopyMeshIndices(m_sword, 1, bytes);
  EXPECT_EQ(std::vector<uint32_t>(wide, wide + 3), (std::vector<uint32_t>{0x12345, 2, 1}));
  EXPECT_EQ(std::vector<uint16_t>(narrow, narrow + 3), (std::vector<uint16_t>{0x2345, 2, 1}));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0x45, 2, 1}));
  GrannyCopyMeshIndices(m_body, 4, wide);
  EXPECT_EQ(std::vector<uint32_t>(wide, wide + 3), (std::vector<uint32_t>{0, 1, 2}));
  // Room for three indices of four bytes. Neither an index size of 3 nor a null mesh may write any
  // of it, so the fill pattern must survive both calls.
  uint8_t untouched[12];
  std::memset(untouched, 0xEE, sizeof untouched);
  GrannyCopyMeshIndices(m_body, 3, untouched);
  GrannyCopyMeshIndices(nullptr, 4, untouched);
  EXPECT_EQ(std::vector<uint8_t>(untouched, untouched + 12), std::vector<uint8_t>(12, 0xEE));
}

TEST_F(GrannyMeshTest, VerticesConvertIntoTheEngineLayouts) {
  // One row of eight floats per vertex, matching the 32-byte layout; the copy writes all three
  // vertices of the mesh, and the last row shows that the stride is right.
  float pnt[3][8];
  GrannyCopyMeshVertices(m_body, GrannyPNT332VertexType, pnt);
  EXPECT_EQ(std::vector<float>(pnt[2], pnt[2] + 8), (std::vector<float>{2, 0, 0, 0, 0, 1, 0.5f, 2}));
  float pnt2[1][10];
  std::fill(&pnt2[0][0], &pnt2[0][0] + 10, 9.0f);
  // Members are matched by name, so the different order in the source does not matter. The bone
  // weights and indices have no place in the target and are dropped, and the second coordinates,
  // absent from the source, become 0.
  GrannyCopyMeshVertices(m_wide, GrannyPNT3322VertexType, pnt2);
  EXPECT_EQ(std::vector<float>(pnt2[0], pnt2[0] + 10),
            (std::vector<float>{1.5f, -2, 0.25f, 0, -1, 0, 0.5f, 1, 0, 0}));
  // With no target layout or no mesh there is nothing to convert; the calls only have to return.
  GrannyCopyMeshVertices(m_body, nullptr, pnt);
  GrannyCopyMeshVertices(nullptr, GrannyPNT332VertexType, pnt);
}

TEST_F(GrannyMeshTest, MaterialTexturesAreFoundByUsage) {
  const granny_material* skin = m_body->MaterialBindings[0].Material;
  const granny_texture* diffuse = GrannyGetMaterialTextureByType(skin, GrannyDiffuseColorTexture);
  ASSERT_NE(diffuse, nullptr);
  EXPECT_STREQ(diffuse->FromFileName, "skin_diffuse.dds");  // the map's material, not its own
  EXPECT_EQ(GrannyGetMaterialTextureByType(skin, GrannyAmbientColorTexture), nullptr);
  EXPECT_EQ(GrannyGetMaterialTextureByType(nullptr, GrannyDiffuseColorTexture), nullptr);

  // The extended data converts as the model layer reads it.
  granny_variant twoSided{};
  ASSERT_TRUE(
      GrannyFindMatchingMember(skin->ExtendedData.Type, skin->ExtendedData.Object, "Two-sided", &twoSided));
  // A layout of a single integer, so the conversion writes exactly the four bytes of the variable
  // below, whatever else the extended data holds.
  granny_data_type_definition asInt[] = {Def(19, "Two-sided"), kEnd};
  int32_t value = 0;
  GrannyConvertSingleObject(skin->ExtendedData.Type, skin->ExtendedData.Object, asInt, &value);
  EXPECT_EQ(value, 1);
}

TEST(GrannyMaterialTest, UsageNamesPickTheKindsTheyStandFor) {
  gr2::File description = HeroFile();
  // Maps refer to materials by position in this list, and -1 refers to none. The top material has
  // no texture of its own, so whatever is found must come through its maps. "BASECOLOR" in
  // capitals shows that usage names match regardless of case.
  description.materials = {
      {"top", std::nullopt, {{"specular", 1}, {"BASECOLOR", 2}, {std::nullopt, 3}, {"bump", -1}}},
      {"gloss", "gloss.dds"},
      {"base", std::nullopt, {{"unused", 3}, {"any", 4}}},
      {"unnamed", "never.dds"},
      {"deeper", "base.dds"}};
  FilePtr file = Read(gr2::WriteFile(description));
  ASSERT_NE(file, nullptr);
  const granny_material* top =
      GrannyGetFileInfo(file.get())->Models[0]->MeshBindings[0].Mesh->MaterialBindings[0].Material;
  // Turns a missing texture into an empty string, so that one comparison covers both outcomes and
  // no null pointer reaches std::string.
  const auto textureName = [top](granny_material_texture_type type) -> std::string {
    const granny_texture* texture = GrannyGetMaterialTextureByType(top, type);
    return texture ? texture->FromFileName : "";
  };
  // "BaseColor" supplies both ambient and diffuse colour, found depth first below its material.
  EXPECT_EQ(textureName(GrannyAmbientColorTexture), "never.dds");
  // The "BASECOLOR" map leads to "base", which has no texture itself, so its own maps are followed
  // in order whatever their usage says. The first, "unused", reaches "never.dds" and ends the
  // search before "any" could give "base.dds".
  EXPECT_EQ(textureName(GrannyDiffuseColorTexture), "never.dds");
  EXPECT_EQ(textureName(GrannySpecularColorTexture), "gloss.dds");
  EXPECT_EQ(textureName(GrannyBumpTexture), "");  // its map names no material
  // No map carries a matching usage, and the map without a usage name must not step in for it.
  EXPECT_EQ(textureName(GrannyOpacityTexture), "");
}

}  // namespace
}  // namespace nerim::test::granny
