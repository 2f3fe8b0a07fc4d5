#include "GraphicTextInstance.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>

#include "CodePageToken.h"
#include "ImageQuad.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "TextTag.h"
#include "Util.h"

CDynamicPool<CGraphicTextInstance> CGraphicTextInstance::ms_kPool;

namespace {

constexpr UINT kArabicCodePage = 1256;
constexpr size_t kEmojiNameMax = 1023;  // bytes of an emoji name, extension included

// The hyperlink hover state: the mouse in screen pixels and the hidden text of the link under it.
int gs_mx = 0;
int gs_my = 0;
std::wstring gs_hyperlinkText;

// Where an emoji's image is looked for, in this order, and the extensions tried for a bare name.
const char* const pathList[] = {"icon/", "icon/emoji/", ""};
const char* const extList[] = {".png", ".tga"};

int (*s_inputCursor)() = nullptr;

// Work buffers of the layout, on the heap and kept from text to text: a segment's wide characters,
// their Arabic shapes and the digits of the last colour tag.
std::vector<wchar_t> s_wideBuffer;
std::vector<wchar_t> s_shapeBuffer;
std::wstring s_tagText;

// A pen position as whole pixels, rounded down like the pen origin, in the range of the int16
// positions that links and emoji keep.
int16_t PixelOf(float x) {
  if (std::isnan(x)) return 0;
  return int16_t(std::floor(std::clamp(x, float(INT16_MIN), float(INT16_MAX))));
}

// A colour tag's eight digits "AARRGGBB"; any character that is not a hexadecimal digit gives
// opaque white.
DWORD HexColor(const std::wstring& digits) {
  DWORD value = 0;
  for (wchar_t c : digits) {
    int digit;
    if (c >= L'0' && c <= L'9')
      digit = c - L'0';
    else if (c >= L'a' && c <= L'f')
      digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      digit = c - L'A' + 10;
    else
      return 0xFFFFFFFF;
    value = value << 4 | DWORD(digit);
  }
  return value;
}

bool EndsWith(const std::wstring& text, const wchar_t* tail) {
  const size_t n = std::wcslen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Emoji names arrive in text that other players send and become resource paths: only letters,
// digits, '_' and '-', with an optional ".png" or ".tga", so no name can leave the icon folders.
bool IsPlainEmojiName(const std::wstring& name) {
  if (name.empty() || name.size() > kEmojiNameMax) return false;
  size_t stem = name.size();
  if (EndsWith(name, L".png") || EndsWith(name, L".tga")) stem -= 4;
  if (stem == 0) return false;
  for (size_t i = 0; i < stem; ++i) {
    const wchar_t c = name[i];
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                       c == L'_' || c == L'-';
    if (!plain) return false;
  }
  return true;
}

// Code pages in which a byte below 0x80 is the ASCII character: the single-byte ones, the East
// Asian double-byte ones (whose characters all start with a byte above 0x80) and UTF-8.
bool IsAsciiCompatible(UINT codePage) {
  switch (codePage) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 65001:
      return true;
    default:
      return codePage >= 1250 && codePage <= 1258;
  }
}

// True when no byte is above 0x7F; read eight bytes at a time.
bool IsAscii(const char* bytes, size_t length) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    high |= word;
  }
  for (; i < length; ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080u) == 0;
}

// A segment's bytes as wide characters, as Tolv_MultiByteToWideChar gives them; ASCII, the common
// case, is copied over without the conversion.
int Widen(WORD codePage, const char* bytes, int length, wchar_t* out, int outCount) {
  if (IsAsciiCompatible(codePage) && length <= outCount && IsAscii(bytes, size_t(length))) {
    for (int i = 0; i < length; ++i) out[i] = wchar_t(bytes[i]);
    return length;
  }
  return Tolv_MultiByteToWideChar(codePage, 0, bytes, length, out, outCount);
}

// The input cursor in visible characters, within the text's glyphs.
size_t InputCursor(size_t glyphCount) {
  // The application installs the text input's cursor; without a source (tools, tests) the cursor
  // stands after the last glyph.
  const int cursor = s_inputCursor ? s_inputCursor() : int(std::min<size_t>(glyphCount, INT_MAX));
  return size_t(std::clamp<int64_t>(cursor, 0, int64_t(glyphCount)));
}

}  // namespace

// The state of one Update: the current colour and code page, the pen, the text width and the open
// link and emoji. The pen runs over the whole text, so link and emoji positions count from its
// start whatever the code-page tokens between them; the tag state starts afresh in every segment.
//
// The pen moves by each glyph's advance as drawing moves it, in fractions of a pixel, so links and
// emoji lie where their glyphs are drawn and the text width is where the drawn line ends.
struct STextLayout {
  struct SRightToLeftLink {
    size_t index;  // in the instance's links
    float width;   // of the visible part
    float pen;     // the pen when the link was recorded
  };

