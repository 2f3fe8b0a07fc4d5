// The text tails' frame: distances, showing, projection, layout and drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "AbstractShopEntities.h"
#include "ActorInstance.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicTextInstance.h"
#include "InstanceBase.h"
#include "PythonCharacterManager.h"
#include "PythonGraphic.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "Timer.h"
#include "Util.h"
#include "WindowManager.h"

namespace text_tail_layout {

// ShowAllTextTail compares this strictly, so a tail at exactly 3500 stays hidden. Direct show
// calls do not test it, which is how a speaker's tag can appear from farther away.
constexpr float kShowDistance = 3500.0f;
constexpr float kFlatDistance = 1300.0f;  // nearer tails draw at depth 0
constexpr float kMergeDistanceSq = 80.0f * 80.0f;
constexpr float kBubbleGap = 17.0f;  // the name above its speaker's chat line, times the font's scale
constexpr float kItemGap = 5.0f;
// FillGrid also uses this limit to decide how far the grid reaches below the lowest name, so both
// follow when it changes.
constexpr int kMaxItemMoves = 20;
constexpr UINT kRightToLeftCodePage = 1256;
// The quest scenes' input block ends, as for the application's input handlers, once more than
// 30000 ms have passed since it began.
constexpr DWORD kInputBlockMs = 30001;

// Null when there is no character manager, so callers test one pointer for both cases.
CInstanceBase* FindCharacter(DWORD vid) {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  return characters ? characters->GetInstancePtr(vid) : nullptr;
}

CInstanceBase* MainCharacter() {
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  return characters ? characters->GetMainInstancePtr() : nullptr;
}

// Without a system object the outline is on, whereas the country flag below is off.
bool IsOutlineShown() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  return !system || system->GetConfig().bShadowText;
}

bool IsCountryFlagShown() {
  CPythonSystem* system = CPythonSystem::ms_singleton;
  return system && system->IsShowCountryFlag();
}

// Whether the quest scenes' input block holds; an expired block is switched off.
bool IsInputBlocked() {
  UI::CWindowManager* windows = UI::CWindowManager::ms_singleton;
  if (!windows || !windows->IsInputBlocked()) return false;
  // The subtraction is unsigned, so it still gives the elapsed time when the millisecond counter
  // wraps between the two readings. At 30000 ms elapsed the block holds, at 30001 it ends.
  if (ELTimer_GetMSec() - windows->GetInputBlockTime() < kInputBlockMs) return true;
  windows->SetInputBlock(false, 0);
  return false;
}

// Integer division keeps the layout's offsets on whole pixels: a text 25 wide gives 12.
int HalfWidth(const CGraphicTextInstance& text) {
  int width = 0;
  text.GetTextSize(&width, nullptr);
  return width / 2;
}

int Width(const CGraphicTextInstance& text) {
  int width = 0;
  text.GetTextSize(&width, nullptr);
  return width;
}

// Touching edges count as an overlap, so a name pushed exactly to another's bottom edge could
// still collide with it; kItemGap keeps them apart. A comparison with NaN is false, so a box with
// a NaN edge overlaps nothing.
bool Overlap(const CPythonTextTail::STextTail& a, const CPythonTextTail::STextTail& b) {
  return a.x + a.boxLeft <= b.x + b.boxRight && a.x + a.boxRight >= b.x + b.boxLeft &&
         a.y + a.boxTop <= b.y + b.boxBottom && a.y + a.boxBottom >= b.y + b.boxTop;
}

// ---- the item names' grid
// A cell is about two thirds of a name across and a line with its gap down; at most 64 a side, which
// larger cells keep to when the names spread wider.
constexpr double kCellWidth = 64.0, kCellHeight = 32.0;
constexpr int kMostCells = 64;

// The cells under a box, edges included.
struct CellSpan {
  // All four are cell indices and inclusive, so loops over a span run with <=.
  int left, top, right, bottom;
};

// The cell of a coordinate along one side. Two boxes that overlap share a cell: their edges are the
// sums Overlap compares, and the cell only grows with the coordinate (beyond the cells it is the
// nearest one). No number (a box that overlaps nothing) is the first.
int CellOf(float at, double origin, double size, int count) {
  // With origin 100 and size 64, a coordinate of 230 gives 130 / 64 = 2.03, cell 2. The test is
  // written as !(cell > 0.0) so that NaN takes that branch too, and both limits are applied before
  // the cast because converting an out-of-range double to int is undefined.
  const double cell = (static_cast<double>(at) - origin) / size;
  if (!(cell > 0.0)) return 0;
  if (cell >= static_cast<double>(count - 1)) return count - 1;
  return static_cast<int>(cell);
}

