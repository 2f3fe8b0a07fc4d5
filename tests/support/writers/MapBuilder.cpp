/*
 * Builds a test map in memory from functions of position and turns it into game files. Cell
 * samples height, tile, attribute, shadow and water for one cell, and MapFiles encodes those
 * arrays into the cell's raw files and pictures. Map files, texture set and objects are each
 * gathered as path-to-bytes maps first, then sent to an archive or a folder. The sampling
 * functions take map positions with y positive, while placed objects carry world positions with y
 * negated, which CellOf turns back. ExpectedHeight, SplatMask and PatchTileCounts compute
 * reference results from the same arrays. DemoMap fills a builder with a lakeside meadow.
 */
#include "MapBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "writers/PlovArchiveWriter.h"
#include "writers/SoundWriters.h"
#include "writers/WorldObjectWriters.h"

namespace nerim::test::world {

namespace {

constexpr int kQuad = 200;       // units between height samples and water squares
constexpr int kTileUnits = 100;  // units a tile, attribute or shadow square
constexpr int kPatchTiles = 32;

// A picture of a 1-5-5-5 colour.
void PutShadowPixel(RgbaImage& image, int x, int y, uint16_t colour) {
  // Stretches 5 bits to 8 with integer division, so the ends are exact: 0 gives 0, 31 gives 255,
  // and 16 gives 4080 / 31 = 131.
  auto channel = [](int bits) { return static_cast<uint8_t>(bits * 255 / 31); };
  image.set(x, y, channel((colour >> 10) & 31), channel((colour >> 5) & 31), channel(colour & 31));
}

// A failure to create the folders is not reported on its own: the stream then fails to open and
// the result is false.
bool WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test matters: the last buffered bytes are flushed here, and a failed flush
  // shows only in the stream's state afterwards.
  out.close();
  return static_cast<bool>(out);
}

// An archive path as a file below root: a drive prefix ("d:/") is dropped.
std::filesystem::path FolderPath(const std::string& root, std::string name) {
  // Three characters go, the slash included: "d:/tolv work/a.dds" becomes "tolv work/a.dds". With
  // a leading slash left on, operator/ would discard root and the file would land outside it.
  if (name.size() > 2 && name[1] == ':') name = name.substr(3);
  return std::filesystem::path(root) / name;
}

}  // namespace

MapBuilder::MapBuilder(std::string mapName, int x, int y) : name(std::move(mapName)), cellsX(x), cellsY(y) {}

// The mipmaps flag counts only for DDS; the PNG choice writes the single image. Callers keep their
// ".dds" names in both cases, so the name does not tell the format.
Bytes MapBuilder::Picture(const RgbaImage& image, bool mipmaps) const {
  if (pictures == Pictures::kPng) return WritePng(image);
  return WriteDds(DdsLayout::DXT1, mipmaps ? MipChain(image) : std::vector<RgbaImage>{image});
}

std::string MapBuilder::CellFolder(int cellX, int cellY) const {
  char folder[32];
  // Three digits for x and three for y: cell (1, 2) gives 1002, printed as "001002". This holds
  // one folder per cell only while cellY stays below 1000.
  std::snprintf(folder, sizeof folder, "%06u", static_cast<unsigned>(cellX * 1000 + cellY));
  return name + "\\" + folder + "\\";
}

std::string MapBuilder::TextureSetFileName() const {
  return "textureset/" + name + ".txt";
}

// Names the same file as TextureSetFileName, but with the backslash the setting text uses; the two
// must change together.
std::string MapBuilder::SettingTextureSet() const {
  return "textureset\\" + name + ".txt";
}

std::string MapBuilder::TexturePath(const GroundTexture& texture) const {
  // The folder and the name are joined directly, so a textureFolder set by a test must end in its
  // own separator.
  const std::string folder = textureFolder.empty() ? "d:/tolv work/terrainmaps/" + name + "/" : textureFolder;
  return folder + texture.name + ".dds";
}

std::string MapBuilder::EnvironmentFileName() const {
  return "d:/tolv work/environment/" + name + ".msenv";
}

AtlasEntry MapBuilder::Atlas() const {
  return AtlasEntry{name, baseX, baseY, cellsX, cellsY};
}