  CGraphicTextInstance& instance;
  CGraphicFontTexture* fontTexture;
  WORD codePage = 0;
  DWORD color = 0;
  float pen = 0.0f;
  float width = 0.0f;  // the pen held within the width's range, 0 to 65535
  int height = 0;      // the tallest cell
  bool rightToLeft = false;
  // 0: none, 1: gathering the hidden text, 2: in the visible part, 3: in a visible part whose
  // hidden text comes after it (right to left only)
  int linkStep = 0;
  float linkStart = 0.0f;
  float labelEnd = 0.0f;
  bool labelBeforeText = false;
  std::wstring linkText;
  bool inEmoji = false;
  std::wstring emojiName;
  std::vector<SRightToLeftLink> rightToLeftLinks;

  STextLayout(CGraphicTextInstance& owner, CGraphicFontTexture* texture)
      : instance(owner), fontTexture(texture) {}

  void BeginSegment(WORD segmentCodePage) {
    codePage = segmentCodePage;
    linkStep = 0;
    labelBeforeText = false;
    linkText.clear();
    inEmoji = false;
    emojiName.clear();
  }

  // Adds the glyphs of the characters in the current colour and moves the pen by their advances;
  // a character without a glyph is dropped and moves nothing.
  void AddGlyphs(const wchar_t* characters, int count) {
    std::vector<SCharacterInfomation*>& glyphs = instance.m_pCharInfoVector;
    std::vector<DWORD>& colors = instance.m_dwColorInfoVector;
    const size_t first = glyphs.size();
    CGraphicFontTexture* const font = fontTexture;
    const WORD glyphCodePage = codePage;
    const DWORD glyphColor = color;
    for (int i = 0; i < count; ++i) {
      if (SCharacterInfomation* info = font->GetCharacterInfomation(glyphCodePage, characters[i])) {
        glyphs.push_back(info);
        colors.push_back(glyphColor);
      }
    }
    // The sums in a loop of their own, which calls nothing and so keeps them in registers.
    float x = pen, extent = width;
    int tallest = height;
    for (size_t i = first; i < glyphs.size(); ++i) {
      const SCharacterInfomation* info = glyphs[i];
      x += info->advance;
      extent = std::min(std::max(extent + info->advance, 0.0f), 65535.0f);
      tallest = std::max<int>(tallest, info->height);
    }
    pen = x;
    width = extent;
    height = tallest;
  }
  void __DrawCharacter(wchar_t character) { AddGlyphs(&character, 1); }

  void Secret(int length) {
    for (int i = 0; i < length; ++i) __DrawCharacter(L'*');
  }

  // A character that is no tag: hidden link text, an emoji's name, or a glyph.
  void Plain(wchar_t character) {
    if (linkStep == 1)
      linkText += character;
    else if (inEmoji)
      emojiName += character;
    else
      __DrawCharacter(character);
  }

  void LeftToRight(const wchar_t* text, int length) {
    for (int i = 0; i < length;) {
      if (text[i] != L'|') {
        // The characters up to the next bar, where a tag may start.
        const wchar_t* bar = std::wmemchr(text + i, L'|', size_t(length - i));
        const int run = bar ? int(bar - text) : length;
        if (linkStep == 1)
          linkText.append(text + i, text + run);
        else if (inEmoji)
          emojiName.append(text + i, text + run);
        else
          AddGlyphs(text + i, run - i);
        i = run;
        continue;
      }
      int tagLength = 1;
      switch (GetTextTag(text + i, length - i, tagLength, s_tagText)) {
        case TEXT_TAG_PLAIN:
          Plain(text[i]);
          break;
        case TEXT_TAG_TAG:
          Plain(L'|');
          break;
        case TEXT_TAG_COLOR:
          color = HexColor(s_tagText);
          break;
        case TEXT_TAG_RESTORE_COLOR:
          color = instance.m_dwTextColor;
          break;
        case TEXT_TAG_HYPERLINK_START:
          // After a label opened by a lone "|h" (the order right-to-left lines are rewritten
          // in), the hidden text that follows belongs to that label.
          labelBeforeText = linkStep == 3;
          if (labelBeforeText) labelEnd = pen;
          linkStep = 1;
          linkText.clear();
          break;
        case TEXT_TAG_HYPERLINK_END:
          if (linkStep == 1 && labelBeforeText) {
            AddLink(linkStart, labelEnd);
            linkStep = 0;
          } else if (linkStep == 1) {
            linkStep = 2;
            linkStart = pen;
          } else if (linkStep == 2) {
            AddLink(linkStart, pen);
            linkStep = 0;
          } else if (rightToLeft) {
            // Rewritten right-to-left lines put the label first: a lone "|h" opens it, and the
            // link is recorded with the hidden text after it, not as an empty link here.
            linkStep = 3;
            linkStart = pen;
          }
          // Otherwise a closing "|h" without an opened link records nothing.
          break;
        case TEXT_TAG_EMOJI_START:
          inEmoji = true;
          emojiName.clear();
          break;
        case TEXT_TAG_EMOJI_END:
          if (inEmoji) Emoji();
          inEmoji = false;
          emojiName.clear();
          break;
      }
      i += std::max(tagLength, 1);
    }
  }

