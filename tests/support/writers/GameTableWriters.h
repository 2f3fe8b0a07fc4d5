// The game tables for tests, fuzz seeds, benchmarks and the demo: item tables ("QIPX" with records of
// 152, 156 or 158 bytes, and the older "QIPT"), monster tables ("QMPT" with records of 235, 255, 256,
// 262 or 263 bytes), both as compressed blocks under a given XTEA key, with damage on request; the
// tab-separated text tables (item list, item descriptions, item scales, shining effects, monster
// scales) from rows, with raw lines where a test needs them; and item icons in a Plov archive.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nerim::test {

// ---- item tables --------------------------------------------------------------------------------

// One item as the table holds it (the 156-byte record's fields; the reserved ones are written as
// given and read by no code of the client).
struct ItemTableRecord {
  struct Pair {
    uint8_t type = 0;
    int32_t value = 0;
  };

  uint32_t vnum = 0;
  uint32_t vnumRange = 0;
  std::string name;  // written into 25 bytes: longer names fill them without a terminator
  std::string localeName;
  uint8_t type = 0;
  uint8_t subType = 0;
  uint8_t reserved60 = 0;
  uint8_t size = 1;
  uint32_t antiFlags = 0;
  uint32_t flags = 0;
  uint32_t wearFlags = 0;
  uint32_t reserved74 = 0;
  uint32_t buyPrice = 0;
  uint32_t sellPrice = 0;
  Pair limits[2];
  Pair applies[3];
  int32_t values[6] = {};
  int32_t sockets[3] = {};
  uint32_t refinedVnum = 0;
  uint16_t refineSet = 0;
  uint8_t reserved153 = 0;
  uint8_t specular = 0;
  uint8_t socketCount = 0;
};

// A record of an item table with records of stride bytes: 156 (the record), 152 (without the vnum
// range, every later field 4 bytes earlier), 158 (two more bytes, 0xEE); another stride gives the
// 156-byte record cut or padded with zeros.
std::vector<uint8_t> EncodeItemRecord(const ItemTableRecord& item, uint32_t stride);

struct ItemTableOptions {
  bool older = false;     // "QIPT": no version or stride in the header, records written at 156 bytes
  uint32_t stride = 156;  // "QIPX" only
  uint32_t version = 1;   // "QIPX" only
  std::optional<std::string> magic;        // four bytes written instead of "QIPX" / "QIPT"
  std::optional<uint32_t> count;           // recorded instead of the number of records
  std::optional<uint32_t> packedSize;      // recorded instead of the block's size
  std::optional<size_t> truncateTo;        // the file cut to this many bytes
  const unsigned int* blockKey = nullptr;  // the block encrypted under this key instead
};

// A whole item table file; the block is encrypted under key (four words) unless the options say other.
std::vector<uint8_t> WriteItemTable(const std::vector<ItemTableRecord>& items, const unsigned int* key,
                                    const ItemTableOptions& options = {});

// ---- monster tables -----------------------------------------------------------------------------

// The monster record the client keeps: 255 bytes at their offsets.
using MobImage = std::array<uint8_t, 255>;

// The fields of the record a test names; the rest of the image (the bytes no code reads) is filled with
// a pattern of its own so a conversion that moves a byte shows.
struct MobTableRecord {
  uint32_t vnum = 0;
  std::string name;        // 25 bytes; longer names fill them without a terminator
  std::string localeName;  // 25 bytes
  uint8_t type = 0;
  uint8_t rank = 0;
  uint8_t level = 0;
  uint32_t goldMin = 0;
  uint32_t goldMax = 0;
  uint32_t exp = 0;
  uint32_t maxHp = 0;
  uint8_t regenCycle = 0;
  uint8_t regenPercent = 0;
  uint16_t defence = 0;
  uint32_t aiFlags = 0;
  uint32_t raceFlags = 0;
  uint32_t immuneFlags = 0;
  uint8_t st = 0, dx = 0, ht = 0, iq = 0;
  uint32_t damageMin = 0;
  uint32_t damageMax = 0;
  uint8_t resists[11] = {};
  uint8_t eventType = 0;
  std::string folder;  // 65 bytes
  float damageMultiply = 1.0f;
  uint32_t color = 0;
};

