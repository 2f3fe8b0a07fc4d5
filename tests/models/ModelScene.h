// Model files of the model layer's tests, fuzz seeds and benchmark, written with the converted-file
// writer of the test support: textured materials, strips and skinned quads, held and sliding bone
// tracks, and the scene model the drawing tests pose by hand.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/GrannyFileWriter.h"

namespace nerim::test::models {

namespace gr2 = nerim::test::gr2;

// A material whose "Diffuse Color" map leads to a material holding the texture; its index. With
// `twoSided`, the extended data carries "Two-sided" = 1.
inline int AddTexturedMaterial(gr2::File& file, const std::string& name, const std::string& texture,
                               bool twoSided = false) {
  file.materials.push_back({name + " texture", texture});
  const int map = static_cast<int>(file.materials.size()) - 1;
  gr2::Material material{name, std::nullopt, {{"Diffuse Color", map}}};
  if (twoSided) {
    material.extendedLayout = gr2::AddLayout(file, {{{19, "Two-sided"}}});
    material.extended = {{"Two-sided", {1}}};
  }
  file.materials.push_back(material);
  return static_cast<int>(file.materials.size()) - 1;
}

// A rectangle from (x0, y0) to (x1, y1) at z = 0 facing -z, as `columns` pairs of vertices (bottom,
// top) joined by two triangles per step; members the mesh's layout lacks are left out.
inline void AddStrip(gr2::Mesh& mesh, float x0, float y0, float x1, float y1, int columns) {
  const uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
  for (int k = 0; k < columns; ++k) {
    const double t = columns > 1 ? double(k) / (columns - 1) : 0.0;
    const double x = x0 + (x1 - x0) * t;
    for (double y : {double(y0), double(y1)})
      mesh.vertices.push_back({{"Position", {x, y, 0}},
                               {"Normal", {0, 0, -1}},
                               {"TextureCoordinates0", {t, y == y0 ? 1.0 : 0.0}},
                               {"TextureCoordinates1", {t, 0.5}}});
  }
  for (int k = 0; k + 1 < columns; ++k) {
    const uint32_t a = first + 2 * k;
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
}

// A skinned quad from x = -2 to 2 and y = -0.5 to 0.5: its left side follows bone binding 0, its
// right side binding 1.
inline void AddSkinnedQuad(gr2::Mesh& mesh) {
  const double corners[4][3] = {{-2, -0.5, 0}, {-2, 0.5, 1}, {2, -0.5, 0}, {2, 0.5, 1}};
  for (int i = 0; i < 4; ++i) {
    const double bone = i < 2 ? 0 : 1;
    mesh.vertices.push_back({{"Position", {corners[i][0], corners[i][1], 0}},
                             {"BoneWeights", {1, 0, 0, 0}},
                             {"BoneIndices", {bone, 0, 0, 0}},
                             {"Normal", {0, 0, -1}},
                             {"TextureCoordinates0", {i < 2 ? 0.0 : 1.0, corners[i][2]}}});
  }
  mesh.indices = {0, 1, 2, 1, 3, 2};
}

// A bone position held for the whole motion.
inline gr2::Track HeldTrack(const char* bone, float x, float y, float z) {
  return {bone, gr2::Curve::Identity(), gr2::Curve::Constant({x, y, z}), gr2::Curve::Null()};
}

// Bone "root" moving along x at one unit a second, from 0 to 4 over a 4-second animation (played
// with a loop count: an endless control wraps the last knot round to the first control).
inline gr2::Animation SlideAnimation(const std::string& model) {
  gr2::TrackGroup group{model};
  group.tracks.push_back({"root", gr2::Curve::Identity(), gr2::Curve::Spline(1, {0, 4}, {0, 0, 0, 4, 0, 0}),
                          gr2::Curve::Null()});
  return {"slide", 4, 1.0f / 30, {group}};
}

// The scene model "scene" of the drawing tests: a two-bone skeleton ("root", and "arm" under it,
// both at the origin at rest); a rigid mesh "left" of 10 vertices from (-3, 0) to (-1, 1) on
// "root" in red; a rigid mesh "right" of 20 vertices from (1, 0) to (3, 1) on "arm" in green; a
// skinned quad "glass" (AddSkinnedQuad) bound to "root" and "arm" with the "Blend" material, whose
// two maps hold the half-transparent blue "glass_a.png" and the yellow "glass_b.png". Motion
// "idle" holds both bones at rest; motion "walk" moves "root" to (0, -1, 0) and "arm" to
// (0, 1.5, 0) under it, so "arm" ends at (0, 0.5, 0).
inline gr2::File SceneFile() {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  const int skinned = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  file.skeletons.push_back({"scene skeleton", {{"root"}, {"arm", 0}}});
  const int red = AddTexturedMaterial(file, "red", "red.png");
  const int green = AddTexturedMaterial(file, "green", "green.png");
  const int glassA = AddTexturedMaterial(file, "glass front", "glass_a.png");
  const int glassB = AddTexturedMaterial(file, "glass back", "glass_b.png");
  file.materials.push_back({"Blend glass", std::nullopt, {{"Layer 1", glassA}, {"Layer 2", glassB}}});
  const int glass = static_cast<int>(file.materials.size()) - 1;

  gr2::Mesh left{"left", rigid};
  AddStrip(left, -3, 0, -1, 1, 5);
  left.groups = {{0, 0, 8}};
  left.materials = {red};
  left.bones = {{"root"}};
  gr2::Mesh right{"right", rigid};
  AddStrip(right, 1, 0, 3, 1, 10);
  right.groups = {{0, 0, 18}};
  right.materials = {green};
  right.bones = {{"arm"}};
  gr2::Mesh quad{"glass", skinned};
  AddSkinnedQuad(quad);
  quad.groups = {{0, 0, 2}};
  quad.materials = {glass};
  quad.bones = {{"root"}, {"arm"}};
  file.meshes = {left, right, quad};
  file.models.push_back({"scene", 0, {0, 1, 2}});

  gr2::TrackGroup idle{"scene"};
  idle.tracks = {HeldTrack("root", 0, 0, 0), HeldTrack("arm", 0, 0, 0)};
  gr2::TrackGroup walk{"scene"};
  walk.tracks = {HeldTrack("root", 0, -1, 0), HeldTrack("arm", 0, 1.5f, 0)};
  file.animations.push_back({"idle", 1, 1.0f / 30, {idle}});
  file.animations.push_back({"walk", 1, 1.0f / 30, {walk}});
  return file;
}

}  // namespace nerim::test::models
