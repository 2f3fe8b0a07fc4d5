// The ground items and the item module against the same work written plainly, timed in pairs in the
// same run (support/FramePairs.h), on the characters fixture over the Direct3D emulation:
// - BM_GroundItemsFrame: 200 ground items of the fixture's models, all in sight, 20 of them falling
//   every frame (the frustum test, update, the pick ray over every model, the name pick, the draw) vs
//   a plain loop over 200 thing instances of the same models doing the same frustum test, pose
//   arithmetic, intersections and draws. Goal: ratio <= 1.3, no heap allocation a frame; budget: the
//   frame within 1 ms on the null GL driver.
// - BM_CloseItemSearches: GetCloseItem and GetCloseItemVector over 1,000 items vs a plain loop over a
//   vector of the same positions and owners. Goal: <= 1.5x.
// - BM_ItemsByName: item.GetItemsByName over a 10,000-item table vs the same lower-casing, prefix test
//   and list building in plain C++ over the same table (the item manager's map). Goal: <= 1.3x.
// - BM_LootFilterFull: 1,000 loot notices of new ids while the filter's 4,096 ids all have their items
//   on the ground (each refused) vs as many look-ups in a hash set of 4,096 ids. Goal: ratio <= 3
//   (no walk over the filter per notice).
// - BM_GroundItemsOutOfSight: the frame with 5,000 ground items far out of sight (30,000 units and
//   more from the camera) vs the plain frame of 50 items in sight (the frustum test, the pick ray over
//   each model, the name pick, the draw). Goal: ratio <= 3. Beside it, the plain frame walking all
//   5,000 as every item was walked before (each tried by the pick ray and drawn).
// On the null GL driver (the code's own cost); items_bench_mesa keeps the Mesa figures beside it.
#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "CameraManager.h"
#include "GraphicBase.h"
#include "GraphicThingInstance.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "PythonItem.h"
#include "PythonItemModule.h"
#include "Screen.h"
#include "Timer.h"
#include "characters/CharacterWorld.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"

namespace {

using nerim::bench::TimeFramePairs;
namespace fixture = nerim::test::characters;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kGroundItems = 200, kFalling = 20;
constexpr int kFarItems = 5000, kNearItems = 50;
constexpr int kSearchItems = 1000;
constexpr int kTableItems = 10000;
constexpr DWORD kFirstTableVnum = 100000;

// The plain side's item: a thing instance of the same model and the same pose fields, and a sphere
// about its place for the frustum test.
struct PlainItem {
  CGraphicThingInstance* thing = nullptr;
  D3DXVECTOR3 land, centre, axis;
  D3DXQUATERNION rest;
  DWORD start = 0, end = 0;
  bool falling = false;
  float radius = 0;
  bool inSight = false;
};

// The plain side's search record.
struct PlainSpot {
  DWORD id;
  float x, y;  // render coordinates
  std::string owner;
  bool filtered;
};

D3DXVECTOR3 Turn(const D3DXVECTOR3& v, const D3DXQUATERNION& q) {
  const D3DXQUATERNION vector(v.x, v.y, v.z, 0.0f), conjugate(-q.x, -q.y, -q.z, q.w);
  D3DXQUATERNION p;
  D3DXQuaternionMultiply(&p, &vector, &q);
  D3DXQuaternionMultiply(&p, &conjugate, &p);
  return D3DXVECTOR3(p.x, p.y, p.z);
}

class ItemsBench {
 public:
  static ItemsBench* Get() { return nerim::bench::OpenOnce<ItemsBench>("items_bench"); }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  ~ItemsBench() {
    for (PlainItem& plain : plain_) CGraphicThingInstance::Delete(plain.thing);
    if (items_) items_->Destroy();
    items_.reset();
    world_.reset();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(kWidth, kHeight, "NerimItemsBench")) return false;
    fixture::CharacterWorld::Options options;
    options.fakeDevice = false;
    world_ = std::make_unique<fixture::CharacterWorld>(options);
    world_->player().record = false;
    world_->manager().recordLookups = false;
    world_->tails().record = false;
    items_ = std::make_unique<CPythonItem>();
    items_->Create();
    CItemData* sword = nullptr;
    if (!CItemManager::Instance().GetItemDataPointer(fixture::kSword, &sword) || !sword->GetDropModelThing())
      return Fail("no sword model");

