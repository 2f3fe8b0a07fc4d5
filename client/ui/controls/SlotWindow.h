#pragma once

// The window behind item and skill slots: a list of cells, each addressed by its slot number, that
// show an item icon with a count, a level mark, a cool-time shade with a finish animation, state
// overlays, an activation glow, and optional cover button, slot button and requirement sign.
// Mouse input on the cells becomes script calls by slot number ("OnSelectItemSlot", "OnUseSlot",
// "OnOverInItem", ...), and the window takes part in the drag and drop of the icon the window
// manager carries. A cell is 32 pixels: an item w x h cells big covers 32w x 32h for picking,
// counts and level marks. It never calls its script's "OnUpdate" or "OnRender".
//
// The cover button, slot button and requirement sign are children of the window; the count, the
// finish animation and the activation glows are drawn by the window itself. The window owns all
// of them: the child windows it drops are destroyed through the window manager at once but freed
// only at its next update (a handler of one of them may be running when a script drops it).

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

#include "AniImageBox.h"
#include "Button.h"
#include "GraphicImageInstance.h"
#include "ImageBox.h"
#include "NumberLine.h"
#include "Window.h"

namespace UI {

class CSlotWindow : public CWindow {
 public:
  enum ESlotState : uint32_t {
    SLOT_STATE_LOCK = 1,
    SLOT_STATE_DISABLE = 4,
    SLOT_STATE_ALWAYS_RENDER_COVER = 8,
    SLOT_STATE_CANT_MOUSE_EVENT = 16,
    SLOT_STATE_UNUSABLE_ON_TOP_WND = 32,
  };
  enum ESlotStyle : uint32_t { SLOT_STYLE_NONE = 0, SLOT_STYLE_PICK_UP = 1, SLOT_STYLE_SELECT = 2 };
  static constexpr int kCellSize = 32;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFF;

  // A button over one slot, without a script object: it reports to its slot window.
  class CSlotButton : public CButton {
   public:
    enum EKind { KIND_SLOT = 0, KIND_COVER = 1 };
    CSlotButton(int kind, uint32_t slotNumber, CSlotWindow* owner);

    int GetKind() const { return m_iKind; }
    uint32_t GetSlotNumber() const { return m_dwSlotNumber; }

   protected:
    void OnMouseOverIn() override;
    void OnMouseOverOut() override;
    bool OnMouseLeftButtonDown() override;
    bool OnMouseLeftButtonUp() override;

    int m_iKind;
    uint32_t m_dwSlotNumber;
    CSlotWindow* m_pOwner;
  };

  // The cover over a slot, drawn only by its slot window; each mouse button either acts as a
  // button press or goes on to the slot window.
  class CCoverButton : public CSlotButton {
   public:
    CCoverButton(uint32_t slotNumber, CSlotWindow* owner);

    void SetLeftButtonEnable(BOOL enable) { m_bLeftButtonEnable = enable; }
    void SetRightButtonEnable(BOOL enable) { m_bRightButtonEnable = enable; }
    // The button drawing, which the slot window runs for its covers.
    void RenderButton() { CButton::OnRender(); }

   protected:
    void OnRender() override {}
    bool OnMouseLeftButtonDown() override;
    bool OnMouseLeftButtonUp() override;
    bool OnMouseRightButtonDown() override;
    bool OnMouseRightButtonUp() override;

    BOOL m_bLeftButtonEnable = TRUE;
    BOOL m_bRightButtonEnable = TRUE;
  };

  // The animation played once over a slot whose cool time ended; at its wrap it asks its slot
  // window to remove it.
  class CCoolTimeFinishEffect : public CAniImageBox {
   public:
    CCoolTimeFinishEffect(CSlotWindow* owner, uint32_t slotNumber);
    uint32_t GetSlotNumber() const { return m_dwSlotNumber; }

   protected:
    void OnEndFrame() override;

    uint32_t m_dwSlotNumber;
  };

