// Environment sets: the defaults, the file overlaid on them (groups and keys left out, the fog level
// that switches to density fog, the count rules of the cloud colour and the sky gradient, the one
// direction both lights share), a missing file; and the colour transition on the test's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ColorTransitionHelper.h"
#include "EnvironmentData.h"
#include "TestClock.h"
#include "WorldScene.h"
#include "writers/WorldFileWriters.h"

namespace {

using nerim::test::FixedClock;
using nerim::test::WorldScene;
namespace w = nerim::test::world;

// Compares channel by channel within float rounding. A NaN channel fails, since NaN equals
// nothing.
void ExpectColour(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

// Takes the gradient colours and other D3DXCOLOR values, and hands their channels to the overload
// above.
void ExpectColour(const D3DXCOLOR& c, float r, float g, float b, float a) {
  ExpectColour(D3DCOLORVALUE{c.r, c.g, c.b, c.a}, r, g, b, a);
}

// The components are compared as stored, not normalised: a file's direction of 1, 2, 3 is expected
// back as exactly that.
void ExpectDirection(const D3DVECTOR& d, float x, float y, float z) {
  EXPECT_FLOAT_EQ(d.x, x);
  EXPECT_FLOAT_EQ(d.y, y);
  EXPECT_FLOAT_EQ(d.z, z);
}

// The record is dirtied before the defaults are set. The cloud texture's name and the gradient
// list must be emptied, while the face name survives, so a reused record carries its old faces
// along.
TEST(EnvironmentTest, DefaultsLeaveTheSkyFacesAlone) {
  SEnvironmentData data;
  data.strSkyBoxFaceFileName[2] = "left.dds";
  data.SkyBoxGradientColorVector.resize(3);
  data.strCloudTextureFileName = "cloud.dds";
  Environment_Init(data);

  EXPECT_EQ(data.strSkyBoxFaceFileName[2], "left.dds");
  // Both lights get the same defaults and both start switched off.
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(data.bDirLightEnable[i]);
    const D3DLIGHT9& light = data.DirLights[i];
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    ExpectColour(light.Diffuse, 1, 1, 1, 1);
    ExpectColour(light.Specular, 1, 1, 1, 1);
    ExpectColour(light.Ambient, 0.5f, 0.5f, 0.5f, 1);
    ExpectDirection(light.Direction, 0.5f, 0.5f, -0.5f);
    EXPECT_FLOAT_EQ(light.Falloff, 1.0f);
    EXPECT_FLOAT_EQ(light.Attenuation1, 1.0f);
  }
  ExpectColour(data.Material.Diffuse, 0.8f, 0.8f, 0.8f, 1);
  ExpectColour(data.Material.Ambient, 0.8f, 0.8f, 0.8f, 1);
  ExpectColour(data.Material.Specular, 0, 0, 0, 1);
  ExpectColour(data.Material.Emissive, 0.8f, 0.8f, 0.8f, 1);
  EXPECT_TRUE(data.bFogEnable);
  EXPECT_TRUE(data.bDensityFog);
  // The distances have defaults even though density fog is on, and a file with a fog level leaves
  // them in place.
  EXPECT_FLOAT_EQ(data.GetFogNearDistance(), 12800.0f);
  EXPECT_FLOAT_EQ(data.GetFogFarDistance(), 17920.0f);
  ExpectColour(data.FogColor, 0.5f, 0.5f, 0.5f, 1);
  EXPECT_EQ(data.byFogLevel, 0);
  ExpectColour(data.FilteringColor, 0.3f, 0.1f, 0.1f, 0);
  EXPECT_EQ(data.byFilteringAlphaSrc, 2);
  EXPECT_EQ(data.byFilteringAlphaDest, 2);
  EXPECT_FLOAT_EQ(data.v3SkyBoxScale.y, 3500.0f);
  EXPECT_FLOAT_EQ(data.v2CloudScale.x, 200000.0f);
  EXPECT_FLOAT_EQ(data.fCloudHeight, 30000.0f);
  EXPECT_FLOAT_EQ(data.v2CloudTextureScale.y, 4.0f);
  EXPECT_FLOAT_EQ(data.v2CloudSpeed.x, 0.001f);
  EXPECT_TRUE(data.strCloudTextureFileName.empty());
  EXPECT_TRUE(data.SkyBoxGradientColorVector.empty());
  ExpectColour(data.LensFlareBrightnessColor, 1, 1, 1, 1);
  EXPECT_FLOAT_EQ(data.fLensFlareMaxBrightness, 1.0f);
  EXPECT_FLOAT_EQ(data.fMainFlareSize, 0.2f);
  EXPECT_FALSE(data.bReserved);
}

// Each case writes one file, loads it over fresh defaults and checks both what changed and what
// had to stay.
TEST(EnvironmentTest, TheFileOverlaysWhatItNames) {
  WorldScene scene;
  struct Case {
    const char* name;
    w::MsenvFile file;
    std::function<void(const SEnvironmentData&)> check;
  };
  // The fields are level, enable, near, far and colour. Enable is false here, yet the check
  // expects fog on: beside a level only the colour is taken from the rest of the group.
  w::MsenvFile::Fog levelAndDistances{3, false, 100.0f, 200.0f, w::Rgba{0.1f, 0.2f, 0.3f, 1.0f}};
  w::MsenvFile::Fog distancesOnly{std::nullopt, false, 100.0f, 200.0f, std::nullopt};
  // Builds a sky group with the number of bands above and below the horizon. Either list of values
  // can be left out with nullopt.
  auto sky = [](int upper, int lower, std::optional<std::vector<float>> gradient,
                std::optional<std::vector<float>> cloud) {
    w::MsenvFile::SkyBox s;
    s.gradientLevelUpper = upper;
    s.gradientLevelLower = lower;
    s.gradient = std::move(gradient);
    s.cloudColor = std::move(cloud);
    return s;
  };
  std::vector<float> sixteen, twelve, twentyFour;
  // The sixteen values count up in steps of 1/16, so a colour read back tells which positions of
  // the list it came from. The other two lists only need their length.
  for (int i = 0; i < 24; ++i) {
    if (i < 16) sixteen.push_back(float(i) / 16.0f);
    if (i < 12) twelve.push_back(0.5f);
    twentyFour.push_back(0.25f);
  }

  // The files are left empty here and filled in by index below, so a case added or moved in this
  // table needs the same change there.
  Case cases[] = {
      {"a file without groups", w::MsenvFile{},
       [](const SEnvironmentData& d) {
         EXPECT_TRUE(d.bDensityFog);
         EXPECT_FLOAT_EQ(d.fFogNearDistance, 12800.0f);
         EXPECT_EQ(d.SkyBoxGradientColorVector.size(), 1u) << "the list as it was";
       }},
      {"a fog level with distances",
       {},
       [](const SEnvironmentData& d) {
         EXPECT_TRUE(d.bDensityFog);
         EXPECT_EQ(d.byFogLevel, 3);
         EXPECT_FLOAT_EQ(d.fFogNearDistance, 12800.0f) << "not read beside a fog level";
         EXPECT_FLOAT_EQ(d.fFogFarDistance, 17920.0f);
         EXPECT_TRUE(d.bFogEnable);
         ExpectColour(d.FogColor, 0.1f, 0.2f, 0.3f, 1.0f);
       }},
      {"distances without a fog level",
       {},
       [](const SEnvironmentData& d) {
         // Distances without a level switch density fog off, and the group's own enable flag
         // counts again.
         EXPECT_FALSE(d.bDensityFog);
         EXPECT_FALSE(d.bFogEnable);
         EXPECT_FLOAT_EQ(d.fFogNearDistance, 100.0f);
         EXPECT_FLOAT_EQ(d.fFogFarDistance, 200.0f);
       }},
      {"a gradient of 16 values for one band above and one below",
       {},
       [](const SEnvironmentData& d) {
         // One band above and one below make two, each with two colours of four channels: 2 * 2 *
         // 4 = 16 values. Values 0 to 3 are the first band's first colour, 12 to 15 the second
         // band's second.
         ASSERT_EQ(d.SkyBoxGradientColorVector.size(), 2u);
         ExpectColour(d.SkyBoxGradientColorVector[0].m_FirstColor, 0, 1 / 16.0f, 2 / 16.0f, 3 / 16.0f);
         ExpectColour(d.SkyBoxGradientColorVector[1].m_SecondColor, 12 / 16.0f, 13 / 16.0f, 14 / 16.0f,
                      15 / 16.0f);
       }},
      {"a gradient of 24 values for two bands",
       {},
       [](const SEnvironmentData& d) {
         // Two bands need 16 values. With 24 the whole list is refused, not cut to length, and the
         // marker put in before loading is still there.
         ASSERT_EQ(d.SkyBoxGradientColorVector.size(), 1u) << "left as it was";
         ExpectColour(d.SkyBoxGradientColorVector[0].m_FirstColor, 9, 9, 9, 9);
       }},
      {"a cloud colour of 16 values",
       {},
       [](const SEnvironmentData& d) {
         // Only the first eight of the sixteen values are used, four for each colour.
         ExpectColour(d.CloudGradientColor.m_FirstColor, 0, 1 / 16.0f, 2 / 16.0f, 3 / 16.0f);
         ExpectColour(d.CloudGradientColor.m_SecondColor, 4 / 16.0f, 5 / 16.0f, 6 / 16.0f, 7 / 16.0f);
       }},
      {"a cloud colour of 12 values",
       {},
       [](const SEnvironmentData& d) { ExpectColour(d.CloudGradientColor.m_FirstColor, 0, 0, 0, 0); }},
      {"a direction without a character group",
       {},
       [](const SEnvironmentData& d) {
         ExpectDirection(d.DirLights[0].Direction, 1, 2, 3);
         EXPECT_TRUE(d.bDirLightEnable[0]);
         ExpectColour(d.DirLights[0].Diffuse, 0.25f, 0.5f, 0.75f, 1.0f);
         // The direction reaches a light only if that light's own group is in the file. Without a
         // character group the second light keeps its default direction and stays off.
         ExpectDirection(d.DirLights[1].Direction, 0.5f, 0.5f, -0.5f);
         EXPECT_FALSE(d.bDirLightEnable[1]);
       }},
      {"a direction shared by both groups",
       {},
       [](const SEnvironmentData& d) {
         ExpectDirection(d.DirLights[0].Direction, 1, 2, 3);
         ExpectDirection(d.DirLights[1].Direction, 1, 2, 3);
         ExpectColour(d.DirLights[1].Ambient, 0.1f, 0.1f, 0.1f, 1.0f);
       }},
      {"groups without a direction",
       {},
       [](const SEnvironmentData& d) {
         // A group without a shared direction still switches its light on, and the light keeps the
         // default direction.
         ExpectDirection(d.DirLights[1].Direction, 0.5f, 0.5f, -0.5f);
         EXPECT_TRUE(d.bDirLightEnable[1]);
       }},
      {"every other group",
       {},
       [](const SEnvironmentData& d) {
         EXPECT_TRUE(d.bReserved);
         ExpectColour(d.Material.Emissive, 0.1f, 0.1f, 0.1f, 1);
         ExpectColour(d.Material.Specular, 0, 0, 0, 1);  // not in the file format
         EXPECT_TRUE(d.bFilteringEnable);
         EXPECT_EQ(d.byFilteringAlphaSrc, 5);
         EXPECT_EQ(d.byFilteringAlphaDest, 6);
         EXPECT_TRUE(d.bSkyBoxTextureRenderMode);
         EXPECT_FLOAT_EQ(d.v3SkyBoxScale.z, 900.0f);
         EXPECT_EQ(d.strSkyBoxFaceFileName[5], "bottom face.dds");
         EXPECT_EQ(d.strSkyBoxFaceFileName[0], "") << "faces the file leaves out stay";
         EXPECT_FLOAT_EQ(d.v2CloudSpeed.y, 0.5f);
         EXPECT_FLOAT_EQ(d.fCloudHeight, 123.0f);
         EXPECT_EQ(d.strCloudTextureFileName, "clouds.dds");
         EXPECT_TRUE(d.bLensFlareEnable);
         EXPECT_FLOAT_EQ(d.fLensFlareMaxBrightness, 0.5f);
         EXPECT_TRUE(d.bMainFlareEnable);
         EXPECT_EQ(d.strMainFlareTextureFileName, "flare.dds");
         EXPECT_FLOAT_EQ(d.fMainFlareSize, 0.3f);
       }},
  };
  // A line outside the known groups must neither fail the load nor change a value.
  cases[0].file.extra = "Comment\tnothing here\n";
  cases[1].file.fog = levelAndDistances;
  cases[2].file.fog = distancesOnly;
  cases[3].file.skyBox = sky(1, 1, sixteen, std::nullopt);
  cases[4].file.skyBox = sky(1, 1, twentyFour, std::nullopt);
  cases[5].file.skyBox = sky(0, 0, std::nullopt, sixteen);
  // Twelve values would be enough for the two colours, but the colour stays at zero: the count
  // itself is refused.
  cases[6].file.skyBox = sky(0, 0, std::nullopt, twelve);
  cases[7].file.direction = std::array<float, 3>{1, 2, 3};
  cases[7].file.background = w::MsenvLight{true, w::Rgba{0.25f, 0.5f, 0.75f, 1.0f}, std::nullopt};
  cases[8].file.direction = std::array<float, 3>{1, 2, 3};
  // A group with no keys of its own, present only so that the direction applies to the first
  // light.
  cases[8].file.background = w::MsenvLight{};
  cases[8].file.character = w::MsenvLight{std::nullopt, std::nullopt, w::Rgba{0.1f, 0.1f, 0.1f, 1.0f}};
  cases[9].file.character = w::MsenvLight{true, std::nullopt, std::nullopt};
  w::MsenvFile& all = cases[10].file;
  all.reserved = true;
  // Only the last of the three colours, the emissive one, is given.
  all.material = w::MsenvFile::Material{std::nullopt, std::nullopt, w::Rgba{0.1f, 0.1f, 0.1f, 1}};
  all.filter = w::MsenvFile::Filter{true, std::nullopt, 5, 6};
  all.skyBox = w::MsenvFile::SkyBox{};
  all.skyBox->textureRenderMode = true;
  all.skyBox->scale = std::array<float, 3>{100, 200, 900};
  all.skyBox->faces[5] = "bottom face.dds";
  all.skyBox->cloudSpeed = std::array<float, 2>{0.25f, 0.5f};
  all.skyBox->cloudHeight = 123.0f;
  all.skyBox->cloudTextureFileName = "clouds.dds";
  all.lensFlare = w::MsenvFile::LensFlare{true, std::nullopt, 0.5f, true, "flare.dds", 0.3f};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.dir().write("env.msenv", w::WriteMsenv(c.file));
    // A fresh record for each case, so that nothing from the previous file can pass for a value of
    // this one.
    SEnvironmentData data;
    Environment_Init(data);
    SGradientColor marker;
    marker.m_FirstColor = D3DXCOLOR(9, 9, 9, 9);
    // The marker goes in after Environment_Init, which empties the list. One band of nines tells a
    // list left alone from one that was cleared or replaced.
    data.SkyBoxGradientColorVector = {marker};
    EXPECT_TRUE(Environment_Load(data, "env.msenv"));
    c.check(data);
  }
}

