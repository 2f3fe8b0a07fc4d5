/*
 * Builds HUD pictures and the ".sub" texts that cut them, in memory, as pairs of path and bytes.
 * Colours come by index from DistinctColour, and the builders paint with the same values the
 * colour functions return, so what a test expects and what is drawn stay in step. Where several
 * pieces share a sheet, one loop paints each piece and writes its cut text, and the sheet is
 * encoded only after the last piece is in place. The one lasting state is the flag list, built on
 * first use.
 */
#include "writers/HudArtwork.h"

#include <cstdio>

#include "writers/ImageWriters.h"

namespace nerim::test {

// ---- country flags

namespace {

// Colour indexes of DistinctColour no artwork drawn beside the flags uses.
constexpr int kFlagColourBase = 80;
// The eight flags take indexes 80 to 87, so the name tags start beyond them and use 90 to 93.
constexpr int kNameTagColourBase = 90;  // the phone marker, then the ranks 1 to 3

}  // namespace

// The list is built once, on the first call, and the returned reference stays valid from then on.
// A flag's place in the list fixes its colour and its place on the sheet: "tr" has index 80, "it"
// has 87.
const std::vector<CountryFlag>& CountryFlags() {
  static const std::vector<CountryFlag> flags = [] {
    std::vector<CountryFlag> out;
    int i = 0;
    for (const char* code : {"tr", "br", "de", "en", "pt", "ro", "es", "it"})
      out.push_back({code, DistinctColour(kFlagColourBase + i++)});
    return out;
  }();
  return flags;
}

// Compares the text of the codes, case included. Flag colours are opaque, so 0 can't be mistaken
// for one.
uint32_t CountryFlagColour(const std::string& code) {
  for (const CountryFlag& flag : CountryFlags())
    if (code == flag.code) return flag.colour;
  return 0;
}

// The sheet is one row, 8 * 33 = 264 pixels wide. The same left edge drives the painting and the
// cut, so "br" is painted and cut at 33 to 66.
std::vector<ArtFile> CountryFlagArt() {
  const std::vector<CountryFlag>& flags = CountryFlags();
  RgbaImage sheet(kCountryFlagWidth * static_cast<int>(flags.size()), kCountryFlagHeight);
  std::vector<ArtFile> files;
  int left = 0;
  for (const CountryFlag& flag : flags) {
    for (int y = 0; y < kCountryFlagHeight; ++y)
      for (int x = 0; x < kCountryFlagWidth; ++x)
        sheet.set(left + x, y, static_cast<uint8_t>(flag.colour >> 16),
                  static_cast<uint8_t>(flag.colour >> 8), static_cast<uint8_t>(flag.colour));
    files.emplace_back(
        std::string(kCountryFlagFolder) + "server_flag_" + flag.code + ".sub",
        TextBytes(SubImageText("server_flags.png", left, 0, left + kCountryFlagWidth, kCountryFlagHeight)));
    left += kCountryFlagWidth;
  }
  // Encoded only now because the loop above was still painting it.
  files.emplace_back(std::string(kCountryFlagFolder) + "server_flags.png", WritePng(sheet));
  return files;
}

std::string RankIconFile(int rank) {
  return "d:/tolv work/effect/etc/ranking_battle/ranker_" + std::to_string(rank) + ".tga";
}

uint32_t PhoneMarkerColour() {
  return DistinctColour(kNameTagColourBase);
}

// Ranks start at 1; rank 0 would give the phone marker's colour.
uint32_t RankIconColour(int rank) {
  return DistinctColour(kNameTagColourBase + rank);
}

std::vector<ArtFile> NameTagArt() {
  const auto solid = [](int width, int height, uint32_t colour) {
    RgbaImage image(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.set(x, y, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                  static_cast<uint8_t>(colour));
    return WriteTga(image);
  };
  std::vector<ArtFile> files;
  files.emplace_back(kPhoneMarkerFile, solid(kPhoneMarkerWidth, kPhoneMarkerHeight, PhoneMarkerColour()));
  for (int rank = 1; rank <= 3; ++rank)
    files.emplace_back(RankIconFile(rank), solid(kRankIconWidth, kRankIconHeight, RankIconColour(rank)));
  return files;
}

// ---- the minimap and the atlas ------------------------------------------------------------------

namespace minimap_art {

namespace {

using Bytes = std::vector<uint8_t>;

// Colours of UiArtwork's distinct set, from an index of their own.
constexpr int kColourBase = 70;

// Fills a half-open rectangle, x1 and y1 excluded, without clipping, so it must lie inside the
// image. Alpha is taken from the top byte of argb.
void Fill(RgbaImage& image, int x0, int y0, int x1, int y1, uint32_t argb) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      image.set(x, y, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
}

RgbaImage Solid(int size, uint32_t argb) {
  RgbaImage image(size, size);
  Fill(image, 0, 0, size, size, argb);
  return image;
}

// Chooses the format of the bytes only; the caller keeps the file name, so with kPng a ".dds" path
// holds PNG data. The extension match is case-sensitive, and the size test keeps the subtraction
// from wrapping on short names. Other extensions become PNG.
Bytes Encode(const std::string& name, const RgbaImage& image, Encoding encoding) {
  if (encoding == Encoding::kPng) return WritePng(image);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dds") == 0)
    return WriteDds(DdsLayout::A8R8G8B8, {image});
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tga") == 0) return WriteTga(image);
  return WritePng(image);
}

// Frames of one size in a row of one sheet, each a ".sub" of its own.
void Frames(std::vector<ArtFile>& files, const char* format, int count, int size, uint32_t (*colour)(int)) {
  RgbaImage sheet(size * count, size);
  char sheetName[128];
  // The sheet's name comes from the same format with number 99, which stays clear of the frame
  // names as long as count is below 100: "waypoint%02d.sub" gives "waypoint99_sheet.png". The
  // format must end in a four-character extension.
  std::snprintf(sheetName, sizeof sheetName, format, 99);
  std::string sheetFile = std::string(sheetName);
  sheetFile = sheetFile.substr(0, sheetFile.size() - 4) + "_sheet.png";
  // The cut text names its sheet without the folder. With no slash in the path, rfind gives npos,
  // and adding 1 makes it 0, which keeps the whole name.
  const std::string sheetBase = sheetFile.substr(sheetFile.rfind('/') + 1);
  for (int frame = 0; frame < count; ++frame) {
    // Frame 3 of size 10 covers x 30 to 40, and the cut text below uses the same edges.
    Fill(sheet, size * frame, 0, size * frame + size, size, colour(frame));
    char name[128];
    std::snprintf(name, sizeof name, format, frame);
    const std::string text = SubImageText(sheetBase, size * frame, 0, size * frame + size, size);
    files.emplace_back(name, TextBytes(text));
  }
  files.emplace_back(sheetFile, WritePng(sheet));
}

// A ".sub" of a whole picture of its own.
void SubOfSolid(std::vector<ArtFile>& files, const std::string& sub, int size, uint32_t argb) {
  // The last four characters are dropped as the extension, so "playermark.sub" gets
  // "playermark_sheet.png".
  const std::string sheet = sub.substr(0, sub.size() - 4) + "_sheet.png";
  const std::string text = SubImageText(sheet.substr(sheet.rfind('/') + 1), 0, 0, size, size);
  files.emplace_back(sub, TextBytes(text));
  files.emplace_back(sheet, WritePng(Solid(size, argb)));
}

}  // namespace

// The single pictures take offsets 0 to 7 from kColourBase; the animations follow, each in a range
// of its own.
uint32_t BossMarkColour() {
  return DistinctColour(kColourBase + 0);
}
uint32_t DungeonMarkColour() {
  return DistinctColour(kColourBase + 1);
}
uint32_t CameraColour() {
  return DistinctColour(kColourBase + 2);
}
uint32_t WideCameraColour() {
  return DistinctColour(kColourBase + 3);
}
uint32_t RangeColour() {
  return DistinctColour(kColourBase + 4);
}
uint32_t StarColour() {
  return DistinctColour(kColourBase + 5);
}
uint32_t GuildAreaColour() {
  return DistinctColour(kColourBase + 6);
}
uint32_t AtlasPlayerColour() {
  return DistinctColour(kColourBase + 7);
}
// Offsets 8 and 9, one for each of the two frames.
uint32_t TargetMarkColour(int frame) {
  return DistinctColour(kColourBase + 8 + frame);
}
// Offsets 10 to 21. A thirteenth frame would run into the way points' range.
uint32_t TargetFrameColour(int frame) {
  return DistinctColour(kColourBase + 10 + frame);
}
// Offsets 22 to 36 for the 15 frames.
uint32_t WayPointFrameColour(int frame) {
  return DistinctColour(kColourBase + 22 + frame);
}

std::vector<ArtFile> MiniMapArtwork(Encoding encoding) {
  const std::string folder = kFolder;
  std::vector<ArtFile> files;
  auto add = [&](const std::string& name, const RgbaImage& image) {
    files.emplace_back(folder + name, Encode(name, image, encoding));
  };

  RgbaImage mask(kMaskSize, kMaskSize);
  const float centre = kMaskSize / 2.0f;
  for (int y = 0; y < kMaskSize; ++y)
    for (int x = 0; x < kMaskSize; ++x) {
      // Half a texel is added to measure from texel centres. With a radius of 63, column 0 is 63.5
      // away in the middle rows and stays clear, while column 1 at 62.5 is opaque.
      const float dx = x + 0.5f - centre, dy = y + 0.5f - centre;
      // The border texels stay clear, so a mask sampled beyond its edge (clamped) holds nothing.
      const bool inside = dx * dx + dy * dy <= (centre - 1) * (centre - 1);
      // The colour is white outside the disc too, so only alpha carries the shape.
      mask.set(x, y, 255, 255, 255, inside ? 255 : 0);
    }
  add("minimap_image_filter.dds", mask);

  RgbaImage mark(kMarkSize, kMarkSize);
  Fill(mark, 0, 0, kMarkSize, kMarkSize / 2, 0xFFFFFFFFu);
  add("minimap/whitemark_circle.tga", mark);
  add("minimap/boss_mark_new.tga", Solid(kBossMarkSize, BossMarkColour()));
  add("minimap/dungeon_mark.tga", Solid(kDungeonMarkSize, DungeonMarkColour()));

  for (auto [name, colour] :
       {std::pair<const char*, uint32_t>{"minimap_camera.dds", CameraColour()},
        std::pair<const char*, uint32_t>{"minimap_camera_fov.dds", WideCameraColour()}}) {
    RgbaImage camera(kCameraSize, kCameraSize);
    // The block starts at (32 - 4) / 2 = 14 and so covers columns 14 to 17.
    const int left = (kCameraSize - kConeBlock) / 2;
    Fill(camera, left, 0, left + kConeBlock, kConeBlock, colour);
    add(name, camera);
  }
  add("minimap_range.tga", Solid(kRangeSize, RangeColour()));
  add("minimap/star.tga", Solid(kStarSize, StarColour()));

  // These calls pass full paths and don't go through add, so the encoding argument has no effect
  // on them: their sheets are PNG either way. The frame counts must match the colour ranges above.
  Frames(files, "d:/tolv work/ui/minimap/mini_waypoint%02d.sub", 12, kTargetFrameSize, TargetFrameColour);
  Frames(files, "d:/tolv work/ui/minimap/waypoint%02d.sub", 15, kWayPointFrameSize, WayPointFrameColour);
  Frames(files, "d:/tolv work/ui/minimap/targetmark%02d.sub", 2, kTargetMarkSize, TargetMarkColour);
  SubOfSolid(files, "d:/tolv work/ui/minimap/GuildArea01.sub", kGuildAreaSize, GuildAreaColour());
  SubOfSolid(files, "d:/tolv work/ui/minimap/playermark.sub", kAtlasPlayerSize, AtlasPlayerColour());
  return files;
}

// The folder is joined to the names as it stands, so it must end in a slash.
std::vector<ArtFile> AtlasPicture(const std::string& folder, int width, int height, uint32_t argb) {
  std::vector<ArtFile> files;
  const std::string text = SubImageText("atlas.png", 0, 0, width, height);
  files.emplace_back(folder + "atlas.sub", TextBytes(text));
  RgbaImage picture(width, height);
  Fill(picture, 0, 0, width, height, argb);
  files.emplace_back(folder + "atlas.png", WritePng(picture));
  return files;
}

// Fields go out exactly as given, so a tab or line break inside one would shift the columns. The
// last line ends in a line break too, and no points give an empty text.
std::string AtlasPointText(const std::vector<AtlasPoint>& points) {
  std::string text;
  for (const AtlasPoint& point : points)
    text += point.key + "\t" + point.x + "\t" + point.y + "\t" + point.race + "\n";
  return text;
}

}  // namespace minimap_art

}  // namespace nerim::test
