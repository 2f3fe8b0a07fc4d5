// Worn items on the body writers' race with the item table of the test's own: weapons in the hands their
// kind is held in, the trails of blades, the specular switch, an unknown item emptying the hands and
// rebuilding the shapes, the sash on the back and on a part a race has not reserved; the race's smoke,
// showing and hiding every attached effect, the trails' calls, an effect on the weapon part without a
// bone; and where projectiles aiming at an actor fly to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ActorScene.h"
#include "ActorSwitches.h"
#include "ActorTestHelpers.h"
#include "EffectInstance.h"
#include "GrannyLODController.h"
#include "GrannyMaterialPalette.h"
#include "GrannyModelInstance.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "TableKeys.h"
#include "WeaponTrace.h"
#include "lzo.h"
#include "writers/EffectScriptWriter.h"
#include "writers/GameTableWriters.h"

namespace nerim::test::actor_item_test {

using A = CActorInstance;

// kUnknown has no row in SetUp's table, so attaching it takes the path of an item that is not
// found. The two swords differ in number and model alone, which gives the specular test a material
// of its own for each state of the switch.
constexpr DWORD kSword = 10, kPlainSword = 11, kDagger = 20, kBow = 30, kTwoHanded = 35, kBell = 40,
                kFan = 50, kSash = 60, kUnknown = 999;

// Gives each test a fresh item manager loaded from a list and a table written into the test world,
// a hero race with bones for both hands, and a monster race without them. The tests then make
// actors, attach items by number and read the parts, trails and materials back.
class ActorItemTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    TableKeys_Reset();
    // Made only if no instance stands already; otherwise lzo_ stays null and the fixture destroys
    // nothing that it did not make.
    if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
    items_ = std::make_unique<CItemManager>();

    // The specular column is in hundredths: 50 here is read back as a power of 0.5 in the switch's
    // test, and the sash's 30 as 0.3.
    const struct {
      DWORD vnum;
      uint8_t type, subType;
      const char* model;
      uint8_t specular;
    } kItems[] = {
        {kSword, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_SWORD, "sword", 50},
        {kPlainSword, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_SWORD, "plain_sword", 50},
        {kDagger, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_DAGGER, "dagger", 0},
        {kBow, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_BOW, "bow", 0},
        {kTwoHanded, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_TWO_HANDED, "glaive", 0},
        {kBell, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_BELL, "bell", 0},
        {kFan, CItemData::ITEM_TYPE_WEAPON, CItemData::WEAPON_FAN, "fan", 0},
        {kSash, CItemData::ITEM_TYPE_COSTUME, 0, "sash", 30},
    };
    std::vector<ItemTableRecord> records;
    std::vector<TextRow> list;
    for (const auto& item : kItems) {
      // The path ties three things together: the model files are written under it, and the item's
      // list row names it. The models' names must stay distinct, or one item's files would
      // overwrite another's and the two would share a material.
      const std::string model = std::string("d:/tolv work/item/") + item.model + ".gr2";
      for (const auto& [name, bytes] : ItemModelFiles(model, 6, 6, 100, 0xFFC0C0C0u))
        world_->Write(name, std::string(bytes.begin(), bytes.end()));
      ItemTableRecord record;
      record.vnum = item.vnum;
      record.name = item.model;
      record.type = item.type;
      record.subType = item.subType;
      record.specular = item.specular;
      records.push_back(record);
      list.push_back(ItemListRow(item.vnum, "icon.tga", model));
    }
    world_->Write("item_list.txt", WriteTextTable(list));
    // Written with the key in force at this moment, the one left by TableKeys_Reset above. A
    // change of keys between here and LoadItemTable would leave the table written with a key other
    // than the one in force.
    const std::vector<uint8_t> table = WriteItemTable(records, TableKeys_GetItemProtoKey());
    world_->Write("item_proto", std::string(table.begin(), table.end()));
    // A failed ASSERT in SetUp keeps the test's body from running, but TearDown still runs, so it
    // must cope with a half-made fixture.
    ASSERT_TRUE(items_->LoadItemList("item_list.txt"));
    ASSERT_TRUE(items_->LoadItemTable("item_proto"));

