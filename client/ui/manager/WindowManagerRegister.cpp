// The register operations of the window kinds the scripts build with, each a new hidden window of
// that kind at (0, 0), 0 x 0, topmost in the named layer.
#include "AniImageBox.h"
#include "Bar.h"
#include "Bar3D.h"
#include "Box.h"
#include "Button.h"
#include "DragButton.h"
#include "ExpandedImageBox.h"
#include "GridSlotWindow.h"
#include "ImageBox.h"
#include "Line.h"
#include "MarkBox.h"
#include "NumberLine.h"
#include "RadioButton.h"
#include "SlotWindow.h"
#include "TextLine.h"
#include "ToggleButton.h"
#include "UiRenderTarget.h"
#include "WindowManager.h"

namespace UI {

// RegisterAs is a template that makes the window, so the class in its angle brackets has to be
// fully defined here: a new kind needs its header included above as well as a method. The
// signature is tied down too. The script module passes a pointer to each of these methods as a
// template argument of RegisterKind, so the return type and both parameters must match what is
// spelled there.
CSlotWindow* CWindowManager::RegisterSlotWindow(PyObject* handler, const char* layerName) {
  return RegisterAs<CSlotWindow>(handler, layerName);
}

// The script module files this window under WINDOW_HANDLE_GRID_SLOT, the one kind its ArrangeSlot
// call accepts. A grid made through RegisterSlotWindow instead would be refused there and keep no
// cells.
CGridSlotWindow* CWindowManager::RegisterGridSlotWindow(PyObject* handler, const char* layerName) {
  return RegisterAs<CGridSlotWindow>(handler, layerName);
}

CTextLine* CWindowManager::RegisterTextLine(PyObject* handler, const char* layerName) {
  return RegisterAs<CTextLine>(handler, layerName);
}

CImageBox* CWindowManager::RegisterImageBox(PyObject* handler, const char* layerName) {
  return RegisterAs<CImageBox>(handler, layerName);
}

CMarkBox* CWindowManager::RegisterMarkBox(PyObject* handler, const char* layerName) {
  return RegisterAs<CMarkBox>(handler, layerName);
}

// SetScale, SetOrigin and SetRotation in the script module look for the kind that is registered
// with this method.
CExpandedImageBox* CWindowManager::RegisterExpandedImageBox(PyObject* handler, const char* layerName) {
  return RegisterAs<CExpandedImageBox>(handler, layerName);
}

CAniImageBox* CWindowManager::RegisterAniImageBox(PyObject* handler, const char* layerName) {
  return RegisterAs<CAniImageBox>(handler, layerName);
}

CButton* CWindowManager::RegisterButton(PyObject* handler, const char* layerName) {
  return RegisterAs<CButton>(handler, layerName);
}

CRadioButton* CWindowManager::RegisterRadioButton(PyObject* handler, const char* layerName) {
  return RegisterAs<CRadioButton>(handler, layerName);
}

CToggleButton* CWindowManager::RegisterToggleButton(PyObject* handler, const char* layerName) {
  return RegisterAs<CToggleButton>(handler, layerName);
}

CDragButton* CWindowManager::RegisterDragButton(PyObject* handler, const char* layerName) {
  return RegisterAs<CDragButton>(handler, layerName);
}

CBox* CWindowManager::RegisterBox(PyObject* handler, const char* layerName) {
  return RegisterAs<CBox>(handler, layerName);
}

CBar* CWindowManager::RegisterBar(PyObject* handler, const char* layerName) {
  return RegisterAs<CBar>(handler, layerName);
}

CLine* CWindowManager::RegisterLine(PyObject* handler, const char* layerName) {
  return RegisterAs<CLine>(handler, layerName);
}

// The script call SetColor recognises this class by its type and then reads three colours instead
// of one.
CBar3D* CWindowManager::RegisterBar3D(PyObject* handler, const char* layerName) {
  return RegisterAs<CBar3D>(handler, layerName);
}

CNumberLine* CWindowManager::RegisterNumberLine(PyObject* handler, const char* layerName) {
  return RegisterAs<CNumberLine>(handler, layerName);
}

// When the layer name is unknown the result is null, here as in the other methods, and the script
// receives handle 0.
CUiRenderTarget* CWindowManager::RegisterRenderTarget(PyObject* handler, const char* layerName) {
  return RegisterAs<CUiRenderTarget>(handler, layerName);
}

}  // namespace UI
