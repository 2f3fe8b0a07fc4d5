// The world's side of the game connection against fake game servers: the main character's packet
// warping into the map that holds its position with the centre at the terrain height and the map's
// name shown, a warp's direct enter that finds the map shown, target marks before and after their
// cell loads, and a land packet clearing the map's guild areas, each followed by an answered ping.
// The world runs on the recording Direct3D 9 fake over two maps of the map builder.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "GraphicThingInstance.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetLoadingPackets.h"
#include "NetSession.h"
#include "PythonBackground.h"
#include "PythonLoading.h"
#include "PythonResource.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"
#include "writers/WorldObjectWriters.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;
namespace w = nerim::test::world;

// A one-cell (or wider) map on a slope: world height 1000 + x / 200.
w::MapBuilder NetWorldMap(const std::string& name, uint32_t baseX, int cellsX) {
  w::MapBuilder map(name, cellsX, 1);
  map.baseX = baseX;
  map.heightScale = 0.5f;
  map.pictures = w::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.height = [](double x, double) { return 2000.0 + x / 100.0; };
  return map;
}

// The application as far as its centre goes.
class CentreApplication : public IAbstractApplication {
 public:
  std::vector<D3DXVECTOR3> centres;
  void SetCenterPosition(float x, float y, float z) override { centres.emplace_back(x, y, z); }
  void GetCenterPosition(D3DXVECTOR3* position) const override {
    *position = centres.empty() ? D3DXVECTOR3(0.0f, 0.0f, 0.0f) : centres.back();
  }
  time_t GetServerTimeStamp() override { return 0; }
  void SetServerTime(time_t) override {}
  void GetMousePosition(POINT*) override {}
  float GetGlobalTime() override { return 0; }
  float GetGlobalElapsedTime() override { return 0; }
  void SkipRenderBuffering(DWORD) override {}
  void SetEventCamera(const SCameraSetting&) override {}
  void BlendEventCamera(const SCameraSetting&, float) override {}
  void SetDefaultCamera() override {}
  void RunIMEUpdate() override {}
  void RunIMETabEvent() override {}
  void RunIMEReturnEvent() override {}
  void RunIMEChangeCodePage() override {}
  void RunIMEOpenCandidateListEvent() override {}
  void RunIMECloseCandidateListEvent() override {}
  void RunIMEOpenReadingWndEvent() override {}
  void RunIMECloseReadingWndEvent() override {}
};

class NetWorldTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // Loose files first: the maps and the world's files lie in the data directory ("d:/" names too).
    packFirst_ = CVornPackManager::Instance().GetSearchMode() == 1;
    CVornPackManager::Instance().SetSearchMode(false);
    // "alpha" at global (0, 0), "beta" at (25600, 0), "wide" of four cells at (51200, 0).
    std::vector<w::AtlasEntry> atlas;
    for (const w::MapBuilder& map :
         {NetWorldMap("alpha", 0, 1), NetWorldMap("beta", 25600, 1), NetWorldMap("wide", 51200, 4)}) {
      ASSERT_TRUE(map.WriteToFolder(dir_->path()) && map.WriteTextureSetToFolder(dir_->path()));
      atlas.push_back(map.Atlas());
    }
    ASSERT_TRUE(w::MapBuilder::WriteFilesToFolder(
        dir_->path(),
        {{"AtlasInfo.txt", w::ToBytes(w::WriteAtlasInfo(atlas))},
         {CPythonBackground::g_strEffectName, w::ToBytes(w::SparkEffectScript("spark.png", 2.0f, true))},
         {"d:/tolv work/effect/etc/direction/spark.png", WritePng(SolidImage(4, 4, 0xFFFF8000u))}}));

    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    if (!CResourceManager::ms_singleton) resources_ = std::make_unique<CPythonResource>();
    device_ = std::make_unique<CGraphicDevice>();
    ASSERT_EQ(device_->Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60),
              CGraphicDevice::CREATE_OK);
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    culling_ = std::make_unique<CCullingManager>();
    lights_ = std::make_unique<CLightManager>();
    lights_->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    background_ = std::make_unique<CPythonBackground>();
    background_->Create();
  }

  void TearDown() override {
    background_.reset();
    CArea::DestroySystem();
    effects_.reset();
    CEffectInstance::DestroySystem();
    lights_->Destroy();
    lights_.reset();
    culling_.reset();
    CGraphicThingInstance::DestroySystem();
    if (CResourceManager::ms_singleton) CResourceManager::ms_singleton->Destroy();
    resources_.reset();
    cameras_.reset();
    device_->Destroy();
    device_.reset();
    CVornPackManager::Instance().SetSearchMode(packFirst_);
    NetTest::TearDown();
  }

  bool PingAnswered(FakePeer& server) {
    Bytes pong;
    return server.Send(packet::Ping()) && Receive(server, 1, &pong) && pong == Bytes{254};
  }

  CMapOutdoor& Map() { return background_->GetMapOutdoorRef(); }

  d3d9fake::Fake fake_;
  bool packFirst_ = false;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CGraphicDevice> device_;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CCullingManager> culling_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CPythonBackground> background_;
  RecordingPlayer player_;
  CPythonLoading loading_;
};