// Samples the builder's functions over one cell. Positions are measured from the map's corner, not
// the cell's, so neighbouring cells sample the same function at the same place and their borders
// agree.
CellMaps MapBuilder::Cell(int cellX, int cellY) const {
  const double ox = double(cellX) * kCellUnits;
  const double oy = double(cellY) * kCellUnits;
  CellMaps cell;

  cell.heights.resize(size_t(kHeightSide) * kHeightSide);
  for (int r = 0; r < kHeightSide; ++r)
    for (int c = 0; c < kHeightSide; ++c) {
      // Sample 1 lies on the cell's edge and sample 0 one quad before it: in cell 0, c = 0 asks
      // for x = -200. The height function must therefore answer for positions outside the map.
      const double h = height(ox + kQuad * (c - 1), oy + kQuad * (r - 1));
      // Clamping comes before rounding, so a height below 0 or above 65535 sticks to the limit and
      // doesn't wrap in 16 bits.
      cell.heights[size_t(r) * kHeightSide + c] =
          static_cast<uint16_t>(std::lround(std::clamp(h, 0.0, 65535.0)));
    }

  // Tiles also carry a border, and are sampled at their centres: in cell 0, x = 1 is asked at 50
  // and the border tile x = 0 at -50.
  cell.tiles.resize(size_t(kTileSide) * kTileSide);
  for (int y = 0; y < kTileSide; ++y)
    for (int x = 0; x < kTileSide; ++x)
      cell.tiles[size_t(y) * kTileSide + x] =
          tile(ox + kTileUnits * (x - 1) + kTileUnits / 2, oy + kTileUnits * (y - 1) + kTileUnits / 2);

  cell.attributes.resize(size_t(kAttrSide) * kAttrSide);
  cell.shadow.resize(size_t(kShadowSide) * kShadowSide);
  for (int y = 0; y < kAttrSide; ++y)
    for (int x = 0; x < kAttrSide; ++x) {
      // Attributes and shadow have no border, so square 0 is centred at 50. Whoever reads tiles
      // and shadow together has to shift one by a tile, as MiniMapPicture does.
      const double px = ox + kTileUnits * x + kTileUnits / 2, py = oy + kTileUnits * y + kTileUnits / 2;
      cell.attributes[size_t(y) * kAttrSide + x] = attribute(px, py);
      cell.shadow[size_t(y) * kShadowSide + x] = shadow(px, py);
    }

  // 0xFF marks a square without water, and every square starts that way.
  cell.waterIndices.assign(size_t(kWaterSide) * kWaterSide, 0xFF);
  for (int y = 0; y < kWaterSide; ++y)
    for (int x = 0; x < kWaterSide; ++x) {
      const std::optional<int32_t> level = water(ox + kQuad * x + kQuad / 2, oy + kQuad * y + kQuad / 2);
      if (!level) continue;
      // Equal levels share one entry, numbered in order of first appearance: squares at 2050,
      // 1900, 2050 get the indices 0, 1, 0.
      auto found = std::find(cell.waterHeights.begin(), cell.waterHeights.end(), *level);
      if (found == cell.waterHeights.end()) {
        // With 255 levels the highest index is 254, which keeps 0xFF free for dry squares. A
        // square that would need one more level stays dry.
        if (cell.waterHeights.size() >= 255) continue;  // a file holds at most 255 levels
        cell.waterHeights.push_back(*level);
        // push_back may have moved the storage, so the old iterator can't be used and is taken
        // again.
        found = cell.waterHeights.end() - 1;
      }
      cell.waterIndices[size_t(y) * kWaterSide + x] = static_cast<uint8_t>(found - cell.waterHeights.begin());
    }
  return cell;
}

// The setting derived from the builder's own fields. MapFiles uses it only when the test has not
// supplied a whole setting itself.
MapSettingFile MapBuilder::Setting() const {
  MapSettingFile file;
  file.viewRadius = std::to_string(viewRadius);
  char scale[32];
  // %g writes the short form, "0.5", where std::to_string would give "0.500000".
  std::snprintf(scale, sizeof scale, "%g", static_cast<double>(heightScale));
  file.heightScale = scale;
  file.mapSize = std::to_string(cellsX) + " " + std::to_string(cellsY);
  file.basePosition = std::to_string(baseX) + " " + std::to_string(baseY);
  file.textureSet = SettingTextureSet();
  // Only the bare file name goes into the setting, while MapFiles stores the file under the full
  // path of EnvironmentFileName.
  if (environment) file.environment = name + ".msenv";
  return file;
}