  // The visible part drawn from pen start to pen end.
  void AddLink(float start, float end) {
    CGraphicTextInstance::SHyperlink link;
    link.text = linkText;
    if (rightToLeft) {
      // Measured from the right end of the line once every glyph after it is known.
      rightToLeftLinks.push_back({instance.m_hyperlinkVector.size(), end - start, end});
    } else {
      link.sx = PixelOf(start);
      link.ex = PixelOf(end);
    }
    instance.m_hyperlinkVector.push_back(std::move(link));
  }

  void Emoji() {
    CResourceManager* resources = CResourceManager::ms_singleton;
    if (!resources || !IsPlainEmojiName(emojiName)) return;
    const std::string name(emojiName.begin(), emojiName.end());  // plain ASCII
    const bool hasExtension = EndsWith(emojiName, L".png") || EndsWith(emojiName, L".tga");

    std::string found;
    for (const char* folder : pathList) {
      if (hasExtension) {
        const std::string candidate = folder + name;
        if (resources->IsFileExist(candidate.c_str())) found = candidate;
      } else {
        for (const char* extension : extList) {
          const std::string candidate = folder + name + extension;
          if (resources->IsFileExist(candidate.c_str())) found = candidate;
        }
      }
      if (!found.empty()) break;
    }
    if (found.empty()) return;
    CResource* resource = resources->GetResourcePointer(found.c_str());
    if (!resource || !resource->IsType(CGraphicImage::Type())) return;

    CGraphicImageInstance* image = CGraphicImageInstance::New();
    image->SetImagePointer(static_cast<CGraphicImage*>(resource));
    instance.m_emojiVector.push_back({PixelOf(pen), image});

    // Room for the picture, made of spaces.
    const SCharacterInfomation* space = fontTexture->GetCharacterInfomation(WORD(GetDefaultCodePage()), L' ');
    const int spaceWidth = space ? space->width : 0;
    if (spaceWidth < 2) return;
    const int imageWidth = image->GetWidth();
    const int count = imageWidth / (spaceWidth - 1) + (imageWidth % (spaceWidth - 1) >= 2 ? 1 : 0);
    for (int i = 0; i < count; ++i) __DrawCharacter(L' ');
  }

  // Shaped Arabic read from its last character to its first: Arabic letters and punctuation are
  // drawn as they come (brackets mirrored); runs of anything else keep their own order.
  void RightToLeft(const wchar_t* text, int length) {
    s_shapeBuffer.resize(size_t(length) + 1);
    const size_t shaped = Arabic_MakeShape(text, size_t(length), s_shapeBuffer.data(), size_t(length));
    const std::wstring line = Arabic_MakeReverseHyperlink(s_shapeBuffer.data(), int(shaped));
    const int n = int(line.size());
    if (n == 0) return;
    const wchar_t* s = line.data();

    auto isArabic = [](wchar_t c) { return Arabic_IsInPresentation(c) || Arabic_IsInSymbol(c); };
    bool inRun = !Arabic_IsInSymbol(s[n - 1]);
    int runLast = n - 1;
    for (int i = n - 1; i >= 0; --i) {
      const wchar_t c = s[i];
      if (!inRun) {
        if (isArabic(c)) {
          __DrawCharacter(Arabic_ConvSymbol(c));
        } else {
          inRun = true;
          runLast = i;
        }
        continue;
      }
      if (!isArabic(c)) continue;
      if (Arabic_IsInSymbol(c)) {
        if (i == 0) break;  // stays in the run, which ends the text
        const wchar_t next = i + 1 < n ? s[i + 1] : L'\0';
        const bool staysInRun = c == L'|' || (!Arabic_HasPresentation(s, i - 1) &&
                                              !Arabic_IsInPresentation(next) && next != L'|');
        if (staysInRun) continue;
      }
      LeftToRight(s + i + 1, runLast - i);
      __DrawCharacter(Arabic_ConvSymbol(c));
      inRun = false;
    }
    if (inRun) LeftToRight(s, runLast + 1);
  }

  void Segment(const char* bytes, int length) {
    if (length <= 0) return;
    s_wideBuffer.resize(size_t(length) * 2 + 1);
    const int n = Widen(codePage, bytes, length, s_wideBuffer.data(), int(s_wideBuffer.size()));
    if (n <= 0) return;
    if (instance.m_isSecret)
      Secret(n);
    else if (rightToLeft)
      RightToLeft(s_wideBuffer.data(), n);
    else
      LeftToRight(s_wideBuffer.data(), n);
  }

  void Finish() {
    instance.m_textWidth = WORD(width);
    instance.m_textHeight = WORD(height);
    for (const SRightToLeftLink& link : rightToLeftLinks) {
      CGraphicTextInstance::SHyperlink& out = instance.m_hyperlinkVector[link.index];
      const float after = pen - link.pen;
      out.sx = PixelOf(after);
      out.ex = PixelOf(after + link.width);
    }
  }
};

// ---- pool and life ---------------------------------------------------------------------------

CGraphicTextInstance* CGraphicTextInstance::New() {
  return ms_kPool.Alloc();
}

