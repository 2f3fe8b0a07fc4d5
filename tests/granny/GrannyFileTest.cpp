// Reading converted files: the writer's bytes against the layout tables, every refusal of the
// reader with its message, and the file's sections and teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GrannyAnimation.h"
#include "GrannyFile.h"
#include "GrannyRuntime.h"
#include "GrannyTestSupport.h"

namespace nerim::test::granny {
namespace {

using Ref = GrannyFileWriter::Ref;

// Offsets in these tests are byte offsets from the start of the image, also for fields of a
// section entry, which are reached as kEntry0 plus the field's place.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t offset) {
  return GetU32(bytes, offset);
}

// Compares whole byte runs, not fields, so a field that moves or changes width shows up too. The
// header block takes 104 + 2 x 44 = 192 bytes, the section holds 148 and so ends at 340, and 340
// rounded up to the alignment of 16 gives the 352 found in the entry.
TEST(GrannyFileWriterTest, HeaderAndSectionEntryHaveTheLayoutsBytes) {
  GrannyFileWriter writer(2);
  const Ref root = writer.Reserve(0, 148);
  // Makes the one fixup of the file. The position it stores counts from the start of section 0,
  // not from the image, so it is 100 and not 192 + 100.
  writer.WritePointer(root + 100, Ref{0, 8});
  writer.SetRoot(root);
  const std::vector<uint8_t> image = writer.Bytes();

  // Header: magic, header size 104 + 2 x 44, revision 7, table at 32 + 72, 2 sections, root 0:0,
  // type tag.
  const std::vector<uint8_t> header = {
      0xE5, 0x9B, 0x49, 0x5E, 0x6F, 0x63, 0x1F, 0x14, 0x1E, 0x13, 0xEB, 0xA9, 0x90, 0xBE, 0xED, 0xC4,  // 0
      0xC0, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // 16
      0x07, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0x48, 0x00, 0x00, 0x00,  // 32
      0x02, 0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x00, 0x00, 0x00,  // 48
      0x00, 0x00, 0x00, 0x00, 0x39, 0x00, 0x00, 0x80};                                                 // 64
  // Has to be an ASSERT: the comparisons below build vectors from iterators up to byte 148, which
  // would run past the end of a shorter image.
  ASSERT_GE(image.size(), 192u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + header.size()), header);
  // Section 0: stored, data at 192 (the header block's end), 148 bytes in the file and in memory,
  // alignment 16, its fixup table after the data of both sections (section 1 is empty, at 352).
  const std::vector<uint8_t> entry = {0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x94, 0x00, 0x00,
                                      0x00, 0x94, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0,    0,
                                      0,    0,    0,    0,    0,    0,    0x60, 0x01, 0x00, 0x00, 0x01,
                                      0x00, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 104, image.begin() + 148), entry);
  // The fixup: position 100 in section 0, target section 0, offset 8.
  ASSERT_EQ(image.size(), 352u + 12u);
  // A fixup is three 32-bit words, 12 bytes in all: where the pointer stands, the section it
  // points into, and the offset there.
  EXPECT_EQ(U32(image, 352), 100u);
  EXPECT_EQ(U32(image, 356), 0u);
  EXPECT_EQ(U32(image, 360), 8u);
}

// The smallest sound file: a root record with nothing in it, and an 8-byte slot at its end.
std::vector<uint8_t> MinimalFile(int sections = 2) {
  // The two reservations add up to 156 bytes, but the section comes to 160, with four bytes of
  // padding. The limits tested below are counted from 160.
  GrannyFileWriter writer(sections);
  writer.SetRoot(writer.Reserve(0, 148));
  writer.Reserve(0, 8);
  return writer.Bytes();
}

// An entry is 44 bytes, so entry n starts at 104 + 44n. The tests use its words at +0 (0 when
// stored), +4 (data offset), +8 (size in the file), +12 (size in memory), +28 (fixup table offset)
// and +32 (fixup count).
constexpr size_t kEntry0 = 104;  // the writer puts the section table right after the header

// One damaged image and the exact text it must log. The name goes into the failure trace, to tell
// the cases apart.
struct RefusalCase {
  const char* name;
  std::vector<uint8_t> image;
  std::string message;
};

