/*
 * Lays out, measures and draws text through one text instance, and makes the window's clipping
 * follow the measured text. Setting a text updates the instance first, because the render box, the
 * shown test and the rendering extents all read its size. The render box computed against the
 * parent is shared: the shown test compares it with the text's size, and the text instance
 * receives the same box. Updating refreshes the clip rectangle that rendering then hands to the
 * instance.
 */
#include "TextLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "GraphicText.h"
#include "ResourceManager.h"
#include "Util.h"
#include "WindowManager.h"

namespace UI {

DWORD CTextLine::FontColorFromFloats(float r, float g, float b) {
  const auto channel = [](float value) {
    const float product = value * 255.0f;
    // The test fails for NaN too, so the cast to int only sees values it can represent. For
    // example, 0.78 gives 198.9 and is cut to 198.
    return static_cast<DWORD>(std::fabs(product) < 2147483648.0f ? static_cast<int>(product) : 0);
  };
  // A green of 2.0 becomes 510 (0x1FE), and its ninth bit lands in red's lowest bit.
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

namespace {

constexpr UINT kArabicCodePage = 1256;

}  // namespace

CTextLine::CTextLine(PyObject* handler) : CWindow(handler) {
  m_TextInstance.SetColor(0.78f, 0.78f, 0.78f, 1.0f);
  m_TextInstance.SetHorizonalAlign(CGraphicTextInstance::HORIZONTAL_ALIGN_LEFT);
  m_TextInstance.SetVerticalAlign(CGraphicTextInstance::VERTICAL_ALIGN_TOP);
}

CTextLine::~CTextLine() {
  m_TextInstance.Destroy();
}

void CTextLine::SetFontName(const char* name) {
  CResourceManager* resources = CResourceManager::ms_singleton;
  if (!resources || !name) return;
  const std::string path = std::string(name) + ".fnt";
  CResource* resource = resources->GetTypeResourcePointer(path.c_str());
  // The cast below is valid only for a font resource, so the type is checked first.
  if (!resource || !resource->IsType(CGraphicText::Type())) return;
  m_TextInstance.SetTextPointer(static_cast<CGraphicText*>(resource));
}

void CTextLine::OnSetText(const char* text) {
  m_TextInstance.SetValue(text);
  m_TextInstance.Update();
  // The new text may be wider or narrower, so cuts measured on the old one no longer hold.
  if (m_isInsideRender) UpdateRenderBoxRecursive();
}

int CTextLine::GetCursorPosition() const {
  int64_t x = 0, y = 0;
  if (CWindowManager* manager = CWindowManager::ms_singleton) manager->GetMousePosition(&x, &y);
  NerimToLocal(&x, &y);
  return m_TextInstance.PixelPositionToCharacterPosition(static_cast<int>(x - m_rect.left));
}

bool CTextLine::IsShow() {
  if (!m_bShow) return false;
  if (!m_isInsideRender) return true;
  int width = 0, height = 0;
  m_TextInstance.GetTextSize(&width, &height);
  // Some text must remain on both axes: with a width of 100, cuts of 60 and 40 leave nothing and
  // the line counts as hidden, as does a text of zero width.
  return int64_t{m_renderBox.left} + m_renderBox.right < width &&
         int64_t{m_renderBox.top} + m_renderBox.bottom < height;
}

namespace {

// The text's measure and two 32-bit rendering extents, summed in 64 bits and held to int.
int RenderingExtent(int text, int64_t first, int64_t second) {
  return static_cast<int>(std::clamp<int64_t>(text + first + second, INT32_MIN, INT32_MAX));
}

}  // namespace

int CTextLine::GetRenderingWidth() {
  int width = 0;
  m_TextInstance.GetTextSize(&width, nullptr);
  return RenderingExtent(width, m_renderingRect.right, m_renderingRect.left);
}

int CTextLine::GetRenderingHeight() {
  int height = 0;
  m_TextInstance.GetTextSize(nullptr, &height);
  return RenderingExtent(height, m_renderingRect.bottom, m_renderingRect.top);
}

void CTextLine::OnUpdate() {
  if (IsShow() && m_bClippingMask && m_pClipWindow) m_clippingMaskRect = m_pClipWindow->GetRect();
  m_TextInstance.Update();
}

void CTextLine::OnRender() {
  if (!IsShow()) return;
  m_TextInstance.Render(m_bClippingMask ? &m_clippingMaskRect : nullptr);
}

// The base's cut against the parent, measured with the text's size instead of the window's.
void CTextLine::OnUpdateRenderBox() {
  RECT box{0, 0, 0, 0};
  if (m_isInsideRender && m_pParent) {
    int width = 0, height = 0;
    m_TextInstance.GetTextSize(&width, &height);
    const int64_t parentWidth = static_cast<int32_t>(m_pParent->GetWidth());
    const int64_t parentHeight = static_cast<int32_t>(m_pParent->GetHeight());
    RECT parent{0, 0, 0, 0};
    m_pParent->GetRenderBox(&parent);
    if (m_x < parent.left) box.left = static_cast<LONG>(parent.left - m_x);
    if (m_y < parent.top) box.top = static_cast<LONG>(parent.top - m_y);
    // The parent's own cut carries over: with x 180, text width 50, parent width 200 and parent
    // cut 10, 230 exceeds 190 and the cut is 10 + 30 = 40.
    if (m_x + width > parentWidth - parent.right) box.right = static_cast<LONG>(parent.right + (m_x + width - parentWidth));
    if (m_y + height > parentHeight - parent.bottom)
      box.bottom = static_cast<LONG>(parent.bottom + (m_y + height - parentHeight));
  }
  m_renderBox = box;
  m_TextInstance.SetRenderBox(box);
}

void CTextLine::OnSetRenderingRect() {
  // The top negated: INT_MIN has no negation in int and becomes INT_MAX.
  const int top = static_cast<int>(std::min<int64_t>(-int64_t{m_renderingRect.top}, INT32_MAX));
  m_TextInstance.iSetRenderingRect(m_renderingRect.left, top, m_renderingRect.right, m_renderingRect.bottom);
}

void CTextLine::OnChangePosition() {
  // Under the Arabic code page the text is anchored at the window's right edge instead of its
  // left.
  const float x = static_cast<float>(GetDefaultCodePage() == kArabicCodePage ? m_rect.right : m_rect.left);
  m_TextInstance.SetPosition(x, static_cast<float>(m_rect.top), 0.0f);
}

}  // namespace UI