TEST(EnvironmentTest, NumbersThatAreNotFiniteCountAsMissing) {
  // "nan" and "inf" leave the defaults: a NaN light direction reaches the terrain's lighting as an
  // integer, NaN fog distances and scales the sky and the fog.
  WorldScene scene;
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    w::MsenvFile file;
    std::function<void(const SEnvironmentData&)> check;
  };
  Case cases[] = {
      {"a direction",
       {},
       [](const SEnvironmentData& d) {
         ExpectDirection(d.DirLights[0].Direction, 0.5f, 0.5f, -0.5f);
         // A bad number costs only the value it belongs to: the light is still switched on and its
         // ambient colour is read.
         EXPECT_TRUE(d.bDirLightEnable[0]) << "the rest of the group is read";
         // One infinite channel rejects the whole colour. The file's finite zeros for green and
         // blue are not mixed with the default.
         ExpectColour(d.DirLights[0].Diffuse, 1, 1, 1, 1);
         ExpectColour(d.DirLights[0].Ambient, 0.25f, 0.25f, 0.25f, 1);
       }},
      {"fog",
       {},
       [](const SEnvironmentData& d) {
         EXPECT_FLOAT_EQ(d.fFogNearDistance, 12800.0f);
         EXPECT_FLOAT_EQ(d.fFogFarDistance, 17920.0f);
         ExpectColour(d.FogColor, 0.5f, 0.5f, 0.5f, 1.0f);
       }},
      {"material and filter",
       {},
       [](const SEnvironmentData& d) {
         ExpectColour(d.Material.Diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
         ExpectColour(d.FilteringColor, 0.3f, 0.1f, 0.1f, 0.0f);
       }},
      {"sky scales and clouds",
       {},
       [](const SEnvironmentData& d) {
         EXPECT_FLOAT_EQ(d.v3SkyBoxScale.x, 3500.0f);
         EXPECT_FLOAT_EQ(d.v2CloudScale.x, 200000.0f);
         EXPECT_FLOAT_EQ(d.fCloudHeight, 30000.0f);
         EXPECT_FLOAT_EQ(d.v2CloudTextureScale.y, 4.0f);
         EXPECT_FLOAT_EQ(d.v2CloudSpeed.x, 0.001f);
         ExpectColour(d.CloudGradientColor.m_FirstColor, 0, 0, 0, 0);
         // A gradient with one infinite value is refused as a whole, like one of the wrong length.
         ASSERT_EQ(d.SkyBoxGradientColorVector.size(), 1u) << "the list as it was";
         ExpectColour(d.SkyBoxGradientColorVector[0].m_FirstColor, 9, 9, 9, 9);
       }},
      {"lens flare",
       {},
       [](const SEnvironmentData& d) {
         ExpectColour(d.LensFlareBrightnessColor, 1, 1, 1, 1);
         EXPECT_FLOAT_EQ(d.fLensFlareMaxBrightness, 1.0f);
         EXPECT_FLOAT_EQ(d.fMainFlareSize, 0.2f);
       }},
  };
  cases[0].file.direction = std::array<float, 3>{nan, 0, -1};
  cases[0].file.background = w::MsenvLight{true, w::Rgba{inf, 0, 0, 1}, w::Rgba{0.25f, 0.25f, 0.25f, 1}};
  cases[1].file.fog = w::MsenvFile::Fog{std::nullopt, true, inf, -inf, w::Rgba{nan, 0, 0, 1}};
  cases[2].file.material = w::MsenvFile::Material{w::Rgba{0, nan, 0, 1}, std::nullopt, std::nullopt};
  cases[2].file.filter = w::MsenvFile::Filter{true, w::Rgba{0, 0, 0, inf}, std::nullopt, std::nullopt};
  // emplace creates the group and returns a reference into the table, so the lines below fill in
  // the case itself.
  w::MsenvFile::SkyBox& sky = cases[3].file.skyBox.emplace();
  // One band needs 1 * 2 * 4 = 8 values, and the gradient below has eight. Its count is right, so
  // only the infinite value can be the reason for refusing it.
  sky.gradientLevelUpper = 1;
  sky.gradientLevelLower = 0;
  sky.scale = std::array<float, 3>{inf, 1, 1};
  sky.cloudScale = std::array<float, 2>{nan, 1};
  sky.cloudHeight = inf;
  sky.cloudTextureScale = std::array<float, 2>{1, -inf};
  sky.cloudSpeed = std::array<float, 2>{nan, nan};
  sky.cloudColor = std::vector<float>{1, 1, 1, 1, 1, 1, 1, nan};
  sky.gradient = std::vector<float>{1, 1, 1, 1, inf, 1, 1, 1};
  cases[4].file.lensFlare = w::MsenvFile::LensFlare{true, w::Rgba{1, inf, 1, 1}, nan, true, "f.dds", inf};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene.dir().write("env.msenv", w::WriteMsenv(c.file));
    SEnvironmentData data;
    Environment_Init(data);
    SGradientColor marker;
    marker.m_FirstColor = D3DXCOLOR(9, 9, 9, 9);
    data.SkyBoxGradientColorVector = {marker};
    // Loading still succeeds: numbers that are not finite are skipped, not treated as a broken
    // file.
    EXPECT_TRUE(Environment_Load(data, "env.msenv"));
    c.check(data);
  }
}

