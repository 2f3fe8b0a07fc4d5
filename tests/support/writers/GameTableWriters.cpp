#include "writers/GameTableWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "writers/CompressedBlockWriter.h"
#include "writers/GrannyFileWriter.h"
#include "writers/ImageWriters.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test {

namespace game_table_writers {

// Tables above this size are compressed with LZO1X-1: LZO1X-999 would take seconds on a benchmark's
// table, and the client reads both the same way.
constexpr size_t kQuickCompressionSize = 256 * 1024;

class ByteSink {
 public:
  explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // The text in a field of width bytes: cut to the width, NUL-padded.
  void Text(const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  void Raw(const std::string& four) {
    for (char c : four) U8(static_cast<uint8_t>(c));
  }

 private:
  std::vector<uint8_t>& out_;
};

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutText(uint8_t* at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

std::vector<uint8_t> Block(const std::vector<uint8_t>& data, const unsigned int* key) {
  if (data.size() <= kQuickCompressionSize) return WriteCompressedBlock(data, key);
  return WrapCompressedBlock(CompressLzo1x1(data.data(), data.size()), static_cast<uint32_t>(data.size()),
                             key);
}

// The header words before the block, the block, then the damage of the options.
std::vector<uint8_t> TableFile(const std::string& magic, const std::vector<uint32_t>& words, uint32_t count,
                               const std::vector<uint8_t>& block, const std::optional<uint32_t>& packedSize,
                               const std::optional<size_t>& truncateTo) {
  std::vector<uint8_t> file;
  ByteSink sink(file);
  sink.Raw(magic);
  for (uint32_t word : words) sink.U32(word);
  sink.U32(count);
  sink.U32(packedSize.value_or(static_cast<uint32_t>(block.size())));
  file.insert(file.end(), block.begin(), block.end());
  if (truncateTo && *truncateTo < file.size()) file.resize(*truncateTo);
  return file;
}

}  // namespace game_table_writers

// ---- item tables --------------------------------------------------------------------------------

std::vector<uint8_t> EncodeItemRecord(const ItemTableRecord& item, uint32_t stride) {
  std::vector<uint8_t> record;
  game_table_writers::ByteSink sink(record);
  const bool shortForm = stride == 152;
  sink.U32(item.vnum);
  if (!shortForm) sink.U32(item.vnumRange);
  sink.Text(item.name, 25);
  sink.Text(item.localeName, 25);
  sink.U8(item.type);
  sink.U8(item.subType);
  sink.U8(item.reserved60);
  sink.U8(item.size);
  sink.U32(item.antiFlags);
  sink.U32(item.flags);
  sink.U32(item.wearFlags);
  sink.U32(item.reserved74);
  sink.U32(item.buyPrice);
  sink.U32(item.sellPrice);
  for (const ItemTableRecord::Pair& limit : item.limits) {
    sink.U8(limit.type);
    sink.S32(limit.value);
  }
  for (const ItemTableRecord::Pair& apply : item.applies) {
    sink.U8(apply.type);
    sink.S32(apply.value);
  }
  for (int32_t value : item.values) sink.S32(value);
  for (int32_t socket : item.sockets) sink.S32(socket);
  sink.U32(item.refinedVnum);
  sink.U16(item.refineSet);
  sink.U8(item.reserved153);
  sink.U8(item.specular);
  sink.U8(item.socketCount);
  if (stride == 158) {
    sink.U8(0xEE);
    sink.U8(0xEE);
  } else if (!shortForm) {
    record.resize(stride, 0);
  }
  return record;
}

std::vector<uint8_t> WriteItemTable(const std::vector<ItemTableRecord>& items, const unsigned int* key,
                                    const ItemTableOptions& options) {
  const uint32_t stride = options.older ? 156 : options.stride;
  std::vector<uint8_t> data;
  for (const ItemTableRecord& item : items) {
    const std::vector<uint8_t> record = EncodeItemRecord(item, stride);
    data.insert(data.end(), record.begin(), record.end());
  }
  const std::vector<uint8_t> block =
      game_table_writers::Block(data, options.blockKey ? options.blockKey : key);
  const std::string magic = options.magic.value_or(options.older ? "QIPT" : "QIPX");
  const std::vector<uint32_t> words =
      options.older ? std::vector<uint32_t>{} : std::vector<uint32_t>{options.version, options.stride};
  return game_table_writers::TableFile(magic, words,
                                       options.count.value_or(static_cast<uint32_t>(items.size())), block,
                                       options.packedSize, options.truncateTo);
}

// ---- monster tables -----------------------------------------------------------------------------

MobImage MakeMobImage(const MobTableRecord& mob) {
  MobImage image;
  // The bytes no code reads: a pattern of their offsets, so a byte moved by a conversion shows.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0x80 | (i & 0x7F));
  uint8_t* at = image.data();
  game_table_writers::PutU32(at + 0, mob.vnum);
  game_table_writers::PutText(at + 4, mob.name, 25);
  game_table_writers::PutText(at + 29, mob.localeName, 25);
  at[54] = mob.type;
  at[55] = mob.rank;
  at[57] = mob.level;
  game_table_writers::PutU32(at + 59, mob.goldMin);
  game_table_writers::PutU32(at + 63, mob.goldMax);
  game_table_writers::PutU32(at + 67, mob.exp);
  game_table_writers::PutU32(at + 71, mob.maxHp);
  at[75] = mob.regenCycle;
  at[76] = mob.regenPercent;
  at[77] = static_cast<uint8_t>(mob.defence);
  at[78] = static_cast<uint8_t>(mob.defence >> 8);
  game_table_writers::PutU32(at + 79, mob.aiFlags);
  game_table_writers::PutU32(at + 83, mob.raceFlags);
  game_table_writers::PutU32(at + 87, mob.immuneFlags);
  at[91] = mob.st;
  at[92] = mob.dx;
  at[93] = mob.ht;
  at[94] = mob.iq;
  game_table_writers::PutU32(at + 95, mob.damageMin);
  game_table_writers::PutU32(at + 99, mob.damageMax);
  std::memcpy(at + 118, mob.resists, sizeof mob.resists);
  at[138] = mob.eventType;
  game_table_writers::PutText(at + 140, mob.folder, 65);
  uint32_t multiply;
  std::memcpy(&multiply, &mob.damageMultiply, sizeof multiply);
  game_table_writers::PutU32(at + 205, multiply);
  game_table_writers::PutU32(at + 217, mob.color);
  return image;
}

std::vector<uint8_t> EncodeMobRecord(const MobImage& image, uint32_t size) {
  const uint8_t* at = image.data();
  std::vector<uint8_t> record;
  auto copy = [&](size_t from, size_t to) { record.insert(record.end(), at + from, at + to + 1); };
  auto filler = [&](size_t count) { record.insert(record.end(), count, 0xEE); };
  switch (size) {
    case 256:
      copy(0, 128);
      filler(1);
      copy(129, 254);
      break;
    case 262:
    case 263:
      copy(0, 57);
      filler(1);
      copy(58, 128);
      filler(2);
      copy(129, 254);
      filler(size - 258);
      break;
    default:
      record.assign(image.begin(), image.end());
      record.resize(size, 0);
      break;
  }
  return record;
}

std::vector<uint8_t> WriteMobTable(const std::vector<MobImage>& mobs, const unsigned int* key,
                                   const MobTableOptions& options) {
  std::vector<uint8_t> data;
  for (const MobImage& mob : mobs) {
    const std::vector<uint8_t> record = EncodeMobRecord(mob, options.recordSize);
    data.insert(data.end(), record.begin(), record.end());
  }
  data.resize(data.size() + options.extraBlockBytes, 0);
  const std::vector<uint8_t> block =
      game_table_writers::Block(data, options.blockKey ? options.blockKey : key);
  return game_table_writers::TableFile(options.magic.value_or("QMPT"), {},
                                       options.count.value_or(static_cast<uint32_t>(mobs.size())), block,
                                       options.packedSize, options.truncateTo);
}

std::vector<uint8_t> WriteMobTableBytes(const std::vector<uint8_t>& records, uint32_t count,
                                        const unsigned int* key) {
  return game_table_writers::TableFile("QMPT", {}, count, game_table_writers::Block(records, key),
                                       std::nullopt, std::nullopt);
}

// ---- text tables --------------------------------------------------------------------------------

std::string WriteTextTable(const std::vector<TextRow>& rows) {
  std::string text;
  for (const TextRow& row : rows) {
    if (row.raw) {
      text += *row.raw;
    } else {
      for (size_t i = 0; i < row.columns.size(); ++i) {
        if (i) text += '\t';
        text += row.columns[i];
      }
    }
    text += "\r\n";
  }
  return text;
}

TextRow ItemListRow(uint32_t vnum, const std::string& icon, const std::optional<std::string>& model,
                    const std::string& type) {
  TextRow row{std::to_string(vnum), type, icon};
  if (model) row.columns.push_back(*model);
  return row;
}

TextRow ItemDescRow(uint32_t vnum, const std::string& description, const std::string& summary,
                    const std::string& name) {
  return TextRow{std::to_string(vnum), name, description, summary};
}

TextRow ItemScaleRow(uint32_t vnum, const std::string& job, const std::string& sex, const std::string& x,
                     const std::string& y, const std::string& z, const std::optional<std::string>& particle) {
  TextRow row{std::to_string(vnum), job, sex, x, y, z};
  if (particle) row.columns.push_back(*particle);
  return row;
}

TextRow ShiningRow(uint32_t vnum, const std::vector<std::string>& effects) {
  TextRow row{std::to_string(vnum)};
  row.columns.insert(row.columns.end(), effects.begin(), effects.end());
  return row;
}

TextRow MobScaleRow(uint32_t vnum, const std::string& x, const std::string& y, const std::string& z) {
  return TextRow{std::to_string(vnum), x, y, z};
}

// ---- item models --------------------------------------------------------------------------------

std::map<std::string, std::vector<uint8_t>> ItemModelFiles(const std::string& modelFile, float width,
                                                           float depth, float height, uint32_t argb) {
  const std::string folder = modelFile.substr(0, modelFile.rfind('/') + 1);
  std::string name = modelFile.substr(folder.size());
  name = name.substr(0, name.rfind('.'));

  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  file.skeletons.push_back({name + " skeleton", {{"root"}}});
  // The picture through the material's "Diffuse Color" map, by its whole name, as model files give it.
  const std::string picture = folder + name + ".png";
  file.materials.push_back({name + " texture", picture});
  file.materials.push_back({name, std::nullopt, {{"Diffuse Color", 0}}});
  gr2::Mesh box{name, rigid};
  const double half[3] = {width / 2.0, depth / 2.0, height / 2.0};
  const int kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& n : kNormals) {
    // Two axes across the face, then its four corners.
    const int u[3] = {n[1] != 0 || n[2] != 0 ? 1 : 0, n[0] != 0 ? 1 : 0, 0};
    const int v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    const uint32_t first = static_cast<uint32_t>(box.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
      const int a = corner & 1 ? 1 : -1, b = corner & 2 ? 1 : -1;
      std::vector<double> position(3);
      for (int axis = 0; axis < 3; ++axis)
        position[axis] = half[axis] * (n[axis] + a * u[axis] + b * v[axis]);
      position[2] += half[2];
      box.vertices.push_back({{"Position", position},
                              {"Normal", {double(n[0]), double(n[1]), double(n[2])}},
                              {"TextureCoordinates0", {corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0}}});
    }
    for (uint32_t index : {0u, 1u, 2u, 2u, 1u, 3u}) box.indices.push_back(first + index);
  }
  box.groups = {{0, 0, 12}};
  box.materials = {1};
  // The bone binding carries the box's bounds, which the model's bounding box and picking read.
  box.bones = {{"root",
                {float(-half[0]), float(-half[1]), 0.0f},
                {float(half[0]), float(half[1]), float(2.0 * half[2])}}};
  file.meshes.push_back(box);
  file.models.push_back({name, 0, {0}});

  RgbaImage image(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t shade = (x + y) % 2 ? argb : (argb & 0xFF000000u) | ((argb >> 1) & 0x7F7F7Fu);
      image.set(x, y, uint8_t(shade >> 16), uint8_t(shade >> 8), uint8_t(shade), uint8_t(shade >> 24));
    }
  return {{modelFile, gr2::WriteFile(file)}, {picture, WritePng(image)}};
}

// ---- icons --------------------------------------------------------------------------------------

std::string ItemIconName(uint32_t vnum) {
  char name[32];
  std::snprintf(name, sizeof name, "icon/item/%05u.tga", static_cast<unsigned>(vnum));
  return name;
}

std::vector<uint8_t> ItemIconBytes() {
  return WriteTga(QuadrantImage(4, 4, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF));
}

bool WriteItemIconArchive(const std::string& path, const std::vector<uint32_t>& vnums) {
  const std::vector<uint8_t> icon = ItemIconBytes();
  PlovArchiveWriter writer;
  for (uint32_t vnum : vnums) writer.Add(ItemIconName(vnum), icon);
  return writer.WriteTo(path);
}

}  // namespace nerim::test
