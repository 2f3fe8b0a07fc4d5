/*
 * Builds, in memory, the model files, collision data, pictures, trees and effect script that stand
 * for objects on a map. Parts of a model file refer to one another by position: a material names
 * its map, a mesh its layout and a model its meshes by index, so a part is appended before
 * whatever points at it. The builders that return pictures put together the same folder and file
 * names as the matching model builders, and the two sides have to change together. Nothing is kept
 * between calls; results depend on the arguments alone and are returned by value.
 */
#include "WorldObjectWriters.h"

#include <algorithm>
#include <cmath>

#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"

namespace nerim::test::world {

namespace {

// A material whose "Diffuse Color" map holds the texture; its index.
int TexturedMaterial(gr2::File& file, const std::string& name, const std::string& texture) {
  // Two entries go in, and the index of the second is returned. On an empty file the texture
  // holder is 0 and the named material 1, so the result is 1. The holder's index has to be read
  // before the second push.
  file.materials.push_back({name + " texture", texture});
  const int map = static_cast<int>(file.materials.size()) - 1;
  file.materials.push_back({name, std::nullopt, {{"Diffuse Color", map}}});
  return static_cast<int>(file.materials.size()) - 1;
}

// A material named "Blend ..." with two maps: drawn with two textures, in the blend lists.
int BlendMaterial(gr2::File& file, const std::string& name, const std::string& first,
                  const std::string& second) {
  // Five materials result in all: on an empty file the front pair takes 0 and 1, the back pair 2
  // and 3, and the blend is 4 with its layers pointing at 1 and 3.
  const int a = TexturedMaterial(file, name + " front", first);
  const int b = TexturedMaterial(file, name + " back", second);
  file.materials.push_back({"Blend " + name, std::nullopt, {{"Layer 1", a}, {"Layer 2", b}}});
  return static_cast<int>(file.materials.size()) - 1;
}

// Both texture coordinate sets get the same values. There are no bone weights here, unlike the
// sheet vertices of DungeonBlockFile; a rigid mesh names its single bone in its bones list.
gr2::Values RigidVertex(double x, double y, double z, double nx, double ny, double nz, double u, double v) {
  return {{"Position", {x, y, z}},
          {"Normal", {nx, ny, nz}},
          {"TextureCoordinates0", {u, v}},
          {"TextureCoordinates1", {u, v}}};
}

// A quad of four vertices (a, b, c, d around its edge) as two triangles.
void AddQuad(gr2::Mesh& mesh, const std::array<std::array<double, 3>, 4>& corners,
             const std::array<double, 3>& normal) {
  // Taken before the vertices are added, so that a mesh can gather several shapes: with 4 vertices
  // already there, the indices become 4, 5, 6, 4, 6, 7.
  const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
  const double uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i)
    mesh.vertices.push_back(RigidVertex(corners[i][0], corners[i][1], corners[i][2], normal[0], normal[1],
                                        normal[2], uv[i][0], uv[i][1]));
  // Both triangles share the diagonal from a to c. The corners must come counter-clockwise as seen
  // from the side the normal points to, or the winding and the normal disagree.
  mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

// A wall from (x0, y0) to (x1, y1), from z = 0 to height, as `columns` vertex pairs; its front, wound
// counter-clockwise as a quad's, faces the side that sees x0 on the left (the walls' normals).
void AddWall(gr2::Mesh& mesh, double x0, double y0, double x1, double y1, double height, int columns,
             const std::array<double, 3>& normal) {
  const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
  for (int k = 0; k < columns; ++k) {
    // Three columns give t = 0, 0.5 and 1. A single column would divide by zero, hence the guard.
    const double t = columns > 1 ? double(k) / (columns - 1) : 0.0;
    const double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
    mesh.vertices.push_back(RigidVertex(x, y, 0, normal[0], normal[1], normal[2], t, 1));
    mesh.vertices.push_back(RigidVertex(x, y, height, normal[0], normal[1], normal[2], t, 0));
  }
  // Column k has its bottom vertex at a and its top at a + 1, the next column at a + 2 and a + 3.
  // Each gap between columns yields two triangles, so a wall of one column has none.
  for (int k = 0; k + 1 < columns; ++k) {
    const uint32_t a = first + 2 * uint32_t(k);
    mesh.indices.insert(mesh.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
  }
}

uint32_t TriangleCount(const gr2::Mesh& mesh) {
  return static_cast<uint32_t>(mesh.indices.size() / 3);
}

// Shared by both levels of detail. The wall columns and the flag come from the arguments, and
// house.wallColumns is not read here. Walls are mesh 0 and the slab mesh 1; the flag and window
// follow only when wanted.
gr2::File House(const HouseModel& house, int columns, bool flag) {
  gr2::File file;
  const int layout = gr2::AddLayout(file, gr2::PNT3322Layout());
  const double w = house.width / 2, d = house.depth / 2, h = house.height;
  // The bone is in the skeleton even when no flag mesh is made, so both levels of detail have the
  // same bones. Vertices are stored in model space, and the inverse matrix takes off the bone's
  // height: with h = 300 a corner at z = 380 is at 80 in the bone's space, and the bone's position
  // brings it back to 380.
  gr2::Bone flagBone{"flag", 0};
  flagBone.local.position = {0, 0, float(h)};
  flagBone.inverseWorld[14] = -float(h);
  file.skeletons.push_back({"house skeleton", {{"root"}, flagBone}});
  const std::string& folder = house.textureFolder;
  const int wall = TexturedMaterial(file, "wall", folder + "wall.png");
  const int roof = TexturedMaterial(file, "roof", folder + "roof.png");

  gr2::Mesh walls{"walls", layout};
  AddWall(walls, -w, -d, w, -d, h, columns, {0, -1, 0});
  AddWall(walls, w, -d, w, d, h, columns, {1, 0, 0});
  AddWall(walls, w, d, -w, d, h, columns, {0, 1, 0});
  AddWall(walls, -w, d, -w, -d, h, columns, {-1, 0, 0});
  // The count is read once all four walls are in; two columns a wall give 4 x 2 = 8 triangles.
  walls.groups = {{0, 0, int(TriangleCount(walls))}};
  walls.materials = {wall};
  walls.bones = {{"root", {-float(w), -float(d), 0}, {float(w), float(d), float(h)}}};
  file.meshes.push_back(walls);

  gr2::Mesh slab{"roof", layout};
  const double e = 20;  // the eaves
  AddQuad(slab, {{{-w - e, -d - e, h}, {w + e, -d - e, h}, {w + e, d + e, h}, {-w - e, d + e, h}}},
          {0, 0, 1});
  slab.groups = {{0, 0, int(TriangleCount(slab))}};
  slab.materials = {roof};
  // The slab is flat, so its box is given 10 units of height above the walls.
  slab.bones = {
      {"root", {-float(w + e), -float(d + e), float(h)}, {float(w + e), float(d + e), float(h + 10)}}};
  file.meshes.push_back(slab);
  // Holds mesh indices for the roof model, starting with the slab. With flag and window it ends as
  // 1, 2, 3; without the flag the window moves up and it is 1, 2, which is why the later indices
  // are taken from the list's size.
  std::vector<int> roofMeshes = {1};

  if (flag) {
    const int cloth = TexturedMaterial(file, "flag", folder + "flag.png");
    gr2::Mesh banner{"flag", layout};
    AddQuad(banner, {{{0, 0, h}, {60, 0, h}, {60, 0, h + 80}, {0, 0, h + 80}}}, {0, -1, 0});
    banner.groups = {{0, 0, int(TriangleCount(banner))}};
    banner.materials = {cloth};
    // This box is in the flag bone's space, not the model's: the cloth from z = h to h + 80
    // becomes 0 to 80. The unit on either side in y gives the flat cloth some thickness.
    banner.bones = {{"flag", {0, -1, 0}, {60, 1, 80}}};
    file.meshes.push_back(banner);
    roofMeshes.push_back(static_cast<int>(file.meshes.size()) - 1);
  }
  if (house.blend) {
    const int glass = BlendMaterial(file, "glass", folder + "glass_a.png", folder + "glass_b.png");
    gr2::Mesh window{"window", layout};
    // One unit in front of the wall, since a pane in the wall's own plane would fight with it for
    // depth. The pane's size does not follow the house: it needs a wall at least 120 wide and 200
    // high to lie on.
    const double y = -d - 1;
    AddQuad(window, {{{-60, y, 100}, {60, y, 100}, {60, y, 200}, {-60, y, 200}}}, {0, -1, 0});
    window.groups = {{0, 0, int(TriangleCount(window))}};
    window.materials = {glass};
    window.bones = {{"root", {-60, float(y), 100}, {60, float(y), 200}}};
    file.meshes.push_back(window);
    roofMeshes.push_back(static_cast<int>(file.meshes.size()) - 1);
  }

  file.models.push_back({"walls", 0, {0}});
  file.models.push_back({"roof", 0, roofMeshes});
  // The copies point at mesh 0 again, so they add models but no geometry.
  for (int i = 0; i < house.extraModels; ++i) file.models.push_back({"annex " + std::to_string(i), 0, {0}});

  if (house.motion) {
    // The flag bobs up and down over two seconds; the walls stand still.
    gr2::TrackGroup still{"walls"};
    // The track groups bear the names of the models they move. The flag's constant position
    // repeats the bone's rest height h, since a track at zero would not match the skeleton's rest
    // pose.
    still.tracks = {
        {"root", gr2::Curve::Identity(), gr2::Curve::Constant({0, 0, 0}), gr2::Curve::Null()},
        {"flag", gr2::Curve::Identity(), gr2::Curve::Constant({0, 0, float(h)}), gr2::Curve::Null()}};
    gr2::TrackGroup bob{"roof"};
    bob.tracks = {{"root", gr2::Curve::Identity(), gr2::Curve::Constant({0, 0, 0}), gr2::Curve::Null()},
                  {"flag", gr2::Curve::Identity(),
                   gr2::Curve::Spline(1, {0, 2}, {0, 0, float(h), 0, 0, float(h + 20)}), gr2::Curve::Null()}};
    // The length of 2 matches the last knot of the flag's spline.
    file.animations.push_back({"bob", 2, 1.0f / 30, {still, bob}});
  }
  return file;
}

// A square picture with a border, in two colours.
Bytes Framed(uint32_t fill, uint32_t border, int side = 16) {
  RgbaImage image(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // Colours are packed as alpha, red, green, blue from the top byte down, while set takes
      // alpha last. 0x8080C0E0 is thus red 0x80, green 0xC0, blue 0xE0 at alpha 0x80.
      const bool edge = x == 0 || y == 0 || x == side - 1 || y == side - 1;
      const uint32_t c = edge ? border : fill;
      image.set(x, y, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24));
    }
  return WritePng(image);
}

}  // namespace

gr2::File HouseFile(const HouseModel& house) {
  // At least two columns, because AddWall makes no triangles from fewer; 0 or a negative count
  // also becomes 2.
  return House(house, std::max(2, house.wallColumns), true);
}

gr2::File HouseLodFile(const HouseModel& house) {
  // Works on a copy, so the caller's house keeps its motion. The blend and extraModels settings
  // carry over, which keeps the list of models the same as in HouseFile.
  HouseModel lower = house;
  lower.motion = false;
  return House(lower, 2, false);
}

std::map<std::string, Bytes> HouseTextures(const HouseModel& house) {
  const std::string& folder = house.textureFolder;
  // All five pictures are returned whatever the settings, so without blend the two glass ones go
  // unnamed by the model.
  return {{folder + "wall.png", Framed(0xFFC8B89Au, 0xFF6E5A40u)},
          {folder + "roof.png", Framed(0xFF9A3B2Cu, 0xFF5A2218u)},
          {folder + "flag.png", Framed(0xFF2D5FB0u, 0xFFF0D040u)},
          {folder + "glass_a.png", Framed(0x8080C0E0u, 0xFF404040u)},
          {folder + "glass_b.png", Framed(0x80E0E0A0u, 0xFF404040u)}};
}

attr::File HouseAttributeFile(const HouseModel& house, float floorZ) {
  attr::File file;
  const float w = house.width / 2, d = house.depth / 2, h = house.height;
  attr::Shape box;
  box.type = 5;
  box.name = "walls";
  // The position is the box's centre and the dimensions are half sizes: a height of 300 gives
  // centre 150 and half size 150, so the box spans z = 0 to 300.
  box.position = {0, 0, h / 2};
  box.dimensions = {w, d, h / 2};
  file.shapes.push_back(box);
  attr::HeightGroup floor;
  floor.name = "floor";
  attr::AddFloor(floor, -w, -d, w, d, floorZ);
  file.heights.push_back(floor);
  return file;
}

gr2::File DungeonBlockFile(const std::vector<DungeonModel>& models, const std::string& textureFolder) {
  gr2::File file;
  const int skinnedLayout = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  const int rigidLayout = gr2::AddLayout(file, gr2::PNT3322Layout());
  file.skeletons.push_back({"block skeleton", {{"root"}, {"arm", 0}}});
  const int stone = TexturedMaterial(file, "stone", textureFolder + "stone.png");
  const int floor =
      BlendMaterial(file, "floor", textureFolder + "floor_a.png", textureFolder + "floor_b.png");

  for (size_t m = 0; m < models.size(); ++m) {
    const DungeonModel& model = models[m];
    const std::array<float, 3>& lo = model.boxMin;
    const std::array<float, 3>& hi = model.boxMax;
    // A count below 4 leaves the sheet empty, but the quad is still added, so a model has no fewer
    // than 4 vertices.
    const int sheetVertices = std::max(0, model.vertexCount - 4);

    gr2::Mesh sheet{"sheet " + std::to_string(m), skinnedLayout};
    for (int v = 0; v < sheetVertices; ++v) {
      // Vertices zigzag along x: even ones lie on the low y edge and follow "root", odd ones on
      // the high edge and follow "arm", each with full weight. Both bones are therefore in use
      // from two vertices on.
      const double t = sheetVertices > 1 ? double(v) / (sheetVertices - 1) : 0.0;
      sheet.vertices.push_back(
          {{"Position", {lo[0] + (hi[0] - lo[0]) * t, lo[1] + (hi[1] - lo[1]) * (v % 2), lo[2]}},
           {"BoneWeights", {1, 0, 0, 0}},
           {"BoneIndices", {double(v % 2), 0, 0, 0}},
           {"Normal", {0, 0, 1}},
           {"TextureCoordinates0", {t, double(v % 2)}}});
    }
    // Each triangle takes three vertices of its own: 96 make 32 triangles, and one or two left
    // over stay without an index. Writing i + 2 on the left avoids subtracting from an unsigned
    // count, which would wrap for an empty sheet.
    for (uint32_t i = 0; i + 2 < uint32_t(sheetVertices); i += 3)
      sheet.indices.insert(sheet.indices.end(), {i, i + 1, i + 2});
    // A sheet of fewer than three vertices gets no group, but is still pushed below: the model's
    // indices rely on exactly two meshes per entry.
    if (!sheet.indices.empty()) sheet.groups = {{0, 0, int(TriangleCount(sheet))}};
    sheet.materials = {stone};
    sheet.bones = {{"root", lo, hi}, {"arm", lo, hi}};
    file.meshes.push_back(sheet);

    gr2::Mesh quad{"floor " + std::to_string(m), rigidLayout};
    AddQuad(quad,
            {{{lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}, {lo[0], hi[1], lo[2]}}},
            {0, 0, 1});
    quad.groups = {{0, 0, int(TriangleCount(quad))}};
    quad.materials = {floor};
    quad.bones = {{"root", lo, hi}};
    file.meshes.push_back(quad);

    const int first = static_cast<int>(file.meshes.size()) - 2;
    file.models.push_back({"block " + std::to_string(m), 0, {first, first + 1}});
  }
  return file;
}

std::map<std::string, Bytes> DungeonTextures(const std::string& textureFolder) {
  return {{textureFolder + "stone.png", Framed(0xFF707070u, 0xFF303030u)},
          {textureFolder + "floor_a.png", Framed(0xFF8A7A60u, 0xFF403020u)},
          {textureFolder + "floor_b.png", Framed(0xFFFFFFFFu, 0xFF808080u)}};
}

spt::Tree ScaledTree(spt::Tree tree, float scale) {
  // Generic, so that it serves whichever containers of numbers the parts use. Texture coordinates
  // and colours are not lengths and stay as they are; parts the tree lacks are skipped.
  auto scaleAll = [scale](auto& values) {
    for (auto& v : values) v *= scale;
  };
  for (float& v : tree.header.boundingBox) v *= scale;
  tree.header.treeSize *= scale;
  if (tree.branches) scaleAll(tree.branches->coords);
  if (tree.fronds) scaleAll(tree.fronds->coords);
  if (tree.leaves) {
    for (spt::LeafCluster& cluster : tree.leaves->clusters) scaleAll(cluster.corners);
    for (spt::LeafLevel& level : tree.leaves->levels) scaleAll(level.centres);
  }
  if (tree.billboard) {
    tree.billboard->halfWidth *= scale;
    tree.billboard->bottom *= scale;
    tree.billboard->top *= scale;
    scaleAll(tree.billboard->fixedCorners);
  }
  if (tree.collisions)
    for (spt::Collision& collision : *tree.collisions) {
      scaleAll(collision.position);
      scaleAll(collision.dimensions);
    }
  return tree;
}

spt::Tree MeadowTree() {
  spt::Tree tree = spt::SampleTree();
  constexpr int kSides = 8;
  constexpr double kPi = 3.14159265358979323846;
  const float heights[3] = {0, 3, 6}, radii[3] = {0.4f, 0.28f, 0.18f};
  // The side facing the meadow's sun (its light runs along +x and +y) is the lightest.
  const double lit = std::atan2(-0.45, -0.55);
  spt::Indexed trunk;
  // Ring r's vertex k (0 to kSides, the last on the first's place for the bark's seam) is
  // r * (kSides + 1) + k.
  for (int ring = 0; ring < 3; ++ring)
    for (int k = 0; k <= kSides; ++k) {
      // At k = 8 the angle is a full turn and the place that of k = 0, but u is 1 instead of 0.
      // Sharing one vertex would squeeze the whole bark backwards into the last side.
      const double angle = 2 * kPi * k / kSides;
      const float u = float(k) / kSides, v = heights[ring] / 3;
      trunk.coords.insert(trunk.coords.end(), {radii[ring] * float(std::cos(angle)),
                                               radii[ring] * float(std::sin(angle)), heights[ring]});
      trunk.texCoords0.insert(trunk.texCoords0.end(), {u, v});
      trunk.texCoords1.insert(trunk.texCoords1.end(), {u, v / 2});
      // Runs from 1.0 on the lit side to 0.4 opposite, so the colour goes from 0xFF804020 down to
      // 0xFF33190C.
      const double shade = 0.7 + 0.3 * std::cos(angle - lit);
      trunk.colors.push_back(0xFF000000u | uint32_t(0x80 * shade) << 16 | uint32_t(0x40 * shade) << 8 |
                             uint32_t(0x20 * shade));
    }
  // A strip around the tube between two rings, wound so that its outside faces out.
  auto strip = [](int lower, int upper) {
    std::vector<uint16_t> indices;
    // Runs through kSides itself to close the tube: strip(0, 1) gives 9, 0, 10, 1 and so on to 17,
    // 8, which is 18 indices.
    for (int k = 0; k <= kSides; ++k) {
      indices.push_back(uint16_t(upper * (kSides + 1) + k));
      indices.push_back(uint16_t(lower * (kSides + 1) + k));
    }
    return indices;
  };
  // Both levels index the same vertices, so the coarser one adds only its own strip.
  trunk.levels = {{strip(0, 1), strip(1, 2)}, {strip(0, 2)}};
  tree.branches = trunk;
  return tree;
}

std::map<std::string, Bytes> TreeTextures(const std::string& folder) {
  // Bark in vertical streaks; leaves as a leafy green crown on clear ground, fading out at its edge
  // so that a crown seen close and through shows no steps; a white self-shadow.
  constexpr int kLeafSide = 256;
  RgbaImage bark(32, 32), composite(kLeafSide, kLeafSide), shadow(8, 8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Stays between 0.5 and 1, so the products fit a byte. The inner sine of y bends the streaks
      // sideways.
      const double shade = 0.75 + 0.25 * std::sin(x * 1.3 + std::sin(y * 0.4));
      bark.set(x, y, uint8_t(110 * shade), uint8_t(76 * shade), uint8_t(44 * shade));
    }
  for (int y = 0; y < kLeafSide; ++y)
    for (int x = 0; x < kLeafSide; ++x) {
      // Radius 1 at the picture's edge; the crown's own edge waves between about 0.8 and 0.95.
      const double half = kLeafSide / 2.0;
      // The half pixel measures from pixel centres, which keeps the crown symmetric: x = 0 and x =
      // 255 give about -0.996 and 0.996.
      const double dx = (x + 0.5 - half) / half, dy = (y + 0.5 - half) / half;
      const double r = std::hypot(dx, dy), angle = std::atan2(dy, dx);
      // The factors 7 and 13 are whole numbers so that the outline meets itself where atan2 jumps
      // from pi to -pi.
      const double edge = 0.875 + 0.05 * std::sin(7 * angle) + 0.025 * std::sin(13 * angle + 1);
      const double alpha = std::clamp((edge - r) / 0.16, 0.0, 1.0);  // 0 to 1 over some 20 pixels
      const double leaves = 0.5 + 0.25 * std::sin(x * 0.23) * std::sin(y * 0.19) +
                            0.25 * std::sin((x + y) * 0.11) * std::cos((x - y) * 0.07);
      // The factor reaches 1.1 near the centre, so the clamp is what keeps the colours in their
      // range.
      const double light = std::clamp(leaves * (1.1 - 0.4 * r), 0.0, 1.0);
      // The alpha polynomial flattens the ramp at both ends, so the fade has no visible start or
      // stop; 0.5 stays 0.5 and is stored as 128.
      composite.set(x, y, uint8_t(40 + 50 * light), uint8_t(90 + 90 * light), uint8_t(30 + 25 * light),
                    uint8_t(std::lround(255 * alpha * alpha * (3 - 2 * alpha))));
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) shadow.set(x, y, 255, 255, 255);
  return {{folder + "bark.dds", WritePng(bark)},
          {folder + "composite.dds", WritePng(composite)},
          {folder + "shadow.dds", WritePng(shadow)}};
}

std::string SparkEffectScript(const std::string& texture, float seconds, bool loop) {
  // std::to_string writes six decimals: 2 seconds give "2.000000" and a life of "0.200000". At 40
  // particles a second, such a run emits about 80.
  const std::string length = std::to_string(seconds);
  const std::string life = std::to_string(seconds / 10.0f);
  return "BoundingSphereRadius 0\n" +
         ParticleGroup({{"EmitterShape", "0"},
                        {"CycleLength", length},
                        {"CycleLoopEnable", loop ? "1" : "0"},
                        {"LoopCount", loop ? "0" : "1"},
                        {"TimeEventEmissionCountPerSecond", "0 40"},
                        {"TimeEventLifeTime", "0 " + life},
                        {"TimeEventEmittingVelocity", "0 0"}},
                       {{"AttachEnable", "0"}, {"BillboardType", "0"}, {"TextureFiles", texture}});
}

}  // namespace nerim::test::world
