// The outdoor map's passes on the recording Direct3D 9 fake: each leaves the render, texture-stage
// and sampler states and the transforms as it found them, but for those it is meant to leave set;
// the level of detail of each patch by its distance (a patch exactly at the no-fog distance on level
// 1), the fog splits without environment data (1800 and 11600, white), the splat counters, and the
// wire frame drawn as line lists over each level's edges.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Area.h"
#include "FakeD3D9.h"
#include "OutdoorDrawingFake.h"
#include "SpeedTreeWrapper.h"

namespace outdoor_pass_states {

using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor_drawing::DrawingEnvironment;
using nerim::test::outdoor_drawing::DrawingMap;
using nerim::test::outdoor_drawing::FakeSpecialFiles;
using nerim::test::outdoor_drawing::LookAtPlayer;
namespace fake = nerim::test::d3d9fake;

constexpr D3DTRANSFORMSTATETYPE kTransforms[] = {D3DTS_WORLD,    D3DTS_VIEW,     D3DTS_PROJECTION,
                                                 D3DTS_TEXTURE0, D3DTS_TEXTURE1, D3DTS_TEXTURE2};

// Everything the state manager keeps of the four kinds, by a name a failure can show.
std::map<std::string, std::string> StateSnapshot() {
  CStateManager& state = CStateManager::Instance();
  std::map<std::string, std::string> out;
  for (DWORD rs = 0; rs < 256; ++rs)
    out["RS" + std::to_string(rs)] = std::to_string(state.GetRenderState(D3DRENDERSTATETYPE(rs)));
  for (DWORD stage = 0; stage < 2; ++stage) {
    for (DWORD ts = 1; ts <= 32; ++ts)
      out["TS" + std::to_string(stage) + "." + std::to_string(ts)] =
          std::to_string(state.GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(ts)));
    for (DWORD ss = 1; ss <= 13; ++ss)
      out["SS" + std::to_string(stage) + "." + std::to_string(ss)] =
          std::to_string(state.GetSamplerState(stage, D3DSAMPLERSTATETYPE(ss)));
  }
  for (D3DTRANSFORMSTATETYPE type : kTransforms) {
    D3DXMATRIX m;
    state.GetTransform(type, &m);
    std::string text;
    for (float f : m.m[0]) text += std::to_string(f) + ",";
    for (float f : m.m[1]) text += std::to_string(f) + ",";
    for (float f : m.m[2]) text += std::to_string(f) + ",";
    for (float f : m.m[3]) text += std::to_string(f) + ",";
    out["TF" + std::to_string(type)] = text;
  }
  return out;
}

std::string RS(D3DRENDERSTATETYPE type) {
  return "RS" + std::to_string(type);
}
std::string TS(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
  return "TS" + std::to_string(stage) + "." + std::to_string(type);
}
std::string SS(DWORD stage, D3DSAMPLERSTATETYPE type) {
  return "SS" + std::to_string(stage) + "." + std::to_string(type);
}
std::string TF(D3DTRANSFORMSTATETYPE type) {
  return "TF" + std::to_string(type);
}

