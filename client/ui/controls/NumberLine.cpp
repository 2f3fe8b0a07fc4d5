#include "NumberLine.h"

#include "ResourceManager.h"

namespace UI {

namespace {

// The file under the path that draws a character, or null for a character that is not drawn.
const char* ImageFileOf(char c, char* digit) {
  if (c >= '0' && c <= '9') {
    digit[0] = c;
    return digit;
  }
  switch (c) {
    case '%':
      return "percent.sub";
    case '+':
      return "plus.sub";
    case '/':
      return "slash.sub";
    case ':':
      return "colon.sub";
    case '?':
      return "questionmark.sub";
    case 'g':
      return "g.sub";
    case 'm':
      return "m.sub";
    case 'p':
      return "p.sub";
    default:
      return nullptr;
  }
}

}  // namespace

CNumberLine::CNumberLine(PyObject* handler) : CWindow(handler) {}

CNumberLine::CNumberLine(CWindow* parent) : CWindow(nullptr) {
  m_pParent = parent;
}

CNumberLine::~CNumberLine() {
  ClearNumber();
}

void CNumberLine::ClearNumber() {
  for (CGraphicImageInstance* image : m_ImageInstanceVector) CGraphicImageInstance::Delete(image);
  m_ImageInstanceVector.clear();
  m_dwWidthSummary = 0;
}

void CNumberLine::SetNumber(const char* text) {
  const std::string number = text ? text : "";
  if (number == m_strNumber) return;
  ClearNumber();
  m_strNumber = number;

  CResourceManager* resources = CResourceManager::ms_singleton;
  if (!resources) return;
  for (char c : m_strNumber) {
    char digit[] = "0.sub";
    const char* file = ImageFileOf(c, digit);
    if (!file) continue;
    const std::string path = m_strPath + file;
    if (!resources->IsFileExist(path.c_str())) continue;
    CResource* resource = resources->GetResourcePointer(path.c_str());
    if (!resource || !resource->IsType(CGraphicImage::Type())) continue;
    CGraphicImageInstance* image = CGraphicImageInstance::New();
    image->SetImagePointer(static_cast<CGraphicImage*>(resource));
    m_ImageInstanceVector.push_back(image);
    m_dwWidthSummary += image->GetWidth();
  }
  // New digits stand where the line stands, not at the origin until the next move.
  OnChangePosition();
}

void CNumberLine::OnRender() {
  for (CGraphicImageInstance* image : m_ImageInstanceVector) image->Render();
}

void CNumberLine::OnChangePosition() {
  // In 64 bits: the anchor is any 32-bit coordinate, and the digits run on from it.
  int64_t x = m_pParent ? m_rect.left : static_cast<int32_t>(m_x);
  const int64_t y = m_pParent ? m_rect.top : static_cast<int32_t>(m_y);
  if (m_iHorizontalAlign == ALIGN_RIGHT) {
    x -= m_dwWidthSummary;
  } else if (m_iHorizontalAlign == ALIGN_CENTER) {
    x -= m_dwWidthSummary / 2;
  }
  for (CGraphicImageInstance* image : m_ImageInstanceVector) {
    image->SetPosition(static_cast<float>(x), static_cast<float>(y));
    x += image->GetWidth();
  }
}

}  // namespace UI