CellSpan CellsUnder(const SItemTailGrid& grid, const CPythonTextTail::STextTail& tail) {
  return {CellOf(tail.x + tail.boxLeft, grid.left, grid.cellWidth, grid.columns),
          CellOf(tail.y + tail.boxTop, grid.top, grid.cellHeight, grid.rows),
          CellOf(tail.x + tail.boxRight, grid.left, grid.cellWidth, grid.columns),
          CellOf(tail.y + tail.boxBottom, grid.top, grid.cellHeight, grid.rows)};
}

void ListInCells(std::vector<std::vector<uint32_t>>& cells, const SItemTailGrid& grid, size_t at,
                 const CPythonTextTail::STextTail& tail) {
  // Entries are appended, so callers must pass rising values of at. FirstOverlap's binary search
  // and early breaks rely on each cell being sorted. A name that spans several cells is listed in
  // each of them.
  const CellSpan span = CellsUnder(grid, tail);
  for (int row = span.top; row <= span.bottom; ++row)
    for (int column = span.left; column <= span.right; ++column)
      cells[static_cast<size_t>(row * grid.columns + column)].push_back(static_cast<uint32_t>(at));
}

// The grid over the projected names' boxes, reaching below the lowest as far as 20 moves of the
// tallest name take one, each name listed as waiting where it stands.
void FillGrid(SItemTailGrid& grid, const CPythonTextTail::TTextTailList& list) {
  // Starting from infinities lets the first finite box set every bound.
  constexpr double kNone = std::numeric_limits<double>::infinity();
  double left = kNone, top = kNone, right = -kNone, bottom = -kNone, tallest = 0.0;
  for (const CPythonTextTail::STextTail* tail : list) {
    const double l = tail->x + tail->boxLeft, r = tail->x + tail->boxRight;
    const double t = tail->y + tail->boxTop, b = tail->y + tail->boxBottom;
    // A box with an infinite or NaN edge is left out of the bounds on that axis, as it would spoil
    // the cell sizes for all names. It is still listed in cells further down, where CellOf clamps
    // it.
    if (std::isfinite(l) && std::isfinite(r)) {
      left = std::min(left, l);
      right = std::max(right, r);
    }
    if (std::isfinite(t) && std::isfinite(b)) {
      top = std::min(top, t);
      bottom = std::max(bottom, b);
      tallest = std::max(tallest, b - t);
    }
  }
  // With no finite box the bounds are still infinity and minus infinity. Zeroing them gives that
  // axis a zero spread instead of an infinite one.
  if (!(left <= right)) left = right = 0.0;
  if (!(top <= bottom)) top = bottom = 0.0;
  // With a tallest name of 15 this adds 20 * (15 + 5) = 400 pixels. Without that room, names
  // pushed far down would crowd into the last row and each search there would walk long lists.
  bottom += kMaxItemMoves * (tallest + kItemGap);

  grid.left = left;
  grid.top = top;
  // A spread of 1000 keeps cells 64 wide and needs int(15.6) + 1 = 16 columns. A spread of 6400
  // makes them 100 wide, and the 65 columns that the + 1 gives are cut to 64; CellOf puts the
  // right edge in the last one.
  grid.cellWidth = std::max(kCellWidth, (right - left) / kMostCells);
  grid.cellHeight = std::max(kCellHeight, (bottom - top) / kMostCells);
  grid.columns = std::min(kMostCells, static_cast<int>((right - left) / grid.cellWidth) + 1);
  grid.rows = std::min(kMostCells, static_cast<int>((bottom - top) / grid.cellHeight) + 1);
  const size_t cells = static_cast<size_t>(grid.columns * grid.rows);
  // The two vectors grow together and never shrink. Cells past this frame's count may hold old
  // entries, but indices are built from the current columns and rows and do not reach them.
  if (grid.waiting.size() < cells) {
    grid.waiting.resize(cells);
    grid.placed.resize(cells);
  }
  for (size_t cell = 0; cell < cells; ++cell) {
    grid.waiting[cell].clear();
    grid.placed[cell].clear();
  }
  for (size_t at = 0; at < list.size(); ++at) ListInCells(grid.waiting, grid, at, *list[at]);
}

