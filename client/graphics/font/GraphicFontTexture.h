#pragma once

// The glyph atlas of one font (face, size, italic). Each (code page, character) is rasterised once,
// on first use, through the emulated GDI at twice the font size into a 32-bit DIB, its coverage
// turned into white with a 4-bit alpha, and the DIB uploaded into A4R4G4B4 pages as large as the
// device allows (256, 512 or 1024 pixels a side). Every code page has a GDI font of its own
// character set. Measures are halved when stored, so the screen shows a double-resolution atlas.
//
// Glyph records and pages live until Destroy; nothing is rebuilt after a device loss. Failures
// are reported by results only. Game thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "GraphicDib.h"
#include "GraphicImageTexture.h"
#include "GraphicTexture.h"

// The screen measures of one glyph and its cell on its page.
struct SCharacterInfomation {
  int16_t index;  // the page
  int16_t width;  // the cell, in screen pixels
  int16_t height;
  float left;  // texture coordinates of the cell
  float top;
  float right;
  float bottom;
  float advance;  // screen pixels
  // Made with the fields above, so drawing reads floats ready to use: the cell as (0, 0, width,
  // height) and the advance truncated to whole pixels, the step of the pen.
  float cell[4];
  float step;
  int32_t pixels;  // the step as a whole number
  // The glyph's quad as text drawing sends it, with its top-left corner at (0, 0) and colour 0:
  // two triangles (top-left, bottom-left, top-right, top-right, bottom-left, bottom-right) of six
  // vertices x, y, z, colour, u, v. Drawing adds the corner to the positions and puts the colour in,
  // 16, 32 or 64 bytes at a time, which is why the quad is aligned and its 144 bytes repeat their
  // lane pattern every 48.
  alignas(16) float quad[36];
  // The pen's step as the 32-byte way of drawing adds it to the pen it keeps, (x y 0 0, 0 0 x y):
  // (step 0 0 0, 0 0 step 0).
  float stepLanes[8];
  // Made with the fields above for laying texts out, which adds the steps up and takes the largest
  // cell: the step as a 64-bit number, then the cell's width and height, INT16_MAX when the advance
  // has its sign bit set (negative, or -0) and the page negated otherwise, and the page. One
  // maximum a glyph over these 16 bytes gives the widest cell, the tallest, whether any advance goes
  // back and else the lowest page, and the highest page.
  alignas(16) int64_t span;
  int16_t measure[4];
};

// The alpha curve: entry i = 255 x (i / 255)^0.55, rounded. It lifts faint coverage before the
// reduction to 4 bits.
extern uint8_t nerimCurve[256];
extern bool nerimCurveReady;
void NerimFillCurve();

class CGraphicFontTexture : public CGraphicTexture {
  // Laying a text out looks every glyph up. Characters of the font's own code page below
  // kFlatCharacters (ASCII, Latin-1 and Latin Extended-A) have a slot each in a flat table; the
  // others go through a direct-mapped cache in front of the glyph map.
  static constexpr uint32_t kFlatCharacters = 0x180;
  // Except the bar, which starts text tags: it is looked up in the map every time, so a loop over
  // plain characters stops at a bar by the missing record instead of testing for it.
  static constexpr uint32_t kUnlistedCharacter = L'|';
  struct SCacheSlot {
    uint64_t key = ~uint64_t(0);
    SCharacterInfomation* info = nullptr;
  };
  static constexpr size_t kCacheSlots = 1024;

 public:
  typedef std::pair<uint16_t, uint32_t> TCharacterKey;  // code page, character
  typedef std::map<TCharacterKey, SCharacterInfomation> TCharacterInfomationMap;
  typedef std::map<uint16_t, HFONT> TFontMap;

  CGraphicFontTexture();
  ~CGraphicFontTexture() override;

  // True while no GDI font has been made.
  bool IsEmpty() const override;

  // The DIB and the first page; false when either cannot be made.
  bool Create(const char* faceName, int fontSize, bool italic);
  void Destroy();

  bool CreateDeviceObjects() { return true; }
  void DestroyDeviceObjects() {}

