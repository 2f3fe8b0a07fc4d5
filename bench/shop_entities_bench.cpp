// The shop add-on's entities' frame against the same work in plain code, timed in pairs in the same
// run (support/FramePairs.h), on the minimap's world (tests/hud/MiniMapWorld.h) over the Direct3D
// emulation:
// BM_ShopEntitiesFrame: 50 shops of a skin with two effects (one on a bone, one turned) around the
//   main character, all within the shop range; UpdateEntities, RenderEntities and the names' pass
//   against a plain loop over the same instances doing the same model update, effect matrices, name
//   projection, range test, draws and name draws.
//   Goal: ratio <= 1.2, no heap allocation a frame after warm-up; budget: the frame within 0.3 ms on
//   the null GL driver.
// BM_ShopEntitiesInsert: 10,000 insert calls of new VIDs (the server's flood) into an empty state,
//   against plain code making as many entities as the state holds (its bound) the same way: the
//   instance, the skin table, the name text, the map's height and Show.
//   Goal: the 10,000 within 100 ms in all (inserts_ms), ratio <= 1.3.
// BM_ShopEntitiesOutOfSight: the frame (UpdateEntities, RenderEntities, the names' pass) after those
//   10,000 inserts with every entity beyond the shop range (600), against plain loops doing the
//   range test alone over the same entities in each of the frame's three passes.
//   Goal: no work for them past the range tests (no pose, effect or name work): ratio <= 1.5, the
//   frame within 0.1 ms.
// On the null GL driver (the code's own cost); shop_entities_bench_mesa keeps the Mesa figures beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "DefaultFont.h"
#include "EffectManager.h"
#include "GraphicBase.h"
#include "InstanceBase.h"
#include "MiniMapWorld.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonGraphic.h"
#include "PythonOskeltShop.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "Screen.h"
#include "StateManager.h"
#include "Util.h"
#include "characters/CharacterFiles.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"

namespace {

using haskshop::ShopInstance;
using nerim::bench::TimeFramePairs;
using nerim::test::hud::kBaseX;
using nerim::test::hud::kBaseY;
using nerim::test::hud::kHomeX;
using nerim::test::hud::kHomeY;
using nerim::test::hud::MiniMapWorld;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kShops = 50;
constexpr DWORD kFirstVid = 500;
// The flood: as many insert packets, their entities 1,000 to 20,000 away from the main character.
constexpr int kFlood = 10000;
constexpr DWORD kFloodVid = 100000;
constexpr float kNearestRange = 600.0f;

class ShopEntitiesBench {
 public:
  static ShopEntitiesBench* Get() { return nerim::bench::OpenOnce<ShopEntitiesBench>("shop_entities_bench"); }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  ~ShopEntitiesBench() {
    if (shop_) shop_->DeleteEntities();
    shop_.reset();
    ShopInstance::ResetSkinSettings();
    CPythonTextTail().Destroy();  // the names' font
    DefaultFont_Cleanup();
    graphic_.reset();
    world_.reset();
    ZibarGdi_SetFontDirectory(nullptr);
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(kWidth, kHeight, "NerimShopEntitiesBench")) return false;
    MiniMapWorld::Options options;
    options.fakeDevice = false;
    world_ = std::make_unique<MiniMapWorld>(options);
    graphic_ = std::make_unique<CPythonGraphic>();
    if (!world_->Main()) return Fail("no main character");

    const nerim::test::TempDir& dir = world_->world().dir();
    std::filesystem::create_directories(dir.file("fonts"));
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.file("fonts/dejavusans.ttf"),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return Fail("DejaVu Sans is missing (fonts-dejavu-core)");
    ZibarGdi_SetFontDirectory(dir.file("fonts").c_str());
    SetDefaultCodePage(1252);
    DefaultFont_Startup();
    DefaultFont_SetName("dejavusans:12");
    world_->world().system().SetShowSalesTextFlag(1);
    world_->world().system().GetConfig().fShopRangeView = 5000.0f;

