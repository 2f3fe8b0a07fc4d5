/*
 * Builds the world's text and binary files in memory from plain structs; nothing here touches the
 * disk. Text writers skip unset optionals, so a test controls which keys appear, and several take
 * raw strings or token lists so that malformed content can be written too. Binary writers put out
 * header and payload as little-endian bytes and change the total size last, so a cut can reach any
 * part of the file. Counts and dimensions are not checked against the data.
 */
#include "WorldFileWriters.h"

#include <algorithm>
#include <cstdio>

namespace nerim::test::world {

namespace {

// Six significant digits, the default of %g: 0.5 gives "0.5", but 1234567 gives "1.23457e+06".
// Where the exact float matters, AreaNumber is used instead.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string Numbers(const float* values, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + Number(values[i]);
  return text;
}

std::string ColourText(const Rgba& c) {
  const float values[4] = {c.r, c.g, c.b, c.a};
  return Numbers(values, 4);
}

// Group/key text, indented by depth.
class GroupText {
 public:
  // Each Open needs its own Close: the depth sets the indent of all later lines, and a negative
  // depth would turn into a huge tab count.
  void Open(const std::string& name) {
    Line("Group " + name);
    Line("{");
    ++depth_;
  }
  void Close() {
    --depth_;
    Line("}");
  }
  // Takes ready text and writes it unquoted; the optional overloads below all end up here once
  // they hold a value.
  void Key(const std::string& key, const std::string& value) { Line(key + "\t" + value); }
  // Declared without a general body, so a value type needs a specialisation below, placed before
  // its first use; without one the program does not link.
  template <typename T>
  void Key(const std::string& key, const std::optional<T>& value);
  // Puts one number on a line inside its own braces; an empty vector still writes the heading and
  // both braces.
  void List(const std::string& name, const std::vector<float>& values) {
    Line("List " + name);
    Line("{");
    ++depth_;
    for (float v : values) Line(Number(v));
    --depth_;
    Line("}");
  }
  std::string text;

