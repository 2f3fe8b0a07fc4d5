#include "writers/HudArtwork.h"

#include "writers/ImageWriters.h"

namespace nerim::test {

namespace {

// Colour indexes of DistinctColour no other artwork of the tests uses.
constexpr int kFlagColourBase = 80;
constexpr int kNameTagColourBase = 90;  // the phone marker, then the ranks 1 to 3

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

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

uint32_t CountryFlagColour(const std::string& code) {
  for (const CountryFlag& flag : CountryFlags())
    if (code == flag.code) return flag.colour;
  return 0;
}

std::vector<ArtFile> CountryFlagArt() {
  const std::vector<CountryFlag>& flags = CountryFlags();
  RgbaImage sheet(kCountryFlagWidth * static_cast<int>(flags.size()), kCountryFlagHeight);
  std::vector<ArtFile> files;
  int left = 0;
  for (const CountryFlag& flag : flags) {
    for (int y = 0; y < kCountryFlagHeight; ++y)
      for (int x = 0; x < kCountryFlagWidth; ++x)
        sheet.set(left + x, y, static_cast<uint8_t>(flag.colour >> 16), static_cast<uint8_t>(flag.colour >> 8),
                  static_cast<uint8_t>(flag.colour));
    files.emplace_back(std::string(kCountryFlagFolder) + "server_flag_" + flag.code + ".sub",
                       Bytes(SubImageText("server_flags.png", left, 0, left + kCountryFlagWidth, kCountryFlagHeight)));
    left += kCountryFlagWidth;
  }
  files.emplace_back(std::string(kCountryFlagFolder) + "server_flags.png", WritePng(sheet));
  return files;
}

std::string RankIconFile(int rank) {
  return "d:/tolv work/effect/etc/ranking_battle/ranker_" + std::to_string(rank) + ".tga";
}

uint32_t PhoneMarkerColour() {
  return DistinctColour(kNameTagColourBase);
}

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

}  // namespace nerim::test
