/*
 * Turns a .gr2 image in memory into a file record whose structures can be read in place. The
 * reader checks the header, copies each section into its own aligned block, patches the pointers
 * between sections from the fixup tables, and last has WalkFile check what those pointers reach.
 * The steps depend on each other: pointers can be patched once all sections have addresses, and
 * the walk needs the list of patched positions. A failure at any step logs a message and frees
 * what was built. The caller's image is not needed after the call.
 */
#include "GrannyFile.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "GrannyAnimation.h"
#include "GrannyFileWalk.h"
#include "GrannyRuntime.h"

namespace ZibarGranny {
namespace {

constexpr const char* kFileSource = "GrannyFile";
constexpr size_t kLargestSectionAlignment = 4096;

const uint8_t kMagic64LittleEndian[16] = {0xE5, 0x9B, 0x49, 0x5E, 0x6F, 0x63, 0x1F, 0x14,
                                          0x1E, 0x13, 0xEB, 0xA9, 0x90, 0xBE, 0xED, 0xC4};
const uint8_t kOtherLayouts[4][16] = {
    {0x29, 0xDE, 0x6C, 0xC0, 0xBA, 0xA4, 0x53, 0x2B, 0x25, 0xF5, 0xB7, 0xA5, 0xF6, 0x66, 0xE2, 0xEE},
    {0x31, 0x95, 0xD4, 0xE3, 0x20, 0xDC, 0x4F, 0x62, 0xCC, 0x36, 0xD0, 0x3A, 0xB1, 0x82, 0xFF, 0x89},
    {0x0E, 0x11, 0x95, 0xB5, 0x6A, 0xA5, 0xB5, 0x4B, 0xEB, 0x28, 0x28, 0x50, 0x25, 0x78, 0xB3, 0x04},
    {0xB8, 0x67, 0xB0, 0xCA, 0xF8, 0x6D, 0xB1, 0x0F, 0x84, 0x72, 0x8C, 0x7E, 0x5E, 0x19, 0x00, 0x1E},
};

// Copies the bytes, since offsets in the image need not be aligned. It checks no bounds: each
// caller has to prove first that offset + 4 lies inside.
uint32_t ReadU32(const uint8_t* bytes, uint64_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// One entry of the section table.
struct SSectionEntry {
  uint32_t compression, dataOffset, fileSize, memorySize, alignment, fixupOffset, fixupCount;
};

// An entry is 44 bytes; the words at offsets 20 and 24 are passed over, which is why the last two
// reads jump from 16 to 28.
SSectionEntry ReadSectionEntry(const uint8_t* entry) {
  return {ReadU32(entry, 0),  ReadU32(entry, 4),  ReadU32(entry, 8), ReadU32(entry, 12),
          ReadU32(entry, 16), ReadU32(entry, 28), ReadU32(entry, 32)};
}

// Clearing the lowest set bit leaves 0 for a power of two: 32 & 31 is 0, while 24 & 23 is 16. Zero
// would pass that test, so it is ruled out first.
bool IsPowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// Logs why the image is refused and frees what was built of it.
std::nullptr_t Refuse(SFile* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

std::nullptr_t Refuse(SFile* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(GrannyErrorLogMessage, GrannyFileReadingLogMessage, kFileSource, line, format, args);
  va_end(args);
  if (file) GrannyFreeFile(file);
  return nullptr;
}

// The empty braces zero every pointer and length, which lets GrannyFreeFile run on a file that was
// refused halfway through loading.
SFile* NewFile() {
  void* block = AlignedAlloc(sizeof(SFile), alignof(SFile));
  if (!block) return nullptr;
  return new (block) SFile{};
}

}  // namespace
}  // namespace ZibarGranny

using namespace ZibarGranny;

granny_file* GrannyReadEntireFileFromMemory(int32_t size, const void* image) {
  if (size < static_cast<int32_t>(kMinHeaderSize) || !image)
    return Refuse(nullptr, __LINE__, "File is too small to be a Granny file");
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  const uint64_t imageSize = static_cast<uint64_t>(size);

  if (std::memcmp(bytes, kMagic64LittleEndian, 16) != 0) {
    for (const uint8_t(&magic)[16] : kOtherLayouts) {
      if (std::memcmp(bytes, magic, 16) == 0)
        return Refuse(nullptr, __LINE__,
                      "Granny file is not in %d-bit little-endian layout (convert it with gr2conv)", 64);
    }
    return Refuse(nullptr, __LINE__, "File is not a Granny file");
  }

  const uint32_t headerSize = ReadU32(bytes, 16);
  if (headerSize < kMinHeaderSize || headerSize > imageSize)
    return Refuse(nullptr, __LINE__, "Invalid Granny header size %u", headerSize);

  const uint32_t revision = ReadU32(bytes, 32), typeTag = ReadU32(bytes, 68);
  if (revision != kCurrentRevision || typeTag != kCurrentTypeTag)
    return Refuse(nullptr, __LINE__,
                  "Granny file revision %u / type tag 0x%08X is not current (convert it with gr2conv)",
                  revision, typeTag);

  // Header arithmetic is 64-bit: a table offset near 4 GiB must not wrap into the header.
  const uint32_t tableOffset = ReadU32(bytes, 44), sectionCount = ReadU32(bytes, 48);
  const uint64_t tableStart = 32 + static_cast<uint64_t>(tableOffset);
  // The count is bounded first because it drives the loops over the fixed arrays of 32. The table
  // offset counts from byte 32: offset 72 with one section ends at 32 + 72 + 44 = 148, which the
  // header must cover.
  if (sectionCount < 1 || sectionCount > kMaxSections ||
      tableStart + static_cast<uint64_t>(sectionCount) * kSectionEntrySize > headerSize)
    return Refuse(nullptr, __LINE__, "Invalid Granny section table");

  SFile* file = NewFile();
  if (!file) return Refuse(nullptr, __LINE__, "Out of memory reading Granny file");
  file->SectionCount = static_cast<int32_t>(sectionCount);
  file->Header = static_cast<uint8_t*>(AlignedAlloc(headerSize, 16));
  if (!file->Header) return Refuse(file, __LINE__, "Out of memory reading Granny file");
  std::memcpy(file->Header, bytes, headerSize);
  file->HeaderAfter32 = file->Header + 32;

  // All entries are read up front, because a fixup in an early section is checked against the size
  // of a later one.
  SSectionEntry entries[kMaxSections];
  for (uint32_t i = 0; i < sectionCount; ++i)
    entries[i] = ReadSectionEntry(bytes + tableStart + static_cast<uint64_t>(i) * kSectionEntrySize);

  for (uint32_t i = 0; i < sectionCount; ++i) {
    const SSectionEntry& entry = entries[i];
    const uint32_t S = entry.memorySize;
    // An empty section stays null, and fixups that target it store a null pointer.
    if (S == 0) continue;
    if (entry.compression != 0 || entry.fileSize != S ||
        static_cast<uint64_t>(entry.dataOffset) + S > imageSize)
      return Refuse(file, __LINE__, "Section %d is compressed or truncated (convert the file with gr2conv)",
                    static_cast<int>(i));
    // Beyond a page an alignment serves nothing the structures need, and would be honoured by
    // reserving that much address space per section.
    size_t alignment = 16;
    if (entry.alignment >= 16 && IsPowerOfTwo(entry.alignment) && entry.alignment <= kLargestSectionAlignment)
      alignment = entry.alignment;
    void* block = AlignedAlloc(S, alignment);
    if (!block) return Refuse(file, __LINE__, "Out of memory reading section %d", static_cast<int>(i));
    std::memcpy(block, bytes + entry.dataOffset, S);
    file->Sections[i] = block;
    file->Memory[i] = {block, S};
  }

  SFixedPointers fixed;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const SSectionEntry& entry = entries[i];
    if (entry.fixupCount == 0) continue;
    // The table must fit in the image before its count is used to reserve memory, so a huge count
    // cannot ask for more than the image justifies.
    if (!file->Sections[i] ||
        static_cast<uint64_t>(entry.fixupOffset) + static_cast<uint64_t>(entry.fixupCount) * kFixupSize >
            imageSize)
      return Refuse(file, __LINE__, "Invalid pointer fixup table in section %d", static_cast<int>(i));
    uint8_t* section = static_cast<uint8_t*>(file->Sections[i]);
    const uint32_t S = entry.memorySize;
    const uint8_t* fixups = bytes + entry.fixupOffset;
    fixed.positions[i].reserve(entry.fixupCount);
    for (uint32_t j = 0; j < entry.fixupCount; ++j) {
      const uint8_t* fixup = fixups + static_cast<uint64_t>(j) * kFixupSize;
      const uint32_t position = ReadU32(fixup, 0), target = ReadU32(fixup, 4),
                     targetOffset = ReadU32(fixup, 8);
      // position > S is tested first so that S - position cannot wrap. With S = 100, position 92
      // leaves the 8 bytes a pointer takes, and 93 is refused. A target offset equal to the
      // section size passes here; the walk decides whether enough bytes lie behind it.
      if (position > S || S - position < 8 || target >= sectionCount ||
          targetOffset > entries[target].memorySize)
        return Refuse(file, __LINE__, "Pointer fixup %u of section %d is out of range", j,
                      static_cast<int>(i));
      uint8_t* pointer =
          file->Sections[target] ? static_cast<uint8_t*>(file->Sections[target]) + targetOffset : nullptr;
      std::memcpy(section + position, &pointer, sizeof pointer);
      fixed.positions[i].push_back(position);
    }
  }