// Values nothing of the map sets, so that a state a pass forgets to put back shows.
void ScrambleStates() {
  CStateManager& state = CStateManager::Instance();
  for (auto [type, value] : std::initializer_list<std::pair<D3DRENDERSTATETYPE, DWORD>>{
           {D3DRS_ALPHABLENDENABLE, FALSE},
           {D3DRS_ALPHATESTENABLE, FALSE},
           {D3DRS_ALPHAREF, 7},
           {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
           {D3DRS_TEXTUREFACTOR, 0x12345678},
           {D3DRS_FOGENABLE, TRUE},
           {D3DRS_FOGCOLOR, 0xFF102030},
           {D3DRS_ZWRITEENABLE, TRUE},
           {D3DRS_ZENABLE, D3DZB_TRUE},
           {D3DRS_CULLMODE, D3DCULL_CCW},
           {D3DRS_COLORVERTEX, FALSE},
           {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
           {D3DRS_FILLMODE, D3DFILL_SOLID},
           {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
           {D3DRS_LIGHTING, TRUE},
           {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
           {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}})
    state.SetRenderState(type, value);
  for (DWORD stage = 0; stage < 2; ++stage) {
    state.SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 3 + stage);
    state.SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    state.SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_SPECULAR);
    state.SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_SPECULAR);
    state.SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
    state.SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_SPECULAR);
    state.SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_SPECULAR);
    state.SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_ADD);
    state.SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    state.SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    state.SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    state.SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
    state.SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    state.SetSamplerState(stage, D3DSAMP_BORDERCOLOR, 0x11223344);
  }
  D3DXMATRIX odd;
  D3DXMatrixScaling(&odd, 2.0f, 3.0f, 4.0f);
  for (D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_TEXTURE0, D3DTS_TEXTURE1})
    state.SetTransform(type, &odd);
}

class OutdoorPassStatesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.InstallOutdoorMap());
    ASSERT_TRUE(nerim::test::world::MapBuilder::WriteFilesToFolder(scene_.dir().path(), FakeSpecialFiles()));
    software_ = CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE;
  }
  void TearDown() override { CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software_; }

  // A map on the path given, its environment set, the camera over the player and one update.
  std::unique_ptr<DrawingMap> LoadMap(bool software, const SEnvironmentData* env) {
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software;
    auto map = std::make_unique<DrawingMap>();
    map->SetName("outdoor");
    EXPECT_TRUE(map->Load(kPlayer.x, kPlayer.y, kPlayer.z));
    map->SetEnvironmentDataPtr(env);
    map->Enter();
    LookAtPlayer(kPlayer);
    scene_.culling().Update();
    map->Update(kPlayer.x, kPlayer.y, kPlayer.z);
    return map;
  }

  const D3DXVECTOR3 kPlayer = D3DXVECTOR3(40000.0f, -38600.0f, 1500.0f);
  OutdoorScene scene_;
  bool software_ = true;
};