std::map<std::string, Bytes> MapBuilder::MapFiles() const {
  std::map<std::string, Bytes> files;
  files[name + "/Setting.txt"] = ToBytes(WriteMapSetting(setting ? *setting : Setting()));
  files[name + "/MapProperty.txt"] = ToBytes(WriteMapProperty(MapPropertyFile{}));
  if (environment) files[EnvironmentFileName()] = ToBytes(WriteMsenv(*environment));

  for (int cy = 0; cy < cellsY; ++cy)
    for (int cx = 0; cx < cellsX; ++cx) {
      std::string folder = CellFolder(cx, cy);
      // CellFolder answers with backslashes, but the keys of this map use forward slashes like the
      // other names here.
      std::replace(folder.begin(), folder.end(), '\\', '/');
      // The cell is sampled once, and the raw files, the shadow picture and the minimap are all
      // made from this one result, so they agree with each other.
      const CellMaps cell = Cell(cx, cy);
      AreaPropertyFile area;
      area.areaName = name + "_" + std::to_string(cx) + "_" + std::to_string(cy);
      files[folder + "AreaProperty.txt"] = ToBytes(WriteAreaProperty(area));
      // A cell where nothing was placed still gets its object file, with no records in it.
      const auto objects = areaData.find({cx, cy});
      files[folder + "AreaData.txt"] =
          ToBytes(WriteAreaFile(objects != areaData.end() ? objects->second : AreaFile{}));
      AreaFile noSounds;
      noSounds.ambience = true;
      const auto sounds = areaAmbienceData.find({cx, cy});
      files[folder + "AreaAmbienceData.txt"] =
          ToBytes(WriteAreaFile(sounds != areaAmbienceData.end() ? sounds->second : noSounds));
      files[folder + "height.raw"] = WriteHeightRaw(cell.heights);
      files[folder + "tile.raw"] = WriteTileRaw(cell.tiles);
      files[folder + "attr.atr"] = WriteAttrAtr(cell.attributes);
      files[folder + "water.wtr"] = WriteWaterWtr(cell.waterIndices, cell.waterHeights, waterForm);
      files[folder + "shadowmap.raw"] = WriteShadowRaw(cell.shadow);

      if (shadowTexture) {
        RgbaImage picture(kShadowSide, kShadowSide);
        for (int y = 0; y < kShadowSide; ++y)
          for (int x = 0; x < kShadowSide; ++x)
            PutShadowPixel(picture, x, y, cell.shadow[size_t(y) * kShadowSide + x]);
        files[folder + "shadowmap.dds"] = Picture(picture, false);
      }
      if (miniMap) files[folder + "minimap.dds"] = Picture(MiniMapPicture(cell), false);
    }
  return files;
}

RgbaImage MapBuilder::MiniMapPicture(const CellMaps& cell) const {
  // A pixel for every two tiles: the texture's colour, darkened by the baked shadow, blue where
  // water stands above the ground.
  constexpr int kSide = kTileSide / 2 - 1;  // 128
  RgbaImage picture(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // The + 1 skips the border tile: pixel 0 reads tile 1, the first inside the cell, and pixel
      // 1 reads tile 3.
      const uint8_t index = cell.tiles[size_t(2 * y + 1) * kTileSide + (2 * x + 1)];
      // Tile indices count from 1, so index 1 is textures[0]. Index 0, or one past the list, is
      // drawn dark grey.
      uint32_t colour =
          index >= 1 && size_t(index) <= textures.size() ? textures[index - 1].minimapColour : 0xFF404040u;
      // Shadow has no border, so pixel 0 reads square 0, the same ground as tile 1 above.
      const uint16_t s = cell.shadow[size_t(2 * y) * kShadowSide + 2 * x];
      // The middle five bits stand for the brightness: 0 gives 0.4 and 31 gives 1.0, so full
      // shadow still shows the texture's colour.
      const double light = 0.4 + 0.6 * double((s >> 5) & 31) / 31.0;
      const uint8_t w = cell.waterIndices[size_t(y) * kWaterSide + x];
      // A dry square's 0xFF fails the size test, as there are at most 255 levels. Water and ground
      // are compared as raw heights, before heightScale; the ground sample is the square's first
      // corner, again one past the border.
      const bool wet =
          w < cell.waterHeights.size() && cell.waterHeights[w] > cell.heights[size_t(y + 1) * kHeightSide + (x + 1)];
      if (wet) colour = 0xFF3A6EA8u;
      auto c = [&](int shift) {
        return static_cast<uint8_t>(std::clamp(double((colour >> shift) & 0xFF) * (wet ? 1.0 : light), 0.0, 255.0));
      };
      picture.set(x, y, c(16), c(8), c(0));
    }
  return picture;
}

// The entries keep the order of textures, which is the order the tile indices count in; reordering
// the list repaints the ground. Each picture is stored under the very path its entry names.
std::map<std::string, Bytes> MapBuilder::TextureSetFiles() const {
  std::map<std::string, Bytes> files;
  std::vector<TextureSetEntry> entries;
  for (const GroundTexture& texture : textures) {
    TextureSetEntry entry;
    entry.file = TexturePath(texture);
    entry.uScale = texture.uScale;
    entry.vScale = texture.vScale;
    entry.splat = texture.splat;
    entries.push_back(entry);
    files[TexturePath(texture)] = Picture(texture.image, true);
  }
  files[TextureSetFileName()] = ToBytes(WriteTextureSet(TextureSetOf(entries)));
  return files;
}