  struct SSlot {
    uint32_t dwState = 0;
    uint32_t dwSlotNumber = 0;
    uint32_t dwCenterSlotNumber = 0;
    uint32_t dwItemIndex = 0;
    BOOL isItem = FALSE;
    float fCoolTime = 0.0f;
    float fStartCoolTime = 0.0f;
    BOOL bActive = FALSE;
    D3DXCOLOR sActiveColor{1.0f, 1.0f, 1.0f, 1.0f};
    int ixPosition = 0;
    int iyPosition = 0;
    int ixCellSize = 0;
    int iyCellSize = 0;
    uint8_t byxPlacedItemSize = 1;
    uint8_t byyPlacedItemSize = 1;
    CGraphicImageInstance* pInstance = nullptr;
    CGraphicImageInstance* pInstanceLevel = nullptr;
    CNumberLine* pNumberLine = nullptr;
    bool bRenderBaseSlotImage = true;
    CCoverButton* pCoverButton = nullptr;
    CSlotButton* pSlotButton = nullptr;
    CImageBox* pSignImage = nullptr;
    CCoolTimeFinishEffect* pFinishCoolTimeEffect = nullptr;
  };

  // The CRC-32 of "CSlotWindow".
  static DWORD Type();

  explicit CSlotWindow(PyObject* handler);
  ~CSlotWindow() override;

  // Removes every slot with its accessories and resets the window's settings (the selection and
  // the pending effect removals stay). A grid also forgets its cells.
  virtual void Destroy();

  // ---- settings
  void SetSlotType(uint32_t type) { m_dwSlotType = type; }
  void SetSlotStyle(uint32_t style) { m_dwSlotStyle = style; }
  void SetUseMode(int mode) { m_isUseMode = mode; }
  void SetUsableItem(int flag) { m_isUsableItem = flag; }
  uint32_t GetSlotType() const { return m_dwSlotType; }
  uint32_t GetSlotStyle() const { return m_dwSlotStyle; }
  int GetUseMode() const { return m_isUseMode; }
  int GetUsableItem() const { return m_isUsableItem; }
  uint32_t GetToolTipSlot() const { return m_dwToolTipSlotNumber; }

  // ---- building and clearing. Per-slot operations act on the first slot with the number and do
  // nothing when there is none.
  void AppendSlot(uint32_t number, int x, int y, int width, int height);
  void ClearSlot(uint32_t number);
  void ClearAllSlot() { Destroy(); }
  bool HasSlot(uint32_t number);
  bool GetSlotPointer(uint32_t number, SSlot** slot);
  size_t GetSlotCount() const { return m_SlotList.size(); }
  const std::list<SSlot>& GetSlots() const { return m_SlotList; }

  // ---- contents
  // The same item again keeps the icon's colour and size (only a new image is taken); another one
  // clears the slot first.
  void SetSlot(uint32_t number, uint32_t itemIndex, uint8_t itemWidth, uint8_t itemHeight, CGraphicImage* image,
               const D3DXCOLOR& color);
  void SetSlotLevelImage(uint32_t number, CGraphicImage* image);
  // 0 removes the count.
  void SetSlotCount(uint32_t number, int count);
  // 0 "%d", 1 "m%d", 2 "g%d", 3 "p", others nothing.
  void SetSlotCountNew(uint32_t number, int type, int count);
  void SetSlotCoolTime(uint32_t number, float coolTime, float elapsed);
  // The cool time, 0 without the slot; *elapsed the seconds since it started.
  float GetSlotCoolTime(uint32_t number, float* elapsed);
  void ActivateSlot(uint32_t number, const D3DXCOLOR& color);
  void DeactivateSlot(uint32_t number);
  bool IsActivatedSlot(uint32_t number);
  void LockSlot(uint32_t number) { __SetState(number, SLOT_STATE_LOCK, true); }
  // Clears the lock bit (a slot that was not locked stays unlocked).
  void UnlockSlot(uint32_t number) { __SetState(number, SLOT_STATE_LOCK, false); }
  void DisableSlot(uint32_t number) { __SetState(number, SLOT_STATE_DISABLE, true); }
  void EnableSlot(uint32_t number) { __SetState(number, SLOT_STATE_DISABLE, false); }
  void SetCantMouseEventSlot(uint32_t number) { __SetState(number, SLOT_STATE_CANT_MOUSE_EVENT, true); }
  void SetCanMouseEventSlot(uint32_t number) { __SetState(number, SLOT_STATE_CANT_MOUSE_EVENT, false); }
  void SetUnusableSlotOnTopWnd(uint32_t number) { __SetState(number, SLOT_STATE_UNUSABLE_ON_TOP_WND, true); }
  void SetUsableSlotOnTopWnd(uint32_t number) { __SetState(number, SLOT_STATE_UNUSABLE_ON_TOP_WND, false); }
  void SetAlwaysRenderCoverButton(uint32_t number, bool flag) {
    __SetState(number, SLOT_STATE_ALWAYS_RENDER_COVER, flag);
  }
  void SetSlotBaseImage(const char* path, float r, float g, float b, float a);
  CGraphicImageInstance* GetSlotBaseImage() const { return m_pBaseImageInstance; }
  void ShowSlotBaseImage(uint32_t number);
  void HideSlotBaseImage(uint32_t number);

