#include "GraphicImageEx.h"

CGraphicImageEx::~CGraphicImageEx() = default;

// The picture was decoded before the first reference; there is no file to load it from.
void CGraphicImageEx::OnConstruct() {
  CReferenceObject::OnConstruct();
}

// No resource manager holds this image to clear it later: the last holder frees it.
void CGraphicImageEx::OnSelfDestruct() {
  Clear();
  CReferenceObject::OnSelfDestruct();
}
