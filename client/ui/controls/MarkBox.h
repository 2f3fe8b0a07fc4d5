#pragma once

// A window showing one mark of a mark sheet (guild marks) through a pooled mark instance. It never
// calls its script's "OnUpdate".

#include "GraphicMarkInstance.h"
#include "Window.h"

namespace UI {

class CMarkBox : public CWindow {
 public:
  explicit CMarkBox(PyObject* handler);
  ~CMarkBox() override;

  // Takes the sheet of that file and the size of one mark (0 x 0 when the sheet does not load).
  bool LoadImageA(const char* path);
  // The mark's scale. It hides the window's own scale setter (same signature), which stays
  // reachable through CWindow.
  void SetScale(float scale);
  void SetIndex(uint32_t index);
  void SetDiffuseColor(float r, float g, float b, float a);
  CGraphicMarkInstance* GetMarkInstance() const { return m_pMarkInstance; }

  // ---- added after the base slots
  virtual void OnCreateInstance();
  virtual void OnDestroyInstance();

 protected:
  void OnUpdate() override {}
  void OnRender() override;
  void OnChangePosition() override;

  CGraphicMarkInstance* m_pMarkInstance = nullptr;
};

}  // namespace UI