    // Skin 1: the fixture's player body with its wait motion, an effect on "Bip01 Spine2" and one turned.
    const auto& files = nerim::test::characters::GetCharacterFiles().files;
    world_->Write("shops/bench/wait.gr2", files.at("d:/tolv work/character/fixture/motion/wait.gr2"));
    world_->Write(ShopInstance::kSkinTableFile, "1\tshops/bench\tbench\n");
    world_->Write("shops/bench/bench.msm",
                  "BaseModelFileName \"d:/tolv work/character/fixture/player/0/shape_0.gr2\"\n"
                  "Group AttachingData\n{\n\tAttachingDataCount 2\n"
                  "\tGroup AttachingData00\n\t{\n\t\tAttachingDataType 2\n\t\tEffectScriptName \"" +
                      nerim::test::characters::EffectFileName(1) +
                      "\"\n\t\tAttachingBoneName \"Bip01 Spine2\"\n\t\tEffectPosition 0 0 5\n\t}\n"
                      "\tGroup AttachingData01\n\t{\n\t\tAttachingDataType 2\n\t\tEffectScriptName \"" +
                      nerim::test::characters::EffectFileName(2) +
                      "\"\n\t\tEffectPosition 1 2 3\n\t\tEffectRotation 0.5 0 0\n\t}\n}\n");
    ShopInstance::ResetSkinSettings();
    shop_ = std::make_unique<CPythonOskeltShop>();

