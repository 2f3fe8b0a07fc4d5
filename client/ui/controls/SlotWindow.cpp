/*
 * Keeps a list of numbered slots, fills and draws them, and turns mouse events into calls on the
 * script handler. An event first picks the slot under the mouse and then passes its number to a
 * script method. The buttons and signs of a slot are children held by raw pointer; when the slots
 * go they are retired and deleted later, because a script called from a button can bring that
 * about. The tool tip is one slot number shared by the window and its buttons. Drawing also ends
 * cool times and creates their finish effects, which a later update removes.
 */
#include "SlotWindow.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "GridSlotWindow.h"
#include "PythonGraphic.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "Timer.h"
#include "Utils.h"
#include "WindowManager.h"
#include "WndMgrMobile_mobile.h"

namespace UI {

namespace {

// Frame files count from 00, so 13 frames are 00.sub to 12.sub.
constexpr int kActiveEffectFrames = 13;
constexpr int kFinishEffectFrames = 11;
// Indexed by the item's height in cells minus one: an item two cells high uses the slot2 frames.
constexpr const char* kActiveEffectPaths[3] = {
    "d:/tolv work/ui/public/slotactiveeffect/%02d.sub",
    "d:/tolv work/ui/public/slotactiveeffect/slot2/%02d.sub",
    "d:/tolv work/ui/public/slotactiveeffect/slot3/%02d.sub",
};
constexpr const char* kFinishEffectPath = "d:/tolv work/ui/public/slotfinishcooltimeeffect/%02d.sub";

// Null while no manager exists, so callers test the result.
CWindowManager* Manager() {
  return CWindowManager::ms_singleton;
}

// Puts the indices 0 to count - 1 into the pattern, so index 7 gives 07.sub. A path longer than 95
// characters is cut rather than written past the buffer.
void AppendFrames(CAniImageBox* box, const char* pattern, int count) {
  for (int i = 0; i < count; ++i) {
    char path[96];
    std::snprintf(path, sizeof path, pattern, i);
    box->AppendImage(path);
  }
}

// Takes the four edges, not a width and height; the colour has to be set before the bar is drawn.
void RenderBar(float left, float top, float right, float bottom, float r, float g, float b, float a) {
  CScreen::SetDiffuseColor(r, g, b, a);
  CScreen::RenderBar2d(left, top, right, bottom, 0.0f);
}

// Cell positions and sizes are any 32-bit numbers a script gave: sums go in 64 bits.
float Sum(int64_t a, int64_t b) {
  return static_cast<float>(a + b);
}

}  // namespace

// ---- slot button ----------------------------------------------------------------------------

CSlotWindow::CSlotButton::CSlotButton(int kind, uint32_t slotNumber, CSlotWindow* owner)
    : CButton(nullptr), m_iKind(kind), m_dwSlotNumber(slotNumber), m_pOwner(owner) {}

// A button lying over a slot takes the hover, so it raises the owner's tool tip itself. An empty
// slot, or one whose tip already shows, causes no script call.
void CSlotWindow::CSlotButton::OnMouseOverIn() {
  if (m_bEnable) SetCurrentVisual(&m_overVisual);
  SSlot* slot = nullptr;
  if (m_pOwner->GetSlotPointer(m_dwSlotNumber, &slot) && slot->isItem &&
      m_pOwner->m_dwToolTipSlotNumber != m_dwSlotNumber)
    m_pOwner->__SetToolTipSlot(m_dwSlotNumber);
}

// Clears the owner's tip whichever slot it belongs to. SetUp also ends a press that the release
// left set.
void CSlotWindow::CSlotButton::OnMouseOverOut() {
  if (m_bEnable) SetUp();
  if (m_pOwner->m_dwToolTipSlotNumber != kNoSlot) m_pOwner->__ClearToolTipSlot();
}

bool CSlotWindow::CSlotButton::OnMouseLeftButtonDown() {
  CWindowManager* manager = Manager();
  // No press is taken while an icon is carried, so the release that follows does not count as a
  // click.
  if (m_bEnable && !(manager && manager->IsAttaching())) Down();
  return true;
}

bool CSlotWindow::CSlotButton::OnMouseLeftButtonUp() {
  // A release without a press on this button does nothing.
  if (!m_bEnable || !m_isPressed) return true;
  // The press stays set: the button comes up with the next hover change.
  SetCurrentVisual(IsIn() ? &m_overVisual : &m_upVisual);
  if (m_iKind == KIND_COVER) {
    m_pOwner->OnMouseLeftButtonDown();
  } else {
    m_pOwner->__CallSlotScript("OnPressedSlotButton", m_dwSlotNumber);
  }
  return true;
}

// ---- cover button ---------------------------------------------------------------------------

CSlotWindow::CCoverButton::CCoverButton(uint32_t slotNumber, CSlotWindow* owner)
    : CSlotButton(KIND_COVER, slotNumber, owner) {}

// Unless the left button is to work as a button, the cover only passes the press on. The owner
// then picks the slot from the mouse position, not from this button's number.
bool CSlotWindow::CCoverButton::OnMouseLeftButtonDown() {
  if (!m_bEnable) return true;
  if (m_bLeftButtonEnable) {
    CButton::OnMouseLeftButtonDown();
  } else {
    m_pOwner->OnMouseLeftButtonDown();
  }
  return true;
}

bool CSlotWindow::CCoverButton::OnMouseLeftButtonUp() {
  if (!m_bEnable) return true;
  if (m_bLeftButtonEnable) {
    // The slot is selected on the release.
    CButton::OnMouseLeftButtonUp();
    m_pOwner->OnMouseLeftButtonDown();
  } else {
    // The owner treats a release as a possible drop, so a drag can end while the cover has the
    // mouse.
    m_pOwner->OnMouseLeftButtonUp();
  }
  return true;
}

// Borrows the base class's left-button handling, so a right press makes the cover react as a left
// one does.
bool CSlotWindow::CCoverButton::OnMouseRightButtonDown() {
  if (m_bEnable && m_bRightButtonEnable) CButton::OnMouseLeftButtonDown();
  return true;
}

bool CSlotWindow::CCoverButton::OnMouseRightButtonUp() {
  if (!m_bEnable) return true;
  // The slot gets its right click on the release, not on the press, whether or not the cover
  // reacts as a button.
  m_pOwner->OnMouseRightButtonDown();
  if (m_bRightButtonEnable) CButton::OnMouseLeftButtonUp();
  return true;
}

// ---- cool-time finish effect ----------------------------------------------------------------

CSlotWindow::CCoolTimeFinishEffect::CCoolTimeFinishEffect(CSlotWindow* owner, uint32_t slotNumber)
    : CAniImageBox(nullptr), m_dwSlotNumber(slotNumber) {
  // Only names the owner as parent without entering its children, so __RenderSlot has to update
  // and draw the effect itself.
  m_pParent = owner;
}

// Deleting the effect here would destroy the object whose method is still running. A number is
// queued instead of a pointer, since the slot may be gone by the time it is read.
void CSlotWindow::CCoolTimeFinishEffect::OnEndFrame() {
  // Played once: the owner removes it at its next update.
  if (auto* owner = static_cast<CSlotWindow*>(m_pParent)) owner->m_ReserveDestroyEffectDeque.push_back(m_dwSlotNumber);
}

// ---- the slot window ------------------------------------------------------------------------

DWORD CSlotWindow::Type() {
  // 11 is the length of the name without its terminating zero; the static computes the value once.
  static const DWORD type = GetCRC32("CSlotWindow", 11);
  return type;
}

CSlotWindow::CSlotWindow(PyObject* handler) : CWindow(handler) {}

CSlotWindow::~CSlotWindow() {
  // Destroy only retires the slots' windows. No further update will come, so they are freed right
  // after it.
  Destroy();
  __FreeRetiredWindows();
}

// A derived window that also asks this method passes the test for Type(), which
// OnMouseLeftButtonUp makes before it casts.
bool CSlotWindow::OnIsType(DWORD type) {
  return type == Type() || CWindow::OnIsType(type);
}

// Seconds of the shared timer. Without a timer this stays at 0, and cool times do not advance.
float CSlotWindow::__Now() {
  CTimer* timer = CTimer::ms_singleton;
  return timer ? timer->GetCurrentSecond() : 0.0f;
}

// The script may change or destroy the slots, so a slot pointer fetched before this call must not
// be used after it.
void CSlotWindow::__CallSlotScript(const char* name, uint32_t number) {
  PyCallClassMemberFunc(m_poHandler, name, ScriptArgs("(i)", number));
}

void CSlotWindow::__SetToolTipSlot(uint32_t number) {
  // Stored before the script runs, so a hover event raised from within the script does not
  // announce the same slot again.
  m_dwToolTipSlotNumber = number;
  __CallSlotScript("OnOverInItem", number);
}

void CSlotWindow::__ClearToolTipSlot() {
  // Reset before the script runs, so a script that calls RefreshSlot does not get a second
  // "OnOverOutItem" for this tip.
  m_dwToolTipSlotNumber = kNoSlot;
  PyCallClassMemberFunc(m_poHandler, "OnOverOutItem");
}

void CSlotWindow::__AttachChild(CWindow* child) {
  if (CWindowManager* manager = Manager()) {
    manager->SetParent(child, this);
  } else {
    AddChild(child);
  }
}

// Takes the window out of the tree now but leaves its deletion to the next update or the
// destructor. A button can get here from its own event, through a script that destroys the slots,
// and must outlive that event. Null is ignored.
void CSlotWindow::__RetireWindow(CWindow* window) {
  if (!window) return;
  if (CWindowManager* manager = Manager()) {
    manager->DestroyWindow(window);
  } else {
    if (CWindow* parent = window->GetParent()) parent->DeleteChild(window);
    window->Clear();
  }
  m_RetiredWindows.push_back(window);
}

void CSlotWindow::__FreeRetiredWindows() {
  std::vector<CWindow*> retired;
  // Swapped out first, so a window retired during the deletions goes to the emptied member list
  // and not into the one being walked.
  retired.swap(m_RetiredWindows);
  for (CWindow* window : retired) delete window;
}

// ---- building and clearing ------------------------------------------------------------------

void CSlotWindow::AppendSlot(uint32_t number, int x, int y, int width, int height) {
  SSlot& slot = m_SlotList.emplace_back();
  // Reads the slot's pointers, so a new SSlot has to start with them null.
  __ClearSlot(&slot);
  slot.dwSlotNumber = number;
  // Set after __ClearSlot, which puts kNoSlot here: a new slot is its own centre.
  slot.dwCenterSlotNumber = number;
  slot.ixPosition = x;
  slot.iyPosition = y;
  slot.ixCellSize = width;
  slot.iyCellSize = height;
}

// Empties the slot but keeps its number, place and size. Buttons, sign and finish effect are only
// hidden, so the next item can use them again. The number line is kept too, but is not drawn while
// the slot has no item.
void CSlotWindow::__ClearSlot(SSlot* slot) {
  slot->dwState = 0;
  slot->byxPlacedItemSize = 1;
  slot->byyPlacedItemSize = 1;
  slot->isItem = FALSE;
  slot->fCoolTime = 0.0f;
  slot->fStartCoolTime = 0.0f;
  slot->bActive = FALSE;
  slot->dwCenterSlotNumber = kNoSlot;
  CGraphicImageInstance::Delete(slot->pInstanceLevel);
  slot->pInstanceLevel = nullptr;
  CGraphicImageInstance::Delete(slot->pInstance);
  slot->pInstance = nullptr;
  slot->dwItemIndex = 0;
  slot->bRenderBaseSlotImage = true;
  if (slot->pCoverButton) slot->pCoverButton->Hide();
  if (slot->pSlotButton) slot->pSlotButton->Hide();
  if (slot->pSignImage) slot->pSignImage->Hide();
  if (slot->pFinishCoolTimeEffect) slot->pFinishCoolTimeEffect->Hide();
}

void CSlotWindow::ClearSlot(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot)) __ClearSlot(slot);
}