    AddRace(kHero);
    CRaceData* race = nullptr;
    ASSERT_TRUE(world_->races().GetRaceDataPointer(kHero, &race));
    // Only the hero race gets the hands' bones. They must be on the race before a test attaches a
    // weapon that is to follow a hand.
    race->RegisterAttachingBoneName(A::PART_WEAPON, "equip_right_hand");
    race->RegisterAttachingBoneName(A::PART_WEAPON_LEFT, "equip_left");
    AddRace(kMonster);
  }
  // The actors go first, while the item manager and the world they were built on still stand; the
  // base's TearDown comes last.
  void TearDown() override {
    actors_.clear();
    items_.reset();
    TableKeys_Reset();
    ActorSceneTest::TearDown();
  }

  // A part counts as empty both when it has no controller and when its controller holds no model,
  // so callers can ask about a part that was never filled.
  static bool HasModel(const CActorInstance& actor, int part) {
    const CGrannyLODController* controller = actor.GetLODControllerPointer(part);
    return controller && controller->isModelInstance();
  }
  // Takes the first material of the part's model and checks no pointer on the way: call it only
  // for a part known to hold a model.
  static const CGrannyMaterial& Material(const CActorInstance& actor, int part) {
    return actor.GetLODControllerPointer(part)->GetModelInstance()->GetMaterialPalette().GetMaterialRef(0);
  }

  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CItemManager> items_;
};