void CGraphicTextInstance::Delete(CGraphicTextInstance* instance) {
  if (!instance) return;
  instance->Destroy();
  ms_kPool.Free(instance);
}

void CGraphicTextInstance::DestroySystem() {
  ms_kPool.Destroy();
}

void CGraphicTextInstance::Hyperlink_UpdateMousePos(int x, int y) {
  gs_mx = x;
  gs_my = y;
  gs_hyperlinkText.clear();
}

int CGraphicTextInstance::Hyperlink_GetText(char* buffer, int size) {
  if (gs_hyperlinkText.empty() || !buffer || size <= 0) return 0;
  const int written = Tolv_WideCharToMultiByte(GetDefaultCodePage(), 0, gs_hyperlinkText.data(),
                                               int(gs_hyperlinkText.size()), buffer, size, nullptr, nullptr);
  if (written > 0 && written < size) buffer[written] = '\0';
  return std::max(written, 0);
}

void CGraphicTextInstance::SetInputCursorSource(int (*source)()) {
  s_inputCursor = source;
}

CGraphicTextInstance::CGraphicTextInstance() = default;

CGraphicTextInstance::~CGraphicTextInstance() {
  Destroy();
}

void CGraphicTextInstance::ClearLayout() {
  m_pCharInfoVector.clear();
  m_dwColorInfoVector.clear();
  m_hyperlinkVector.clear();
  for (SEmoji& emoji : m_emojiVector) CGraphicImageInstance::Delete(emoji.pInstance);
  m_emojiVector.clear();
}

void CGraphicTextInstance::Destroy() {
  m_stText.clear();
  ClearLayout();
  m_roText.Clear();
  m_dwOutLineColor = 0xFF000000;
  m_textWidth = 0;
  m_textHeight = 0;
  m_hAlign = HORIZONTAL_ALIGN_LEFT;
  m_vAlign = VERTICAL_ALIGN_TOP;
  m_startPos = 0;
  m_endPos = 0;
  m_renderBox = RECT{0, 0, 0, 0};
  m_iMax = 0;
  m_fLimitWidth = 1600.0f;
  m_isCursor = false;
  m_isSecret = false;
  m_isMultiLine = false;
  m_isOutline = false;
  m_fFontFeather = 0.5f;
  m_v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_isUpdate = false;
  m_isUseRenderingRect = false;
  m_RenderingRect = RECT{0, 0, 0, 0};
}

// ---- setters ---------------------------------------------------------------------------------

void CGraphicTextInstance::SetValue(const char* text, size_t) {
  const char* value = text ? text : "";
  if (m_stText == value) return;
  m_stText = value;  // safe when value points into m_stText
  m_isUpdate = false;
}

void CGraphicTextInstance::SetValueString(const std::string& value) {
  SetValue(value.c_str());
}

void CGraphicTextInstance::SetTextPointer(CGraphicText* text) {
  if (text == m_roText.GetPointer()) return;
  m_roText.SetPointer(text);
  m_isUpdate = false;
}

void CGraphicTextInstance::SetColor(DWORD color) {
  if (color == m_dwTextColor) return;
  for (DWORD& glyphColor : m_dwColorInfoVector)
    if (glyphColor == m_dwTextColor) glyphColor = color;
  m_dwTextColor = color;
}

void CGraphicTextInstance::SetColor(float r, float g, float b, float a) {
  SetColor(nerim::image::PackDiffuse(D3DXCOLOR(r, g, b, a)));
}

void CGraphicTextInstance::SetOutLineColor(float r, float g, float b, float a) {
  m_dwOutLineColor = nerim::image::PackDiffuse(D3DXCOLOR(r, g, b, a));
}

void CGraphicTextInstance::SetPosition(float x, float y, float z) {
  m_v3Position = D3DXVECTOR3(x, y, z);
}

void CGraphicTextInstance::iSetRenderingRect(int left, int top, int right, int bottom) {
  if (m_textWidth == 0 || m_textHeight == 0) return;
  m_RenderingRect = RECT{left, top, right, bottom};
  m_isUseRenderingRect = true;
}

// ---- layout ----------------------------------------------------------------------------------

void CGraphicTextInstance::Update() {
  if (m_isUpdate) return;
  CGraphicText* text = m_roText.GetPointer();
  if (!text) {
    Tracef("CGraphicTextInstance::Update - Font has not been set\n");
    return;
  }
  CGraphicFontTexture* fontTexture = text->GetFontTexturePointer();
  if (fontTexture->IsEmpty()) return;
  const WORD defaultCodePage = WORD(GetDefaultCodePage());
  const SCharacterInfomation* space = fontTexture->GetCharacterInfomation(defaultCodePage, L' ');
  if (!space) return;

  ClearLayout();
  STextLayout layout(*this, fontTexture);
  layout.height = std::max<int>(space->height, 0);  // the line height of a text without glyphs
  layout.color = m_dwTextColor;
  layout.rightToLeft = defaultCodePage == kArabicCodePage;
  // Segments run from one code-page token to the next; most texts have no "@" and are one.
  const bool mayHaveTokens = m_stText.find('@') != std::string::npos;
  WORD codePage = defaultCodePage;
  const char* p = m_stText.data();
  const char* end = p + m_stText.size();
  for (;;) {
    const char* token = mayHaveTokens ? FindToken(p, end) : end;
    layout.BeginSegment(codePage);
    layout.Segment(p, int(std::min<ptrdiff_t>(token - p, INT_MAX / 2)));
    if (token == end) break;
    codePage = WORD(ReadToken(token));
    p = token + 5;  // "@" and four digits
  }
  layout.Finish();

  fontTexture->UpdateTexture();
  m_isUpdate = true;
}