void CSlotWindow::Destroy() {
  for (SSlot& slot : m_SlotList) {
    __ClearSlot(&slot);
    // The number line is no child and takes no events, so it can be deleted at once, unlike the
    // windows below.
    delete slot.pNumberLine;
    slot.pNumberLine = nullptr;
    __RetireWindow(slot.pCoverButton);
    __RetireWindow(slot.pSlotButton);
    __RetireWindow(slot.pSignImage);
    __RetireWindow(slot.pFinishCoolTimeEffect);
  }
  m_SlotList.clear();
  ZibarSlot_Forget(this);
  __DestroySlotWindowEffects();
  CGraphicImageInstance::Delete(m_pBaseImageInstance);
  m_pBaseImageInstance = nullptr;
  m_dwSlotType = 0;
  m_dwSlotStyle = SLOT_STYLE_PICK_UP;
  m_dwToolTipSlotNumber = kNoSlot;
  m_isUseMode = 0;
  m_isUsableItem = 0;
}

// With duplicate numbers the first slot in the list wins. When it returns false, *slot is left as
// it was, which is why callers start with null.
bool CSlotWindow::GetSlotPointer(uint32_t number, SSlot** slot) {
  for (SSlot& candidate : m_SlotList) {
    if (candidate.dwSlotNumber != number) continue;
    *slot = &candidate;
    return true;
  }
  return false;
}

