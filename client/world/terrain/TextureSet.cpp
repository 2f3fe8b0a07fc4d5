/*
 * Turns a texture set file into the indexed list of ground textures that the tiles refer to. Load
 * drops the old entries, checks the kind and count, prepares the error entry, sizes the list and
 * hands each complete entry to SetTexture, which fetches the image from the resource manager and
 * builds the texture-coordinate matrix. Because the list is emptied before the file is read, a
 * failed Load leaves no entries and GetTexture answers every index with the error entry. Each raw
 * texture pointer is borrowed from the image its entry's instance refers to, so the two must
 * change together.
 */
#include "TextureSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GraphicImage.h"
#include "MultiTextData.h"
#include "NerimTrace.h"
#include "ResourceManager.h"

namespace {

constexpr size_t kTextureEntryValues = 8;
// With the empty texture at index 0 this makes at most 256 entries, as many as an 8-bit tile value
// can name.
constexpr long kMaxTextureCount = 255;

// "texturecount": a whole decimal number from 0 to 255, nothing else.
bool ParseTextureSetCount(const std::string& text, uint32_t* count) {
  // Three digits keep the value below 1000, so the sum cannot overflow. "007" passes as 7, while
  // "256" gets through here and fails the range check below.
  if (text.empty() || text.size() > 3) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxTextureCount) return false;
  *count = static_cast<uint32_t>(value);
  return true;
}

// The image of a resource file, or null when the manager has no image by that name.
CGraphicImage* TextureSetImage(const char* fileName) {
  if (!CResourceManager::ms_singleton || !fileName) return nullptr;
  CResource* resource = CResourceManager::ms_singleton->GetResourcePointer(fileName);
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  return static_cast<CGraphicImage*>(resource);
}

IDirect3DTexture9* TerrainTextureOfImage(const CGraphicImageInstance& instance) {
  const CGraphicTexture* texture = instance.GetTexturePointer();
  return texture ? texture->GetD3DTexture() : nullptr;
}

}  // namespace

STerrainTexture::STerrainTexture() {
  // The default constructor of D3DXMATRIX leaves its floats unset, so they are zeroed here.
  std::memset(&m_matTransform, 0, sizeof(m_matTransform));
}

STerrainTexture::STerrainTexture(const STerrainTexture& other) : STerrainTexture() {
  *this = other;
}

// The image goes through SetImagePointer, so this entry's instance refers to it too and the copied
// m_lpTexture stays valid with it. A new field must be added here by hand, or copies, including
// those made when the vector grows, would lose it.
STerrainTexture& STerrainTexture::operator=(const STerrainTexture& other) {
  if (this == &other) return *this;
  m_strFileName = other.m_strFileName;
  m_lpTexture = other.m_lpTexture;
  m_ImageInstance.SetImagePointer(other.m_ImageInstance.GetGraphicImagePointer());
  m_fUScale = other.m_fUScale;
  m_fVScale = other.m_fVScale;
  m_fUOffset = other.m_fUOffset;
  m_fVOffset = other.m_fVOffset;
  m_bSplat = other.m_bSplat;
  m_wBegin = other.m_wBegin;
  m_wEnd = other.m_wEnd;
  m_matTransform = other.m_matTransform;
  return *this;
}

CTextureSet::CTextureSet() = default;

CTextureSet::~CTextureSet() = default;

void CTextureSet::AddEmptyTexture() {
  m_TextureVector.emplace_back();
}

// The reference points into the vector, so a later Load or AddEmptyTexture can leave it dangling.
// The error entry is one shared object: a change made through it shows for every bad index.
STerrainTexture& CTextureSet::GetTexture(uint32_t index) {
  return index < m_TextureVector.size() ? m_TextureVector[index] : m_ErrorTexture;
}