MobImage MakeMobImage(const MobTableRecord& mob);

// The image as a record of the size: 255 unchanged; 256 with one byte (0xEE) more before offset 129;
// 262 and 263 with one more after offset 57 and three more before 129 (and the trailing ones); 235 cut
// at 235. Another size gives the image cut or padded with zeros.
std::vector<uint8_t> EncodeMobRecord(const MobImage& image, uint32_t size);

struct MobTableOptions {
  uint32_t recordSize = 255;
  std::optional<std::string> magic;        // four bytes written instead of "QMPT"
  std::optional<uint32_t> count;           // recorded instead of the number of records
  std::optional<uint32_t> packedSize;      // recorded instead of the block's size
  std::optional<size_t> truncateTo;        // the file cut to this many bytes
  size_t extraBlockBytes = 0;              // zero bytes added to the unpacked data after the records
  const unsigned int* blockKey = nullptr;  // the block encrypted under this key instead
};

std::vector<uint8_t> WriteMobTable(const std::vector<MobImage>& mobs, const unsigned int* key,
                                   const MobTableOptions& options = {});
// A monster table around records already encoded (any bytes): "QMPT", count, packed size, block.
std::vector<uint8_t> WriteMobTableBytes(const std::vector<uint8_t>& records, uint32_t count,
                                        const unsigned int* key);

// ---- text tables --------------------------------------------------------------------------------

// One line of a text table: its columns joined by tabs, or a raw line written as it is.
struct TextRow {
  std::vector<std::string> columns;
  std::optional<std::string> raw;

  TextRow(std::initializer_list<std::string> cells) : columns(cells) {}
  static TextRow Raw(std::string line) {
    TextRow row{};
    row.raw = std::move(line);
    return row;
  }
};

// The lines joined by "\r\n" (the tables' own line break); a final line break after the last.
std::string WriteTextTable(const std::vector<TextRow>& rows);

// Rows of the tables, as their readers take them.
TextRow ItemListRow(uint32_t vnum, const std::string& icon,
                    const std::optional<std::string>& model = std::nullopt,
                    const std::string& type = "ITEM_WEAPON");
TextRow ItemDescRow(uint32_t vnum, const std::string& description, const std::string& summary = "",
                    const std::string& name = "name");
// Scales in percent as the table writes them.
TextRow ItemScaleRow(uint32_t vnum, const std::string& job, const std::string& sex, const std::string& x,
                     const std::string& y, const std::string& z,
                     const std::optional<std::string>& particle = std::nullopt);
TextRow ShiningRow(uint32_t vnum, const std::vector<std::string>& effects);
TextRow MobScaleRow(uint32_t vnum, const std::string& x, const std::string& y, const std::string& z);

// ---- item models --------------------------------------------------------------------------------

// The files of an item's model, by the name the game reads each under: the model at modelFile (a box
// of the sizes in units, standing on the ground, on one bone bound with the box's bounds) and its
// picture beside it, checked in the colour argb, which the material names by its whole name through
// its "Diffuse Color" map.
std::map<std::string, std::vector<uint8_t>> ItemModelFiles(const std::string& modelFile, float width,
                                                           float depth, float height, uint32_t argb);

// ---- icons --------------------------------------------------------------------------------------

// "icon/item/%05u.tga" of a vnum.
std::string ItemIconName(uint32_t vnum);
// A small TGA icon.
std::vector<uint8_t> ItemIconBytes();
// A Plov archive (the default key) holding an icon for each vnum; false when it cannot be written.
bool WriteItemIconArchive(const std::string& path, const std::vector<uint32_t>& vnums);

}  // namespace nerim::test