bool CSlotWindow::HasSlot(uint32_t number) {
  SSlot* slot = nullptr;
  return GetSlotPointer(number, &slot);
}

// ---- contents -------------------------------------------------------------------------------

void CSlotWindow::SetSlot(uint32_t number, uint32_t itemIndex, uint8_t itemWidth, uint8_t itemHeight,
                          CGraphicImage* image, const D3DXCOLOR& color) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return;
  // The same item again keeps its cool time, cover and active mark, so a script can refresh the
  // whole window without disturbing them. Only the state bits are reset and the picture renewed;
  // the size and colour arguments are not applied. Any other item starts from a cleared slot.
  if (slot->isItem && slot->dwItemIndex == itemIndex) {
    slot->dwState = 0;
    if (image && slot->pInstance) slot->pInstance->SetImagePointer(image);
    return;
  }
  __ClearSlot(slot);
  slot->dwState = 0;
  slot->dwItemIndex = itemIndex;
  slot->isItem = TRUE;
  if (image) {
    slot->pInstance = CGraphicImageInstance::New();
    slot->pInstance->SetDiffuseColor(color.r, color.g, color.b, color.a);
    slot->pInstance->SetImagePointer(image);
  }
  slot->byxPlacedItemSize = itemWidth;
  slot->byyPlacedItemSize = itemHeight;
  // __ClearSlot hid the cover, so a new item has to bring it back.
  if (slot->pCoverButton) slot->pCoverButton->Show();
}

// A null image leaves the present level image in place.
void CSlotWindow::SetSlotLevelImage(uint32_t number, CGraphicImage* image) {
  SSlot* slot = nullptr;
  if (!image || !GetSlotPointer(number, &slot)) return;
  CGraphicImageInstance::Delete(slot->pInstanceLevel);
  slot->pInstanceLevel = CGraphicImageInstance::New();
  slot->pInstanceLevel->SetDiffuseColor(1.0f, 1.0f, 1.0f, 1.0f);
  slot->pInstanceLevel->SetImagePointer(image);
}

void CSlotWindow::SetSlotCount(uint32_t number, int count) {
  SetSlotCountNew(number, 0, count);
}

void CSlotWindow::SetSlotCountNew(uint32_t number, int type, int count) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return;
  // 0 removes the number for every type, even type 3, whose text does not use the count. A count
  // of 1 is still written out.
  if (count == 0) {
    delete slot->pNumberLine;
    slot->pNumberLine = nullptr;
    return;
  }
  std::string text;
  // The type chooses the prefix: a count of 25 gives "25", "m25" and "g25" for types 0 to 2, and
  // type 3 gives just "p". Other types leave the text empty, so nothing is drawn.
  switch (type) {
    case 0:
      text = std::to_string(count);
      break;
    case 1:
      text = "m" + std::to_string(count);
      break;
    case 2:
      text = "g" + std::to_string(count);
      break;
    case 3:
      text = "p";
      break;
    default:
      break;
  }
  // Made on first use and right-aligned, because __RenderSlot places it by the item's lower right
  // corner.
  if (!slot->pNumberLine) {
    slot->pNumberLine = new CNumberLine(static_cast<CWindow*>(this));
    slot->pNumberLine->SetHorizontalAlign(CNumberLine::ALIGN_RIGHT);
    slot->pNumberLine->Show();
  }
  slot->pNumberLine->SetNumber(text.c_str());
}