// The first name in list order that the name at `at` overlaps where it stands: a name arranged
// before it, where it ended, else a name after it, where it was projected. The cells list in list
// order, so each cell's walk ends at its first overlap.
size_t FirstOverlap(const SItemTailGrid& grid, const CPythonTextTail::TTextTailList& list, size_t at) {
  const CPythonTextTail::STextTail& tail = *list[at];
  const CellSpan span = CellsUnder(grid, tail);
  // The list's size stands for no overlap, and being above every index it also serves as the
  // starting limit for the searches below.
  size_t first = list.size();
  for (int row = span.top; row <= span.bottom; ++row) {
    for (int column = span.left; column <= span.right; ++column) {
      for (uint32_t other : grid.placed[static_cast<size_t>(row * grid.columns + column)]) {
        // Entries rise within a cell, so once one reaches the best found so far, nothing later in
        // that cell can improve on it.
        if (other >= first) break;
        if (!Overlap(tail, *list[other])) continue;
        first = other;
        break;
      }
    }
  }
  // Placed names come before at in the list and waiting candidates come after it, so a placed hit
  // is always the earlier one and the second search is not needed.
  if (first != list.size()) return first;
  for (int row = span.top; row <= span.bottom; ++row) {
    for (int column = span.left; column <= span.right; ++column) {
      const std::vector<uint32_t>& waiting = grid.waiting[static_cast<size_t>(row * grid.columns + column)];
      // Starting past at skips the name itself and the names before it, whose waiting entries
      // still describe where they were projected. For at = 3 and a cell holding 1, 3, 5, 8 the
      // walk starts at 5.
      for (auto it = std::upper_bound(waiting.begin(), waiting.end(), static_cast<uint32_t>(at));
           it != waiting.end() && *it < first; ++it) {
        if (!Overlap(tail, *list[*it])) continue;
        first = *it;
        break;
      }
    }
  }
  return first;
}

void ColourAndPlace(CGraphicTextInstance& text, const D3DXCOLOR& colour, float x, float y, float z) {
  // The colour's own alpha is ignored; the text is drawn fully opaque.
  text.SetColor(colour.r, colour.g, colour.b, 1.0f);
  text.SetPosition(x, y, z);
}

}  // namespace text_tail_layout

// ---- distances and showing ---------------------------------------------------------------------

void CPythonTextTail::UpdateAllTextTail() {
  // Tails do not own the objects they follow, so stray bubbles must go before the loop below reads
  // positions through ownerObject.
  __DropStrayBubbles();
  CInstanceBase* main = text_tail_layout::MainCharacter();
  // Without a main character the distances keep their last values and no speaker's tag is shown.
  if (!main) return;
  D3DXVECTOR3 pixel;
  main->NEW_GetPixelPosition(&pixel);
  for (TTextTailMap* map : {&m_CharacterTextTailMap, &m_ItemTextTailMap, &m_ChatTailMap}) {
    for (auto& [key, tail] : *map) {
      if (!tail->ownerObject) continue;
      // The owner's world y runs opposite to the pixel position's.
      const D3DXVECTOR3& position = tail->ownerObject->GetPosition();
      // Height is left out, so an owner far above the main character still counts as near. Offsets
      // of 30 and 40 give a distance of 50.
      const float dx = position.x - pixel.x;
      const float dy = -position.y - pixel.y;
      tail->distance = std::sqrt(dx * dx + dy * dy);
    }
  }
  // Chat speakers get their tag whatever their distance; info bubbles do not bring one up.
  for (auto& [vid, bubble] : m_ChatTailMap)
    if (bubble->isChat == 1) ShowCharacterTextTail(vid);
}

void CPythonTextTail::ShowAllTextTail() {
  __DropStrayBubbles();
  for (auto& [vid, tail] : m_CharacterTextTailMap)
    if (tail->distance < text_tail_layout::kShowDistance) ShowCharacterTextTail(vid);
  for (auto& [id, tail] : m_ItemTextTailMap)
    if (tail->distance < text_tail_layout::kShowDistance) ShowItemTextTail(id);
}