// Takes the image by value, so the caller's copy stays whole and many cases can start from the
// same good file.
std::vector<uint8_t> Patched(std::vector<uint8_t> image, size_t offset, uint32_t value) {
  PutU32(image, offset, value);
  return image;
}

// Copies 16 bytes whatever the length of the argument, so a caller must pass at least that many.
std::vector<uint8_t> WithMagic(const std::vector<uint8_t>& magic) {
  std::vector<uint8_t> image = MinimalFile();
  std::memcpy(image.data(), magic.data(), 16);
  return image;
}

// A section-0 fixup at `position` (the section holds 160 bytes).
std::vector<uint8_t> WithFixupAt(uint32_t position) {
  // The fixup is added raw, with no slot reserved for it, so the position may lie outside the
  // section. It is the section's fixup 0 and points to the start of section 0.
  GrannyFileWriter writer(2);
  writer.SetRoot(writer.Reserve(0, 148));
  writer.Reserve(0, 8);
  writer.AddRawFixup(0, position, 0, 0);
  return writer.Bytes();
}

// Each image differs from a readable one in the field under test, and the reader must stop at the
// first thing it refuses: one message for one image. The limits are tried one step outside; the
// test of accepted limits further down tries the same ones from inside.
TEST(GrannyFileTest, EachRefusalLogsItsMessageAndReturnsNull) {
  const std::vector<uint8_t> good = MinimalFile();
  // The sizes and offsets are read from the good image, so the cases follow the writer. The 160 is
  // still asserted, since limits such as S - 7 mean something only if the section has the size the
  // helpers assume.
  const uint32_t sectionSize = U32(good, kEntry0 + 12);
  ASSERT_EQ(sectionSize, 160u);
  const uint32_t dataOffset = U32(good, kEntry0 + 4);
  const uint32_t headerSize = U32(good, 16);
  const std::string otherLayout =
      "Granny file is not in 64-bit little-endian layout (convert it with gr2conv)";

  std::vector<uint8_t> bigTable = MinimalFile();
  // The true sum, 0x100000010, lies far past the 192-byte header, while the wrapped 16 would pass
  // as a table inside it. The sum must therefore be formed in more than 32 bits.
  PutU32(bigTable, 44, 0xFFFFFFF0u);  // 32 + this wraps to 16 in 32 bits

  std::vector<uint8_t> truncated = good;
  // Ends the image one byte before section 0 does: 192 + 160 - 1 = 351 bytes.
  truncated.resize(dataOffset + sectionSize - 1);

  std::vector<uint8_t> fixupTableOutside = WithFixupAt(0);
  // The table has one entry of 12 bytes, so starting 11 bytes before the end puts its last byte
  // just outside the image.
  PutU32(fixupTableOutside, kEntry0 + 28, static_cast<uint32_t>(fixupTableOutside.size() - 11));

  std::vector<uint8_t> fixupInEmptySection = MinimalFile();
  // Section 1's entry starts at 148. Its table offset is set to the header's end, where 12 bytes
  // do exist, so the refusal comes from the section having no bytes to patch and not from the
  // place of the table.
  PutU32(fixupInEmptySection, kEntry0 + 44 + 32, 1);
  PutU32(fixupInEmptySection, kEntry0 + 44 + 28, headerSize);

  // Sums behind the limits: a table at 32 + 73 with two entries ends at 193, one past the 192-byte
  // header. A pointer at 153 would end at 161 in a section of 160, and so would a root of 148
  // bytes at 13. The fixup position 0xFFFFFFFF plus 8 wraps to 7 in 32 bits, so the range test
  // must not rely on a 32-bit sum.
  const std::vector<RefusalCase> cases = {
      {"103 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 103),
       "File is too small to be a Granny file"},
      {"other layout 1",
       WithMagic(
           {0x29, 0xDE, 0x6C, 0xC0, 0xBA, 0xA4, 0x53, 0x2B, 0x25, 0xF5, 0xB7, 0xA5, 0xF6, 0x66, 0xE2, 0xEE}),
       otherLayout},
      {"other layout 2",
       WithMagic(
           {0x31, 0x95, 0xD4, 0xE3, 0x20, 0xDC, 0x4F, 0x62, 0xCC, 0x36, 0xD0, 0x3A, 0xB1, 0x82, 0xFF, 0x89}),
       otherLayout},
      {"other layout 3",
       WithMagic(
           {0x0E, 0x11, 0x95, 0xB5, 0x6A, 0xA5, 0xB5, 0x4B, 0xEB, 0x28, 0x28, 0x50, 0x25, 0x78, 0xB3, 0x04}),
       otherLayout},
      {"other layout 4",
       WithMagic(
           {0xB8, 0x67, 0xB0, 0xCA, 0xF8, 0x6D, 0xB1, 0x0F, 0x84, 0x72, 0x8C, 0x7E, 0x5E, 0x19, 0x00, 0x1E}),
       otherLayout},
      {"no magic", WithMagic(std::vector<uint8_t>(16, 0x42)), "File is not a Granny file"},
      {"header size 103", Patched(good, 16, 103), "Invalid Granny header size 103"},
      {"header size past the image", Patched(good, 16, static_cast<uint32_t>(good.size() + 1)),
       "Invalid Granny header size " + std::to_string(good.size() + 1)},
      {"revision 6", Patched(good, 32, 6),
       "Granny file revision 6 / type tag 0x80000039 is not current (convert it with gr2conv)"},
      {"type tag", Patched(good, 68, 0x80000038u),
       "Granny file revision 7 / type tag 0x80000038 is not current (convert it with gr2conv)"},
      {"0 sections", Patched(good, 48, 0), "Invalid Granny section table"},
      {"33 sections", Patched(good, 48, 33), "Invalid Granny section table"},
      {"table offset wraps in 32 bits", bigTable, "Invalid Granny section table"},
      {"table one byte past the header", Patched(good, 44, 73), "Invalid Granny section table"},
      {"header one byte short of the table", Patched(good, 16, headerSize - 1),
       "Invalid Granny section table"},
      {"compressed", Patched(good, kEntry0 + 0, 1),
       "Section 0 is compressed or truncated (convert the file with gr2conv)"},
      {"file and memory sizes differ", Patched(good, kEntry0 + 8, sectionSize - 1),
       "Section 0 is compressed or truncated (convert the file with gr2conv)"},
      {"truncated", truncated, "Section 0 is compressed or truncated (convert the file with gr2conv)"},
      {"fixup table past the image", fixupTableOutside, "Invalid pointer fixup table in section 0"},
      {"fixups in an empty section", fixupInEmptySection, "Invalid pointer fixup table in section 1"},
      {"fixup at S - 7", WithFixupAt(sectionSize - 7), "Pointer fixup 0 of section 0 is out of range"},
      {"fixup past S", WithFixupAt(0xFFFFFFFFu), "Pointer fixup 0 of section 0 is out of range"},
      {"root 147 bytes from the end", Patched(good, 64, sectionSize - 147), "Granny file has no root object"},
      {"root offset past the section", Patched(good, 64, 0xFFFFFF00u), "Granny file has no root object"},
      {"root in section 2 of 2", Patched(good, 60, 2), "Granny file has no root object"},
      {"root in an empty section", Patched(good, 60, 1), "Granny file has no root object"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so the count of one line below belongs to this image alone.
    LogRecorder log;
    EXPECT_EQ(Read(c.image), nullptr);
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.message);
    EXPECT_EQ(lines[0].type, GrannyErrorLogMessage);
    EXPECT_EQ(lines[0].origin, GrannyFileReadingLogMessage);
  }
}