// World y runs negative across the map, hence the minus. floor, unlike a plain cast, sends a
// position just outside the first cell to -1 and not to 0. Records filed under a cell outside the
// map are kept, but MapFiles looks up only cells inside it.
std::pair<int, int> MapBuilder::CellOf(float worldX, float worldY) const {
  return {static_cast<int>(std::floor(worldX / kCellUnits)),
          static_cast<int>(std::floor(-worldY / kCellUnits))};
}

// Takes map positions, so a caller with a world y negates it first. The value comes from the
// function itself, clamped as in Cell but neither rounded nor interpolated; between samples it can
// differ from ExpectedHeight.
float MapBuilder::GroundHeight(double x, double y) const {
  return static_cast<float>(double(heightScale) * std::clamp(height(x, y), 0.0, 65535.0));
}

void MapBuilder::Place(const AreaObject& object) {
  areaData[CellOf(object.x, object.y)].records.push_back(AreaObjectTokens(object));
}

void MapBuilder::PlaceAmbience(const AreaAmbience& ambience) {
  AreaFile& file = areaAmbienceData[CellOf(ambience.x, ambience.y)];
  // Indexing creates a plain AreaFile for a cell's first sound, so the mark has to be set here.
  file.ambience = true;
  file.records.push_back(AreaAmbienceTokens(ambience));
}

std::map<std::string, Bytes> MapBuilder::PropertyFiles() const {
  std::map<std::string, Bytes> files;
  std::vector<std::string> list;
  for (const auto& [path, property] : properties) {
    files[path] = WritePropertyFile(property);
    list.push_back(path);
  }
  // The list names the paths gathered in the loop, so a property added to the builder is listed
  // without further work.
  files["property/list"] = ToBytes(PropertyList(list));
  return files;
}

// The groups are copied in after the properties, and a path present twice keeps the bytes of the
// later group: zone, then sound, then effect.
std::map<std::string, Bytes> MapBuilder::ObjectFiles() const {
  std::map<std::string, Bytes> files = PropertyFiles();
  for (const auto* group : {&zoneFiles, &soundFiles, &effectFiles})
    for (const auto& [path, bytes] : *group) files[path] = bytes;
  return files;
}

// Adds the objects' files only. WriteTo and WriteTextureSetTo add the other two families, so an
// archive with the whole map needs all three calls.
void MapBuilder::WriteObjectsTo(PlovArchiveWriter& archive) const {
  for (auto& [path, bytes] : ObjectFiles()) archive.Add(path, bytes, PlovStorage::kLz4);
}

// Stops at the first file that fails; those written before it stay on disk.
bool MapBuilder::WriteObjectsToFolder(const std::string& root) const {
  for (const auto& [path, bytes] : ObjectFiles())
    if (!WriteFileBytes(FolderPath(root, path), bytes)) return false;
  return true;
}

void MapBuilder::WriteTo(PlovArchiveWriter& archive) const {
  for (auto& [path, bytes] : MapFiles()) archive.Add(path, bytes, PlovStorage::kLz4);
}

void MapBuilder::WriteTextureSetTo(PlovArchiveWriter& archive) const {
  for (auto& [path, bytes] : TextureSetFiles()) archive.Add(path, bytes, PlovStorage::kLz4);
}

bool MapBuilder::WriteFilesToFolder(const std::string& root, const std::map<std::string, Bytes>& files) {
  for (const auto& [path, bytes] : files)
    if (!WriteFileBytes(FolderPath(root, path), bytes)) return false;
  return true;
}

bool MapBuilder::WriteToFolder(const std::string& root) const {
  for (const auto& [path, bytes] : MapFiles())
    if (!WriteFileBytes(FolderPath(root, path), bytes)) return false;
  return true;
}

bool MapBuilder::WriteTextureSetToFolder(const std::string& root) const {
  for (const auto& [path, bytes] : TextureSetFiles())
    if (!WriteFileBytes(FolderPath(root, path), bytes)) return false;
  return true;
}

