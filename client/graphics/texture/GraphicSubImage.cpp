/*
 * Parses a small text description into a rectangle and a parent image, then borrows the parent's
 * texture instead of loading pixels of its own. OnLoad gathers the key and value lines, builds the
 * parent's path, asks the resource manager for it and hands the result to SetImagePointer, which
 * may load the parent and so enter OnLoad again on the same thread. A loading flag in each object
 * and a depth count for each thread stop that recursion. OnClear drops the parent, the texture and
 * the rectangle.
 */
#include "GraphicSubImage.h"

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Stl.h"

char CGraphicSubImage::m_SearchPath[256] = "D:/Tolv Work/UI/";

namespace {

constexpr size_t kMaxPath = 255;
// Sub-images of sub-images: a deeper chain than this is a data fault, not art.
constexpr int kMaxParentDepth = 16;
// Counts the OnLoad calls now nested on this thread, the running one included. With a limit of 16,
// the 17th nested sub-image gets no parent.
thread_local int t_loadDepth = 0;

// A decimal value as atoi reads it, held inside the int range; no digits give 0.
LONG ParseCoordinate(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return LONG(value);
}

}  // namespace

int CGraphicSubImage::Type() {
  static const int kType = CResource::StringToType("CGraphicSubImage");
  return kType;
}

CGraphicSubImage::CGraphicSubImage(const char* fileName) : CGraphicImage(fileName, D3DX_FILTER_LINEAR) {}

CGraphicSubImage::~CGraphicSubImage() {
  m_roImage.Clear();
}

bool CGraphicSubImage::CreateDeviceObjects() {
  if (CGraphicImage* parent = m_roImage.GetPointer())
    m_imageTexture.CreateFromTexturePointer(&parent->GetTextureReference());
  return true;
}

void CGraphicSubImage::SetImagePointer(CGraphicImage* image) {
  // Taking the reference loads the parent at once.
  m_roImage.SetPointer(image);
  CreateDeviceObjects();
}

bool CGraphicSubImage::OnLoad(int size, const void* data) {
  if (!data || size < 0) return false;

  // Restores the flag and the depth on each return path, the early failures below included.
  struct Loading {
    CGraphicSubImage* self;
    explicit Loading(CGraphicSubImage* s) : self(s) {
      self->m_bLoading = true;
      ++t_loadDepth;
    }
    ~Loading() {
      self->m_bLoading = false;
      --t_loadDepth;
    }
  } loading(this);

  CMemoryTextFileLoader text;
  text.Bind(size, data);
  std::map<std::string, std::string> values;
  std::vector<std::string> tokens;
  for (uint32_t i = 0; i < text.GetLineCount(); ++i) {
    text.SplitLine(i, &tokens, " \t");
    if (tokens.empty()) continue;
    if (tokens.size() != 2) return false;
    // A repeated key keeps its last value.
    values[stl_lowers(tokens[0])] = stl_lowers(tokens[1]);
  }
  if (values["title"] != "subimage") return false;

  // The reference stays valid although later lookups may insert keys, since std::map does not move
  // its elements.
  const std::string& image = values["image"];
  std::string parentPath;
  if (values["version"] == "2.0") {
    const std::string& own = GetFileNameString();
    const size_t slash = own.rfind('\\');
    // The parent is looked up beside this file: ui\a.sub naming b.tga gives ui\b.tga.
    parentPath = slash == std::string::npos ? image : own.substr(0, slash + 1) + image;
    // Cut, the path would name some other file.
    if (parentPath.size() > kMaxPath) {
      TraceError("CGraphicSubImage::OnLoad: image path too long in %s", GetFileName());
      return false;
    }
  } else {
    parentPath = std::string(m_SearchPath) + image;
    if (parentPath.size() > kMaxPath) parentPath.resize(kMaxPath);
  }

  CResourceManager* manager = CResourceManager::ms_singleton;
  CResource* resource = manager ? manager->GetResourcePointer(parentPath.c_str()) : nullptr;
  if (resource && resource->IsType(CGraphicImage::Type())) {
    // If A names B and B names A, B finds A still loading and is left without a parent; both still
    // take their rectangles.
    const bool loop = resource->IsType(Type()) && static_cast<CGraphicSubImage*>(resource)->m_bLoading;
    if (loop || t_loadDepth > kMaxParentDepth) {
      TraceError("CGraphicSubImage::OnLoad: %s leads back to itself or too deep (%s)", GetFileName(),
                 parentPath.c_str());
    } else {
      SetImagePointer(static_cast<CGraphicImage*>(resource));
    }
  }

  // A missing coordinate reads as an empty string and becomes 0.
  m_rect.left = ParseCoordinate(values["left"]);
  m_rect.top = ParseCoordinate(values["top"]);
  m_rect.right = ParseCoordinate(values["right"]);
  m_rect.bottom = ParseCoordinate(values["bottom"]);
  return true;
}

void CGraphicSubImage::OnClear() {
  m_roImage.Clear();
  // A cleared sub-image holds no device memory: the parent's texture goes with the parent.
  m_imageTexture.Destroy();
  m_rect = {0, 0, 0, 0};
}

bool CGraphicSubImage::OnIsEmpty() const {
  CGraphicImage* parent = m_roImage.GetPointer();
  return !parent || parent->IsEmpty();
}

bool CGraphicSubImage::OnIsType(int type) {
  return type == Type() || CGraphicImage::OnIsType(type);
}
