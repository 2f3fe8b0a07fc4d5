#pragma once

// A rectangle of another image, read from a small ".sub" text file: "title subimage", "version",
// "image" (the parent's path) and "left", "top", "right", "bottom" in the parent texture's pixels.
// It shares the parent's device texture and keeps the parent loaded while it lives.

#include "GraphicImage.h"

class CGraphicSubImage : public CGraphicImage {
 public:
  typedef CRef<CGraphicSubImage> TRef;

  static int Type();

  // The folder that parent paths of files not of version "2.0" are relative to.
  static char m_SearchPath[256];

  explicit CGraphicSubImage(const char* fileName);
  ~CGraphicSubImage() override;

  // Shares the parent's current texture; does nothing without a parent. Always true.
  bool CreateDeviceObjects() override;

  CGraphicImage* GetParentImage() const { return m_roImage.GetPointer(); }

 protected:
  bool OnLoad(int size, const void* data) override;
  void OnClear() override;
  bool OnIsEmpty() const override;
  bool OnIsType(int type) override;

 private:
  void SetImagePointer(CGraphicImage* image);

  CGraphicImage::TRef m_roImage;
  // Set while this file loads, so that a parent chain leading back here is refused.
  bool m_bLoading = false;
};