// The world height at a map position, interpolated over the two triangles of a quad as the raw
// samples give it. Both edges of the cell count as inside; beyond them the answer is 0.
double MapBuilder::ExpectedHeight(const CellMaps& cell, int cellX, int cellY, int x, int y) const {
  const int lx = x - cellX * kCellUnits, ly = y - cellY * kCellUnits;
  if (lx < 0 || ly < 0 || lx > kCellUnits || ly > kCellUnits) return 0.0;
  // Vertex (i, j) is raw sample (i + 1, j + 1).
  auto h = [&](int i, int j) {
    return double(heightScale) * cell.heights[size_t(j + 1) * kHeightSide + (i + 1)];
  };
  // For lx = 350, i is 1 and fx is 150 / 200 = 0.75. On the far edge fx is 0, yet h(i + 1, j) is
  // still read, so the samples past the edge must be present.
  const int i = lx / kQuad, j = ly / kQuad;
  const double fx = double(lx % kQuad) / kQuad, fy = double(ly % kQuad) / kQuad;
  // The triangle below the diagonal from the quad's (0, 0) corner to its (1, 1) corner has the
  // corners (0, 0), (1, 0), (1, 1); the one above (0, 0), (0, 1), (1, 1).
  if (fy < fx) return h(i, j) + fx * (h(i + 1, j) - h(i, j)) + fy * (h(i + 1, j + 1) - h(i + 1, j));
  // Points on the diagonal come here too. With fx = fy = f both formulas reduce to h(0, 0) + f *
  // (h(1, 1) - h(0, 0)), so the surface has no step there.
  return h(i, j) + fx * (h(i + 1, j + 1) - h(i, j + 1)) + fy * (h(i, j + 1) - h(i, j));
}

// Marks where a texture is drawn: on its own tiles, and spilling one tile, diagonals included,
// onto higher indices but not lower ones. If every row reads 1 1 2 2, index 1 gives 255 255 255 0
// and index 2 gives 0 0 255 255.
std::vector<uint8_t> MapBuilder::SplatMask(const std::vector<uint8_t>& tiles, uint8_t index) {
  std::vector<uint8_t> mask(tiles.size(), 0);
  for (int y = 0; y < kTileSide; ++y)
    for (int x = 0; x < kTileSide; ++x) {
      if (tiles[size_t(y) * kTileSide + x] != index) continue;
      // The tile itself, and every higher-index tile around it.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= kTileSide || ny >= kTileSide) continue;
          const uint8_t t = tiles[size_t(ny) * kTileSide + nx];
          if (t == index || t > index) mask[size_t(ny) * kTileSide + nx] = 255;
        }
    }
  return mask;
}

// Counts each tile index per patch, patch (px, py) at py * 8 + px. Ranges overlap at the seams:
// patch 0 covers tiles 0 to 33 and patch 1 covers 32 to 65, so tiles 32 and 33 count in both, and
// the totals add up to more than the tiles there are.
std::vector<std::array<uint32_t, 256>> MapBuilder::PatchTileCounts(const std::vector<uint8_t>& tiles) {
  std::vector<std::array<uint32_t, 256>> counts(64);
  for (auto& patch : counts) patch.fill(0);
  // Patch p holds tiles 32p + 1 .. 32p + 32 and the tile on each side of its seams; the first and
  // last patch also the border tile.
  auto first = [](int p) { return p == 0 ? 0 : kPatchTiles * p; };
  auto last = [](int p) { return p == 7 ? kTileSide - 1 : kPatchTiles * p + kPatchTiles + 1; };
  for (int py = 0; py < 8; ++py)
    for (int px = 0; px < 8; ++px)
      for (int y = first(py); y <= last(py); ++y)
        for (int x = first(px); x <= last(px); ++x)
          ++counts[size_t(py * 8 + px)][tiles[size_t(y) * kTileSide + x]];
  return counts;
}

// ---- the demo's meadow ------------------------------------------------------------------------------