    // 200 items on a 20 x 10 grid, each 60 apart, the camera over their middle.
    for (int i = 0; i < kGroundItems; ++i) {
      const float x = 1000.0f + 60.0f * float(i % 20), y = 1000.0f + 60.0f * float(i / 20);
      items_->CreateItem(DWORD(i + 1), fixture::kSword, x, y, 0.0f, true);
      PlainItem plain;
      plain.thing = CGraphicThingInstance::New();
      plain.thing->ReserveModelThing(1);
      plain.thing->ReserveModelInstance(1);
      plain.thing->RegisterModelThing(0, sword->GetDropModelThing());
      plain.thing->SetModelInstance(0, 0, 0, -1);
      const CPythonItem::SGroundItemInstance& item = *items_->GetGroundItems().at(DWORD(i + 1));
      plain.land = item.v3LandPosition;
      plain.centre = item.v3ModelCenter;
      plain.axis = item.v3SpinAxis;
      plain.rest = item.qLandRotation;
      plain.thing->SetPosition(plain.land);
      plain.thing->Update();
      plain.thing->Transform();
      plain.thing->Deform();
      plain.thing->Show();
      D3DXVECTOR3 minimum, maximum;
      plain.thing->GetBoundBox(&minimum, &maximum);
      const D3DXVECTOR3 half = (maximum - minimum) * 0.5f;
      plain.radius = D3DXVec3Length(&half) + 67.0f;
      plain_.push_back(plain);
    }
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(1570.0f, -1270.0f - 1800.0f, 1800.0f), D3DXVECTOR3(1570.0f, -1270.0f, 0.0f),
        D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    CGraphicBase::SetPerspective(30.0f, float(kWidth) / float(kHeight), 100.0f, 25600.0f);
    CGraphicBase::UpdateViewMatrix();
    // The view's frustum, as the application's update builds it before the items' update.
    CScreen::BuildViewFrustum();
    // A point over no item: every model is tried, then the name.
    CScreen::SetCursorPosition(5, 5, kWidth, kHeight);
    // Settle every fall once.
    world_->Advance(400);
    items_->Update(POINT{5, 5});
    return true;
  }

  // The first 20 items fall again, 150 ms into their fall, on both sides.
  void Refall() {
    const DWORD now = CTimer::Instance().GetCurrentMillisecond();
    int n = 0;
    for (const auto& [id, item] : items_->GetGroundItems()) {
      if (n >= kFalling) break;
      item->bDropFinished = false;
      item->dwDropStartTime = now - 150;
      item->dwDropEndTime = now + 150;
      PlainItem& plain = plain_[size_t(n)];
      plain.falling = true;
      plain.start = now - 150;
      plain.end = now + 150;
      ++n;
    }
  }

  void ItemsFrame() {
    items_->Update(POINT{5, 5});
    if (CScreen::Begin()) {
      items_->Render();
      CScreen::End();
    }
  }

