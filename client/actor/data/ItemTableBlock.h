#pragma once

// The item table file ("item_proto") up to its records: the magic ("QIPX" with a version of 1 and
// the record size, or the older "QIPT" with neither), the record count and the packed size, then
// the packed block, expanded with the item table's key. Two readers share it, each with its rule
// for the record size: the item manager takes the sizes its records convert from (and no records
// from the older form), the encyclopedia only 156-byte records (in either form). The sizes the file
// states are checked against the file and the block before they are used. Game thread only.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "lzo.h"

struct SItemTableBlockRule {
  // Whether the current form's record size is one the reader takes.
  bool (*acceptsRecordSize)(uint32_t recordSize);
  // The record size the older form's records are read at (0: none are read).
  uint32_t olderFormRecordSize;
  // A count whose records the block does not hold: false refuses the table, true reads the records
  // the block holds.
  bool readsRecordsPresent = false;
};

struct SItemTableBlock {
  uint32_t recordSize = 0;  // the size the records are read at
  uint32_t count = 0;       // records in the block: count x recordSize bytes are there
  CLZObject block;          // the expanded bytes
};

// Reads the file's bytes into out. A head that is short, a wrong version or record size, an
// unknown magic, a packed size past the file's end, or a count whose records the block does not
// hold (unless the rule reads the records present: then traced, and count is what the block holds)
// are traced with the file's name and answer false; so does a block that does not expand (without a
// message of its own), or a missing CLZO.
bool ReadItemTableBlock(const BYTE* bytes, size_t size, const char* fileName, const SItemTableBlockRule& rule,
                        SItemTableBlock* out);
