// The world's files as tests, fuzz seeds and the demo tool write them: property files with the
// property list and reserve file, the cells' area files ("AreaData.txt", "AreaAmbienceData.txt"),
// environment sets (".msenv"), the map folder's text files ("MapProperty.txt", "Setting.txt", the
// cells' "AreaProperty.txt", "AtlasInfo.txt"), texture set
// files, and the raw files of a terrain cell ("height.raw", "tile.raw", "attr.atr", "water.wtr",
// "shadowmap.raw"). Every writer can damage what it writes (sizes, magic numbers, dimensions,
// counts, arbitrary bytes), so the readers' refusals can be shown. Independent of the readers'
// headers: the bytes follow the file layouts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerim::test::world {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// ---- property files ------------------------------------------------------------------------------

// A property file: the signature, the two bytes after it, the identifier line and the key lines,
// each written as given and ended by lineEnd (the last one too).
struct PropertyFile {
  std::string signature = "TPRT";
  std::string afterSignature = "\r\n";
  std::string identifierLine = "0";
  std::vector<std::string> lines;
  std::string lineEnd = "\r\n";
};

Bytes WritePropertyFile(const PropertyFile& file);
// "key value value...", a value with blanks in double quotes.
std::string PropertyLine(const std::string& key, const std::vector<std::string>& values);

PropertyFile TreeProperty(uint32_t crc, const std::string& treeFile);
PropertyFile BuildingProperty(uint32_t crc, const std::string& name, const std::string& buildingFile,
                              std::optional<int> shadowFlag = std::nullopt);
PropertyFile EffectProperty(uint32_t crc, const std::string& name, const std::string& effectFile);
PropertyFile AmbienceProperty(uint32_t crc, const std::string& name, const std::string& playType,
                              float interval, float variation, std::optional<float> maxVolumeAreaPercentage,
                              const std::vector<std::string>& sounds);
PropertyFile DungeonBlockProperty(uint32_t crc, const std::string& name, const std::string& blockFile);