// Each case attaches one weapon to a new actor and compares which hands hold a model and how many
// trails were made. Trails go with blades: one for a sword or a two-handed weapon, two for a pair
// of daggers, none for a bow, a bell or a fan.
TEST_F(ActorItemTest, WeaponsAreHeldInTheHandsTheirKindTakes) {
  const struct {
    const char* name;
    DWORD vnum;
    bool mounted;
    bool right, left;
    size_t trails;
  } kCases[] = {
      {"a sword", kSword, false, true, false, 1},
      {"a two-handed weapon", kTwoHanded, false, true, false, 1},
      {"daggers in both hands", kDagger, false, true, true, 2},
      {"a bow in the left hand only", kBow, false, false, true, 0},
      {"a bell", kBell, false, true, false, 0},
      {"a fan on foot", kFan, false, true, false, 0},
      {"a fan mounted: in both", kFan, true, true, true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ActorProbe* actor = NewActor(kHero);
    ActorProbe* horse = c.mounted ? NewActor(kMonster, A::TYPE_HORSE, false) : nullptr;
    // Mounted before the weapon is attached, so that the fan is given to an actor already riding.
    // In the other cases the horse is null and the actor stays on foot.
    actor->MountHorse(horse);
    actor->AttachWeapon(c.vnum, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
    EXPECT_EQ(actor->GetPartItemID(A::PART_WEAPON), c.vnum);
    EXPECT_EQ(HasModel(*actor, A::PART_WEAPON), c.right);
    EXPECT_EQ(HasModel(*actor, A::PART_WEAPON_LEFT), c.left);
    EXPECT_EQ(actor->GetWeaponTraces().size(), c.trails);
    // Held: the weapon follows the hand's bone once deformed.
    driver_->Frame();
    if (c.right) {
      const CGrannyModelInstance* weapon = actor->GetLODControllerPointer(A::PART_WEAPON)->GetModelInstance();
      ASSERT_NE(weapon, nullptr);
    }
    // The horse is in actors_ too, so the rider lets go of it before either is destroyed.
    actor->MountHorse(nullptr);
    // The driver is handed plain pointers while actors_ owns the actors: each must leave the
    // driver before clear() destroys it, or the next case's frame would reach a dead actor.
    for (auto& a : actors_) driver_->Remove(a.get());
    actors_.clear();
  }
}

TEST_F(ActorItemTest, ABladesTrailFollowsTheActorWhenItAttacks) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetPixelPosition(D3DXVECTOR3(100, -200, 0));
  actor->AttachWeapon(kSword, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  ASSERT_EQ(actor->GetWeaponTraces().size(), 1u);
  // Good only until the next AttachWeapon, which deletes this trail: it must not be read once the
  // daggers are attached.
  CWeaponTrace* trail = actor->GetWeaponTraces().front();
  driver_->Frame();
  EXPECT_FALSE(trail->IsPlaying());
  // A new weapon deletes the old trails before it makes its own.
  actor->AttachWeapon(kDagger, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  EXPECT_EQ(actor->GetWeaponTraces().size(), 2u);
  // These three calls go to an actor with two live trails. Nothing is read back from them; they
  // only have to run.
  actor->UseTextureWeaponTrace();
  actor->SetWeaponTraceTexture("trail.tga");
  actor->UseAlphaWeaponTrace();
  // An attack turns them on, and the deform step has them sample their blades.
  AddMotion(kHero, 1, MOTION_NORMAL_ATTACK, "swing", 1.0f,
            GroupText("AttackingData", {{"AttackType", "0"},
                                        {"HittingType", "2"},
                                        {"StiffenTime", "0"},
                                        {"InvisibleTime", "0"},
                                        {"ExternalForce", "0"},
                                        {"HitLimitCount", "0"},
                                        {"MotionType", "1"},
                                        {"HitDataCount", "0"}}));
  // A second actor, so that its single trail starts untouched by the texture and alpha calls
  // above.
  ActorProbe* fighter = NewActor(kHero);
  fighter->AttachWeapon(kSword, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  ASSERT_TRUE(fighter->InterceptOnceMotion(MOTION_NORMAL_ATTACK));
  CWeaponTrace* blade = fighter->GetWeaponTraces().front();
  // On as soon as the motion is taken, before any frame has run. The histories below need the
  // frames, since the deform step is what fills them.
  EXPECT_TRUE(blade->IsPlaying());
  for (int i = 0; i < 5; ++i) driver_->Frame();
  EXPECT_FALSE(blade->GetBaseHistory().empty());
  EXPECT_FALSE(blade->GetTipHistory().empty());
  // Waiting turns the trail off at once as well: no frame runs between this call and the check.
  fighter->InterceptOnceMotion(MOTION_WAIT);
  EXPECT_FALSE(blade->IsPlaying());
}

TEST_F(ActorItemTest, TheWeaponSpecularSwitch) {
  // The switch is global to the process, so its value is put back on the last line. The checks
  // between are EXPECTs, which do not leave the test when they fail, so that line is still
  // reached.
  const int saved = USE_WEAPON_SPECULAR;
  // Off first, on its own model: a material is shared by every instance of its model.
  USE_WEAPON_SPECULAR = 0;
  ActorProbe* plain = NewActor(kHero);
  plain->AttachWeapon(kPlainSword, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  EXPECT_FALSE(Material(*plain, A::PART_WEAPON).IsSpecularEnabled());
  USE_WEAPON_SPECULAR = 1;
  ActorProbe* shining = NewActor(kHero);
  shining->AttachWeapon(kSword, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  const CGrannyMaterial& material = Material(*shining, A::PART_WEAPON);
  EXPECT_TRUE(material.IsSpecularEnabled());
  // The table's 50 over 100.
  EXPECT_FLOAT_EQ(material.GetSpecularPower(), 0.5f);
  EXPECT_EQ(material.GetSphereMapIndex(), 1);
  USE_WEAPON_SPECULAR = saved;
}

// The daggers fill both hands first, so that the unknown item has two models to remove. The part
// still records the number it was given, though no model stands for it.
TEST_F(ActorItemTest, AnUnknownItemEmptiesBothHandsAndRebuildsTheShapes) {
  ActorProbe* actor = NewActor(kHero);
  actor->AttachWeapon(kDagger, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  ASSERT_TRUE(HasModel(*actor, A::PART_WEAPON));
  ASSERT_TRUE(HasModel(*actor, A::PART_WEAPON_LEFT));
  // Emptied by hand, so that the one body point and one defending point found afterwards can only
  // come from AttachWeapon rebuilding them, not from the actor's creation.
  actor->m_BodyPointInstanceList.clear();
  actor->m_DefendingPointInstanceList.clear();
  actor->AttachWeapon(kUnknown, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  EXPECT_EQ(actor->GetPartItemID(A::PART_WEAPON), kUnknown);
  EXPECT_FALSE(HasModel(*actor, A::PART_WEAPON));
  EXPECT_FALSE(HasModel(*actor, A::PART_WEAPON_LEFT));
  EXPECT_EQ(actor->GetBodyPointInstances().size(), 1u);
  EXPECT_EQ(actor->GetDefendingPointInstances().size(), 1u);
  // Parts beyond the six are left alone.
  actor->AttachWeapon(kSword, DWORD{A::PART_MAIN}, DWORD{6});
  EXPECT_FALSE(HasModel(*actor, A::PART_WEAPON));
  // Valid parts are 0 to 5, so 6 is the first one out of range: the query answers 0 and leaves a
  // line in the trace.
  const std::string traced = Traced([&] { EXPECT_EQ(actor->GetPartItemID(6), 0u); });
  EXPECT_TRUE(Contains(traced, "CActorInstance::GetPartIndex(dwPartIndex=6/CRaceData::PART_MAX_NUM=6)"))
      << traced;
}

// The sash takes its specular power from the table as a weapon does, 30 giving 0.3, but makes no
// trail. Item 0 takes it off and sets the part's number back to 0.
TEST_F(ActorItemTest, TheSashOnTheBack) {
  ActorProbe* actor = NewActor(kHero);
  actor->AttachAcce(kSash, 0, DWORD{A::PART_ACCE});
  EXPECT_EQ(actor->GetPartItemID(A::PART_ACCE), kSash);
  ASSERT_TRUE(HasModel(*actor, A::PART_ACCE));
  const CGrannyMaterial& material = Material(*actor, A::PART_ACCE);
  EXPECT_TRUE(material.IsSpecularEnabled());
  EXPECT_FLOAT_EQ(material.GetSpecularPower(), 0.3f);
  EXPECT_TRUE(actor->GetWeaponTraces().empty());
  // Taken off: the part is emptied.
  actor->AttachAcce(0, 0, DWORD{A::PART_ACCE});
  EXPECT_FALSE(HasModel(*actor, A::PART_ACCE));
  EXPECT_EQ(actor->GetPartItemID(A::PART_ACCE), 0u);

  // A monster reserved one part only.
  ActorProbe* monster = NewActor(kMonster, A::TYPE_ENEMY);
  const std::string traced = Traced([&] { monster->AttachAcce(kSash, 0, DWORD{A::PART_ACCE}); });
  EXPECT_TRUE(Contains(traced, "CActorInstance::AttachAcce: part 5 is not reserved for race 101")) << traced;
  // The refused sash added nothing: the body is still the monster's only model.
  EXPECT_EQ(monster->GetModelInstanceCount(), 1);
}

TEST_F(ActorItemTest, TheRacesSmokeAndShowingAndHidingAttachedEffects) {
  const char* kSmoke = "d:/tolv work/effect/smoke.mse";
  world_->Write(kSmoke, "BoundingSphereRadius 0\n" + ParticleGroup());
  ActorRace files = MakeActorRace("d:/tolv work/actor/smoky/");
  const std::vector<uint8_t>& text = files.files[files.raceFile];
  // The smoke's lines go in front of the race's own text, which is kept whole. The 2 before the
  // file name is the number that AttachSmokeEffect is asked for below. The text variable refers to
  // the very bytes replaced two lines on, so the new text must be complete before that assignment.
  const std::string smoky = "SmokeBoneName\t\"Bip01 Spine2\"\nSmokeFileName\t2 \"" + std::string(kSmoke) +
                            "\"\n" + std::string(text.begin(), text.end());
  files.files[files.raceFile] = std::vector<uint8_t>(smoky.begin(), smoky.end());
  ASSERT_TRUE(RegisterActorRace(*world_, world_->races(), 7, files));

  ActorProbe* hero = NewActor(kHero);
  // An index of 0 means that nothing was attached.
  EXPECT_EQ(hero->AttachSmokeEffect(2), 0u);  // the hero race has none
  ActorProbe* actor = NewActor(7);
  const DWORD smoke = actor->AttachSmokeEffect(2);
  ASSERT_NE(smoke, 0u);
  int spine = -1;
  // The bone is looked up by name in the body's model, so the check holds wherever the skeleton
  // places it. The smoke was attached last, hence back() on the effects' list.
  ASSERT_TRUE(actor->FindBoneIndex(0, "Bip01 Spine2", &spine));
  EXPECT_EQ(actor->GetAttachingEffects().back().iBoneIndex, spine);

  CEffectInstance* instance = world_->effects().GetInstance(smoke);
  ASSERT_NE(instance, nullptr);
  // Hiding sets two states, not shown and always hidden, and showing must undo both.
  actor->HideAllAttachingEffect();
  EXPECT_FALSE(instance->isShow());
  EXPECT_TRUE(instance->IsAlwaysHidden());
  actor->ShowAllAttachingEffect();
  EXPECT_TRUE(instance->isShow());
  EXPECT_FALSE(instance->IsAlwaysHidden());
}

TEST_F(ActorItemTest, AWeaponPartsEffectWithoutABoneFollowsTheActorWithItsOffset) {
  const char* kGlow = "d:/tolv work/effect/glow.mse";
  world_->Write(kGlow, "BoundingSphereRadius 0\n" + ParticleGroup());
  ASSERT_TRUE(world_->effects().RegisterEffect(kGlow));
  ActorProbe* actor = NewActor(kHero);
  actor->AttachWeapon(kSword, DWORD{A::PART_MAIN}, DWORD{A::PART_WEAPON});
  ASSERT_TRUE(HasModel(*actor, A::PART_WEAPON));
  // The sword's skeleton has no bone -1: asking it for one gets nothing.
  D3DXMATRIX* none = nullptr;
  EXPECT_FALSE(actor->GetBoneMatrix(A::PART_WEAPON, -1, &none));

  // As an item's effect whose bone the part lacks is kept: on the weapon part, bone -1.
  const D3DXVECTOR3 offset(10, 0, 5);
  // A null bone name is what leaves the record with bone -1. The effect is still made and keeps
  // its part, so each frame must place it without a bone's matrix.
  const DWORD index =
      actor->AttachEffectByID(A::PART_WEAPON, nullptr, CEffectManager::GetEffectID(kGlow), &offset);
  ASSERT_NE(index, 0u);
  const CActorInstance::TAttachingEffect& record = actor->GetAttachingEffects().back();
  ASSERT_EQ(record.dwEffectIndex, index);
  EXPECT_EQ(record.dwModelIndex, DWORD{A::PART_WEAPON});
  EXPECT_EQ(record.iBoneIndex, -1);

  // The offset turns with the actor and rides on its place; the axes are the actor's.
  const struct {
    // The offset (10, 0, 5) turned by 90 degrees is (0, 10, 5), so an actor at (100, -200) has the
    // effect at (100, -190). At 225 degrees both parts are 10 * -0.7071 = -7.071: -3000 becomes
    // -3007.071 and 4500 becomes 4492.929. The height stays 5.
    float x, y, rotation;
    float effectX, effectY;
  } kPlaces[] = {{100, -200, 90, 100, -190}, {-3000, 4500, 225, -3007.071f, 4492.929f}};
  for (const auto& place : kPlaces) {
    SCOPED_TRACE(place.rotation);
    actor->SetPixelPosition(D3DXVECTOR3(place.x, place.y, 0));
    actor->SetRotation(place.rotation);
    driver_->Frame();
    const D3DXMATRIX& global = world_->effects().GetInstance(index)->GetGlobalMatrix();
    EXPECT_NEAR(global._41, place.effectX, 1e-2);
    EXPECT_NEAR(global._42, place.effectY, 1e-2);
    EXPECT_NEAR(global._43, 5, 1e-3);
    const D3DXMATRIX& body = *actor->GetTransform();
    // Only the three axis rows are compared. The fourth row holds the place, which differs from
    // the actor's by the turned offset.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(global.m[row][column], body.m[row][column], 1e-4) << row << ", " << column;
  }
}

TEST_F(ActorItemTest, ProjectilesFlyToTheBodysMiddleAdjustedByTheRaceAndRaisedOnAHorse) {
  ActorRace files = MakeActorRace("d:/tolv work/actor/tall/");
  const std::vector<uint8_t>& text = files.files[files.raceFile];
  // The adjustment is added behind the race's own text, in a new string, because text refers to
  // the bytes that the next assignment replaces.
  const std::string adjusted = std::string(text.begin(), text.end()) +
                               GroupText("FlyTargetAdjustPosition", {{"AdjustPosition", "0 40 150"}});
  files.files[files.raceFile] = std::vector<uint8_t>(adjusted.begin(), adjusted.end());
  ASSERT_TRUE(RegisterActorRace(*world_, world_->races(), 6, files));

  ActorProbe* plain = NewActor(kHero);
  ActorProbe* tall = NewActor(6);
  ActorProbe* rider = NewActor(6);
  ActorProbe* horse = NewActor(kMonster, A::TYPE_HORSE, false);
  rider->MountHorse(horse);
  // All three stand at the same place with the same turn, so the plain actor's target serves as
  // the base from which the other two are measured. The horse is not placed.
  for (ActorProbe* actor : {plain, tall, rider}) {
    actor->SetPixelPosition(D3DXVECTOR3(100, -200, 0));
    actor->SetRotation(90);
  }
  driver_->Frame();
  const D3DXVECTOR3 middle = plain->OnGetFlyTargetPosition();
  // The body's middle, where the actor stands.
  EXPECT_NEAR(middle.x, 100.0f, 1.0f);
  EXPECT_NEAR(middle.y, -200.0f, 1.0f);
  // The middle itself is checked loosely, within 15 units of half the body's height. The checks
  // that follow compare against the measured middle, so they can be held to 0.01.
  EXPECT_NEAR(middle.z, kActorBodyHeight / 2, 15.0f);
  // The adjustment turns with the actor: (0, 40) at 90 degrees is (-40, 0).
  const D3DXVECTOR3 adjusted3 = tall->OnGetFlyTargetPosition();
  EXPECT_NEAR(adjusted3.x, middle.x - 40.0f, 0.01f);
  EXPECT_NEAR(adjusted3.y, middle.y, 0.01f);
  EXPECT_NEAR(adjusted3.z, middle.z + 150.0f, 0.01f);
  const D3DXVECTOR3 mounted = rider->OnGetFlyTargetPosition();
  // The race's 150 and a further 110 for riding add up: the rider's target lies 260 above the
  // plain actor's middle.
  EXPECT_NEAR(mounted.z, middle.z + 150.0f + 110.0f, 0.01f);
  // The rider lets go of the horse while both still live; TearDown then destroys them together.
  rider->MountHorse(nullptr);
}

}  // namespace nerim::test::actor_item_test
