// The quest room's data and interpreter (QuestScripts.cpp): the fonts, an archive with the item and
// monster tables and the cinematic files, the event and quest modules, and the recording script
// classes every callback is logged by.
#pragma once

namespace nerim::test::quest {

// The face the GDI fake finds: DejaVu Sans (fonts-dejavu).
inline constexpr const char* kDefaultFontName = "DejaVuSans:12";
inline constexpr const char* kItemTable = "locale/quest/item_proto";
inline constexpr const char* kMobTable = "locale/quest/mob_proto";
// The items and monsters the texts name: a sword "Kilic" and a wolf "Kurt".
inline constexpr unsigned kSwordVnum = 10;
inline constexpr unsigned kWolfVnum = 101;
// A cinematic file of the archive: "Scene" typed, then the cut scene's lock and its end.
inline constexpr const char* kCinemaFile = "cinema/intro.txt";

}  // namespace nerim::test::quest