// "property/list": the lines as given, each ended by lineEnd.
std::string PropertyList(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");
// "property/reserve": one number (or whatever text a test needs) a line.
std::string ReserveFile(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");

// ---- area files ----------------------------------------------------------------------------------

// One placed object of "AreaData.txt": its position (world axes), its property's identifier, its
// rotation in whole degrees, its height bias and up to eight portal numbers.
struct AreaObject {
  float x = 0, y = 0, z = 0;
  uint32_t crc = 0;
  int yaw = 0, pitch = 0, roll = 0;
  float heightBias = 0;
  std::vector<int> portals;
};
// One ambience sound of "AreaAmbienceData.txt": position, identifier, range and the optional
// fraction of the range played at full volume.
struct AreaAmbience {
  float x = 0, y = 0, z = 0;
  uint32_t crc = 0;
  uint32_t range = 0;
  std::optional<float> maxVolumeAreaPercentage;
};

// "x y z crc yaw#pitch#roll bias" and the portal numbers.
std::vector<std::string> AreaObjectTokens(const AreaObject& object);
// "x y z crc range", and the fraction when it is set.
std::vector<std::string> AreaAmbienceTokens(const AreaAmbience& ambience);

// "AreaData.txt" or "AreaAmbienceData.txt": the file's key, "ObjectCount" and the records
// "Object000", "Object001", ... Records are token lists, so a test can write any.
struct AreaFile {
  bool ambience = false;    // "AreaAmbienceDataFile" instead of "AreaDataFile"
  bool fileKey = true;      // leave the file's key out
  bool countKey = true;     // leave "ObjectCount" out
  std::optional<std::string> objectCount;  // unset: the number of records; "" writes the key alone
  std::vector<std::vector<std::string>> records;
  bool blocks = true;                  // each record as "Start ObjectNNN", its tokens, "End"
  std::vector<std::string> extraLines;  // after the records, as written
};
std::string WriteAreaFile(const AreaFile& file);
AreaFile AreaDataOf(const std::vector<AreaObject>& objects);
AreaFile AreaAmbienceDataOf(const std::vector<AreaAmbience>& sounds);

// ---- environment sets ----------------------------------------------------------------------------

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

struct MsenvLight {
  std::optional<bool> enable;
  std::optional<Rgba> diffuse, ambient;
};

struct MsenvFile {
  std::optional<bool> reserved;
  // The group "DirectionalLight" is written when any of these is set.
  std::optional<std::array<float, 3>> direction;
  std::optional<MsenvLight> background, character;

  struct Material {
    std::optional<Rgba> diffuse, ambient, emissive;
  };
  std::optional<Material> material;

  struct Fog {
    std::optional<int> fogLevel;
    std::optional<bool> enable;
    std::optional<float> nearDistance, farDistance;
    std::optional<Rgba> color;
  };
  std::optional<Fog> fog;

  struct Filter {
    std::optional<bool> enable;
    std::optional<Rgba> color;
    std::optional<int> alphaSrc, alphaDest;
  };
  std::optional<Filter> filter;

  struct SkyBox {
    std::optional<bool> textureRenderMode;
    std::optional<std::array<float, 3>> scale;
    std::optional<int> gradientLevelUpper, gradientLevelLower;
    // Front, back, left, right, top, bottom.
    std::array<std::optional<std::string>, 6> faces;
    std::optional<std::array<float, 2>> cloudScale;
    std::optional<float> cloudHeight;
    std::optional<std::array<float, 2>> cloudTextureScale, cloudSpeed;
    std::optional<std::string> cloudTextureFileName;
    std::optional<std::vector<float>> cloudColor;  // written as a key line
    std::optional<std::vector<float>> gradient;    // written as a list block
  };
  std::optional<SkyBox> skyBox;

  struct LensFlare {
    std::optional<bool> enable;
    std::optional<Rgba> brightnessColor;
    std::optional<float> maxBrightness;
    std::optional<bool> mainFlareEnable;
    std::optional<std::string> mainFlareTextureFileName;
    std::optional<float> mainFlareSize;
  };
  std::optional<LensFlare> lensFlare;

  std::string extra;  // appended as written
};

std::string WriteMsenv(const MsenvFile& file);

// ---- the map folder's text files ---------------------------------------------------------------

// "MapProperty.txt"; a key left empty is not written.
struct MapPropertyFile {
  std::optional<std::string> scriptType = "MapProperty";
  std::optional<std::string> mapType = "Outdoor";
  std::optional<std::string> parentMapName;
};
std::string WriteMapProperty(const MapPropertyFile& file);

// "Setting.txt"; values as text, so a test can write any.
struct MapSettingFile {
  std::optional<std::string> scriptType = "MapSetting";
  std::optional<std::string> viewRadius = "128";
  std::optional<std::string> cellScale = "200";
  std::optional<std::string> heightScale = "0.5";
  std::optional<std::string> mapSize = "1 1";
  std::optional<std::string> textureSet = "textureset\\map.txt";
  std::optional<std::string> basePosition;
  std::optional<std::string> environment;
  std::optional<std::string> terrainVisible;
};
std::string WriteMapSetting(const MapSettingFile& file);

// A cell's "AreaProperty.txt".
struct AreaPropertyFile {
  std::optional<std::string> scriptType = "AreaProperty";
  std::optional<std::string> areaName = "area";
};
std::string WriteAreaProperty(const AreaPropertyFile& file);

// "AtlasInfo.txt": "name base-x base-y width height" a line.
struct AtlasEntry {
  std::string name;
  uint32_t baseX = 0, baseY = 0;
  int width = 1, height = 1;
};
std::string WriteAtlasInfo(const std::vector<AtlasEntry>& entries,
                           const std::vector<std::string>& extraLines = {});

// ---- texture sets --------------------------------------------------------------------------------

struct TextureSetEntry {
  TextureSetEntry() = default;
  explicit TextureSetEntry(std::string name) : file(std::move(name)) {}

  std::string file;
  float uScale = 4.0f, vScale = 4.0f, uOffset = 0.0f, vOffset = 0.0f;
  bool splat = true;
  int begin = 0, end = 0;
  std::optional<size_t> valueCount;  // write only this many of the eight values
};

// Entries by index (1, 2, ...); "texturecount" as text, nullopt leaves the key out.
struct TextureSetFile {
  bool textureSetKey = true;
  std::optional<std::string> textureCount;
  std::map<int, TextureSetEntry> entries;
};
// A set of the entries as 1, 2, ... with their count.
TextureSetFile TextureSetOf(const std::vector<TextureSetEntry>& entries);
std::string WriteTextureSet(const TextureSetFile& file);

// ---- the raw files of a terrain cell ------------------------------------------------------------

inline constexpr int kHeightSide = 131;  // raw height samples a side
inline constexpr int kTileSide = 258;    // tiles a side, with the border
inline constexpr int kAttrSide = 256;
inline constexpr int kWaterSide = 128;
inline constexpr int kShadowSide = 256;
inline constexpr uint16_t kAttrMagic = 2634;
inline constexpr uint16_t kWaterMagic = 5426;

// Damage to a written file: bytes added (zeros) or cut at the end, header fields replaced.
struct RawDamage {
  int64_t sizeDelta = 0;
  std::optional<uint16_t> magic, width, height;
  std::optional<uint8_t> count;  // the water file's count byte
};

inline RawDamage SizeDelta(int64_t delta) {
  RawDamage damage;
  damage.sizeDelta = delta;
  return damage;
}
inline RawDamage Magic(uint16_t magic) {
  RawDamage damage;
  damage.magic = magic;
  return damage;
}
inline RawDamage Width(uint16_t width) {
  RawDamage damage;
  damage.width = width;
  return damage;
}
inline RawDamage Height(uint16_t height) {
  RawDamage damage;
  damage.height = height;
  return damage;
}
inline RawDamage Count(uint8_t count) {
  RawDamage damage;
  damage.count = count;
  return damage;
}

enum class WaterForm {
  kHeights16,  // unsigned 16-bit heights
  kHeights32,  // signed 32-bit heights
};

Bytes WriteHeightRaw(const std::vector<uint16_t>& samples, const RawDamage& damage = {});
Bytes WriteTileRaw(const std::vector<uint8_t>& tiles, const RawDamage& damage = {});
Bytes WriteAttrAtr(const std::vector<uint8_t>& attributes, const RawDamage& damage = {});
Bytes WriteWaterWtr(const std::vector<uint8_t>& indices, const std::vector<int32_t>& heights, WaterForm form,
                    const RawDamage& damage = {});
Bytes WriteShadowRaw(const std::vector<uint16_t>& colours, const RawDamage& damage = {});

}  // namespace nerim::test::world