  // The glyph's record, rendered on first use; null without a page or DIB pixels, or when the
  // glyph cannot be rendered. Valid until Destroy.
  SCharacterInfomation* GetCharacterInfomation(WORD codePage, wchar_t character) {
    if (SCharacterInfomation* info = PeekCharacterInfomation(codePage, character)) return info;
    return FindCharacterInfomation(codePage, character);
  }
  // The glyph's record when a lookup has found it before and it is at hand without a search;
  // null otherwise, and always for the bar ('|') of the font's own code page. Calls nothing, so
  // loops over many characters keep their state in registers.
  SCharacterInfomation* PeekCharacterInfomation(WORD codePage, wchar_t character) const {
    return PeekCharacterInfomation(codePage, character, IsOwnCodePage(codePage));
  }
  // The same for a loop that asked IsOwnCodePage once.
  SCharacterInfomation* PeekCharacterInfomation(WORD codePage, wchar_t character, bool ownCodePage) const {
    if (ownCodePage && uint32_t(character) < kFlatCharacters) return m_flat[uint32_t(character)];
    const SCacheSlot& slot = m_cache[CacheSlot(codePage, character)];
    return slot.key == CacheKey(codePage, character) ? slot.info : nullptr;
  }
  // True for the default code page the font was made under, whose common characters are looked up
  // the quickest.
  bool IsOwnCodePage(WORD codePage) const { return codePage == m_flatCodePage; }
  // Uploads the DIB into the last page when it holds glyphs the page has not received; false
  // without a page or when the page cannot be locked. Every text layout asks: the test of the
  // common case, nothing new, is inline.
  bool UpdateTexture() {
    if (m_pFontTextureVector.empty()) return false;
    return !m_isDirty || UploadDirty();
  }
  // IsEmpty without the virtual call.
  bool HasFont() const { return m_hFont != nullptr; }
  // The page that binding this texture to a stage binds from now on; an index out of range
  // changes nothing.
  void SelectTexture(DWORD pageIndex);

  size_t GetPageCount() const { return m_pFontTextureVector.size(); }
  CGraphicImageTexture* GetPage(size_t index) const {
    return index < m_pFontTextureVector.size() ? m_pFontTextureVector[index].get() : nullptr;
  }
  const CGraphicDib& GetDib() const { return m_dib; }
  int GetFontSize() const { return m_fontSize; }
  bool IsItalic() const { return m_bItalic; }
  const char* GetFaceName() const { return m_fontName; }

 protected:
  static size_t CacheSlot(WORD codePage, wchar_t character) {
    return (uint32_t(character) ^ uint32_t(codePage) * 7u) & (kCacheSlots - 1);
  }
  static uint64_t CacheKey(WORD codePage, wchar_t character) {
    return uint64_t(codePage) << 32 | uint32_t(character);
  }
  // The glyph map's record, rendered first when there is none; fills its flat or cache slot.
  SCharacterInfomation* FindCharacterInfomation(WORD codePage, wchar_t character);
  HFONT GetFont(WORD codePage);
  bool AppendTexture();
  SCharacterInfomation* UpdateCharacterInfomation(TCharacterKey key);
  bool UploadDirty();

  WORD m_flatCodePage = 0;  // the default code page when the font was made
  // Both filled only with records, which never move.
  std::array<SCharacterInfomation*, kFlatCharacters> m_flat{};
  std::vector<SCacheSlot> m_cache;

  CGraphicDib m_dib;
  HGDIOBJ m_hFontOld = nullptr;  // selected before Create, selected back by Destroy
  HFONT m_hFont = nullptr;       // the default code page's font
  std::vector<std::unique_ptr<CGraphicImageTexture>> m_pFontTextureVector;
  TCharacterInfomationMap m_charInfoMap;
  TFontMap m_fontMap;
  int m_x = 0;
  int m_y = 0;
  int m_step = 0;  // the tallest cell of the current row, plus 2
  bool m_isDirty = false;
  char m_fontName[32] = {};
  int m_fontSize = 0;
  bool m_bItalic = false;
};