TEST_F(OutdoorPassStatesTest, EveryPassPutsBackWhatItDoesNotMeanToLeaveSet) {
  const SEnvironmentData env = DrawingEnvironment();
  using Set = std::set<std::string>;
  // Stage and sampler states the terrain's splat set-up leaves: it is what the objects after it
  // expect.
  const Set kSplatStages = {
      TS(0, D3DTSS_COLORARG1),  TS(0, D3DTSS_COLORARG2),  TS(0, D3DTSS_COLOROP),    TS(0, D3DTSS_ALPHAARG1),
      TS(0, D3DTSS_ALPHAOP),    TS(1, D3DTSS_COLORARG1),  TS(1, D3DTSS_COLORARG2),  TS(1, D3DTSS_COLOROP),
      TS(1, D3DTSS_ALPHAARG1),  TS(1, D3DTSS_ALPHAOP),    SS(0, D3DSAMP_ADDRESSU),  SS(0, D3DSAMP_ADDRESSV),
      SS(1, D3DSAMP_ADDRESSU),  SS(1, D3DSAMP_ADDRESSV),  SS(0, D3DSAMP_MINFILTER), SS(0, D3DSAMP_MAGFILTER),
      SS(0, D3DSAMP_MIPFILTER), SS(1, D3DSAMP_MINFILTER), SS(1, D3DSAMP_MAGFILTER), SS(1, D3DSAMP_MIPFILTER)};
  struct Case {
    const char* name;
    bool software;
    std::function<void(DrawingMap&)> pass;
    Set leftSet;
    bool draws = true;
  };
  Set terrain = kSplatStages;
  terrain.insert({RS(D3DRS_LIGHTING), TF(D3DTS_WORLD)});
  Set software = kSplatStages;
  software.insert(TS(1, D3DTSS_ALPHAARG2));
  const Case kCases[] = {
      {"terrain, hardware, shadows and wire frame", false,
       [](DrawingMap& map) {
         map.SetDrawShadow(true);
         map.SetDrawCharacterShadow(true);
         map.SetDrawWireFrame(true);
         map.RenderTerrain();
       },
       terrain},
      {"terrain, software, shadows and wire frame", true,
       [](DrawingMap& map) {
         map.SetDrawShadow(true);
         map.SetDrawCharacterShadow(true);
         map.SetDrawWireFrame(true);
         map.RenderTerrain();
       },
       software},
      // The dungeon pass of the areas leaves its stage set-up too.
      {"areas with the shadow on the receivers",
       false,
       [](DrawingMap& map) {
         map.SetDrawShadow(true);
         map.SetDrawCharacterShadow(true);
         CArea* area = nullptr;
         ASSERT_TRUE(map.GetAreaPointer(4, &area));
         for (CGraphicThingInstance* thing : area->GetThingInstanceVector())
           map.m_ShadowReceiverVector.push_back(thing);
         map.RenderArea();
       },
       {TS(0, D3DTSS_COLORARG1), TS(0, D3DTSS_COLORARG2), TS(0, D3DTSS_COLOROP), TS(0, D3DTSS_ALPHAARG1),
        TS(0, D3DTSS_ALPHAOP), TS(1, D3DTSS_COLORARG1), TS(1, D3DTSS_COLORARG2), TS(1, D3DTSS_COLOROP),
        TS(1, D3DTSS_ALPHAARG1), TS(1, D3DTSS_ALPHAARG2), TS(1, D3DTSS_ALPHAOP), RS(D3DRS_FOGCOLOR),
        TF(D3DTS_WORLD)}},
      // Objects set their own world transform.
      {"blended areas", false, [](DrawingMap& map) { map.RenderBlendArea(); }, {TF(D3DTS_WORLD)}},
      {"see-through blockers",
       false,
       [](DrawingMap& map) {
         CArea* area = nullptr;
         ASSERT_TRUE(map.GetAreaPointer(4, &area));
         for (CGraphicThingInstance* thing : area->GetThingInstanceVector())
           map.m_PCBlockerVector.push_back(thing);
         ASSERT_FALSE(map.m_PCBlockerVector.empty());
         map.RenderPCBlocker();
       },
       {TS(0, D3DTSS_COLORARG1), TS(0, D3DTSS_COLORARG2), TS(0, D3DTSS_COLOROP), TS(0, D3DTSS_ALPHAARG1),
        TS(0, D3DTSS_ALPHAOP), TS(1, D3DTSS_COLORARG1), TS(1, D3DTSS_COLOROP), TS(1, D3DTSS_ALPHAARG1),
        TS(1, D3DTSS_ALPHAOP), TF(D3DTS_WORLD)}},
      {"water",
       false,
       [](DrawingMap& map) {
         map.RenderTerrain();
         ScrambleStates();
         map.RenderWater();
       },
       {TF(D3DTS_WORLD)}},
      {"guild areas",
       false,
       [](DrawingMap& map) {
         map.RegisterGuildArea(39000, 38000, 41000, 39000);
         map.VisibleMarkedArea();
         map.RenderMarkedArea();
       },
       {TF(D3DTS_WORLD)}},
      {"sky",
       false,
       [](DrawingMap& map) { map.RenderSky(); },
       {TS(0, D3DTSS_ALPHAOP), TS(1, D3DTSS_COLOROP), TS(1, D3DTSS_ALPHAOP), TF(D3DTS_WORLD)}},
      {"cloud", false, [](DrawingMap& map) { map.RenderCloud(); }, {TF(D3DTS_WORLD)}},
      {"the sun and the flare",
       false,
       [](DrawingMap& map) {
         map.RenderBeforeLensFlare();
         map.RenderBeforeLensFlare();
         map.RenderAfterLensFlare();
       },
       {}},
      {"the character shadow's pass",
       false,
       [](DrawingMap& map) {
         ASSERT_TRUE(map.BeginRenderCharacterShadowToTexture());
         map.EndRenderCharacterShadowToTexture();
       },
       {TS(0, D3DTSS_COLORARG1), TS(0, D3DTSS_COLOROP), TS(0, D3DTSS_ALPHAOP), TS(1, D3DTSS_COLOROP)},
       false},
      {"the character shadow's pass when the device gives no render target to keep",
       false,
       [this](DrawingMap& map) {
         scene_.fake().Fail("GetRenderTarget", D3DERR_NOTAVAILABLE);
         ASSERT_TRUE(map.BeginRenderCharacterShadowToTexture());
         map.EndRenderCharacterShadowToTexture();
       },
       {TS(0, D3DTSS_COLORARG1), TS(0, D3DTSS_COLOROP), TS(0, D3DTSS_ALPHAOP), TS(1, D3DTSS_COLOROP)},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DrawingMap> map = LoadMap(c.software, &env);
    ASSERT_TRUE(CScreen::Begin());
    CGraphicBase::UpdatePipeLineMatrix();
    map->SetInverseViewAndDynamicShaodwMatrices();
    ScrambleStates();
    const auto before = StateSnapshot();
    const size_t draws = scene_.fake().DrawMark();
    c.pass(*map);
    const auto after = StateSnapshot();
    CScreen::End();
    if (c.draws) {
      EXPECT_GT(scene_.fake().DrawMark(), draws) << "the pass draws";
    }
    for (const auto& [name, value] : before)
      if (after.at(name) != value && !c.leftSet.count(name))
        ADD_FAILURE() << name << " left at " << after.at(name) << " (was " << value << ")";
  }
}

// What the call log says of each patch the terrain pass drew: the level of the index buffer, the
// device's fog and whether it was a flat far patch.
struct SDrawnPatch {
  int level = -1;
  bool fog = false;
  bool flat = false;
  int draws = 0;
  int lineDraws = 0;
};

std::vector<SDrawnPatch> DrawnPatches(const fake::Fake& recorder, size_t mark, const CMapOutdoor& map) {
  std::map<std::string, int> levels;
  for (uint8_t level = 0; level < 3; ++level)
    levels[fake::Fake::Label(map.GetIndexBuffer(level)->GetD3DIndexBuffer())] = level;
  std::vector<SDrawnPatch> patches;
  int level = -1;
  bool fog = false;
  std::string texture;
  const std::vector<fake::Call>& calls = recorder.calls();
  for (size_t i = mark; i < calls.size(); ++i) {
    const fake::Call& call = calls[i];
    auto arg = [&](int n) {
      size_t from = 0;
      for (int k = 0; k < n; ++k) from = call.args.find(',', from) + 1;
      return call.args.substr(from, call.args.find(',', from) - from);
    };
    if (call.name == "SetIndices" && levels.count(arg(0))) level = levels[arg(0)];
    if (call.name == "SetRenderState" && arg(0) == std::to_string(D3DRS_FOGENABLE)) fog = arg(1) != "0";
    if (call.name == "SetTexture" && arg(0) == "0") texture = arg(1);
    // Each patch binds its own vertex buffer on stream 0.
    if (call.name == "SetStreamSource" && arg(0) == "0") patches.emplace_back();
    if (call.name == "DrawIndexedPrimitive" && !patches.empty()) {
      SDrawnPatch& patch = patches.back();
      if (arg(0) == std::to_string(D3DPT_LINELIST)) {
        ++patch.lineDraws;
        continue;
      }
      if (patch.draws++ == 0) {
        patch.level = level;
        patch.fog = fog;
        patch.flat = texture == "null";
      }
    }
  }
  return patches;
}

// Over the player from high up, every patch of the square in view; the eye on a patch centre, so
// patches lie at whole multiples of 3200 from it, exactly at the switching distances too.
void LookDown(const D3DXVECTOR3& over) {
  CGraphicBase::SetEyeCamera(over.x, over.y, 30000.0f, over.x, over.y + 1.0f, 0.0f, 0, 1, 0);
  CGraphicBase::SetPerspective(90.0f, 1.0f, 100.0f, 100000.0f);
}

TEST_F(OutdoorPassStatesTest, LevelsGoUpWithDistanceAndFogSplitsAt1800And11600WithoutEnvironment) {
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "hardware");
    std::unique_ptr<DrawingMap> map = LoadMap(software, nullptr);
    const D3DXVECTOR3 over(40000.0f, -40000.0f, 0.0f);
    map->Update(over.x, over.y, 1500.0f);
    LookDown(over);
    ASSERT_TRUE(CScreen::Begin());
    CGraphicBase::UpdatePipeLineMatrix();
    map->SetInverseViewAndDynamicShaodwMatrices();
    ScrambleStates();
    const size_t mark = scene_.fake().Mark();
    map->RenderTerrain();
    CScreen::End();

    const std::vector<CMapOutdoor::TPatchEntry>& order = map->GetPatchVector();
    ASSERT_GT(order.size(), 200u);
    if (!software) {
      // Without environment data the fog colour is white.
      const std::vector<std::string> factors = scene_.fake().Since(mark, {"SetRenderState"});
      EXPECT_NE(std::find(factors.begin(), factors.end(), "SetRenderState(60,4294967295)"), factors.end());
    }
    const std::vector<SDrawnPatch> drawn = DrawnPatches(scene_.fake(), mark, *map);
    // One vertex buffer bound per patch (on the software path the far flat patches only on a device
    // that transforms fast).
    if (software)
      ASSERT_LE(drawn.size(), order.size());
    else
      ASSERT_EQ(drawn.size(), order.size());
    bool sawExactNoFog = false;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const float d = order[i].first;
      SCOPED_TRACE(testing::Message() << "patch " << order[i].second << " at " << d);
      const int level = d >= map->__GetFogDistance() ? 2 : d >= map->__GetNoFogDistance() ? 1 : 0;
      if (!software || d < 10000.0f + 800.0f) {
        EXPECT_EQ(drawn[i].level, level);
      }
      // (The software path draws every patch past 10800 flat at level 2 without environment data.)
      if (d >= 10800.0f && software) {
        EXPECT_EQ(drawn[i].level, 2);
      }
      if (d == map->__GetNoFogDistance() && !software) {
        sawExactNoFog = true;
        EXPECT_EQ(drawn[i].level, 1) << "a patch exactly at the no-fog distance";
      }
      if (!software) {
        EXPECT_EQ(drawn[i].flat, d >= 11600.0f) << "flat beyond the far split";
        EXPECT_EQ(drawn[i].fog, d >= 1800.0f && d < 11600.0f) << "the device's fog between the splits";
      }
    }
    EXPECT_EQ(sawExactNoFog, !software);
  }
}