void CPythonTextTail::HideAllTextTail() {
  // The flag and the list entry must change together: a flag left set would make the show calls
  // skip that tail from then on. The other passes do not empty these lists, so without this call a
  // shown tail stays listed from frame to frame.
  for (STextTail* tail : m_CharacterTextTailList) tail->showing = false;
  for (STextTail* tail : m_ItemTextTailList) tail->showing = false;
  m_CharacterTextTailList.clear();
  m_ItemTextTailList.clear();
}

void CPythonTextTail::ShowCharacterTextTail(DWORD vid) {
  STextTail* tail = __FindCharacterTail(vid);
  // The showing flag keeps a tag from being listed twice when several calls in a frame ask for it.
  // Unlike an item name, a character tag without an owner object is not shown.
  if (!tail || tail->showing || !tail->ownerObject || !tail->ownerObject->isShow()) return;
  CInstanceBase* instance = text_tail_layout::FindCharacter(vid);
  if (!instance || instance->IsGuildWall()) return;
  // A tag already listed has returned above, so a changed outline setting reaches it only once it
  // has been hidden and is shown again.
  const bool outline = text_tail_layout::IsOutlineShown();
  for (CGraphicTextInstance* text : {tail->nameText, tail->levelText, tail->titleText, tail->guildNameText})
    if (text) text->SetOutline(outline);
  // Characters that cannot be picked get no tag, except pets and mounts.
  if (!instance->CanPickInstance() && !instance->IsPet() && !instance->IsMount()) return;
  tail->showing = true;
  m_CharacterTextTailList.push_back(tail);
}

void CPythonTextTail::ShowItemTextTail(DWORD id) {
  STextTail* tail = __FindItemTail(id);
  // The name of an item out of sight (its model hidden) is not shown.
  if (!tail || tail->showing || (tail->ownerObject && !tail->ownerObject->isShow())) return;
  tail->nameText->SetOutline(text_tail_layout::IsOutlineShown());
  tail->showing = true;
  m_ItemTextTailList.push_back(tail);
}

// ---- projection --------------------------------------------------------------------------------

void CPythonTextTail::__UpdateTextTail(STextTail& tail) {
  if (!tail.ownerObject) return;
  const D3DXVECTOR3& position = tail.ownerObject->GetPosition();
  float x = 0.0f, y = 0.0f, z = 0.0f;
  CScreen::ProjectPosition(position.x, position.y, position.z + tail.heightOffset, &x, &y, &z);
  // Floor rounds the same way on both sides of zero: -3.4 becomes -4, where a cast would give -3
  // and make tails step unevenly at the screen's edge.
  tail.x = std::floor(x);
  tail.y = std::floor(y);
  // The distance comes from UpdateAllTextTail, which has to run first. At exactly 1300 the
  // projected depth is already used.
  tail.z = tail.distance < text_tail_layout::kFlatDistance ? 0.0f : 10.0f - z * CPythonGraphic::Instance().GetOrthoDepth();
}

void CPythonTextTail::UpdateShowingTextTail() {
  __DropStrayBubbles();
  if (!CPythonGraphic::ms_singleton) return;
  CScreen::Identity();
  for (STextTail* tail : m_ItemTextTailList) __UpdateTextTail(*tail);
  // Bubbles are projected before the character tags because the loop below takes the tag's height
  // from the bubble's fresh y.
  for (auto& [vid, bubble] : m_ChatTailMap) __UpdateTextTail(*bubble);
  for (STextTail* tail : m_CharacterTextTailList) {
    __UpdateTextTail(*tail);
    // The name sits above its speaker's chat line.
    const auto bubble = m_ChatTailMap.find(tail->vid);
    // Only y is replaced; x and depth stay the character's own. At font scale 1 a bubble with one
    // upper row puts the name 17 * 2 = 34 pixels above the bubble's anchor.
    if (bubble != m_ChatTailMap.end() && bubble->second->isChat == 1)
      tail->y = bubble->second->y - text_tail_layout::kBubbleGap * s_nerimTailLine *
                                        static_cast<float>(1 + bubble->second->upperRows.size());
  }
}

// ---- layout ------------------------------------------------------------------------------------

void CPythonTextTail::ArrangeTextTail() {
  __DropStrayBubbles();
  const uint32_t now = CTimer::ms_singleton ? CTimer::ms_singleton->GetCurrentMillisecond() : 0;
  __ArrangeItemTails();
  const bool rightToLeft = GetDefaultCodePage() == text_tail_layout::kRightToLeftCodePage;
  const bool showFlag = text_tail_layout::IsCountryFlagShown();
  for (STextTail* tail : m_CharacterTextTailList) __ArrangeCharacterTail(*tail, rightToLeft, showFlag);
  __ArrangeBubbles(now);
}

