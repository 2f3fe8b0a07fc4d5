#include "GraphicFontTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FontCharset.h"
#include "Util.h"

uint8_t nerimCurve[256];
bool nerimCurveReady = false;

void NerimFillCurve() {
  if (nerimCurveReady) return;
  for (int i = 0; i < 256; ++i) nerimCurve[i] = uint8_t(255.0 * std::pow(i / 255.0, 0.55) + 0.5);
  nerimCurveReady = true;
}

namespace {

constexpr int kMaxAtlasSide = 1024;
constexpr float kMaxAdvance = 1.0e6f;  // screen pixels, either way

// The DIB and page side for the device's largest texture side.
int AtlasSide(unsigned maxTextureSide) {
  if (maxTextureSide > 1024) return kMaxAtlasSide;
  if (maxTextureSide > 512) return 512;
  return 256;
}

// A GDI measure as a whole number that stays far from the int range's ends.
double Bounded(double value) {
  return std::clamp(value, -1.0e6, 1.0e6);
}

// Coverage 0..255 to a white A4R4G4B4 texel through the alpha curve.
uint32_t CoverageTexel(uint32_t coverage) {
  const uint32_t a = nerimCurve[coverage & 0xFF];
  if (a == 0) return 0;
  return ((15 * a + 127) / 255) << 12 | 0x0FFF;
}

}  // namespace

CGraphicFontTexture::CGraphicFontTexture() : m_cache(kCacheSlots) {
  NerimFillCurve();
}

CGraphicFontTexture::~CGraphicFontTexture() {
  Destroy();
}

bool CGraphicFontTexture::IsEmpty() const {
  return m_hFont == nullptr;
}

bool CGraphicFontTexture::Create(const char* faceName, int fontSize, bool italic) {
  Destroy();

  std::strncpy(m_fontName, faceName ? faceName : "", sizeof m_fontName - 1);
  m_fontName[sizeof m_fontName - 1] = '\0';
  m_fontSize = fontSize;
  m_bItalic = italic;
  m_x = 0;
  m_y = 0;
  m_step = 0;

  if (!m_dib.Create(ms_hDC, AtlasSide(GetMaxTextureWidth()), AtlasSide(GetMaxTextureHeight()))) return false;

  HDC dc = m_dib.GetDCHandle();
  m_flatCodePage = WORD(GetDefaultCodePage());
  m_hFont = GetFont(m_flatCodePage);
  if (m_hFont) m_hFontOld = SelectObject(dc, m_hFont);
  ::SetTextColor(dc, RGB(255, 255, 255));
  ::SetBkColor(dc, RGB(0, 0, 0));
  return AppendTexture();
}

void CGraphicFontTexture::Destroy() {
  if (m_dib.GetDCHandle() && m_hFontOld) SelectObject(m_dib.GetDCHandle(), m_hFontOld);
  m_dib.Destroy();
  // The current texture is a page's: it is not ours to release.
  m_lpd3dTexture = nullptr;
  CGraphicTexture::Destroy();
  m_pFontTextureVector.clear();
  m_charInfoMap.clear();
  m_flat.fill(nullptr);
  m_cache.assign(kCacheSlots, SCacheSlot{});
  for (const auto& [codePage, font] : m_fontMap)
    if (font) DeleteObject(font);
  m_fontMap.clear();
  m_isDirty = false;
  m_bItalic = false;
  m_hFontOld = nullptr;
  m_hFont = nullptr;
}

HFONT CGraphicFontTexture::GetFont(WORD codePage) {
  auto found = m_fontMap.find(codePage);
  if (found != m_fontMap.end()) return found->second;

  LOGFONTA logFont{};
  logFont.lfHeight = LONG(std::clamp<int64_t>(int64_t(m_fontSize) * 2, INT32_MIN, INT32_MAX));
  logFont.lfWeight = FW_NORMAL;
  logFont.lfItalic = m_bItalic ? 1 : 0;
  logFont.lfCharSet = BYTE(GetCharsetFromCodePage(codePage));
  logFont.lfQuality = ANTIALIASED_QUALITY;
  std::memcpy(logFont.lfFaceName, m_fontName, strnlen(m_fontName, LF_FACESIZE - 1));
  // A font the emulation could not make is remembered too, so it is not asked again.
  HFONT font = CreateFontIndirectA(&logFont);
  m_fontMap.emplace(codePage, font);
  return font;
}

bool CGraphicFontTexture::AppendTexture() {
  auto page = std::make_unique<CGraphicImageTexture>();
  if (!page->Create(unsigned(m_dib.GetWidth()), unsigned(m_dib.GetHeight()), D3DFMT_A4R4G4B4,
                    D3DX_FILTER_LINEAR))
    return false;
  m_pFontTextureVector.push_back(std::move(page));
  return true;
}

SCharacterInfomation* CGraphicFontTexture::FindCharacterInfomation(WORD codePage, wchar_t character) {
  if (m_pFontTextureVector.empty() || !m_dib.GetPointer()) return nullptr;
  const TCharacterKey key(codePage, uint32_t(character));
  auto found = m_charInfoMap.find(key);
  SCharacterInfomation* info = found != m_charInfoMap.end() ? &found->second : UpdateCharacterInfomation(key);
  if (!info) return nullptr;
  if (codePage == m_flatCodePage && key.second < kFlatCharacters) {
    m_flat[key.second] = info;
  } else {
    m_cache[CacheSlot(codePage, character)] = SCacheSlot{CacheKey(codePage, character), info};
  }
  return info;
}