// The wire frame: after each patch, one line list over its level's triangles' edges, each edge once,
// with the fill mode and fog put back.
TEST_F(OutdoorPassStatesTest, TheWireFrameIsDrawnAsLinesOverTheLevelsEdges) {
  auto indices = [](IDirect3DIndexBuffer9* buffer, size_t count) {
    const std::vector<uint8_t> bytes = fake::BufferBytes(buffer);
    std::vector<uint16_t> out(std::min(count, bytes.size() / 2));
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  };
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "hardware");
    std::unique_ptr<DrawingMap> map = LoadMap(software, nullptr);
    for (uint8_t level = 0; level < 3; ++level) {
      SCOPED_TRACE(int(level));
      // The edges of the level's triangles, from the triangle buffer itself.
      const std::vector<uint16_t> triangles =
          indices(map->GetIndexBuffer(level)->GetD3DIndexBuffer(), map->GetIndexCount(level));
      std::set<std::pair<int, int>> expected;
      for (size_t i = 0; i + 2 < triangles.size(); i += level == 0 ? 1 : 3) {
        const int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a == b || b == c || a == c) continue;
        for (auto [p, q] : {std::pair{a, b}, {b, c}, {c, a}})
          expected.insert({std::min(p, q), std::max(p, q)});
      }
      // The strip covers the whole grid: its rows, columns and one diagonal a quad.
      if (level == 0) {
        EXPECT_EQ(expected.size(), 16u * 17 * 2 + 256);
      }
      const std::vector<uint16_t> lines =
          indices(map->GetWireFrameIndexBuffer(level), map->GetWireFrameIndexCount(level));
      ASSERT_EQ(lines.size() % 2, 0u);
      std::set<std::pair<int, int>> drawn;
      for (size_t i = 0; i < lines.size(); i += 2) {
        const auto edge =
            std::pair{std::min<int>(lines[i], lines[i + 1]), std::max<int>(lines[i], lines[i + 1])};
        EXPECT_TRUE(drawn.insert(edge).second) << "each edge once";
      }
      EXPECT_EQ(drawn, expected);
    }

    map->SetDrawWireFrame(true);
    ASSERT_TRUE(CScreen::Begin());
    CGraphicBase::UpdatePipeLineMatrix();
    map->SetInverseViewAndDynamicShaodwMatrices();
    const size_t mark = scene_.fake().Mark();
    map->RenderTerrain();
    CScreen::End();
    const std::vector<SDrawnPatch> patches = DrawnPatches(scene_.fake(), mark, *map);
    int fills = 0;
    for (const std::string& call : scene_.fake().Since(mark, {"SetRenderState"}))
      if (call.rfind("SetRenderState(" + std::to_string(D3DRS_FILLMODE) + ",", 0) == 0) ++fills;
    int drawnPatches = 0;
    for (const SDrawnPatch& patch : patches) {
      if (patch.draws == 0) continue;
      // The software path's far flat patches go without (as their pass has it).
      const int lines = software && patch.flat ? 0 : 1;
      drawnPatches += lines;
      EXPECT_EQ(patch.lineDraws, lines);
    }
    EXPECT_GT(drawnPatches, 0);
    EXPECT_EQ(fills, 2 * drawnPatches) << "wire frame on, then solid again, around each patch's lines";
    EXPECT_EQ(CStateManager::Instance().GetRenderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));
  }
}