void CPythonTextTail::__ArrangeItemTails() {
  const TTextTailList& list = m_ItemTextTailList;
  if (list.empty()) return;
  text_tail_layout::FillGrid(m_kItemTailGrid, list);
  for (size_t at = 0; at < list.size(); ++at) {
    STextTail* tail = list[at];
    // The overlap is searched again after each move, since the new place may collide with another
    // name. After 20 moves the name stays where it is, even if it still overlaps.
    for (int moves = 0; moves < text_tail_layout::kMaxItemMoves; ++moves) {
      const size_t other = text_tail_layout::FirstOverlap(m_kItemTailGrid, list, at);
      if (other == list.size()) break;
      // Only y changes. With the other name at y = 100 and a box bottom of 15 this gives 120. The
      // moved y lasts until the next projection, so arranging again before then starts from here.
      tail->y = list[other]->y + list[other]->boxBottom + text_tail_layout::kItemGap;
    }
    // Listed only once the position is final, as later names are tested against it. The loop's
    // rising index keeps the placed cells sorted.
    text_tail_layout::ListInCells(m_kItemTailGrid.placed, m_kItemTailGrid, at, *tail);
    // The owner line takes the anchor and the item name drops 15 pixels below it, times the font's
    // scale.
    if (tail->ownerText) {
      tail->ownerText->SetPosition(tail->x, tail->y, tail->z);
      text_tail_layout::ColourAndPlace(*tail->nameText, tail->color, tail->x, tail->y + 15.0f * s_nerimTailLine, tail->z);
    } else {
      text_tail_layout::ColourAndPlace(*tail->nameText, tail->color, tail->x, tail->y, tail->z);
    }
  }
}

void CPythonTextTail::__ArrangeCharacterTail(STextTail& tail, bool rightToLeft, bool showFlag) {
  const float x = tail.x, y = tail.y, z = tail.z;
  int width = 0, height = 0;
  tail.nameText->GetTextSize(&width, &height);
  const int halfWidth = width / 2;

  // Mark and name are laid out as a pair. For a mark 16 wide, border is int(8 + 1.5) = 9; with a
  // guild name 60 wide the mark goes to x - 39 and the name's anchor to x + 9.
  if (tail.guildMark && tail.guildNameText) {
    const int border = static_cast<int>(static_cast<float>(tail.guildMark->GetWidth() / 2) + 1.5f);
    tail.guildMark->SetPosition(x - static_cast<float>(text_tail_layout::HalfWidth(*tail.guildNameText) + border), y - c_fyMarkPosition);
    tail.guildNameText->SetPosition(x + static_cast<float>(border), y - c_fyGuildNamePosition, z);
  }

  if (tail.phoneImage) {
    const int imageHeight = tail.phoneImage->GetHeight();
    // The marker is scaled to the name's height: an image 32 high beside a name 16 high gets 0.5.
    // An image without height keeps scale 1, which avoids dividing by zero. The scale must be set
    // before GetScaledHeight is used for the position.
    const float scale = imageHeight < 1 ? 1.0f : static_cast<float>(height) / static_cast<float>(imageHeight);
    tail.phoneImage->SetScale(scale, scale);
    tail.phoneImage->SetPosition(x + static_cast<float>(halfWidth + 6),
                                 y - static_cast<float>(tail.phoneImage->GetScaledHeight()) + 1.0f);
  }

  // The flag goes its scaled width plus 2 pixels left of the reference: for a reference of 300 and
  // a width of 24, x is 274.
  auto placeFlag = [&tail, y](float reference) {
    tail.flagImage->SetPosition(reference - static_cast<float>(tail.flagImage->GetScaledWidth()) - 2.0f,
                                y - static_cast<float>(tail.flagImage->GetScaledHeight()) + 2.0f);
  };
  // The name alone is shifted right by this. The other parts are placed from the unshifted x.
  float nameOffset;
  if (tail.titleText) {
    const int titleWidth = text_tail_layout::Width(*tail.titleText);
    // With half the name 40 wide and a title 30 wide, the title's anchor is x - 74 right to left
    // and x - 36 otherwise.
    const float titleX = rightToLeft ? x - static_cast<float>(halfWidth + titleWidth + 4)
                                     : x - static_cast<float>(halfWidth) + 4.0f;
    tail.titleText->SetPosition(titleX, y, z);
    float levelX = 0.0f;
    int levelWidth = 0;
    if (tail.levelText) {
      levelWidth = text_tail_layout::Width(*tail.levelText);
      // Continuing with a level 20 wide, the anchor is x - 98 right to left and x - 70 otherwise.
      // Only the right-to-left case counts the level's own width, so the flag's reference below
      // subtracts that width in the other case.
      levelX = rightToLeft ? x - static_cast<float>(halfWidth + levelWidth + titleWidth + 8)
                           : x - static_cast<float>(halfWidth + titleWidth);
      tail.levelText->SetPosition(levelX, y, z);
    }
    if (tail.flagImage && showFlag) {
      const float reference =
          tail.levelText ? levelX - static_cast<float>(rightToLeft ? 0 : levelWidth) : titleX;
      placeFlag(reference);
    }
    nameOffset = 8.0f;
  } else {
    float levelX = 0.0f;
    int levelWidth = 0;
    if (tail.levelText) {
      levelWidth = text_tail_layout::Width(*tail.levelText);
      levelX = rightToLeft ? x - static_cast<float>(halfWidth + levelWidth + 4) : x - static_cast<float>(halfWidth + 2);
      tail.levelText->SetPosition(levelX, y, z);
    }
    if (tail.flagImage) placeFlag(tail.levelText ? levelX - static_cast<float>(rightToLeft ? 0 : levelWidth) : x);
    nameOffset = 4.0f;
  }

  if (tail.rankImage) {
    // The icon clears the guild name's height only when the tag has a guild name, so it sits lower
    // over characters without a guild.
    const float above = c_fyMarkPosition + (tail.guildNameText ? c_fyGuildNamePosition : 0.0f) + 45.0f;
    tail.rankImage->SetPosition(x - static_cast<float>(tail.rankImage->GetWidth() / 2), y - above);
  }
  text_tail_layout::ColourAndPlace(*tail.nameText, tail.color, x + nameOffset, y, z);
}

