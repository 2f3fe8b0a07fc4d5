// The effect data readers on files of the test's own: effect scripts (.mse) with their particle,
// mesh and light groups, effect mesh files (.mde) of both formats with their texture lists (.ifl),
// each malformed input with the rejection line and check number it must give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectData.h"
#include "EffectMesh.h"
#include "EffectWorld.h"
#include "GraphicImage.h"
#include "SoundScript.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"

namespace {

using namespace nerim::test;

// Built from the range and not from a C string, so zero bytes inside the file data are kept.
std::string Bytes(const std::vector<uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// A resource's name with '/' separators (the resource manager keeps '\\').
std::string Slashed(const char* name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Gives each test its own data directory and resource manager. Scripts are loaded straight into a
// CEffectData, which has to be deleted by hand; meshes come from the resource manager and are kept
// by reference until TearDown.
class EffectReadersTest : public testing::Test {
 protected:
  // Loads the script text as fx/test.mse; the log it wrote.
  bool Load(const std::string& text, std::string* log, CEffectData** out = nullptr) {
    // Every script goes to the same path, so each call overwrites the one before. That is why
    // names without a drive resolve to fx/ in the expectations.
    world_.dir().write("fx/test.mse", text);
    CEffectData* data = CEffectData::New();
    // The capture covers the load alone, so the log holds nothing from writing the file or from
    // deleting the data.
    testing::internal::CaptureStderr();
    const bool loaded = data->LoadScript("fx/test.mse");
    *log = testing::internal::GetCapturedStderr();
    // With out given the caller gets the data even if the load failed, and has to delete it;
    // otherwise it is deleted here.
    if (out)
      *out = data;
    else
      CEffectData::Delete(data);
    return loaded;
  }
  // Loads bytes as an effect mesh resource through the resource manager.
  CEffectMesh* LoadMesh(const std::string& path, const std::string& bytes, std::string* log) {
    // Callers pass a new path for each file, because the resource manager hands out resources by
    // path and one already loaded would not read the new bytes.
    world_.dir().write(path, bytes);
    CResource* resource = world_.resources().GetResourcePointer(path.c_str());
    // The fatal ASSERT macros work only in functions returning void, so the null case is reported
    // here and then left by hand.
    EXPECT_NE(resource, nullptr);
    if (!resource) return nullptr;
    // The resource manager chooses the class from the file's extension; the static_cast at the end
    // relies on this type.
    EXPECT_TRUE(resource->IsType(CEffectMesh::Type()));
    testing::internal::CaptureStderr();
    // The first reference is what reads the file, so the capture is placed around this call and
    // not around GetResourcePointer.
    resource->AddReference();
    *log = testing::internal::GetCapturedStderr();
    // Keeps the reference until TearDown, so the returned pointer stays valid for the whole test
    // body.
    held_.push_back(resource);
    return static_cast<CEffectMesh*>(resource);
  }
  void TearDown() override {
    // One Release for each AddReference made in LoadMesh, done here while world_ and its resource
    // manager still exist.
    for (CResource* r : held_) r->Release();
  }

  EffectWorld world_;
  std::vector<CResource*> held_;
};

// ---- effect scripts ----------------------------------------------------------------------------------

struct ScriptCase {
  std::string name;
  std::string text;
  // Independent of the rejection: a faulty optional table leaves a line in the log and the script
  // still loads, while unbalanced braces fail the load without a line.
  bool loads;
  std::string rejection;  // the last rejection line, "" for none
};

std::vector<ScriptCase> ScriptCases() {
  // The group writers start from a complete group. The maps replace values by key, an empty value
  // leaves the key out, and the last argument adds lines. A direct position key is a time, its
  // type and three numbers; a Bezier key has three more for its control point, so five numbers are
  // one short. Tables are pairs of time and value, so three numbers leave a time without a value.
  // 1e39 is beyond the largest float, about 3.4e38.
  std::vector<ScriptCase> cases = {
      {"radius only", "BoundingSphereRadius 100\n", true, ""},
      {"every kind of group", ParticleGroup() + MeshGroup() + LightGroup(), true, ""},
      {"other groups are skipped", "Group Lights\n{\n\tfoo 1\n}\nGroup MESHES\n{\n}\n", true, ""},
      {"empty position list", ParticleGroup({}, {}, "\tTimeEventPosition\n"), true, ""},
      {"unknown moving type", LightGroup({{"TimeEventPosition", "0 moving_type_direct 0 0 0"}}), false,
       "client/EffectLib/EffectElementBase:71"},
      {"Bezier key with two control values",
       LightGroup({{"TimeEventPosition", "0 MOVING_TYPE_BEZIER_CURVE 0 0 0 1 1"}}), false,
       "client/EffectLib/EffectElementBase:71"},
      {"direct key cut short", LightGroup({{"TimeEventPosition", "0 MOVING_TYPE_DIRECT 0 0 0 1"}}), false,
       "client/EffectLib/EffectElementBase:71"},
      {"odd optional alpha keys", MeshGroup({}, {{"TimeEventAlpha", "0 1 0.5"}}), true,
       "client/EffectLib/Type:20"},
      {"odd optional emitter table", ParticleGroup({{"TimeEventEmittingVelocity", "0 1 2"}}), true,
       "client/EffectLib/Type:20"},
      {"odd required table", ParticleGroup({{"TimeEventLifeTime", "0 1 2"}}), false,
       "client/EffectLib/ParticleSystemData:151"},
      {"missing optional keys", LightGroup({{"Duration", ""}, {"LoopFlag", ""}, {"TimeEventRange", ""}}),
       true, "client/EffectLib/Type:14"},
      {"more mesh elements than child groups", MeshGroup({{"MeshElementCount", "2"}}), false,
       "client/EffectLib/EffectMesh:939"},
      {"a huge mesh element count", MeshGroup({{"MeshElementCount", "4000000000"}}), false,
       "client/EffectLib/EffectMesh:939"},
      {"no mesh elements", MeshGroup({{"MeshElementCount", "0"}}, {}, 0), true, ""},
      {"a failed group fails the script after the groups before it",
       LightGroup() + LightGroup({{"MaxRange", ""}}), false, "client/EffectLib/SimpleLightData:128"},
      {"unbalanced braces", "Group Light\n{\n\tMaxRange 1\n", false, ""},
      // Numbers that are not finite count as missing: a required key so given rejects the group.
      {"a life time that is not a number", ParticleGroup({{"TimeEventLifeTime", "0 nan"}}), false,
       "client/EffectLib/ParticleSystemData:151"},
      {"an infinite emission time", ParticleGroup({{"TimeEventEmissionCountPerSecond", "inf 5"}}), false,
       "client/EffectLib/ParticleSystemData:145"},
      {"a size beyond a float", ParticleGroup({{"TimeEventSizeX", "0 1e39"}}), false,
       "client/EffectLib/ParticleSystemData:157"},
      {"a texture frame delay that is not a number", ParticleGroup({}, {{"TexAniDelay", "NAN"}}), false,
       "client/EffectLib/ParticleSystemData:236"},
      {"a mesh frame delay that is not a number", MeshGroup({{"MeshAnimationFrameDelay", "nan"}}), false,
       "client/EffectLib/EffectMesh:931"},
      {"an infinite mesh texture frame delay", MeshGroup({}, {{"TextureAnimationFrameDelay", "inf"}}), false,
       "client/EffectLib/EffectMesh:985"},
      {"an ambient colour that is not a number", LightGroup({{"AmbientColor", "nan 0 0 1"}}), false,
       "client/EffectLib/SimpleLightData:114"},
      {"an infinite range", LightGroup({{"MaxRange", "infinity"}}), false,
       "client/EffectLib/SimpleLightData:128"},
  };
  // Each required key left out gives its own check.
  const std::pair<const char*, int> kEmitter[] = {
      {"MaxEmissionCount", 45},   {"EmitterShape", 65},    {"TimeEventEmissionCountPerSecond", 145},
      {"TimeEventLifeTime", 151}, {"TimeEventSizeX", 157}, {"TimeEventSizeY", 163}};
  // The check number is part of the expected text: without EmitterShape the last line has to end
  // in ParticleSystemData:65. Each case drops one key and leaves the others whole.
  for (const auto& [key, check] : kEmitter)
    cases.push_back({std::string("particle without ") + key, ParticleGroup({{key, ""}}), false,
                     "client/EffectLib/ParticleSystemData:" + std::to_string(check)});
  // These keys belong to the particle part of the group, which is the second argument of
  // ParticleGroup; the first holds the emitter's.
  const std::pair<const char*, int> kParticle[] = {{"BillboardType", 187},
                                                   {"RotationType", 194},
                                                   {"RotationSpeed", 200},
                                                   {"RotationRandomStartingBegin", 206},
                                                   {"RotationRandomStartingEnd", 212},
                                                   {"StretchEnable", 223},
                                                   {"TexAniType", 230},
                                                   {"TexAniDelay", 236},
                                                   {"TexAniRandomStartFrameEnable", 242},
                                                   {"TimeEventScaleX", 276},
                                                   {"TimeEventScaleY", 282},
                                                   {"TimeEventColorRed", 293},
                                                   {"TimeEventColorGreen", 299},
                                                   {"TimeEventColorBlue", 305},
                                                   {"TimeEventAlpha", 311},
                                                   {"TimeEventRotation", 349},
                                                   {"TextureFiles", 358}};
  // The empty emitter map keeps that part complete, so the reader gets past it and reaches the
  // check of the particle key.
  for (const auto& [key, check] : kParticle)
    cases.push_back({std::string("particle without ") + key, ParticleGroup({}, {{key, ""}}), false,
                     "client/EffectLib/ParticleSystemData:" + std::to_string(check)});
  // Keys of both parts missing: the emitter's is reported.
  cases.push_back({"particle without keys of both parts",
                   ParticleGroup({{"EmitterShape", ""}}, {{"BillboardType", ""}}), false,
                   "client/EffectLib/ParticleSystemData:65"});
  const std::pair<const char*, int> kMeshGroup[] = {{"MeshFileName", 913},
                                                    {"MeshAnimationLoopEnable", 921},
                                                    {"MeshAnimationFrameDelay", 931},
                                                    {"MeshElementCount", 939}};
  // Keys of the Mesh group itself; those of its child groups, one for each element, follow below.
  for (const auto& [key, check] : kMeshGroup)
    cases.push_back({std::string("mesh without ") + key, MeshGroup({{key, ""}}), false,
                     "client/EffectLib/EffectMesh:" + std::to_string(check)});
  const std::pair<const char*, int> kMeshElement[] = {{"BillboardType", 954},
                                                      {"BlendingEnable", 960},
                                                      {"BlendingSrcType", 966},
                                                      {"BlendingDestType", 972},
                                                      {"TextureAnimationLoopEnable", 979},
                                                      {"TextureAnimationFrameDelay", 985}};
  // The second argument of MeshGroup changes the child group, so the Mesh group's own keys pass
  // and the element's check is reached.
  for (const auto& [key, check] : kMeshElement)
    cases.push_back({std::string("mesh element without ") + key, MeshGroup({}, {{key, ""}}), false,
                     "client/EffectLib/EffectMesh:" + std::to_string(check)});
  // Duration, LoopFlag and TimeEventRange are not in this list: they are optional, and a light
  // without them loads with defaults.
  const std::pair<const char*, int> kLight[] = {{"AmbientColor", 114}, {"DiffuseColor", 121},
                                                {"MaxRange", 128},     {"Attenuation0", 135},
                                                {"Attenuation1", 142}, {"Attenuation2", 149}};
  for (const auto& [key, check] : kLight)
    cases.push_back({std::string("light without ") + key, LightGroup({{key, ""}}), false,
                     "client/EffectLib/SimpleLightData:" + std::to_string(check)});
  return cases;
}

TEST_F(EffectReadersTest, EffectScriptCorpus) {
  for (const ScriptCase& c : ScriptCases()) {
    SCOPED_TRACE(c.name);
    std::string log;
    // No out pointer is passed, so Load deletes the data itself after each case.
    EXPECT_EQ(Load(c.text, &log), c.loads) << log;
    // Compares the last rejection only. For the particle with keys missing from both parts that is
    // 65 and not 187, which shows that reading stops at the first required key it misses.
    EXPECT_EQ(LastRejection(log), c.rejection) << log;
  }
}

TEST_F(EffectReadersTest, AMissingScriptFailsWithoutARejection) {
  CEffectData* data = CEffectData::New();
  testing::internal::CaptureStderr();
  // The file cannot be opened, so no key is ever checked and the log holds no rejection line.
  EXPECT_FALSE(data->LoadScript("fx/none.mse"));
  EXPECT_EQ(LastRejection(testing::internal::GetCapturedStderr()), "");
  // A failed load does not free the object; whoever called New still has to delete it.
  CEffectData::Delete(data);
}

TEST_F(EffectReadersTest, ScriptTopLevelAndGroupDispatch) {
  std::string log;
  CEffectData* data = nullptr;
  // Elements are counted by kind, in file order: the two Mesh groups become indices 0 and 1
  // although a particle and a light stand between them. The group named lights is not a light and
  // is skipped.
  ASSERT_TRUE(Load("BoundingSphereRadius 100\nGroup lights\n{\n}\n" + MeshGroup() + ParticleGroup() +
                       LightGroup() + MeshGroup({{"MeshFileName", "\"d:/tolv work/other.mde\""}}),
                   &log, &data))
      << log;
  EXPECT_FLOAT_EQ(data->GetBoundingSphereRadius(), 100.0f);
  // The script gives a radius but no position, which then stays at the origin.
  EXPECT_EQ(data->GetBoundingSpherePosition(), D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(data->GetParticleCount(), 1u);
  // One past the last element gives null and not an invalid pointer.
  EXPECT_EQ(data->GetParticlePointer(1), nullptr);
  ASSERT_EQ(data->GetMeshCount(), 2u);
  EXPECT_STREQ(data->GetMeshPointer(0)->GetMeshFileName(), "fx/ring.mde");  // beside the script
  // This name has a drive, so it is taken as it stands and not placed beside the script.
  EXPECT_STREQ(data->GetMeshPointer(1)->GetMeshFileName(), "d:/tolv work/other.mde");
  EXPECT_EQ(data->GetLightCount(), 1u);
  // The path fx/test.mse has no drive, so no sound script belongs to it.
  EXPECT_TRUE(data->GetSoundInstanceVector().empty());
  EXPECT_STREQ(data->GetFileName(), "fx/test.mse");
  CEffectData::Delete(data);
}

TEST_F(EffectReadersTest, ParticleGroupKeysTexturesAndMergedColourTable) {
  std::string log;
  CEffectData* data = nullptr;
  ASSERT_TRUE(
      Load(ParticleGroup({}, {{"TimeEventColorRed", "0 0 1 1"}, {"TimeEventAlpha", "0 1 0.5 0.2 1 0"}},
                         "\tStartTime 0.25\n"),
           &log, &data))
      << log;
  CParticleSystemData* particle = data->GetParticlePointer(0);
  ASSERT_NE(particle, nullptr);
  EXPECT_FLOAT_EQ(particle->GetStartTime(), 0.25f);
  // Both property references point into data and are valid only until the Delete at the end of the
  // test.
  const CEmitterProperty& e = *particle->GetEmitterPropertyPointer();
  EXPECT_EQ(e.m_dwMaxEmissionCount, 100u);
  EXPECT_FLOAT_EQ(e.m_fCycleLength, 2.0f);
  EXPECT_EQ(e.GetEmitterShape(), 3);
  EXPECT_EQ(e.GetEmitterAdvancedType(), 1);
  EXPECT_TRUE(e.isEmitFromEdge());
  EXPECT_EQ(e.m_v3EmittingSize, D3DXVECTOR3(1, 2, 3));
  float value = 0;
  e.GetParticleLifeTime(5.0f, &value);
  EXPECT_FLOAT_EQ(value, 1.5f);

  const CParticleProperty& p = *particle->GetParticlePropertyPointer();
  EXPECT_EQ(p.m_byDestBlendType, 6);
  EXPECT_EQ(p.m_wRotationRandomStartingEnd, 350);
  // The script has no constant Gravity, so the table with its two keys is used.
  ASSERT_EQ(p.m_TimeEventGravity.size(), 2u);
  // Red and alpha have keys at different times: one colour key at each, channels blended.
  ASSERT_EQ(p.m_TimeEventColor.size(), 3u);
  // Red has keys at 0 and 1, alpha at 0, 0.5 and 1, so the merged times are 0, 0.5 and 1. At 0.5
  // red is halfway between 0 and 1, which gives 0.5, while alpha takes its own key, 0.2.
  EXPECT_FLOAT_EQ(p.m_TimeEventColor[1].m_fTime, 0.5f);
  EXPECT_FLOAT_EQ(p.m_TimeEventColor[1].m_Value.r, 0.5f);
  EXPECT_FLOAT_EQ(p.m_TimeEventColor[1].m_Value.g, 1.0f);
  EXPECT_FLOAT_EQ(p.m_TimeEventColor[1].m_Value.a, 0.2f);
  EXPECT_FLOAT_EQ(p.m_TimeEventColor[2].m_Value.a, 0.0f);
  // Names without ':' are beside the script; images are created, not read.
  ASSERT_EQ(p.GetTextureVector().size(), 2u);
  ASSERT_NE(p.GetTextureVector()[0], nullptr);
  EXPECT_EQ(Slashed(p.GetTextureVector()[0]->GetFileName()), "fx/spark.dds");
  // The colon marks a full name, so the script's directory is not put in front.
  EXPECT_EQ(Slashed(p.GetTextureVector()[1]->GetFileName()), "d:/tolv work/shared.dds");
  // Two textures: no replacement.
  EXPECT_FALSE(particle->ChangeTexture("fx/other.dds"));
  EXPECT_EQ(p.GetTextureVector().size(), 2u);
  CEffectData::Delete(data);
}

TEST_F(EffectReadersTest, GravityAirResistanceAndDefaults) {
  // The expected values are the sizes of both tables and the first gravity value. A constant of
  // 9.8 turns the table of two keys into a single key; without constant or table the vector stays
  // empty.
  struct Case {
    const char* name;
    std::map<std::string, std::string> emitter, particle;
    size_t gravityKeys;
    float gravity;
    size_t airKeys;
  } const kCases[] = {
      {"a constant wins over the table", {}, {{"Gravity", "9.8"}}, 1, 9.8f, 1},
      {"neither key: no gravity", {}, {{"TimeEventGravity", ""}, {"TimeEventAirResistance", ""}}, 0, 0.0f, 0},
      {"the table", {}, {}, 2, 1.0f, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    CEffectData* data = nullptr;
    ASSERT_TRUE(Load(ParticleGroup(c.emitter, c.particle), &log, &data)) << log;
    const CParticleProperty& p = *data->GetParticlePointer(0)->GetParticlePropertyPointer();
    ASSERT_EQ(p.m_TimeEventGravity.size(), c.gravityKeys);
    // The table may be empty, and reading its first key would then be out of bounds.
    if (c.gravityKeys) {
      EXPECT_FLOAT_EQ(p.m_TimeEventGravity[0].m_Value, c.gravity);
    }
    EXPECT_EQ(p.m_TimeEventAirResistance.size(), c.airKeys);
    CEffectData::Delete(data);
  }
  // Optional emitter keys left out take their defaults; an optional table is one zero key.
  std::string log;
  CEffectData* data = nullptr;
  // EmittingSize has two of its three numbers here, so it counts as missing and the whole vector
  // falls back to zero; the 1 and 2 are not kept.
  ASSERT_TRUE(Load(ParticleGroup({{"CycleLength", ""},
                                  {"EmitterAdvancedType", ""},
                                  {"TimeEventEmittingVelocity", ""},
                                  {"EmittingSize", "1 2"}},
                                 {{"SrcBlendType", ""}, {"DestBlendType", ""}, {"ColorOperationType", ""}}),
                   &log, &data))
      << log;
  CParticleSystemData* particle = data->GetParticlePointer(0);
  const CEmitterProperty& e = *particle->GetEmitterPropertyPointer();
  // The default is set by the reader when the key is absent; an element that has not read a script
  // holds 0 instead.
  EXPECT_FLOAT_EQ(e.m_fCycleLength, 0.05f);
  EXPECT_EQ(e.GetEmitterShape(), 3);
  EXPECT_EQ(e.GetEmitterAdvancedType(), 0);
  EXPECT_EQ(e.m_v3EmittingSize, D3DXVECTOR3(0, 0, 0));
  ASSERT_EQ(e.m_TimeEventEmittingVelocity.size(), 1u);
  EXPECT_FLOAT_EQ(e.m_TimeEventEmittingVelocity[0].m_Value, 0.0f);
  const CParticleProperty& p = *particle->GetParticlePropertyPointer();
  EXPECT_EQ(p.m_bySrcBlendType, 5);
  EXPECT_EQ(p.m_byDestBlendType, 2);
  EXPECT_EQ(p.m_byColorOperationType, 4);
  CEffectData::Delete(data);
  // A returned element is clear: a new one reads no cycle length until a script sets it.
  CParticleSystemData* fresh = CParticleSystemData::New();
  EXPECT_FLOAT_EQ(fresh->GetEmitterPropertyPointer()->m_fCycleLength, 0.0f);
  CParticleSystemData::Delete(fresh);
}

TEST_F(EffectReadersTest, OptionalNumbersThatAreNotFiniteTakeTheirDefaults) {
  std::string log;
  CEffectData* data = nullptr;
  // One bad number drops its whole key and the other numbers of the key are not kept: 1 -inf 3
  // gives a size of zero, and a nan in the third value of TimeEventRange empties that table. All
  // these keys are optional, so the script still loads.
  ASSERT_TRUE(Load(
      "BoundingSphereRadius nan\nBoundingSpherePosition 0 inf 0\n" +
          ParticleGroup(
              {{"CycleLength", "nan"}, {"EmittingSize", "1 -inf 3"}, {"TimeEventEmittingVelocity", "0 1e39"}},
              {{"Gravity", "nan"}}, "\tStartTime inf\n\tTimeEventPosition 0 MOVING_TYPE_DIRECT 1 nan 3\n") +
          LightGroup({{"Duration", "inf"}, {"TimeEventRange", "0 1 nan 0.5"}}),
      &log, &data))
      << log;
  EXPECT_EQ(data->GetBoundingSphereRadius(), 0.0f);
  EXPECT_EQ(data->GetBoundingSpherePosition(), D3DXVECTOR3(0, 0, 0));
  CParticleSystemData* particle = data->GetParticlePointer(0);
  EXPECT_EQ(particle->GetStartTime(), 0.0f);
  // A nan in a position key only empties the path, unlike a key that is cut short, which fails the
  // script.
  EXPECT_TRUE(particle->GetPositionKeys().empty());
  const CEmitterProperty& e = *particle->GetEmitterPropertyPointer();
  EXPECT_FLOAT_EQ(e.m_fCycleLength, 0.05f);
  EXPECT_EQ(e.m_v3EmittingSize, D3DXVECTOR3(0, 0, 0));
  // 1e39 overflows a float, so the table counts as missing and becomes the single zero key of an
  // absent one.
  ASSERT_EQ(e.m_TimeEventEmittingVelocity.size(), 1u);
  EXPECT_EQ(e.m_TimeEventEmittingVelocity[0].m_Value, 0.0f);
  // The constant is missing: the table gives the gravity.
  EXPECT_EQ(particle->GetParticlePropertyPointer()->m_TimeEventGravity.size(), 2u);
  CLightData* light = data->GetLightPointer(0);
  // The default duration is 1 second, the same as for a light without the key.
  EXPECT_FLOAT_EQ(light->GetDuration(), 1.0f);
  EXPECT_TRUE(light->GetRangeKeys().empty());
  CEffectData::Delete(data);
}

TEST_F(EffectReadersTest, MeshElementsByPositionAndTheirDefaults) {
  std::string log;
  CEffectData* data = nullptr;
  // The group b stands before a in the file, so it is element 0: indices follow the file's order
  // and not the names. Only a changes BillboardType to 3 and drops its optional keys, so the two
  // elements can be told apart.
  const std::string text =
      GroupText("Mesh", MeshGroupKeys(), {{"MeshElementCount", "2"}},
                GroupText("b", MeshElementKeys()) + GroupText("a", MeshElementKeys(),
                                                              {{"BillboardType", "3"},
                                                               {"ColorOperationType", ""},
                                                               {"ColorFactor", ""},
                                                               {"TimeEventAlpha", ""},
                                                               {"TextureAnimationStartFrame", ""}}));
  ASSERT_TRUE(Load(text, &log, &data)) << log;
  CEffectMeshScript* mesh = data->GetMeshPointer(0);
  EXPECT_TRUE(mesh->isMeshAnimationLoop());
  EXPECT_EQ(mesh->GetMeshAnimationLoopCount(), 2);
  EXPECT_FLOAT_EQ(mesh->GetMeshAnimationFrameDelay(), 0.05f);
  ASSERT_EQ(mesh->GetMeshElementCount(), 2u);
  EXPECT_EQ(mesh->GetBillboardType(0), 1);  // from b, the first child
  EXPECT_EQ(mesh->GetBillboardType(1), 3);  // from a
  unsigned char op = 0;
  D3DXCOLOR colour;
  // Element 0 keeps the script's value 7, while element 1, which has no such key, gets the default
  // 4.
  ASSERT_TRUE(mesh->GetColorOperationType(0, &op));
  EXPECT_EQ(op, 7);
  ASSERT_TRUE(mesh->GetColorOperationType(1, &op));
  EXPECT_EQ(op, 4);
  ASSERT_TRUE(mesh->GetColorFactor(1, &colour));
  // A missing colour factor is opaque white, which leaves a multiplied colour unchanged.
  EXPECT_EQ(colour, D3DXCOLOR(1, 1, 1, 1));
  CEffectMeshScript::SMeshData* element = nullptr;
  ASSERT_TRUE(mesh->GetMeshDataPointer(1, &element));
  EXPECT_EQ(element->dwTextureAnimationStartFrame, 0u);
  // A missing alpha table stays empty, unlike the emitter's velocity table, which gets one zero
  // key.
  EXPECT_TRUE(element->TimeEventAlpha.empty());
  // Past the end: defaults, and the rejection line for the four checked getters.
  testing::internal::CaptureStderr();
  // Two elements make index 2 the first one past the end. This getter and isBlendingEnable return
  // a default without logging; the expected log has lines for the four calls after them only.
  EXPECT_EQ(mesh->GetBillboardType(2), 0);
  EXPECT_FALSE(mesh->isBlendingEnable(2));
  EXPECT_FALSE(mesh->GetColorOperationType(2, &op));
  EXPECT_FALSE(mesh->GetColorFactor(2, &colour));
  TTimeEventTableFloat* alpha = nullptr;
  EXPECT_FALSE(mesh->GetTimeTableAlphaPointer(2, &alpha));
  EXPECT_FALSE(mesh->GetMeshDataPointer(2, &element));
  // The whole log is compared, so the order of the four lines follows the order of the calls
  // above; swapping two calls would break the match.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Original effect reader rejected client/EffectLib/EffectMesh:795\n"
            "Original effect reader rejected client/EffectLib/EffectMesh:828\n"
            "Original effect reader rejected client/EffectLib/EffectMesh:841\n"
            "Original effect reader rejected client/EffectLib/EffectMesh:855\n");
  CEffectData::Delete(data);
}

TEST_F(EffectReadersTest, LightRangeKeysAndRequiredKeysOnly) {
  std::string log;
  CEffectData* data = nullptr;
  // Light 0 has a position and the default range table, light 1 has no optional keys, and light 2
  // has a table that ends below zero. The three are read by these indices below.
  ASSERT_TRUE(
      Load(LightGroup({{"TimeEventPosition", "0 MOVING_TYPE_DIRECT 1 2 3"}}) +
               LightGroup({{"Duration", ""}, {"LoopFlag", ""}, {"LoopCount", ""}, {"TimeEventRange", ""}}) +
               LightGroup({{"TimeEventRange", "0 1 1 -0.5"}}),
           &log, &data))
      << log;
  CLightData* light = data->GetLightPointer(0);
  // The table holds shares of MaxRange, which is 200 here: 0.75 at time 0.5 gives 150 and 0.5 at
  // time 1 gives 100. Past the last key the last value holds, so time 7 still gives 100.
  struct Case {
    float time, range;
  } const kCases[] = {{0.0f, 200.0f}, {0.5f, 150.0f}, {1.0f, 100.0f}, {7.0f, 100.0f}};
  for (const Case& c : kCases) {
    float range = -1;
    light->GetRange(c.time, range);
    EXPECT_FLOAT_EQ(range, c.range) << c.time;
  }
  D3DLIGHT9 record;
  // D3DLIGHT9 has no constructor, so it is cleared first; a field that InitializeLight leaves
  // alone is then zero and not random.
  std::memset(&record, 0, sizeof record);
  light->InitializeLight(record);
  EXPECT_EQ(record.Type, D3DLIGHT_POINT);
  // The record starts with the full MaxRange; GetRange gives the range for later times.
  EXPECT_FLOAT_EQ(record.Range, 200.0f);
  // The position comes from the first position key, 1 2 3.
  EXPECT_FLOAT_EQ(record.Position.z, 3.0f);
  EXPECT_FLOAT_EQ(record.Diffuse.g, 0.5f);
  EXPECT_FLOAT_EQ(record.Attenuation2, 0.001f);

  CLightData* plain = data->GetLightPointer(1);
  EXPECT_FLOAT_EQ(plain->GetDuration(), 1.0f);
  EXPECT_FALSE(plain->isLoop());
  float range = 0;
  // Without a range table the light keeps its full MaxRange at any time, here 200 at 5 seconds.
  plain->GetRange(5.0f, range);
  EXPECT_FLOAT_EQ(range, 200.0f);

  CLightData* negative = data->GetLightPointer(2);
  // The table falls from 1 to -0.5, so 200 times -0.5 would give -100 at time 1; the getter stops
  // at 0.
  negative->GetRange(1.0f, range);
  EXPECT_FLOAT_EQ(range, 0.0f);
  CEffectData::Delete(data);
}

TEST_F(EffectReadersTest, PositionPathsAndScalarKeys) {
  std::string log;
  CEffectData* data = nullptr;
  ASSERT_TRUE(Load(
      LightGroup({{"TimeEventPosition", "0 MOVING_TYPE_DIRECT 0 0 0 2 MOVING_TYPE_DIRECT 10 0 0"}}) +
          LightGroup({{"TimeEventPosition",
                       "0 MOVING_TYPE_BEZIER_CURVE 0 0 0 0 10 0 1 MOVING_TYPE_DIRECT 10 0 0"}}) +
          LightGroup({{"TimeEventPosition",
                       "1 MOVING_TYPE_DIRECT 1 0 0 1 MOVING_TYPE_DIRECT 2 0 0 2 MOVING_TYPE_DIRECT 3 0 0"}}) +
          LightGroup({{"TimeEventPosition", ""}}),
      &log, &data))
      << log;
  // Light 0 moves from 0 to 10 in two seconds, so it is at 5 after one, and it holds its end
  // positions outside the keys. The Bezier path of light 1 is halfway at 0.5: half of the control
  // point (0, 10, 0) plus a quarter of the end (10, 0, 0) is (2.5, 5, 0). Light 2 has two keys at
  // time 1: the first counts at exactly 1, and the second starts the way to the next key, so 1.5
  // lies between 2 and 3.
  struct Case {
    size_t light;
    float time;
    D3DXVECTOR3 at;
  } const kCases[] = {
      {0, 1.0f, {5, 0, 0}}, {0, 3.0f, {10, 0, 0}},   {0, -1.0f, {0, 0, 0}}, {1, 0.5f, {2.5f, 5, 0}},
      {2, 1.0f, {1, 0, 0}}, {2, 1.5f, {2.5f, 0, 0}}, {3, 4.0f, {0, 0, 0}},
  };
  for (const Case& c : kCases) {
    // Starts at a position that no case expects, so a getter that leaves it unwritten fails. This
    // matters for light 3, which has no keys and must still give zero.
    D3DXVECTOR3 at(9, 9, 9);
    data->GetLightPointer(c.light)->GetPosition(c.time, at);
    EXPECT_NEAR(at.x, c.at.x, 1e-5f) << c.light << " at " << c.time;
    EXPECT_NEAR(at.y, c.at.y, 1e-5f) << c.light << " at " << c.time;
  }
  CEffectData::Delete(data);

  const TTimeEventTableFloat table = {{0, 10}, {0.5f, 30}, {0.5f, 40}, {1, 0}};
  // Two keys share the time 0.5 and the first one counts: 30 and not 40.
  EXPECT_FLOAT_EQ(GetTimeEventBlendValue(0.5f, table), 30.0f);
  const TTimeEventTableFloat line = {{0, 10}, {1, 20}};
  // A quarter of the way from 10 to 20 is 12.5. Before the first key and after the last one the
  // end values hold.
  EXPECT_FLOAT_EQ(GetTimeEventBlendValue(0.25f, line), 12.5f);
  EXPECT_FLOAT_EQ(GetTimeEventBlendValue(-1.0f, line), 10.0f);
  EXPECT_FLOAT_EQ(GetTimeEventBlendValue(2.0f, line), 20.0f);
  // An empty table gives 0, so callers need not check for keys first.
  EXPECT_FLOAT_EQ(GetTimeEventBlendValue(0.25f, TTimeEventTableFloat{}), 0.0f);
  const TTimeEventTableFloat unordered = {{0, 1}, {5, 2}, {1, 3}, {10, 4}};
  const float v = GetTimeEventBlendValue(2.0f, unordered);
  // With keys out of order no exact value is promised, only one within the table's values 1 to 4.
  // A NaN fails both comparisons.
  EXPECT_TRUE(v >= 1.0f && v <= 4.0f) << v;
}

// ---- effect scripts and their sound scripts ----------------------------------------------------------

TEST_F(EffectReadersTest, SoundScriptPathsOfEffectScripts) {
  // The drive and the first directory are replaced by sound/ and the extension becomes .mss; a
  // name without an extension just gets it added. There is no sound script, and so an empty path,
  // when the name has no drive or nothing before its extension.
  struct Case {
    const char* path;
    const char* sound;
  } const kCases[] = {
      {"d:/tolv work/effect/hit.mse", "sound/effect/hit.mss"},
      {"effect/hit.mse", ""},
      {"d:/tolv work/.mse", ""},
      {"d:/tolv work/a", "sound/a.mss"},
  };
  for (const Case& c : kCases) EXPECT_EQ(CEffectData::SoundScriptPathOf(c.path), c.sound) << c.path;

  // The stored name is normalised; the matching sound script fills the sound list.
  world_.dir().write("tolv work/effect/hit.mse", "BoundingSphereRadius 1\n");
  // The first name is in quotes because it contains a space; without them it would be read as two
  // values.
  world_.dir().write("sound/effect/hit.mss",
                     "SoundDataCount 2\nSoundData00 0.5 \"sound/a b.wav\"\nSoundData01 1.0 c.wav\n");
  CEffectData* data = CEffectData::New();
  // The sound script is looked up from the normalised name, so the capitals and backslashes given
  // here still lead to sound/effect/hit.mss.
  ASSERT_TRUE(data->LoadScript("D:\\Tolv Work\\Effect\\Hit.MSE"));
  EXPECT_STREQ(data->GetFileName(), "d:/tolv work/effect/hit.mse");
  ASSERT_EQ(data->GetSoundInstanceVector().size(), 2u);
  // Times in seconds become frames at 60 a second: 0.5 gives frame 30 and 1.0 gives frame 60.
  EXPECT_EQ(data->GetSoundInstanceVector()[0].dwFrame, 30u);
  EXPECT_EQ(data->GetSoundInstanceVector()[0].strFileName, "sound/a b.wav");
  EXPECT_EQ(data->GetSoundInstanceVector()[1].dwFrame, 60u);
  CEffectData::Delete(data);

  // Without a sound script the effect loads with no sounds.
  world_.dir().write("tolv work/effect/quiet.mse", "BoundingSphereRadius 1\n");
  data = CEffectData::New();
  // The path has a matching sound script name but no such file exists, which does not fail the
  // effect.
  ASSERT_TRUE(data->LoadScript("d:/tolv work/effect/quiet.mse"));
  EXPECT_TRUE(data->GetSoundInstanceVector().empty());
  CEffectData::Delete(data);
}

// ---- effect mesh files -------------------------------------------------------------------------------

MdeFile Triangle(bool newFormat, const std::string& texture = "fx/tex.dds") {
  // One mesh with a single one-triangle frame of visibility 0.5, as the valid base that the cases
  // below cut short or alter. The texture name needs no file behind it.
  MdeFile file;
  file.newFormat = newFormat;
  file.meshes.push_back(MdeMesh{"ring", texture, {MdeTriangleFrame(0.5f)}});
  return file;
}

// Takes the size as well, because the zero byte after the text belongs to the magic: MDEData002
// has 10 characters and is written as 11 bytes.
std::string Magic(const char* text, size_t size) {
  return std::string(text, size);
}

// The 8 bytes after the magic: the mesh count and then the frame count, both signed, so that the
// cases can make them negative.
std::string Counts(int32_t meshes, int32_t frames) {
  std::string out(8, '\0');
  std::memcpy(&out[0], &meshes, 4);
  std::memcpy(&out[4], &frames, 4);
  return out;
}

struct MeshCase {
  std::string name;
  std::string bytes;
  // False means that the resource stays empty; the resource object itself exists either way.
  bool loads;
  std::string rejection;
  // What GetMeshCount gives afterwards: 0 for a file that was refused, even if some of its meshes
  // had been read.
  uint32_t meshes;
};

std::vector<MeshCase> MeshCases() {
  // Both magics take 11 bytes. After the counts the new format needs 160 bytes of names for each
  // mesh, so 159 fail and 160 zero bytes load when there are no frames. The old format also stores
  // counts with each mesh, so the same 160 bytes are too few there. A new frame header takes 17
  // bytes, and 176 bytes are the names and 16 more, one short. An unknown magic fails without a
  // rejection line.
  const std::string newMagic = Magic("MDEData002", 11), oldMagic = Magic("EffectData", 11);
  std::vector<MeshCase> cases = {
      {"too short", "MDEData", false, "client/EffectLib/EffectMesh:453", 0},
      {"a magic alone", newMagic, false, "client/EffectLib/EffectMesh:467", 0},
      {"a magic and zero counts", newMagic + Counts(0, 0), true, "", 0},
      {"another version", Magic("MDEData003", 11) + Counts(0, 0), false, "", 0},
      {"a magic without its zero byte", "EffectDataX" + Counts(0, 0), false, "", 0},
      {"a negative mesh count", newMagic + Counts(-1, 0), false, "client/EffectLib/EffectMesh:467", 0},
      {"a negative frame count", oldMagic + Counts(0, -1), false, "client/EffectLib/EffectMesh:467", 0},
      {"one mesh in 159 bytes", newMagic + Counts(1, 0) + std::string(159, 'a'), false,
       "client/EffectLib/EffectMesh:479", 0},
      {"one mesh in 160 bytes without frames", newMagic + Counts(1, 0) + std::string(160, '\0'), true, "", 1},
      {"the second mesh's texture name cut short", oldMagic + Counts(2, 0) + std::string(320, '\0'), false,
       "client/EffectLib/EffectMesh:499", 0},
      {"old shared counts cut short", oldMagic + Counts(1, 0) + std::string(160, '\0'), false,
       "client/EffectLib/EffectMesh:518", 0},
      {"fewer bytes than the frame headers", newMagic + Counts(1, 1) + std::string(176, '\0'), false,
       "client/EffectLib/EffectMesh:532", 0},
      {"a triangle, new format", Bytes(WriteEffectMesh(Triangle(true))), true, "", 1},
      {"a triangle, old format", Bytes(WriteEffectMesh(Triangle(false))), true, "", 1},
  };
  {  // The second frame's header cut short.
    // The whole first frame is needed: its 101 bytes get the file past the earlier check that
    // there is room for both frame headers, 34 bytes, so the cut is found at the second header
    // itself.
    MdeFile file = Triangle(true);
    file.meshes[0].frames.push_back(MdeTriangleFrame());
    std::string bytes = Bytes(WriteEffectMesh(file));
    // A one-triangle frame takes 101 bytes in the new format; taking off the second one and adding
    // 10 leaves 10 of its 17 header bytes.
    cases.push_back({"new frame header cut short", bytes.substr(0, bytes.size() - 101 + 10), false,
                     "client/EffectLib/EffectMesh:555", 0});
    MdeFile old = Triangle(false);
    old.meshes[0].frames.push_back(MdeTriangleFrame());
    bytes = Bytes(WriteEffectMesh(old));
    // The same frame takes 88 bytes in the old format, whose vertex and index counts stand with
    // the mesh and not in each frame; 2 bytes of the second header remain.
    cases.push_back({"old frame header cut short", bytes.substr(0, bytes.size() - 88 + 2), false,
                     "client/EffectLib/EffectMesh:570", 0});
  }
  {
    const std::string bytes = Bytes(WriteEffectMesh(Triangle(true)));
    // Of the 101 bytes of the frame 41 remain: the 17 of its header and 24 more, two of the three
    // positions at 12 bytes each.
    cases.push_back({"positions cut short", bytes.substr(0, bytes.size() - 60), false,
                     "client/EffectLib/EffectMesh:589", 0});
    // One missing byte at the very end is caught by the same check as the positions, before any of
    // the frame's data is used.
    cases.push_back({"texture indices cut short", bytes.substr(0, bytes.size() - 1), false,
                     "client/EffectLib/EffectMesh:589", 0});
  }
  for (int which = 0; which < 3; ++which) {
    // Case 1 uses the old format and the others the new one, so the index check is tried in both.
    // Three vertices allow the indices 0 to 2, so 3 is the first one too large, and -1 must not
    // pass as a large unsigned number.
    MdeFile file = Triangle(which != 1);
    if (which == 0) file.meshes[0].frames[0].positionIndices[2] = 3;
    if (which == 1) file.meshes[0].frames[0].texCoordIndices[1] = 3;
    if (which == 2) file.meshes[0].frames[0].positionIndices[0] = -1;
    cases.push_back({"an index out of range " + std::to_string(which), Bytes(WriteEffectMesh(file)), false,
                     "client/EffectLib/EffectMesh:609", 0});
  }
  {  // A count larger than the file, in a second frame.
    MdeFile file = Triangle(true);
    MdeFrame big = MdeTriangleFrame();
    file.meshes[0].frames.push_back(big);
    std::string bytes = Bytes(WriteEffectMesh(file));
    // With 12 bytes for a position this count gives 3 times 2 to the power 32, which is 0 when cut
    // to 32 bits; a size worked out that way would pass, so the check must not wrap.
    const uint32_t huge = 0x40000000u;
    // The offset passes the magic (11), the counts (8), the names (160), the first frame (101) and
    // the 5 bytes that stand before the vertex count in the second frame's header.
    std::memcpy(&bytes[11 + 8 + 160 + 101 + 5], &huge, 4);  // the second frame's vertex count
    cases.push_back({"a vertex count beyond the file", bytes, false, "client/EffectLib/EffectMesh:589", 0});
  }
  return cases;
}

TEST_F(EffectReadersTest, EffectMeshCorpus) {
  int n = 0;
  for (const MeshCase& c : MeshCases()) {
    SCOPED_TRACE(c.name);
    std::string log;
    // The number in the name gives each case its own resource, so none finds the one before still
    // loaded.
    CEffectMesh* mesh = LoadMesh("fx/case" + std::to_string(n++) + ".mde", c.bytes, &log);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(!mesh->IsEmpty(), c.loads) << log;
    EXPECT_EQ(LastRejection(log), c.rejection) << log;
    // After a failure the count has to be 0, so that no caller walks meshes that were only partly
    // read.
    EXPECT_EQ(mesh->GetMeshCount(), c.meshes);
  }
}

TEST_F(EffectReadersTest, EffectMeshTriangleAndNames) {
  MdeFile file = Triangle(true);
  // All 32 bytes of the name field are used. The reader keeps 31 of them and ends the name itself,
  // so that it cannot run on into the texture name.
  file.meshes[0].name = std::string(32, 'n');  // no terminator in the file
  std::string log;
  // These bytes are no image, and the mesh loads all the same: its textures are only named at this
  // point, not decoded.
  world_.dir().write("fx/tex.dds", "not read");
  CEffectMesh* mesh = LoadMesh("fx/tri.mde", Bytes(WriteEffectMesh(file)), &log);
  ASSERT_FALSE(mesh->IsEmpty()) << log;
  EXPECT_EQ(mesh->GetFrameCount(), 1);
  CEffectMesh::SEffectMeshData* data = mesh->GetMeshDataPointer(0);
  EXPECT_EQ(std::string(data->szObjectName), std::string(31, 'n'));
  ASSERT_EQ(data->EffectFrameDataVector.size(), 1u);
  const CEffectMesh::SEffectFrameData& frame = data->EffectFrameDataVector[0];
  EXPECT_FLOAT_EQ(frame.fVisibility, 0.5f);
  ASSERT_EQ(frame.pVertices.size(), 3u);
  EXPECT_EQ(frame.pVertices[1].position, D3DXVECTOR3(10, 0, 0));
  EXPECT_FLOAT_EQ(frame.pVertices[0].texCoord.x, 0.25f);
  EXPECT_FLOAT_EQ(frame.pVertices[0].texCoord.y, -0.75f);
  ASSERT_NE(mesh->GetTextureVectorPointer(0), nullptr);
  ASSERT_EQ(mesh->GetTextureVectorPointer(0)->size(), 1u);
  EXPECT_EQ(Slashed((*mesh->GetTextureVectorPointer(0))[0]->GetFileName()), "fx/tex.dds");
  // There is one mesh, so index 1 is past the end and gives null.
  EXPECT_EQ(mesh->GetTextureVectorPointer(1), nullptr);

  MdeFile bad = Triangle(true);
  bad.meshes.push_back(bad.meshes[0]);
  // Only the copy is damaged, and with three vertices 7 is out of range. The log has to name mesh
  // 1, counted from 0, so the first mesh must have passed.
  bad.meshes[1].frames[0].positionIndices[1] = 7;
  LoadMesh("fx/bad.mde", Bytes(WriteEffectMesh(bad)), &log);
  EXPECT_NE(log.find("CEffectMesh::__LoadDataSafe - invalid mesh index (mesh=1 frame=0)"), std::string::npos)
      << log;
}

TEST_F(EffectReadersTest, TextureListsOfEffectMeshes) {
  // The list mixes what the reader has to cope with: line ends of two characters, an empty line, a
  // model that is no image and is left out, and a last line without an end. Names are taken
  // relative to the list's directory.
  world_.dir().write("fx/anim.IFL", "a.dds\r\n\r\nsub/b.dds\r\nmodel.gr2\r\nc.dds");
  // The extension is matched in either case and with either separator. A missing list, an unknown
  // extension and an empty name all give no textures instead of an error.
  struct Case {
    const char* texture;
    std::vector<std::string> names;
  } const kCases[] = {
      {"fx/anim.IFL", {"fx/a.dds", "fx/sub/b.dds", "fx/c.dds"}},
      {"fx\\anim.ifl", {"fx/a.dds", "fx/sub/b.dds", "fx/c.dds"}},
      {"fx/missing.ifl", {}},
      {"fx/plain.tga", {"fx/plain.tga"}},
      {"fx/unknown.xyz", {}},
      {"", {}},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.texture);
    std::string log;
    CEffectMesh* mesh = LoadMesh("fx/list" + std::to_string(n++) + ".mde",
                                 Bytes(WriteEffectMesh(Triangle(true, c.texture))), &log);
    // The mesh has to load whatever its texture name leads to; this also makes sure that index 0
    // exists before its texture list is read below.
    ASSERT_FALSE(mesh->IsEmpty()) << log;
    std::vector<std::string> names;
    for (CGraphicImage* image : *mesh->GetTextureVectorPointer(0))
      names.push_back(Slashed(image->GetFileName()));
    // The order counts as well as the names: images stand in the order of the list's lines.
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