  // Over the first `count` items.
  void PlainFrame(size_t count = kGroundItems) {
    const DWORD now = CTimer::Instance().GetCurrentMillisecond();
    for (size_t i = 0; i < count; ++i) {
      PlainItem& plain = plain_[i];
      const D3DXVECTOR3 centre = plain.land + D3DXVECTOR3(0.0f, 0.0f, 67.0f);
      plain.inSight =
          CScreen::ms_frustum.ViewVolumeTest(Vector3d{centre.x, centre.y, centre.z}, plain.radius) != VS_OUTSIDE;
    }
    for (size_t i = 0; i < count; ++i) {
      PlainItem& plain = plain_[i];
      if (!plain.falling || !plain.inSight) continue;
      const float r = float(now - plain.start) / float(plain.end - plain.start);
      const float angle = float(int32_t(plain.end - now)) * 0.03f * (3.0f * r * r - 2.0f * r - 1.0f);
      D3DXQUATERNION spin, q;
      D3DXQuaternionRotationAxis(&spin, &plain.axis, angle);
      D3DXQuaternionMultiply(&q, &plain.rest, &spin);
      plain.thing->SetRotationQuaternion(q);
      plain.thing->SetPosition(plain.land + Turn(-plain.centre, q) +
                               D3DXVECTOR3(0.0f, 0.0f, 100.0f - 100.0f * r * (3.0f * r - 2.0f)));
      plain.thing->Transform();
      plain.thing->Deform();
    }
    picked_ = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i) {
      float u = 0, v = 0, t = 0;
      if (plain_[i].inSight && plain_[i].thing->Intersect(&u, &v, &t)) {
        picked_ = DWORD(i + 1);
        break;
      }
    }
    if (picked_ == 0xFFFFFFFF) picked_ = world_->tails().Pick(5, 5);
    if (CScreen::Begin()) {
      CScreen::SetDiffuseOperation();
      for (size_t i = 0; i < count; ++i) {
        if (!plain_[i].inSight) continue;
        plain_[i].thing->Render();
        plain_[i].thing->BlendRender();
      }
      CScreen::End();
    }
  }

  // Every model shown, as every item's was before the view was asked (or hidden again).
  void ShowEveryModel(bool show) {
    for (const auto& [id, item] : items_->GetGroundItems()) {
      if (show)
        item->kThingInstance.Show();
      else
        item->kThingInstance.Hide();
    }
  }

  // The frame as it was before the view was asked: every item of the manager stepped, tried by the
  // pick ray and drawn.
  void EveryItemFrame() {
    for (const auto& [id, item] : items_->GetGroundItems()) item->Update();
    for (const auto& [id, item] : items_->GetGroundItems()) {
      float u = 0, v = 0, t = 0;
      if (item->kThingInstance.Intersect(&u, &v, &t)) break;
    }
    world_->tails().Pick(5, 5);
    if (CScreen::Begin()) {
      CScreen::SetDiffuseOperation();
      for (const auto& [id, item] : items_->GetGroundItems()) {
        item->kThingInstance.Render();
        item->kThingInstance.BlendRender();
      }
      CScreen::End();
    }
  }

  // The first items of the plain side at rest.
  void SettlePlain() {
    for (PlainItem& plain : plain_) plain.falling = false;
  }

  bool StartInterpreter() { return interpreter_ || (interpreter_ = gfx_.StartInterpreter("items_bench")); }

  CPythonItem& items() { return *items_; }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  nerim::bench::BenchGraphics gfx_;
  std::unique_ptr<fixture::CharacterWorld> world_;
  std::unique_ptr<CPythonItem> items_;
  std::vector<PlainItem> plain_;
  DWORD picked_ = 0;
  bool interpreter_ = false;
  const char* error_ = nullptr;
};