namespace {

constexpr double kLakeX = 34000, kLakeY = 31000, kLakeRadius = 6500, kLakeDepth = 900;
// A raw height like those of MeadowHeight, not yet multiplied by heightScale.
constexpr int32_t kLakeLevel = 2050;
constexpr double kMapCentre = 25600;

double LakeDistance(double x, double y) {
  return std::hypot(x - kLakeX, y - kLakeY);
}

// Raw height at a map position. The waves keep the open ground between 1600 and 2800. It is
// defined for any position, which the border samples of Cell rely on.
double MeadowHeight(double x, double y) {
  double h = 2200 + 350 * std::sin(x / 3100) * std::cos(y / 3700) + 250 * std::sin((x - y) / 5300);
  // The land rises into steep hills toward the map's edges.
  const double edge = std::max(0.0, std::hypot(x - kMapCentre, y - kMapCentre) - 17000) / 8000;
  // Nothing is added within 17000 units of the centre; at 25000 edge is 1 and the ground is 1800
  // higher.
  h += 1800 * edge * edge;
  const double d = LakeDistance(x, y) / kLakeRadius;
  // The squared term makes the bowl meet the meadow without a crease: 900 deep at the centre, 900
  // * 0.5625 = 506 at half the radius, and level at the rim.
  if (d < 1) h -= kLakeDepth * (1 - d * d) * (1 - d * d);
  return h;
}

// Raw height per unit of the ground's steepest slope.
double MeadowSlope(double x, double y) {
  const double gx = (MeadowHeight(x + 100, y) - MeadowHeight(x - 100, y)) / 200;
  const double gy = (MeadowHeight(x, y + 100) - MeadowHeight(x, y - 100)) / 200;
  return std::hypot(gx, gy);
}

std::optional<int32_t> MeadowWater(double x, double y) {
  // The distance test keeps other hollows below the lake's level dry; the height test draws the
  // shoreline.
  if (LakeDistance(x, y) > kLakeRadius * 1.1 || MeadowHeight(x, y) >= kLakeLevel) return std::nullopt;
  return kLakeLevel;
}

// The path winds from the west edge to the east edge past the start.
double PathDistance(double x, double y) {
  // Measured along y only, not square to the path, so the path gets narrower where it runs at a
  // slant.
  return std::fabs(y - (kMapCentre - 1800 + 3000 * std::sin(x / 6500)));
}

// Values are positions in DemoMap's texture list, counted from 1, so the two orders must match.
enum EMeadowTexture : uint8_t { kGrass = 1, kDirt = 2, kRock = 3, kSand = 4 };

uint8_t MeadowTile(double x, double y) {
  const double h = MeadowHeight(x, y);
  // The order of the tests decides overlaps: steep ground is rock even on the shore, and sand
  // covers the path where they meet.
  if (MeadowSlope(x, y) > 0.55) return kRock;
  if (LakeDistance(x, y) < kLakeRadius * 1.25 && h < kLakeLevel + 160) return kSand;
  if (PathDistance(x, y) < 220) return kDirt;
  return kGrass;
}

uint8_t MeadowAttribute(double x, double y) {
  const std::optional<int32_t> level = MeadowWater(x, y);
  const bool deep = level && *level - MeadowHeight(x, y) > 300;
  // The condition groups as (steep or deep) ? 1 : 0. Deep means more than 300 raw units of water,
  // so the shallows keep 0.
  return MeadowSlope(x, y) > 0.8 || deep ? 1 : 0;
}

// The sun's light on the ground, and the shadow of the hills between it and the ground.
uint16_t MeadowShadow(double x, double y) {
  const double sx = -0.55, sy = -0.45, sz = 0.45;  // toward the sun (server orientation), world units
  const double gx = (MeadowHeight(x + 100, y) - MeadowHeight(x - 100, y)) / 200;
  const double gy = (MeadowHeight(x, y + 100) - MeadowHeight(x, y - 100)) / 200;
  // World slope: raw heights are twice the world's at the demo's height scale.
  const double nx = -gx * 0.5, ny = -gy * 0.5, nz = 1.0;
  const double lambert =
      std::max(0.0, (nx * sx + ny * sy + nz * sz) /
                        (std::sqrt(nx * nx + ny * ny + nz * nz) * std::sqrt(sx * sx + sy * sy + sz * sz)));
  // Flat ground has a lambert of 0.45 / 0.841 = 0.535, so light is 0.3 + 0.642 = 0.942, stored as
  // 29 of 31.
  double light = std::clamp(0.3 + 1.2 * lambert, 0.3, 1.0);  // flat ground in the sun is nearly white
  const double ground = MeadowHeight(x, y) * 0.5;
  // Walks from the ground toward the sun and darkens once, at the first hill above the ray. The
  // direction is not of unit length, so a step covers about 210 units, and the walk ends 2700
  // units above its start.
  for (int step = 1; step <= 24; ++step) {
    const double t = step * 250.0;
    if (MeadowHeight(x + sx * t, y + sy * t) * 0.5 > ground + sz * t) {
      light *= 0.6;
      break;
    }
  }
  // The three channels are equal, so the result is grey; flat ground shaded by a hill is 0.942 *
  // 0.6 * 31, rounded to 18.
  const int v = std::clamp(static_cast<int>(std::lround(light * 31)), 0, 31);
  return static_cast<uint16_t>((v << 10) | (v << 5) | v);
}

// A ground picture: a base colour with a little noise of its own and a pattern.
RgbaImage MeadowPicture(uint32_t base, uint32_t seed, int pattern) {
  RgbaImage image(128, 128);
  uint32_t state = seed;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // The 32-bit state wraps by design and starts from the seed, so a picture has the same
      // pixels on each call. Its top 8 bits give a shade from 0.85 to 1.15.
      state = state * 1664525u + 1013904223u;
      double shade = 0.85 + 0.3 * double(state >> 24) / 255.0;
      if (pattern == 1) shade *= 0.9 + 0.1 * std::sin(x * 0.7 + std::sin(y * 0.2) * 3);  // blades
      if (pattern == 2) shade *= 0.85 + 0.15 * std::sin(x * 0.25) * std::sin(y * 0.31);  // clods
      if (pattern == 3) shade *= ((x / 16 + y / 12) % 2) ? 0.9 : 1.05;                   // slabs
      if (pattern == 4) shade *= 0.95 + 0.05 * std::sin((x + y) * 0.9);                  // ripples
      auto c = [&](int shift) {
        return static_cast<uint8_t>(std::clamp(double((base >> shift) & 0xFF) * shade, 0.0, 255.0));
      };
      image.set(x, y, c(16), c(8), c(0));
    }
  return image;
}

