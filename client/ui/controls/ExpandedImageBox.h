#pragma once

// An image box whose image can be scaled, turned about an origin, cropped or grown per side (the
// rendering rectangle), cut by the render box and blended in the extra modes of the expanded
// image instance. It ignores the clipping mask and calls its script's "OnUpdate". It can also
// show a picture sent as Base64 text (the server's captcha).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GraphicExpandedImageInstance.h"
#include "ImageBox.h"

namespace UI {

class CExpandedImageBox : public CImageBox {
 public:
  // The most bytes a Base64 picture may decode to; longer text is refused whole.
  static constexpr size_t kMaxBase64ImageBytes = 1 << 20;

  // The CRC-32 of "CExpandedImageBox".
  static DWORD Type();
  // Standard Base64 up to the end or the first "=", other characters skipped; the bytes are sized
  // from the text first and refused (false, out emptied) past kMaxBase64ImageBytes.
  static bool DecodeBase64(const char* text, std::vector<uint8_t>* out);

  explicit CExpandedImageBox(PyObject* handler);
  ~CExpandedImageBox() override;

  // The window's size becomes the scaled image's (its position stays).
  void SetScale(float x, float y);
  void SetOrigin(float x, float y);
  void SetRotation(float degrees);
  void SetRenderingMode(int mode);
  // False for no text, text that decodes to nothing or too much, bytes that are no picture, and a
  // JPEG whose Huffman tables do not fit.
  bool LoadImageFromBase64(const char* text);
  CGraphicExpandedImageInstance* GetExpandedInstance() const {
    return static_cast<CGraphicExpandedImageInstance*>(m_pImageInstance);
  }

  // Fractions handed to the image; the window's own rendering rectangle stays.
  void SetRenderingRect(float left, float top, float right, float bottom) override;
  int GetRenderingWidth() override;
  int GetRenderingHeight() override;

  void OnCreateInstance() override;
  void OnDestroyInstance() override;

 protected:
  void OnUpdate() override;
  void OnRender() override;
  void OnUpdateRenderBox() override;
  void OnSetRenderingRect() override;
  // Only its own kind: an expanded image box does not answer to the plain window's id.
  bool OnIsType(DWORD type) override { return type == Type(); }
};

}  // namespace UI