void BM_GroundItemsFrame(benchmark::State& state) {
  ItemsBench* bench = ItemsBench::Get();
  if (!bench) return state.SkipWithError("no bench world");
  uint64_t allocations = 0;
  bench->Refall();
  bench->ItemsFrame();  // warm-up
  bench->PlainFrame();
  if (bench->items().GetInSightCount() != kGroundItems) return state.SkipWithError("an item is out of sight");
  const auto times = TimeFramePairs(
      state,
      [&] {
        bench->Refall();
        nerim::bench::CountAllocationsOf(&allocations, [&] { bench->ItemsFrame(); });
      },
      [&] {
        bench->Refall();
        bench->PlainFrame();
      });
  nerim::bench::ReportFramePairs(state, times, "items_ms", "plain_ms");
  state.counters["allocations_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_GroundItemsFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_CloseItemSearches(benchmark::State& state) {
  ItemsBench* bench = ItemsBench::Get();
  if (!bench) return state.SkipWithError("no bench world");
  static CPythonItem* searched = nullptr;
  static std::vector<PlainSpot> spots;
  CPythonItem& items = bench->items();
  if (!searched) {
    items.DeleteAllItems();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0.0f, 6000.0f);
    for (int i = 0; i < kSearchItems; ++i) {
      const float x = place(random), y = place(random);
      const DWORD id = DWORD(i + 1);
      items.CreateItem(id, fixture::kSword, x, y, 0.0f, false);
      const std::string owner = i % 3 == 0 ? "" : (i % 3 == 1 ? "hero" : "other");
      if (!owner.empty()) items.SetOwnership(id, owner.c_str());
      const bool filtered = i % 7 == 0;
      if (filtered) items.InsertLootFilteredItem(id);
      spots.push_back({id, x, -y, owner, filtered});
    }
    searched = &items;
  }
  const D3DXVECTOR3 position(3000.0f, 3000.0f, 0.0f);
  const std::string name = "hero";
  std::vector<DWORD> ids, plainIds;
  ids.reserve(kSearchItems);
  plainIds.reserve(kSearchItems);
  DWORD found = 0, plainFound = 0;
  const auto times = TimeFramePairs(
      state,
      [&] {
        ids.clear();
        items.GetCloseItem(position, &found, 500);
        items.GetCloseItemVector(name, position, &ids);
        benchmark::DoNotOptimize(found);
      },
      [&] {
        plainIds.clear();
        int64_t best = 1000000;
        plainFound = 0;
        const int64_t px = int64_t(position.x), py = int64_t(position.y);
        for (const PlainSpot& spot : spots) {
          if (spot.filtered) continue;
          const int64_t dx = px - int64_t(spot.x), dy = py - int64_t(-spot.y);
          if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            plainFound = spot.id;
          }
        }
        for (const PlainSpot& spot : spots) {
          const int64_t dx = int64_t(position.x - spot.x), dy = int64_t(position.y + spot.y);
          if (dx * dx + dy * dy <= 999999 && (spot.owner.empty() || spot.owner == name))
            plainIds.push_back(spot.id);
        }
        benchmark::DoNotOptimize(plainFound);
      });
  if (ids != plainIds) state.SkipWithError("the searches disagree");
  nerim::bench::ReportFramePairs(state, times, "items_ms", "plain_ms");
}
BENCHMARK(BM_CloseItemSearches)->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_ItemsByName(benchmark::State& state) {
  ItemsBench* bench = ItemsBench::Get();
  if (!bench) return state.SkipWithError("no bench world");
  static PyObject* search = nullptr;
  if (!search) {
    if (!bench->StartInterpreter()) return state.SkipWithError("no interpreter");
    const char* kWords[] = {"Sword", "Shield", "Swift potion", "Bow",
                            "Ring",  "Scroll", "Stone",        "Swan feather"};
    CItemManager& manager = CItemManager::Instance();
    for (int i = 0; i < kTableItems; ++i) {
      CItemData::SItemTable_r156 record{};
      record.dwVnum = kFirstTableVnum + DWORD(i);
      const std::string name = std::string(kWords[i % 8]) + " " + std::to_string(i);
      std::strncpy(record.szLocaleName, name.c_str(), CItemData::ITEM_NAME_MAX_LEN);
      manager.MakeItemData(record.dwVnum)->SetItemTableData(&record);
    }
    initItem();
    PyObject* module = PyImport_ImportModule("item");
    if (!module) return state.SkipWithError("no item module");
    search = PyObject_GetAttrString(module, "GetItemsByName");
    Py_DECREF(module);
  }
  // The plain side walks the same table the module reads.
  const std::map<DWORD, CItemData*>& table = CItemManager::Instance().GetItemMap();
  PyObject* args = Py_BuildValue("(s)", "sw");
  const char* text = "sw";
  const size_t prefix = std::strlen(text);
  Py_ssize_t counted = 0, plainCounted = 0;
  const auto times = TimeFramePairs(
      state,
      [&] {
        PyObject* list = PyObject_Call(search, args, nullptr);
        counted = list ? PyList_Size(list) : -1;
        Py_XDECREF(list);
      },
      [&] {
        PyObject* list = PyList_New(0);
        for (const auto& [vnum, item] : table) {
          const char* name = item->GetTable()->szLocaleName;
          const size_t length = strnlen(name, 25);
          if (length < prefix) continue;
          bool match = true;
          for (size_t i = 0; i < prefix && match; ++i)
            match = char(std::tolower(static_cast<unsigned char>(name[i]))) == text[i];
          if (!match) continue;
          PyObject* number = PyInt_FromLong(long(vnum));
          PyList_Append(list, number);
          Py_DECREF(number);
        }
        plainCounted = PyList_Size(list);
        Py_DECREF(list);
      });
  Py_DECREF(args);
  if (counted != plainCounted) state.SkipWithError("the searches disagree");
  state.counters["found"] = double(counted);
  nerim::bench::ReportFramePairs(state, times, "module_ms", "plain_ms");
}
BENCHMARK(BM_ItemsByName)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_LootFilterFull(benchmark::State& state) {
  constexpr DWORD kFull = CPythonItem::kLootFilterMax, kNotices = 1000;
  ItemsBench* bench = ItemsBench::Get();
  if (!bench) return state.SkipWithError("no bench world");
  CPythonItem& items = bench->items();
  items.DeleteAllItems();
  std::unordered_set<DWORD> plain;
  for (DWORD id = 1; id <= kFull; ++id) {
    items.CreateItem(id, fixture::kSword, 100.0f + float(id % 64) * 50.0f, 100.0f + float(id / 64) * 50.0f,
                     0.0f, false);
    items.InsertLootFilteredItem(id);
    plain.insert(id);
  }
  if (items.GetLootFilteredCount() != kFull) return state.SkipWithError("the filter is not full");
  DWORD next = kFull + 1, plainNext = kFull + 1;
  size_t plainFound = 0;
  const auto times = TimeFramePairs(
      state,
      [&] {
        for (DWORD i = 0; i < kNotices; ++i) items.InsertLootFilteredItem(next++);
      },
      [&] {
        for (DWORD i = 0; i < kNotices; ++i) plainFound += plain.count(plainNext++);
        benchmark::DoNotOptimize(plainFound);
      });
  if (items.GetLootFilteredCount() != kFull || items.IsLootFiltered(kFull + 1))
    state.SkipWithError("a notice was taken");
  nerim::bench::ReportFramePairs(state, times, "notices_ms", "plain_ms");
  items.DeleteAllItems();
}
BENCHMARK(BM_LootFilterFull)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_GroundItemsOutOfSight(benchmark::State& state) {
  ItemsBench* bench = ItemsBench::Get();
  if (!bench) return state.SkipWithError("no bench world");
  CPythonItem& items = bench->items();
  items.DeleteAllItems();
  // A field of 5,000 dropped items, 30,000 units and more north-east of the camera's ground.
  for (int i = 0; i < kFarItems; ++i)
    items.CreateItem(DWORD(i + 1), fixture::kSword, 30000.0f + 50.0f * float(i % 100),
                     30000.0f + 50.0f * float(i / 100), 0.0f, true);
  bench->SettlePlain();
  bench->ItemsFrame();
  bench->PlainFrame(kNearItems);
  if (items.GetInSightCount() != 0) return state.SkipWithError("a far item is in sight");
  const auto times = TimeFramePairs(
      state, [&] { bench->ItemsFrame(); }, [&] { bench->PlainFrame(kNearItems); });
  nerim::bench::ReportFramePairs(state, times, "far_items_ms", "plain50_ms");
  // What the frame cost when it walked every item.
  constexpr int kEveryRuns = 5;
  bench->ShowEveryModel(true);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kEveryRuns; ++i) bench->EveryItemFrame();
  const double every = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bench->ShowEveryModel(false);
  state.counters["every_item_ms"] = 1e3 * every / kEveryRuns;
  items.DeleteAllItems();
}
BENCHMARK(BM_GroundItemsOutOfSight)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
