// Animation against numbers worked out by hand: curve formats and their evaluation, controls
// and their loops, ease curves, blending, root motion, and the binding cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "GrannyAnimation.h"
#include "GrannyCurve.h"
#include "GrannyPose.h"
#include "GrannyTestSupport.h"

namespace nerim::test::granny {
namespace {

using ZibarGranny::EvaluateCurve;
using ZibarGranny::MakeCurve;
using ZibarGranny::SCurve;

// No curve here holds -1, so a result of -1 would show that the identity was copied out instead of
// a value from the curve.
const float kNoIdentity[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

// Gives the first component only; the test curves keep the others at zero. The buffer has nine
// floats, the largest dimension used here. The duration matters when knots are borrowed across the
// loop's ends, and the step when keyframes are picked.
float EvaluateX(const SCurve& curve, float t, bool wrapBefore = false, bool wrapAfter = false,
                float duration = 3, float step = 0.1f) {
  float out[9];
  EvaluateCurve(curve, curve.dimension, wrapBefore, wrapAfter, duration, step, t, kNoIdentity, out);
  return out[0];
}

TEST(GrannyCurveTest, DegreeTwoSplineByDeBoorsSteps) {
  const float knots[4] = {0, 1, 2, 3};
  const float controls[12] = {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0};
  // Controls lie three floats apart, so this curve runs through x = 0, 10, 20, 30.
  const SCurve spline = {knots, controls, 4, ZibarGranny::CURVE_BSPLINE, 2, 3};
  // At 1.5 the controls 0, 10 and 20 count. The first step gives 7.5 (three quarters from 0 to 10,
  // over knots 0 to 2) and 12.5 (a quarter from 10 to 20, over knots 1 to 3). Half way between
  // them is 10.
  EXPECT_FLOAT_EQ(EvaluateX(spline, 1.5f), 10);
  // Exactly on a knot the result is the middle of the two neighbouring controls, 10 and 20,
  // whichever of the two spans is taken.
  EXPECT_FLOAT_EQ(EvaluateX(spline, 2.0f), 15);
  // Before the first knot without wrapping, every leading point is control 0.
  EXPECT_FLOAT_EQ(EvaluateX(spline, -0.5f), 0);
}

// A closed loop 0 -> 10 -> 20 -> back to 0 over 3 s: wrapping before borrows the previous loop's
// third knot (at -1) and its control (20).
TEST(GrannyCurveTest, WrappingBorrowsKnotsFromTheNeighbouringLoop) {
  const float knots[4] = {0, 1, 2, 3};
  const float controls[12] = {0, 0, 0, 10, 0, 0, 20, 0, 0, 0, 0, 0};
  const SCurve loop = {knots, controls, 4, ZibarGranny::CURVE_BSPLINE, 2, 3};
  // Without wrapping the missing leading control is control 0 again. The first steps give 0 and
  // 2.5 (a quarter from 0 to 10), and half way between them is 1.25.
  EXPECT_FLOAT_EQ(EvaluateX(loop, 0.5f, false, false), 1.25f);
  // With the borrowed control the first step runs from 20 to 0 over knots -1 to 1 and is three
  // quarters through, at 5. The other stays 2.5, and the middle is 3.75.
  EXPECT_FLOAT_EQ(EvaluateX(loop, 0.5f, true, false), 3.75f);
  // Degree 0 with wrapping after steps from the last knot back to the first control.
  const float steps[9] = {5, 0, 0, 6, 0, 0, 7, 0, 0};
  // The count of 3 leaves the fourth knot unused, so the last knot is at 2 and a time of 2.5 lies
  // behind it.
  const SCurve stairs = {knots, steps, 3, ZibarGranny::CURVE_BSPLINE, 0, 3};
  // Degree 0 takes the control of the next knot after the time, here the knot at 1, and not the
  // one already passed.
  EXPECT_FLOAT_EQ(EvaluateX(stairs, 0.5f), 6);
  EXPECT_FLOAT_EQ(EvaluateX(stairs, 2.5f, false, false), 7);
  EXPECT_FLOAT_EQ(EvaluateX(stairs, 2.5f, false, true), 5);
}

TEST(GrannyCurveTest, KeyframesAreChosenByTimeStepWithAThousandthOfSlack) {
  std::vector<float> keys(901 * 3);
  // The x of each key is its own index, so the value that comes out names the key chosen.
  for (int k = 0; k <= 900; ++k) keys[k * 3] = static_cast<float>(k);
  const SCurve twenty = {nullptr, keys.data(), 20, ZibarGranny::CURVE_KEYFRAMES, 0, 3};
  // The key is the time divided by the step, rounded down after a thousandth is added, and held
  // within the curve. A time just below 1.0 still gives key 10, while 0.95 gives 9 and not the
  // nearest. Times outside the curve take the first or last key, and a step that is zero, negative
  // or not a number gives key 0.
  struct Case {
    float t, step;
    float key;
  } cases[] = {
      {1.0f, 0.1f, 10},
      {std::nextafter(1.0f, 0.0f), 0.1f, 10},
      {0.7f, 0.1f, 7},
      {0.95f, 0.1f, 9},
      {5.0f, 0.1f, 19},
      {-1.0f, 0.1f, 0},
      {1.0f, 0.0f, 0},
      {1.0f, -0.1f, 0},
      {1.0f, std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0.1f, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.t << " step " << c.step);
    // Exact equality is meant: a key is copied, never mixed with its neighbour.
    EXPECT_EQ(EvaluateX(twenty, c.t, false, false, 2, c.step), c.key);
  }
  const SCurve ten = {nullptr, keys.data(), 10, ZibarGranny::CURVE_KEYFRAMES, 0, 3};
  // The limit is the curve's own count: with ten keys the last is 9, although the array behind it
  // goes on.
  EXPECT_EQ(EvaluateX(ten, 5.0f, false, false, 1, 0.1f), 9);

  const float step = 1.0f / 30;
  const SCurve frames = {nullptr, keys.data(), 901, ZibarGranny::CURVE_KEYFRAMES, 0, 3};
  // Thirty seconds of frames at a step that has no exact float. A product a little below its frame
  // must still find that frame, which is what the slack is for. ASSERT stops at the first wrong
  // frame instead of reporting up to 901.
  for (int k = 0; k <= 900; ++k) ASSERT_EQ(EvaluateX(frames, k * step, false, false, 30, step), k) << k;
}

// Owns a raw curve record and a reference that points into those bytes. A copy would have its own
// bytes but still point at the original's, so the objects are built in place and not copied.
struct CurveData {
  std::vector<uint8_t> bytes;
  granny_curve2 reference{};
  explicit CurveData(std::vector<uint8_t> data) : bytes(std::move(data)) {
    void* pointer = bytes.data();
    // The pointer's bytes are copied into the field, which works whatever type the field is
    // declared with.
    std::memcpy(&reference.CurveData, &pointer, sizeof pointer);
  }
};

// Works for plain records only, since the bytes are copied as they are. Pointers inside the record
// are copied too, so the arrays they name must outlive the result.
template <typename T>
CurveData Data(const T& record) {
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return CurveData(bytes);
}

TEST(GrannyCurveTest, CurveFormatsDecodeOrAreRefused) {
  float floats[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  float knots[2] = {0, 1};
  // The first number of each header is the format and the second the degree. Seven floats make two
  // keys of three; the one left over is ignored.
  granny_curve_data_keyframes keyframes{{0, 0}, {}, 7, floats};
  granny_curve_data_knots_controls spline{{1, 3}, {}, 2, knots, 6, floats};
  granny_curve_data_knots_controls oneKnot{{1, 3}, {}, 1, knots, 3, floats};
  granny_curve_data_knots_controls noKnots{{1, 3}, {}, 0, nullptr, 0, nullptr};
  granny_curve_data_knots_controls degree8{{1, 8}, {}, 2, knots, 6, floats};
  // Two knots of dimension 3 need six floats, so five are refused.
  granny_curve_data_knots_controls wrongCount{{1, 1}, {}, 2, knots, 5, floats};
  // Here the counts do agree, since -6 is -2 x 3. Only a check of the sign can refuse this record.
  granny_curve_data_knots_controls negative{{1, 1}, {}, -2, knots, -6, floats};
  granny_curve_data_constant constant{{3, 0}, {}, 4, floats};
  granny_curve_data_constant tooFew{{3, 0}, {}, 2, floats};
  granny_curve_data_constant3 three{{4, 0}, {}, {1, 2, 3}};
  granny_curve_data_constant4 four{{5, 0}, {}, {1, 2, 3, 4}};
  granny_curve_data_header identity{2, 0}, unknown{6, 0};
  // One record can be good for one dimension and bad for another: three floats serve a position
  // but not an orientation. A refused curve has the same kind and count as an identity, so only
  // the return value and the log tell the two apart.
  struct Case {
    const char* name;
    CurveData data;
    int dimension;
    bool supported;
    int kind, count;
  } cases[] = {
      {"keyframes", Data(keyframes), 3, true, ZibarGranny::CURVE_KEYFRAMES, 2},
      {"spline", Data(spline), 3, true, ZibarGranny::CURVE_BSPLINE, 2},
      {"one knot", Data(oneKnot), 3, true, ZibarGranny::CURVE_CONSTANT, 1},
      {"no knots", Data(noKnots), 3, true, ZibarGranny::CURVE_IDENTITY, 0},
      {"degree 8", Data(degree8), 3, false, ZibarGranny::CURVE_IDENTITY, 0},
      {"controls not knots x 3", Data(wrongCount), 3, false, ZibarGranny::CURVE_IDENTITY, 0},
      {"negative knots", Data(negative), 3, false, ZibarGranny::CURVE_IDENTITY, 0},
      {"identity", Data(identity), 4, true, ZibarGranny::CURVE_IDENTITY, 0},
      {"constant", Data(constant), 4, true, ZibarGranny::CURVE_CONSTANT, 1},
      {"constant too short", Data(tooFew), 3, false, ZibarGranny::CURVE_IDENTITY, 0},
      {"three floats", Data(three), 3, true, ZibarGranny::CURVE_CONSTANT, 1},
      {"three floats for an orientation", Data(three), 4, false, ZibarGranny::CURVE_IDENTITY, 0},
      {"four floats", Data(four), 4, true, ZibarGranny::CURVE_CONSTANT, 1},
      {"four floats for a position", Data(four), 3, false, ZibarGranny::CURVE_IDENTITY, 0},
      {"format 6", Data(unknown), 9, false, ZibarGranny::CURVE_IDENTITY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new recorder for each case, so that the line count below belongs to this case alone.
    LogRecorder log;
    SCurve curve{};
    EXPECT_EQ(MakeCurve(&c.data.reference, c.dimension, &curve), c.supported);
    EXPECT_EQ(curve.kind, c.kind);
    EXPECT_EQ(curve.count, c.count);
    // The dimension is filled in for refused curves as well.
    EXPECT_EQ(curve.dimension, c.dimension);
    if (c.supported) {
      EXPECT_TRUE(log.Lines().empty());
    } else {
      // The format is the record's first byte, read back here so that the expected message names
      // the number the decoder saw.
      const int format = c.data.bytes[0];
      ASSERT_EQ(log.Lines().size(), 1u);
      EXPECT_EQ(log.Lines()[0].text, "Unsupported curve format " + std::to_string(format) + " (dimension " +
                                         std::to_string(c.dimension) + "), convert the file with gr2conv");
      EXPECT_EQ(log.Lines()[0].origin, GrannyCurveLogMessage);
    }
  }
  // A reference without any data is a valid identity and no error, unlike an unknown format.
  granny_curve2 none{};
  SCurve curve{};
  EXPECT_TRUE(MakeCurve(&none, 3, &curve));
  EXPECT_EQ(curve.kind, ZibarGranny::CURVE_IDENTITY);
}

TEST(GrannyCurveTest, IdentityTestsAndReferenceOrientations) {
  // The largest entry of the first array is 0.0009 from zero, just inside the tolerance of 0.001;
  // 0.002 is outside.
  const float nearlyZero[3] = {0.0005f, -0.0009f, 0}, notZero[3] = {0.002f, 0, 0};
  const SCurve a = {nullptr, nearlyZero, 1, ZibarGranny::CURVE_CONSTANT, 0, 3};
  const SCurve b = {nullptr, notZero, 1, ZibarGranny::CURVE_CONSTANT, 0, 3};
  // The same small values as keyframes don't count as the identity: only the constant curve with
  // them does.
  const SCurve keys = {nullptr, nearlyZero, 1, ZibarGranny::CURVE_KEYFRAMES, 0, 3};
  EXPECT_TRUE(ZibarGranny::IsCurveIdentity(a, ZibarGranny::c_afIdentityPosition, 0.001f));
  EXPECT_FALSE(ZibarGranny::IsCurveIdentity(b, ZibarGranny::c_afIdentityPosition, 0.001f));
  EXPECT_FALSE(ZibarGranny::IsCurveIdentity(keys, ZibarGranny::c_afIdentityPosition, 0.001f));
  EXPECT_TRUE(ZibarGranny::IsCurveIdentity(SCurve{}, ZibarGranny::c_afIdentityPosition, 0));

  // Both arrays describe the same rotation, since a quaternion and its negative turn alike. The
  // constant has to come out with the sign of the rest orientation, so that later blending doesn't
  // take the long way round.
  const float flipped[4] = {0, 0, 0, -1}, rest[4] = {0, 0, 0, 1};
  float reference[4];
  ZibarGranny::GetOrientationReference({nullptr, flipped, 1, ZibarGranny::CURVE_CONSTANT, 0, 4}, rest,
                                       reference);
  EXPECT_EQ(std::vector<float>(reference, reference + 4), (std::vector<float>{0, 0, 0, 1}));
  const float back[4] = {0, 0, 0, -1};
  // A curve without values gives the rest orientation as it stands, negative sign included.
  ZibarGranny::GetOrientationReference(SCurve{nullptr, nullptr, 0, 0, 0, 4}, back, reference);
  EXPECT_EQ(reference[3], -1);
}

// An animation of one track group named after the model, whose bone-0 track holds the position
// curve given.
gr2::Animation Moving(const char* name, gr2::Curve position, float duration = 1) {
  gr2::TrackGroup group{"hero"};
  // The curves are orientation, position and scale-shear in that order. The two null ones leave
  // just the position to be animated.
  group.tracks.push_back({"root", gr2::Curve::Null(), std::move(position), gr2::Curve::Null()});
  // The time step of 0.1 decides how keyframes are picked; tests with another spacing change it
  // afterwards.
  return {name, duration, 0.1f, {group}};
}

class GrannyControlTest : public ::testing::Test {
 protected:
  // The description is written as a file and read back, so the tests work on data that has gone
  // through the reader. A failed ASSERT here ends only this function and not the test that called
  // it.
  void Load(gr2::File description) {
    m_file = Read(gr2::WriteFile(description));
    ASSERT_NE(m_file, nullptr);
    // The info and all it points to belong to the file, so m_file has to live as long as the
    // instance and its controls.
    m_info = GrannyGetFileInfo(m_file.get());
    m_instance = GrannyInstantiateModel(m_info->Models[0]);
    ASSERT_NE(m_instance, nullptr);
  }
  // The instance goes here, before the file is released with the fixture's members.
  void TearDown() override { GrannyFreeModelInstance(m_instance); }

  // Gives null when the animation has no track group for the model. The control belongs to the
  // instance's list, and tests that play one after another free it themselves.
  granny_control* Play(int animation, float clock = 0) {
    return GrannyPlayControlledAnimation(clock, m_info->Animations[animation], m_instance);
  }
  // Bone 0's local position after sampling every control.
  Vec3 RootPosition() {
    // Two entries match the two bones of the hero model.
    granny_local_pose* local = GrannyNewLocalPose(2);
    granny_world_pose* world = GrannyNewWorldPose(2);
    GrannySampleModelAnimationsAccelerated(m_instance, 2, nullptr, local, world);
    // The position is copied out before the poses are freed.
    const Vec3 p = {local->entries[0].transform.position[0], local->entries[0].transform.position[1],
                    local->entries[0].transform.position[2]};
    GrannyFreeLocalPose(local);
    GrannyFreeWorldPose(world);
    return p;
  }

  FilePtr m_file;
  granny_file_info* m_info = nullptr;
  granny_model_instance* m_instance = nullptr;
};

TEST_F(GrannyControlTest, ControlsStartWithTheirDefaults) {
  gr2::File description = HeroFile();
  description.animations.push_back(Moving("thrice", gr2::Curve::Null()));
  // Both animations carry a default count of 3, but only the one with flag 1 makes its controls
  // use it. The other plays once.
  description.animations.back().defaultLoopCount = 3;
  description.animations.back().flags = 1;
  description.animations.push_back(Moving("ignored count", gr2::Curve::Null()));
  description.animations.back().defaultLoopCount = 3;
  Load(description);
  granny_control* walk = Play(0, 2.5f);
  ASSERT_NE(walk, nullptr);
  // The clock given at the start is the model's time, not the animation's: the control begins at
  // local time 0 although the model stands at 2.5.
  EXPECT_EQ(walk->currentClock, 2.5f);
  EXPECT_EQ(walk->localClock, 0);
  EXPECT_EQ(GrannyGetControlLocalDuration(walk), 1);
  EXPECT_EQ(GrannyGetControlSpeed(walk), 1);
  EXPECT_EQ(walk->weight, 1);
  // The largest float stands for no completion: a control runs on until a test gives it an end.
  EXPECT_EQ(walk->completionClock, 3.4028235e38f);
  EXPECT_EQ(GrannyGetControlLoopCount(walk), 1);
  EXPECT_TRUE(walk->accumulatesRootMotion);
  EXPECT_EQ(GrannyGetControlLoopCount(Play(1)), 3);
  EXPECT_EQ(GrannyGetControlLoopCount(Play(2)), 1);
  // The two controls played since were added behind the first one.
  EXPECT_EQ(m_instance->first, walk);
  EXPECT_EQ(GrannyGetSourceSkeleton(m_instance), m_info->Models[0]->Skeleton);

  // Null-safe accessors.
  EXPECT_EQ(GrannyGetControlLoopCount(nullptr), 0);
  EXPECT_EQ(GrannyGetControlSpeed(nullptr), 0);
  EXPECT_EQ(GrannyGetControlRawLocalClock(nullptr), 0);
  EXPECT_EQ(GrannyGetControlLocalDuration(nullptr), 0);
  EXPECT_FALSE(GrannyControlIsComplete(nullptr));
  // These setters have no result to check; that they return at all with no control is the test.
  GrannySetControlSpeed(nullptr, 2);
  GrannySetControlLoopCount(nullptr, 2);
  GrannySetControlRawLocalClock(nullptr, 2);
  GrannySetControlEaseIn(nullptr, true);
  GrannySetControlEaseOutCurve(nullptr, 0, 1, 0, 0, 0, 0);
  GrannyFreeControl(nullptr);
  EXPECT_EQ(GrannyPlayControlledAnimation(0, nullptr, m_instance), nullptr);
  EXPECT_EQ(GrannyPlayControlledAnimation(0, m_info->Animations[0], nullptr), nullptr);
  EXPECT_EQ(GrannyInstantiateModel(nullptr), nullptr);
}

TEST_F(GrannyControlTest, AnAnimationForAnotherModelPlaysNothing) {
  gr2::File description = HeroFile();
  // Track groups are matched to the model by name. The file's only model is called hero, so this
  // group fits nothing.
  description.animations[0].groups[0].name = "villain";
  description.animations.push_back(Moving("any case", gr2::Curve::Null()));
  description.animations.back().groups[0].name = "HeRo";
  Load(description);
  LogRecorder log;
  EXPECT_EQ(Play(0), nullptr);
  // One line exactly: the failed match is reported once, as a warning, with both names in it.
  const std::vector<LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Unable to find matching track_group for Model: \"hero\" in Animation: \"walk\"");
  EXPECT_EQ(lines[0].type, GrannyWarningLogMessage);
  EXPECT_EQ(lines[0].origin, GrannyAnimationBindingLogMessage);
  EXPECT_NE(Play(1), nullptr);  // names match without regard to case
}

TEST_F(GrannyControlTest, LoopsWrapTheLocalClock) {
  gr2::File description = HeroFile();
  // Four keys a quarter of a second apart fill the loop of one second, and the x of each is its
  // index.
  description.animations[0] = Moving("walk", gr2::Curve::Keyframes({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}));
  description.animations[0].timeStep = 0.25f;
  Load(description);
  // The model clock times the speed is split into whole loops and a rest. 2.5 in three loops is
  // loop 2 at 0.5, which is key 2. -0.25 without end is loop -1 at 0.75, key 3, and a speed of -1
  // turns 2.25 into loop -3 at 0.75. A loop count of 0 or below means endless. A single loop isn't
  // wrapped, so its clock stays 2.5 and the last key holds.
  struct Case {
    const char* name;
    int loopCount;
    float speed;
    float clock;
    float local;
    int loopIndex;
    float x;  // key sampled
  } cases[] = {
      {"once, past the end: samples the last frame", 1, 1, 2.5f, 2.5f, 0, 3},
      {"three times", 3, 1, 2.5f, 0.5f, 2, 2},
      {"endless, back a quarter", 0, 1, -0.25f, 0.75f, -1, 3},
      {"endless, run backwards", 0, -1, 2.25f, 0.75f, -3, 3},
      {"endless, ahead", -1, 1, 7.5f, 0.5f, 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each control starts at clock 0, although the model's clock stands where the previous case
    // left it. The first move of the clock therefore covers the whole time in the table.
    granny_control* control = Play(0);
    GrannySetControlLoopCount(control, c.loopCount);
    GrannySetControlSpeed(control, c.speed);
    GrannySetModelClock(m_instance, c.clock);
    EXPECT_FLOAT_EQ(GrannyGetControlRawLocalClock(control), c.local);
    EXPECT_EQ(control->loopIndex, c.loopIndex);
    EXPECT_FLOAT_EQ(RootPosition()[0], c.x);
    // A control left behind would be blended into the next case's position.
    GrannyFreeControl(control);
  }
  // A finite loop run backwards steps back through its loops, no further than the first.
  granny_control* control = Play(0);
  GrannySetControlLoopCount(control, 3);
  GrannySetModelClock(m_instance, 2.5f);
  // From loop 2 at 0.5 the clock goes back by 1.75 to -1.25. Two loops are given back, which
  // leaves 0.75 in loop 0.
  GrannySetModelClock(m_instance, 0.75f);
  EXPECT_FLOAT_EQ(GrannyGetControlRawLocalClock(control), 0.75f);
  EXPECT_EQ(control->loopIndex, 0);
  // Loop 0 is the first, so there is none left to step back into and the clock goes negative
  // unwrapped.
  GrannySetModelClock(m_instance, -1.0f);
  EXPECT_FLOAT_EQ(GrannyGetControlRawLocalClock(control), -1.0f);
}

// Durations that leave no room for loop arithmetic are one pose at time 0.
TEST_F(GrannyControlTest, DegenerateDurationsSampleTimeZero) {
  gr2::File description = HeroFile();
  const gr2::Curve keys = gr2::Curve::Keyframes({5, 0, 0, 6, 0, 0});
  description.animations = {Moving("zero", keys, 0),
                            Moving("negative", keys, -1),
                            Moving("not a number", keys, std::numeric_limits<float>::quiet_NaN()),
                            Moving("infinite", keys, std::numeric_limits<float>::infinity()),
                            Moving("tiny", keys, 1e-40f),
                            Moving("short", keys, 1e-6f)};
  Load(description);
  // The animations take turns between four loops and endless ones, so both kinds of loop
  // arithmetic meet the odd durations.
  for (int a = 0; a < 6; ++a) {
    SCOPED_TRACE(a);
    granny_control* control = Play(a);
    GrannySetControlLoopCount(control, a % 2 ? 0 : 4);
    // With this speed the local clock reaches 1e34, which still fits a float. Divided by the short
    // duration of 1e-6 it would not, so counting loops that way would overflow.
    GrannySetControlSpeed(control, 1e30f);
    GrannySetModelClock(m_instance, 1e4f);
    EXPECT_EQ(control->loopIndex, 0);
    // Key 0 has x = 5. A clock held at the end of the curve would give 6.
    EXPECT_FLOAT_EQ(RootPosition()[0], 5);
    GrannyFreeControl(control);
  }
}

TEST_F(GrannyControlTest, EaseCurves) {
  Load(HeroFile());
  granny_control* control = Play(0);
  GrannySetControlEaseIn(control, true);
  // The arguments are the start and end clocks and the four values of a cubic Bezier curve. Half
  // way through 0, 0, 1, 1 the result is 0.5.
  GrannySetControlEaseInCurve(control, 2, 3, 0, 0, 1, 1);
  GrannySetControlEaseOut(control, true);
  GrannySetControlEaseOutCurve(control, 5, 6, 1, 1, 0, 0.25f);
  // The multiplier is the product of both curves, and each holds its first value before its start
  // and its last value after its end. At 5.5 the ease-in is 1 and the other gives 0.125 + 0.375 +
  // 0 + 0.125 x 0.25. At 7 the last value, 0.25, remains.
  struct Case {
    float clock, factor;
  } cases[] = {{1.5f, 0}, {2, 0}, {2.5f, 0.5f}, {3, 1}, {4, 1}, {5, 1}, {5.5f, 0.5f + 0.125f * 0.25f},
               {7, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    GrannySetModelClock(m_instance, c.clock);
    EXPECT_NEAR(ZibarGranny::EaseMultiplier(control), c.factor, 1e-6f);
  }
  // An ease-in that ends where it starts is full at once.
  GrannySetControlEaseInCurve(control, 4, 4, 0, 0, 0, 0);
  // The clock goes back to 4, before the ease-out begins, so that only the ease-in counts. All its
  // values are 0, so the 1 can't come from the curve.
  GrannySetModelClock(m_instance, 4);
  EXPECT_EQ(ZibarGranny::EaseMultiplier(control), 1);
}

TEST_F(GrannyControlTest, ControlsBlendByWeight) {
  gr2::File description = HeroFile();
  description.animations = {Moving("at 0", gr2::Curve::Constant({0, 0, 0})),
                            Moving("at 4", gr2::Curve::Constant({4, 0, 0}))};
  // The rest pose lies at 10, away from both animations, so it shows at once when it enters the
  // mix.
  description.skeletons[0].bones[0].local.position = {10, 0, 0};
  Load(description);
  granny_control* a = Play(0);
  granny_control* b = Play(1);
  b->weight = 3;
  // Weights 1 and 3 give (1 x 0 + 3 x 4) / 4 = 3. Enough weight is there, so the rest pose has no
  // part in it.
  EXPECT_FLOAT_EQ(RootPosition()[0], 3);
  // A control at weight 0.001 counts for nothing; the other alone still decides.
  a->weight = 0.001f;
  // Mixed in at its small weight, the first control would pull the result to about 3.9987. It is
  // left out altogether.
  EXPECT_FLOAT_EQ(RootPosition()[0], 4);
  // Below the fill threshold the rest pose makes up the difference: 0.1 at 4, 0.1 at rest (10).
  b->weight = 0.1f;
  EXPECT_NEAR(RootPosition()[0], 7, 1e-5f);
  b->weight = 0.001f;
  // Now neither control counts, and the whole pose is the rest pose.
  EXPECT_FLOAT_EQ(RootPosition()[0], 10);
}

// The hero's walk at half a second: the root's keys step every 0.1 s but hold 2 keys (the last at
// (1, 0, 0)); the arm's line runs from x = 1 to 2 over the second. In world terms the arm sits
// at 1 + 1.5.
TEST_F(GrannyControlTest, SamplingTheHeroFileByHand) {
  Load(HeroFile());
  Play(0);
  GrannySetModelClock(m_instance, 0.5f);
  granny_local_pose* local = GrannyNewLocalPose(2);
  granny_world_pose* world = GrannyNewWorldPose(2);
  // Five bones are asked for, but the model has two and so have the poses. The count has to be
  // held to what is there.
  GrannySampleModelAnimationsAccelerated(m_instance, 5, nullptr, local, world);
  // The root's key index would be 5, held to the last key, so x is 1.
  ExpectNear(TransformPoint({0, 0, 0}, GrannyGetWorldPose4x4(world, 0)), {1, 0, 0});
  ExpectNear(TransformPoint({0, 0, 0}, GrannyGetWorldPose4x4(world, 1)), {2.5f, 0, 0});
  // The arm's inverse rest matrix moves it back by one: its skinning matrix is a move by 1.5.
  ExpectNear(TransformPoint({0, 0, 0}, GrannyGetWorldPoseComposite4x4(world, 1)), {1.5f, 0, 0});
  // Its scale-shear curve is a constant unit matrix: marked as the identity, only position counts.
  EXPECT_EQ(local->entries[1].transform.flags, 1u);
  // One control gave this bone its values.
  EXPECT_EQ(local->entries[1].contributions, 1);
  GrannyFreeLocalPose(local);
  GrannyFreeWorldPose(world);
}

TEST_F(GrannyControlTest, TracksAreFoundByHalvingWhenSorted) {
  gr2::File description = HeroFile();
  gr2::TrackGroup group{"hero"};
  // Flag 2 says that the tracks are sorted by name, which allows the search by halving. The names
  // are listed in that order.
  group.flags = 2;
  for (const char* name : {"a", "arm", "b", "root", "z"})
    group.tracks.push_back(
        {name, gr2::Curve::Null(), gr2::Curve::Constant({float(name[0]), 0, 0}), gr2::Curve::Null()});
  description.animations = {{"sorted", 1, 0.1f, {group}}};
  description.animations.push_back(description.animations[0]);
  description.animations[1].groups[0].flags = 0;
  // The second animation has the flag off and its tracks in the order root, arm, b, a, z. A search
  // by halving could miss names there, so the tracks have to be looked through one by one.
  std::swap(description.animations[1].groups[0].tracks[0], description.animations[1].groups[0].tracks[3]);
  Load(description);
  for (int a = 0; a < 2; ++a) {
    granny_control* control = Play(a);
    // There is one entry for each of the model's two bones, not for each of the five tracks. The
    // entries follow the order of the bones.
    ASSERT_EQ(control->binding->entryCount, 2);
    EXPECT_EQ(control->binding->entries[0].bone, 0);
    // Each track's x is the code of its name's first letter, so 'r' proves that bone 0 got the
    // track called root.
    EXPECT_EQ(control->binding->entries[0].position.controls[0], 'r');
    EXPECT_EQ(control->binding->entries[1].position.controls[0], 'a');
    GrannyFreeControl(control);
  }
}

TEST_F(GrannyControlTest, CompletedControlsAreFreed) {
  Load(HeroFile());
  granny_control* kept = Play(0);
  granny_control* once = Play(0);
  granny_control* later = Play(0);
  // The three controls separate the two conditions: one is complete but not marked, one is both,
  // and one is marked but ends only at clock 2.
  GrannyCompleteControlAt(kept, 1);
  GrannyCompleteControlAt(once, 1);
  GrannyCompleteControlAt(later, 2);
  GrannyFreeControlOnceUnused(once);
  GrannyFreeControlOnceUnused(later);
  GrannySetModelClock(m_instance, 1);
  EXPECT_TRUE(GrannyControlIsComplete(kept));
  EXPECT_FALSE(GrannyControlIsComplete(later));
  // Frees only what is both complete and marked. The pointer to the second control is dead from
  // here on.
  GrannyFreeCompletedModelControls(m_instance);
  EXPECT_EQ(m_instance->first, kept);
  // The freed control lay between these two, so the list has to be closed around it.
  EXPECT_EQ(kept->next, later);
  EXPECT_EQ(m_instance->last, later);
  EXPECT_FALSE(GrannyFreeControlIfComplete(later));
  // Asked directly, completion is enough: this control was never marked to be freed.
  EXPECT_TRUE(GrannyFreeControlIfComplete(kept));
  EXPECT_EQ(m_instance->first, later);
  EXPECT_EQ(later->previous, nullptr);
}

TEST_F(GrannyControlTest, APeriodicLoopTurnsAndMovesTheModel) {
  Load(HeroFile());  // radius 2, a quarter turn and 3 units along z per second
  Play(0);
  GrannySetModelClock(m_instance, 1);
  float placement[16];
  GrannyUpdateModelMatrix(m_instance, 1, ZibarGranny::c_afIdentity4x4, placement, false);
  // The model circles an axis two units to the side. A quarter turn moves it by -2 in x and 2 in
  // y, and the climb adds 3 in z.
  ExpectNear(TransformPoint({0, 0, 0}, placement), {-2, 2, 3});
  ExpectNear(TransformPoint({1, 0, 0}, placement), {-2, 3, 3});  // turned a quarter about z
  // Inverse (a quarter turn back, (2, -2, -3)), applied in the model's frame before a placement
  // that moves it along x.
  float moved[16];
  std::memcpy(moved, ZibarGranny::c_afIdentity4x4, sizeof moved);
  moved[12] = 10;
  // The same array is source and result, so the update has to work in place.
  GrannyUpdateModelMatrix(m_instance, 1, moved, moved, true);
  // The movement (-2, 2, 3) is negated and added to the placement at x = 10, which gives (12, -2,
  // -3). A point at x = 1 is turned a quarter back, to y = -1.
  ExpectNear(TransformPoint({0, 0, 0}, moved), {12, -2, -3}, 1e-5f);
  ExpectNear(TransformPoint({1, 0, 0}, moved), {12, -3, -3}, 1e-5f);

  // Without a loop: the loop translation, spread over the duration.
  gr2::File description = HeroFile();
  description.animations[0].groups[0].loop.reset();
  description.animations[0].groups[0].loopTranslation = {4, 0, 0};
  description.animations[0].duration = 2;
  // The instance refers to the model inside the old file, which Load is about to replace, so it
  // has to go first. The null keeps TearDown from freeing it again if Load fails.
  GrannyFreeModelInstance(m_instance);
  m_instance = nullptr;
  Load(description);
  Play(0);
  GrannySetModelClock(m_instance, 1);
  // Half a second of a duration of two is a quarter of the loop translation of 4, so the model
  // moves by 1.
  GrannyUpdateModelMatrix(m_instance, 0.5f, ZibarGranny::c_afIdentity4x4, placement, false);
  ExpectNear(TransformPoint({0, 0, 0}, placement), {1, 0, 0});
}

TEST_F(GrannyControlTest, OnlyExtractedRootMotionMoves) {
  gr2::File description = HeroFile();
  description.animations[0].groups[0].flags = 5;  // the second mode: nothing is extracted
  Load(description);
  granny_control* control = Play(0);
  EXPECT_FALSE(control->accumulatesRootMotion);
  GrannySetModelClock(m_instance, 1);
  float placement[16];
  GrannyUpdateModelMatrix(m_instance, 1, ZibarGranny::c_afIdentity4x4, placement, false);
  // The placement has to equal the given matrix exactly: no movement means that it is passed
  // through.
  EXPECT_EQ(std::vector<float>(placement, placement + 16),
            std::vector<float>(ZibarGranny::c_afIdentity4x4, ZibarGranny::c_afIdentity4x4 + 16));
  // Without an instance or without a source matrix the update must simply return.
  GrannyUpdateModelMatrix(nullptr, 1, ZibarGranny::c_afIdentity4x4, placement, false);
  GrannyUpdateModelMatrix(m_instance, 1, nullptr, placement, false);
}

// Track groups and a model built in memory: the cache's rules need many distinct keys.
class GrannyBindingCacheTest : public ::testing::Test {
 protected:
  // One more than the cache keeps idle, so the last group is the one that pushes another out.
  static constexpr int kGroups = ZibarGranny::kMaxIdleBindings + 1;

  void SetUp() override {
    // The cache is shared by the whole process, and bindings left by earlier tests would spoil the
    // counts.
    ForgetEverything();
    // All three arrays get their full size before addresses are taken. Growing them later would
    // move the elements and leave the pointers dangling.
    m_groups.resize(kGroups);
    m_groupPointers.resize(kGroups);
    m_animations.resize(kGroups);
    for (int i = 0; i < kGroups; ++i) {
      std::memset(&m_groups[i], 0, sizeof m_groups[i]);
      // All groups carry the model's name, so each animation finds its match. They differ only in
      // their address, which is enough to make each its own key in the cache.
      m_groups[i].Name = "m";
      m_groupPointers[i] = &m_groups[i];
      std::memset(&m_animations[i], 0, sizeof m_animations[i]);
      m_animations[i].Name = "a";
      m_animations[i].Duration = 1;
      m_animations[i].TrackGroupCount = 1;
      m_animations[i].TrackGroups = &m_groupPointers[i];
    }
    std::memset(&m_bone, 0, sizeof m_bone);
    m_bone.Name = "b";
    std::memset(&m_skeleton, 0, sizeof m_skeleton);
    m_skeleton.BoneCount = 1;
    m_skeleton.Bones = &m_bone;
    std::memset(&m_model, 0, sizeof m_model);
    m_model.Name = "m";
    m_model.Skeleton = &m_skeleton;
    m_instance = GrannyInstantiateModel(&m_model);
  }

  // This memory goes with the test: what the cache holds of it must go too.
  void TearDown() override {
    // The order matters: first the instance goes and with it the controls that hold bindings, then
    // the idle ones can be dropped.
    GrannyFreeModelInstance(m_instance);
    ForgetEverything();
  }

  static void ForgetEverything() {
    // The range starts at 1 and its length is chosen so that its end doesn't wrap round. It covers
    // practically every address, so every binding counts as lying in freed memory.
    ZibarGranny::OnMemoryRangeFreed(reinterpret_cast<const void*>(1), UINT64_MAX - 1);
  }

  void PlayAndStop(int group) {
    // Leaves the group's binding idle in the cache: the control was its only user.
    GrannyFreeControl(GrannyPlayControlledAnimation(0, &m_animations[group], m_instance));
  }

  std::vector<granny_track_group> m_groups;
  std::vector<granny_track_group*> m_groupPointers;
  std::vector<granny_animation> m_animations;
  granny_bone m_bone;
  granny_skeleton m_skeleton;
  granny_model m_model;
  granny_model_instance* m_instance = nullptr;
};

TEST_F(GrannyBindingCacheTest, The1025thIdleBindingEvictsTheOldest) {
  EXPECT_EQ(ZibarGranny::GetIdleBindingCount(), 0);
  // Fills the cache to its limit in order, so group 0 is the oldest.
  for (int i = 0; i < ZibarGranny::kMaxIdleBindings; ++i) PlayAndStop(i);
  EXPECT_EQ(ZibarGranny::GetIdleBindingCount(), ZibarGranny::kMaxIdleBindings);
  EXPECT_TRUE(ZibarGranny::IsBindingCached(&m_groups[0], &m_skeleton));
  // Reusing the oldest makes it the newest.
  PlayAndStop(0);
  // This is the one too many. Group 1 has become the oldest since group 0 was played again, so
  // group 1 has to go while the count stays at the limit.
  PlayAndStop(kGroups - 1);
  EXPECT_EQ(ZibarGranny::GetIdleBindingCount(), ZibarGranny::kMaxIdleBindings);
  EXPECT_TRUE(ZibarGranny::IsBindingCached(&m_groups[0], &m_skeleton));
  EXPECT_FALSE(ZibarGranny::IsBindingCached(&m_groups[1], &m_skeleton));
  EXPECT_TRUE(ZibarGranny::IsBindingCached(&m_groups[2], &m_skeleton));
  EXPECT_TRUE(ZibarGranny::IsBindingCached(&m_groups[kGroups - 1], &m_skeleton));
}

TEST_F(GrannyBindingCacheTest, ControlsShareOneBindingWhichIsReusedWhenIdle) {
  granny_control* a = GrannyPlayControlledAnimation(0, &m_animations[0], m_instance);
  granny_control* b = GrannyPlayControlledAnimation(0, &m_animations[0], m_instance);
  ASSERT_EQ(a->binding, b->binding);
  // The binding counts its controls, and only when both are gone does it become idle.
  EXPECT_EQ(a->binding->references, 2);
  ZibarGranny::SAnimationBinding* shared = a->binding;
  GrannyFreeControl(a);
  GrannyFreeControl(b);
  EXPECT_EQ(ZibarGranny::GetIdleBindingCount(), 1);
  granny_control* c = GrannyPlayControlledAnimation(0, &m_animations[0], m_instance);
  // The same address shows that the idle binding was taken up again and not built anew. It then
  // leaves the idle count, because it is in use.
  EXPECT_EQ(c->binding, shared);
  EXPECT_EQ(ZibarGranny::GetIdleBindingCount(), 0);
  GrannyFreeControl(c);
}

// Freeing a file drops its idle bindings at once and its busy ones when their controls go; a
// later file at the same address never meets them.
TEST(GrannyBindingPurgeTest, FreeingTheFileOfATrackGroupPurgesItsBindings) {
  FilePtr model = Read(gr2::WriteFile(HeroFile()));
  gr2::File motions = HeroFile();
  // Model and motions lie in separate files, so the motions can be freed while the model, its
  // skeleton and the instance live on.
  motions.models.clear();
  motions.meshes.clear();
  // A second copy of the walk brings its own track group and thus its own binding: one stays busy
  // and the other becomes idle.
  motions.animations.push_back(motions.animations[0]);
  FilePtr animations = Read(gr2::WriteFile(motions));
  ASSERT_NE(model, nullptr);
  ASSERT_NE(animations, nullptr);
  const granny_model* hero = GrannyGetFileInfo(model.get())->Models[0];
  granny_animation* const* walks = GrannyGetFileInfo(animations.get())->Animations;
  granny_model_instance* instance = GrannyInstantiateModel(hero);
  granny_control* busy = GrannyPlayControlledAnimation(0, walks[0], instance);
  GrannyFreeControl(GrannyPlayControlledAnimation(0, walks[1], instance));
  // Other tests may have left idle bindings in the shared cache, so the count is noted and only
  // its change is checked.
  const int idle = ZibarGranny::GetIdleBindingCount();

  animations.reset();
  // The track group's memory is already freed, so its pointer serves only as a key here. The busy
  // binding still exists but can't be found any more.
  EXPECT_FALSE(ZibarGranny::IsBindingCached(busy->trackGroup, hero->Skeleton));
  EXPECT_EQ(ZibarGranny::GetIdleBindingCount(), idle - 1);
  // The control keeps its binding alive, merely taken out of the cache, so freeing the control
  // afterwards still works.
  EXPECT_EQ(busy->binding->cached, 0);
  GrannyFreeControl(busy);  // the uncached binding goes with its last control
  GrannyFreeModelInstance(instance);
}

}  // namespace
}  // namespace nerim::test::granny