// ---- queries ---------------------------------------------------------------------------------

void CGraphicTextInstance::GetTextSize(int* width, int* height) const {
  if (width) *width = m_textWidth;
  if (height) *height = m_textHeight;
}

int CGraphicTextInstance::GetTextLineCount() const {
  // The lines drawing makes of a multi-line text: the same test, the same sums.
  int lines = 1;
  float running = 0.0f;
  for (const SCharacterInfomation* info : m_pCharInfoVector) {
    if (running + float(info->width) > m_fLimitWidth) {
      ++lines;
      running = info->advance;
    } else {
      running += info->advance;
    }
  }
  return lines;
}

int CGraphicTextInstance::PixelPositionToCharacterPosition(int x) const {
  int sum = 0;
  for (size_t i = 0; i < m_pCharInfoVector.size(); ++i) {
    sum += m_pCharInfoVector[i]->width;
    if (x < sum) return int(i);
  }
  return -1;
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

// Stage 0 samples the atlas linearly while a text draws; the caller's filters come back on every
// way out.
class NerimLinearText {
 public:
  NerimLinearText() : m_state(CStateManager::ms_singleton) {
    if (!m_state) return;
    m_state->SaveSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_state->SaveSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
  ~NerimLinearText() {
    if (!m_state) return;
    m_state->RestoreSamplerState(0, D3DSAMP_MAGFILTER);
    m_state->RestoreSamplerState(0, D3DSAMP_MINFILTER);
  }
  NerimLinearText(const NerimLinearText&) = delete;
  NerimLinearText& operator=(const NerimLinearText&) = delete;

 private:
  CStateManager* m_state;
};

// The position-colour-texture vertex of the glyph batch (FVF 0x142).
struct SVertex {
  float x, y, z;
  DWORD color;
  float u, v;
};
static_assert(sizeof(SVertex) == 24);

// One batch for every text: glyph quads of one atlas page, drawn when the page changes. It keeps
// its storage from text to text.
struct SBatch {
  std::unique_ptr<SVertex[]> vertices;
  size_t count = 0;
  size_t capacity = 0;
  IDirect3DBaseTexture9* texture = nullptr;
  // The page the last quad came from, so a run of one page asks for its texture once.
  const CGraphicFontTexture* font = nullptr;
  int16_t page = -1;

  // Room for n vertices in an empty batch: Render asks for every quad of a text before drawing
  // it, so adding a quad never has to grow the batch.
  void Reserve(size_t n) {
    if (n <= capacity) return;
    vertices.reset(new SVertex[n]);
    capacity = n;
  }
  // Six vertices more, counted in; where they go.
  SVertex* AppendQuad() {
    assert(count + 6 <= capacity);
    SVertex* out = vertices.get() + count;
    count += 6;
    return out;
  }
};
SBatch s_batch;

void FlushBatch() {
  if (s_batch.count != 0 && s_batch.texture) {
    CStateManager& state = CStateManager::Instance();
    state.SetTexture(0, s_batch.texture);
    state.DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(s_batch.count / 3), s_batch.vertices.get(),
                          sizeof(SVertex));
  }
  s_batch.count = 0;
}

void ResetBatch() {
  s_batch.count = 0;
  s_batch.texture = nullptr;
  s_batch.font = nullptr;
  s_batch.page = -1;
}

struct SQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

// The glyph's cell with its pen at (penX, penY): half a pixel up and left of the pen.
SQuad GlyphQuad(const SCharacterInfomation* info, float penX, float penY) {
  const float x0 = penX - 0.5f, y0 = penY - 0.5f;
  return {x0,          y0,          x0 + float(info->width), y0 + float(info->height), info->left, info->top,
          info->right, info->bottom};
}

// Cuts a glyph quad to the clip rectangle, moving each cut edge's texture coordinate in proportion
// (ratios against the uncut quad); false when nothing of it is inside.
bool ClipQuad(const RECT& clip, SQuad& q) {
  const float left = float(clip.left), top = float(clip.top), right = float(clip.right),
              bottom = float(clip.bottom);
  if (q.x1 <= left || q.y1 <= top || q.x0 >= right || q.y0 >= bottom) return false;
  const SQuad whole = q;
  const float w = whole.x1 - whole.x0, h = whole.y1 - whole.y0;
  const float du = whole.u1 - whole.u0, dv = whole.v1 - whole.v0;
  if (whole.x0 < left) {
    q.u0 = whole.u0 + (left - whole.x0) / w * du;
    q.x0 = left;
  }
  if (whole.x1 > right) {
    q.u1 = whole.u1 - (whole.x1 - right) / w * du;
    q.x1 = right;
  }
  if (whole.y0 < top) {
    q.v0 = whole.v0 + (top - whole.y0) / h * dv;
    q.y0 = top;
  }
  if (whole.y1 > bottom) {
    q.v1 = whole.v1 - (whole.y1 - bottom) / h * dv;
    q.y1 = bottom;
  }
  return true;
}

// The batch takes the glyph's page, drawing what it holds first when that is another texture.
void SelectPage(CGraphicFontTexture* fontTexture, const SCharacterInfomation* info) {
  fontTexture->SelectTexture(DWORD(std::max<int16_t>(info->index, 0)));
  IDirect3DBaseTexture9* texture = fontTexture->GetD3DTexture();
  if (texture != s_batch.texture) {
    FlushBatch();
    s_batch.texture = texture;
  }
  s_batch.font = fontTexture;
  s_batch.page = info->index;
}

// Adds a glyph quad to the batch as two triangles: top-left, bottom-left, top-right, then
// top-right, bottom-left, bottom-right. Inlined: it runs for every glyph (five times with the
// outline), and its quad then stays in registers.
[[gnu::always_inline]] inline void AddQuad(CGraphicFontTexture* fontTexture, const SCharacterInfomation* info,
                                           const SQuad& q, DWORD color) {
  if (fontTexture != s_batch.font || info->index != s_batch.page) SelectPage(fontTexture, info);
  // Every vertex is written from the quad, none copied from another: reading back what was just
  // stored field by field stalls the processor.
  SVertex* v = s_batch.AppendQuad();
  v[0] = {q.x0, q.y0, 0.0f, color, q.u0, q.v0};  // top-left
  v[1] = {q.x0, q.y1, 0.0f, color, q.u0, q.v1};  // bottom-left
  v[2] = {q.x1, q.y0, 0.0f, color, q.u1, q.v0};  // top-right
  v[3] = {q.x1, q.y0, 0.0f, color, q.u1, q.v0};
  v[4] = {q.x0, q.y1, 0.0f, color, q.u0, q.v1};
  v[5] = {q.x1, q.y1, 0.0f, color, q.u1, q.v1};  // bottom-right
}

// The fractions of a glyph's cell that the rendering rectangle cuts off: from the left and the
// right (single lines only), from the top, and what is kept from the top down.
struct SCellCut {
  float left = 0.0f, right = 0.0f, top = 0.0f, keep = 1.0f;

  // False when the rectangle hides the whole cell, w by h at local x.
  bool Measure(const RECT& rr, bool single, float localX, float w, float h) {
    if (w <= 0.0f || h <= 0.0f) return true;
    if (single) {
      if (localX + w <= float(rr.left) || localX >= float(rr.right)) return false;
      if (localX < float(rr.left)) left = (float(rr.left) - localX) / w;
      if (localX + w > float(rr.right)) right = (localX + w - float(rr.right)) / w;
    }
    if (rr.top > 0) top = float(rr.top) / h;
    if (float(rr.bottom) < h) keep = float(rr.bottom) / h;
    return left + right < 1.0f && top < keep;
  }
  // The quad of a cell w by h and its texture rectangle cut by the same fractions.
  void Apply(SQuad& q, float w, float h) const {
    const SQuad whole = q;
    const float du = whole.u1 - whole.u0, dv = whole.v1 - whole.v0;
    q.x0 += left * w;
    q.u0 += left * du;
    q.x1 -= right * w;
    q.u1 -= right * du;
    q.y0 = whole.y0 + top * h;
    q.v0 = whole.v0 + top * dv;
    q.y1 = whole.y0 + keep * h;
    q.v1 = whole.v0 + keep * dv;
  }
};

}  // namespace

