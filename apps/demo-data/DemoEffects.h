// The demo's small effects: sparks of one colour, and one such effect for every effect and projectile
// the client registers while it starts and loads.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "writers/UiArtwork.h"

namespace demo_effects {

// The demo's spark picture, which every burst draws.
inline constexpr char kSparkPicture[] = "d:/tolv work/effect/demo/spark.png";

// An effect script: a burst of sparks of one colour (components 0 to 1) rising at the speed for the
// seconds, at most count of them; a lasting one starts again at its end.
std::string SparkBurst(const char* red, const char* green, const char* blue, const char* speed,
                       const char* seconds, const char* count, bool lasting = false);

// An effect of our own for each effect and projectile the client's tables, the loading and the
// races' own effects name that is not in made (the names the demo writes itself), and the pictures
// the races' effects draw.
std::vector<nerim::test::ArtFile> RegisteredEffects(const std::set<std::string>& made);

}  // namespace demo_effects
