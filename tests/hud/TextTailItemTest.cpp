// Ground items' names: registered once an id, 10 units below their object, pushed apart where they
// overlap (the earlier name below the later, at most 20 moves a name), with an owner line that grows
// their box and goes with an empty owner; picked under the point with inclusive edges and the lower id
// first, coloured as selected until the next arrange; not shown nor picked while their object is hidden
// (out of sight); drawn in a black box; deleted with their message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GraphicTextInstance.h"
#include "GraphicThingInstance.h"
#include "TextTailWorld.h"

namespace nerim::test::hud {

namespace text_tail_item_test {

// Scene objects standing for ground items, all at one spot unless moved.
class Objects {
 public:
  CGraphicObjectInstance* Add(float x, float y) {
    CGraphicThingInstance* object = CGraphicThingInstance::New();
    object->SetPosition(x, y, 0.0f);
    object->Show();
    objects_.push_back(object);
    return object;
  }
  ~Objects() {
    for (CGraphicThingInstance* object : objects_) CGraphicThingInstance::Delete(object);
  }

 private:
  std::vector<CGraphicThingInstance*> objects_;
};

DWORD Colour(float r, float g, float b) {
  CGraphicTextInstance text;
  text.SetColor(r, g, b, 1.0f);
  return text.GetColor();
}

}  // namespace text_tail_item_test

TEST_F(TextTailTest, NamesStackedOnOneSpotArePushedApartAtMostTwentyTimesEach) {
  text_tail_item_test::Objects objects;
  std::vector<CGraphicObjectInstance*> owners;
  for (DWORD id = 1; id <= 25; ++id) {
    owners.push_back(objects.Add(0.0f, 0.0f));
    tails().RegisterItemTextTail(id, "Sword", owners.back());
    tails().ShowItemTextTail(id);
  }
  tails().UpdateShowingTextTail();
  const STextTail* first = Item(1);
  const float x0 = first->x, y0 = first->y;
  EXPECT_FLOAT_EQ(first->heightOffset, -10.0f);
  float ax = 0.0f, ay = 0.0f;
  CScreen::ProjectPosition(0.0f, 0.0f, -10.0f, &ax, &ay);
  EXPECT_EQ(x0, std::floor(ax));
  EXPECT_EQ(y0, std::floor(ay));

  tails().ArrangeTextTail();
  // Each name goes below every name it meets, one step of its height and 5 pixels at a time: the
  // k-th name needs k moves, so from the 21st on they stop after 20; the last meets no one.
  const float step = first->boxBottom + 5.0f;
  for (DWORD id = 1; id <= 25; ++id) {
    SCOPED_TRACE(id);
    const STextTail* item = Item(id);
    const int moves = id == 25 ? 0 : std::min<int>(int(id), 20);
    EXPECT_EQ(item->x, x0);
    EXPECT_EQ(item->y, y0 + float(moves) * step);
    EXPECT_EQ(item->nameText->GetPosition().y, item->y);
  }
  EXPECT_GT(Item(1)->y, Item(25)->y) << "the earlier one goes below the later";
}

TEST_F(TextTailTest, AnOwnerLineGrowsTheBoxAndAnEmptyOwnerTakesItAway) {
  text_tail_item_test::Objects objects;
  tails().RegisterItemTextTail(1, "Sword", objects.Add(0.0f, 0.0f));
  const STextTail* item = Item(1);
  const STextTail name = *item;  // the box of the name alone
  EXPECT_EQ(item->nameText->GetColor(), 0xFFFFFFFFu);

  tails().SetItemTextTailOwner(1, "Elif Yilmaz");
  ASSERT_NE(item->ownerText, nullptr);
  EXPECT_EQ(Text(item->ownerText), "Elif Yilmaz's");
  EXPECT_EQ(item->ownerText->GetColor(), 0xFFFFFF00u);
  const int ow = TextWidth(*item->ownerText), oh = TextHeight(*item->ownerText);
  EXPECT_EQ(item->boxTop, -2.0f);
  EXPECT_EQ(item->boxBottom, name.boxBottom + float(oh + 4));
  EXPECT_EQ(item->boxLeft, std::min(name.boxLeft, float(-(ow / 2) - 1)));
  EXPECT_EQ(item->boxRight, std::max(name.boxRight, float(ow / 2 + 1)));
  EXPECT_LT(item->boxLeft, name.boxLeft) << "the owner line is the wider";

  // The owner again gives the box of that owner, not a box grown twice.
  tails().SetItemTextTailOwner(1, "Elif Yilmaz");
  EXPECT_EQ(item->boxBottom, name.boxBottom + float(oh + 4));

  // Arranged: the owner line at the anchor, the name 15 x scale below it.
  tails().ShowItemTextTail(1);
  tails().UpdateShowingTextTail();
  tails().ArrangeTextTail();
  EXPECT_EQ(item->ownerText->GetPosition().y, item->y);
  EXPECT_EQ(item->nameText->GetPosition().y, item->y + 15.0f * CPythonTextTail::GetTailScale());

  tails().SetItemTextTailOwner(1, "");
  EXPECT_EQ(item->ownerText, nullptr);
  EXPECT_EQ(item->boxLeft, name.boxLeft);
  EXPECT_EQ(item->boxTop, name.boxTop);
  EXPECT_EQ(item->boxRight, name.boxRight);
  EXPECT_EQ(item->boxBottom, name.boxBottom);
  tails().ArrangeTextTail();
  EXPECT_EQ(item->nameText->GetPosition().y, item->y);

  // An unknown id has no owner; a taken id keeps its name.
  tails().SetItemTextTailOwner(7, "Elif");
  EXPECT_EQ(Item(7), nullptr);
  const size_t pool = tails().GetPoolSize();
  tails().RegisterItemTextTail(1, "Shield", nullptr);
  EXPECT_EQ(Text(Item(1)->nameText), "Sword");
  EXPECT_EQ(tails().GetPoolSize(), pool);
}

TEST_F(TextTailTest, PickFindsTheNameUnderThePointEdgesIncludedLowerIdFirst) {
  const DWORD selected = text_tail_item_test::Colour(0.1f, 0.9f, 0.1f);
  text_tail_item_test::Objects objects;
  tails().RegisterItemTextTail(5, "Sword", objects.Add(0.0f, 0.0f));
  tails().RegisterItemTextTail(3, "Shield", objects.Add(0.0f, 0.0f));
  tails().RegisterItemTextTail(9, "Far", objects.Add(400.0f, 0.0f));
  for (DWORD id : {5u, 3u, 9u}) tails().ShowItemTextTail(id);
  tails().UpdateShowingTextTail();  // not arranged: 3 and 5 overlap

  const STextTail* far = Item(9);
  struct Case {
    const char* name;
    float dx, dy;
    bool hit;
  };
  const Case kCases[] = {
      {"top left", far->boxLeft, far->boxTop, true},
      {"bottom right", far->boxRight, far->boxBottom, true},
      {"left of it", far->boxLeft - 1, 0, false},
      {"right of it", far->boxRight + 1, 0, false},
      {"above it", 0, far->boxTop - 1, false},
      {"below it", 0, far->boxBottom + 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tails().ArrangeTextTail();  // the colours back
    const DWORD picked = tails().Pick(int(far->x + c.dx), int(far->y + c.dy));
    EXPECT_EQ(picked, c.hit ? 9u : CPythonTextTail::kNoPick);
    EXPECT_EQ(far->nameText->GetColor(), c.hit ? selected : 0xFFFFFFFFu);
  }
  // Over the two overlapping names (the arrange moved 5 below 3 and back to its place here).
  tails().UpdateShowingTextTail();
  EXPECT_EQ(tails().Pick(int(Item(3)->x), int(Item(3)->y)), 3u);
  EXPECT_EQ(Item(3)->nameText->GetColor(), selected);
  EXPECT_EQ(Item(5)->nameText->GetColor(), 0xFFFFFFFFu);

  tails().SelectItemName(5);
  EXPECT_EQ(Item(5)->nameText->GetColor(), selected);
  tails().ArrangeTextTail();
  EXPECT_EQ(Item(5)->nameText->GetColor(), 0xFFFFFFFFu) << "the next arrange restores it";
  EXPECT_EQ(Item(3)->nameText->GetColor(), 0xFFFFFFFFu);
}

TEST_F(TextTailTest, TheNameOfAHiddenObjectIsNeitherShownNorPicked) {
  text_tail_item_test::Objects objects;
  CGraphicObjectInstance* sword = objects.Add(0.0f, 0.0f);
  tails().RegisterItemTextTail(1, "Sword", sword);
  tails().RegisterItemTextTail(2, "Shield", objects.Add(400.0f, 0.0f));
  Passes();
  ASSERT_TRUE(Item(1)->showing);
  const int x = int(Item(1)->x), y = int(Item(1)->y);
  EXPECT_EQ(tails().Pick(x, y), 1u);

  // The object goes out of sight: its name stays off the list, and where it stood picks nothing.
  sword->Hide();
  tails().HideAllTextTail();
  Passes();
  EXPECT_FALSE(Item(1)->showing);
  EXPECT_TRUE(Item(2)->showing);
  EXPECT_EQ(tails().Pick(x, y), CPythonTextTail::kNoPick);
  tails().ShowItemTextTail(1);
  EXPECT_FALSE(Item(1)->showing) << "nor shown alone";

  // Back in sight: shown and picked again.
  sword->Show();
  tails().HideAllTextTail();
  Passes();
  EXPECT_TRUE(Item(1)->showing);
  EXPECT_EQ(tails().Pick(x, y), 1u);
}

TEST_F(TextTailTest, ANameIsDrawnInItsBlackBoxThenItsOwnerLine) {
  text_tail_item_test::Objects objects;
  tails().RegisterItemTextTail(1, "Sword", objects.Add(0.0f, 0.0f));
  tails().SetItemTextTailOwner(1, "Elif");
  tails().ShowItemTextTail(1);
  tails().UpdateShowingTextTail();
  tails().ArrangeTextTail();
  const STextTail* item = Item(1);
  const std::vector<DrawnThing> draws = DrawsBy([&] { tails().Render(); });
  ASSERT_GE(draws.size(), 4u);
  // The outline first, in opaque black, around the box; then the fill in black at 0.3.
  EXPECT_EQ(draws[0].type, D3DPT_LINELIST);
  EXPECT_EQ(draws[0].diffuse, 0xFF000000u);
  EXPECT_FLOAT_EQ(draws[0].left, item->x + item->boxLeft);
  EXPECT_FLOAT_EQ(draws[0].top, item->y + item->boxTop);
  EXPECT_EQ(draws[1].vertices, 4u);
  EXPECT_EQ(draws[1].diffuse >> 24, 0x4Cu);
  EXPECT_EQ(draws[1].diffuse & 0xFFFFFFu, 0u);
  EXPECT_FLOAT_EQ(draws[1].left, item->x + item->boxLeft);
  EXPECT_FLOAT_EQ(draws[1].bottom, item->y + item->boxBottom);
  // Then the glyphs: the name's below the owner line's.
  const float nameTop = item->nameText->GetPosition().y;
  bool nameSeen = false, ownerAfterName = false;
  for (size_t i = 2; i < draws.size(); ++i) {
    if (draws[i].vertices < 6) continue;
    if (draws[i].top >= nameTop - 1.0f) nameSeen = true;
    if (nameSeen && draws[i].bottom <= nameTop + 1.0f) ownerAfterName = true;
  }
  EXPECT_TRUE(nameSeen);
  EXPECT_TRUE(ownerAfterName);
}

TEST_F(TextTailTest, DeletingAnItemTakesItsNameOffTheListAndAnUnknownIdSaysSo) {
  text_tail_item_test::Objects objects;
  tails().RegisterItemTextTail(1, "Sword", objects.Add(0.0f, 0.0f));
  tails().RegisterItemTextTail(2, "Shield", objects.Add(50.0f, 0.0f));
  tails().ShowItemTextTail(1);
  tails().ShowItemTextTail(2);
  tails().DeleteItemTextTail(1);
  EXPECT_EQ(Item(1), nullptr);
  ASSERT_EQ(tails().GetShowingItemTails().size(), 1u);
  EXPECT_EQ(tails().GetShowingItemTails()[0]->vid, 2u);
  const std::string log = Traced([&] { tails().DeleteItemTextTail(1); });
  EXPECT_NE(log.find(" CPythonTextTail::DeleteItemTextTail - None Item Text Tail"), std::string::npos) << log;
  // What is left draws without the deleted one.
  tails().UpdateShowingTextTail();
  tails().ArrangeTextTail();
  tails().Render();
}

}  // namespace nerim::test::hud