SCharacterInfomation* CGraphicFontTexture::UpdateCharacterInfomation(TCharacterKey key) {
  HDC dc = m_dib.GetDCHandle();
  HFONT font = GetFont(key.first);
  // Without its own font a code page's glyphs would come out in another code page's font.
  if (!font) return nullptr;
  SelectObject(dc, font);

  const wchar_t character = key.second == 8 ? L' ' : wchar_t(key.second);
  SIZE extent{};
  if (!GetTextExtentPoint32W(dc, &character, 1, &extent)) return nullptr;
  ABCFLOAT abc{};
  if (!GetCharABCWidthsFloatW(dc, UINT(character), UINT(character), &abc)) return nullptr;
  if (!std::isfinite(abc.abcfA) || !std::isfinite(abc.abcfB) || !std::isfinite(abc.abcfC)) return nullptr;

  const double a = Bounded(abc.abcfA), b = Bounded(abc.abcfB), c = Bounded(abc.abcfC);
  int64_t width = int64_t(b);
  if (a > 0) width = int64_t(std::ceil(a) + double(width));
  if (c > 0) width = int64_t(std::ceil(c) + double(width));
  int64_t cx = width + 1;
  int64_t cy = extent.cy;
  cx += cx & 1;
  cy += cy & 1;

  const int dibWidth = m_dib.GetWidth(), dibHeight = m_dib.GetHeight();
  if (cx < 1 || cy < 1 || cx >= dibWidth || cy >= dibHeight) return nullptr;

  if (m_x + cx >= dibWidth - 1) {
    m_x = 0;
    m_y += m_step + 1;
    m_step = 0;
  }
  uint32_t* pixels = static_cast<uint32_t*>(m_dib.GetPointer());
  if (m_y + cy >= dibHeight - 1) {
    if (!UpdateTexture() || !AppendTexture()) return nullptr;
    // The new page starts blank: texels left between cells by the last page would show at the
    // cells' edges, where the sampler reads one texel beyond.
    std::memset(pixels, 0, size_t(dibWidth) * size_t(dibHeight) * sizeof(uint32_t));
    m_x = 0;
    m_y = 0;
    m_step = 0;
  }
  if (m_x + cx >= dibWidth || m_y + cy >= dibHeight) return nullptr;

  // The GDI fills only the advance by the font's height: the rest of the cell is cleared here.
  for (int64_t row = 0; row < cy; ++row)
    std::memset(pixels + (m_y + row) * dibWidth + m_x, 0, size_t(cx) * sizeof(uint32_t));

  TextOutW(dc, m_x, m_y, &character, 1);

  for (int64_t row = 0; row < cy; ++row) {
    uint32_t* line = pixels + (m_y + row) * dibWidth + m_x;
    for (int64_t col = 0; col < cx; ++col) line[col] = CoverageTexel(line[col]);
  }
  // Ink outside the cell (a negative left bearing, marks above or below the font's height) lands
  // in the gaps between cells, two texels wide, which belong to no glyph: clear them.
  const int64_t left = std::max<int64_t>(m_x - 2, 0), right = std::min<int64_t>(m_x + cx + 2, dibWidth);
  for (int64_t row = std::max<int64_t>(m_y - 2, 0); row < std::min<int64_t>(m_y + cy + 2, dibHeight); ++row) {
    uint32_t* line = pixels + row * dibWidth;
    if (row < m_y || row >= m_y + cy) {
      std::memset(line + left, 0, size_t(right - left) * sizeof(uint32_t));
    } else {
      std::memset(line + left, 0, size_t(m_x - left) * sizeof(uint32_t));
      std::memset(line + m_x + cx, 0, size_t(right - (m_x + cx)) * sizeof(uint32_t));
    }
  }

  SCharacterInfomation info;
  info.index = int16_t(m_pFontTextureVector.size() - 1);
  info.width = int16_t(cx / 2);
  info.height = int16_t(cy / 2);
  info.left = float(m_x) / float(dibWidth);
  info.top = float(m_y) / float(dibHeight);
  info.right = float(m_x + cx) / float(dibWidth);
  info.bottom = float(m_y + cy) / float(dibHeight);
  info.advance = float(std::ceil(float(abc.abcfA) + float(abc.abcfB) + float(abc.abcfC))) / 2.0f;
  // A font may claim an absurd advance: bounded, so that pens and widths summed over any text stay
  // finite and convert to whole numbers safely.
  info.advance = std::isfinite(info.advance) ? std::clamp(info.advance, -kMaxAdvance, kMaxAdvance) : 0.0f;
  m_x += int(cx) + 2;
  m_step = std::max(m_step, int(cy) + 2);
  m_isDirty = true;
  return &m_charInfoMap.emplace(key, info).first->second;
}

bool CGraphicFontTexture::UpdateTexture() {
  if (m_pFontTextureVector.empty()) return false;
  if (!m_isDirty) return true;
  m_isDirty = false;

  CGraphicImageTexture& page = *m_pFontTextureVector.back();
  int pitch = 0;
  void* bits = nullptr;
  if (!page.Lock(&pitch, &bits)) return false;
  const int width = m_dib.GetWidth(), height = m_dib.GetHeight();
  if (!bits || pitch < width * 2) {
    page.Unlock();
    return false;
  }
  const uint32_t* source = static_cast<const uint32_t*>(m_dib.GetPointer());
  const size_t step = size_t(pitch) / 2;
  uint16_t* destination = static_cast<uint16_t*>(bits);
  for (int y = 0; y < height; ++y) {
    const uint32_t* from = source + size_t(y) * size_t(width);
    uint16_t* to = destination + size_t(y) * step;
    for (int x = 0; x < width; ++x) to[x] = uint16_t(from[x]);
  }
  page.Unlock();
  return true;
}

void CGraphicFontTexture::SelectTexture(DWORD pageIndex) {
  if (pageIndex < m_pFontTextureVector.size())
    m_lpd3dTexture = m_pFontTextureVector[pageIndex]->GetD3DTexture();
}
