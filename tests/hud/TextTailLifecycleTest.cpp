// The tails' bookkeeping: deleting a character's tag takes it off the showing list and takes its
// bubble along (an unknown VID says so and still loses its bubble); the information line counts the
// maps, the lists and the pool; Clear and Destroy forget everything, the pool included, and Destroy
// gives every part of every tail back to its pool; a character's own detach and attach go through the
// real tails; a tag or bubble the scripts made for a character goes with the character, whether or
// not it had attached its own.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ActorInstance.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicTextInstance.h"
#include "GraphicThingInstance.h"
#include "TextTailWorld.h"

namespace nerim::test::hud {
namespace {

// The drawables alive in the pools a tail's parts come from.
struct LiveParts {
  size_t texts, images, expandedImages, marks;

  template <typename T>
  static size_t Live(const CDynamicPool<T>& pool) {
    return pool.GetSlotCount() - pool.GetFreeCount();
  }
  static LiveParts Now() {
    return {Live(CGraphicTextInstance::ms_kPool), Live(CGraphicImageInstance::ms_kPool),
            Live(CGraphicExpandedImageInstance::ms_kPool), Live(CGraphicMarkInstance::ms_kPool)};
  }
};

}  // namespace

TEST_F(TextTailTest, DeletingATagTakesItOffTheListAndItsBubbleAlong) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  Player(10, 200, 0);
  Monster(11, 300, 0);
  FrameAndPasses();
  tails().RegisterChatTail(10, "bye");
  ASSERT_TRUE(IsShowing(10));
  tails().DeleteCharacterTextTail(10);
  EXPECT_EQ(Tag(10), nullptr);
  EXPECT_FALSE(IsShowing(10));
  EXPECT_TRUE(IsShowing(11));
  EXPECT_EQ(Bubble(10), nullptr);

  // An unknown VID: the message, and its bubble goes still.
  tails().RegisterChatTail(11, "still here");
  tails().DeleteCharacterTextTail(11);
  tails().RegisterChatTail(11, "a bubble without a tag");
  ASSERT_NE(Bubble(11), nullptr);
  const std::string log = Traced([&] { tails().DeleteCharacterTextTail(11); });
  EXPECT_NE(log.find("CPythonTextTail::DeleteCharacterTextTail - Find VID[11] Error"), std::string::npos)
      << log;
  EXPECT_EQ(Bubble(11), nullptr);
  FrameAndPasses();
}

TEST_F(TextTailTest, TheInformationLineCountsMapsListsAndThePoolAndClearEmptiesThem) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  Player(10, 200, 0);
  Player(11, 0, -5000);  // too far to be shown
  CGraphicThingInstance* ground = CGraphicThingInstance::New();
  ground->Show();
  tails().RegisterItemTextTail(7, "Sword", ground);
  tails().RegisterChatTail(10, "hi");
  FrameAndPasses();
  std::string info = "before: ";
  tails().GetInfo(&info);
  EXPECT_EQ(info, "before: TextTail: ChatTail 1, ChrTail (Map 3, List 2), ItemTail (Map 1, List 1), Pool 64");

  tails().Clear();
  info.clear();
  tails().GetInfo(&info);
  EXPECT_EQ(info, "TextTail: ChatTail 0, ChrTail (Map 0, List 0), ItemTail (Map 0, List 0), Pool 0");
  // Passes over nothing, then a new name.
  FrameAndPasses();
  tails().RegisterItemTextTail(8, "Shield", ground);
  EXPECT_NE(Item(8), nullptr);
  EXPECT_EQ(tails().GetPoolSize(), 64u);
  tails().Clear();

  // Destroy, too, gives every tail's parts back to their pools before its own pool goes: a tag with
  // every part (the guild's mark and name, title, level, flag, phone, rank), an item's name with its
  // owner line and a bubble.
  CInstanceBase::SCreateData data = characters::CharacterWorld::Player(12, 100, 0);
  data.m_dwGuildID = 5;
  data.m_sAlignment = 1000;  // a grade that carries a title
  data.m_alBattleInfo[0] = 1;
  CInstanceBase* whole = Create(data);
  ASSERT_NE(whole, nullptr);
  whole->DetachTextTail();
  const LiveParts before = LiveParts::Now();
  tails().RegisterCharacterTextTail(5, 12, D3DXCOLOR(1, 1, 1, 1), 10.0f);
  tails().AttachTitle(12, "Hero", D3DXCOLOR(1, 1, 1, 1));
  tails().AttachLevel(12, "Lv 7", D3DXCOLOR(1, 1, 1, 1));
  tails().AttachFlag(12, "de");
  tails().AttachPhone(12, true);
  tails().RegisterItemTextTail(9, "Bow", ground);
  tails().SetItemTextTailOwner(9, "Elif");
  tails().RegisterChatTail(10, "again");
  tails().ShowAllTextTail();
  const STextTail* tag = Tag(12);
  ASSERT_NE(tag, nullptr);
  const std::pair<const char*, const void*> kParts[] = {
      {"guild mark", tag->guildMark}, {"guild name", tag->guildNameText}, {"title", tag->titleText},
      {"level", tag->levelText},      {"flag", tag->flagImage},           {"phone", tag->phoneImage},
      {"rank", tag->rankImage}};
  for (const auto& [name, part] : kParts) ASSERT_NE(part, nullptr) << name;
  ASSERT_NE(Item(9)->ownerText, nullptr);
  // Texts: the tag's name, guild, title and level, the item's name and owner, the bubble's.
  const LiveParts held = LiveParts::Now();
  EXPECT_EQ(held.texts, before.texts + 7);
  EXPECT_EQ(held.images, before.images + 1);
  EXPECT_EQ(held.expandedImages, before.expandedImages + 2);
  EXPECT_EQ(held.marks, before.marks + 1);

  tails().Destroy();
  info.clear();
  tails().GetInfo(&info);
  EXPECT_EQ(info, "TextTail: ChatTail 0, ChrTail (Map 0, List 0), ItemTail (Map 0, List 0), Pool 0");
  const LiveParts after = LiveParts::Now();
  EXPECT_EQ(after.texts, before.texts);
  EXPECT_EQ(after.images, before.images);
  EXPECT_EQ(after.expandedImages, before.expandedImages);
  EXPECT_EQ(after.marks, before.marks);
  FrameAndPasses();
  tails().Initialize();
  CGraphicThingInstance::Delete(ground);
}