MsenvFile MeadowEnvironment() {
  MsenvFile env;
  // The x and y are those of the sun vector in MeadowShadow, negated. Turn both together, or the
  // baked shadows fall to another side than the light.
  env.direction = std::array<float, 3>{0.55f, 0.45f, -0.70f};
  env.background = MsenvLight{true, Rgba{1.0f, 0.96f, 0.88f, 1.0f}, Rgba{0.45f, 0.47f, 0.52f, 1.0f}};
  env.character = MsenvLight{true, Rgba{1.0f, 1.0f, 0.95f, 1.0f}, Rgba{0.5f, 0.5f, 0.55f, 1.0f}};
  env.material = MsenvFile::Material{Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1}, Rgba{0.1f, 0.1f, 0.1f, 1}};
  env.fog = MsenvFile::Fog{std::nullopt, true, 9000.0f, 30000.0f, Rgba{0.72f, 0.80f, 0.90f, 1.0f}};
  env.filter = MsenvFile::Filter{false, Rgba{0.3f, 0.1f, 0.1f, 0.0f}, 2, 2};
  MsenvFile::SkyBox sky;
  sky.textureRenderMode = false;
  sky.scale = std::array<float, 3>{3500, 3500, 3500};
  sky.gradientLevelUpper = 2;
  sky.gradientLevelLower = 1;
  // Three bands, two above and one below, of two RGBA colours each. A band starts with the colour
  // the one before it ended on, so the sky shows no seam.
  sky.gradient =
      std::vector<float>{0.20f, 0.38f, 0.75f, 1.0f, 0.38f, 0.58f, 0.88f, 1.0f,   // the top band
                         0.38f, 0.58f, 0.88f, 1.0f, 0.70f, 0.82f, 0.95f, 1.0f,   // above the horizon
                         0.70f, 0.82f, 0.95f, 1.0f, 0.55f, 0.62f, 0.60f, 1.0f};  // below it
  sky.cloudScale = std::array<float, 2>{200000, 200000};
  sky.cloudHeight = 30000;
  sky.cloudTextureScale = std::array<float, 2>{4, 4};
  sky.cloudSpeed = std::array<float, 2>{0.001f, 0.0006f};
  sky.cloudTextureFileName = "d:/tolv work/special/cloud.dds";
  sky.cloudColor = std::vector<float>{1.0f, 1.0f, 1.0f, 0.8f, 0.9f, 0.92f, 0.96f, 0.0f};
  env.skyBox = sky;
  env.lensFlare = MsenvFile::LensFlare{true, Rgba{1.0f, 0.97f, 0.9f, 1.0f},      0.7f,
                                       true, "d:/tolv work/environment/sun.dds", 0.06f};
  return env;
}

// The meadow's objects: where the game keeps their files, and their property identifiers.
constexpr char kMeadowTreeFile[] = "d:/tolv work/tree/demo/oak.spt";
constexpr char kMeadowTreeFolder[] = "d:/tolv work/tree/demo/";
constexpr char kMeadowHouseFolder[] = "d:/tolv work/zone/demo/";
constexpr char kMeadowFountainFile[] = "d:/tolv work/effect/demo/fountain.mse";
constexpr char kMeadowWindFile[] = "sound/ambience/demo/wind.wav";
// Each identifier goes both into a property and into the placed object that refers to it, so both
// sides use the same constant.
constexpr uint32_t kMeadowTreeCrc = 3518170625u, kMeadowHouseCrc = 1123380247u;
constexpr uint32_t kMeadowFountainCrc = 2876513291u, kMeadowWindCrc = 402357561u;

