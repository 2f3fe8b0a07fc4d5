// Ground items through the fake game server on a map whose east half rises at 20 degrees: drops on the
// slope and on the flat, their fall at 0, 150 and 300 ms and the first frame after (the model's centre
// on its arc, the spin about its axis, the rest pose by its properties: the thinnest axis along the
// terrain's normal and the centre on the landing point), the drop sound once as the item lands, owner
// lines, loot notices, unknown vnums and a second add under a present id, then the main character
// announced again and leaving the game, each taking every item away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GroundItemsFixture.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "NetGamePackets.h"
#include "PythonBackground.h"
#include "Timer.h"

namespace nerim::test::items {
namespace {

namespace packet = net::packet;

// The item's model centre where its world matrix puts it.
D3DXVECTOR3 CentreInWorld(const CPythonItem::SGroundItemInstance& item) {
  D3DXVECTOR3 centre;
  D3DXVec3TransformCoord(&centre, &item.v3ModelCenter, item.kThingInstance.GetTransform());
  return centre;
}

// The world direction of a model axis (0 x, 1 y, 2 z): that row of the rotation.
D3DXVECTOR3 AxisInWorld(const CPythonItem::SGroundItemInstance& item, int axis) {
  const D3DXMATRIX& m = *item.kThingInstance.GetTransform();
  D3DXVECTOR3 v(m.m[axis][0], m.m[axis][1], m.m[axis][2]);
  D3DXVec3Normalize(&v, &v);
  return v;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The rotation the fall gives after `elapsed` of its 300 ms: the rest rotation turned about the spin
// axis by (300 - elapsed) x 0.03 x (3r^2 - 2r - 1).
void ExpectRotationAt(const CPythonItem::SGroundItemInstance& item, float elapsed) {
  const float r = elapsed / 300.0f;
  const float angle = (300.0f - elapsed) * 0.03f * (3.0f * r * r - 2.0f * r - 1.0f);
  D3DXQUATERNION spin, q;
  D3DXQuaternionRotationAxis(&spin, &item.v3SpinAxis, angle);
  D3DXQuaternionMultiply(&q, &item.qLandRotation, &spin);
  D3DXMATRIX expected;
  D3DXMatrixRotationQuaternion(&expected, &q);
  const D3DXMATRIX& drawn = *item.kThingInstance.GetTransform();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_NEAR(drawn.m[row][column], expected.m[row][column], 1e-4f);
}

int ThinnestAxis(DWORD vnum) {
  const D3DXVECTOR3 e = ModelExtents(vnum);
  if (e.x <= e.y && e.x <= e.z) return 0;
  return e.y <= e.z ? 1 : 2;
}

class GroundItemsDropTest : public GroundItemsSessionTest {};

TEST_F(GroundItemsDropTest, ItemsFallOntoTheSlopeAndTheFlatAndLandWithTheirSound) {
  struct Drop {
    const char* name;
    DWORD id, vnum;
    int32_t x, y;
    bool slope;
  };
  const Drop kDrops[] = {
      {"a sword on the flat (thinnest on x)", 7, kSword, 11000, 12800, false},
      {"an armour on the slope (thinnest on y)", 8, kArmour, 14000, 12600, true},
      {"a bow on the slope (thinnest on z)", 9, kBow, 14200, 13000, true},
      {"a ring on the flat (x and y equal: x)", 10, kRing, 11200, 13100, false},
  };
  parts().sound().SetListenerPosition(12600.0f, -12800.0f, 0.0f);
  std::vector<uint8_t> adds;
  for (const Drop& d : kDrops) {
    const auto add = packet::GroundAdd(d.id, d.vnum, d.x, d.y, 5000);
    adds.insert(adds.end(), add.begin(), add.end());
  }
  ASSERT_TRUE(Deliver(adds));
  ASSERT_EQ(items().GetGroundItems().size(), 4u);

  CPythonBackground& map = world().background();
  const uint32_t start = CTimer::Instance().GetCurrentMillisecond();
  for (const Drop& d : kDrops) {
    SCOPED_TRACE(d.name);
    const CPythonItem::SGroundItemInstance& item = *items().GetGroundItems().at(d.id);
    // The packet's z is not used: 10 above the terrain, in render coordinates.
    const float ground = map.GetHeight(float(d.x), float(d.y));
    ExpectNear(item.v3LandPosition, D3DXVECTOR3(float(d.x), -float(d.y), ground + 10.0f), 1e-3f);
    if (d.slope) EXPECT_GT(ground, 100.0f) << "the slope rises";
    EXPECT_FALSE(item.bDropFinished);
    EXPECT_EQ(item.dwDropStartTime, start);
    EXPECT_EQ(item.dwDropEndTime, start + 300);
    // A level spin axis of unit length.
    EXPECT_NEAR(item.v3SpinAxis.z, 0.0f, 1e-6f);
    EXPECT_NEAR(D3DXVec3Length(&item.v3SpinAxis), 1.0f, 1e-5f);
    EXPECT_TRUE(world().IsEffectOf(item.dwDropEffectIndex, CPythonItem::kDropEffectFileName));
    CItemData* data = nullptr;
    ASSERT_TRUE(CItemManager::Instance().GetItemDataPointer(d.vnum, &data));
    EXPECT_EQ(world().tails().items.at(d.id).first, data->GetName());
  }

  struct Moment {
    uint32_t step;  // the clock's step before the frame
    float elapsed;  // ms into the fall after it
    float height;   // of the centre above its landing point
    bool landed;
  };
  const Moment kMoments[] = {
      {0, 0, 100, false}, {150, 150, 125, false}, {150, 300, 0, false}, {17, 317, 0, true}};
  for (const Moment& m : kMoments) {
    SCOPED_TRACE(m.elapsed);
    ItemFrame(m.step);
    for (const Drop& d : kDrops) {
      SCOPED_TRACE(d.name);
      const CPythonItem::SGroundItemInstance& item = *items().GetGroundItems().at(d.id);
      ExpectNear(CentreInWorld(item), item.v3LandPosition + D3DXVECTOR3(0.0f, 0.0f, m.height), 0.05f);
      EXPECT_EQ(item.bDropFinished, m.landed);
      if (!m.landed) ExpectRotationAt(item, m.elapsed);
      // The position the player reads back, in the server's y.
      D3DXVECTOR3 position;
      ASSERT_TRUE(items().GetGroundItemPosition(d.id, &position));
      EXPECT_FLOAT_EQ(position.y, -item.kThingInstance.GetPosition().y);
    }
    const int sounds = parts().Playing3D("sound/ui/equip_metal_weapon.wav") +
                       parts().Playing3D("sound/ui/equip_metal_armor.wav") +
                       parts().Playing3D("sound/ui/equip_bow.wav") +
                       parts().Playing3D("sound/ui/equip_ring_amulet.wav");
    EXPECT_EQ(sounds, m.landed ? 4 : 0) << "each drop sound once, as its item lands";
  }

  // At rest: the thinnest axis along the terrain's normal (up or down, within the jitter).
  for (const Drop& d : kDrops) {
    SCOPED_TRACE(d.name);
    const CPythonItem::SGroundItemInstance& item = *items().GetGroundItems().at(d.id);
    D3DXVECTOR3 normal;
    ASSERT_TRUE(map.GetNormal(d.x, d.y, &normal));
    D3DXVec3Normalize(&normal, &normal);
    if (d.slope)
      EXPECT_LT(normal.z, 0.99f) << "the terrain's normal leans on the slope";
    else
      EXPECT_FLOAT_EQ(normal.z, 1.0f);
    const D3DXVECTOR3 thin = AxisInWorld(item, ThinnestAxis(d.vnum));
    EXPECT_GT(std::fabs(D3DXVec3Dot(&thin, &normal)), std::cos(9.0f * 3.14159265f / 180.0f));
  }

  // Later frames change nothing and play nothing more.
  const D3DXVECTOR3 rest = items().GetGroundItems().at(8)->kThingInstance.GetPosition();
  ItemFrame(16);
  ItemFrame(17);
  EXPECT_EQ(items().GetGroundItems().at(8)->kThingInstance.GetPosition(), rest);
  EXPECT_EQ(parts().Playing3D("sound/ui/equip_metal_armor.wav"), 1);
}

TEST_F(GroundItemsDropTest, OwnersLootNoticesUnknownItemsAndASecondAddUnderAPresentId) {
  ASSERT_TRUE(Deliver(packet::Joined({packet::GroundAdd(1, kSword, 11000, 12800),
                                      packet::GroundAdd(2, kUnknown, 11100, 12800),
                                      packet::GroundAdd(3, kRangeFirst + 4, 11200, 12800)})));
  EXPECT_EQ(items().GetGroundItems().size(), 2u) << "the unknown vnum makes nothing";
  EXPECT_EQ(world().tails().items.count(2), 0u);
  EXPECT_EQ(items().GetVirtualNumberOfGroundItem(3), kRangeFirst + 4) << "a range item";
  const DWORD effect = items().GetGroundItems().at(1)->dwDropEffectIndex;

  // The same id again: refused before anything is made, with one trace naming the id.
  const size_t poolSlots = items().GetGroundItems().size();
  const std::string log = Traced([&] { ASSERT_TRUE(Deliver(packet::GroundAdd(1, kBow, 14000, 12800))); });
  EXPECT_EQ(items().GetGroundItems().size(), poolSlots);
  EXPECT_EQ(items().GetVirtualNumberOfGroundItem(1), kSword);
  EXPECT_EQ(items().GetGroundItems().at(1)->dwDropEffectIndex, effect);
  EXPECT_EQ(world().tails().items.at(1).first, "Sword");
  const size_t trace = log.find("ground item 1 exists already");
  EXPECT_NE(trace, std::string::npos);
  EXPECT_EQ(log.find("exists already", trace + 30), std::string::npos) << "one trace";

  // Owners: the main character's name, another's, and no one.
  ASSERT_TRUE(Deliver(packet::Joined({packet::ItemOwnership(1, "hero"), packet::ItemOwnership(3, "Elif"),
                                      packet::ItemOwnership(99, "nobody")})));
  EXPECT_EQ(world().tails().items.at(1).second, "hero");
  EXPECT_EQ(world().tails().items.at(3).second, "Elif");
  const char* owner = nullptr;
  ASSERT_TRUE(items().GetOwnership(3, &owner));
  EXPECT_STREQ(owner, "Elif");
  EXPECT_FALSE(items().GetOwnership(99, &owner));
  std::vector<DWORD> mine;
  EXPECT_TRUE(items().GetCloseItemVector("hero", D3DXVECTOR3(11100.0f, 12800.0f, 0.0f), &mine));
  EXPECT_EQ(mine, std::vector<DWORD>{1});

  // Loot notices: type 1 is the game window's; any other hides the item from the nearest search.
  ASSERT_TRUE(Deliver(packet::Joined({packet::Looting(1, 3), packet::Looting(2, 1)})));
  EXPECT_TRUE(items().IsLootFiltered(1));
  EXPECT_FALSE(items().IsLootFiltered(3));
  DWORD close = 0;
  ASSERT_TRUE(items().GetCloseItem(D3DXVECTOR3(11010.0f, 12800.0f, 0.0f), &close, 300));
  EXPECT_EQ(close, 3u) << "the filtered item 1 is nearer";

  // The ground delete, twice.
  ASSERT_TRUE(Deliver(packet::Joined({packet::GroundDel(1), packet::GroundDel(1)})));
  EXPECT_EQ(items().GetGroundItems().count(1), 0u);
  EXPECT_FALSE(world().IsEffectAlive(effect));
  EXPECT_EQ(world().tails().items.count(1), 0u);
  EXPECT_FALSE(items().IsLootFiltered(1));
  EXPECT_EQ(items().GetGroundItems().size(), 1u);
}

TEST_F(GroundItemsDropTest, TheMainCharacterAnnouncedAgainAndLeavingTheGameTakeEveryItem) {
  ASSERT_NE(AnnounceMain(11000, 12800), nullptr);
  ASSERT_TRUE(Deliver(packet::Joined({packet::GroundAdd(1, kSword, 11000, 12800),
                                      packet::GroundAdd(2, kBow, 11100, 12800), packet::Looting(0, 2)})));
  ASSERT_EQ(items().GetGroundItems().size(), 2u);
  const DWORD effect = items().GetGroundItems().at(1)->dwDropEffectIndex;
  // Mounting keeps the world around the main character, the items with it.
  ASSERT_NE(AnnounceMain(11000, 12800, 20030), nullptr);
  EXPECT_EQ(items().GetGroundItems().size(), 2u);
  ASSERT_NE(AnnounceMain(11000, 12800, 20030), nullptr);
  EXPECT_TRUE(items().GetGroundItems().empty());
  EXPECT_FALSE(items().IsLootFiltered(2));
  EXPECT_FALSE(world().IsEffectAlive(effect));
  EXPECT_TRUE(world().tails().items.empty());

  ASSERT_TRUE(Deliver(packet::GroundAdd(5, kSword, 11000, 12800)));
  ASSERT_EQ(items().GetGroundItems().size(), 1u);
  ASSERT_TRUE(server().Send(packet::Phase(3)));
  ASSERT_TRUE(PollUntil([&] { return stream().GetPhase() != "Game"; }));
  EXPECT_TRUE(items().GetGroundItems().empty());
  EXPECT_TRUE(world().tails().items.empty());
}

TEST_F(GroundItemsDropTest, RequestsAndThePotionEffectPlayTheirItemsSounds) {
  ASSERT_NE(AnnounceMain(11000, 12800), nullptr);
  ASSERT_TRUE(Deliver(packet::Announce(net::ActorAt(2, net::kActorPlayer, 0, 11100, 12800, "Elif"))));
  player().items[{1, 0}] = kSword;
  player().items[{1, 1}] = kPotion;
  player().items[{1, 2}] = kTalisman;
  player().items[{1, 3}] = kArmour;
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* sound;  // nullptr: none
  };
  const Case kCases[] = {
      {"using a sword", [&] { stream().SendItemUsePacket(SItemPos(1, 0)); },
       "sound/ui/equip_metal_weapon.wav"},
      {"using a potion", [&] { stream().SendItemUsePacket(SItemPos(1, 1)); }, nullptr},
      {"opening a chest with a talisman's vnum", [&] { stream().SendOpenChestPacket(SItemPos(1, 2), 1); },
       "sound/ui/potal_scroll.wav"},
      {"moving an armour", [&] { stream().SendItemMovePacket(SItemPos(1, 3), SItemPos(1, 9), 1); },
       "sound/ui/equip_metal_armor.wav"},
      {"checking a sword in", [&] { stream().SendSafeBoxCheckinPacket(SItemPos(1, 0), 4); },
       "sound/ui/equip_metal_weapon.wav"},
      {"the red potion on the main character",
       [&] { ASSERT_TRUE(Deliver(packet::SpecialEffect(1, kMainVID))); }, "sound/ui/eat_potion.wav"},
      {"the blue potion on the main character",
       [&] { ASSERT_TRUE(Deliver(packet::SpecialEffect(2, kMainVID))); }, "sound/ui/eat_potion.wav"},
      {"the red potion on another", [&] { ASSERT_TRUE(Deliver(packet::SpecialEffect(1, 2))); }, nullptr},
      {"another effect on the main character",
       [&] { ASSERT_TRUE(Deliver(packet::SpecialEffect(3, kMainVID))); }, nullptr},
  };
  const char* kFiles[] = {"sound/ui/equip_metal_weapon.wav", "sound/ui/potal_scroll.wav",
                          "sound/ui/equip_metal_armor.wav", "sound/ui/eat_potion.wav", "sound/ui/drop.wav"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    parts().RenewSound();
    c.act();
    for (const char* file : kFiles)
      EXPECT_EQ(parts().Playing2D(file), c.sound && std::string(c.sound) == file) << file;
  }
}

}  // namespace
}  // namespace nerim::test::items