void CPythonTextTail::__ArrangeBubbles(uint32_t now) {
  for (auto it = m_ChatTailMap.begin(); it != m_ChatTailMap.end();) {
    STextTail* bubble = it->second;
    // Compared as a signed difference: a bubble made just before the clock wraps lives its time.
    if (static_cast<int32_t>(now - bubble->expireTime) > 0) {
      DeleteTextTail(bubble);
      // The iterator moves on through erase here and through ++it for survivors; doing both would
      // skip a bubble.
      it = m_ChatTailMap.erase(it);
      continue;
    }
    bubble->nameText->SetColor(PackColor(bubble->color));
    bubble->nameText->SetPosition(bubble->x, bubble->y, bubble->z);
    // The rows over the last, a line's step each.
    const size_t rows = bubble->upperRows.size();
    // With two upper rows at scale 1, the first goes 34 pixels up and the second 17.
    for (size_t i = 0; i < rows; ++i) {
      const float up = text_tail_layout::kBubbleGap * s_nerimTailLine * static_cast<float>(rows - i);
      bubble->upperRows[i]->SetColor(PackColor(bubble->color));
      bubble->upperRows[i]->SetPosition(bubble->x, bubble->y - up, bubble->z);
    }
    ++it;
  }
}

// ---- drawing -----------------------------------------------------------------------------------

void CPythonTextTail::__Unmerge(STextTail& tail) {
  // mergeCount records what the text currently shows, so a tag already showing its own name is not
  // rebuilt.
  if (tail.mergeCount == 1) return;
  tail.mergeCount = 1;
  tail.nameText->SetValue(tail.baseName.c_str());
  tail.nameText->Update();
}