void CSlotWindow::SetSlotCoolTime(uint32_t number, float coolTime, float elapsed) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return;
  slot->fCoolTime = coolTime;
  // Kept as a start time, so nothing has to be counted down. With the clock at 100 and 3 seconds
  // elapsed the start is 97, and a cool time of 10 ends at 107.
  slot->fStartCoolTime = __Now() - elapsed;
}

// For an unknown slot it returns 0 and leaves *elapsed unwritten, so the caller should give it a
// value first.
float CSlotWindow::GetSlotCoolTime(uint32_t number, float* elapsed) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return 0.0f;
  *elapsed = __Now() - slot->fStartCoolTime;
  return slot->fCoolTime;
}

void CSlotWindow::ActivateSlot(uint32_t number, const D3DXCOLOR& color) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return;
  slot->bActive = TRUE;
  slot->sActiveColor = color;
  // The three effects are shared by all slots and loaded only once a slot is activated;
  // __RenderSlot recolours and moves them for each active slot.
  if (!m_apSlotActiveEffect[0] || !m_apSlotActiveEffect[1] || !m_apSlotActiveEffect[2])
    __CreateSlotWindowEffects();
}

void CSlotWindow::DeactivateSlot(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot)) slot->bActive = FALSE;
}

bool CSlotWindow::IsActivatedSlot(uint32_t number) {
  SSlot* slot = nullptr;
  return GetSlotPointer(number, &slot) && slot->bActive;
}

// Changes only the given bit: with state 6, clearing bit 2 leaves 4.
void CSlotWindow::__SetState(uint32_t number, uint32_t bit, bool set) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return;
  slot->dwState = set ? slot->dwState | bit : slot->dwState & ~bit;
}

void CSlotWindow::SetSlotBaseImage(const char* path, float r, float g, float b, float a) {
  // The old image goes first, so an empty path or one that is no image removes the base image.
  CGraphicImageInstance::Delete(m_pBaseImageInstance);
  m_pBaseImageInstance = nullptr;
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources && path && *path ? resources->GetResourcePointer(path) : nullptr;
  if (!resource || !resource->IsType(CGraphicImage::Type())) return;
  m_pBaseImageInstance = CGraphicImageInstance::New();
  m_pBaseImageInstance->SetImagePointer(static_cast<CGraphicImage*>(resource));
  m_pBaseImageInstance->SetDiffuseColor(r, g, b, a);
}

void CSlotWindow::ShowSlotBaseImage(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot)) slot->bRenderBaseSlotImage = true;
}

void CSlotWindow::HideSlotBaseImage(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot)) slot->bRenderBaseSlotImage = false;
}

// ---- accessory windows ----------------------------------------------------------------------

bool CSlotWindow::SetCoverButton(uint32_t number, const char* up, const char* over, const char* down,
                                 const char* disable, bool leftAsButton, bool rightAsButton) {
  SSlot* slot = nullptr;
  if (!GetSlotPointer(number, &slot)) return false;
  CCoverButton* button = slot->pCoverButton;
  // A later call reuses the button and only changes its pictures and modes.
  if (!button) {
    button = new CCoverButton(number, this);
    slot->pCoverButton = button;
    __AttachChild(button);
  }
  button->SetLeftButtonEnable(leftAsButton);
  button->SetRightButtonEnable(rightAsButton);
  button->SetUpVisual(up);
  button->SetOverVisual(over);
  button->SetDownVisual(down);
  button->SetDisableVisual(disable);
  button->Enable();
  button->Show();
  // A newly attached cover could lie over the slot button, which is therefore raised again.
  if (slot->pSlotButton) {
    if (CWindowManager* manager = Manager()) {
      manager->SetTop(slot->pSlotButton);
    } else {
      SetTop(slot->pSlotButton);
    }
  }
  return true;
}

void CSlotWindow::EnableCoverButton(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot) && slot->pCoverButton) slot->pCoverButton->Enable();
}

void CSlotWindow::DisableCoverButton(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot) && slot->pCoverButton) slot->pCoverButton->Disable();
}

bool CSlotWindow::IsDisableCoverButton(uint32_t number) {
  SSlot* slot = nullptr;
  return GetSlotPointer(number, &slot) && slot->pCoverButton && slot->pCoverButton->IsDisable();
}

// Gives each present slot a button, or new pictures to the one it has, and leaves them all hidden
// until ShowSlotButton. Slots appended later get theirs at the next call.
void CSlotWindow::AppendSlotButton(const char* up, const char* over, const char* down) {
  for (SSlot& slot : m_SlotList) {
    CSlotButton* button = slot.pSlotButton;
    if (!button) {
      button = new CSlotButton(CSlotButton::KIND_SLOT, slot.dwSlotNumber, this);
      button->AddFlag(FLAG_FLOAT);
      slot.pSlotButton = button;
      __AttachChild(button);
    }
    button->SetUpVisual(up);
    button->SetOverVisual(over);
    button->SetDownVisual(down);
    // Widened before the addition, because a position near the 32-bit limit would overflow.
    // __RenderSlot applies the same offsets at each draw.
    button->SetPosition(int64_t{slot.ixPosition} + 1, int64_t{slot.iyPosition} + 19);
    button->Hide();
  }
}