TEST(GrannyFileTest, NullImageIsTooSmall) {
  LogRecorder log;
  // The size claims 4096 bytes, so the pointer must be tested before anything is read. A null
  // image gets the same message as a short one.
  EXPECT_EQ(GrannyReadEntireFileFromMemory(4096, nullptr), nullptr);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"File is too small to be a Granny file"});
}

TEST(GrannyFileTest, FixupTargetsAndLimitsThatAreAccepted) {
  const std::vector<uint8_t> good = MinimalFile();
  const uint32_t sectionSize = U32(good, kEntry0 + 12);

  // The last eight bytes of a section may hold a pointer.
  FilePtr fixupAtEnd = Read(WithFixupAt(sectionSize - 8));
  ASSERT_NE(fixupAtEnd, nullptr);
  // The fixup targets offset 0 of section 0, so the reader must have put the section's own address
  // into its last eight bytes, at 152. The bytes are copied out with memcpy, which assumes 8-byte
  // pointers.
  const uint8_t* section = static_cast<const uint8_t*>(fixupAtEnd->Sections[0]);
  const void* written;
  std::memcpy(&written, section + sectionSize - 8, 8);
  EXPECT_EQ(written, section);

  // A root with exactly 148 bytes left.
  EXPECT_NE(Read(Patched(good, 64, sectionSize - 148)), nullptr);

  // 32 sections; and a section table that ends exactly at the header's end.
  std::vector<uint8_t> many = MinimalFile(32);
  EXPECT_EQ(U32(many, 16), 104u + 32 * 44);
  EXPECT_NE(Read(many), nullptr);

  // A header of 104 bytes in an image of 104 bytes passes the size test and then needs its table
  // inside those bytes: one entry at 32 + 28 fits, over the root and tag fields; it reads as an
  // empty section, so there is no root.
  std::vector<uint8_t> tiny(good.begin(), good.begin() + 104);
  // The entry spans bytes 60 to 104 exactly. The type tag at 68 falls on the entry's file size,
  // yet the expected message is the missing root and not a size mismatch.
  PutU32(tiny, 16, 104);
  PutU32(tiny, 44, 28);
  PutU32(tiny, 48, 1);
  LogRecorder log;
  EXPECT_EQ(Read(tiny), nullptr);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Granny file has no root object"});
}

