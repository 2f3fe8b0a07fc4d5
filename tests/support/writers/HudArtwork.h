// Artwork of the HUD made by the tests, under the names the client asks for, each picture of a
// colour of its own so a test can tell from a pixel which picture (and which frame) was drawn: the
// country flags that chat lines, whispers and name tags show (one sheet cut by a ".sub" file per
// country code), the name tags' phone marker and battle-rank icons (each a TGA), and the pictures of
// the minimap and the atlas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writers/UiArtwork.h"

namespace nerim::test {

// ---- country flags
inline constexpr const char* kCountryFlagFolder = "d:/tolv work/ui/intro/login/";
// Each flag's size on the sheet (the client scales it to what it draws).
inline constexpr int kCountryFlagWidth = 33;
inline constexpr int kCountryFlagHeight = 17;
struct CountryFlag {
  const char* code;
  uint32_t colour;  // opaque, one of DistinctColour's
};
// "tr", "br", "de", "en", "pt", "ro", "es", "it".
const std::vector<CountryFlag>& CountryFlags();
// The colour of a code's flag; 0 for a code without one.
uint32_t CountryFlagColour(const std::string& code);
// The sheet "server_flags.png" in the folder and "server_flag_<code>.sub" per code that cuts it.
std::vector<ArtFile> CountryFlagArt();

// ---- the name tags' pictures
inline constexpr const char* kPhoneMarkerFile = "d:/tolv work/ui/game/nerim_phone.tga";
inline constexpr int kPhoneMarkerWidth = 10;
inline constexpr int kPhoneMarkerHeight = 16;
inline constexpr int kRankIconWidth = 24;
inline constexpr int kRankIconHeight = 20;
// "d:/tolv work/effect/etc/ranking_battle/ranker_<rank>.tga", ranks 1 to 3.
std::string RankIconFile(int rank);
// Opaque, one of DistinctColour's each.
uint32_t PhoneMarkerColour();
uint32_t RankIconColour(int rank);
// The phone marker and the three rank icons.
std::vector<ArtFile> NameTagArt();
// ---- the minimap and the atlas ------------------------------------------------------------------

namespace minimap_art {

// The folder every minimap picture is below.
inline constexpr const char* kFolder = "d:/tolv work/ui/";

// The round mask: a square of this side whose alpha is a disc (white, opaque where the centre of a
// texel lies within kMaskSize / 2 - 1 of the square's centre; the border texels are clear).
inline constexpr int kMaskSize = 128;
// The mark every character is drawn with (and the player's own mark): white in its top half, clear
// in its bottom half, so a turn shows.
inline constexpr int kMarkSize = 8;
inline constexpr int kBossMarkSize = 10;
inline constexpr int kDungeonMarkSize = 10;
// The camera's cone: a square, clear but for a block of kConeBlock x kConeBlock at the middle of its
// top edge.
inline constexpr int kCameraSize = 32;
inline constexpr int kConeBlock = 4;
inline constexpr int kRangeSize = 100;
inline constexpr int kStarSize = 15;
inline constexpr int kTargetFrameSize = 8;     // 12 frames on the atlas
inline constexpr int kWayPointFrameSize = 10;  // 15 frames on the atlas
inline constexpr int kTargetMarkSize = 6;      // 2 frames on the minimap
inline constexpr int kGuildAreaSize = 12;
inline constexpr int kAtlasPlayerSize = 8;

uint32_t BossMarkColour();
uint32_t DungeonMarkColour();
uint32_t CameraColour();      // "minimap_camera.dds"
uint32_t WideCameraColour();  // "minimap_camera_fov.dds"
uint32_t RangeColour();
uint32_t StarColour();
uint32_t GuildAreaColour();
uint32_t AtlasPlayerColour();
uint32_t TargetFrameColour(int frame);    // 0..11
uint32_t WayPointFrameColour(int frame);  // 0..14
uint32_t TargetMarkColour(int frame);     // 0..1

// How pictures named ".dds" and ".tga" are encoded: as their names say (the emulated device), or
// as PNG for the recording Direct3D 9 fake, which decodes pictures only through the PNG path.
enum class Encoding { kByName, kPng };

// Every picture the minimap and the atlas load, by game path: the mask, the marks, the cameras, the
// range circle and the star, the 29 animation frames (".sub" files cutting one sheet each), the
// guild-area mark and the atlas' player mark.
std::vector<ArtFile> MiniMapArtwork(Encoding encoding = Encoding::kByName);

// A map's atlas picture: "<folder>atlas.sub" cutting a sheet of one colour, width x height.
std::vector<ArtFile> AtlasPicture(const std::string& folder, int width, int height, uint32_t argb);

// One line of an atlas mark file: its key, a world position and a race.
struct AtlasPoint {
  std::string key;
  std::string x, y;
  std::string race;
};
// The text of "locale/common/map/<map>_point.txt": a line per point, tokens separated by tabs.
std::string AtlasPointText(const std::vector<AtlasPoint>& points);

}  // namespace minimap_art

}  // namespace nerim::test