 private:
  void Line(const std::string& line) { text += std::string(size_t(depth_), '\t') + line + "\n"; }
  int depth_ = 0;
};

// An unset optional writes nothing, while one holding false still writes "0", so a missing key and
// a disabled one stay distinct.
template <>
void GroupText::Key(const std::string& key, const std::optional<bool>& value) {
  if (value) Key(key, *value ? "1" : "0");
}
template <>
void GroupText::Key(const std::string& key, const std::optional<int>& value) {
  if (value) Key(key, std::to_string(*value));
}
template <>
void GroupText::Key(const std::string& key, const std::optional<float>& value) {
  if (value) Key(key, Number(*value));
}
template <>
void GroupText::Key(const std::string& key, const std::optional<Rgba>& value) {
  if (value) Key(key, ColourText(*value));
}
// Text is put in double quotes, but quotes inside it are not escaped.
template <>
void GroupText::Key(const std::string& key, const std::optional<std::string>& value) {
  if (value) Key(key, "\"" + *value + "\"");
}
template <>
void GroupText::Key(const std::string& key, const std::optional<std::array<float, 2>>& value) {
  if (value) Key(key, Numbers(value->data(), 2));
}
template <>
void GroupText::Key(const std::string& key, const std::optional<std::array<float, 3>>& value) {
  if (value) Key(key, Numbers(value->data(), 3));
}

// Unset leaves the line out; an empty string still writes the key and its tab. Lines end in
// "\r\n", whereas GroupText uses "\n".
void KeyLine(std::string& text, const std::string& key, const std::optional<std::string>& value) {
  if (value) text += key + "\t" + *value + "\r\n";
}

// Low byte first whatever the host's byte order: 2634 is 0x0A4A and becomes 4A 0A.
void PutWord(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Grows with zero bytes or cuts from the end. A cut larger than the file empties it; without that
// case the negative sum would convert to an enormous size.
void Resize(Bytes& out, int64_t delta) {
  if (delta < 0 && size_t(-delta) > out.size())
    out.clear();
  else
    out.resize(size_t(int64_t(out.size()) + delta), 0);
}

// Shared by the files without a header, which is why sizeDelta is the only damage field that
// counts here.
Bytes Words(const std::vector<uint16_t>& values, const RawDamage& damage) {
  Bytes out;
  out.reserve(values.size() * 2);
  for (uint16_t v : values) PutWord(out, v);
  Resize(out, damage.sizeDelta);
  return out;
}

// The two opening lines shared by the property kinds that carry a name.
std::vector<std::string> PropertyHead(const std::string& type, const std::string& name) {
  return {PropertyLine("PropertyType", {type}), PropertyLine("PropertyName", {name})};
}

// The identifier is written in decimal; signature and line ends keep the struct's defaults, so a
// caller can still change them on the result.
PropertyFile PropertyOf(uint32_t crc, std::vector<std::string> lines) {
  PropertyFile file;
  file.identifierLine = std::to_string(crc);
  file.lines = std::move(lines);
  return file;
}

}  // namespace

// ---- property files ------------------------------------------------------------------------------

Bytes WritePropertyFile(const PropertyFile& file) {
  // The bytes after the signature do not follow lineEnd: setting lineEnd to "\n" leaves the "\r\n"
  // there unless afterSignature is changed as well.
  std::string text = file.signature + file.afterSignature + file.identifierLine + file.lineEnd;
  for (const std::string& line : file.lines) text += line + file.lineEnd;
  return ToBytes(text);
}

// An empty value is quoted too, since it would otherwise leave nothing between two tabs. The value
// old gate becomes "old gate" in quotes, while gate stays bare. Keys are never quoted, and an
// empty list writes the key alone.
std::string PropertyLine(const std::string& key, const std::vector<std::string>& values) {
  std::string line = key;
  for (const std::string& value : values) {
    const bool quote = value.empty() || value.find_first_of(" \t") != std::string::npos;
    line += "\t" + (quote ? "\"" + value + "\"" : value);
  }
  return line;
}

// Has no PropertyName line, so it does not start from PropertyHead.
PropertyFile TreeProperty(uint32_t crc, const std::string& treeFile) {
  return PropertyOf(crc, {PropertyLine("PropertyType", {"Tree"}), PropertyLine("TreeFile", {treeFile})});
}

PropertyFile BuildingProperty(uint32_t crc, const std::string& name, const std::string& buildingFile,
                              std::optional<int> shadowFlag) {
  std::vector<std::string> lines = PropertyHead("Building", name);
  lines.push_back(PropertyLine("BuildingFile", {buildingFile}));
  // Tests for presence, not for the value: a flag of 0 is still written.
  if (shadowFlag) lines.push_back(PropertyLine("ShadowFlag", {std::to_string(*shadowFlag)}));
  return PropertyOf(crc, lines);
}

PropertyFile EffectProperty(uint32_t crc, const std::string& name, const std::string& effectFile) {
  std::vector<std::string> lines = PropertyHead("Effect", name);
  lines.push_back(PropertyLine("EffectFile", {effectFile}));
  return PropertyOf(crc, lines);
}

PropertyFile AmbienceProperty(uint32_t crc, const std::string& name, const std::string& playType,
                              float interval, float variation, std::optional<float> maxVolumeAreaPercentage,
                              const std::vector<std::string>& sounds) {
  std::vector<std::string> lines = PropertyHead("Ambience", name);
  lines.push_back(PropertyLine("PlayType", {playType}));
  lines.push_back(PropertyLine("PlayInterval", {Number(interval)}));
  lines.push_back(PropertyLine("PlayIntervalVariation", {Number(variation)}));
  if (maxVolumeAreaPercentage)
    lines.push_back(PropertyLine("MaxVolumeAreaPercentage", {Number(*maxVolumeAreaPercentage)}));
  // All sounds share this one line as separate values; with no sounds the key stands alone.
  lines.push_back(PropertyLine("AmbienceSoundVector", sounds));
  return PropertyOf(crc, lines);
}

PropertyFile DungeonBlockProperty(uint32_t crc, const std::string& name, const std::string& blockFile) {
  std::vector<std::string> lines = PropertyHead("DungeonBlock", name);
  // This key is all lower case, unlike those of the other property kinds.
  lines.push_back(PropertyLine("dungeonblockfile", {blockFile}));
  return PropertyOf(crc, lines);
}

std::string PropertyList(const std::vector<std::string>& lines, const std::string& lineEnd) {
  std::string text;
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

std::string ReserveFile(const std::vector<std::string>& lines, const std::string& lineEnd) {
  return PropertyList(lines, lineEnd);
}

// ---- area files ----------------------------------------------------------------------------------

namespace {

// Round-trips a float.
std::string AreaNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

}  // namespace

// The three angles form a single token, so yaw 90, pitch 0 and roll 45 give "90#0#45". That leaves
// six fixed tokens, with portals from the seventh on; their number is not limited here.
std::vector<std::string> AreaObjectTokens(const AreaObject& object) {
  std::vector<std::string> tokens = {AreaNumber(object.x), AreaNumber(object.y), AreaNumber(object.z),
                                     std::to_string(object.crc),
                                     std::to_string(object.yaw) + "#" + std::to_string(object.pitch) + "#" +
                                         std::to_string(object.roll),
                                     AreaNumber(object.heightBias)};
  for (int portal : object.portals) tokens.push_back(std::to_string(portal));
  return tokens;
}

// Five tokens, or six when the percentage is set; a reader can tell the forms apart by the count.
std::vector<std::string> AreaAmbienceTokens(const AreaAmbience& ambience) {
  std::vector<std::string> tokens = {AreaNumber(ambience.x), AreaNumber(ambience.y), AreaNumber(ambience.z),
                                     std::to_string(ambience.crc), std::to_string(ambience.range)};
  if (ambience.maxVolumeAreaPercentage) tokens.push_back(AreaNumber(*ambience.maxVolumeAreaPercentage));
  return tokens;
}

// Writes the optional file key, the optional count and then the records, numbered by position.
// Records are copied token by token, so one with too few or too many goes out as it is.
std::string WriteAreaFile(const AreaFile& file) {
  std::string text;
  if (file.fileKey) text += file.ambience ? "AreaAmbienceDataFile\r\n" : "AreaDataFile\r\n";
  if (file.countKey) {
    // A given count replaces the real one without a check, so the file can announce more or fewer
    // records than it holds.
    const std::string count = file.objectCount ? *file.objectCount : std::to_string(file.records.size());
    text += count.empty() ? "ObjectCount\r\n" : "ObjectCount\t" + count + "\r\n";
  }
  for (size_t i = 0; i < file.records.size(); ++i) {
    char key[32];
    // Three digits are a minimum: record 7 is "Object007" and record 1000 is "Object1000".
    std::snprintf(key, sizeof key, "Object%03u", static_cast<unsigned>(i));
    const std::vector<std::string>& tokens = file.records[i];
    // The same tokens go either one to a line between Start and End, or all on the key's line.
    if (file.blocks) {
      text += std::string("Start ") + key + "\r\n";
      for (const std::string& token : tokens) text += "\t" + token + "\r\n";
      text += "End\r\n";
    } else {
      text += key;
      for (const std::string& token : tokens) text += "\t" + token;
      text += "\r\n";
    }
  }
  for (const std::string& line : file.extraLines) text += line + "\r\n";
  return text;
}

AreaFile AreaDataOf(const std::vector<AreaObject>& objects) {
  AreaFile file;
  for (const AreaObject& object : objects) file.records.push_back(AreaObjectTokens(object));
  return file;
}

// The flag changes the heading alone; the token layout comes from the records, so the two must be
// set together.
AreaFile AreaAmbienceDataOf(const std::vector<AreaAmbience>& sounds) {
  AreaFile file;
  file.ambience = true;
  for (const AreaAmbience& sound : sounds) file.records.push_back(AreaAmbienceTokens(sound));
  return file;
}

// ---- environment sets ----------------------------------------------------------------------------

std::string WriteMsenv(const MsenvFile& file) {
  GroupText g;
  g.Key("Reserved", file.reserved);

  // A direction alone is enough to open the outer group, since the key lives inside it; the two
  // lights are nested groups.
  if (file.direction || file.background || file.character) {
    g.Open("DirectionalLight");
    g.Key("Direction", file.direction);
    // Holds pointers so that the optionals are not copied; *light is the optional itself, which is
    // why the loop tests !*light.
    const std::pair<const char*, const std::optional<MsenvLight>*> lights[] = {
        {"Background", &file.background}, {"Character", &file.character}};
    for (const auto& [name, light] : lights) {
      if (!*light) continue;
      g.Open(name);
      g.Key("Enable", (*light)->enable);
      g.Key("Diffuse", (*light)->diffuse);
      g.Key("Ambient", (*light)->ambient);
      g.Close();
    }
    g.Close();
  }

  if (file.material) {
    g.Open("Material");
    g.Key("Diffuse", file.material->diffuse);
    g.Key("Ambient", file.material->ambient);
    g.Key("Emissive", file.material->emissive);
    g.Close();
  }

  if (file.fog) {
    g.Open("Fog");
    g.Key("FogLevel", file.fog->fogLevel);
    g.Key("Enable", file.fog->enable);
    g.Key("NearDistance", file.fog->nearDistance);
    g.Key("FarDistance", file.fog->farDistance);
    g.Key("Color", file.fog->color);
    g.Close();
  }

  if (file.filter) {
    g.Open("Filter");
    g.Key("Enable", file.filter->enable);
    g.Key("Color", file.filter->color);
    g.Key("AlphaSrc", file.filter->alphaSrc);
    g.Key("AlphaDest", file.filter->alphaDest);
    g.Close();
  }

  if (file.skyBox) {
    const MsenvFile::SkyBox& sky = *file.skyBox;
    // Must keep the order of the faces array, because names and files are matched by index.
    static const char* const kFaces[6] = {"FrontFaceFileName", "BackFaceFileName", "LeftFaceFileName",
                                          "RightFaceFileName", "TopFaceFileName",  "BottomFaceFileName"};
    g.Open("SkyBox");
    g.Key("bTextureRenderMode", sky.textureRenderMode);
    g.Key("Scale", sky.scale);
    g.Key("GradientLevelUpper", sky.gradientLevelUpper);
    g.Key("GradientLevelLower", sky.gradientLevelLower);
    for (int i = 0; i < 6; ++i) g.Key(kFaces[i], sky.faces[size_t(i)]);
    g.Key("CloudScale", sky.cloudScale);
    g.Key("CloudHeight", sky.cloudHeight);
    g.Key("CloudTextureScale", sky.cloudTextureScale);
    g.Key("CloudSpeed", sky.cloudSpeed);
    g.Key("CloudTextureFileName", sky.cloudTextureFileName);
    // The vector may have any length, so it is joined here and passed as plain text; Key has no
    // specialisation for vectors.
    if (sky.cloudColor) g.Key("CloudColor", Numbers(sky.cloudColor->data(), sky.cloudColor->size()));
    if (sky.gradient) g.List("Gradient", *sky.gradient);
    g.Close();
  }

  if (file.lensFlare) {
    g.Open("LensFlare");
    g.Key("Enable", file.lensFlare->enable);
    g.Key("BrightnessColor", file.lensFlare->brightnessColor);
    g.Key("MaxBrightness", file.lensFlare->maxBrightness);
    g.Key("MainFlareEnable", file.lensFlare->mainFlareEnable);
    g.Key("MainFlareTextureFileName", file.lensFlare->mainFlareTextureFileName);
    g.Key("MainFlareSize", file.lensFlare->mainFlareSize);
    g.Close();
  }
  // All groups are closed by now, so the extra text starts at the outermost level.
  return g.text + file.extra;
}

// ---- the map folder's text files ---------------------------------------------------------------

std::string WriteMapProperty(const MapPropertyFile& file) {
  std::string text;
  KeyLine(text, "ScriptType", file.scriptType);
  KeyLine(text, "MapType", file.mapType);
  KeyLine(text, "ParentMapName", file.parentMapName);
  return text;
}

// The line order is set here and differs from the order of the struct's fields. With the defaults
// it writes six lines, from ScriptType to TextureSet.
std::string WriteMapSetting(const MapSettingFile& file) {
  std::string text;
  KeyLine(text, "ScriptType", file.scriptType);
  KeyLine(text, "CellScale", file.cellScale);
  KeyLine(text, "HeightScale", file.heightScale);
  KeyLine(text, "ViewRadius", file.viewRadius);
  KeyLine(text, "MapSize", file.mapSize);
  KeyLine(text, "BasePosition", file.basePosition);
  KeyLine(text, "TextureSet", file.textureSet);
  KeyLine(text, "Environment", file.environment);
  KeyLine(text, "TerrainVisible", file.terrainVisible);
  return text;
}

std::string WriteAreaProperty(const AreaPropertyFile& file) {
  std::string text;
  KeyLine(text, "ScriptType", file.scriptType);
  KeyLine(text, "AreaName", file.areaName);
  return text;
}

// Five fields separated by tabs, with the name unquoted; extra lines follow the entries unchanged.
std::string WriteAtlasInfo(const std::vector<AtlasEntry>& entries,
                           const std::vector<std::string>& extraLines) {
  std::string text;
  for (const AtlasEntry& e : entries)
    text += e.name + "\t" + std::to_string(e.baseX) + "\t" + std::to_string(e.baseY) + "\t" +
            std::to_string(e.width) + "\t" + std::to_string(e.height) + "\r\n";
  for (const std::string& line : extraLines) text += line + "\r\n";
  return text;
}

// ---- texture sets --------------------------------------------------------------------------------

TextureSetFile TextureSetOf(const std::vector<TextureSetEntry>& entries) {
  TextureSetFile file;
  file.textureCount = std::to_string(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) file.entries[int(i) + 1] = entries[i];
  return file;
}

std::string WriteTextureSet(const TextureSetFile& file) {
  std::string text;
  if (file.textureSetKey) text += "TextureSet\r\n";
  if (file.textureCount) text += "TextureCount\t" + *file.textureCount + "\r\n";
  // The map yields ascending indexes whatever the insertion order, and gaps stay gaps.
  for (const auto& [index, e] : file.entries) {
    char key[32];
    std::snprintf(key, sizeof key, "Texture%03d", index);
    const std::vector<std::string> values = {
        "\"" + e.file + "\"", Number(e.uScale),    Number(e.vScale),        Number(e.uOffset),
        Number(e.vOffset),    e.splat ? "1" : "0", std::to_string(e.begin), std::to_string(e.end)};
    text += key;
    // Cuts the line after the first values and caps the request at eight: 5 stops before the splat
    // flag, 0 leaves the key alone.
    const size_t count = e.valueCount ? std::min(*e.valueCount, values.size()) : values.size();
    for (size_t i = 0; i < count; ++i) text += "\t" + values[i];
    text += "\r\n";
  }
  return text;
}

// ---- the raw files of a terrain cell ------------------------------------------------------------

Bytes WriteHeightRaw(const std::vector<uint16_t>& samples, const RawDamage& damage) {
  return Words(samples, damage);
}

// One byte a tile without a header, so replaced magic numbers or dimensions have no effect.
Bytes WriteTileRaw(const std::vector<uint8_t>& tiles, const RawDamage& damage) {
  Bytes out(tiles.begin(), tiles.end());
  Resize(out, damage.sizeDelta);
  return out;
}

// A six-byte header, then the attributes; a full cell of 256 x 256 takes 65542 bytes. Replacing a
// width or height changes those two header bytes and leaves the payload as it was.
Bytes WriteAttrAtr(const std::vector<uint8_t>& attributes, const RawDamage& damage) {
  Bytes out;
  PutWord(out, damage.magic.value_or(kAttrMagic));
  PutWord(out, damage.width.value_or(kAttrSide));
  PutWord(out, damage.height.value_or(kAttrSide));
  out.insert(out.end(), attributes.begin(), attributes.end());
  // Comes after the header and payload, so a large enough cut also removes header bytes.
  Resize(out, damage.sizeDelta);
  return out;
}

// A seven-byte header of three words and a count byte, then the indices, then the heights in the
// chosen form.
Bytes WriteWaterWtr(const std::vector<uint8_t>& indices, const std::vector<int32_t>& heights, WaterForm form,
                    const RawDamage& damage) {
  Bytes out;
  PutWord(out, damage.magic.value_or(kWaterMagic));
  PutWord(out, damage.width.value_or(kWaterSide));
  PutWord(out, damage.height.value_or(kWaterSide));
  // The count is one byte and keeps the low eight bits of the size: 255 heights fit, 256 would be
  // written as 0. A replaced count leaves the heights themselves alone.
  out.push_back(damage.count.value_or(static_cast<uint8_t>(heights.size())));
  out.insert(out.end(), indices.begin(), indices.end());
  for (int32_t h : heights) {
    if (form == WaterForm::kHeights16) {
      // Keeps the low 16 bits, so -1 is stored as 65535.
      PutWord(out, static_cast<uint16_t>(h));
    } else {
      // Made unsigned before shifting so that the bytes are well defined for negative heights: -2
      // becomes FE FF FF FF.
      const uint32_t v = static_cast<uint32_t>(h);
      for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
    }
  }
  Resize(out, damage.sizeDelta);
  return out;
}

// Laid out like the height file, one 16-bit colour after another: 256 x 256 of them take 131072
// bytes.
Bytes WriteShadowRaw(const std::vector<uint16_t>& colours, const RawDamage& damage) {
  return Words(colours, damage);
}

}  // namespace nerim::test::world
