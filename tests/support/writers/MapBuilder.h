// Whole maps from functions of position: the raw height, the ground texture index, the attribute
// bits, the water level and the baked shadow colour at a map position (server orientation, units
// from the map's base) make every cell's raw files, and with the map's settings, property file,
// cells' area properties and area files, texture set and pictures a whole map folder, written into
// an archive or a folder. Objects placed on the map bring their property files (with
// "property/list") and their own files (models, trees, effects, sounds). The builder also gives the
// answers a loaded cell must give: heights by the triangle rule, splat masks and per-patch tile
// counts, computed here from the layouts, not by the client.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writers/ImageWriters.h"
#include "writers/WorldFileWriters.h"

namespace nerim::test {

class PlovArchiveWriter;

namespace world {

// One ground texture of the map's texture set: its picture and its set entry.
struct GroundTexture {
  std::string name;  // the picture is "<texture folder><name>.dds"
  RgbaImage image;
  float uScale = 4.0f, vScale = 4.0f;
  bool splat = true;
  uint32_t minimapColour = 0xFF808080;  // its colour on the minimap
};

// The raw maps of one cell, as its files hold them.
struct CellMaps {
  std::vector<uint16_t> heights;      // 131 x 131
  std::vector<uint8_t> tiles;         // 258 x 258
  std::vector<uint8_t> attributes;    // 256 x 256
  std::vector<uint8_t> waterIndices;  // 128 x 128, 255 for none
  std::vector<int32_t> waterHeights;  // the distinct levels, in order of first use
  std::vector<uint16_t> shadow;       // 256 x 256
};

class MapBuilder {
 public:
  // Raw heights (world height / height scale), clamped to 0..65535 and rounded.
  using HeightFunction = std::function<double(double x, double y)>;
  using TileFunction = std::function<uint8_t(double x, double y)>;
  using AttributeFunction = std::function<uint8_t(double x, double y)>;
  // The raw water level over a water square, or none.
  using WaterFunction = std::function<std::optional<int32_t>(double x, double y)>;
  // A 1-5-5-5 colour.
  using ShadowFunction = std::function<uint16_t(double x, double y)>;

  static constexpr int kCellUnits = 25600;

  MapBuilder(std::string name, int cellsX, int cellsY);

  // ---- what the map is made of
  std::string name;
  int cellsX, cellsY;
  uint32_t baseX = 0, baseY = 0;
  float heightScale = 0.5f;
  int viewRadius = 128;
  WaterForm waterForm = WaterForm::kHeights16;
  std::vector<GroundTexture> textures;   // indices 1, 2, ... of the set
  std::string textureFolder;             // where the pictures go; "d:/tolv work/terrainmaps/<name>/" if empty
  std::optional<MsenvFile> environment;  // "d:/tolv work/environment/<name>.msenv" when set
  // How the pictures (".dds" by name) are encoded: DDS as the game ships them, or PNG for the
  // recording Direct3D 9 fake, which decodes pictures only through the stb path.
  enum class Pictures { kDds, kPng };
  Pictures pictures = Pictures::kDds;
  bool shadowTexture = true;  // "shadowmap.dds" from the shadow colours
  bool miniMap = true;        // "minimap.dds" from the textures' colours
  HeightFunction height = [](double, double) { return 0.0; };
  TileFunction tile = [](double, double) -> uint8_t { return 1; };
  AttributeFunction attribute = [](double, double) -> uint8_t { return 0; };
  WaterFunction water = [](double, double) -> std::optional<int32_t> { return std::nullopt; };
  ShadowFunction shadow = [](double, double) -> uint16_t { return 0x7FFF; };

  // "Setting.txt" as written instead of the one the map's fields give (Setting()), for the variants
  // a test needs (keys left out, other values).
  std::optional<MapSettingFile> setting;

  // ---- objects placed on the map
  // Each cell's "AreaData.txt" and "AreaAmbienceData.txt" by cell (x, y); a cell left out gets files
  // without records.
  std::map<std::pair<int, int>, AreaFile> areaData, areaAmbienceData;
  // The objects' property files by path ("property/..."), every one listed in "property/list".
  std::map<std::string, PropertyFile> properties;
  // The objects' own files by path, by the archive the game keeps them in: models with their
  // attribute files and trees with their pictures ("tw_zone.ipk"), sounds ("sound.ipk"), effects.
  std::map<std::string, Bytes> zoneFiles, soundFiles, effectFiles;