TEST_F(NetWorldTest, TheMainCharacterWarpsIntoItsMapWithTheCentreOnTheGround) {
  CentreApplication application;
  FakePeer server;
  ASSERT_TRUE(ConnectGame(server));
  ASSERT_TRUE(EnterPhase(server, 4, "Loading"));
  TakeCalls();
  MainCharacterRecord main;
  main.vid = 7;
  main.name = "hero";
  main.x = 25600 + 12800;
  main.y = 5000;
  ASSERT_TRUE(Deliver(server, packet::MainCharacter(113, main)));

  EXPECT_EQ(background_->GetWarpMapName(), "beta");
  ASSERT_TRUE(background_->IsMapReady());
  // The connection's warp puts the centre on the ground, and the loader again on a ready map.
  ASSERT_EQ(application.centres.size(), 2u);
  for (const D3DXVECTOR3& centre : application.centres) {
    EXPECT_FLOAT_EQ(centre.x, 12800.0f);
    EXPECT_FLOAT_EQ(centre.y, 5000.0f);
    EXPECT_NEAR(centre.z, 1000.0f + 12800.0f / 200.0f, 0.5f);
  }
  EXPECT_EQ(TakeCalls(), (Strings{"game.ShowMapName('beta', 12800, 5000)", "handler.SetGamePhase()"}));
  // View-distance set 0 of 25600 is chosen.
  int n = -1;
  float fogStart = 0, fogEnd = 0, farClip = 0;
  background_->GetDistanceSetInfo(&n, &fogStart, &fogEnd, &farClip);
  EXPECT_EQ(n, 0);
  EXPECT_FLOAT_EQ(farClip, 25600.0f);
  // Positions of later packets are taken relative to the map.
  LONG x = 25600 + 100, y = 200;
  background_->GlobalPositionToLocalPosition(x, y);
  EXPECT_EQ(x, 100);
  Bytes request;
  ASSERT_TRUE(Receive(server, 67, &request));
  ASSERT_TRUE(EnterPhase(server, 5, "Game"));
  EXPECT_TRUE(PingAnswered(server));
}

TEST_F(NetWorldTest, DirectEnterOverAShownMapAsksForTheWarpPhase) {
  for (bool ready : {false, true}) {
    SCOPED_TRACE(ready);
    if (ready) background_->Warp(100, 100);
    ASSERT_EQ(background_->IsMapReady(), ready);
    FakePeer server;
    ASSERT_TRUE(ConnectGame(server));
    game_->__DirectEnterMode_Set(0);
    ASSERT_TRUE(EnterPhase(server, 3, "Select"));
    const Strings calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), ready ? "handler.SetWarpPhase()" : "handler.SetLoadingPhase()");
    EXPECT_TRUE(PingAnswered(server));
    game_->SetOffLinePhase();
  }
}