// A dozen trees along the path, on alternate sides and never in the water; the house north of the
// path west of the start; the fountain on the lake's west shore; the wind over the water's edge.
void PlaceMeadowObjects(MapBuilder& map) {
  map.properties["property/demo/oak.prb"] = TreeProperty(kMeadowTreeCrc, kMeadowTreeFile);
  map.properties["property/demo/house.prb"] =
      BuildingProperty(kMeadowHouseCrc, "demo house", std::string(kMeadowHouseFolder) + "house.gr2", 1);
  map.properties["property/demo/fountain.prb"] =
      EffectProperty(kMeadowFountainCrc, "demo fountain", kMeadowFountainFile);
  map.properties["property/demo/wind.prb"] =
      AmbienceProperty(kMeadowWindCrc, "demo wind", "LOOP", 0.0f, 0.0f, 0.5f, {kMeadowWindFile});

  map.zoneFiles[kMeadowTreeFile] = spt::WriteFile(ScaledTree(MeadowTree(), 90.0f));
  for (auto& [path, bytes] : TreeTextures(kMeadowTreeFolder)) map.zoneFiles[path] = bytes;
  HouseModel house;
  house.textureFolder = kMeadowHouseFolder;
  house.wallColumns = 6;
  // The model, its coarser version and its attribute file share this stem, and the model's path
  // equals the one given in the house property.
  const std::string houseFile = std::string(kMeadowHouseFolder) + "house";
  map.zoneFiles[houseFile + ".gr2"] = gr2::WriteFile(HouseFile(house));
  map.zoneFiles[houseFile + "_lod_01.gr2"] = gr2::WriteFile(HouseLodFile(house));
  map.zoneFiles[houseFile + ".mdatr"] = attr::WriteFile(HouseAttributeFile(house, house.height));
  for (auto& [path, bytes] : HouseTextures(house)) map.zoneFiles[path] = bytes;
  map.soundFiles[kMeadowWindFile] = WriteWavTone(WavTone{2.0, 110.0, 11025, 0.08});

  for (int i = 0; i < 12; ++i) {
    const double x = 13000 + 2300.0 * i;
    const double side = i % 2 ? 1.0 : -1.0;
    // For i = 0, x is 13000 and the path lies at 23800 + 3000 * sin(2) = 26528; side is -1, so the
    // tree stands at y = 25928.
    double y = kMapCentre - 1800 + 3000 * std::sin(x / 6500) + side * 600;
    // Twice the 600 offset, taken back, moves the tree to the same distance on the other side of
    // the path.
    if (MeadowWater(x, y)) y -= side * 1200;
    AreaObject tree;
    tree.x = float(x);
    // The object takes the world's negated y, while GroundHeight below wants the map's positive
    // one.
    tree.y = -float(y);
    tree.z = map.GroundHeight(x, y);
    tree.crc = kMeadowTreeCrc;
    map.Place(tree);
  }
  AreaObject home;
  home.x = 21000;
  home.y = -21800;
  // The position is repeated with y positive, so moving the house means changing both places.
  home.z = map.GroundHeight(21000, 21800) - 20;  // sunk a little into the slope
  home.crc = kMeadowHouseCrc;
  home.yaw = 0;
  home.roll = 15;
  map.Place(home);
  AreaObject fountain;
  fountain.x = 27000;
  fountain.y = -29000;
  fountain.z = map.GroundHeight(27000, 29000);
  fountain.crc = kMeadowFountainCrc;
  map.Place(fountain);
  AreaAmbience wind;
  wind.x = 28000;
  wind.y = -30000;
  wind.z = map.GroundHeight(28000, 30000) + 100;
  wind.crc = kMeadowWindCrc;
  wind.range = 2500;
  wind.maxVolumeAreaPercentage = 0.5f;
  map.PlaceAmbience(wind);
}

}  // namespace

MapBuilder DemoMap() {
  MapBuilder map("demo_meadow", 2, 2);
  // MeadowShadow has this 0.5 written into its slopes and ray heights; change both or the baked
  // light no longer fits the ground.
  map.heightScale = 0.5f;
  map.viewRadius = 128;
  map.waterForm = WaterForm::kHeights16;
  // In the order of EMeadowTexture. Each picture's base colour is given again as the minimap
  // colour.
  map.textures = {
      GroundTexture{"grass", MeadowPicture(0xFF4F8A3Au, 11, 1), 4.0f, 4.0f, true, 0xFF4F8A3Au},
      GroundTexture{"dirt", MeadowPicture(0xFF8A6A45u, 23, 2), 4.0f, 4.0f, true, 0xFF8A6A45u},
      GroundTexture{"rock", MeadowPicture(0xFF7D7C78u, 37, 3), 2.0f, 2.0f, true, 0xFF7D7C78u},
      GroundTexture{"sand", MeadowPicture(0xFFCDB98Au, 41, 4), 4.0f, 4.0f, true, 0xFFCDB98Au},
  };
  map.environment = MeadowEnvironment();
  map.height = MeadowHeight;
  map.tile = MeadowTile;
  map.attribute = MeadowAttribute;
  map.water = MeadowWater;
  map.shadow = MeadowShadow;
  // Comes after heightScale and height are set, because the objects' z is taken from GroundHeight,
  // which uses both.
  PlaceMeadowObjects(map);
  return map;
}

}  // namespace nerim::test::world
