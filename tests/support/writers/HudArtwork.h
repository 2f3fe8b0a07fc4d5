// Artwork of the HUD made by the tests: the country flags that chat lines, whispers and name tags
// show, one sheet of distinct colours cut by a ".sub" file per country code under the names the
// client asks for, so a test can tell from a pixel which flag was drawn; the name tags' phone marker
// and battle-rank icons, each a TGA of its own colour.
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

}  // namespace nerim::test
