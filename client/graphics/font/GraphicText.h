#pragma once

// The font resource: made by the resource manager for a ".fnt" path that names no file but the
// font itself, face ":" size ["i"] ".fnt" (e.g. "arial:12.fnt", "arial:12i.fnt" for italic; a
// name without ':' is a face of size 12). It owns the font's glyph atlas, shared by every text
// drawn with it. Fonts load on the game thread.

#include "GraphicFontTexture.h"
#include "Ref.h"
#include "Resource.h"

class CGraphicText : public CResource {
 public:
  typedef CRef<CGraphicText> TRef;

  static int Type();

  explicit CGraphicText(const char* fileName);
  ~CGraphicText() override;

  bool CreateDeviceObjects() override;
  void DestroyDeviceObjects() override;

  CGraphicFontTexture* GetFontTexturePointer() { return &m_fontTexture; }

  // The face (at most 31 characters), size and italic flag a resource name describes.
  static void ParseName(const char* name, char (&face)[32], int* size, bool* italic);

 protected:
  // The file bytes are not used: a font name is never a file.
  bool OnLoad(int size, const void* data) override;
  void OnClear() override;
  bool OnIsEmpty() const override;
  bool OnIsType(int type) override;

  CGraphicFontTexture m_fontTexture;
};
