// The model runtime against plain code doing the same work in the same run:
// - skinning 100,000 vertices of the 40-byte layout vs a hand-written loop over the same records
//   and matrices (goal: vs_hand <= 1.2), the general path's cost per vertex beside;
// - sampling 30 instances of a 60-bone skeleton with two blended controls each into world and
//   skinning matrices vs a plain loop over the same pre-decoded curves (goal: vs_plain <= 1.5),
//   a first binding against a cached one beside;
// - reading a writer-made 4 MiB file (with its check) vs copying its sections into aligned blocks
//   (goal: vs_memcpy <= 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "GrannyAnimation.h"
#include "GrannyFile.h"
#include "GrannyPose.h"
#include "GrannyRuntime.h"
#include "granny.h"
#include "support/FramePairs.h"
#include "writers/GrannyFileWriter.h"

namespace nerim::bench {
namespace {

namespace gr2 = nerim::test::gr2;
using Clock = std::chrono::steady_clock;

// ---- Skinning ----

constexpr int kVertices = 100000;
// The skinning matrices, the remap, the generated skeleton and the plain sampler are sized by this
// one count. SourceVertex stores a bone index in one byte, so the count must stay at or below 256.
constexpr int kBones = 60;

struct SourceVertex {
  float position[3];
  uint8_t weights[4];
  uint8_t indices[4];
  float normal[3];
  float uv[2];
};
// 12 + 4 + 4 + 12 + 8 bytes leave no padding. The fast layout describes these records member by
// member, and the general path copies them as 40 raw bytes, so a new or reordered field has to
// change both.
static_assert(sizeof(SourceVertex) == 40);

// Eight floats without padding, so comparing two arrays of these with memcmp looks at values and
// never at stray filler bytes.
struct DestinationVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

granny_data_type_definition Member(int32_t type, const char* name, int32_t width) {
  return {type, name, nullptr, width, {}};
}

// The hand-written loop: four byte weights, each a matrix through the remap.
void HandSkin(const SourceVertex* from, DestinationVertex* to, int count, const float* matrices,
              const int32_t* remap) {
  for (int v = 0; v < count; ++v) {
    const SourceVertex& s = from[v];
    // Position and normal start at zero because the loop below accumulates weighted contributions
    // into them; the texture coordinates are not skinned and go straight through.
    DestinationVertex d = {{0, 0, 0}, {0, 0, 0}, {s.uv[0], s.uv[1]}};
    for (int k = 0; k < 4; ++k) {
      if (!s.weights[k]) continue;
      // Byte weights are fractions of 255: the pair 100 and 155 gives about 0.392 and 0.608, which
      // add up to 1.
      const float w = s.weights[k] / 255.0f;
      // The vertex's index is local to the mesh, and the remap turns it into a position in the
      // matrix array. With the remap built below, index 2 becomes bone 14, whose matrix starts at
      // float 224.
      const float* m = matrices + 16 * remap[s.indices[k]];
      for (int j = 0; j < 3; ++j) {
        // Row vector times matrix: elements 12 to 14 are the translation, added to the position
        // but left out of the normal, which is a direction. The blended normal is not brought back
        // to unit length.
        d.position[j] +=
            w * (s.position[0] * m[j] + s.position[1] * m[4 + j] + s.position[2] * m[8 + j] + m[12 + j]);
        d.normal[j] += w * (s.normal[0] * m[j] + s.normal[1] * m[4 + j] + s.normal[2] * m[8 + j]);
      }
    }
    to[v] = d;
  }
}

// Runs the same random vertices through the runtime's fast path and HandSkin in timed pairs,
// checks that the outputs match byte for byte, then times the general path separately on a wider
// copy of the records.
void BM_DeformFastVsHandLoop(benchmark::State& state) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<SourceVertex> source(kVertices);
  for (SourceVertex& v : source) {
    for (float& p : v.position) p = unit(random);
    for (float& n : v.normal) n = unit(random);
    v.uv[0] = unit(random);
    v.uv[1] = unit(random);
    // The first two weights always add up to 255, so the influences sum to one; a draw of 0 or 255
    // leaves a single influence. The other two slots stay at zero, which HandSkin skips.
    const int first = static_cast<int>(random() % 256);
    v.weights[0] = static_cast<uint8_t>(first);
    v.weights[1] = static_cast<uint8_t>(255 - first);
    v.weights[2] = v.weights[3] = 0;
    for (uint8_t& i : v.indices) i = static_cast<uint8_t>(random() % kBones);
  }
  std::vector<float> matrices(16 * kBones);
  for (int b = 0; b < kBones; ++b) {
    float* m = &matrices[16 * b];
    // Twelve random values fill the three basis rows; the next line then clears their fourth
    // column and the last row becomes a small translation with 1 at the end, which makes the
    // matrix affine.
    for (int i = 0; i < 12; ++i) m[i] = unit(random);
    m[3] = m[7] = m[11] = 0;
    m[12] = unit(random);
    m[13] = unit(random);
    m[14] = unit(random);
    m[15] = 1;
  }
  std::vector<int32_t> remap(kBones);
  // 7 and 60 share no factor, so this is a permutation: bone 1 maps to 7 and bone 9 to 3. A remap
  // that differs from the identity makes a skipped or doubled lookup show up in the comparison.
  for (int b = 0; b < kBones; ++b) remap[b] = (b * 7) % kBones;