void CSlotWindow::ShowSlotButton(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot) && slot->pSlotButton) slot->pSlotButton->Show();
}

void CSlotWindow::HideAllSlotButton() {
  for (SSlot& slot : m_SlotList)
    if (slot.pSlotButton) slot.pSlotButton->Hide();
}

void CSlotWindow::AppendRequirementSignImage(const char* path) {
  for (SSlot& slot : m_SlotList) {
    CImageBox* sign = slot.pSignImage;
    if (!sign) {
      sign = new CImageBox(nullptr);
      slot.pSignImage = sign;
      __AttachChild(sign);
    }
    // Done for an existing sign too, so a further call changes the picture in all slots.
    sign->LoadImageA(path);
    sign->Hide();
  }
}

void CSlotWindow::ShowRequirementSign(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot) && slot->pSignImage) slot->pSignImage->Show();
}

void CSlotWindow::HideRequirementSign(uint32_t number) {
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot) && slot->pSignImage) slot->pSignImage->Hide();
}

// ---- selection and refresh ------------------------------------------------------------------

void CSlotWindow::SelectSlot(uint32_t number) {
  // A second call deselects. That needs no item, so a number whose slot has since been emptied can
  // still be removed, while adding one needs a slot with an item.
  const auto it = std::find(m_dwSelectedSlotIndexList.begin(), m_dwSelectedSlotIndexList.end(), number);
  if (it != m_dwSelectedSlotIndexList.end()) {
    m_dwSelectedSlotIndexList.erase(it);
    return;
  }
  SSlot* slot = nullptr;
  if (GetSlotPointer(number, &slot) && slot->isItem) m_dwSelectedSlotIndexList.push_back(number);
}

uint32_t CSlotWindow::GetSelectedSlotNumber(size_t position) const {
  return position < m_dwSelectedSlotIndexList.size() ? m_dwSelectedSlotIndexList[position] : kNoSlot;
}

bool CSlotWindow::isSelectedSlot(uint32_t number) const {
  return std::find(m_dwSelectedSlotIndexList.begin(), m_dwSelectedSlotIndexList.end(), number) !=
         m_dwSelectedSlotIndexList.end();
}

// The contents may change under a resting mouse, so the tip is cleared and raised again even when
// the slot is the same. This happens only while the window is being rendered and is the one under
// the mouse.
void CSlotWindow::RefreshSlot() {
  OnRefreshSlot();
  CWindowManager* manager = Manager();
  if (!manager || !IsRendering() || manager->GetPointWindow() != this) return;
  SSlot* slot = nullptr;
  if (!GetPickedSlotPointer(&slot)) return;
  // Copied out before the script calls below, which may remove the slot.
  const uint32_t number = slot->dwSlotNumber;
  const bool hasItem = slot->isItem;
  if (m_dwToolTipSlotNumber != kNoSlot) __ClearToolTipSlot();
  if (hasItem) __SetToolTipSlot(number);
}

// ---- picking and the mouse ------------------------------------------------------------------

bool CSlotWindow::__IsInSlot(const SSlot& slot, int64_t x, int64_t y) {
  // With an item the hit area grows to the item's size in cells of kCellSize, but never shrinks
  // below the slot's own size. An item two cells high thus also catches the mouse one cell further
  // down.
  int64_t width = slot.ixCellSize, height = slot.iyCellSize;
  if (slot.isItem) {
    width = std::max<int64_t>(width, kCellSize * slot.byxPlacedItemSize);
    height = std::max<int64_t>(height, kCellSize * slot.byyPlacedItemSize);
  }
  return IsInCell(slot.ixPosition, slot.iyPosition, width, height, x, y);
}

bool CSlotWindow::GetPickedSlotPointer(SSlot** slot) {
  int64_t x = 0, y = 0;
  GetMouseLocalPosition(&x, &y);
  // The first match in list order wins, so where a tall item reaches over a later slot, the slot
  // holding the item is picked.
  for (SSlot& candidate : m_SlotList) {
    if (!__IsInSlot(candidate, x, y)) continue;
    *slot = &candidate;
    return true;
  }
  return false;
}

// A press passes true, so a locked item is reported as an empty slot; a drop passes false and
// reports the item. A slot barred from mouse events calls no script at all.
void CSlotWindow::__SelectSlot(SSlot* slot, bool lockedCountsAsEmpty) {
  if (slot->dwState & SLOT_STATE_CANT_MOUSE_EVENT) return;
  const uint32_t number = slot->dwSlotNumber;
  if (!slot->isItem || (lockedCountsAsEmpty && (slot->dwState & SLOT_STATE_LOCK))) {
    __CallSlotScript("OnSelectEmptySlot", number);
    return;
  }
  __CallSlotScript("OnSelectItemSlot", number);
  CWindowManager* manager = Manager();
  // Asked after the script call, because the script may just have attached an icon; the tip then
  // has to go.
  if (manager && manager->IsAttaching() && m_dwToolTipSlotNumber != kNoSlot) __ClearToolTipSlot();
}

bool CSlotWindow::OnMouseLeftButtonDown() {
  SSlot* slot = nullptr;
  if (!GetPickedSlotPointer(&slot)) {
    // A press that hits no slot lets go of a carried icon.
    if (CWindowManager* manager = Manager()) manager->DeattachIcon();
    return true;
  }
  __SelectSlot(slot, true);
  return true;
}

