// The actor's identity: its fields after construction and Destroy, a race (parts reserved, every motion
// registered), the shape with its levels of detail and skins, a tree race, hair, a guild building's
// material, the collision shapes and worn items of RefreshActorInstance, the height through the race
// manager, the kind predicates, mounting, and the reports to the event handler with their states.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "GrannyLODController.h"
#include "GraphicImage.h"
#include "ItemManager.h"
#include "SpeedTreeForest.h"
#include "Utils.h"
#include "writers/ImageWriters.h"
#include "writers/TreeFileWriter.h"

namespace nerim::test::actor_race_test {

// These tests ask what an actor would really draw with: the helpers go from a part to its
// level-of-detail controller, from there to the current model instance and its material palette. A
// skin or a changed material is therefore checked where it ends up, not in the race data it came
// from.
class ActorRaceTest : public ActorSceneTest {
 protected:
  // The image the material of that texture draws with, in the part's current model instance.
  static CGraphicImage* MaterialImage(CActorInstance& actor, int part, const std::string& texture) {
    CGrannyLODController* controller = actor.GetLODControllerPointer(part);
    // A part without a controller or a model gives null here, which ImageName turns into "(none)",
    // so a missing model shows as a readable mismatch instead of a crash.
    if (!controller || !controller->GetModelInstance()) return nullptr;
    const CGrannyMaterialPalette& palette = controller->GetModelInstance()->GetMaterialPalette();
    for (int i = 0; i < palette.GetMaterialCount(); ++i) {
      int slot = 0;
      // The match goes by the texture name the model was built with. It still finds "body.png"
      // after a skin has put another image in that slot, and the slot index then fetches the image
      // in use now.
      if (palette.GetMaterialRef(i).IsIn(texture.c_str(), &slot))
        return palette.GetMaterialRef(i).GetImagePointer(slot);
    }
    return nullptr;
  }
  // The same search, but it hands back the material itself for its specular settings. The pointer
  // leads into the palette of the actor's model instance, so it must not be kept beyond that
  // model.
  static const CGrannyMaterial* Material(CActorInstance& actor, int part, const std::string& texture) {
    CGrannyLODController* controller = actor.GetLODControllerPointer(part);
    if (!controller || !controller->GetModelInstance()) return nullptr;
    const CGrannyMaterialPalette& palette = controller->GetModelInstance()->GetMaterialPalette();
    for (int i = 0; i < palette.GetMaterialCount(); ++i)
      if (palette.GetMaterialRef(i).IsIn(texture.c_str(), nullptr)) return &palette.GetMaterialRef(i);
    return nullptr;
  }
  // The resource's name with '/' for '\\'.
  static std::string ImageName(const CGraphicImage* image) {
    // Resource names may come with backslashes while Game() builds its paths with '/', so the two
    // compare equal only after this conversion.
    std::string name = image ? image->GetFileName() : "(none)";
    for (char& c : name)
      if (c == '\\') c = '/';
    return name;
  }
  std::string Game(const std::string& name) const { return std::string(kFolder) + name; }
};

// One list serves both a fresh actor and a destroyed one, so a field that Destroy forgets to reset
// fails here as soon as it is listed. The checks are EXPECTs, so one run reports every field that
// differs.
void ExpectInitialState(ActorProbe& actor) {
  EXPECT_EQ(actor.GetRace(), 0u);
  EXPECT_EQ(actor.GetShape(), 0u);
  EXPECT_EQ(actor.GetHair(), 0u);
  EXPECT_EQ(actor.GetActorType(), static_cast<UINT>(CActorInstance::TYPE_PC));
  EXPECT_EQ(actor.GetRaceDataPointer(), nullptr);
  EXPECT_EQ(actor.GetMotionMode(), MOTION_MODE_GENERAL);
  EXPECT_EQ(actor.GetCurrentMotionNode().iMotionType, CActorInstance::MOTION_TYPE_NONE);
  EXPECT_TRUE(actor.GetReservedMotions().empty());
  EXPECT_EQ(actor.GetCurrentMotionData(), nullptr);
  EXPECT_EQ(actor.GetVirtualID(), 0u);
  EXPECT_EQ(actor.GetOwnerVID(), 0u);
  EXPECT_FALSE(actor.IsMainInstance());
  EXPECT_FALSE(actor.IsDead());
  EXPECT_FALSE(actor.IsWalkMode());
  EXPECT_FALSE(actor.CanSkipCollision());
  EXPECT_EQ(actor.GetHorseActorPointer(), nullptr);
  EXPECT_FALSE(actor.IsTree());
  EXPECT_FLOAT_EQ(actor.GetMoveSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(actor.__GetAttackSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(actor.__GetReachScale(), 1.0f);
  EXPECT_EQ(actor.GetMaterialColor(), 0xFFFFFFFFu);
  EXPECT_EQ(actor.GetRenderMode(), CActorInstance::RENDER_MODE_DIFFUSE);
  // Alpha starts at 0 although the material colour above is opaque white: the two are separate
  // values, and in the diffuse render mode an initial 0 is the normal state.
  EXPECT_FLOAT_EQ(actor.GetAlphaValue(), 0.0f);
  EXPECT_FLOAT_EQ(actor.GetRotation(), 0.0f);
  EXPECT_FLOAT_EQ(actor.GetAdvancingRotation(), 0.0f);
  EXPECT_FALSE(actor.IsPushing());
  EXPECT_FLOAT_EQ(actor.GetPhysicsObject().GetMass(), 1.0f);
  EXPECT_FLOAT_EQ(actor.GetPhysicsObject().GetFriction(), 0.3f);
  EXPECT_EQ(actor.m_iFishingEffectID, -1);
  EXPECT_TRUE(actor.GetAttachingEffects().empty());
  EXPECT_TRUE(actor.GetBodyPointInstances().empty());
  EXPECT_TRUE(actor.GetDefendingPointInstances().empty());
  EXPECT_FALSE(actor.GetFlyTarget().IsValidTarget());
  for (DWORD part = 0; part < CActorInstance::PART_MAX_NUM; ++part) EXPECT_EQ(actor.GetPartItemID(part), 0u);
  D3DXVECTOR3 position;
  actor.GetPixelPosition(&position);
  EXPECT_EQ(position, D3DXVECTOR3(0, 0, 0));
  // Reports go somewhere: the empty handler until one is set.
  EXPECT_EQ(&actor.__GetEventHandlerRef(), CActorInstance::IEventHandler::GetEmptyPtr());
}

TEST_F(ActorRaceTest, ConstructionAndDestroyGiveTheInitialState) {
  ActorProbe fresh;
  ExpectInitialState(fresh);

  AddRace(kHero);
  ActorProbe* actor = NewActor(kHero);
  RecordingEventHandler handler;
  // The actor only points at this local handler. Destroy puts the empty handler back, which the
  // shared list checks, so no pointer to the local is left when the test ends.
  actor->SetEventHandler(&handler);
  // The values set from here on differ from the defaults (7 and 9 against 0, 45 degrees against 0,
  // speed 1.5 against 1), so anything that Destroy leaves behind is visible.
  actor->SetVirtualID(7);
  actor->SetOwner(9);
  actor->SetMainInstance();
  actor->SetRotation(45);
  actor->SetPixelPosition(D3DXVECTOR3(10, 20, 30));
  actor->SetMoveSpeed(1.5f);
  driver_->RunFor(0.1f);
  // The driver lets go of the actor before it is destroyed. The pointer stays usable after that,
  // as the rest of the test depends on it.
  driver_->Remove(actor);

  // A projectile's target on the actor turns into a position target where the actor was.
  CFlyTarget aimed(static_cast<IFlyTargetableObject*>(actor));
  ASSERT_TRUE(aimed.IsObject());
  actor->Destroy();
  EXPECT_TRUE(aimed.IsPosition());
  ExpectInitialState(*actor);
  // Models and motions are not on the shared list, so their release is checked separately.
  EXPECT_EQ(actor->GetModelInstanceCount(), 0);
  EXPECT_FALSE(actor->IsMotionThing());
}

TEST_F(ActorRaceTest, UnknownRaceLeavesTheActorRaceless) {
  AddRace(kHero);
  ActorProbe* actor = NewActor(kHero, CActorInstance::TYPE_PC, false);
  // The actor already had the hero's race, so a failed SetRace does more than refuse the new
  // number: it clears the old race and its data as well.
  EXPECT_FALSE(actor->SetRace(777));
  EXPECT_EQ(actor->GetRace(), 0u);
  EXPECT_EQ(actor->GetRaceDataPointer(), nullptr);
  // Without race data shape, hair and material do nothing, and refreshing only says why.
  actor->SetShape(0);
  actor->SetHair(0);
  actor->ChangeMaterial(Game("body_red.png").c_str());
  // Traced collects what is logged while the lambda runs. The text is compared as a substring, so
  // rewording the message in the actor breaks this test.
  EXPECT_TRUE(Contains(Traced([&] { actor->RefreshActorInstance(); }),
                       "void CActorInstance::RefreshActorInstance() - m_pkCurRaceData=NULL"));
  EXPECT_FALSE(actor->InterceptOnceMotion(MOTION_DAMAGE));
  EXPECT_FALSE(actor->SetLoopMotion(MOTION_WAIT));
}

TEST_F(ActorRaceTest, PartsAreReservedByRaceAndTypeAndEveryVariantIsRegistered) {
  AddRace(kHero);
  AddRace(kMonster);
  // Either the player type or a player's race is enough for six parts: race 7 has six even as an
  // NPC, and the monster has six as a PC but only one as an enemy.
  const struct {
    DWORD race;
    UINT type;
    int parts;
  } kCases[] = {{kHero, CActorInstance::TYPE_PC, 6},
                {kHero, CActorInstance::TYPE_ENEMY, 6},
                {7, CActorInstance::TYPE_NPC, 6},
                {kMonster, CActorInstance::TYPE_ENEMY, 1},
                {kMonster, CActorInstance::TYPE_PC, 6}};
  AddRace(7);
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "race " << c.race << " type " << c.type);
    ActorProbe actor;
    // The type has to be set before the race, because SetRace reserves the parts and looks at the
    // type to decide how many.
    actor.SetActorType(c.type);
    ASSERT_TRUE(actor.SetRace(c.race));
    EXPECT_EQ(actor.GetModelInstanceCount(), c.parts);
    // The waits' two variants, each other motion's one, nothing past them.
    for (const auto& [index, variants] :
         std::map<WORD, int>{{1, 2}, {2, 1}, {3, 1}, {5, 1}, {6, 1}, {7, 1}, {11, 1}}) {
      for (int v = 0; v < variants; ++v) EXPECT_TRUE(actor.CheckMotionThingIndex(MakeMotionKey(1, index, v)));
      // Variants count from 0, so the number of variants is itself the first key that must be
      // missing: motion 1 has variants 0 and 1, and 2 is not registered.
      EXPECT_FALSE(actor.CheckMotionThingIndex(MakeMotionKey(1, index, variants)));
    }
    // The first argument of the key is the motion mode. The race's files cover mode 1 only, so the
    // same motion under mode 2 is unknown.
    EXPECT_FALSE(actor.CheckMotionThingIndex(MakeMotionKey(2, 1, 0)));
  }
}

TEST_F(ActorRaceTest, ShapeTakesItsLevelsOfDetailUpToTheFirstMissingOne) {
  AddRace(kHero);
  ActorProbe* actor = NewActor(kHero);
  CGrannyLODController* body = actor->GetLODControllerPointer(CActorInstance::PART_MAIN);
  ASSERT_NE(body, nullptr);
  // The body and "_lod_01.gr2"; "_lod_02.gr2" is missing, so "_lod_03.gr2" is never looked at.
  ASSERT_EQ(body->GetModelInstances().size(), 2u);

  // A race without any level file has the body alone.
  ActorRaceOptions plain;
  plain.lodLevels = false;
  // A folder of its own keeps the first race's level files from being found for this one.
  AddRace(1, plain, "d:/tolv work/actor/plain/");
  ActorProbe* other = NewActor(1);
  EXPECT_EQ(other->GetLODControllerPointer(CActorInstance::PART_MAIN)->GetModelInstances().size(), 1u);
}

TEST_F(ActorRaceTest, SkinsReplaceImagesAndSpecularMakesSpecularMaterials) {
  AddRace(kHero);
  ActorProbe* plain = NewActor(kHero);
  EXPECT_EQ(ImageName(MaterialImage(*plain, 0, Game("body.png"))), Game("body_red.png"));
  const CGrannyMaterial* material = Material(*plain, 0, Game("body.png"));
  ASSERT_NE(material, nullptr);
  EXPECT_FALSE(material->IsSpecularEnabled());

  ActorProbe* shiny = NewActor(kHero);
  // The second argument is the specular power. It comes out unchanged in the material below, and
  // the skin must still be applied along with it.
  shiny->SetShape(0, 0.75f);
  material = Material(*shiny, 0, Game("body.png"));
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(ImageName(material->GetImagePointer(0)), Game("body_red.png"));
  EXPECT_TRUE(material->IsSpecularEnabled());
  EXPECT_FLOAT_EQ(material->GetSpecularPower(), 0.75f);
  EXPECT_EQ(material->GetSphereMapIndex(), 1);
}

TEST_F(ActorRaceTest, HairIsPartFourWithItsSkin) {
  AddRace(kHero);
  ActorProbe* actor = NewActor(kHero);
  CGrannyLODController* hair = actor->GetLODControllerPointer(CActorInstance::PART_HAIR);
  ASSERT_NE(hair, nullptr);
  ASSERT_TRUE(hair->isModelInstance());
  EXPECT_EQ(ImageName(MaterialImage(*actor, CActorInstance::PART_HAIR, Game("hair.png"))),
            Game("hair_dark.png"));
  // Hair number 0 is a real hair with a model and a skin, not a sign for having none.
  EXPECT_EQ(actor->GetHair(), 0u);
  // An unknown hair number changes nothing but the number.
  actor->SetHair(5);
  // GetHair tells which number was last asked for, not which hair is shown: it says 5 while the
  // model of hair 0 stays on the part.
  EXPECT_EQ(actor->GetHair(), 5u);
  EXPECT_TRUE(actor->GetLODControllerPointer(CActorInstance::PART_HAIR)->isModelInstance());
}

TEST_F(ActorRaceTest, ChangeMaterialPutsAnImageOnTheShapesFirstTexture) {
  AddRace(kHero);
  ActorProbe* actor = NewActor(kHero);
  world_->Write(Game("guild_mark.png"), std::string());
  // The file must hold a real image, since ChangeMaterial keeps the old material when loading
  // fails. Building the string from iterators keeps the zero bytes inside the PNG, which a C
  // string would cut off.
  const std::vector<uint8_t> png = WritePng(SolidImage(4, 4, 0xFF00FF00u));
  world_->Write(Game("guild_mark.png"), std::string(png.begin(), png.end()));
  actor->ChangeMaterial(Game("guild_mark.png").c_str());
  EXPECT_EQ(ImageName(MaterialImage(*actor, 0, Game("body.png"))), Game("guild_mark.png"));
  // An image that does not load leaves the material alone.
  actor->ChangeMaterial(Game("missing.png").c_str());
  // After the failed load the guild mark stays. The material does not fall back to the skin it had
  // before, body_red.png.
  EXPECT_EQ(ImageName(MaterialImage(*actor, 0, Game("body.png"))), Game("guild_mark.png"));
}

TEST_F(ActorRaceTest, TreeRaceBecomesATreeOfTheForestThatFollowsThePosition) {
  const float origin[3] = {0, 0, 0}, east[3] = {1, 0, 0};
  // Camera and time are static in CSpeedTreeRT and shared by all trees, so the test sets them
  // itself instead of relying on what ran before.
  CSpeedTreeRT::SetCamera(origin, east);
  CSpeedTreeRT::SetTime(0);
  // The forest is declared before the actor, so it is destroyed after it and is still there when
  // the actor gives back its tree.
  CSpeedTreeForestDirectX forest;
  ASSERT_TRUE(forest.SetRenderingDevice(CGraphicBase::ms_lpd3dDevice));
  spt::Tree tree;
  const std::vector<uint8_t> bytes = spt::WriteFile(tree);
  world_->Write("d:/tolv work/tree/oak.spt", std::string(bytes.begin(), bytes.end()));
  // The script names the tree with backslashes and capitals, while the forest's key is computed
  // below from the lower-case path with '/'. The test passes only if the name is normalised on the
  // way.
  world_->Write("d:/tolv work/tree/oak.msm",
                "ScriptType\tRaceDataScript\nTreeFileName\t\"d:\\tolv work\\Tree\\Oak.spt\"\n");
  world_->races().CreateRace(30000);
  CRaceData* data = nullptr;
  ASSERT_TRUE(world_->races().GetRaceDataPointer(30000, &data));
  ASSERT_TRUE(data->LoadRaceData("d:/tolv work/tree/oak.msm"));

  ActorProbe actor;
  actor.SetPixelPosition(D3DXVECTOR3(100, -200, 5));
  ASSERT_TRUE(actor.SetRace(30000));
  actor.SetShape(0);
  ASSERT_TRUE(actor.IsTree());
  const std::string path = "d:/tolv work/tree/oak.spt";
  // An ASSERT, because the lines below dereference begin() of this map.
  ASSERT_EQ(forest.GetMainTreeMap().count(GetCaseCRC32(path.c_str(), path.size())), 1u);
  // This move comes after the tree was made, so it has to be passed on to the forest; otherwise
  // the instance would still stand at 100, -200, 5.
  actor.SetPixelPosition(D3DXVECTOR3(300, -400, 6));
  // The tree stands where the actor does; a tree does not walk.
  unsigned count = 0;
  const auto instances = forest.GetMainTreeMap().begin()->second->GetInstances(count);
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_FLOAT_EQ(instances[0]->GetPosition()[0], 300);
  EXPECT_FLOAT_EQ(instances[0]->GetPosition()[1], -400);
  EXPECT_FLOAT_EQ(instances[0]->GetPosition()[2], 6);
  // Destroy takes the instance out but leaves the loaded tree in the map, which is why begin() can
  // still be used to count zero instances.
  actor.Destroy();
  forest.GetMainTreeMap().begin()->second->GetInstances(count);
  EXPECT_EQ(count, 0u);
}

TEST_F(ActorRaceTest, RefreshBuildsCollisionShapesAndStopsAtAnUnknownItem) {
  AddRace(kHero);
  ActorProbe* actor = NewActor(kHero);
  ASSERT_EQ(actor->GetBodyPointInstances().size(), 1u);
  ASSERT_EQ(actor->GetDefendingPointInstances().size(), 1u);
  // These references point into the actor's own containers. They are read only before the next
  // RefreshActorInstance, which may rebuild the lists and leave them dangling.
  const CActorInstance::SCollisionPointInstance& body = actor->GetBodyPointInstances().front();
  EXPECT_FALSE(body.isAttached);
  ASSERT_EQ(body.SphereInstanceVector.size(), 1u);
  EXPECT_FLOAT_EQ(body.SphereInstanceVector[0].fRadius, 20);
  const CActorInstance::SCollisionPointInstance& defending = actor->GetDefendingPointInstances().front();
  EXPECT_TRUE(defending.isAttached);
  int spine = -1;
  ASSERT_TRUE(actor->FindBoneIndex(0, "Bip01 Spine2", &spine));
  // The body's shape is not attached, but the defending one follows a bone, so its stored index
  // must be the one the skeleton gives for that name.
  EXPECT_EQ(defending.dwBoneIndex, static_cast<DWORD>(spine));
  EXPECT_TRUE(actor->m_bEffectInitialized);

  // Worn items: a known item lets the refresh finish; an unknown one ends it before the item
  // effects count as attached, and the race's shapes are there all the same.
  CItemManager items;
  items.MakeItemData(11210);
  actor->m_adwPartItemID[CActorInstance::PART_WEAPON] = 11210;
  actor->RefreshActorInstance();
  EXPECT_TRUE(actor->m_bEffectInitialized);
  // Cleared by hand so that a TRUE left by the refresh before cannot pass for one set by the next.
  actor->m_bEffectInitialized = FALSE;
  actor->m_adwPartItemID[CActorInstance::PART_HEAD] = 99999;
  actor->RefreshActorInstance();
  EXPECT_FALSE(actor->m_bEffectInitialized);
  // Still one shape after repeated refreshes: the lists are built anew each time, not appended to.
  EXPECT_EQ(actor->GetBodyPointInstances().size(), 1u);
  EXPECT_EQ(actor->GetDefendingPointInstances().size(), 1u);
}

TEST_F(ActorRaceTest, HeightOfOthersComesFromTheRaceManagersCache) {
  AddRace(kHero);
  AddRace(kMonster);
  ActorProbe* player = NewActor(kHero);
  EXPECT_FLOAT_EQ(player->GetHeight(), kActorBodyHeight);
  // A height of 0 is the race manager's answer for a race with nothing cached.
  EXPECT_FLOAT_EQ(world_->races().GetRaceHeight(kHero), 0.0f);  // a player's is never cached

  ActorProbe* monster = NewActor(kMonster, CActorInstance::TYPE_ENEMY);
  EXPECT_FLOAT_EQ(monster->GetHeight(), kActorBodyHeight);
  EXPECT_FLOAT_EQ(world_->races().GetRaceHeight(kMonster), kActorBodyHeight);
  // A height the race manager knows wins over the model.
  AddRace(102);
  world_->races().SetRaceHeight(102, 250.0f);
  EXPECT_FLOAT_EQ(NewActor(102, CActorInstance::TYPE_ENEMY)->GetHeight(), 250.0f);
}

TEST_F(ActorRaceTest, KindPredicates) {
  // Type and race decide together. A PC of race 9 is a poly and one of race 7 is not; a door can
  // be an NPC of race 20494 or have the door type; an enemy is a stone as 11505 and an egg as
  // 20497.
  const struct {
    UINT type;
    DWORD race;
    bool poly, stoneV2, door, building, egg;
  } kCases[] = {
      {CActorInstance::TYPE_PC, 9, true, false, false, false, false},
      {CActorInstance::TYPE_PC, 7, false, false, false, false, false},
      {CActorInstance::TYPE_POLY, 101, true, false, false, false, false},
      {CActorInstance::TYPE_ENEMY, 11505, false, true, false, false, false},
      {CActorInstance::TYPE_STONE, 8001, false, true, false, false, false},
      {CActorInstance::TYPE_NPC, 20494, false, false, true, false, false},
      {CActorInstance::TYPE_DOOR, 1, false, false, true, false, false},
      {CActorInstance::TYPE_BUILDING, 14100, false, false, false, true, false},
      {CActorInstance::TYPE_ENEMY, 20497, false, false, false, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " race " << c.race);
    ActorProbe actor;
    actor.SetActorType(c.type);
    // The race is written straight into the field because SetRace would reset an unregistered
    // number to 0, and the predicates need no race data.
    actor.m_eRace = c.race;
    EXPECT_EQ(actor.IsPoly(), c.poly);
    EXPECT_EQ(actor.IsStoneV2(), c.stoneV2);
    EXPECT_EQ(actor.IsDoor(), c.door);
    EXPECT_EQ(actor.IsBuilding(), c.building);
    EXPECT_EQ(actor.IsZididoroEgg(), c.egg);
  }
}

TEST_F(ActorRaceTest, ReportsCarryServerAxesAndTheirRotations) {
  ActorProbe actor;
  RecordingEventHandler handler;
  actor.SetEventHandler(&handler);
  actor.SetCurPixelPosition(D3DXVECTOR3(1000, 2000, 50));
  actor.SetAdvancingRotation(30);
  // This makes the blend target 60 differ from the advancing rotation 30, so the check on
  // fAdvRotSelf shows which of the two is reported.
  actor.BlendRotation(60, 0.5f);  // the target rotation

  // A destination 3000 away is reported 1000 away along the way, height included.
  actor.m_kPPosDst = D3DXVECTOR3(1000 + 1800, 2000 + 2400, 50);
  actor.__OnMoving();
  // Here 600 across and 800 up make exactly 1000, so the destination is reported as it is. The
  // next one is only 100 away and must not be stretched to 1000.
  actor.m_kPPosDst = D3DXVECTOR3(1000, 2000 + 600, 50 + 800);
  actor.__OnMoving();
  actor.m_kPPosDst = D3DXVECTOR3(1100, 2000, 50);
  actor.__OnMoving();
  actor.__OnUseSkill(61, 3, true);
  actor.__OnUseSkill(61, 3, false);
  // An ASSERT, because the records are indexed from here on.
  ASSERT_EQ(handler.records.size(), 5u);
  const D3DXVECTOR3 kExpected[] = {{1600, 2800, 50}, {1000, 2600, 850}, {1100, 2000, 50}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(handler.records[i].what, "OnMoving");
    EXPECT_NEAR(handler.records[i].state.kPPosSelf.x, kExpected[i].x, 0.01);
    EXPECT_NEAR(handler.records[i].state.kPPosSelf.y, kExpected[i].y, 0.01);
    EXPECT_NEAR(handler.records[i].state.kPPosSelf.z, kExpected[i].z, 0.01);
    EXPECT_FLOAT_EQ(handler.records[i].state.fAdvRotSelf, 30);
  }
  // The last argument of __OnUseSkill travels as bit 0x10 on top of the number: 3 with it is 19,
  // without it plain 3.
  EXPECT_EQ(handler.records[3].value, 3u | 0x10u);
  EXPECT_EQ(handler.records[4].value, 3u);
  // A skill report carries the place where the actor stands, not its destination, which at that
  // moment is 1100, 2000, 50.
  EXPECT_EQ(handler.records[3].state.kPPosSelf, D3DXVECTOR3(1000, 2000, 50));

  // A caller's null handler is the empty one: reports go nowhere, and nothing breaks.
  actor.SetEventHandler(nullptr);
  EXPECT_EQ(&actor.__GetEventHandlerRef(), CActorInstance::IEventHandler::GetEmptyPtr());
  // The empty handler is one shared object, so comparing its address is a valid way to ask whether
  // a handler is set.
  EXPECT_EQ(CActorInstance::IEventHandler::GetEmptyPtr(), CActorInstance::IEventHandler::GetEmptyPtr());
  actor.__OnMoving();
  EXPECT_EQ(handler.records.size(), 5u);
}

TEST_F(ActorRaceTest, ReviveClearsTheEightFlagsAndKeepsHiding) {
  ActorProbe actor;
  // Hiding is switched on together with the other states, so the last check shows that Revive
  // keeps it on purpose and not because it was never set.
  actor.m_isHiding = actor.m_isResistFallen = actor.m_isSleep = actor.m_isParalysis = TRUE;
  actor.m_isWalking = actor.m_isMain = TRUE;
  actor.SetFaint(true);
  actor.Stun();
  actor.Die();
  actor.EnableSkipCollision();
  // Revive also drops walk mode, the main-instance mark and collision skipping, so a caller that
  // still needs one of them must set it again afterwards.
  actor.Revive();
  EXPECT_FALSE(actor.IsResistFallen());
  EXPECT_FALSE(actor.IsSleep());
  EXPECT_FALSE(actor.IsFaint());
  EXPECT_FALSE(actor.IsParalysis());
  EXPECT_FALSE(actor.IsStun());
  EXPECT_FALSE(actor.IsDead());
  EXPECT_FALSE(actor.IsWalkMode());
  EXPECT_FALSE(actor.IsMainInstance());
  EXPECT_FALSE(actor.CanSkipCollision());
  EXPECT_TRUE(actor.IsHiding());
}

}  // namespace nerim::test::actor_race_test