TEST_F(NetWorldTest, TargetMarksFollowTheirCellAndTheirCharacter) {
  FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  background_->Warp(51200 + 100, 100);  // "wide": cells 0 and 1 load
  TakeCalls();
  struct Row {
    const char* name;
    Bytes bytes;
    bool marker;    // the map's effect instance for the id lives after the row
    bool reserved;  // the position waits for its cell
  };
  const Row kRows[] = {
      {"a mark on loaded ground", packet::TargetUpdate(1, 51200 + 2000, 3000), true, false},
      {"a mark three cells away", packet::TargetUpdate(2, 51200 + 3 * 25600 + 500, 3000), false, true},
      {"the first mark gone", packet::TargetDelete(1), false, false},
  };
  const uint32_t ids[] = {1, 2, 1};
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(Deliver(server, row.bytes));
    EXPECT_TRUE(PingAnswered(server));
    EXPECT_EQ(background_->GetReserveTargetEffectMap().count(ids[i]), row.reserved ? 1u : 0u);
    const auto& effects = Map().GetSpecialEffectMap();
    const auto found = effects.find(ids[i]);
    EXPECT_EQ(
        found != effects.end() && CEffectManager::Instance().SelectEffectInstance(unsigned(found->second)),
        row.marker);
  }
  // The far cell loads as the character walks there: the waiting mark is made.
  background_->Update(2 * 25600 + 100, 100, 0);
  EXPECT_TRUE(background_->GetReserveTargetEffectMap().empty());
  EXPECT_EQ(Map().GetSpecialEffectMap().count(2), 1u);

  // A mark over a character follows it; one without a character is the minimap's alone.
  ASSERT_TRUE(Deliver(server, packet::TargetCreate(5, "Merchant", 99, 0)));
  EXPECT_TRUE(PingAnswered(server));
  ASSERT_TRUE(Deliver(server, packet::TargetCreate(6, "Gate", 0, 1)));
  EXPECT_TRUE(PingAnswered(server));
  EXPECT_EQ(background_->GetTargetEffectChrMap(), (std::map<uint32_t, uint32_t>{{5, 99}}));
  EXPECT_EQ(TakeCalls(), (Strings{"game.BINARY_OpenAtlasWindow()", "game.BINARY_OpenAtlasWindow()"}));
}

TEST_F(NetWorldTest, ALandPacketClearsTheMapsGuildAreas) {
  FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  background_->Warp(100, 100);
  background_->RegisterGuildArea(100, -100, 900, -900);
  ASSERT_EQ(Map().GetGuildAreaList().size(), 1u);
  LandArea area;
  area.id = 1;
  area.guildId = 12;
  area.width = 100;
  area.height = 50;
  ASSERT_TRUE(Deliver(server, packet::Land({area})));
  EXPECT_TRUE(PingAnswered(server));
  EXPECT_TRUE(Map().GetGuildAreaList().empty()) << "none of them is the main character's guild's";
}

// The main character's guild land is marked on the map from its start to its start plus its size,
// both the server's: a sum past the int range ends at the range's edge.
TEST_F(NetWorldTest, AGuildLandSizedPastTheIntRangeEndsAtItsEdge) {
  RecordingCharacterManager characters;
  player_.mainVID = 7;
  player_.hasMainActor = true;
  characters.guilds[7] = 12;
  FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  background_->Warp(100, 100);
  struct Case {
    const char* name;
    int32_t x, y, width, height;
    RECT marked;
  };
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const Case kCases[] = {
      {"an area inside the range", 100, -100, 800, -800, {100, -100, 900, -900}},
      {"past the largest int", kMax - 10, 5, 100, kMax, {kMax - 10, 5, kMax, kMax}},
      {"past the smallest int", -5, kMin + 10, kMin, -100, {-5, kMin + 10, kMin, kMin}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LandArea area;
    area.id = 1;
    area.guildId = 12;
    area.x = c.x;
    area.y = c.y;
    area.width = c.width;
    area.height = c.height;
    ASSERT_TRUE(Deliver(server, packet::Land({area})));
    EXPECT_TRUE(PingAnswered(server));
    ASSERT_EQ(Map().GetGuildAreaList().size(), 1u);
    const RECT& marked = Map().GetGuildAreaList().front();
    EXPECT_EQ((std::vector<LONG>{marked.left, marked.top, marked.right, marked.bottom}),
              (std::vector<LONG>{c.marked.left, c.marked.top, c.marked.right, c.marked.bottom}));
  }
}

}  // namespace
}  // namespace nerim::test::net
