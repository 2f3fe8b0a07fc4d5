// The item names' layout against the walk it replaced, kept here as the reference: each name in list
// order is pushed below the first name in list order that it overlaps (edges included), the walk
// starting over after each move, 20 moves at most. Overlapping layouts of every kind (piles on a spot,
// boxes of two heights, edges that touch, staircases, names beyond the screen or at no number,
// crowded and random screens) must come out exactly, to the bit, where the reference puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "TextTailWorld.h"

namespace nerim::test::hud {

namespace text_tail_item_layout_test {

// A name's anchor and box as the layout reads them.
struct Box {
  float x, y;
  float left, top, right, bottom;
};

bool Overlap(const Box& a, const Box& b) {
  return a.x + a.left <= b.x + b.right && a.x + a.right >= b.x + b.left && a.y + a.top <= b.y + b.bottom &&
         a.y + a.bottom >= b.y + b.top;
}

// The walk the layout replaced, as it was.
void ReferenceLayout(std::vector<Box>& boxes) {
  for (size_t self = 0; self < boxes.size(); ++self) {
    Box& tail = boxes[self];
    int moves = 0;
    size_t at = 0;
    while (at < boxes.size()) {
      const size_t other = at++;
      if (other == self) continue;
      if (moves >= 20) break;
      if (!Overlap(tail, boxes[other])) continue;
      tail.y = boxes[other].y + boxes[other].bottom + 5.0f;
      ++moves;
      at = 0;
    }
  }
}

// A name's box as the tails make it: the text's half width and 2 around it, 2 above and the text's
// height (14) below, 18 more with an owner line.
Box Name(float x, float y, int width, bool owner = false) {
  return {x, y, float(-(width / 2) - 2), -2.0f, float(width / 2 + 2), owner ? 36.0f : 14.0f};
}

std::vector<Box> Pile(float x, float y, int count, int width, bool owner = false) {
  return std::vector<Box>(size_t(count), Name(x, y, width, owner));
}

std::vector<Box> Joined(std::vector<std::vector<Box>> parts) {
  std::vector<Box> all;
  for (const std::vector<Box>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Piles of 1 to `most` names on random spots of an 800 x 600 screen, names of random widths, half with
// an owner line, each a few pixels off its spot (a drop scatters around the feet).
std::vector<Box> Crowd(unsigned seed, int spots, int most, float jitter) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> across(0.0f, 800.0f), down(0.0f, 600.0f), off(-jitter, jitter);
  std::uniform_int_distribution<int> count(1, most), width(20, 160);
  std::vector<Box> boxes;
  for (int s = 0; s < spots; ++s) {
    const float x = std::floor(across(random)), y = std::floor(down(random));
    for (int n = count(random); n > 0; --n)
      boxes.push_back(Name(std::floor(x + off(random)), std::floor(y + off(random)), width(random), random() % 2));
  }
  return boxes;
}

}  // namespace text_tail_item_layout_test

TEST_F(TextTailTest, ItemNamesArePlacedExactlyWhereThePushingWalkPlacesThem) {
  using namespace text_tail_item_layout_test;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::nanf("");
  struct Case {
    const char* name;
    std::vector<Box> boxes;
  };
  std::vector<Box> staircase, column, touching;
  for (int i = 0; i < 40; ++i) staircase.push_back(Name(300.0f + float(i), 200.0f + float(i), 60));
  for (int i = 0; i < 60; ++i) column.push_back(Name(400.0f, 100.0f + float(i) * 3.0f, 40 + i % 3 * 30, i % 4 == 0));
  // Edges that meet exactly (the comparisons include them) and miss by one.
  touching = {Name(100, 100, 60), Name(164, 100, 60), Name(228, 101, 60), Name(100, 116, 60),
              Name(164, 117, 60), Name(293, 100, 60), Name(100, 300, 60), Name(100, 300 + 16, 60)};
  const Case kCases[] = {
      {"one name", {Name(400, 300, 80)}},
      {"25 names on one spot: 20 moves at most", Pile(400, 300, 25, 70)},
      {"two heights on one spot, in turn",
       Joined({Pile(200, 200, 6, 80), Pile(200, 200, 6, 80, true), Pile(200, 200, 6, 100), Pile(200, 200, 6, 50, true)})},
      {"neighbouring piles pushing into each other",
       Joined({Pile(300, 300, 15, 90), Pile(330, 310, 15, 60, true), Pile(360, 290, 15, 120), Pile(300, 420, 10, 90)})},
      {"edges that touch", touching},
      {"a staircase one pixel apart", staircase},
      {"a column three pixels apart, some with owners", column},
      {"names beyond the screen",
       Joined({Pile(-5000, 300, 5, 60), Pile(5000, 300, 5, 60), Pile(400, -9000, 5, 60), Pile(400, 9000, 5, 60),
               Pile(1e30f, 1e30f, 3, 60), Pile(-1e30f, 300, 3, 60), Pile(400, 300, 5, 60)})},
      {"names at no number or at infinity",
       Joined({Pile(kNaN, 300, 3, 60), Pile(400, kNaN, 3, 60), Pile(kInf, 300, 3, 60), Pile(400, kInf, 3, 60),
               Pile(-kInf, -kInf, 3, 60), Pile(400, 300, 6, 60), Pile(kNaN, kNaN, 2, 60)})},
      {"a crowd of small piles", Crowd(1, 120, 6, 6.0f)},
      {"a crowd of big piles", Crowd(2, 20, 40, 3.0f)},
      {"a screen full of single names", Crowd(3, 900, 1, 0.0f)},
      {"a screen full of piles", Crowd(4, 150, 10, 10.0f)},
  };
  size_t most = 0;
  for (const Case& c : kCases) most = std::max(most, c.boxes.size());
  for (DWORD id = 1; id <= most; ++id) tails().RegisterItemTextTail(id, "Sword", nullptr);

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tails().HideAllTextTail();
    for (DWORD id = 1; id <= c.boxes.size(); ++id) tails().ShowItemTextTail(id);
    const CPythonTextTail::TTextTailList& shown = tails().GetShowingItemTails();
    ASSERT_EQ(shown.size(), c.boxes.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      const Box& b = c.boxes[i];
      shown[i]->x = b.x;
      shown[i]->y = b.y;
      shown[i]->boxLeft = b.left;
      shown[i]->boxTop = b.top;
      shown[i]->boxRight = b.right;
      shown[i]->boxBottom = b.bottom;
    }
    std::vector<Box> expected = c.boxes;
    ReferenceLayout(expected);
    tails().ArrangeTextTail();

    size_t moved = 0, wrong = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      const float y = shown[i]->y, want = expected[i].y;
      const bool same = y == want || (std::isnan(y) && std::isnan(want));
      if (!same && ++wrong <= 5) ADD_FAILURE() << "name " << i << " at y " << y << ", the walk puts it at " << want;
      moved += expected[i].y != c.boxes[i].y;
      const float x = shown[i]->x;
      EXPECT_TRUE(x == c.boxes[i].x || (std::isnan(x) && std::isnan(c.boxes[i].x))) << "name " << i << ": x stays";
    }
    EXPECT_EQ(wrong, 0u);
    if (c.boxes.size() > 1) EXPECT_GT(moved, 0u) << "the case's names overlap";
  }
}

}  // namespace nerim::test::hud