// Draws the glyphs of a laid-out text from its pen origin. Both passes walk the glyphs the same
// way: each glyph is tested against the rendering rectangle (and the render box), then wraps or
// ends the line when its cell would cross the limit width, is placed at the pen, and moves the pen
// by its advance whether drawn or not.
struct STextRender {
  CGraphicTextInstance& text;
  CGraphicFontTexture* fontTexture;
  const RECT* clip;
  float originX;  // the pen origin, floor of the anchor
  float originY;

  // The outline copies of glyphs first to end; a single-line text that reaches its limit ends
  // the visible range there.
  void OutlinePass(size_t first, size_t& end) {
    const RECT& rr = text.m_RenderingRect;
    float penX = originX, penY = originY, localX = 0.0f;
    for (size_t i = first; i < end; ++i) {
      const SCharacterInfomation* info = text.m_pCharInfoVector[i];
      const float w = float(info->width), h = float(info->height);
      const bool skipped =
          text.m_isUseRenderingRect &&
          (localX + w <= float(rr.left) || (localX >= float(rr.right) && localX + w > float(rr.right)));
      if (!skipped) {
        if (localX + w > text.m_fLimitWidth) {
          if (!text.m_isMultiLine) {
            end = i;
            break;
          }
          penX = originX;
          penY += h;
          localX = 0.0f;
        }
        // Each copy is moved first and then clipped (not the clipped glyph moved), so no outline
        // pixel lands outside the clip rectangle.
        static const float kOffsets[4][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
        for (const auto& offset : kOffsets) {
          SQuad q = GlyphQuad(info, penX + offset[0], penY + offset[1]);
          if (!clip)
            AddQuad(fontTexture, info, q, text.m_dwOutLineColor);
          else if (ClipQuad(*clip, q))
            AddQuad(fontTexture, info, q, text.m_dwOutLineColor);
        }
      }
      penX += info->advance;
      localX += info->advance;
    }
  }

  // The glyph pass of most texts, which no rendering rectangle or render box cuts: each glyph
  // wraps or ends the line at the limit width and is placed at the pen.
  void PlainGlyphPass(size_t first, size_t end) {
    const bool single = !text.m_isMultiLine;
    const float limit = text.m_fLimitWidth;
    SCharacterInfomation* const* glyphs = text.m_pCharInfoVector.data();
    const DWORD* colors = text.m_dwColorInfoVector.data();
    float penX = originX, penY = originY, localX = 0.0f;
    for (size_t i = first; i < end; ++i) {
      const SCharacterInfomation* info = glyphs[i];
      if (localX + float(info->width) > limit) {
        if (single) break;
        penX = originX;
        penY += float(info->height);
        localX = 0.0f;
      }
      SQuad q = GlyphQuad(info, penX, penY);
      if (!clip)
        AddQuad(fontTexture, info, q, colors[i]);
      else if (ClipQuad(*clip, q))
        AddQuad(fontTexture, info, q, colors[i]);
      penX += info->advance;
      localX += info->advance;
    }
  }

  void GlyphPass(size_t first, size_t end) {
    const RECT& rr = text.m_RenderingRect;
    const RECT& box = text.m_renderBox;
    const bool single = !text.m_isMultiLine;
    const bool useRect = text.m_isUseRenderingRect;
    // A zero render box hides nothing.
    const bool boxed = single && (box.left != 0 || box.top != 0 || box.right != 0 || box.bottom != 0);
    if (!useRect && !boxed) return PlainGlyphPass(first, end);
    const float limit = text.m_fLimitWidth;
    SCharacterInfomation* const* glyphs = text.m_pCharInfoVector.data();
    const DWORD* colors = text.m_dwColorInfoVector.data();
    float penX = originX, penY = originY, localX = 0.0f;
    for (size_t i = first; i < end; ++i) {
      const SCharacterInfomation* info = glyphs[i];
      const float w = float(info->width), h = float(info->height);
      SCellCut cut;
      bool skipped = false;
      if (useRect) skipped = !cut.Measure(rr, single, localX, w, h);
      if (boxed && !skipped) {
        skipped = localX + w < float(box.left) || h < float(box.top) ||
                  localX > float(text.m_textWidth) - float(box.right) ||
                  float(box.bottom) > float(text.m_textHeight);
      }
      if (!skipped) {
        if (localX + w > limit) {
          if (single) break;
          penX = originX;
          penY += h;
          localX = 0.0f;
        }
        SQuad q = GlyphQuad(info, penX, penY);
        if (useRect) cut.Apply(q, w, h);
        if (!clip)
          AddQuad(fontTexture, info, q, colors[i]);
        else if (ClipQuad(*clip, q))
          AddQuad(fontTexture, info, q, colors[i]);
      }
      penX += info->advance;
      localX += info->advance;
    }
  }
};

void CGraphicTextInstance::Render(const RECT* clip) {
  NerimLinearText linear;
  if (!m_isUpdate) return;
  CGraphicText* text = m_roText.GetPointer();
  if (!text || !CStateManager::ms_singleton) return;
  CGraphicFontTexture* fontTexture = text->GetFontTexturePointer();
  if (fontTexture->IsEmpty()) return;
  CStateManager& state = CStateManager::Instance();

  // The anchor: right-to-left lines end at their position when left-aligned.
  const bool rightToLeft = GetDefaultCodePage() == kArabicCodePage;
  float ax = m_v3Position.x;
  float ay = m_v3Position.y + 1.0f;
  switch (m_hAlign) {
    case HORIZONTAL_ALIGN_CENTER:
      ax -= float(m_textWidth / 2);
      break;
    case HORIZONTAL_ALIGN_RIGHT:
      if (!rightToLeft) ax -= float(m_textWidth);
      break;
    default:
      if (rightToLeft) ax -= float(m_textWidth);
      break;
  }
  int verticalOffset = 0;
  if (m_vAlign == VERTICAL_ALIGN_CENTER)
    verticalOffset = m_textHeight / 2;
  else if (m_vAlign == VERTICAL_ALIGN_BOTTOM)
    verticalOffset = m_textHeight;
  ay -= float(verticalOffset);

  STextRender render{*this, fontTexture, clip, std::floor(ax), std::floor(ay)};

  ResetBatch();
  s_batch.Reserve(m_pCharInfoVector.size() * 6 * (m_isOutline ? 5 : 1));
  state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const DWORD fog = state.GetRenderState(D3DRS_FOGENABLE);
  const DWORD lighting = state.GetRenderState(D3DRS_LIGHTING);
  state.SetRenderState(D3DRS_FOGENABLE, FALSE);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetFVF(CGraphicBase::PDT_FVF);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);

