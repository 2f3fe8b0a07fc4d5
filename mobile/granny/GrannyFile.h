// The in-memory file of a converted .gr2 image: one aligned block per section, pointers patched in
// place, read without any conversion (GrannyReadEntireFileFromMemory).
#pragma once

#include <cstdint>

#include "granny.h"

namespace ZibarGranny {

constexpr int kMaxSections = 32;
constexpr uint32_t kMinHeaderSize = 104;
constexpr uint32_t kSectionEntrySize = 44;
constexpr uint32_t kFixupSize = 12;
constexpr uint32_t kMinRootSize = 148;
constexpr uint32_t kCurrentRevision = 7;
constexpr uint32_t kCurrentTypeTag = 0x80000039u;

struct SMemoryRange {
  void* base;
  uint64_t length;
};

}  // namespace ZibarGranny

// The reader's file record (SFile). Everything it points to is owned by it.
struct granny_file {
  uint8_t* Header;         // copy of the header block
  uint8_t* HeaderAfter32;  // offset 32 of that copy
  int32_t SectionCount;
  void* Sections[ZibarGranny::kMaxSections];                    // null: not loaded, or freed
  uint8_t CallerOwnsSection[ZibarGranny::kMaxSections];         // never set for files read from memory
  ZibarGranny::SMemoryRange Memory[ZibarGranny::kMaxSections];  // what the file itself must free
};

namespace ZibarGranny {
using SFile = granny_file;
}