  granny_data_type_definition fastLayout[] = {
      Member(10, "Position", 3), Member(14, "BoneWeights", 4),         Member(12, "BoneIndices", 4),
      Member(10, "Normal", 3),   Member(10, "TextureCoordinates0", 2), Member(0, nullptr, 0)};
  granny_mesh_deformer* fast =
      GrannyNewMeshDeformer(fastLayout, GrannyPNT332VertexType, GrannyDeformPositionNormal);
  // Without this check a deformer that fell back to the general path would still run, and its time
  // would be reported as the fast one.
  if (!fast || !fast->fastLayout) {
    state.SkipWithError("the 40-byte layout did not take the fast path");
    return;
  }
  std::vector<DestinationVertex> ours(kVertices), hand(kVertices);
  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        GrannyDeformVertices(fast, remap.data(), matrices.data(), kVertices, source.data(), ours.data());
      },
      [&] { HandSkin(source.data(), hand.data(), kVertices, matrices.data(), remap.data()); });
  // The comparison is exact, so HandSkin's order of float operations matters: regrouping its sums
  // can change the last bit and fail the run. It must also stay ahead of the general path, which
  // writes into the same output array.
  if (std::memcmp(ours.data(), hand.data(), sizeof(DestinationVertex) * kVertices) != 0)
    state.SkipWithError("the two loops disagree");

  // The same records read through the general path (a layout it does not recognise as the fast one).
  granny_data_type_definition generalLayout[] = {
      Member(10, "Position", 3), Member(14, "BoneWeights", 4),         Member(12, "BoneIndices", 4),
      Member(10, "Normal", 3),   Member(10, "TextureCoordinates0", 2), Member(12, "Spare", 0),
      Member(0, nullptr, 0)};
  // Records lie 41 bytes apart here: the 40 bytes of a SourceVertex and one more for the spare
  // member, which stays zero.
  std::vector<uint8_t> generalSource(41 * static_cast<size_t>(kVertices));
  for (int v = 0; v < kVertices; ++v)
    std::memcpy(&generalSource[41 * static_cast<size_t>(v)], &source[v], 40);
  granny_mesh_deformer* general =
      GrannyNewMeshDeformer(generalLayout, GrannyPNT332VertexType, GrannyDeformPositionNormal);
  std::vector<double> generalTimes;
  // An odd number of runs gives a true middle value: after sorting, index 9 / 2 = 4 is the median,
  // which a single slow run cannot shift much.
  for (int run = 0; run < 9; ++run) {
    const auto t0 = Clock::now();
    GrannyDeformVertices(general, remap.data(), matrices.data(), kVertices, generalSource.data(),
                         ours.data());
    generalTimes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(generalTimes.begin(), generalTimes.end());
  GrannyFreeMeshDeformer(fast);
  GrannyFreeMeshDeformer(general);

  const double frames = double(state.iterations());
  state.counters["vs_hand"] = times.median;
  state.counters["vs_hand_total"] = times.Total();
  // The pair times are totals in seconds over all frames: 0.5 s over 1,000 frames is 0.5 ms a
  // frame, or 5 ns for each of 100,000 vertices. The general figure below is one run's time, so it
  // is not divided by the frames.
  state.counters["fast_ns_per_vertex"] = 1e9 * times.first / frames / kVertices;
  state.counters["hand_ns_per_vertex"] = 1e9 * times.second / frames / kVertices;
  state.counters["general_ns_per_vertex"] = 1e9 * generalTimes[generalTimes.size() / 2] / kVertices;
  state.SetLabel("goal: vs_hand <= 1.2");
}
BENCHMARK(BM_DeformFastVsHandLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- Files for sampling and reading ----

constexpr int kKnots = 24;

// Degree-2 curves over one second: positions wander, orientations turn about a bone's own axis.
gr2::Track BoneTrack(int bone, int animation, std::mt19937& random) {
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<float> knots(kKnots), positions, orientations;
  for (int k = 0; k < kKnots; ++k) {
    // Knots run evenly from 0 to exactly 1, matching the one-second duration given to the
    // animations in AnimatedFile.
    knots[k] = k / float(kKnots - 1);
    positions.insert(positions.end(),
                     {0.1f + 0.02f * unit(random), 0.02f * unit(random), 0.02f * unit(random)});
    // A unit quaternion holds the sine and cosine of half the turn. The small term per animation
    // shifts the motions apart, on top of their different random draws.
    const float angle = 0.3f * unit(random) + 0.01f * animation, half = angle / 2;
    const float axis[3] = {bone % 3 == 0 ? 1.0f : 0.0f, bone % 3 == 1 ? 1.0f : 0.0f,
                           bone % 3 == 2 ? 1.0f : 0.0f};
    orientations.insert(orientations.end(), {axis[0] * std::sin(half), axis[1] * std::sin(half),
                                             axis[2] * std::sin(half), std::cos(half)});
  }
  // Orientation comes before position in this list. The track's name is spelled like the bone
  // names in the skeleton and the meshes, so the three places must change together.
  return {"bone " + std::to_string(bone), gr2::Curve::Spline(2, knots, orientations),
          gr2::Curve::Spline(2, knots, positions), gr2::Curve::Null()};
}

// Builds a file in memory with one shared skeleton, one skinned mesh per model, and animations
// that hold a track for every bone. The sampling benchmark asks for no vertices, the reading
// benchmark for many. The fixed seed makes repeated builds draw the same curves.
gr2::File AnimatedFile(int models, int verticesPerModel, int animations) {
  std::mt19937 random(11);
  gr2::File file;
  const int layout = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  gr2::Skeleton skeleton{"skeleton"};
  for (int b = 0; b < kBones; ++b) {
    // The bones form a binary tree: bone 5 hangs under bone 2, and bone 0 is the root. A parent
    // always has a lower index than its child, which PlainSample needs.
    gr2::Bone bone{"bone " + std::to_string(b), b == 0 ? -1 : (b - 1) / 2};
    bone.local.flags = 3;
    bone.local.position = {0.1f, 0, 0};
    skeleton.bones.push_back(bone);
  }
  file.skeletons.push_back(skeleton);
  for (int m = 0; m < models; ++m) {
    gr2::Mesh mesh{"skin", layout};
    for (int b = 0; b < kBones; ++b) mesh.bones.push_back({"bone " + std::to_string(b)});
    for (int v = 0; v < verticesPerModel; ++v)
      mesh.vertices.push_back({{"Position", {v * 0.001, 0, 0}},
                               {"BoneWeights", {0.5, 0.5, 0, 0}},
                               {"BoneIndices", {double(v % kBones), double((v + 1) % kBones), 0, 0}},
                               {"Normal", {0, 0, 1}},
                               {"TextureCoordinates0", {0, 0}}});
    // Integer division drops an incomplete triangle: 20,000 vertices give 19,998 indices, and no
    // vertices give none.
    mesh.indices.resize(3 * (verticesPerModel / 3));
    for (size_t i = 0; i < mesh.indices.size(); ++i) mesh.indices[i] = static_cast<uint32_t>(i);
    file.meshes.push_back(mesh);
    file.models.push_back({"model", 0, {m}});
  }
  for (int a = 0; a < animations; ++a) {
    // The group carries the same name as the models. Its tracks are added in bone order, and the
    // plain sampler later reads track b for bone b.
    gr2::TrackGroup group{"model"};
    for (int b = 0; b < kBones; ++b) group.tracks.push_back(BoneTrack(b, a, random));
    file.animations.push_back({"motion " + std::to_string(a), 1, 1.0f / 30, {group}});
  }
  return file;
}

// ---- Sampling ----

constexpr int kInstances = 30;

// The plain loop's own copy of what it needs, decoded once: per bone and motion, the two curves.
struct PlainCurve {
  // Both pointers lead into the loaded file's memory and are not owned here, so the file must
  // outlive the curves.
  const float* knots;
  const float* controls;
  int count, degree;
};

// Index 0 or 1 in the curve arrays is the motion, in the same order as the times and weights
// handed to PlainSample.
struct PlainBone {
  int parent;
  float inverseWorld[16];
  float restOrientation[4];
  PlainCurve position[2], orientation[2];
};

// De Boor on a degree-2 (or lower) curve, its local knots clamped to the curve's ends.
void PlainEvaluate(const PlainCurve& c, int D, float t, float* out) {
  // Binary search for the first knot greater than t; it ends at the count when there is none. With
  // 24 even knots, t = 0.5 lies between 11/23 and 12/23, so the search ends at 12.
  int low = 0, high = c.count;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (c.knots[middle] > t)
      high = middle;
    else
      low = middle + 1;
  }
  // At or past the last knot the search returns the count, and this pulls it back to the last
  // valid index.
  const int u = std::min(low, c.count - 1), d = c.degree;
  // Four knots and three controls are what degree 2 needs; a higher degree would overrun both
  // arrays.
  float K[4], P[3][4];
  for (int m = 0; m < 2 * d; ++m) {
    // Takes the knots from u - d to u + d - 1, repeating the end knots where that range leaves the
    // curve. For u = 12 and degree 2 these are knots 10 to 13, with controls 10 to 12.
    const int j = std::clamp(u - d + m, 0, c.count - 1);
    K[m] = c.knots[j];
    if (m <= d) std::memcpy(P[m], c.controls + j * D, D * sizeof(float));
  }
  if (D == 4) {
    for (int m = 1; m <= d; ++m) {
      // A quaternion and its negative are the same rotation, but mixing opposite signs would cut
      // through the middle. Going upwards compares each control with a neighbour whose sign is
      // already settled.
      const float dot =
          P[m][0] * P[m - 1][0] + P[m][1] * P[m - 1][1] + P[m][2] * P[m - 1][2] + P[m][3] * P[m - 1][3];
      if (dot < 0)
        for (int k = 0; k < 4; ++k) P[m][k] = -P[m][k];
    }
  }
  for (int r = 1; r <= d; ++r)
    for (int l = d; l >= r; --l) {
      // Within a round l runs downwards, so P[l - 1] still holds the previous round's value. At t
      // = 0.5 on the even knots the factors are 0.25, 0.75 and 0.5, giving 0.125, 0.75 and 0.125
      // of the three controls. Coinciding knots make the width zero; the factor 0 then avoids a
      // division by zero.
      const float den = K[l + d - r] - K[l - 1];
      const float a = den != 0 ? (t - K[l - 1]) / den : 0;
      for (int k = 0; k < D; ++k) P[l][k] = (1 - a) * P[l - 1][k] + a * P[l][k];
    }
  std::memcpy(out, P[d], D * sizeof(float));
}