  // The cell a world position (x, -y) lies in.
  std::pair<int, int> CellOf(float worldX, float worldY) const;
  // The ground's world height at a map position (server orientation), from the height function.
  float GroundHeight(double x, double y) const;
  // Appends the record to the area file of the cell the object stands in.
  void Place(const AreaObject& object);
  void PlaceAmbience(const AreaAmbience& ambience);

  // ---- names
  // "<name>\%06u\" of cell (x, y): x x 1000 + y.
  std::string CellFolder(int cellX, int cellY) const;
  std::string TextureSetFileName() const;  // "textureset/<name>.txt"
  std::string SettingTextureSet() const;   // its name as "Setting.txt" gives it
  std::string TexturePath(const GroundTexture& texture) const;
  std::string EnvironmentFileName() const;
  AtlasEntry Atlas() const;

  // ---- the files
  // "Setting.txt" of the map's fields: view radius, height scale, size, base, texture set and, with
  // an environment set, its file name.
  MapSettingFile Setting() const;
  CellMaps Cell(int cellX, int cellY) const;
  // A cell's "minimap.dds" picture (128 x 128): the ground textures' minimap colours, the baked
  // shadow, the water.
  RgbaImage MiniMapPicture(const CellMaps& cell) const;
  // Every file of the map folder by path ('/' separators): "Setting.txt", "MapProperty.txt" and
  // each cell's "AreaProperty.txt" and raw files and pictures; with the environment set when there is one.
  std::map<std::string, Bytes> MapFiles() const;
  // The texture set file and its pictures.
  std::map<std::string, Bytes> TextureSetFiles() const;
  // The property files and "property/list".
  std::map<std::string, Bytes> PropertyFiles() const;
  // The property files with their list, and the zone, sound and effect files.
  std::map<std::string, Bytes> ObjectFiles() const;
  void WriteTo(PlovArchiveWriter& archive) const;
  void WriteTextureSetTo(PlovArchiveWriter& archive) const;
  void WriteObjectsTo(PlovArchiveWriter& archive) const;
  // The files below a folder, by their paths; false when one cannot be written.
  bool WriteToFolder(const std::string& root) const;
  bool WriteTextureSetToFolder(const std::string& root) const;
  bool WriteObjectsToFolder(const std::string& root) const;
  // Files by path, as the three above give them, below a folder.
  static bool WriteFilesToFolder(const std::string& root, const std::map<std::string, Bytes>& files);

  // ---- what a loaded cell must answer
  // The world height at a map position by the triangle rule over the cell's raw heights; 0 outside
  // the cell (positions 0 to 25600 from its corner, both ends included).
  double ExpectedHeight(const CellMaps& cell, int cellX, int cellY, int x, int y) const;
  // 258 x 258: 255 on the index's tiles and on higher-index tiles beside one of them.
  static std::vector<uint8_t> SplatMask(const std::vector<uint8_t>& tiles, uint8_t index);
  // [patch x + 8 patch y][index]: the tiles lying in or on the border of each patch.
  static std::vector<std::array<uint32_t, 256>> PatchTileCounts(const std::vector<uint8_t>& tiles);

 private:
  Bytes Picture(const RgbaImage& image, bool mipmaps) const;
};

// The demo's meadow: "demo_meadow", 2 x 2 cells at atlas base (0, 0), rolling hills with a lake, a
// dirt path and rock on the slopes from four ground textures (grass, dirt, rock, sand), blocked
// squares on steep ground and in deep water, a shadow map baked from the height field, and an
// environment set with lights, fog, a sky of two upper bands and one lower, clouds and a lens
// flare. Global (25600, 25600), where the demo's character starts, is dry, walkable ground by the lake.
// On it stand a dozen meadow trees (closed trunks) along the path, a small house of two models with
// its attribute file (a height floor and a box), the demo's fountain effect on the lake shore and a
// soft wind by the water; their property files, models, trees and the wind's sound come with the map.
MapBuilder DemoMap();

}  // namespace world
}  // namespace nerim::test
