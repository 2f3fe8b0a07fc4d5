// The shops and auctions standing in the world, over the characters' world (a real character manager,
// the effect manager with the fixture's effect scripts, the recording Direct3D 9 fake): the skin
// table and its ".msm" files read line by line, each skin's model, motion, effects and name height,
// the effects' matrices, the range of the main character with the effects hidden and shown once per
// crossing and only the entities within it updated, the names only with the sales texts, the picking
// in insertion order, the removal with the scripts' title board, the entities found by VID and
// bounded in number, and the localeInfo name formats.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DefaultFont.h"
#include "EffectInstance.h"
#include "EffectManager.h"
#include "FakeD3D9.h"
#include "NerimUpcalls.h"
#include "NetDoubles.h"
#include "NetOfflineshopPackets.h"
#include "NetPackets.h"
#include "NetScripts.h"
#include "PythonGraphic.h"
#include "PythonOskeltShop.h"
#include "PythonOskeltShopModule.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "Screen.h"
#include "ShopFaults.h"
#include "TempDir.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterManagerFixture.h"
#include "TraceCount.h"

namespace nerim::test::shop {
namespace {

using characters::CharacterWorld;
using haskshop::ShopInstance;

// These are keys into the character fixture's files, which Copy() writes again under the paths the
// shop code reads. The heights beside them are what the tests expect of GetHeight().
constexpr const char* kStoneModel = "d:/tolv work/character/fixture/stone/shape_0.gr2";      // 120 high
constexpr const char* kHorseModel = "d:/tolv work/character/fixture/horse/shape_0.gr2";      // 100
constexpr const char* kPlayerModel = "d:/tolv work/character/fixture/player/0/shape_0.gr2";  // 180
constexpr const char* kWaitMotion = "d:/tolv work/character/fixture/motion/wait.gr2";

// An .msm of a base model and attaching data children; count: the "attachingdatacount" written.
std::string Msm(const std::string& model, const std::vector<std::string>& children,
                const std::string& count) {
  std::string text = "BaseModelFileName \"" + model + "\"\n";
  // An empty count leaves the whole group out: a skin with a model and no effects.
  if (count.empty()) return text;
  text += "Group AttachingData\n{\n\tAttachingDataCount " + count + "\n";
  for (size_t i = 0; i < children.size(); ++i) {
    char name[32];
    // Children are named with two digits from 00 on. The count above is written as given and need
    // not match them, so a test can promise more children than there are.
    std::snprintf(name, sizeof name, "AttachingData%02zu", i);
    text += std::string("\tGroup ") + name + "\n\t{\n" + children[i] + "\t}\n";
  }
  return text + "}\n";
}

// A child of the AttachingData group. An empty argument leaves its key out, so that the loader's
// own default shows; the numbers are passed as text, just as they stand in the file.
std::string EffectChild(const std::string& script, const std::string& bone = "",
                        const std::string& position = "", const std::string& rotation = "", int type = 2) {
  std::string text =
      "\t\tAttachingDataType " + std::to_string(type) + "\n\t\tEffectScriptName \"" + script + "\"\n";
  if (!bone.empty()) text += "\t\tAttachingBoneName \"" + bone + "\"\n";
  if (!position.empty()) text += "\t\tEffectPosition " + position + "\n";
  if (!rotation.empty()) text += "\t\tEffectRotation " + rotation + "\n";
  return text;
}

std::string Repeat(const std::string& text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// Every test gets a fresh character world with the models, the motion and the auction's effect
// written under the shop's paths, but with no skin table. A test writes the table it needs first
// and then calls Shop(), which makes the shop on first use.
class ShopEntitiesTest : public characters::CharacterManagerTest {
 protected:
  void SetUp() override {
    // The base goes first: world(), used all through the rest, is its work.
    CharacterManagerTest::SetUp();
    graphic_ = std::make_unique<CPythonGraphic>();
    // The name texts need a font, so one is copied into the world's own directory and made the
    // default before an entity is named.
    const std::string fonts = world().dir().file("fonts");
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts + "/dejavusans.ttf");
    ZibarGdi_SetFontDirectory(fonts.c_str());
    DefaultFont_Startup();
    DefaultFont_SetName("DejaVuSans:12");
    // The sales texts are on and the range is wide, so entities and names are drawn unless a test
    // narrows the range or turns the texts off.
    world().system().SetShowSalesTextFlag(1);
    world().system().GetConfig().fShopRangeView = 5000.0f;

    const auto& files = characters::GetCharacterFiles().files;
    // The default look gets the stone's model (120 high), the auction the horse's (100) and the
    // red skin's folder the wait motion. The different heights tell the tests which model an
    // entity took.
    Copy("haskshop/lite/shop.gr2", kStoneModel);
    Copy("haskshop/ultimate/auction_deco/auction.gr2", kHorseModel);
    Copy("shops/red/wait.gr2", kWaitMotion);
    world().Write(ShopInstance::kAuctionEffect, files.at(characters::EffectFileName(1)));
    // The skin table is static and is read once, so one left by an earlier test would keep this
    // test's own from being read.
    ShopInstance::ResetSkinSettings();
    // A localeInfo left behind would change the names, and a uihaskshop left behind would be
    // called on removals.
    ASSERT_TRUE(net::RunScript(
        "import sys\nsys.modules.pop('localeInfo', None)\nsys.modules.pop('uihaskshop', None)\n"));
  }
  void TearDown() override {
    // The shop goes first, while the effect manager that holds its entities' effects still stands.
    shop_.reset();
    ShopInstance::ResetSkinSettings();
    net::RunScript("sys.modules.pop('localeInfo', None)\nsys.modules.pop('uihaskshop', None)\n");
    // The name tags' font of this world goes with its resources.
    CPythonTextTail().Destroy();
    DefaultFont_Cleanup();
    graphic_.reset();
    CharacterManagerTest::TearDown();
    // The directory set in SetUp() lies inside the world that has just been taken down.
    ZibarGdi_SetFontDirectory(nullptr);
  }

  void Copy(const std::string& to, const std::string& from) {
    world().Write(to, characters::GetCharacterFiles().files.at(from));
  }
  void WriteText(const std::string& name, const std::string& text) {
    world().Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // The red skin 12 with two effects: on "Bip01 Spine2" lifted 5, and at the origin turned.
  void WriteRedSkin(const std::string& table = "12\tshops/red\tred_shop\n") {
    // The second column is the folder and the third the name of the .msm in it. The table can be
    // replaced, for example to give the same look to index 999.
    WriteText(ShopInstance::kSkinTableFile, table);
    WriteText("shops/red/red_shop.msm",
              Msm(kPlayerModel,
                  {EffectChild(characters::EffectFileName(1), "Bip01 Spine2", "0 0 5"),
                   EffectChild(characters::EffectFileName(2), "", "1 2 3", "0.5 0 0")},
                  "2"));
  }
  CPythonOskeltShop& Shop() {
    if (!shop_) shop_ = std::make_unique<CPythonOskeltShop>();
    return *shop_;
  }
  ShopInstance& Entity(DWORD vid) {
    ShopInstance* entity = Shop().FindEntity(vid);
    EXPECT_NE(entity, nullptr) << vid;
    // A reference needs something to refer to even when the lookup fails. The failure is recorded
    // by then, and the test goes on with this stand-by entity instead of following a null pointer.
    static ShopInstance none(0);
    return entity ? *entity : none;
  }
  bool EffectHidden(uint32_t index) {
    CEffectInstance* instance = world().effects().GetInstance(index);
    // An instance that is gone counts as not hidden, so a false answer does not prove that the
    // effect is alive.
    return instance && instance->IsAlwaysHidden();
  }
  // Counts only the draws made while the function runs, as the difference of the fake device's
  // marks before and after.
  size_t DrawsBy(const std::function<void()>& draw) {
    const size_t mark = world().fake()->DrawMark();
    draw();
    return world().fake()->DrawMark() - mark;
  }

  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CPythonOskeltShop> shop_;
};

// The table mixes good rows with one row for each way of going wrong. A bad row costs only itself:
// the rows after it are still read, and the messages name the row by its line, counted from 0.
TEST_F(ShopEntitiesTest, TheSkinTableLineByLine) {
  WriteText(ShopInstance::kSkinTableFile,
            "# skins\n"                      // 0: skipped
            "\n"                             // 1
            "  1x\ta\tb\n"                   // 2: not digits
            "5\tshops/a\n"                   // 3: two fields
            "4294967296\tshops/a\ta\n"       // 4: past 32 bits
            "12\tshops/red\tred_shop\r\n"    // 5
            "12\tshops/blue\tblue\n"         // 6: twice, the first stays
            "13\t\tshops/green\tgreen \t\n"  // 7: adjacent tabs separate once
            "14\tshops/bare\tbare\n"         // 8: no base model
            "15\tshops/many\tmany\n"         // 9: a count past its children
            "16\tshops/none\tnone\n");       // 10: no .msm
  WriteText("shops/red/red_shop.msm",
            Msm(kPlayerModel, {EffectChild("fx/a.mse", "Bip01", "1 2 3", "0 0 1")}, "1"));
  WriteText("shops/blue/blue.msm", Msm(kStoneModel, {}, ""));
  WriteText("shops/green/green.msm", Msm(kStoneModel, {}, ""));
  WriteText("shops/bare/bare.msm", "Group AttachingData\n{\n\tAttachingDataCount 0\n}\n");
  // Three children against a count of 4,000,000,000, which fits only an unsigned 32-bit number.
  // The loader has to stop at the first child it does not find instead of counting on.
  WriteText("shops/many/many.msm", Msm(kStoneModel,
                                       {EffectChild("fx/one.mse"), EffectChild("fx/light.mse", "", "", "", 1),
                                        EffectChild("fx/three.mse")},
                                       "4000000000"));
  const std::string traced = Traced([] { ShopInstance::LoadShopSkinSettings(); });
  for (const char* line : {"ERROR ON LINE 2", "ERROR ON LINE 3", "ERROR ON LINE 4"})
    EXPECT_TRUE(Contains(traced, std::string(ShopInstance::kSkinTableFile) + ": " + line)) << traced;
  // The comment and the empty line are skipped without a message, yet they count as lines: the
  // first bad row is number 2.
  EXPECT_FALSE(Contains(traced, "ERROR ON LINE 0"));
  EXPECT_FALSE(Contains(traced, "ERROR ON LINE 1"));
  EXPECT_TRUE(Contains(traced, "SHOP SKIN INDEX 12 ALREADY EXISTS!"));
  EXPECT_TRUE(Contains(
      traced, "SHOP SKIN INDEX 14 FAILED TO LOAD MSM [shops/bare/bare.msm] CANNOT FIND basemodelfilename!"));
  EXPECT_TRUE(Contains(traced, "SHOP SKIN INDEX 16 FAILED TO LOAD MSM [shops/none/none.msm]!"));

  const auto& skins = ShopInstance::GetSkinMap();
  std::vector<int> indices;
  for (const auto& [index, skin] : skins) indices.push_back(index);
  // Left out are 14, which has no base model, and 16, which has no file; the second row for 12 did
  // not replace the first.
  EXPECT_EQ(indices, (std::vector<int>{12, 13, 15}));
  const ShopInstance::SkinInfo& red = skins.at(12);
  EXPECT_EQ(red.folder, "shops/red");
  EXPECT_EQ(red.baseModel, kPlayerModel);
  ASSERT_EQ(red.effects.size(), 1u);
  EXPECT_EQ(red.effects[0].script, "fx/a.mse");
  EXPECT_EQ(red.effects[0].bone, "Bip01");
  EXPECT_EQ(red.effects[0].position, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(red.effects[0].rotation, D3DXVECTOR3(0, 0, 1));
  // An empty field between the two tabs would have shifted the columns and left this folder empty.
  EXPECT_EQ(skins.at(13).folder, "shops/green");
  // The list ends at the first missing child; the light (type 1) is not an effect.
  const ShopInstance::SkinInfo& many = skins.at(15);
  // Of the three children the middle one is dropped for its type, so the third becomes effects[1].
  // The keys that were not written read as an empty bone and a zero position.
  ASSERT_EQ(many.effects.size(), 2u);
  EXPECT_EQ(many.effects[0].script, "fx/one.mse");
  EXPECT_EQ(many.effects[0].bone, "");
  EXPECT_EQ(many.effects[0].position, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(many.effects[1].script, "fx/three.mse");

  // Read once per run, even after a change of the file.
  WriteText(ShopInstance::kSkinTableFile, "20\tshops/blue\tblue\n");
  // The new table would add index 20; a second load does not look at the file again.
  ShopInstance::LoadShopSkinSettings();
  EXPECT_EQ(skins.count(20), 0u);
}

// A failed read counts as the one read, too. The table written afterwards is not picked up and the
// second call traces nothing, so a missing file is reported once instead of at each load.
TEST_F(ShopEntitiesTest, AMissingTableIsReadOnce) {
  EXPECT_TRUE(Contains(Traced([] { ShopInstance::LoadShopSkinSettings(); }),
                       std::string("CANNOT OPEN ") + ShopInstance::kSkinTableFile));
  WriteRedSkin();
  EXPECT_EQ(Traced([] { ShopInstance::LoadShopSkinSettings(); }), "");
  EXPECT_TRUE(ShopInstance::GetSkinMap().empty());
}

// Four looks side by side: skin 0, the number 7 that the table does not have, the table's 12, and
// the auction's 999. The second half checks where their effects stand after an update.
TEST_F(ShopEntitiesTest, EachSkinTakesItsModelMotionEffectsAndNameHeight) {
  WriteRedSkin();
  CPythonOskeltShop& shop = Shop();
  std::string traced = Traced([&] {
    shop.InsertEntity(1, 0, "Zero", 100, 100);
    shop.InsertEntity(2, 7, "Seven", 300, 100);
    shop.InsertEntity(3, 12, "Red", 500, 100);
    shop.InsertEntity(4, 999, "Auction", 700, 100);
    shop.InsertEntity(4, 12, "Again", 900, 100);  // an existing VID changes nothing
  });
  // Five insertions, but VID 4 came twice.
  ASSERT_EQ(shop.GetEntities().size(), 4u);

  // A name stands 10 above the model: 120 gives 130, 180 gives 190 and 100 gives 110. Skin 0 is
  // the exception with 120 - 40 = 80. Only the red skin's folder holds a wait motion, so only VID
  // 3 is a motion thing.
  struct Case {
    DWORD vid;
    float model, nameHeight;
    bool motion;
    std::vector<std::string> effects;
  } cases[] = {
      {1, 120, 80, false, {}},  // the default model; skin 0's name sits 40 under the top
      {2, 120, 130, false, {}},
      {3, 180, 190, true, {characters::EffectFileName(1), characters::EffectFileName(2)}},
      {4, 100, 110, false, {ShopInstance::kAuctionEffect}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vid);
    ShopInstance& entity = Entity(c.vid);
    EXPECT_FLOAT_EQ(entity.GetHeight(), c.model);
    EXPECT_FLOAT_EQ(entity.GetNameHeight(), c.nameHeight);
    EXPECT_EQ(entity.IsMotionThing(), c.motion);
    ASSERT_EQ(entity.GetEffects().size(), c.effects.size());
    for (size_t i = 0; i < c.effects.size(); ++i)
      EXPECT_TRUE(world().IsEffectOf(entity.GetEffects()[i].effectIndex, c.effects[i])) << c.effects[i];
    // Shown from the moment it is made, although no main character stands in the world yet.
    EXPECT_TRUE(entity.IsShown());
    EXPECT_FLOAT_EQ(entity.GetPosition().z, 10.0f);  // flat ground at 0, lifted 10
  }
  // The second insertion under VID 4 asked for skin 12 and the name "Again"; neither took hold.
  EXPECT_EQ(Entity(4).GetSkin(), 999);
  EXPECT_EQ(Entity(4).GetNameText().GetValueStringReference(), "Auction");
  EXPECT_EQ(Entity(4).GetEffects()[0].position, D3DXVECTOR3(0, 0, -120));
  EXPECT_FALSE(Contains(traced, "CANNOT REGISTER EFFECT FILE"));

  // The effects' matrices: the bone's, then the entity's place, then the offset; a turn only when set.
  // (Updated within the shop range of the main character.)
  ASSERT_NE(CreateMain(CharacterWorld::Player(1, 400, 100)), nullptr);
  Frame();
  shop.UpdateEntities();
  ShopInstance& red = Entity(3);
  const D3DXVECTOR3& at = red.GetPosition();
  const D3DXMATRIX& onBone =
      world().effects().GetInstance(red.GetEffects()[0].effectIndex)->GetGlobalMatrix();
  EXPECT_NEAR(onBone._41, at.x, 1e-3);
  EXPECT_NEAR(onBone._42, at.y, 1e-3);
  EXPECT_NEAR(onBone._43, at.z + 90.0f + 5.0f, 1e-3);  // "Bip01 Spine2" stands at 90
  D3DXMATRIX expected, turn;
  D3DXMatrixTranslation(&expected, at.x + 1.0f, at.y + 2.0f, at.z + 3.0f);
  // The first number of the effect's rotation is the yaw, the turn about the y axis, in radians.
  D3DXMatrixRotationYawPitchRoll(&turn, 0.5f, 0.0f, 0.0f);
  // With D3DX's row vectors the left matrix applies first: the effect is moved to its place and
  // the turn then swings that place about the origin as well. The other order would turn it on the
  // spot and give another matrix.
  expected *= turn;
  const D3DXMATRIX& turned =
      world().effects().GetInstance(red.GetEffects()[1].effectIndex)->GetGlobalMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(turned.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-3) << i;
  const D3DXMATRIX& auction =
      world().effects().GetInstance(Entity(4).GetEffects()[0].effectIndex)->GetGlobalMatrix();
  // The auction's effect hangs 120 below its entity: from z 10 that is -110.
  EXPECT_NEAR(auction._43, Entity(4).GetPosition().z - 120.0f, 1e-3);
}

// Index 999 has a built-in look only as long as the table does not name it. With a row for it the
// model is 180 high instead of 100, and two effects stand in place of the auction's one.
TEST_F(ShopEntitiesTest, AnAuctionSkinInTheTableReplacesTheAuctionLook) {
  WriteRedSkin("999\tshops/red\tred_shop\n");
  Shop().InsertEntity(4, 999, "Auction", 700, 100);
  ShopInstance& entity = Entity(4);
  EXPECT_FLOAT_EQ(entity.GetHeight(), 180.0f);
  EXPECT_TRUE(entity.IsMotionThing());
  ASSERT_EQ(entity.GetEffects().size(), 2u);
  EXPECT_TRUE(world().IsEffectOf(entity.GetEffects()[0].effectIndex, characters::EffectFileName(1)));
}

// Two entities with two effects each try the same missing script four times, and one message is
// expected.
TEST_F(ShopEntitiesTest, AnEffectThatCannotRegisterIsTracedOncePerPath) {
  WriteText(ShopInstance::kSkinTableFile, "3\tshops/gone\tgone\n");
  WriteText("shops/gone/gone.msm",
            Msm(kStoneModel, {EffectChild("fx/none.mse"), EffectChild("fx/none.mse")}, "2"));
  const std::string traced = Traced([&] {
    Shop().InsertEntity(1, 3, "a", 0, 0);
    Shop().InsertEntity(2, 3, "b", 0, 0);
  });
  size_t count = 0;
  // The first search wants the full path, the later ones only the message, so a message for
  // another path after it would be counted as well.
  for (size_t at = traced.find("CANNOT REGISTER EFFECT FILE : fx/none.mse"); at != std::string::npos;
       at = traced.find("CANNOT REGISTER EFFECT FILE", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  // The effect entries stay in the list even though their script could not be registered.
  EXPECT_EQ(Entity(2).GetEffects().size(), 2u);
}

// One shop stands still while the main character and the range change. Each step checks that the
// model, the effects and the name agree on whether the shop is shown.
TEST_F(ShopEntitiesTest, TheMainCharacterWalksOutOfAndIntoTheRange) {
  WriteRedSkin();
  CPythonOskeltShop& shop = Shop();
  shop.InsertEntity(3, 12, "Red", 0, 1000);
  ShopInstance& entity = Entity(3);
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 1000));
  ASSERT_NE(main, nullptr);
  Frame();

  // The shop stands at y 1000. With a range of 600, y 1700 is 700 away and out, and y 1590 is 590
  // away and in; at y 1800 the 800 are out of 600 but within 5000.
  struct Step {
    float range, y;  // the shop range, where the main character stands
    bool shown;
  } steps[] = {
      {600, 1000, true},   // on the spot (its y runs against the world's: not 2000 away)
      {600, 1700, false},  // out
      {600, 1800, false},  // still out: no second change
      {5000, 1800, true},  // the range grows over it
      {600, 1590, true},   // back in at 590
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.range << " " << s.y);
    world().system().GetConfig().fShopRangeView = s.range;
    main->SCRIPT_SetPixelPosition(0.0f, s.y);
    // The step calls nothing but RenderEntities() before it reads the shown state, so the crossing
    // has to be noticed there.
    const size_t draws = DrawsBy([&] { shop.RenderEntities(); });
    EXPECT_EQ(entity.IsShown(), s.shown);
    EXPECT_EQ(draws > 0, s.shown);
    // Effects are hidden by their own flag in the effect manager, so they have to be switched
    // along with the entity.
    for (const auto& effect : entity.GetEffects()) EXPECT_EQ(EffectHidden(effect.effectIndex), !s.shown);
    EXPECT_EQ(DrawsBy([&] { shop.NerimRenderNames(); }) > 0, s.shown);
  }
}

// The entities are shown when made, so drawing without a main character has to hide them, and
// their effects with them, not merely skip them.
TEST_F(ShopEntitiesTest, WithoutAMainCharacterNothingIsDrawnAndAllIsHidden) {
  WriteRedSkin();
  CPythonOskeltShop& shop = Shop();
  shop.InsertEntity(3, 12, "Red", 0, 0);
  shop.InsertEntity(4, 999, "Auction", 100, 0);
  EXPECT_EQ(DrawsBy([&] { shop.RenderEntities(); }), 0u);
  EXPECT_EQ(DrawsBy([&] { shop.NerimRenderNames(); }), 0u);
  for (const auto& entity : shop.GetEntities()) {
    EXPECT_FALSE(entity->IsShown());
    for (const auto& effect : entity->GetEffects()) EXPECT_TRUE(EffectHidden(effect.effectIndex));
  }
}

TEST_F(ShopEntitiesTest, SalesTextsOffDrawTheEntitiesWithoutNames) {
  WriteRedSkin();
  CPythonOskeltShop& shop = Shop();
  shop.InsertEntity(3, 12, "Red", 0, 0);
  ASSERT_NE(CreateMain(CharacterWorld::Player(1, 100, 0)), nullptr);
  Frame();
  shop.UpdateEntities();
  EXPECT_GT(DrawsBy([&] { NerimRenderShopNames(); }), 0u);
  // The flag silences the names alone: the entities are still drawn after it.
  world().system().SetShowSalesTextFlag(0);
  EXPECT_GT(DrawsBy([&] { shop.RenderEntities(); }), 0u);
  EXPECT_EQ(DrawsBy([&] { NerimRenderShopNames(); }), 0u);
}

// Two shops stand on the same spot, so one ray hits both and the order of insertion decides; a
// third stands 1000 aside.
TEST_F(ShopEntitiesTest, ThePickingRayFindsTheFirstInsertedShownEntity) {
  CPythonOskeltShop& shop = Shop();
  shop.InsertEntity(8, 7, "Back", 0, 0);
  shop.InsertEntity(9, 7, "Front", 0, 0);
  shop.InsertEntity(10, 7, "Aside", 1000, 0);
  shop.UpdateEntities();
  // The ray is static and outlives the test, so its vectors are kept here and put back at the end.
  const D3DXVECTOR3 savedOrigin = CGraphicBase::ms_vtPickRayOrig,
                    savedDirection = CGraphicBase::ms_vtPickRayDir;
  // Points the ray straight down from 2000 above the spot, in both forms it is kept in: the two
  // vectors and ms_Ray.
  const auto rayDownAt = [](float x, float y) {
    CGraphicBase::ms_vtPickRayOrig = D3DXVECTOR3(x, y, 2000.0f);
    CGraphicBase::ms_vtPickRayDir = D3DXVECTOR3(0.0f, 0.0f, -1.0f);
    CGraphicBase::ms_Ray.start = CGraphicBase::ms_vtPickRayOrig;
    CGraphicBase::ms_Ray.direction = CGraphicBase::ms_vtPickRayDir;
  };
  DWORD vid = 0;
  rayDownAt(0.0f, 0.0f);
  ASSERT_TRUE(shop.CheckPickedShopEntity(&vid));
  EXPECT_EQ(vid, 8u);
  // The VID may be left out when the caller only wants to know whether something was hit.
  EXPECT_TRUE(shop.CheckPickedShopEntity(nullptr));
  // A hidden one is not picked.
  Entity(8).Hide();
  ASSERT_TRUE(shop.CheckPickedShopEntity(&vid));
  EXPECT_EQ(vid, 9u);
  rayDownAt(1000.0f, 0.0f);
  ASSERT_TRUE(shop.CheckPickedShopEntity(&vid));
  EXPECT_EQ(vid, 10u);
  // Halfway between the two places the ray meets neither model.
  rayDownAt(500.0f, 0.0f);
  EXPECT_FALSE(shop.CheckPickedShopEntity(&vid));
  CGraphicBase::ms_vtPickRayOrig = savedOrigin;
  CGraphicBase::ms_vtPickRayDir = savedDirection;
}

TEST_F(ShopEntitiesTest, RemovalCallsTheTitleBoardFirstAndDeletionDestroysTheEffects) {
  ASSERT_TRUE(
      net::RunScript("import imp\n"
                     "titles = []\n"
                     "uihaskshop = imp.new_module('uihaskshop')\n"
                     "uihaskshop.DeleteHaskShopTitleBoard = lambda vid: titles.append(vid)\n"
                     "sys.modules['uihaskshop'] = uihaskshop\n"));
  WriteRedSkin();
  CPythonOskeltShop& shop = Shop();
  // Odd VIDs take the red skin with two effects, even ones the auction with one.
  for (DWORD vid : {1u, 2u, 3u, 4u}) shop.InsertEntity(vid, vid % 2 ? 12 : 999, "s", 0, 0);
  // Noted before the removal, since the entity that knows the index is gone afterwards.
  const std::vector<uint32_t> removedEffects = {Entity(2).GetEffects()[0].effectIndex};
  shop.RemoveEntity(77);  // unknown: only the board
  shop.RemoveEntity(2);
  std::vector<DWORD> left;
  for (const auto& entity : shop.GetEntities()) left.push_back(entity->GetVID());
  EXPECT_EQ(left, (std::vector<DWORD>{1, 3, 4}));
  EXPECT_FALSE(world().IsEffectAlive(removedEffects[0]));
  ASSERT_TRUE(net::RunScript("assert titles == [77, 2], titles\n"));

  // VIDs 1 and 3 bring two effects each and VID 4 one, five in all, and none may outlive its
  // entity.
  std::vector<uint32_t> effects;
  for (const auto& entity : shop.GetEntities())
    for (const auto& effect : entity->GetEffects()) effects.push_back(effect.effectIndex);
  // A visited shop is remembered apart from the entities; the deletion has to forget it too.
  shop.OpenShop(haskshop::TShopInfo{.id = 55}, {});
  ASSERT_TRUE(shop.IsShopVisited(55));
  shop.DeleteEntities();
  EXPECT_TRUE(shop.GetEntities().empty());
  EXPECT_FALSE(shop.IsShopVisited(55));
  for (uint32_t index : effects) EXPECT_FALSE(world().IsEffectAlive(index));
  ASSERT_TRUE(net::RunScript("assert titles == [77, 2], titles\n"));  // no call for the deletion
}

// The steps build on one another, each acting on what the one before it left. After each, the list
// is checked for its order and names, and the lookup by VID is compared with the list.
TEST_F(ShopEntitiesTest, TheEntitiesAreFoundByVidAsTheyStandInOrder) {
  CPythonOskeltShop& shop = Shop();
  using Held = std::vector<std::pair<DWORD, std::string>>;  // VID and name, in order
  struct Step {
    const char* name;
    std::function<void()> act;
    Held held;
  } steps[] = {
      {"three",
       [&] {
         shop.InsertEntity(1, 7, "a", 0, 0);
         shop.InsertEntity(2, 7, "b", 0, 0);
         shop.InsertEntity(3, 7, "c", 0, 0);
       },
       {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"a held VID changes nothing",
       [&] { shop.InsertEntity(2, 7, "B", 0, 0); },
       {{1, "a"}, {2, "b"}, {3, "c"}}},
      {"the middle one goes", [&] { shop.RemoveEntity(2); }, {{1, "a"}, {3, "c"}}},
      {"gone already, and never there",
       [&] {
         shop.RemoveEntity(2);
         shop.RemoveEntity(9);
       },
       {{1, "a"}, {3, "c"}}},
      {"back, last, under its new name",
       [&] { shop.InsertEntity(2, 7, "B", 0, 0); },
       {{1, "a"}, {3, "c"}, {2, "B"}}},
      {"the first and the last go",
       [&] {
         shop.RemoveEntity(1);
         shop.RemoveEntity(2);
       },
       {{3, "c"}}},
      {"leaving the game", [&] { shop.DeleteEntities(); }, {}},
      {"placed again", [&] { shop.InsertEntity(1, 7, "A", 0, 0); }, {{1, "A"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    Held held;
    for (const auto& entity : shop.GetEntities())
      held.emplace_back(entity->GetVID(), entity->GetNameText().GetValueStringReference());
    EXPECT_EQ(held, step.held);
    for (DWORD vid : {1u, 2u, 3u, 9u}) {
      // The expected answer is found by walking the list, and it stays null for a VID that is not
      // there. So the lookup may neither miss a listed entity nor return one that was removed.
      ShopInstance* listed = nullptr;
      for (const auto& entity : shop.GetEntities())
        if (entity->GetVID() == vid) listed = entity.get();
      EXPECT_EQ(shop.FindEntity(vid), listed) << vid;
    }
  }
}

TEST_F(ShopEntitiesTest, EntitiesAreBoundedAndMakeRoomAsTheyGo) {
  constexpr DWORD kMax = CPythonOskeltShop::kMaxEntities;
  const auto refusals = [](const std::string& log) { return nerim::test::CountOf(log, "NEW ONES ARE REFUSED"); };
  CPythonOskeltShop& shop = Shop();
  // Filling up to the bound itself is no refusal: the first one comes with the VID after it.
  EXPECT_EQ(refusals(Traced([&] {
              for (DWORD vid = 1; vid <= kMax; ++vid) shop.InsertEntity(vid, 7, "s", 0, 0);
            })),
            0u);
  ASSERT_EQ(shop.GetEntities().size(), kMax);

  // Full: a new VID is refused, traced once however many come.
  const std::string log = Traced([&] {
    // Fifty refusals in a row leave one message, so a server that keeps sending cannot flood the
    // log.
    for (DWORD vid = kMax + 1; vid <= kMax + 50; ++vid) shop.InsertEntity(vid, 7, "late", 0, 0);
  });
  EXPECT_EQ(refusals(log), 1u) << log;
  EXPECT_TRUE(Contains(log, "1024 SHOP ENTITIES STAND, NEW ONES ARE REFUSED (FIRST: 1025)")) << log;
  EXPECT_EQ(shop.GetEntities().size(), kMax);
  EXPECT_EQ(shop.FindEntity(kMax + 1), nullptr);
  // A held VID is no new one: nothing changes, nothing is traced.
  EXPECT_EQ(refusals(Traced([&] { shop.InsertEntity(5, 7, "again", 0, 0); })), 0u);
  // It still has its first name, so the shop did not take "again" either.
  EXPECT_EQ(Entity(5).GetNameText().GetValueStringReference(), "s");

  // One gone makes room for one, placed last; the next refusal is traced again.
  shop.RemoveEntity(5);
  shop.InsertEntity(kMax + 1, 7, "room", 0, 0);
  // The newcomer goes to the end, not into the gap that VID 5 left.
  EXPECT_EQ(shop.GetEntities().back()->GetVID(), kMax + 1);
  // This one is reported although the earlier refusals were: the report is due again once there
  // has been room.
  EXPECT_EQ(refusals(Traced([&] { shop.InsertEntity(kMax + 2, 7, "late", 0, 0); })), 1u);
  EXPECT_EQ(shop.GetEntities().size(), kMax);

  // Leaving the game makes room for all.
  shop.DeleteEntities();
  EXPECT_EQ(refusals(Traced([&] { shop.InsertEntity(kMax + 2, 7, "s", 0, 0); })), 0u);
  EXPECT_NE(shop.FindEntity(kMax + 2), nullptr);
}

TEST_F(ShopEntitiesTest, OnlyTheEntitiesInRangeAreUpdated) {
  // Two shops 2,000 apart with a motion and two effects, the shop range 600: the one away from the
  // main character is neither posed nor are its effects moved until it comes into range, also when
  // it comes in between the frame's update and its drawing. Its effects wait where it stands.
  WriteRedSkin();
  // The range is less than half of the 2,000 between the shops, so from the middle neither is
  // within it.
  world().system().GetConfig().fShopRangeView = 600.0f;
  CPythonOskeltShop& shop = Shop();
  shop.InsertEntity(3, 12, "Near", 0, 0);
  shop.InsertEntity(4, 12, "Far", 0, 2000);
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 0));
  ASSERT_NE(main, nullptr);
  Frame();
  const auto placed = [&](DWORD vid) {  // its effect on "Bip01 Spine2" (90 up) lifted 5 follows it
    ShopInstance& entity = Entity(vid);
    const D3DXMATRIX& matrix =
        world().effects().GetInstance(entity.GetEffects()[0].effectIndex)->GetGlobalMatrix();
    const D3DXVECTOR3& at = entity.GetPosition();
    // 95 is the bone's height of 90 and the lift of 5; the marking matrix, far off in x, fails
    // this test.
    return std::fabs(matrix._41 - at.x) < 1e-3f && std::fabs(matrix._42 - at.y) < 1e-3f &&
           std::fabs(matrix._43 - (at.z + 95.0f)) < 1e-3f;
  };
  // The entity's own animation time moves on only when it is posed, so it tells whether an update
  // took place.
  const auto clock = [&](DWORD vid) { return Entity(vid).GetLocalTime(); };
  const auto mark = [&](DWORD vid) {  // a matrix that only an update replaces
    D3DXMATRIX away;
    D3DXMatrixTranslation(&away, -1.0e6f, 0.0f, 0.0f);
    for (const auto& effect : Entity(vid).GetEffects()) {
      world().effects().SelectEffectInstance(effect.effectIndex);
      world().effects().SetEffectInstanceGlobalMatrix(away);
    }
  };
  EXPECT_TRUE(placed(3));
  EXPECT_TRUE(placed(4)) << "placed when made";

  // In the fourth step the character is at the far shop for the update and at the near one for the
  // drawing. The far shop is updated by the first call and the near one by the second, so both
  // have moved.
  struct Step {
    const char* name;
    float yAtUpdate, yAtRender;  // where the main character stands
    bool nearUpdated, farUpdated;
  } steps[] = {
      {"at the near one", 0, 0, true, false},
      {"still there", 0, 0, true, false},
      {"walked to the far one", 2000, 2000, false, true},
      {"back at the near one after the update", 2000, 0, true, true},
      {"both out of range", 1000, 1000, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Frame();
    // Read after Frame(), so that whatever moves the clocks from here on is the shop's own update
    // or drawing.
    const float nearClock = clock(3), farClock = clock(4);
    // The matrices of the last step would still look right, so each step first puts the effects
    // out of place; only a real update brings them back.
    mark(3);
    mark(4);
    main->SCRIPT_SetPixelPosition(0.0f, s.yAtUpdate);
    shop.UpdateEntities();
    main->SCRIPT_SetPixelPosition(0.0f, s.yAtRender);
    const size_t draws = DrawsBy([&] { shop.RenderEntities(); });
    EXPECT_EQ(clock(3) > nearClock, s.nearUpdated);
    EXPECT_EQ(clock(4) > farClock, s.farUpdated);
    EXPECT_EQ(placed(3), s.nearUpdated);
    EXPECT_EQ(placed(4), s.farUpdated);
    // At y 1000 both shops are 1000 away and nothing may be drawn; at 0 or 2000 one of them is on
    // the spot.
    EXPECT_EQ(draws > 0, s.yAtRender != 1000);
  }
  // The last step left both out of range, so the effects of both have to be hidden by now.
  for (DWORD vid : {3u, 4u})
    for (const auto& effect : Entity(vid).GetEffects()) EXPECT_TRUE(EffectHidden(effect.effectIndex));
}

// Each case runs with a localeInfo module of its own or with none. The formats are Python format
// strings that a translator writes, so broken or oversized ones must not do harm.
TEST_F(ShopEntitiesTest, NameFormatsFromLocaleInfo) {
  // The bound of 256, traced: '{:>256}' pads "Ann" with 253 blanks and just fits. '{0}' 85 times
  // and an x are 256 characters of format and 256 of name; 86 times are 258. 'Shop ' 51 times with
  // '{:.0}' would show only 255, but its format is 260 long.
  struct Case {
    const char* locale;  // the module's body; null: no module
    bool auction;
    // The plain name is the answer whenever the format cannot be used: missing, broken, wanting a
    // second argument, too long, or not a byte string. One without a placeholder is valid and
    // hides the name.
    std::string shown;
  } cases[] = {
      {nullptr, false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = 'Shop of {}'", false, "Shop of Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = 'Shop of {}'", true, "Ann"},  // the auction's key is missing
      {"HASKSHOP_AUCTION_GUEST_NAME_FORMAT = 'Auction of {}'", true, "Auction of Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = 'Shop'", false, "Shop"},
      {"HASKSHOP_SHOP_NAME_FORMAT = 'Shop of {'", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{} {}'", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = 7", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = u'Shop of {}'", false, "Ann"},
      // The displayed name is bounded at 256 bytes, and so is its format, widths included.
      {"HASKSHOP_SHOP_NAME_FORMAT = '{{{0}}} {0:.2}'", false, "{Ann} An"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{:>256}'", false, std::string(253, ' ') + "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{:>257}'", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{:>100000000}'", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{:^{}}'", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{0}' * 86", false, "Ann"},
      {"HASKSHOP_SHOP_NAME_FORMAT = '{0}' * 85 + 'x'", false, Repeat("Ann", 85) + "x"},
      {"HASKSHOP_SHOP_NAME_FORMAT = 'Shop ' * 51 + '{:.0}'", false, "Ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale ? c.locale : "no module");
    // The old module goes first, or its format would serve the next case. The case's body is run
    // by exec inside double quotes, so the bodies use single quotes only.
    std::string script = "sys.modules.pop('localeInfo', None)\n";
    if (c.locale)
      script += std::string("import imp\nlocaleInfo = imp.new_module('localeInfo')\nexec ") + "\"" +
                c.locale + "\" in localeInfo.__dict__\nsys.modules['localeInfo'] = localeInfo\n";
    ASSERT_TRUE(net::RunScript(script));
    EXPECT_EQ(GetEntityNameFormat("Ann", c.auction), c.shown);
    // A format that fails raises an exception in Python; left pending, it would surface in some
    // later call that has nothing to do with it.
    EXPECT_FALSE(PyErr_Occurred());
  }
  // The entity's text is the formatted name.
  ASSERT_TRUE(net::RunScript("localeInfo.HASKSHOP_SHOP_NAME_FORMAT = 'Shop of {}'\n"));
  Shop().InsertEntity(5, 7, "Ann", 0, 0);
  EXPECT_EQ(Entity(5).GetNameText().GetValueStringReference(), "Shop of Ann");
}

TEST_F(ShopEntitiesTest, TheModuleProjectsAnEntityAndMeasuresTheMainCharacter) {
  // Registers the module with the interpreter, which has to happen before the script can import
  // it.
  inithaskshop();
  // The answers pile up in this list in the order of the calls and are compared together at the
  // end, so a call added in between shifts those after it.
  ASSERT_TRUE(net::RunScript("import haskshop\nanswers = []\n"));
  Shop().InsertEntity(5, 7, "s", 300, 400);
  // The answer is kept as its repr, which pins the type as well: a distance has to be a float and
  // a position a pair of integers.
  const auto ask = [](const std::string& call) {
    return net::RunScript("answers.append(repr(haskshop." + call + "))\n");
  };
  ASSERT_TRUE(ask("GetMainCharacterDistance(5)"));  // no main character
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 0));
  ASSERT_NE(main, nullptr);
  main->SCRIPT_SetPixelPosition(0.0f, 0.0f);
  // From (0, 0) to (300, 400) it is 500.
  ASSERT_TRUE(ask("GetMainCharacterDistance(5)"));
  main->SCRIPT_SetPixelPosition(300.0f, 400.0f);
  ASSERT_TRUE(ask("GetMainCharacterDistance(5)"));
  // An unknown VID answers -1.0 for the distance, as a missing main character does, and (-100,
  // -100) for the position.
  ASSERT_TRUE(ask("GetMainCharacterDistance(6)"));
  ASSERT_TRUE(ask("GetProjectPosition(6, 20)"));

  // A known geometry: no world or view transform, an 800 x 600 viewport, and a projection that
  // scales x and y by 1/1024 and divides by w = 1 + z / 128. The shop at x 300, y -400 (the server's
  // 400 negated) on the world's ground at height 10, asked 22 above it (z 32), has w = 1.25 and lands
  // at NDC (0.234375, -0.3125): pixel (400 x 1.234375, 300 x 1.3125) = (493.75, 393.75).
  const D3DXVECTOR3& at = Entity(5).GetPosition();
  ASSERT_EQ(at.x, 300.0f);
  ASSERT_EQ(at.y, -400.0f);
  ASSERT_EQ(at.z, 10.0f);
  // These matrices and the viewport are static and shared by whatever draws, so they are kept here
  // and put back below.
  const D3DXMATRIX world = CScreen::ms_matWorld, view = CScreen::ms_matView, projection = CScreen::ms_matProj;
  const D3DVIEWPORT9 viewport = CScreen::ms_Viewport;
  D3DXMatrixIdentity(&CScreen::ms_matWorld);
  D3DXMatrixIdentity(&CScreen::ms_matView);
  D3DXMatrixScaling(&CScreen::ms_matProj, 1.0f / 1024.0f, 1.0f / 1024.0f, 1.0f / 16384.0f);
  // Row 3, column 4 feeds z into w: with 1 from the scaling matrix, z 32 gives 1 + 32 / 128 =
  // 1.25.
  CScreen::ms_matProj._34 = 1.0f / 128.0f;
  CScreen::ms_Viewport = D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f};
  // The result is only noted here. A failing ASSERT leaves the test at once, and the matrices
  // above would then stay changed for the tests that follow.
  const bool asked = ask("GetProjectPosition(5, 22)");
  CScreen::ms_matWorld = world;
  CScreen::ms_matView = view;
  CScreen::ms_matProj = projection;
  CScreen::ms_Viewport = viewport;
  ASSERT_TRUE(asked);
  // The pixel (493.75, 393.75) has to arrive as (493, 393): the fractions are cut, not rounded.
  ASSERT_TRUE(net::RunScript(
      "assert answers == ['-1.0', '500.0', '0.0', '-1.0', '(-100, -100)', '(493, 393)'], answers\n"));
}

TEST_F(ShopEntitiesTest, AnEntityThatCannotBeMadeIsNotPlacedAndItsHandlerGoesOn) {
  net::FedGameStream stream;
  stream.SetGamePhase();
  // Throws away whatever the change of phase sent, so that the answer to the ping stands alone
  // later.
  stream.TakeSent();
  CPythonOskeltShop& shop = Shop();
  net::offlineshop::Entity first, second;
  first.vid = 5;
  first.name = "Ann";
  second.vid = 6;
  second.name = "Bob";
  // Both entities and a ping go into the buffer in one piece: what stands behind the failing
  // packet shows whether the stream kept its place.
  net::Bytes packets = net::packet::OfflineshopInsertEntity(first);
  for (const net::Bytes& more : {net::packet::OfflineshopInsertEntity(second), net::packet::Ping()})
    packets.insert(packets.end(), more.begin(), more.end());
  ASSERT_EQ(stream.Feed(packets), packets.size());

  // Memory runs out while the first entity's name is set, after it was put among the entities.
  FailTextValueAt(1);
  testing::internal::CaptureStderr();
  // A few frames are allowed for the packets, but not endless ones, should the stream get stuck.
  for (int frame = 0; frame < 3 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
  const std::string traced = testing::internal::GetCapturedStderr();
  // Turns the failure off again before the checks, since the entity placed at the end needs its
  // name set.
  FailTextValueAt(0);
  EXPECT_NE(traced.find("HASKSHOP: CANNOT PLACE SHOP ENTITY 5: std::bad_alloc"), std::string::npos) << traced;
  EXPECT_EQ(stream.GetRecvBufferSize(), 0);
  EXPECT_EQ(stream.TakeSent(), net::Bytes{254}) << "the ping behind the entities is answered";
  // Only the second entity is left, so the half-made first one was taken out of the list again.
  ASSERT_EQ(shop.GetEntities().size(), 1u);
  EXPECT_EQ(shop.GetEntities()[0]->GetVID(), 6u);
  EXPECT_EQ(shop.GetEntities()[0]->GetNameText().GetValueStringReference(), "Bob");
  // Nothing of it is left to find: its VID is placed anew.
  EXPECT_EQ(shop.FindEntity(5), nullptr);
  shop.InsertEntity(5, 7, "Ann", 0, 0);
  EXPECT_EQ(Entity(5).GetNameText().GetValueStringReference(), "Ann");
}

TEST_F(ShopEntitiesTest, AProjectionBeyondAnIntIsOffTheScreen) {
  inithaskshop();
  ASSERT_TRUE(net::RunScript("import haskshop\n"));
  // The eye 50 before the entity: a name far above or below it projects far off the screen.
  CScreen::Identity();
  CGraphicBase::SetPerspective(30.0f, 1.0f, 1.0f, 100000.0f);
  CGraphicBase::SetPositionCamera(0.0f, 0.0f, 10.0f, 50.0f, 0.0f, 0.0f);
  Shop().InsertEntity(6, 7, "s", 0, 0);
  const D3DXVECTOR3& at = Entity(6).GetPosition();
  // All three heights fit an int; with the two large ones it is the projected y that does not.
  // Converting such a float to int is undefined in C++, so the module has to test it first.
  struct Case {
    int height;
    bool fits;
  } cases[] = {{20, true}, {2000000000, false}, {-2000000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    float x = 0, y = 0, z = 0;
    // The test projects the point itself, so the expected pixel follows from the camera and is not
    // written down.
    CScreen::ProjectPosition(at.x, at.y, at.z + static_cast<float>(c.height), &x, &y, &z);
    ASSERT_NE(std::trunc(z), 1.0f);
    // Makes sure that the case is what it claims to be: 2.0e9 lies just under the largest int,
    // 2147483647.
    ASSERT_EQ(std::fabs(y) < 2.0e9f, c.fits) << y;
    const std::string expected =
        c.fits ? "(" + std::to_string(static_cast<int>(x)) + ", " + std::to_string(static_cast<int>(y)) + ")"
               : "(-100, -100)";
    ASSERT_TRUE(net::RunScript("answer = repr(haskshop.GetProjectPosition(6, " + std::to_string(c.height) +
                               "))\n" + "assert answer == '" + expected + "', answer\n"));
  }
}

TEST_F(ShopEntitiesTest, LeavingTheGameDeletesTheEntities) {
  WriteRedSkin();
  net::FedGameStream stream;
  stream.SetGamePhase();
  CPythonOskeltShop& shop = Shop();
  shop.InsertEntity(3, 12, "Red", 0, 0);
  shop.InsertEntity(4, 999, "Auction", 100, 0);
  // Collected beforehand, since the indices cannot be asked of entities that are gone: two of the
  // red skin and one of the auction.
  std::vector<uint32_t> effects;
  for (const auto& entity : shop.GetEntities())
    for (const auto& effect : entity->GetEffects()) effects.push_back(effect.effectIndex);
  ASSERT_EQ(effects.size(), 3u);
  shop.OpenShop(haskshop::TShopInfo{.id = 55}, {});
  // Nothing is called on the shop itself: the change of phase alone has to clear the entities,
  // their effects and the visited shops.
  stream.SetOffLinePhase();
  EXPECT_TRUE(shop.GetEntities().empty());
  EXPECT_FALSE(shop.IsShopVisited(55));
  for (uint32_t index : effects) EXPECT_FALSE(world().IsEffectAlive(index));
}

}  // namespace
}  // namespace nerim::test::shop