  // ---- accessory windows
  bool SetCoverButton(uint32_t number, const char* up, const char* over, const char* down, const char* disable,
                      bool leftAsButton, bool rightAsButton);
  void EnableCoverButton(uint32_t number);
  void DisableCoverButton(uint32_t number);
  // The cover button's IsDisable (its enabled flag), false without one.
  bool IsDisableCoverButton(uint32_t number);
  void AppendSlotButton(const char* up, const char* over, const char* down);
  void ShowSlotButton(uint32_t number);
  void HideAllSlotButton();
  void AppendRequirementSignImage(const char* path);
  void ShowRequirementSign(uint32_t number);
  void HideRequirementSign(uint32_t number);

  // ---- selection
  // Toggles the number in the selection; only a slot with an item is added.
  void SelectSlot(uint32_t number);
  void ClearSelected() { m_dwSelectedSlotIndexList.clear(); }
  size_t GetSelectedSlotCount() const { return m_dwSelectedSlotIndexList.size(); }
  // kNoSlot past the end.
  uint32_t GetSelectedSlotNumber(size_t position) const;
  bool isSelectedSlot(uint32_t number) const;
  // Recomputes what depends on the contents, then announces the item under the mouse again.
  void RefreshSlot();

  // ---- added after the base slots
  virtual void OnRenderPickingSlot();
  virtual void OnRenderSelectedSlot();
  // The slot under the mouse.
  virtual bool GetPickedSlotPointer(SSlot** slot);
  virtual void OnRefreshSlot() {}

 protected:
  void OnRender() override;
  void OnUpdate() override;
  void OnMouseOverOut() override;
  void OnMouseOver() override;
  bool OnMouseLeftButtonDown() override;
  bool OnMouseLeftButtonUp() override;
  bool OnMouseLeftButtonDoubleClick() override;
  bool OnMouseRightButtonDown() override;
  bool OnIsType(DWORD type) override;

  // The script calls, by slot number.
  void __CallSlotScript(const char* name, uint32_t number);
  void __SetToolTipSlot(uint32_t number);
  void __ClearToolTipSlot();
  // A press's decision for the slot under the mouse (also a drop from another slot window).
  void __SelectSlot(SSlot* slot, bool lockedCountsAsEmpty);
  void __SetState(uint32_t number, uint32_t bit, bool set);
  void __ClearSlot(SSlot* slot);
  void __CreateSlotWindowEffects();
  void __DestroySlotWindowEffects();
  void __CreateFinishCoolTimeEffect(SSlot* slot);
  void __DeleteFinishCoolTimeEffect(SSlot* slot);
  // Adopts a new accessory window as a child.
  void __AttachChild(CWindow* child);
  // Destroys an accessory window through the window manager; freed at the next update.
  void __RetireWindow(CWindow* window);
  void __FreeRetiredWindows();
  // The area of a slot for picking: its cell, grown to its item's size.
  static bool __IsInSlot(const SSlot& slot, int64_t x, int64_t y);
  // The point lies in the cell, edges included; computed in 64 bits, so any cell a script gave
  // (32-bit position and size) is measured without overflow.
  static bool IsInCell(int64_t left, int64_t top, int64_t width, int64_t height, int64_t x, int64_t y) {
    return left <= x && x <= left + width && top <= y && y <= top + height;
  }
  void __RenderSlot(SSlot& slot, float now);
  void __RenderSelectionFrames();
  static float __Now();

  uint32_t m_dwSlotType = 0;
  uint32_t m_dwSlotStyle = SLOT_STYLE_PICK_UP;
  std::vector<uint32_t> m_dwSelectedSlotIndexList;
  std::list<SSlot> m_SlotList;
  uint32_t m_dwToolTipSlotNumber = kNoSlot;
  int m_isUseMode = 0;
  int m_isUsableItem = 0;
  CGraphicImageInstance* m_pBaseImageInstance = nullptr;
  // For items 1, 2 and 3 cells tall.
  CAniImageBox* m_apSlotActiveEffect[3] = {nullptr, nullptr, nullptr};
  std::deque<uint32_t> m_ReserveDestroyEffectDeque;
  std::vector<CWindow*> m_RetiredWindows;
};

}  // namespace UI
