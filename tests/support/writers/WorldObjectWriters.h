// The files of objects placed on maps, as tests, fuzz seeds, benchmarks and the demo tool write
// them: a box house of two models (walls and roof, an animation, a "Blend" window, a lower level of
// detail), its attribute file (a height floor and an oriented box), a dungeon block of one model per
// vertex count, the sample tree scaled to the world's size, the meadow's tree with its closed trunk,
// the trees' pictures, and a short particle effect. Models through the converted-file writer,
// attribute files through the attribute writer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "writers/AttributeFileWriter.h"
#include "writers/GrannyFileWriter.h"
#include "writers/TreeFileWriter.h"
#include "writers/WorldFileWriters.h"

namespace nerim::test::world {

// ---- buildings -----------------------------------------------------------------------------------

struct HouseModel {
  std::string textureFolder = "d:/tolv work/zone/house/";  // the full names its materials give
  float width = 600, depth = 400, height = 300;            // the walls, centred on x and y, from z = 0
  bool motion = true;   // the file carries an animation (the flag on the roof swings)
  bool blend = true;    // the roof's window is of "Blend" glass (two maps)
  int wallColumns = 2;  // vertex pairs along each wall: more makes a heavier model
  int extraModels = 0;  // models after the roof, each one more copy of the walls
};

// Model 0 "walls": four walls, 4 x wallColumns vertices on bone "root"; model 1 "roof": a slab over
// the walls on "root", a flag on bone "flag" and, with blend, a window pane. The bones' boxes span
// the house (walls, and the roof with its flag), so the models' boxes are known.
gr2::File HouseFile(const HouseModel& house);
// The first lower level of detail: the same two models with two vertex pairs a wall and no flag.
gr2::File HouseLodFile(const HouseModel& house);
// The textures the house names (PNG bytes under their ".png" names): walls, roof, flag, glass.
std::map<std::string, Bytes> HouseTextures(const HouseModel& house);
// A height floor at floorZ over the whole house and an oriented box around its walls.
attr::File HouseAttributeFile(const HouseModel& house, float floorZ);

// ---- dungeon blocks ------------------------------------------------------------------------------

struct DungeonModel {
  int vertexCount = 100;  // the model's vertices: a skinned sheet of vertexCount - 4 and a rigid quad of 4
  std::array<float, 3> boxMin = {-100, -100, 0}, boxMax = {100, 100, 50};  // its bones' boxes
};
// One model per entry, in order; each rigid quad has the "Blend" material of two maps (the dungeon
// pass's two textures), each skinned sheet an opaque one.
gr2::File DungeonBlockFile(const std::vector<DungeonModel>& models, const std::string& textureFolder);
std::map<std::string, Bytes> DungeonTextures(const std::string& textureFolder);

// ---- trees ---------------------------------------------------------------------------------------

// The tree with every length multiplied by scale (geometry, leaf cards, billboard, bounding box,
// collision objects).
spt::Tree ScaledTree(spt::Tree tree, float scale);
// The meadow's tree: the sample tree's crown (fronds, leaves, billboard, collision) on a closed trunk,
// an eight-sided tube tapering from a radius of 0.4 at the ground to 0.18 at 6 (three rings; the
// lower branch level leaves out the middle one), darker on the side away from the meadow's sun.
spt::Tree MeadowTree();
// The pictures a tree file in `folder` (ending in '/') is drawn with: bark, composite (a leafy crown
// of 256 x 256 whose edge fades out over some twenty pixels) and shadow, PNG bytes under the ".dds"
// names the tree runtime asks for.
std::map<std::string, Bytes> TreeTextures(const std::string& folder);

// ---- effects -------------------------------------------------------------------------------------

// An effect of one particle group drawn with `texture` (a name beside the script): it emits for
// `seconds` and its particles live a tenth of that, so the effect dies soon after; endless with
// loop.
std::string SparkEffectScript(const std::string& texture, float seconds, bool loop);

}  // namespace nerim::test::world