TEST(GrannyFileTest, AFixupIntoAnEmptySectionWritesNull) {
  GrannyFileWriter writer(3);
  const Ref root = writer.Reserve(0, 148);
  writer.SetRoot(root);
  writer.Reserve(0, 8);
  writer.AddRawFixup(0, 148, 2, 0);  // section 2 holds nothing
  std::vector<uint8_t> image = writer.Bytes();
  // Fills the slot with non-zero bytes in the image, so the zero found after loading can only have
  // been written by the reader; a fixup that was skipped would leave 0xAB. Position 148 is a
  // multiple of 4 but not of 8, so the pointer is written to an unaligned place.
  std::memset(image.data() + U32(image, kEntry0 + 4) + 148, 0xAB, 8);
  FilePtr file = Read(image);
  ASSERT_NE(file, nullptr);
  uint64_t written = 1;
  std::memcpy(&written, static_cast<const uint8_t*>(file->Sections[0]) + 148, 8);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(file->Sections[2], nullptr);
}

TEST(GrannyFileTest, SectionsAreAlignedCopiesAndTheRootIsTheFileInformation) {
  GrannyFileWriter writer(2);
  writer.SetSectionAlignment(1, 64);
  writer.SetSectionAlignment(0, 24);  // not a power of two: 16
  const Ref root = writer.Reserve(0, 148);
  writer.SetRoot(root);
  writer.Write<int32_t>(root + 96, 0);
  // Four bytes: the three letters and the terminator that the string comparison below needs.
  writer.Append(1, "abc", 4);
  FilePtr file = Read(writer.Bytes());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(file->Sections[0]) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(file->Sections[1]) % 64, 0u);
  EXPECT_STREQ(static_cast<const char*>(file->Sections[1]), "abc");
  // The root was the first reservation in section 0, at offset 0, so the file information and the
  // section share one address.
  EXPECT_EQ(static_cast<void*>(GrannyGetFileInfo(file.get())), file->Sections[0]);
  EXPECT_EQ(file->HeaderAfter32, file->Header + 32);

  // The root lies in section 0. Once that is freed the getter must give null, or callers would get
  // a pointer into released memory.
  GrannyFreeFileSection(file.get(), 0);
  EXPECT_EQ(GrannyGetFileInfo(file.get()), nullptr);
  EXPECT_EQ(GrannyGetFileInfo(nullptr), nullptr);

  // An alignment beyond a page serves nothing the structures need: the section takes 16 rather
  // than reserving a gigabyte of address space.
  writer.SetSectionAlignment(1, 1u << 30);
  file = Read(writer.Bytes());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(file->Sections[1]) % 16, 0u);
}