  // The visible range: the whole text, except for an edit line that scrolls with its cursor.
  const size_t count = m_pCharInfoVector.size();
  size_t first = m_startPos;
  size_t end = std::min<size_t>(m_endPos, count);
  const bool editLine = !m_isMultiLine && m_isCursor && m_isOutline;
  if (!(editLine && first < end)) {
    first = 0;
    end = count;
  }
  if (m_isOutline) {
    if (editLine) {
      const size_t c = InputCursor(count);
      if (c < first) {
        first = c;
      } else if (c > end) {
        // The cursor went past the end: show the glyphs before it that fit the limit.
        end = c;
        const size_t k = std::min(count - 1, c);
        if (float(m_pCharInfoVector[k]->width) > m_fLimitWidth) {
          first = k + 1;
        } else {
          first = 0;
          float sum = m_pCharInfoVector[k]->advance;
          for (size_t j = k; j-- > 0;) {
            if (float(m_pCharInfoVector[j]->width) + sum > m_fLimitWidth) {
              first = j + 1;
              break;
            }
            sum += m_pCharInfoVector[j]->advance;
          }
        }
      }
    }
    render.OutlinePass(first, end);
  }
  render.GlyphPass(first, end);
  FlushBatch();
  if (editLine) {
    m_startPos = WORD(std::min<size_t>(first, 0xFFFF));
    m_endPos = WORD(std::min<size_t>(end, 0xFFFF));
  }

