#pragma once

// An image resource made outside the resource manager from bytes in memory (a picture the server
// sends as text). Unlike a managed image it has no file to read: the first reference keeps the
// decoded picture, and the last reference frees it.

#include "GraphicImage.h"

class CGraphicImageEx : public CGraphicImage {
 public:
  CGraphicImageEx(const char* fileName, DWORD filter) : CGraphicImage(fileName, filter) {}
  ~CGraphicImageEx() override;

  // Decodes the picture; false when the bytes are not a picture the texture loader reads.
  bool LoadFromMemory(int size, const void* data) { return OnLoad(size, data); }

 protected:
  void OnConstruct() override;
  void OnSelfDestruct() override;
};
