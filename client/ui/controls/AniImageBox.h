#pragma once

// A looping sequence of images: the frame advances once every `delay` updates and every wrap to
// the first frame calls OnEndFrame (the script's "OnEndFrame"). Boxes built together start on a
// random frame so that they do not run in step. The script's "OnUpdate" is not called.

#include <cstdint>
#include <vector>

#include "GraphicExpandedImageInstance.h"
#include "Window.h"

namespace UI {

class CAniImageBox : public CWindow {
 public:
  // The CRC-32 of "CAniImageBox".
  static DWORD Type();

  explicit CAniImageBox(PyObject* handler);
  ~CAniImageBox() override;

  // Appends the frame of an image; a missing, non-image or empty one appends nothing.
  void AppendImage(const char* path);
  // The low 8 bits are the number of updates per frame.
  void SetDelay(int delay) { m_byDelay = static_cast<uint8_t>(delay); }
  void ResetFrame() { m_bycurIndex = 0; }
  void SetDiffuseColor(const D3DXCOLOR& color);
  void SetRenderingMode(int mode);
  void SetRenderingRect(float left, float top, float right, float bottom) override;

  size_t GetFrameCount() const { return m_ImageVector.size(); }
  uint8_t GetCurrentFrame() const { return m_bycurIndex; }
  uint8_t GetDelay() const { return m_byDelay; }
  const std::vector<CGraphicExpandedImageInstance*>& GetFrames() const { return m_ImageVector; }

  // ---- added after the base slots
  virtual void OnEndFrame();

 protected:
  void OnUpdate() override;
  void OnRender() override;
  void OnChangePosition() override;
  // Only its own kind: an animated image box does not answer to the plain window's id.
  bool OnIsType(DWORD type) override { return type == Type(); }

  uint8_t m_bycurDelay = 0;
  uint8_t m_byDelay = 4;
  uint8_t m_bycurIndex = 0;
  std::vector<CGraphicExpandedImageInstance*> m_ImageVector;
};

}  // namespace UI
