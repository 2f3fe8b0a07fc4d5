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
};

// The alpha curve: entry i = 255 x (i / 255)^0.55, rounded. It lifts faint coverage before the
// reduction to 4 bits.
extern uint8_t nerimCurve[256];
extern bool nerimCurveReady;
void NerimFillCurve();

class CGraphicFontTexture : public CGraphicTexture {
  // Every text layout looks each of its glyphs up. Characters of the font's own code page below
  // kFlatCharacters (ASCII, Latin-1 and Latin Extended-A) have a slot each in a flat table; the
  // others go through a direct-mapped cache in front of the glyph map.
  static constexpr uint32_t kFlatCharacters = 0x180;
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
    if (codePage == m_flatCodePage && uint32_t(character) < kFlatCharacters) {
      if (SCharacterInfomation* info = m_flat[uint32_t(character)]) return info;
    }
    return FindCharacterInfomation(codePage, character);
  }
  // Uploads the DIB into the last page when it holds glyphs the page has not received; false
  // without a page or when the page cannot be locked.
  bool UpdateTexture();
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
  // The cached or mapped record, rendered first when there is none; fills its flat or cache slot.
  SCharacterInfomation* FindCharacterInfomation(WORD codePage, wchar_t character);
  HFONT GetFont(WORD codePage);
  bool AppendTexture();
  SCharacterInfomation* UpdateCharacterInfomation(TCharacterKey key);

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
