#include "TerrainImpl.h"

#include <cstring>

#include "TextureSet.h"

CTextureSet* CTerrainImpl::ms_pTextureSet = nullptr;

namespace {

CTextureSet& EmptyTextureSet() {
  static CTextureSet s_EmptyTextureSet;
  return s_EmptyTextureSet;
}

}  // namespace

CTerrainImpl::CTerrainImpl() {
  std::memset(m_apAlphaTexture, 0, sizeof(m_apAlphaTexture));
  std::memset(&m_SplatInfo, 0, sizeof(m_SplatInfo));
  CTerrainImpl::Clear();
}

CTerrainImpl::~CTerrainImpl() = default;

void CTerrainImpl::SetTextureSet(CTextureSet* textureSet) {
  ms_pTextureSet = textureSet;
}

CTextureSet* CTerrainImpl::GetTextureSet() {
  return ms_pTextureSet ? ms_pTextureSet : &EmptyTextureSet();
}

void CTerrainImpl::ResetWaterMap() {
  std::memset(m_abyWaterMap, 0xFF, sizeof(m_abyWaterMap));
  m_byNumWater = 0;
  for (int32_t& height : m_alWaterHeight) height = -1;
}

void CTerrainImpl::Clear() {
  // Every slot, not only those of the current set: the set may have shrunk since they were made.
  // The splat table shares these references, so it is emptied with them.
  for (IDirect3DTexture9*& texture : m_apAlphaTexture) {
    if (texture) texture->Release();
    texture = nullptr;
  }
  std::memset(&m_SplatInfo, 0, sizeof(m_SplatInfo));

  std::memset(m_awRawHeightMap, 0, sizeof(m_awRawHeightMap));
  std::memset(m_abyTileMap, 0, sizeof(m_abyTileMap));
  std::memset(m_abyAttrMap, 0, sizeof(m_abyAttrMap));
  // The normals of flat ground, as the zero heights give them.
  for (int i = 0; i < NORMALMAP_XSIZE * NORMALMAP_YSIZE; ++i) {
    m_acNormalMap[3 * i + 0] = 0;
    m_acNormalMap[3 * i + 1] = 0;
    m_acNormalMap[3 * i + 2] = 127;
  }
  ResetWaterMap();
  for (WORD& shadow : m_awShadowMap) shadow = 0xFFFF;
  m_fHeightScale = 0.0f;
  m_lpShadowTexture = nullptr;
}