void PlainMultiply(float* out, const float* a, const float* b) {
  // The product is built in a local array, so the output may be the same memory as either input.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] =
          a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
  std::memcpy(out, r, sizeof r);
}

// Two motions blended by weight into each bone, normalised, made into world and skinning matrices.
void PlainSample(const std::vector<PlainBone>& bones, const float times[2], const float weights[2],
                 float* world, float* composite) {
  // Bones must be stored parents first: a child multiplies by its parent's world matrix, which has
  // to be finished in this same pass.
  for (size_t b = 0; b < bones.size(); ++b) {
    const PlainBone& bone = bones[b];
    float position[3] = {0, 0, 0}, orientation[4] = {0, 0, 0, 0}, total = 0;
    for (int m = 0; m < 2; ++m) {
      float p[3], q[4];
      PlainEvaluate(bone.position[m], 3, times[m], p);
      PlainEvaluate(bone.orientation[m], 4, times[m], q);
      // Motions whose quaternion points away from the rest orientation are added with a negated
      // weight, so that equal rotations of opposite sign reinforce each other instead of
      // cancelling. Positions and the total keep the plain weight.
      const float dot = q[0] * bone.restOrientation[0] + q[1] * bone.restOrientation[1] +
                        q[2] * bone.restOrientation[2] + q[3] * bone.restOrientation[3];
      const float w = dot < 0 ? -weights[m] : weights[m];
      for (int k = 0; k < 3; ++k) position[k] += weights[m] * p[k];
      for (int k = 0; k < 4; ++k) orientation[k] += w * q[k];
      total += weights[m];
    }
    // Dividing by the length makes the blend a unit quaternion, and positions are divided by the
    // total weight below, so weights need not add up to 1 but must not add up to 0.
    const float length = std::sqrt(orientation[0] * orientation[0] + orientation[1] * orientation[1] +
                                   orientation[2] * orientation[2] + orientation[3] * orientation[3]);
    const float x = orientation[0] / length, y = orientation[1] / length, z = orientation[2] / length,
                w = orientation[3] / length;
    const float local[16] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
                             2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
                             2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
                             position[0] / total,     position[1] / total,     position[2] / total,     1};
    float* out = world + 16 * b;
    if (bone.parent >= 0)
      PlainMultiply(out, local, world + 16 * bone.parent);
    else
      std::memcpy(out, local, sizeof local);
    // The inverse rest matrix comes first, taking a vertex from the rest pose into the bone's
    // space, and the world matrix then places it in the current pose. A bone at rest gives the
    // identity.
    PlainMultiply(composite + 16 * b, bone.inverseWorld, out);
  }
}