  if (m_isCursor) {
    const size_t c = InputCursor(count);
    float localX = 0.0f, lineOffset = 0.0f, tallest = 0.0f;
    for (size_t i = first; i < c; ++i) {
      const SCharacterInfomation* info = m_pCharInfoVector[i];
      tallest = std::max(tallest, float(info->height));
      if (localX + float(info->width) > m_fLimitWidth) {
        localX = 0.0f;
        lineOffset += tallest;
      }
      localX += info->advance;
    }
    float left = localX + m_v3Position.x;
    if (rightToLeft) left -= float(m_textWidth);
    // The vertical alignment moves the whole bar, so it stays one line high.
    const float top = lineOffset + m_v3Position.y - float(verticalOffset);
    nerim::image::DrawRect(left, top, left + 2.0f, top + float(m_textHeight), 0.0f, 0.0f, 0.0f, 0.0f,
                           0xFFFFFFFF, nullptr);
  }

  state.RestoreRenderState(D3DRS_SRCBLEND);
  state.RestoreRenderState(D3DRS_DESTBLEND);
  state.SetRenderState(D3DRS_FOGENABLE, fog);
  state.SetRenderState(D3DRS_LIGHTING, lighting);

  if (!m_hyperlinkVector.empty()) {
    const float scale = g_fNerimUIS != 0.0f ? g_fNerimUIS : 1.0f;
    int lx = nerim::image::TruncToInt(float(nerim::image::TruncToInt((float(gs_mx) - g_fNerimUIX) / scale)) -
                                      m_v3Position.x);
    int ly = nerim::image::TruncToInt(float(nerim::image::TruncToInt((float(gs_my) - g_fNerimUIY) / scale)) -
                                      m_v3Position.y);
    if (rightToLeft) {
      // Links of right-to-left text count from the anchor leftwards.
      lx = -lx;
      ly = int(m_textHeight) - ly;
    }
    if (lx >= 0 && lx < int(m_textWidth) && ly >= 0 && ly < int(m_textHeight)) {
      for (const SHyperlink& link : m_hyperlinkVector) {
        if (link.sx <= lx && lx < link.ex) {
          gs_hyperlinkText = link.text;
          break;
        }
      }
    }
  }

  for (const SEmoji& emoji : m_emojiVector) {
    if (!emoji.pInstance) continue;
    emoji.pInstance->SetPosition(render.originX + float(emoji.x),
                                 render.originY + 7.0f - float(emoji.pInstance->GetHeight() / 2));
    emoji.pInstance->Render();
  }
}

std::vector<std::string> WrapAtWords(CGraphicText* font, const std::string& text, int firstWidth, int width) {
  CGraphicTextInstance measure;
  measure.SetTextPointer(font);
  const auto measured = [&](const std::string& piece) {
    measure.SetValue(piece.c_str());
    measure.Update();
    int pixels = 0;
    measure.GetTextSize(&pixels, nullptr);
    return pixels;
  };
  std::vector<std::string> rows;
  std::string row;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string joined = row.empty() ? word : row + " " + word;
    if (row.empty() || measured(joined) <= (rows.empty() ? firstWidth : width)) {
      row = joined;
    } else {
      rows.push_back(row);
      row = word;
    }
    at = end + 1;
  }
  rows.push_back(row);
  return rows;
}