TEST(EnvironmentTest, AMissingFileLeavesTheRecordUntouched) {
  WorldScene scene;
  SEnvironmentData data;
  Environment_Init(data);
  // Both values are moved away from their defaults, so a load that reset the record before failing
  // would be noticed.
  data.fFogNearDistance = 1.0f;
  data.bDensityFog = FALSE;
  EXPECT_FALSE(Environment_Load(data, "d:/tolv work/environment/none.msenv"));
  EXPECT_FLOAT_EQ(data.fFogNearDistance, 1.0f);
  EXPECT_FALSE(data.bDensityFog);
}

TEST(ColorTransitionTest, MovesOverItsDurationOnTheTickCount) {
  // The clock is fixed before the transition starts, so the start falls exactly on this tick.
  FixedClock clock(0xFFFFFE0Cu);  // 500 ms before the tick count wraps
  CColorTransitionHelper helper;
  helper.SetSrcColor(0, 0, 0, 0);
  helper.SetTransition(1, 1, 1, 1, 1000);
  helper.StartTransition();
  EXPECT_TRUE(helper.isStart());

  struct Step {
    DWORD ms;  // since the start
    DWORD colour;
    bool changing;
  };
  // Halfway, 0.5 * 255 = 127.5 is cut down to 127, or 0x7F. At exactly 1000 ms the transition
  // already counts as finished, and later updates hold the destination colour.
  const Step kSteps[] = {
      {0, 0x00000000, true}, {500, 0x7F7F7F7F, true}, {1000, 0xFFFFFFFF, false}, {2500, 0xFFFFFFFF, false}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.ms);
    // The sum wraps as well: 500 ms after the start the tick count is 0, and at 1000 ms it is 500.
    // The elapsed time must come from an unsigned difference to stay right.
    clock.Set(0xFFFFFE0Cu + s.ms);
    EXPECT_EQ(helper.Update(), s.changing);
    EXPECT_EQ(helper.GetCurColor(), s.colour);
  }
  EXPECT_FALSE(helper.isStart()) << "arrived";
}

TEST(ColorTransitionTest, ATransitionOfNoTimeHasArrivedAtOnce) {
  // The clock never moves in this test, so the elapsed time and the duration are both 0, and a
  // plain division of the two would give NaN.
  FixedClock clock(1000);
  CColorTransitionHelper helper;
  helper.SetSrcColor(0.2f, 0.4f, 0.6f, 0.8f);
  helper.SetTransition(0.3f, 0.7f, 0.1f, 1.0f, 0);
  helper.StartTransition();
  EXPECT_FALSE(helper.Update());
  // Alpha comes first in the packed colour, and fractions are cut off: 1.0 gives FF, 0.3 * 255 =
  // 76.5 gives 4C, 0.7 * 255 = 178.5 gives B2 and 0.1 * 255 = 25.5 gives 19.
  EXPECT_EQ(helper.GetCurColor(), 0xFF4CB219u) << "the destination, no NaN channels";
  EXPECT_FALSE(helper.isStart());
}

}  // namespace