// The file has six sections, so -1 and 6 are the first indices outside on either side.
TEST(GrannyFileTest, FreeingSectionsIsSafeAndIdempotent) {
  FilePtr file = Read(MinimalFile(6));
  ASSERT_NE(file, nullptr);
  GrannyFreeFileSection(nullptr, 0);
  GrannyFreeFileSection(file.get(), -1);
  GrannyFreeFileSection(file.get(), 6);
  GrannyFreeFileSection(file.get(), 3);  // empty
  GrannyFreeFileSection(file.get(), 0);
  GrannyFreeFileSection(file.get(), 0);
  // Both pointers are cleared by the first call, which is what makes the second one harmless: it
  // finds nothing left to free.
  EXPECT_EQ(file->Sections[0], nullptr);
  EXPECT_EQ(file->Memory[0].base, nullptr);
  GrannyFreeFile(nullptr);
}

// Freeing section 0 announces its memory, so bindings into it leave the cache; other sections
// are freed without a word.
TEST(GrannyFileTest, OnlySectionZeroIsAnnouncedWhenFreedAlone) {
  gr2::File description;
  description.skeletons.push_back({"skeleton", {{"root"}}});
  description.models.push_back({"hero", 0, {}});
  description.animations.push_back(
      {"walk", 1, 0.1f, {{"hero", {{"root", gr2::Curve::Null(), gr2::Curve::Null()}}}}});
  FilePtr file = Read(gr2::WriteFile(description));
  ASSERT_NE(file, nullptr);
  granny_file_info* info = GrannyGetFileInfo(file.get());
  granny_model_instance* instance = GrannyInstantiateModel(info->Models[0]);
  // Playing the animation binds its track group to the skeleton. The control is freed at once, and
  // the assertion below shows that the binding stays in the cache without it.
  GrannyFreeControl(GrannyPlayControlledAnimation(0, info->Animations[0], instance));
  const granny_track_group* group = info->Animations[0]->TrackGroups[0];
  const granny_skeleton* skeleton = info->Models[0]->Skeleton;
  ASSERT_TRUE(ZibarGranny::IsBindingCached(group, skeleton));

  for (int section : {1, 2, 3, 4, 5}) GrannyFreeFileSection(file.get(), section);
  EXPECT_TRUE(ZibarGranny::IsBindingCached(group, skeleton));
  // From here group and skeleton point into released memory. They serve as keys for the lookup and
  // must not be read through.
  GrannyFreeFileSection(file.get(), 0);
  EXPECT_FALSE(ZibarGranny::IsBindingCached(group, skeleton));
  GrannyFreeModelInstance(instance);
}

TEST(GrannyFileTest, NoCallbackMeansNoMessageAndAClearedCallbackStaysQuiet) {
  GrannySetLogCallback(nullptr);
  EXPECT_EQ(Read(std::vector<uint8_t>(10, 0)), nullptr);  // nothing to report to
  {
    LogRecorder log;
    // Clears the callback the recorder has just installed, so the refusal that follows must leave
    // the recorder empty.
    GrannySetLogCallback(nullptr);
    EXPECT_EQ(Read(std::vector<uint8_t>(10, 0)), nullptr);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(GrannyFileTest, LongMessagesAreCutTo1023Characters) {
  LogRecorder log;
  const std::string name(2000, 'b');
  // The long text is passed as an argument to "%s" and not as the format, so the cut applies to
  // the finished message.
  ZibarGranny::Log(GrannyWarningLogMessage, GrannyCurveLogMessage, "test", 1, "%s", name.c_str());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].text, name.substr(0, 1023));
}

TEST(GrannyFileTest, AlignedAllocationRaisesSmallAlignments) {
  // Alignments below 8 must come out as 8. The check makes the same choice, which also keeps the 0
  // case from dividing by zero. The size of 10 is not a multiple of the larger alignments, so the
  // allocator can't count on that.
  for (size_t alignment : {0, 1, 4, 8, 16, 64, 4096}) {
    SCOPED_TRACE(alignment);
    void* block = ZibarGranny::AlignedAlloc(10, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (alignment < 8 ? 8 : alignment), 0u);
    ZibarGranny::AlignedFree(block);
  }
  ZibarGranny::AlignedFree(nullptr);
}

}  // namespace
}  // namespace nerim::test::granny
