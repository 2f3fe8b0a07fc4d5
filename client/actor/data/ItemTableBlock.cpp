/*
 * Reads the head of an item table file word by word, checks it against the caller's rule and
 * expands the packed block behind it. Each size is tested before it is used: the packed size
 * against the bytes left in the file, the record count against the expanded block. The record size
 * and count reach the caller only on success, though the block may already have been written when
 * a later check fails.
 */
#include "ItemTableBlock.h"

#include "NerimTrace.h"
#include "TableKeys.h"

namespace {

// The first letter sits in the lowest byte, matching what LoadLE32 makes of the file's first four
// bytes.
constexpr uint32_t kFourCCCurrent = 'Q' | ('I' << 8) | ('P' << 16) | ('X' << 24);  // "QIPX"
constexpr uint32_t kFourCCOlder = 'Q' | ('I' << 8) | ('P' << 16) | ('T' << 24);    // "QIPT"
constexpr uint32_t kTableVersion = 1;

// Built from single bytes, so the position in the file needs no alignment.
uint32_t LoadLE32(const BYTE* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

bool ReadItemTableBlock(const BYTE* bytes, size_t size, const char* fileName, const SItemTableBlockRule& rule,
                        SItemTableBlock* out) {
  size_t offset = 0;
  auto readWord = [&](uint32_t* value) {
    // The offset never passes the size, so this unsigned difference cannot wrap.
    if (size - offset < 4) return false;
    *value = LoadLE32(bytes + offset);
    offset += 4;
    return true;
  };
  auto shortHead = [&] {
    TraceError("CPythonItem::LoadItemTable: invalid item_proto[%s] shorter than its header", fileName);
    return false;
  };

  uint32_t fourCC = 0;
  if (!readWord(&fourCC)) return shortHead();
  // Stays in force for the older form, which states no size; the current form overwrites it.
  uint32_t recordSize = rule.olderFormRecordSize;
  if (fourCC == kFourCCCurrent) {
    uint32_t version = 0;
    if (!readWord(&version) || !readWord(&recordSize)) return shortHead();
    if (version != kTableVersion) {
      TraceError("CPythonItem::LoadItemTable: invalid item_proto[%s] VERSION[%d]", fileName,
                 static_cast<int>(version));
      return false;
    }
    if (!rule.acceptsRecordSize(recordSize)) {
      TraceError("CPythonItem::LoadItemTable: invalid item_proto[%s] STRIDE[%d] != sizeof(SItemTable)",
                 fileName, static_cast<int>(recordSize));
      return false;
    }
  } else if (fourCC != kFourCCOlder) {
    TraceError("CPythonItem::LoadItemTable: invalid item proto type %s", fileName);
    return false;
  }

  uint32_t count = 0;
  uint32_t packedSize = 0;
  if (!readWord(&count) || !readWord(&packedSize)) return shortHead();
  if (packedSize > size - offset) {
    TraceError(
        "CPythonItem::LoadItemTable: invalid item_proto[%s] packed size %u past the end of the file (%u "
        "bytes)",
        fileName, packedSize, static_cast<unsigned>(size - offset));
    return false;
  }
  CLZO* lzo = CLZO::ms_singleton;
  if (!lzo || !lzo->Decompress(out->block, bytes + offset, packedSize, TableKeys_GetItemProtoKey()))
    return false;
  // Multiplied in 64 bits: 65536 records of 65536 bytes would come out as 0 in 32 bits and pass. A
  // record size of 0 passes with any count.
  if (uint64_t{count} * recordSize > out->block.GetSize()) {
    // Rounds down to whole records: a block of 400 bytes holds two of 156.
    const uint32_t present = recordSize ? out->block.GetSize() / recordSize : 0;
    if (!rule.readsRecordsPresent) {
      TraceError(
          "CPythonItem::LoadItemTable: invalid item_proto[%s] COUNT[%u] records of %u bytes, block of %u "
          "bytes",
          fileName, count, recordSize, out->block.GetSize());
      return false;
    }
    TraceError(
        "CPythonItem::LoadItemTable: item_proto[%s] COUNT[%u] records of %u bytes, block of %u bytes: the %u "
        "there are read",
        fileName, count, recordSize, out->block.GetSize(), present);
    count = present;
  }
  out->recordSize = recordSize;
  out->count = count;
  return true;
}