TEST_F(TextTailTest, ACharacterDetachesAndAttachesItsTagThroughTheRealTails) {
  CInstanceBase* player = Player(10, 200, 0, "de", 7);
  ASSERT_NE(player, nullptr);
  ASSERT_NE(Tag(10), nullptr);
  EXPECT_EQ(Text(Tag(10)->levelText), "Lv 7");
  EXPECT_NE(Tag(10)->flagImage, nullptr);
  player->DetachTextTail();
  EXPECT_EQ(Tag(10), nullptr);
  player->AttachTextTail();
  ASSERT_NE(Tag(10), nullptr);
  EXPECT_EQ(Text(Tag(10)->levelText), "Lv 7");
  // The character's destruction takes its tag.
  manager().DeleteInstance(10);
  EXPECT_EQ(Tag(10), nullptr);
  EXPECT_TRUE(tails().GetCharacterTails().empty());
}

TEST_F(TextTailTest, ATagTheScriptsRegisteredGoesWithItsCharacter) {
  CreateMain(characters::CharacterWorld::Player(1, 0, 0));
  struct Case {
    const char* name;
    bool newMonsterOnTheVID;  // a new character comes on the gone one's VID
  };
  const Case kCases[] = {{"the VID left free", false}, {"a new character on the VID", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInstanceBase* player = Player(10, 200, 0);
    ASSERT_NE(player, nullptr);
    // The character's own tag is away (as while it is hidden); a script registers one, and a bubble.
    player->DetachTextTail();
    tails().RegisterCharacterTextTail(0, 10, D3DXCOLOR(1, 1, 1, 1), 10.0f);
    tails().RegisterChatTail(10, "hello");
    ASSERT_NE(Tag(10), nullptr);
    ASSERT_NE(Bubble(10), nullptr);
    FrameAndPasses();

    manager().DeleteInstance(10);
    EXPECT_EQ(Tag(10), nullptr);
    EXPECT_EQ(Bubble(10), nullptr);
    // The passes read no gone actor (AddressSanitizer would say so).
    FrameAndPasses();

    if (c.newMonsterOnTheVID) {
      ASSERT_NE(Monster(10, 300, 0, "Boar"), nullptr);
      ASSERT_NE(Tag(10), nullptr);
      EXPECT_EQ(Text(Tag(10)->nameText), "Boar");
      FrameAndPasses();
      manager().DeleteInstance(10);
    }
  }
}

}  // namespace nerim::test::hud
