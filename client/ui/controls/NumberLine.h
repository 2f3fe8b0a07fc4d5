#pragma once

// A number drawn with one image per character: "<path><digit>.sub" for the digits and named files
// for "%", "+", "/", ":", "?", "g", "m" and "p"; other characters and missing files are skipped.
// Aligned left, centred or right on its position. A slot window makes number lines for item
// counts with itself as parent but draws them itself, outside its children.

#include <string>
#include <vector>

#include "GraphicImageInstance.h"
#include "Window.h"

namespace UI {

class CNumberLine : public CWindow {
 public:
  enum EAlign { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

  explicit CNumberLine(PyObject* handler);
  // Without a handler, naming parent as its parent without entering the parent's children.
  explicit CNumberLine(CWindow* parent);
  ~CNumberLine() override;

  void SetPath(const char* path) { m_strPath = path ? path : ""; }
  const std::string& GetPath() const { return m_strPath; }
  // 0 left, 1 centre, 2 right; it hides the window's own alignment setter, which stays reachable
  // through CWindow.
  void SetHorizontalAlign(int align) { m_iHorizontalAlign = align; }
  // Loads the images of the text's characters; the same text again changes nothing.
  void SetNumber(const char* text);
  const std::string& GetNumber() const { return m_strNumber; }

  // The digit images in drawing order, and the sum of their widths.
  const std::vector<CGraphicImageInstance*>& GetImages() const { return m_ImageInstanceVector; }
  int GetWidthSummary() const { return m_dwWidthSummary; }

 protected:
  void OnRender() override;
  void OnChangePosition() override;

  void ClearNumber();

  std::string m_strPath = "d:/tolv work/ui/game/taskbar/";
  std::string m_strNumber;
  std::vector<CGraphicImageInstance*> m_ImageInstanceVector;
  int m_iHorizontalAlign = ALIGN_LEFT;
  int m_dwWidthSummary = 0;
};

}  // namespace UI