bool CTextureSet::Load(const char* fileName, float texCoordBase) {
  m_ErrorTexture.m_ImageInstance.Destroy();
  m_ErrorTexture.m_lpTexture = nullptr;
  m_TextureVector.clear();

  CTokenVectorMap tokens;
  if (!fileName || !LoadMultipleTextData(fileName, tokens)) {
    TraceError("TextureSet::Load : cannot load %s", fileName ? fileName : "");
    return false;
  }
  if (tokens.find("textureset") == tokens.end()) {
    TraceError("TextureSet::Load : syntax error, TextureSet (filename: %s)", fileName);
    return false;
  }
  // The count sizes the list that every cell's 256-entry tables index: a negative or large count
  // would overrun them.
  const auto countToken = tokens.find("texturecount");
  uint32_t count = 0;
  if (countToken == tokens.end() || countToken->second.empty() ||
      !ParseTextureSetCount(countToken->second.front(), &count)) {
    TraceError("TextureSet::Load : syntax error, TextureCount (filename: %s)", fileName);
    return false;
  }

  // A missing error image does not fail the load; the error entry then simply has no texture.
  if (CGraphicImage* error = TextureSetImage(kErrorTextureFileName)) {
    m_ErrorTexture.m_strFileName = kErrorTextureFileName;
    m_ErrorTexture.m_ImageInstance.SetImagePointer(error);
    m_ErrorTexture.m_lpTexture = TerrainTextureOfImage(m_ErrorTexture.m_ImageInstance);
  }

  AddEmptyTexture();
  // The extra place is for index 0, so a count of 3 gives indices 0 to 3. Entries the file leaves
  // out stay at their defaults.
  m_TextureVector.resize(count + 1);

  for (uint32_t i = 1; i <= count; ++i) {
    char key[16];
    // Keys are padded to three digits: index 7 looks up "texture007".
    std::snprintf(key, sizeof key, "texture%03u", i);
    const auto entry = tokens.find(key);
    if (entry == tokens.end()) continue;
    const std::vector<std::string>& v = entry->second;
    if (v.size() < kTextureEntryValues) {
      TraceError("CTextureSet::Load : %s needs %zu values, has %zu (filename: %s)", key, kTextureEntryValues,
                 v.size(), fileName);
      continue;
    }
    if (!SetTexture(i, v[0].c_str(), static_cast<float>(std::atof(v[1].c_str())),
                    static_cast<float>(std::atof(v[2].c_str())), static_cast<float>(std::atof(v[3].c_str())),
                    static_cast<float>(std::atof(v[4].c_str())), std::atoi(v[5].c_str()) != 0,
                    static_cast<uint16_t>(std::atoi(v[6].c_str())),
                    static_cast<uint16_t>(std::atoi(v[7].c_str())), texCoordBase))
      TraceError("CTextureSet::Load : SetTexture failed : Filename: %s", v[0].c_str());
  }

  m_stFileName = fileName;
  return true;
}

// Every check comes before the first write, so a call that fails leaves the entry as it was.
bool CTextureSet::SetTexture(uint32_t index, const char* fileName, float uScale, float vScale, float uOffset,
                             float vOffset, bool splat, uint16_t begin, uint16_t end, float texCoordBase) {
  if (index >= m_TextureVector.size()) {
    TraceError("CTextureSet::SetTexture : Index Error : Index(%u) is Larger than TextureSet Size(%zu)", index,
               m_TextureVector.size());
    return false;
  }
  if (!CResourceManager::ms_singleton || !fileName) return false;
  CResource* resource = CResourceManager::ms_singleton->GetResourcePointer(fileName);
  if (!resource) return false;
  if (!resource->IsType(CGraphicImage::Type())) {
    TraceError("CTerrainImpl::GenerateTexture : %s is NOT Image File", resource->GetFileName());
    return false;
  }

  STerrainTexture& texture = m_TextureVector[index];
  texture.m_strFileName = fileName;
  texture.m_fUScale = uScale;
  texture.m_fVScale = vScale;
  texture.m_fUOffset = uOffset;
  texture.m_fVOffset = vOffset;
  texture.m_bSplat = splat;
  texture.m_wBegin = begin;
  texture.m_wEnd = end;
  texture.m_ImageInstance.SetImagePointer(static_cast<CGraphicImage*>(resource));
  texture.m_lpTexture = TerrainTextureOfImage(texture.m_ImageInstance);

  // The scaling call writes the whole matrix, so the offsets must follow it. With scales of 4, a
  // base of 0.001 and offsets of 0.25, the point (1000, -1000) maps to u = 4 + 0.25 and v = 4 -
  // 0.25.
  D3DXMatrixScaling(&texture.m_matTransform, uScale * texCoordBase, -(vScale * texCoordBase), 0.0f);
  texture.m_matTransform._41 = uOffset;
  texture.m_matTransform._42 = -vOffset;
  return true;
}