// A drop: the release over a slot window of an icon dragged from here is that window's to take.
bool CSlotWindow::OnMouseLeftButtonUp() {
  CWindowManager* manager = Manager();
  if (!manager || !manager->IsAttaching() || !manager->IsDragging() || !IsIn()) return false;
  CWindow* point = manager->GetPointWindow();
  // The static_cast below checks nothing at run time, so the type has to be tested first: the
  // window under the mouse may be of any kind.
  if (!point || !point->IsType(Type())) return false;
  auto* target = static_cast<CSlotWindow*>(point);
  SSlot* slot = nullptr;
  if (!target->GetPickedSlotPointer(&slot)) {
    manager->DeattachIcon();
    return true;
  }
  // The target reports the drop to its own script handler, not to this window's.
  target->__SelectSlot(slot, false);
  return true;
}

bool CSlotWindow::OnMouseRightButtonDown() {
  SSlot* slot = nullptr;
  if (!GetPickedSlotPointer(&slot) || (slot->dwState & SLOT_STATE_CANT_MOUSE_EVENT)) return true;
  // A locked item counts as an item here, unlike in a left press.
  __CallSlotScript(slot->isItem ? "OnUnselectItemSlot" : "OnUnselectEmptySlot", slot->dwSlotNumber);
  return true;
}

bool CSlotWindow::OnMouseLeftButtonDoubleClick() {
  SSlot* slot = nullptr;
  // Only an item can be used; a double click on an empty slot calls no script.
  if (GetPickedSlotPointer(&slot) && !(slot->dwState & SLOT_STATE_CANT_MOUSE_EVENT) && slot->isItem)
    __CallSlotScript("OnUseSlot", slot->dwSlotNumber);
  return true;
}

void CSlotWindow::OnMouseOver() {
  CWindowManager* manager = Manager();
  SSlot* slot = nullptr;
  if (manager && manager->GetPointWindow() == this && GetPickedSlotPointer(&slot) && slot->isItem) {
    // The script is called only when the slot changes, not at each hover event over the same item.
    if (m_dwToolTipSlotNumber != slot->dwSlotNumber) __SetToolTipSlot(slot->dwSlotNumber);
    return;
  }
  if (m_dwToolTipSlotNumber != kNoSlot) __ClearToolTipSlot();
}

void CSlotWindow::OnMouseOverOut() {
  if (m_dwToolTipSlotNumber != kNoSlot) __ClearToolTipSlot();
}

// ---- effects --------------------------------------------------------------------------------

void CSlotWindow::__CreateSlotWindowEffects() {
  // Frees what is left of an earlier set, since ActivateSlot comes here when even one of the three
  // is null.
  __DestroySlotWindowEffects();
  for (int i = 0; i < 3; ++i) {
    auto* effect = new CAniImageBox(nullptr);
    AppendFrames(effect, kActiveEffectPaths[i], kActiveEffectFrames);
    effect->SetRenderingMode(CGraphicExpandedImageInstance::RENDERING_MODE_SCREEN);
    effect->Show();
    m_apSlotActiveEffect[i] = effect;
  }
}

void CSlotWindow::__DestroySlotWindowEffects() {
  for (CAniImageBox*& effect : m_apSlotActiveEffect) {
    delete effect;
    effect = nullptr;
  }
}

void CSlotWindow::__DeleteFinishCoolTimeEffect(SSlot* slot) {
  delete slot->pFinishCoolTimeEffect;
  slot->pFinishCoolTimeEffect = nullptr;
}

void CSlotWindow::__CreateFinishCoolTimeEffect(SSlot* slot) {
  // A slot has at most one finish effect; a new one replaces one that is still playing.
  __DeleteFinishCoolTimeEffect(slot);
  auto* effect = new CCoolTimeFinishEffect(this, slot->dwSlotNumber);
  AppendFrames(effect, kFinishEffectPath, kFinishEffectFrames);
  effect->SetRenderingMode(CGraphicExpandedImageInstance::RENDERING_MODE_SCREEN);
  effect->ResetFrame();
  effect->SetDelay(2);
  effect->Show();
  slot->pFinishCoolTimeEffect = effect;
}

// ---- the passes -----------------------------------------------------------------------------

void CSlotWindow::OnUpdate() {
  // Windows retired since the last update are deleted here, outside the events that retired them.
  __FreeRetiredWindows();
  // The slot may have gone since its number was queued. Nothing is left to do then, as Destroy has
  // already retired the effect.
  while (!m_ReserveDestroyEffectDeque.empty()) {
    const uint32_t number = m_ReserveDestroyEffectDeque.front();
    m_ReserveDestroyEffectDeque.pop_front();
    SSlot* slot = nullptr;
    if (GetSlotPointer(number, &slot)) __DeleteFinishCoolTimeEffect(slot);
  }
  // The shared effects advance here once per update and not per slot, so active slots with items
  // of the same height show the same frame.
  for (CAniImageBox* effect : m_apSlotActiveEffect)
    if (effect) effect->Update();
}