void CPythonTextTail::__MergeMonsterTails() {
  const size_t count = m_CharacterTextTailList.size();
  // Entries match the showing list by index, so they are valid only while that list stays
  // unchanged, as it does within this call.
  m_kMergeInfo.resize(count);
  for (size_t i = 0; i < count; ++i) {
    STextTail& tail = *m_CharacterTextTailList[i];
    tail.mergedAway = false;
    CInstanceBase* instance = text_tail_layout::FindCharacter(tail.vid);
    // A tag whose character is gone counts as no monster, so it neither folds nor gathers others.
    m_kMergeInfo[i].monster = instance && instance->IsEnemy() && !instance->IsStone();
    m_kMergeInfo[i].race = instance ? instance->GetRace() : 0;
  }
  for (size_t i = 0; i < count; ++i) {
    STextTail& tail = *m_CharacterTextTailList[i];
    // A folded tag also gets its own name back, although it is not drawn. When it later stands
    // alone, its text and count are already right.
    if (tail.mergedAway || !m_kMergeInfo[i].monster) {
      __Unmerge(tail);
      continue;
    }
    // Later tags of the same race standing strictly within 80 pixels fold into this one.
    int merged = 1;
    // Distance is measured to the leading tag and does not chain. With three tags of one race at x
    // = 0, 60 and 120 on one line, the first takes the second, and the third stays separate.
    for (size_t j = i + 1; j < count; ++j) {
      STextTail& other = *m_CharacterTextTailList[j];
      if (other.mergedAway || !m_kMergeInfo[j].monster || m_kMergeInfo[j].race != m_kMergeInfo[i].race) continue;
      // Squared distances avoid a square root. Offsets of 48 and 64 give 2304 + 4096 = 6400,
      // exactly 80 pixels, and do not fold.
      const float dx = tail.x - other.x, dy = tail.y - other.y;
      if (dx * dx + dy * dy >= text_tail_layout::kMergeDistanceSq) continue;
      other.mergedAway = true;
      ++merged;
    }
    // The text is rebuilt only when the count changes, so a steady group costs no text update per
    // frame.
    if (merged == tail.mergeCount) continue;
    tail.mergeCount = merged;
    if (merged > 1) {
      // snprintf cuts a long result to 255 characters and ends it with a null.
      std::snprintf(m_szMerged, sizeof m_szMerged, "%s (%d)", tail.baseName.c_str(), merged);
      tail.nameText->SetValue(m_szMerged);
    } else {
      tail.nameText->SetValue(tail.baseName.c_str());
    }
    tail.nameText->Update();
  }
}

void CPythonTextTail::Render() {
  __DropStrayBubbles();
  if (IAbstractShopEntities* shops = IAbstractShopEntities::ms_singleton) shops->RenderShopNames();
  // While the block holds, merging is skipped as well, so the tags keep their texts and counts
  // until drawing resumes.
  if (text_tail_layout::IsInputBlocked()) return;

  __MergeMonsterTails();
  for (STextTail* tail : m_CharacterTextTailList) {
    // The leading tag stands for the whole group, so a folded tag's title, level and icons are
    // skipped along with its name.
    if (tail->mergedAway) continue;
    tail->nameText->Render();
    // Both parts are required, as in the layout, which places neither of them alone.
    if (tail->guildMark && tail->guildNameText) {
      tail->guildMark->Render();
      tail->guildNameText->Render();
    }
    if (tail->titleText) tail->titleText->Render();
    if (tail->levelText) tail->levelText->Render();
    if (tail->flagImage) tail->flagImage->Render();
    if (tail->phoneImage) tail->phoneImage->Render();
    if (tail->rankImage) tail->rankImage->Render();
  }

  for (STextTail* tail : m_ItemTextTailList) {
    const float left = tail->x + tail->boxLeft, top = tail->y + tail->boxTop;
    const float right = tail->x + tail->boxRight, bottom = tail->y + tail->boxBottom;
    // The black outline and the fill at 0.3 alpha are drawn before the texts so that they lie
    // behind them.
    CScreen::SetDiffuseColor(0.0f, 0.0f, 0.0f, 1.0f);
    CScreen::RenderBox2d(left, top, right, bottom, tail->z);
    CScreen::SetDiffuseColor(0.0f, 0.0f, 0.0f, 0.3f);
    CScreen::RenderBar2d(left, top, right, bottom, tail->z);
    tail->nameText->Render();
    if (tail->ownerText) tail->ownerText->Render();
  }

  for (auto& [vid, bubble] : m_ChatTailMap) {
    // A hidden speaker's bubble is only skipped here. Its time keeps running, and it appears again
    // if the speaker returns before it expires.
    if (!bubble->ownerObject || !bubble->ownerObject->isShow()) continue;
    for (CGraphicTextInstance* row : bubble->upperRows) row->Render();
    bubble->nameText->Render();
  }
}
