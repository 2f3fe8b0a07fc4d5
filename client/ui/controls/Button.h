#pragma once

// The clickable picture: four images (up, over, down, disabled) of which one is current, a
// press-and-release that tells the script "DownEvent" and then "CallEvent", hover calls
// ("OnMouseOverIn", "ShowToolTip", ...), and an optional blink while the mouse is away. A press
// does not capture the button: leaving it cancels the press, and the release then calls nothing.
// Every left-button operation it handles answers taken. It never calls its script's "OnUpdate";
// it calls "OnRender" after drawing.

#include <string>

#include "GraphicExpandedImageInstance.h"
#include "Window.h"

namespace UI {

class CButton : public CWindow {
 public:
  explicit CButton(PyObject* handler);
  ~CButton() override;

  // Each binds its image; false when the path gives no image or an empty one. The window takes
  // the image's size; the up visual also becomes current.
  bool SetUpVisual(const char* path);
  bool SetOverVisual(const char* path);
  bool SetDownVisual(const char* path);
  bool SetDisableVisual(const char* path);
  // The bound image's file name, empty when none is bound.
  const char* GetUpVisualFileName() const { return __FileNameOf(m_upVisual); }
  const char* GetOverVisualFileName() const { return __FileNameOf(m_overVisual); }
  const char* GetDownVisualFileName() const { return __FileNameOf(m_downVisual); }
  const char* GetDisableVisualFileName() const { return __FileNameOf(m_disableVisual); }
  // Makes one of the four visuals current and places it on the window.
  void SetCurrentVisual(CGraphicExpandedImageInstance* visual);
  CGraphicExpandedImageInstance* GetCurrentVisual() const { return m_pcurVisual; }
  CGraphicExpandedImageInstance* GetUpVisual() { return &m_upVisual; }
  CGraphicExpandedImageInstance* GetOverVisual() { return &m_overVisual; }
  CGraphicExpandedImageInstance* GetDownVisual() { return &m_downVisual; }
  CGraphicExpandedImageInstance* GetDisableVisual() { return &m_disableVisual; }

  void Enable();
  // A disabled button ignores the mouse; it shows the disabled image when it has one.
  void Disable();
  // Up and not pressed.
  void SetUp();
  // Pressed and down.
  void Down();
  // Blinks (half a second off, half on) while the mouse is away; it stays set.
  void Flash() { m_isFlash = TRUE; }
  bool IsEnable() const { return m_bEnable != 0; }
  bool IsPressed() const { return m_isPressed != 0; }
  // The enabled flag itself, like IsEnable, not its negation: the interface scripts were written
  // against this answer (a script that asks a cover button whether it is disabled gets 1 while it
  // is enabled and reads it that way), so it is kept.
  bool IsDisable() const { return m_bEnable != 0; }
  bool IsFlash() const { return m_isFlash != 0; }

  void SetRenderingRect(float left, float top, float right, float bottom) override;

 protected:
  void OnRender() override;
  void OnUpdateRenderBox() override;
  void OnUpdate() override;
  void OnChangePosition() override;
  void OnMouseOverIn() override;
  void OnMouseOverOut() override;
  bool OnMouseLeftButtonDown() override;
  bool OnMouseLeftButtonUp() override;
  bool OnMouseLeftButtonDoubleClick() override;
  void OnSetRenderingRect() override;

  // The handler's method, without arguments; nothing without a handler.
  void __CallScript(const char* name);
  // Hovering of the buttons that stay down: the picture follows the mouse only while up.
  void __OverInKeepingPress();
  void __OverOutKeepingPress();
  bool __SetVisual(CGraphicExpandedImageInstance* visual, const char* path);
  static const char* __FileNameOf(const CGraphicExpandedImageInstance& visual);

  BOOL m_bEnable = TRUE;
  BOOL m_isPressed = FALSE;
  BOOL m_isFlash = FALSE;
  CGraphicExpandedImageInstance* m_pcurVisual = nullptr;
  CGraphicExpandedImageInstance m_upVisual;
  CGraphicExpandedImageInstance m_overVisual;
  CGraphicExpandedImageInstance m_downVisual;
  CGraphicExpandedImageInstance m_disableVisual;
};

}  // namespace UI