// The order of the steps is the order of the layers: base images, picking highlight or selection
// bars, children, slot contents, lock shades and at last the selection frames.
void CSlotWindow::OnRender() {
  const float left = static_cast<float>(m_rect.left), top = static_cast<float>(m_rect.top);

  if (m_pBaseImageInstance) {
    for (const SSlot& slot : m_SlotList) {
      if (!slot.bRenderBaseSlotImage) continue;
      // One instance serves all slots, moved to each in turn before it is drawn.
      m_pBaseImageInstance->SetPosition(left + static_cast<float>(slot.ixPosition),
                                        top + static_cast<float>(slot.iyPosition));
      ZibarSlot_BeforeBase(this, m_pBaseImageInstance);
      m_pBaseImageInstance->Render();
    }
  }

  if (m_dwSlotStyle == SLOT_STYLE_PICK_UP) {
    OnRenderPickingSlot();
  } else if (m_dwSlotStyle == SLOT_STYLE_SELECT) {
    OnRenderSelectedSlot();
  }

  // The children's own drawing; the pass draws them again, with their children, afterwards.
  const std::vector<CWindow*> children = m_pChildList;
  // Walks a copy, because drawing a child may change the list; the parent test skips a child that
  // has left meanwhile.
  for (CWindow* child : children)
    if (child->GetParent() == this) child->OnRender();

  // Read once, so all slots of this pass are measured against the same time.
  const float now = __Now();
  for (SSlot& slot : m_SlotList) __RenderSlot(slot, now);

  // A loop of its own, so the shade also lies over items that later slots draw into this cell.
  for (const SSlot& slot : m_SlotList) {
    if (!slot.isItem || !(slot.dwState & SLOT_STATE_LOCK)) continue;
    const float x = left + static_cast<float>(slot.ixPosition), y = top + static_cast<float>(slot.iyPosition);
    RenderBar(x, y, x + static_cast<float>(slot.ixCellSize), y + static_cast<float>(slot.iyCellSize), 0.0f, 0.0f,
              0.0f, 0.5f);
  }

  // In the select style OnRenderSelectedSlot has already put filled bars beneath the icons; in the
  // other styles the selection is framed on top of them.
  if (m_dwSlotStyle != SLOT_STYLE_SELECT) __RenderSelectionFrames();
}

void CSlotWindow::__RenderSlot(SSlot& slot, float now) {
  const float left = static_cast<float>(m_rect.left), top = static_cast<float>(m_rect.top);
  const int64_t x = slot.ixPosition, y = slot.iyPosition;
  // x and y are local to the window and serve the windows that have it as parent. The screen pair
  // adds the window's corner, for image instances and bars, which know no parent.
  const float screenX = left + static_cast<float>(x), screenY = top + static_cast<float>(y);

  if (slot.pSlotButton) slot.pSlotButton->SetPosition(x + 1, y + 19);
  if (slot.pSignImage) slot.pSignImage->SetPosition(x - 7, y + 10);

  if (slot.pInstance) {
    slot.pInstance->SetPosition(screenX, screenY);
    ZibarSlot_BeforeIcon(this, slot.dwSlotNumber, slot.pInstance);
    CStateManager& state = CStateManager::Instance();
    // Linear filtering smooths a scaled icon, and clamping keeps texels of the opposite edge from
    // showing at its border. The previous states are restored after the draw, so other drawing is
    // not affected.
    state.SaveSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    state.SaveSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    state.SaveSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    state.SaveSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    slot.pInstance->Render();
    state.RestoreSamplerState(0, D3DSAMP_MINFILTER);
    state.RestoreSamplerState(0, D3DSAMP_MAGFILTER);
    state.RestoreSamplerState(0, D3DSAMP_ADDRESSU);
    state.RestoreSamplerState(0, D3DSAMP_ADDRESSV);
  }

  // An empty slot ends here, apart from a cover that is to be drawn regardless, which is shown
  // again because __ClearSlot hid it. Everything further down can count on an item.
  if (!slot.isItem) {
    if ((slot.dwState & SLOT_STATE_ALWAYS_RENDER_COVER) && slot.pCoverButton) {
      slot.pCoverButton->Show();
      slot.pCoverButton->SetPosition(x, y);
      slot.pCoverButton->RenderButton();
    }
    return;
  }

  // In floats: a script may give any cell size.
  const float itemRight = screenX + static_cast<float>(slot.ixCellSize) * slot.byxPlacedItemSize;
  // The shades span the whole item: a cell of 32 x 32 with an item 1 wide and 3 high gives 32 x
  // 96.
  const float itemBottom = screenY + static_cast<float>(slot.iyCellSize) * slot.byyPlacedItemSize;
  // The bits are tested one by one, so a slot with several of them set gets several shades over
  // each other.
  if (slot.dwState & SLOT_STATE_CANT_MOUSE_EVENT) RenderBar(screenX, screenY, itemRight, itemBottom, 1, 0, 0, 0.3f);
  if (slot.dwState & SLOT_STATE_UNUSABLE_ON_TOP_WND)
    RenderBar(screenX, screenY, itemRight, itemBottom, 1, 1, 1, 0.3f);
  if (slot.dwState & SLOT_STATE_DISABLE) RenderBar(screenX, screenY, itemRight, itemBottom, 1, 0, 0, 0.3f);

  // 0 means no cool time, and testing for it also keeps the division below from dividing by zero.
  if (slot.fCoolTime != 0.0f) {
    const float elapsed = now - slot.fStartCoolTime;
    // Half a cell, unless scripts scaled the slot's icons.
    const float half = ZibarSlot_CoolHalf(this, slot.dwSlotNumber);
    // Takes the centre, the half size and the share of the time that has passed: 0.3 after 3 of 10
    // seconds. The share can exceed 1 in the draw that finds the cool time over.
    if (CPythonGraphic* graphic = CPythonGraphic::ms_singleton)
      graphic->RenderCoolTimeBox(screenX + half, screenY + half, half, elapsed / slot.fCoolTime);
    // The end is noticed while drawing, not at the exact moment. With a cool time of 10, a draw at
    // 10.4 starts the effect and a first draw at 12 does not.
    if (elapsed >= slot.fCoolTime) {
      // A cool time that ended while the window was not drawn ends without the animation.
      if (elapsed - slot.fCoolTime < 1.0f) __CreateFinishCoolTimeEffect(&slot);
      // Zeroed so that the end is handled once and not again at the next draw.
      slot.fCoolTime = 0.0f;
      slot.fStartCoolTime = 0.0f;
    }
  }

  if (slot.pCoverButton) {
    slot.pCoverButton->SetPosition(x, y);
    slot.pCoverButton->RenderButton();
  }
  if (slot.pNumberLine) {
    // The item's lower right corner, moved 4 left and 10 up. It is reckoned in kCellSize, not in
    // the slot's own cell size.
    slot.pNumberLine->SetPosition(x + kCellSize * slot.byxPlacedItemSize - 4,
                                  y + kCellSize * slot.byyPlacedItemSize - 10);
    slot.pNumberLine->Update();
    slot.pNumberLine->Render();
  }
  if (slot.pFinishCoolTimeEffect) {
    slot.pFinishCoolTimeEffect->SetPosition(x, y);
    // This may play the last frame and queue the effect for removal. It stays valid for the Render
    // below, since the deletion waits for the window's OnUpdate.
    slot.pFinishCoolTimeEffect->Update();
    slot.pFinishCoolTimeEffect->Render();
  }
  if (slot.pInstanceLevel) {
    // Puts the level image in the item's lowest cell: no offset for a height of 1, two cells down
    // for a height of 3.
    slot.pInstanceLevel->SetPosition(screenX, screenY + static_cast<float>(kCellSize * slot.byyPlacedItemSize - kCellSize));
    slot.pInstanceLevel->Render();
  }
  // There are effects for heights of 1 to 3 only, and the test keeps the index within 0 to 2.
  // Items of any other height show no effect.
  if (slot.bActive && slot.byyPlacedItemSize >= 1 && slot.byyPlacedItemSize <= 3) {
    if (CAniImageBox* effect = m_apSlotActiveEffect[slot.byyPlacedItemSize - 1]) {
      effect->SetDiffuseColor(slot.sActiveColor);
      // The shared effects have no parent, so their position is given in screen coordinates.
      effect->SetPosition(static_cast<int64_t>(screenX), static_cast<int64_t>(screenY));
      effect->Render();
    }
  }
}