// Plays two blended motions on 30 instances and times the runtime's sampling against PlainSample
// on the same curves and clock. Afterwards it compares one pose from both sides and times bindings
// with and without the cache.
void BM_SampleVsPlainLoop(benchmark::State& state) {
  const std::vector<uint8_t> image = gr2::WriteFile(AnimatedFile(1, 0, 2));
  granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), image.data());
  if (!file) {
    state.SkipWithError("the file did not load");
    return;
  }
  const granny_file_info* info = GrannyGetFileInfo(file);
  const granny_model* model = info->Models[0];
  const granny_skeleton* skeleton = model->Skeleton;

  struct Instance {
    granny_model_instance* instance;
    granny_local_pose* local;
    granny_world_pose* world;
    // Shifts the instance's clock so that the instances sample different moments: the last one
    // runs 29 * 0.013 = 0.377 s ahead.
    float phase;
  };
  std::vector<Instance> instances;
  for (int i = 0; i < kInstances; ++i) {
    Instance in = {GrannyInstantiateModel(model), GrannyNewLocalPose(kBones), GrannyNewWorldPose(kBones),
                   i * 0.013f};
    for (int a = 0; a < 2; ++a) {
      granny_control* control = GrannyPlayControlledAnimation(0, info->Animations[a], in.instance);
      // A loop count of 0 lets the one-second motions repeat without end, which the plain side
      // matches with fmod.
      GrannySetControlLoopCount(control, 0);
      // The same 0.7 and 0.3 are written out again in the plain loop and in the final comparison;
      // changing one place alone makes the two sides disagree.
      control->weight = a == 0 ? 0.7f : 0.3f;
    }
    instances.push_back(in);
  }

  // The plain loop's decoded curves: the same knots and controls, read once.
  std::vector<PlainBone> bones(kBones);
  for (int b = 0; b < kBones; ++b) {
    const granny_bone& source = skeleton->Bones[b];
    bones[b].parent = source.ParentIndex;
    std::memcpy(bones[b].inverseWorld, source.InverseWorld4x4, 64);
    std::memcpy(bones[b].restOrientation, source.LocalTransform.Orientation, 16);
    for (int a = 0; a < 2; ++a) {
      const granny_transform_track& track = info->Animations[a]->TrackGroups[0]->TransformTracks[b];
      for (int which = 0; which < 2; ++which) {
        const granny_curve2 curve = which == 0 ? track.PositionCurve : track.OrientationCurve;
        // The cast is right only for curves stored as plain float knots and controls. If
        // AnimatedFile produced another curve format, this would misread its data.
        const auto* data = static_cast<const granny_curve_data_knots_controls*>(curve.CurveData);
        PlainCurve& plain = which == 0 ? bones[b].position[a] : bones[b].orientation[a];
        plain = {data->Knots, data->Controls, data->KnotCount, data->Header.Degree};
      }
    }
  }
  std::vector<float> plainWorld(16 * kBones), plainComposite(16 * kBones);

  float clock = 0;
  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        // The clock moves in the runtime's half alone, and the plain half reads the value it
        // finds, so the runtime's half has to run first in a pair for both to sample the same
        // time.
        clock += 1.0f / 60;
        for (Instance& in : instances) {
          GrannySetModelClock(in.instance, clock + in.phase);
          GrannySampleModelAnimationsAccelerated(in.instance, kBones, nullptr, in.local, in.world);
        }
      },
      [&] {
        for (Instance& in : instances) {
          const float t = std::fmod(clock + in.phase, 1.0f);
          const float motionTimes[2] = {t, t}, weights[2] = {0.7f, 0.3f};
          PlainSample(bones, motionTimes, weights, plainWorld.data(), plainComposite.data());
        }
      });
  // Both sides agree halfway through a loop (near its ends the runtime borrows knots from the
  // neighbouring loops, which the plain loop does not).
  Instance& last = instances.back();
  // Rounding up and adding a half lands in the middle of a loop without turning the clock back:
  // 7.31 becomes 8.5, which is 0.5 within the motion, the time given to PlainSample below.
  GrannySetModelClock(last.instance, std::ceil(clock + last.phase) + 0.5f);
  GrannySampleModelAnimationsAccelerated(last.instance, kBones, nullptr, last.local, last.world);
  const float half[2] = {0.5f, 0.5f}, weights[2] = {0.7f, 0.3f};
  PlainSample(bones, half, weights, plainWorld.data(), plainComposite.data());
  float worst = 0;
  for (int i = 0; i < 16 * kBones; ++i)
    worst =
        std::max(worst, std::fabs(plainComposite[i] - GrannyGetWorldPoseComposite4x4Array(last.world)[i]));
  // A tolerance rather than an exact match, unlike the skinning check, because the two samplers
  // need not do their float arithmetic in the same order.
  if (worst > 1e-3f) state.SkipWithError("the two loops disagree");

  // A first binding (built from the curves) against a cached one (a lookup).
  std::vector<double> first, cached;
  for (int run = 0; run < 21; ++run) {
    // Reports the track group's memory as freed so that the next play has to build its binding
    // again. The group itself stays loaded, and the second play in this round finds the binding
    // just built.
    ZibarGranny::OnMemoryRangeFreed(info->Animations[0]->TrackGroups[0], sizeof(granny_track_group));
    auto t0 = Clock::now();
    granny_control* fresh = GrannyPlayControlledAnimation(0, info->Animations[0], instances[0].instance);
    auto t1 = Clock::now();
    // Releasing the control falls between the two timed spans, so neither figure includes it.
    GrannyFreeControl(fresh);
    auto t2 = Clock::now();
    granny_control* again = GrannyPlayControlledAnimation(0, info->Animations[0], instances[0].instance);
    auto t3 = Clock::now();
    GrannyFreeControl(again);
    first.push_back(std::chrono::duration<double>(t1 - t0).count());
    cached.push_back(std::chrono::duration<double>(t3 - t2).count());
  }
  std::sort(first.begin(), first.end());
  std::sort(cached.begin(), cached.end());

  // Instances and poses go before the file, since the instances were made from a model inside it.
  // The plain curves also point into the file and must not be used after it is freed.
  for (Instance& in : instances) {
    GrannyFreeModelInstance(in.instance);
    GrannyFreeLocalPose(in.local);
    GrannyFreeWorldPose(in.world);
  }
  GrannyFreeFile(file);

  const double frames = double(state.iterations());
  state.counters["vs_plain"] = times.median;
  state.counters["vs_plain_total"] = times.Total();
  state.counters["runtime_us_per_frame"] = 1e6 * times.first / frames;
  state.counters["plain_us_per_frame"] = 1e6 * times.second / frames;
  state.counters["first_binding_us"] = 1e6 * first[first.size() / 2];
  state.counters["cached_binding_us"] = 1e6 * cached[cached.size() / 2];
  state.SetLabel("goal: vs_plain <= 1.5");
}
BENCHMARK(BM_SampleVsPlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- Reading ----

void BM_ReadVsMemcpy(benchmark::State& state) {
  // Times a full read and release of the file against allocating, copying and freeing its
  // non-empty sections, which is the least work a reader that copies its input could do.
  const std::vector<uint8_t> image = gr2::WriteFile(AnimatedFile(3, 20000, 30));
  granny_file* probe = GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), image.data());
  if (!probe) {
    state.SkipWithError("the file did not load");
    return;
  }
  // The sections as the reader finds them in the image.
  struct Section {
    uint32_t offset, size, alignment;
  };
  std::vector<Section> sections;
  const uint32_t count = nerim::test::GetU32(image, 48);
  for (uint32_t i = 0; i < count; ++i) {
    // The table's offset, held at byte 44, counts from byte 32, and entries are 44 bytes long:
    // with an offset of 56, entry 1 starts at 32 + 56 + 44 = 132.
    const size_t entry = 32 + nerim::test::GetU32(image, 44) + i * 44;
    const uint32_t size = nerim::test::GetU32(image, entry + 12);
    // Empty sections are left out, so the copying side neither allocates nor copies for them.
    // Blocks are aligned to a fixed 16 bytes rather than to a value read from the entry.
    if (size) sections.push_back({nerim::test::GetU32(image, entry + 4), size, 16});
  }
  GrannyFreeFile(probe);

  const FramePairTimes times = TimeFramePairs(
      state,
      [&] {
        granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), image.data());
        benchmark::DoNotOptimize(file);
        // Releasing is timed on both sides, as the copying half also frees its blocks within its
        // own span.
        GrannyFreeFile(file);
      },
      [&] {
        // A fixed array keeps the baseline free of an extra allocation; the section count must not
        // exceed its size.
        void* blocks[ZibarGranny::kMaxSections];
        for (size_t i = 0; i < sections.size(); ++i) {
          blocks[i] = ZibarGranny::AlignedAlloc(sections[i].size, sections[i].alignment);
          std::memcpy(blocks[i], image.data() + sections[i].offset, sections[i].size);
        }
        benchmark::DoNotOptimize(blocks);
        for (size_t i = 0; i < sections.size(); ++i) ZibarGranny::AlignedFree(blocks[i]);
      });
  const double frames = double(state.iterations());
  state.counters["vs_memcpy"] = times.median;
  state.counters["vs_memcpy_total"] = times.Total();
  state.counters["read_us"] = 1e6 * times.first / frames;
  state.counters["memcpy_us"] = 1e6 * times.second / frames;
  state.counters["file_mib"] = image.size() / (1024.0 * 1024.0);
  state.SetLabel("goal: vs_memcpy <= 1.5");
}
BENCHMARK(BM_ReadVsMemcpy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