    std::mt19937 flood(29);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f), away(1000.0f, 20000.0f);
    for (int i = 0; i < kFlood; ++i) {
      const float angle = turn(flood), distance = away(flood);
      floodNames_.push_back("Flood " + std::to_string(i));
      floodPlaces_.push_back({static_cast<int>(kBaseX + kHomeX + distance * std::cos(angle)),
                              static_cast<int>(kBaseY + kHomeY + distance * std::sin(angle))});
    }
    if (!InsertFrameShops()) return false;
    world_->Frame(17);
    const D3DXVECTOR3 target = world_->Main()->GetGraphicThingInstanceRef().GetPosition();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(target.x, target.y - 1800.0f, target.z + 1800.0f), target, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    return true;
  }
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  // The frame's 50 shops around the main character, in place of whatever stands.
  bool InsertFrameShops() {
    shop_->DeleteEntities();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-700.0f, 700.0f), along(-400.0f, 600.0f);
    for (int i = 0; i < kShops; ++i) {
      const int x = static_cast<int>(kBaseX + kHomeX + across(random));
      const int y = static_cast<int>(kBaseY + kHomeY + along(random));
      shop_->InsertEntity(kFirstVid + static_cast<DWORD>(i), 1, ("Shop " + std::to_string(i)).c_str(), x, y);
    }
    if (shop_->GetEntities().size() != kShops) return Fail("the shops were not all inserted");
    for (const auto& entity : shop_->GetEntities())
      if (entity->GetEffects().size() != 2) return Fail("a shop lacks its effects");
    return true;
  }

  // ---- the flood
  void Flood() {
    for (int i = 0; i < kFlood; ++i)
      shop_->InsertEntity(kFloodVid + static_cast<DWORD>(i), 1, floodNames_[i].c_str(), floodPlaces_[i].x,
                          floodPlaces_[i].y);
  }
  void ClearShops() { shop_->DeleteEntities(); }
  size_t Held() const { return shop_->GetEntities().size(); }

  // The same entities made plainly, as many as the state holds: instance, skin table, name text, the
  // map's height, Show.
  void PlainFlood(size_t count) {
    CPythonBackground& background = CPythonBackground::Instance();
    for (size_t i = 0; i < count; ++i) {
      auto entity = std::make_unique<ShopInstance>(1);
      ShopInstance::LoadShopSkinSettings();
      entity->SetVID(kFloodVid + static_cast<DWORD>(i));
      CGraphicTextInstance& text = entity->GetNameText();
      text.SetValueString(floodNames_[i]);
      text.SetTextPointer(NerimNamesFont());
      text.SetOutline(true);
      text.SetHorizonalAlign(2);
      text.SetColor(0xFF7AE75D);
      text.Update();
      LONG x = floodPlaces_[i].x, y = floodPlaces_[i].y;
      background.GlobalPositionToLocalPosition(x, y);
      const float z = static_cast<float>(
          static_cast<int>(background.GetHeight(static_cast<float>(x), static_cast<float>(y)) + 10.0f));
      entity->Show(static_cast<float>(x), static_cast<float>(y), z);
      plain_.push_back(std::move(entity));
    }
  }
  void ClearPlain() {
    for (const auto& entity : plain_) entity->DestroyEffects();
    plain_.clear();
  }

  // What a frame must do for entities beyond the range: the range test, in the update, the drawing
  // and the names' pass.
  size_t PlainRangeTests() {
    CInstanceBase* main = CPythonCharacterManager::Instance().GetMainInstancePtr();
    size_t inRange = 0;
    for (int pass = 0; pass < 3; ++pass) {
      for (const auto& entity : shop_->GetEntities()) {
        const D3DXVECTOR3& p = entity->GetPosition();
        const float range = CPythonSystem::Instance().GetConfig().fShopRangeView;
        inRange += main->GetDistance(D3DXVECTOR3(p.x, -p.y, p.z)) <= range;
      }
    }
    return inRange;
  }
  void SetRange(float range) { world_->world().system().GetConfig().fShopRangeView = range; }

  void ShopFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginWorld();
    shop_->UpdateEntities();
    shop_->RenderEntities();
    BeginInterface();
    NerimRenderShopNames();
    state.EndScene();
  }

  // The same, plainly: update, effect matrices and name position; range test and draws; names.
  void PlainFrame() {
    CStateManager& state = CStateManager::Instance();
    CEffectManager& effects = CEffectManager::Instance();
    state.BeginScene();
    BeginWorld();
    const float depth = CPythonGraphic::Instance().GetOrthoDepth();
    for (const auto& owned : shop_->GetEntities()) {
      ShopInstance& entity = *owned;
      entity.CGraphicObjectInstance::Deform();
      entity.CGraphicObjectInstance::Update();
      for (const ShopInstance::AttachedEffectInfo& effect : entity.GetEffects()) {
        effects.SelectEffectInstance(effect.effectIndex);
        D3DXMATRIX matrix;
        D3DXMatrixIdentity(&matrix);
        D3DXMATRIX* bone = nullptr;
        if (effect.boneIndex != -1 && entity.GetBoneMatrix(0, effect.boneIndex, &bone) && bone)
          matrix *= *bone;
        matrix *= *entity.GetTransform();
        matrix._41 += effect.position.x;
        matrix._42 += effect.position.y;
        matrix._43 += effect.position.z;
        if (effect.rotation.x != 0.0f || effect.rotation.y != 0.0f || effect.rotation.z != 0.0f) {
          D3DXMATRIX turn;
          D3DXMatrixRotationYawPitchRoll(&turn, effect.rotation.x, effect.rotation.y, effect.rotation.z);
          matrix *= turn;
        }
        effects.SetEffectInstanceGlobalMatrix(matrix);
      }
      CScreen::Identity();
      const D3DXVECTOR3& p = entity.GetPosition();
      float sx = 0, sy = 0, sz = 0;
      CScreen::ProjectPosition(p.x, p.y, p.z + entity.GetNameHeight(), &sx, &sy, &sz);
      entity.GetNameText().SetPosition(std::floor(sx), std::floor(sy), 15.0f - depth * sz);
    }
    CInstanceBase* main = CPythonCharacterManager::Instance().GetMainInstancePtr();
    const float range = CPythonSystem::Instance().GetConfig().fShopRangeView;
    CScreen::SetDiffuseOperation();
    for (const auto& entity : shop_->GetEntities()) {
      const D3DXVECTOR3& p = entity->GetPosition();
      if (main->GetDistance(D3DXVECTOR3(p.x, -p.y, p.z)) > range) continue;
      entity->Render();
      entity->BlendRender();
    }
    BeginInterface();
    for (const auto& entity : shop_->GetEntities()) {
      const D3DXVECTOR3& p = entity->GetPosition();
      if (main->GetDistance(D3DXVECTOR3(p.x, -p.y, p.z)) > range || !entity->isShow()) continue;
      entity->GetNameText().Render();
    }
    state.EndScene();
  }

  size_t Shown() const {
    size_t shown = 0;
    for (const auto& entity : shop_->GetEntities()) shown += entity->IsShown();
    return shown;
  }

 private:
  static void BeginWorld() {
    CGraphicBase::SetPerspective(30.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 100.0f,
                                 25600.0f);
    CGraphicBase::UpdateViewMatrix();
    D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
    CGraphicBase::ms_Viewport.MinZ = 0.0f;
    CGraphicBase::ms_Viewport.MaxZ = 1.0f;
  }
  static void BeginInterface() {
    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    state.SetTransform(D3DTS_VIEW, &identity);
    state.SetTransform(D3DTS_WORLD, &identity);
    CGraphicBase::SetOrtho2D(static_cast<float>(kWidth), static_cast<float>(kHeight), 400.0f);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CScreen::SetBlendOperation();
  }

  struct Place {
    int x, y;
  };

  nerim::bench::BenchGraphics gfx_;
  std::vector<std::string> floodNames_;
  std::vector<Place> floodPlaces_;
  std::vector<std::unique_ptr<ShopInstance>> plain_;
  std::unique_ptr<MiniMapWorld> world_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CPythonOskeltShop> shop_;
  const char* error_ = nullptr;
};

