/*
 * Forwards scale, origin, rotation, blending and cropping to an expanded image instance that the
 * box creates and deletes itself. Without an instance the setters do nothing. A picture can also
 * arrive as Base64 text: it is decoded to bytes, loaded into an image outside the resource manager
 * and then bound like any other.
 */
#include "ExpandedImageBox.h"

#include "GraphicImageEx.h"
#include "Utils.h"

namespace UI {

namespace {

// Gives the six-bit value 0 to 63, or -1 for a character outside the alphabet, which DecodeBase64
// skips.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

DWORD CExpandedImageBox::Type() {
  static const DWORD type = GetCRC32("CExpandedImageBox", 17);
  return type;
}

bool CExpandedImageBox::DecodeBase64(const char* text, std::vector<uint8_t>* out) {
  out->clear();
  if (!text) return false;
  // Sized from the text before anything is written: four sextets make three bytes.
  size_t sextets = 0;
  for (const char* p = text; *p && *p != '='; ++p)
    if (Base64Value(*p) >= 0) ++sextets;
  // Ten sextets give 10 / 4 * 3 = 6 bytes plus 2 - 1 = 1 for the two left over, 7 in all. A single
  // leftover sextet adds nothing.
  const size_t bytes = sextets / 4 * 3 + (sextets % 4 == 0 ? 0 : sextets % 4 - 1);
  if (bytes > kMaxBase64ImageBytes) return false;
  out->reserve(bytes);

  uint32_t bits = 0;
  int count = 0;
  for (const char* p = text; *p && *p != '='; ++p) {
    const int value = Base64Value(*p);
    if (value < 0) continue;
    // Each sextet is shifted in from the right, so four fill 24 bits: "TWFu" gives 19, 22, 5 and
    // 46, which come out as the bytes 77, 97 and 110.
    bits = bits << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      out->push_back(static_cast<uint8_t>(bits >> 16));
      out->push_back(static_cast<uint8_t>(bits >> 8));
      out->push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // The bytes of a last, short group: two sextets carry one, three carry two.
  if (count >= 2) out->push_back(static_cast<uint8_t>(bits >> (count * 6 - 8)));
  // Three sextets hold 18 bits: the first byte took the top eight, this one takes the next eight,
  // and the last two are dropped.
  if (count == 3) out->push_back(static_cast<uint8_t>(bits >> 2));
  return true;
}

CExpandedImageBox::CExpandedImageBox(PyObject* handler) : CImageBox(handler) {}

CExpandedImageBox::~CExpandedImageBox() {
  // Runs before the base destructor, from which this class's override can no longer be reached, so
  // the instance is returned through the type that created it.
  CExpandedImageBox::OnDestroyInstance();
}

void CExpandedImageBox::OnCreateInstance() {
  // Frees the instance of an earlier call, which would otherwise leak.
  OnDestroyInstance();
  m_pImageInstance = CGraphicExpandedImageInstance::New();
}

void CExpandedImageBox::OnDestroyInstance() {
  if (!m_pImageInstance) return;
  CGraphicExpandedImageInstance::Delete(GetExpandedInstance());
  m_pImageInstance = nullptr;
}

// The size is worked out from the image's own size, not the window's, so repeated calls do not add
// up: an image width of 32 at 1.5 gives 48.
void CExpandedImageBox::SetScale(float x, float y) {
  CGraphicExpandedImageInstance* image = GetExpandedInstance();
  if (!image) return;
  image->SetScale(x, y);
  // Held to 32 bits like every other window size, so the rectangle sums made of it cannot overflow.
  SetSize(SaturatingCast<int32_t>(static_cast<float>(image->GetWidth()) * x),
          SaturatingCast<int32_t>(static_cast<float>(image->GetHeight()) * y));
}

void CExpandedImageBox::SetOrigin(float x, float y) {
  if (CGraphicExpandedImageInstance* image = GetExpandedInstance()) image->SetOrigin(x, y);
}

void CExpandedImageBox::SetRotation(float degrees) {
  if (CGraphicExpandedImageInstance* image = GetExpandedInstance()) image->SetRotation(degrees);
}

void CExpandedImageBox::SetRenderingMode(int mode) {
  if (CGraphicExpandedImageInstance* image = GetExpandedInstance()) image->SetRenderingMode(mode);
}

void CExpandedImageBox::SetRenderingRect(float left, float top, float right, float bottom) {
  if (CGraphicExpandedImageInstance* image = GetExpandedInstance())
    image->SetRenderingRect(left, top, right, bottom);
}

int CExpandedImageBox::GetRenderingWidth() {
  // The sides are amounts of growth, negative ones crop: a width of 100 with left -10 and right 5
  // gives 95.
  return static_cast<int>(m_lWidth + m_renderingRect.right + m_renderingRect.left);
}

int CExpandedImageBox::GetRenderingHeight() {
  return static_cast<int>(m_lHeight + m_renderingRect.bottom + m_renderingRect.top);
}

void CExpandedImageBox::OnSetRenderingRect() {
  if (CGraphicExpandedImageInstance* image = GetExpandedInstance())
    image->iSetRenderingRect(m_renderingRect.left, m_renderingRect.top, m_renderingRect.right,
                             m_renderingRect.bottom);
}

void CExpandedImageBox::OnUpdateRenderBox() {
  if (CGraphicExpandedImageInstance* image = GetExpandedInstance()) image->SetRenderBox(m_renderBox);
}

void CExpandedImageBox::OnUpdate() {
  // Names CWindow directly, so an update does not pass through CImageBox.
  CWindow::OnUpdate();
}

void CExpandedImageBox::OnRender() {
  if (m_pImageInstance && IsShow()) m_pImageInstance->Render();
}

bool CExpandedImageBox::LoadImageFromBase64(const char* text) {
  if (!text) return false;
  // The old instance goes before the text is decoded, so a failed load does not keep the previous
  // picture.
  OnCreateInstance();
  std::vector<uint8_t> bytes;
  if (!DecodeBase64(text, &bytes) || bytes.empty()) return false;
  auto* image = new CGraphicImageEx("", D3DX_FILTER_LINEAR);
  // The size fits an int because DecodeBase64 refuses more than 1 << 20 bytes. Nothing holds a
  // reference to the image yet, so on failure it has to be deleted here.
  if (!image->LoadFromMemory(static_cast<int>(bytes.size()), bytes.data())) {
    delete image;
    return false;
  }
  return __BindImage(image);
}

}  // namespace UI
