/*
 * Turns a font resource name into a glyph atlas. Loading parses face, size and italic flag from
 * the file name and creates the atlas from them; clearing destroys it, and the resource is empty
 * whenever the atlas is.
 */
#include "GraphicText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kFaceMax = 31;
constexpr size_t kSizeDigits = 7;
constexpr int kDefaultSize = 12;

}  // namespace

int CGraphicText::Type() {
  static const int kType = CResource::StringToType("CGraphicText");
  return kType;
}

CGraphicText::CGraphicText(const char* fileName) : CResource(fileName) {}

CGraphicText::~CGraphicText() = default;

bool CGraphicText::CreateDeviceObjects() {
  return m_fontTexture.CreateDeviceObjects();
}

void CGraphicText::DestroyDeviceObjects() {
  m_fontTexture.DestroyDeviceObjects();
}

void CGraphicText::ParseName(const char* name, char (&strName)[32], int* size, bool* italic) {
  const char* text = name ? name : "";
  std::memset(strName, 0, sizeof strName);
  *size = kDefaultSize;
  *italic = false;

  // The last colon splits the name: "arial:12i.fnt" gives face "arial", size 12 and italic, since
  // 'i' directly follows the digits.
  if (const char* colon = std::strrchr(text, ':')) {
    // At most 31 bytes enter the zeroed 32-byte buffer, so the face stays terminated.
    std::memcpy(strName, text, std::min<size_t>(size_t(colon - text), kFaceMax));
    char num[8] = {};
    const char* p = colon + 1;
    size_t digits = 0;
    // Stopping at seven digits leaves num terminated for atoi and keeps the value within int.
    while (digits < kSizeDigits && p[digits] >= '0' && p[digits] <= '9') {
      num[digits] = p[digits];
      ++digits;
    }
    *size = std::atoi(num);
    *italic = p[digits] == 'i';
    return;
  }
  const char* dot = std::strrchr(text, '.');
  if (dot) std::memcpy(strName, text, std::min<size_t>(size_t(dot - text), kFaceMax));
}

bool CGraphicText::OnLoad(int, const void*) {
  char face[32];
  int size = 0;
  bool italic = false;
  ParseName(GetFileName(), face, &size, &italic);
  return m_fontTexture.Create(face, size, italic);
}

void CGraphicText::OnClear() {
  m_fontTexture.Destroy();
}

bool CGraphicText::OnIsEmpty() const {
  return m_fontTexture.IsEmpty();
}

bool CGraphicText::OnIsType(int type) {
  return type == Type() || CResource::OnIsType(type);
}