void BM_ShopEntitiesFrame(benchmark::State& state) {
  ShopEntitiesBench* bench = ShopEntitiesBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or shops");
    return;
  }
  for (int i = 0; i < 120; ++i) bench->ShopFrame(), bench->PlainFrame();
  if (bench->Shown() != kShops) {
    state.SkipWithError("a shop stood out of range");
    return;
  }
  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&allocations, [&] { bench->ShopFrame(); }); },
      [&] { bench->PlainFrame(); });
  nerim::bench::ReportFramePairs(state, times, "shops_ms", "plain_ms");
  state.counters["shops_allocs_per_frame"] = static_cast<double>(allocations) / state.iterations();
  state.counters["shops_shown"] = static_cast<double>(bench->Shown());
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_ShopEntitiesFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_ShopEntitiesInsert(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  ShopEntitiesBench* bench = ShopEntitiesBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or shops");
    return;
  }
  double inserts = 0, plain = 0;
  size_t held = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    bench->ClearShops();
    const auto t0 = Clock::now();
    bench->Flood();
    const auto t1 = Clock::now();
    held = bench->Held();
    bench->ClearShops();
    const auto t2 = Clock::now();
    bench->PlainFlood(held);
    const auto t3 = Clock::now();
    bench->ClearPlain();
    const double a = std::chrono::duration<double>(t1 - t0).count(),
                 b = std::chrono::duration<double>(t3 - t2).count();
    inserts += a;
    plain += b;
    if (b > 0) ratios.push_back(a / b);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = nerim::bench::MedianRatio(std::move(ratios));
  state.counters["inserts_ms"] = 1e3 * inserts / iterations;
  state.counters["plain_ms"] = 1e3 * plain / iterations;
  state.counters["held"] = static_cast<double>(held);
  if (!bench->InsertFrameShops()) state.SkipWithError("the frame's shops were not inserted again");
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_ShopEntitiesInsert)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShopEntitiesOutOfSight(benchmark::State& state) {
  ShopEntitiesBench* bench = ShopEntitiesBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or shops");
    return;
  }
  bench->ClearShops();
  bench->Flood();
  bench->SetRange(kNearestRange);
  for (int i = 0; i < 10; ++i) bench->ShopFrame();
  size_t inRange = 0;
  const auto times = TimeFramePairs(
      state, [&] { bench->ShopFrame(); }, [&] { inRange += bench->PlainRangeTests(); });
  nerim::bench::ReportFramePairs(state, times, "shops_ms", "plain_ms");
  state.counters["held"] = static_cast<double>(bench->Held());
  state.counters["shops_shown"] = static_cast<double>(bench->Shown());
  if (inRange != 0) state.SkipWithError("an entity stood within the range");
  bench->SetRange(5000.0f);
  if (!bench->InsertFrameShops()) state.SkipWithError("the frame's shops were not inserted again");
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_ShopEntitiesOutOfSight)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