  const uint32_t rootSection = ReadU32(bytes, 60), rootOffset = ReadU32(bytes, 64);
  if (rootSection >= sectionCount || !file->Sections[rootSection] ||
      rootOffset > entries[rootSection].memorySize ||
      entries[rootSection].memorySize - rootOffset < kMinRootSize)
    return Refuse(file, __LINE__, "Granny file has no root object");

  // WalkFile logs its own reason, so the file is freed here without a second message.
  if (!WalkFile(*file, fixed)) {
    GrannyFreeFile(file);
    return nullptr;
  }
  return file;
}

// Finds the root again from the header copy, so it gives null once the root's section has been
// freed. rootOffset was checked by the reader and is used as it stands.
granny_file_info* GrannyGetFileInfo(granny_file* file) {
  if (!file || !file->Header) return nullptr;
  const uint32_t rootSection = ReadU32(file->Header, 60), rootOffset = ReadU32(file->Header, 64);
  if (rootSection >= static_cast<uint32_t>(file->SectionCount) || !file->Sections[rootSection])
    return nullptr;
  return reinterpret_cast<granny_file_info*>(static_cast<uint8_t*>(file->Sections[rootSection]) + rootOffset);
}

// Frees one section early; a second call for the same section returns at once because its pointer
// is null by then. Pointers into it from other sections are not cleared, so nothing may follow
// them afterwards.
void GrannyFreeFileSection(granny_file* file, int32_t sectionIndex) {
  if (!file || sectionIndex < 0 || sectionIndex >= file->SectionCount || !file->Sections[sectionIndex])
    return;
  if (!file->CallerOwnsSection[sectionIndex]) {
    SMemoryRange& memory = file->Memory[sectionIndex];
    // Only the first section is announced: the sections freed one by one after a model build (1, 2,
    // 4 and 5) hold no track group or skeleton, which the walk keeps to sections 0 and 3.
    if (sectionIndex == 0) OnMemoryRangeFreed(memory.base, memory.length);
    AlignedFree(memory.base);
    memory = {nullptr, 0};
  }
  file->Sections[sectionIndex] = nullptr;
}

void GrannyFreeFile(granny_file* file) {
  if (!file) return;
  for (int i = 0; i < file->SectionCount && i < kMaxSections; ++i) {
    SMemoryRange& memory = file->Memory[i];
    if (!memory.base || memory.length == 0) continue;
    OnMemoryRangeFreed(memory.base, memory.length);
    if (!file->CallerOwnsSection[i]) AlignedFree(memory.base);
    memory = {nullptr, 0};
    file->Sections[i] = nullptr;
  }
  AlignedFree(file->Header);
  // Placement new in NewFile built the record, so its destructor is called by hand before the raw
  // block goes back.
  file->~SFile();
  AlignedFree(file);
}