// The software path: eight buffers of textured and eight of bare screen vertices, used in turn; each
// vertex at its projected place with its tile, splat and baked-shadow coordinates and the fog factor
// in both colours' alpha; patches relit only for a new light version.
TEST_F(OutdoorPassStatesTest, TheSoftwarePathTransformsIntoItsRingsAndRelightsByVersion) {
  const size_t created = scene_.fake().Mark();
  SEnvironmentData env = DrawingEnvironment();
  std::unique_ptr<DrawingMap> map = LoadMap(true, &env);
  int splatRing = 0, noneRing = 0;
  for (const std::string& call : scene_.fake().Since(created, {"CreateVertexBuffer"})) {
    const std::string usage = std::to_string(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    if (call.rfind("CreateVertexBuffer(11560," + usage + ",", 0) == 0) ++splatRing;
    if (call.rfind("CreateVertexBuffer(4624," + usage + ",", 0) == 0) ++noneRing;
  }
  EXPECT_EQ(splatRing, 8);
  EXPECT_EQ(noneRing, 8);

  D3DLIGHT9 light = env.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND];
  ASSERT_TRUE(CScreen::Begin());
  CGraphicBase::UpdatePipeLineMatrix();
  CStateManager::Instance().SetMaterial(&env.Material);
  map->ApplyLight(1, light);
  map->SetInverseViewAndDynamicShaodwMatrices();
  const size_t draws = scene_.fake().DrawMark();
  map->RenderTerrain();
  CScreen::End();

  // The nearest patch, drawn first.
  const CMapOutdoor::TPatchEntry first = map->GetPatchVector().front();
  CTerrainPatchProxy* proxy = map->GetTerrainPatchProxy(size_t(first.second));
  CTerrain* cell = nullptr;
  ASSERT_TRUE(map->GetTerrainPointer(proxy->GetTerrainNum(), &cell));
  uint16_t cellX = 0, cellY = 0;
  cell->GetCoordinate(&cellX, &cellY);
  const SoftwareTransformPatch_SLitVertex* lit = proxy->SoftwareTransformPatch_GetTerrainVertexDataPtr();
  ASSERT_NE(lit, nullptr);
  const fake::Draw& draw = scene_.fake().draws()[draws];
  ASSERT_EQ(draw.stride, 40u);
  ASSERT_EQ(draw.vertices.size(), 289u * 40);
  struct Screen {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float tu, tv, su, sv;
  };
  D3DXMATRIX view, projection, viewProjection;
  CStateManager::Instance().GetTransform(D3DTS_VIEW, &view);
  CStateManager::Instance().GetTransform(D3DTS_PROJECTION, &projection);
  viewProjection = view * projection;
  D3DVIEWPORT9 viewport = {0, 0, 64, 48, 0.0f, 1.0f};
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const float offset = 4.6f / 3200.0f;
  for (int i : {0, 16, 144, 272, 288}) {
    SCOPED_TRACE(i);
    Screen v;
    std::memcpy(&v, draw.vertices.data() + size_t(i) * 40, sizeof v);
    const D3DXVECTOR3& p = lit[i].Position;
    D3DXVECTOR3 projected;
    D3DXVec3Project(&projected, &p, &viewport, &projection, &view, &identity);
    EXPECT_NEAR(v.x, projected.x, 1e-2f);
    EXPECT_NEAR(v.y, projected.y, 1e-2f);
    EXPECT_NEAR(v.z, projected.z, 1e-4f);
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &p, &viewProjection);
    EXPECT_NEAR(v.rhw, 1.0f / clip.w, 1e-7f);
    EXPECT_NEAR(v.tu, p.x * 0.0015625f, 1e-3f);
    EXPECT_NEAR(v.tv, -p.y * 0.0015625f, 1e-3f);
    // Across the cell from its corner: local x and y over 25600, past the alpha maps' own offset.
    const float localX = p.x - float(cellX) * 25600.0f, localY = -p.y - float(cellY) * 25600.0f;
    EXPECT_NEAR(v.su, localX / 25600.0f + offset, 1e-5f);
    EXPECT_NEAR(v.sv, localY / 25600.0f + offset, 1e-5f);
    // The fog factor in both alphas; the lit colour beside it.
    EXPECT_EQ(v.diffuse >> 24, v.specular >> 24);
    EXPECT_EQ(v.diffuse & 0xFFFFFF, lit[i].Diffuse & 0xFFFFFF);
  }

  // Relit only for a new version: the same version with another light changes nothing.
  const DWORD litOnce = lit[0].Diffuse;
  light.Diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
  light.Ambient = {0.0f, 0.0f, 0.0f, 1.0f};
  D3DMATERIAL9 dark = env.Material;
  dark.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
  auto frame = [&](DWORD version) {
    ASSERT_TRUE(CScreen::Begin());
    CStateManager::Instance().SetMaterial(&dark);
    map->ApplyLight(version, light);
    map->RenderTerrain();
    CScreen::End();
  };
  frame(1);
  EXPECT_EQ(lit[0].Diffuse, litOnce);
  frame(2);
  EXPECT_EQ(lit[0].Diffuse, 0xFF000000u);
}

}  // namespace outdoor_pass_states
