// Shared by the model runtime's tests: the runtime's messages recorded, files read from writer-made
// images, and small vector helpers for hand-worked expectations.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "granny.h"
#include "writers/GrannyFileWriter.h"

namespace nerim::test::granny {

struct LogLine {
  int type;
  int origin;
  std::string text;
};

// Records the runtime's messages while it lives (any thread).
class LogRecorder {
 public:
  LogRecorder() {
    const granny_log_callback callback = {&Record, this};
    GrannySetLogCallback(&callback);
  }
  ~LogRecorder() { GrannySetLogCallback(nullptr); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  std::vector<LogLine> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const LogLine& line : Lines()) texts.push_back(line.text);
    return texts;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  static void Record(granny_log_message_type type, granny_log_message_origin origin, const char*, int32_t,
                     const char* text, void* user) {
    LogRecorder* self = static_cast<LogRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_lines.push_back({type, origin, text});
  }

  std::mutex m_mutex;
  std::vector<LogLine> m_lines;
};

struct FileDeleter {
  void operator()(granny_file* file) const { GrannyFreeFile(file); }
};
using FilePtr = std::unique_ptr<granny_file, FileDeleter>;

// Reads a copy of the image held in a block of exactly its size, so that a read past it is caught.
inline FilePtr Read(const std::vector<uint8_t>& image) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[image.size()]);
  if (!image.empty()) std::memcpy(copy.get(), image.data(), image.size());
  return FilePtr(GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), copy.get()));
}

using Vec3 = std::array<float, 3>;

// A point (row vector, w = 1) times a 4x4 matrix.
inline Vec3 TransformPoint(const Vec3& p, const float* m) {
  Vec3 out;
  for (int j = 0; j < 3; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
  return out;
}

inline void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

// The quaternion (x, y, z, w) of a turn about z.
inline std::array<float, 4> TurnAboutZ(float radians) {
  return {0, 0, std::sin(radians / 2), std::cos(radians / 2)};
}

constexpr float kQuarterTurn = 1.5707963267948966f;

// A small sound file with a bit of everything: a two-bone skeleton ("root", and "arm" one unit
// along x), a skinned mesh "body" in the deformer's 40-byte layout bound to both bones and a rigid
// mesh "sword" in the engine's 32-byte layout bound to "arm"; materials with a map, textures and
// extended data; an animation "walk" whose track group "hero" uses curves of formats 0 to 5 and a
// periodic loop, and a track that no bone takes.
inline gr2::File HeroFile() {
  using gr2::Curve;
  gr2::File file;
  const int skinned = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  const int extended = gr2::AddLayout(file, {{{19, "Two-sided"}}});
  gr2::Bone arm{"arm", 0};
  arm.local.position = {1, 0, 0};
  arm.inverseWorld[12] = -1;
  file.skeletons.push_back({"hero skeleton", {{"root"}, arm}});
  file.materials.push_back({"skin", "skin.dds", {{"Diffuse Color", 1}}, extended, {{"Two-sided", {1}}}});
  file.materials.push_back({"skin map", "skin_diffuse.dds"});
  gr2::Mesh body{"body", skinned};
  for (int v = 0; v < 3; ++v)
    body.vertices.push_back({{"Position", {double(v), 0, 0}},
                             {"BoneWeights", {1, 0, 0, 0}},
                             {"BoneIndices", {double(v % 2), 0, 0, 0}},
                             {"Normal", {0, 0, 1}},
                             {"TextureCoordinates0", {0.5, double(v)}}});
  body.indices = {0, 1, 2};
  body.groups = {{0, 0, 1}};
  body.materials = {0};
  body.bones = {{"root"}, {"arm"}};
  file.meshes.push_back(body);
  gr2::Mesh sword{"sword", rigid};
  for (int v = 0; v < 3; ++v)
    sword.vertices.push_back({{"Position", {0, double(v), 0}}, {"Normal", {1, 0, 0}}, {"TextureCoordinates0", {0, 1}}});
  sword.indices = {2, 1, 0};
  sword.indices16 = false;
  sword.groups = {{0, 0, 1}};
  sword.materials = {1};
  sword.bones = {{"arm"}};
  file.meshes.push_back(sword);
  file.models.push_back({"hero", 0, {0, 1}});
  gr2::TrackGroup group{"hero"};
  group.flags = 1;
  group.loop = gr2::PeriodicLoop{2, kQuarterTurn, 3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  group.tracks.push_back({"root", Curve{5, 0, {}, {0, 0, 0, 1}}, Curve::Keyframes({0, 0, 0, 1, 0, 0}),
                          Curve::Identity()});
  group.tracks.push_back({"arm", Curve::Identity(), Curve::Spline(1, {0, 1}, {1, 0, 0, 2, 0, 0}),
                          Curve::Constant({1, 0, 0, 0, 1, 0, 0, 0, 1})});
  // A track no bone takes: read and checked, never bound.
  group.tracks.push_back({"tip", Curve::Spline(2, {0, 0.5f, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}),
                          Curve{4, 0, {}, {1, 2, 3}}, Curve::Null()});
  file.animations.push_back({"walk", 1, 0.1f, {group}});
  return file;
}

}  // namespace nerim::test::granny