void CSlotWindow::__RenderSelectionFrames() {
  // In a grid the frame is stretched over the height of the item; in other slot windows it
  // surrounds the slot's own cell.
  const bool grid = IsType(CGridSlotWindow::Type());
  for (uint32_t number : m_dwSelectedSlotIndexList) {
    SSlot* slot = nullptr;
    if (!GetSlotPointer(number, &slot)) continue;
    const float l = Sum(m_rect.left, slot->ixPosition);
    const float t = Sum(m_rect.top, slot->iyPosition);
    const float w = static_cast<float>(slot->ixCellSize);
    // Multiplied in 64 bits, as a script may give any cell size, and by at least 1, so an item
    // height of 0 still gets a frame. In a grid, a cell 32 high with an item of height 3 gives 96.
    const float h = static_cast<float>(int64_t{slot->iyCellSize} *
                                       (grid ? std::max<int>(1, slot->byyPlacedItemSize) : 1));
    CScreen::SetDiffuseColor(1.0f, 0.85f, 0.35f, 1.0f);
    // The 1 taken off puts the right and bottom edges on the last pixel inside. A cell at 100 that
    // is 32 wide is framed from 100 to 131, and the second box from 101 to 130 makes the frame two
    // pixels thick.
    CScreen::RenderBox2d(l, t, l + w - 1.0f, t + h - 1.0f, 0.0f);
    CScreen::RenderBox2d(l + 1.0f, t + 1.0f, l + w - 2.0f, t + h - 2.0f, 0.0f);
  }
}

// Highlights the cell under the mouse, and only while an icon is carried. It tests the bare cell
// and not the item's size as __IsInSlot does, and stops at the first match, so at most one cell
// lights up.
void CSlotWindow::OnRenderPickingSlot() {
  CWindowManager* manager = Manager();
  if (!manager || !manager->IsAttaching()) return;
  int64_t x = 0, y = 0;
  GetMouseLocalPosition(&x, &y);
  for (const SSlot& slot : m_SlotList) {
    if (!IsInCell(slot.ixPosition, slot.iyPosition, slot.ixCellSize, slot.iyCellSize, x, y)) continue;
    const float left = Sum(m_rect.left, slot.ixPosition);
    const float top = Sum(m_rect.top, slot.iyPosition);
    RenderBar(left, top, left + static_cast<float>(slot.ixCellSize), top + static_cast<float>(slot.iyCellSize), 1, 1,
              1, 0.5f);
    return;
  }
}

// Fills one cell for each selected slot, whatever the size of its item, and skips numbers whose
// slot no longer exists.
void CSlotWindow::OnRenderSelectedSlot() {
  for (uint32_t number : m_dwSelectedSlotIndexList) {
    SSlot* slot = nullptr;
    if (!GetSlotPointer(number, &slot)) continue;
    const float left = Sum(m_rect.left, slot->ixPosition);
    const float top = Sum(m_rect.top, slot->iyPosition);
    RenderBar(left, top, left + static_cast<float>(slot->ixCellSize), top + static_cast<float>(slot->iyCellSize), 1,
              1, 1, 0.5f);
  }
}

}  // namespace UI
