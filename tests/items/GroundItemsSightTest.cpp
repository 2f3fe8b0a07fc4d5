// The ground items and the view: only the items in the view's frustum fall, are tried by the pick ray
// and are drawn (the others stay hidden, their fall waiting); an item that comes into sight is shown and
// picked, and one whose fall ended out of sight rests at once without its sound. The items on the
// ground are bounded: past the bound a new one is refused, traced once until one goes.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "FakeD3D9.h"
#include "GraphicBase.h"
#include "GroundItemsFixture.h"
#include "Screen.h"
#include "TraceCount.h"

namespace nerim::test::items {
namespace {

constexpr const char* kSwordSound = "sound/ui/equip_metal_weapon.wav";
constexpr const char* kBowSound = "sound/ui/equip_bow.wav";

// The game's camera looking down from the south on a point (render coordinates), the cursor at a
// point of the 800 x 600 view, and the view's frustum built from them as the application's update
// builds it before the items' update.
void LookAt(const D3DXVECTOR3& target, POINT cursor = {400, 300}) {
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(target.x, target.y - 1800.0f, target.z + 1800.0f), target, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  CGraphicBase::SetPerspective(30.0f, 800.0f / 600.0f, 100.0f, 25600.0f);
  CGraphicBase::UpdateViewMatrix();
  CScreen::SetCursorPosition(cursor.x, cursor.y, 800, 600);
  CScreen::BuildViewFrustum();
}

// The render point of an item at (x, y) on the ground, as the server names it.
D3DXVECTOR3 Ground(float x, float y) {
  return D3DXVECTOR3(x, -y, 0.0f);
}

class GroundItemsSightTest : public GroundItemsTest {
 public:
  const CPythonItem::SGroundItemInstance& Item(DWORD id) { return *items().GetGroundItems().at(id); }
  // The draws the items' render issued.
  size_t Drawn() {
    const size_t mark = world().fake()->DrawMark();
    items().Render();
    return world().fake()->draws().size() - mark;
  }
};

TEST_F(GroundItemsSightTest, OnlyTheItemsInSightFallAreShownAndAreDrawn) {
  struct Place {
    const char* name;
    DWORD id;
    float x, y;
    bool inSight;
  };
  // The camera stands 1800 south of (1000, 1000) and 1800 above it.
  const Place kPlaces[] = {
      {"under the view's centre", 1, 1000, 1000, true},
      {"at the view's left edge", 2, 700, 1000, true},
      {"beyond the far plane", 3, 1000, -39000, false},
      {"behind the camera", 4, 1000, 6000, false},
      {"far east of the view", 5, 9000, 1000, false},
  };
  LookAt(Ground(1000, 1000));
  for (const Place& p : kPlaces) items().CreateItem(p.id, kSword, p.x, p.y, 0.0f, true);
  items().Update(POINT{400, 300});
  world().Advance(150);
  items().Update(POINT{400, 300});
  size_t seen = 0;
  for (const Place& p : kPlaces) {
    SCOPED_TRACE(p.name);
    const CPythonItem::SGroundItemInstance& item = Item(p.id);
    EXPECT_EQ(item.kThingInstance.isShow(), p.inSight);
    // A fall's step moves the model from where it was made (the origin) onto its arc.
    EXPECT_EQ(item.kThingInstance.GetPosition() == D3DXVECTOR3(0.0f, 0.0f, 0.0f), !p.inSight);
    seen += p.inSight;
  }
  EXPECT_EQ(items().GetInSightCount(), seen);
  const size_t drawnInSight = Drawn();
  EXPECT_GT(drawnInSight, 0u);

  // Landed: the sound of each item in sight, none of the others; the others still wait.
  world().Advance(200);
  items().Update(POINT{400, 300});
  EXPECT_EQ(parts().Playing3D(kSwordSound), int(seen));
  for (const Place& p : kPlaces) EXPECT_EQ(Item(p.id).bDropFinished, p.inSight) << p.name;
  DWORD picked = 0;
  ASSERT_TRUE(items().GetPickedItemID(&picked));
  EXPECT_EQ(picked, 1u) << "the item under the cursor";

  // A view that holds every place (as before any frame built one) shows, moves and draws them all.
  CScreen::ms_frustum = Frustum();
  items().Update(POINT{400, 300});
  EXPECT_EQ(items().GetInSightCount(), std::size(kPlaces));
  for (const Place& p : kPlaces) EXPECT_TRUE(Item(p.id).kThingInstance.isShow()) << p.name;
  EXPECT_EQ(Drawn(), drawnInSight / seen * std::size(kPlaces));
}

TEST_F(GroundItemsSightTest, AModelBeyondTheFarPlaneUnderTheCursorIsNotPicked) {
  // An item on the cursor's ray 30,000 units from the camera (the far plane is at 25,600), placed
  // as the nearest item of the model pick's test is: the ray passes 20 above its foot.
  const D3DXVECTOR3 target = Ground(1000, 1000) + D3DXVECTOR3(0.0f, 0.0f, 20.0f);
  const D3DXVECTOR3 eye = target + D3DXVECTOR3(0.0f, -1800.0f, 1800.0f);
  D3DXVECTOR3 ray = target - eye;
  D3DXVec3Normalize(&ray, &ray);
  const D3DXVECTOR3 foot = eye + ray * 30000.0f - D3DXVECTOR3(0.0f, 0.0f, 20.0f);
  items().CreateItem(3, kSword, foot.x, -foot.y, foot.z, false);
  world().tails().picked = 8;  // the name under the cursor

  struct Case {
    const char* name;
    bool wholeView;
    DWORD picked;
  };
  const Case kCases[] = {
      {"a view that holds every place: the model", true, 3},
      {"the camera's view: the name", false, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LookAt(target - D3DXVECTOR3(0.0f, 0.0f, 20.0f));
    if (c.wholeView) CScreen::ms_frustum = Frustum();
    items().Update(POINT{400, 300});
    DWORD picked = 0;
    ASSERT_TRUE(items().GetPickedItemID(&picked));
    EXPECT_EQ(picked, c.picked);
  }
}

TEST_F(GroundItemsSightTest, AnItemComingIntoSightIsShownPickedAndRestsSilentlyIfItFellUnseen) {
  // The camera looks far away while a sword and then a bow drop at (1000, 1000).
  LookAt(Ground(20000, 20000));
  items().CreateItem(1, kSword, 1000, 1000, 0, true);
  items().Update(POINT{400, 300});
  world().Advance(400);  // the sword's fall ended before this update
  items().Update(POINT{400, 300});
  items().CreateItem(2, kBow, 1000, 1000, 0, true);
  items().Update(POINT{400, 300});
  EXPECT_FALSE(Item(1).kThingInstance.isShow());
  EXPECT_FALSE(Item(1).bDropFinished) << "no fall step out of sight";
  EXPECT_EQ(items().GetInSightCount(), 0u);

  // In sight 150 ms into the bow's fall: the sword at rest at once, silently; the bow falls on.
  world().Advance(150);
  LookAt(Ground(1000, 1000));
  items().Update(POINT{400, 300});
  EXPECT_TRUE(Item(1).kThingInstance.isShow());
  EXPECT_TRUE(Item(1).bDropFinished);
  EXPECT_EQ(parts().Playing3D(kSwordSound), 0) << "nobody saw it land";
  EXPECT_TRUE(Item(2).kThingInstance.isShow());
  EXPECT_FALSE(Item(2).bDropFinished);
  DWORD picked = 0;
  ASSERT_TRUE(items().GetPickedItemID(&picked));
  EXPECT_EQ(picked, 1u) << "the sword at rest under the cursor, the lower id";

  world().Advance(200);
  items().Update(POINT{400, 300});
  EXPECT_TRUE(Item(2).bDropFinished);
  EXPECT_EQ(parts().Playing3D(kBowSound), 1) << "seen landing";
  EXPECT_EQ(parts().Playing3D(kSwordSound), 0);

  // Out of sight again: hidden, no longer picked.
  LookAt(Ground(20000, 20000));
  world().tails().picked = CPythonItem::kNoPick;
  items().Update(POINT{400, 300});
  EXPECT_FALSE(Item(1).kThingInstance.isShow());
  EXPECT_FALSE(Item(2).kThingInstance.isShow());
  EXPECT_FALSE(items().GetPickedItemID(&picked));
  EXPECT_EQ(Drawn(), 0u);
}

// Items made and deleted in any order, some in sight and some not, deleted also between an update
// and the render: after each update the items shown and drawn are exactly those in sight.
TEST_F(GroundItemsSightTest, ShownAndDrawnFollowTheViewAsItemsComeAndGo) {
  LookAt(Ground(1000, 1000));
  items().CreateItem(1000, kSword, 1000, 1000, 0, false);
  items().Update(POINT{5, 5});
  const size_t perItem = Drawn();
  ASSERT_GT(perItem, 0u);
  items().DeleteItem(1000);

  std::mt19937 random(11);
  std::set<DWORD> onGround;
  auto inSight = [](DWORD id) { return id % 3 != 0; };  // the others lie 30,000 to the east
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 8; ++i) {
      const DWORD id = 1 + random() % 60;
      if (onGround.count(id) && random() % 2) {
        items().DeleteItem(id);
        onGround.erase(id);
      } else if (!onGround.count(id)) {
        const float x = inSight(id) ? 900.0f + float(id % 10) * 20.0f : 31000.0f;
        items().CreateItem(id, kSword, x, 1000, 0, false);
        onGround.insert(id);
      }
    }
    items().Update(POINT{5, 5});
    size_t seen = 0;
    for (DWORD id : onGround) {
      EXPECT_EQ(Item(id).kThingInstance.isShow(), inSight(id)) << id;
      seen += inSight(id);
    }
    EXPECT_EQ(items().GetInSightCount(), seen);
    // One in sight goes between the update and the render: it is not drawn.
    for (DWORD id : onGround) {
      if (!inSight(id)) continue;
      items().DeleteItem(id);
      onGround.erase(id);
      --seen;
      break;
    }
    EXPECT_EQ(Drawn(), seen * perItem);
  }
}

TEST_F(GroundItemsSightTest, TheItemsOnTheGroundAreBoundedAndARefusalIsTracedOnce) {
  constexpr DWORD kMax = CPythonItem::kGroundItemMax;
  const auto refusals = [](const std::string& text) { return nerim::test::CountOf(text, "is not made"); };
  std::string log = Traced([&] {
    for (DWORD id = 1; id <= kMax; ++id) items().CreateItem(id, kStone, float(id % 100) * 50, 100, 0, false);
  });
  EXPECT_EQ(refusals(log), 0u);
  ASSERT_EQ(items().GetGroundItems().size(), kMax);

  log = Traced([&] {
    for (DWORD id = kMax + 1; id <= kMax + 50; ++id) items().CreateItem(id, kSword, 100, 100, 0, true);
  });
  EXPECT_EQ(refusals(log), 1u) << log;
  EXPECT_NE(log.find("CPythonItem::CreateItem: 20000 items lie on the ground already, 20001 is not made"),
            std::string::npos)
      << log;
  EXPECT_EQ(items().GetGroundItems().size(), kMax);
  EXPECT_EQ(world().tails().items.size(), kMax) << "no name made for a refused item";
  EXPECT_EQ(items().GetVirtualNumberOfGroundItem(kMax + 1), 0u);
  items().Update(POINT{5, 5});
  EXPECT_EQ(items().GetInSightCount(), kMax) << "every one held is in this view";

  // One goes: one more is made, and the next refusal is traced again.
  items().DeleteItem(7);
  log = Traced([&] {
    items().CreateItem(kMax + 100, kSword, 100, 100, 0, true);
    items().CreateItem(kMax + 101, kSword, 100, 100, 0, true);
    items().CreateItem(kMax + 102, kSword, 100, 100, 0, true);
  });
  EXPECT_EQ(items().GetVirtualNumberOfGroundItem(kMax + 100), kSword);
  EXPECT_EQ(items().GetVirtualNumberOfGroundItem(kMax + 101), 0u);
  EXPECT_EQ(refusals(log), 1u) << log;

  // All gone: the ground takes items again.
  items().DeleteAllItems();
  log = Traced([&] { items().CreateItem(1, kSword, 100, 100, 0, true); });
  EXPECT_EQ(refusals(log), 0u);
  EXPECT_EQ(items().GetGroundItems().size(), 1u);
}

}  // namespace
}  // namespace nerim::test::items
