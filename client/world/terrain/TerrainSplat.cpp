// The splats of a cell: which texture index lies on which tiles and patches, and one alpha texture
// per index in use, made from a mask in which lower indices bleed one tile under higher ones.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NerimTrace.h"
#include "Terrain.h"
#include "TextureSet.h"

namespace {

constexpr int kSplatMaskSide = CTerrainImpl::TILEMAP_RAW_XSIZE;  // 258
constexpr int kPatchTiles = 32;                                  // tiles a patch side

// One level of alpha values into a locked level: A8R8G8B8 black with that alpha, or 16-bit alpha << 8.
void WriteSplatAlphaLevel(const D3DLOCKED_RECT& locked, const uint8_t* alpha, int side, bool wide) {
  for (int y = 0; y < side; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
    if (wide) {
      DWORD* texels = reinterpret_cast<DWORD*>(row);
      for (int x = 0; x < side; ++x) texels[x] = DWORD(alpha[y * side + x]) << 24;
    } else {
      WORD* texels = reinterpret_cast<WORD*>(row);
      for (int x = 0; x < side; ++x) texels[x] = static_cast<WORD>(alpha[y * side + x] << 8);
    }
  }
}

}  // namespace

void CTerrain::RAW_AllocateSplats() {
  // Every slot goes, whatever the set's size: a set that shrank would leave the upper ones behind.
  for (int i = 1; i < MAXTERRAINTEXTURES; ++i) {
    ReleaseTextureCompletely(m_apAlphaTexture[i]);
    m_SplatInfo.aSplat[i].pAlphaTexture = nullptr;
  }
  std::memset(&m_SplatInfo, 0, sizeof(m_SplatInfo));
  m_SplatInfo.bNeedsUpdate = 1;
  const uint32_t count = GetTextureSet()->GetTextureCount();
  for (uint32_t i = 0; i < count && i < uint32_t(MAXTERRAINTEXTURES); ++i)
    m_SplatInfo.aSplat[i].bNeedsUpdate = TRUE;

  RAW_CountTiles();
  RAW_GenerateSplat();
  m_SplatInfo.bNeedsUpdate = 0;
}

void CTerrain::RAW_CountTiles() {
  for (int y = 0; y < TILEMAP_RAW_YSIZE; ++y) {
    const int py = std::min(std::max((y - 1) / kPatchTiles, 0), PATCH_YCOUNT - 1);
    // A tile on a seam between patches counts for the patch on the other side too.
    int otherY = -1;
    if (y >= kPatchTiles && y <= 7 * kPatchTiles && y % kPatchTiles == 0) otherY = py + 1;
    if (y > kPatchTiles && y <= 7 * kPatchTiles + 1 && y % kPatchTiles == 1) otherY = py - 1;

    for (int x = 0; x < TILEMAP_RAW_XSIZE; ++x) {
      const uint8_t t = m_abyTileMap[y * TILEMAP_RAW_XSIZE + x];
      ++m_SplatInfo.aTileCount[t];

      const int px = std::min(std::max((x - 1) / kPatchTiles, 0), PATCH_XCOUNT - 1);
      int otherX = -1;
      if (x >= kPatchTiles && x <= 7 * kPatchTiles && x % kPatchTiles == 0) otherX = px + 1;
      if (x > kPatchTiles && x <= 7 * kPatchTiles + 1 && x % kPatchTiles == 1) otherX = px - 1;

      ++m_SplatInfo.aPatchTileCount[py * PATCH_XCOUNT + px][t];
      if (otherX >= 0) ++m_SplatInfo.aPatchTileCount[py * PATCH_XCOUNT + otherX][t];
      if (otherY >= 0) ++m_SplatInfo.aPatchTileCount[otherY * PATCH_XCOUNT + px][t];
      if (otherX >= 0 && otherY >= 0) ++m_SplatInfo.aPatchTileCount[otherY * PATCH_XCOUNT + otherX][t];
    }
  }
}

void CTerrain::RAW_GenerateSplat() {
  if (!m_SplatInfo.bNeedsUpdate) return;
  m_SplatInfo.bNeedsUpdate = 0;
  const uint32_t count = std::min<uint32_t>(GetTextureSet()->GetTextureCount(), MAXTERRAINTEXTURES);
  if (count < 2) return;

  std::vector<uint8_t> mask(size_t(kSplatMaskSide) * kSplatMaskSide);
  for (uint32_t i = 1; i < count; ++i) {
    STileSplat& splat = m_SplatInfo.aSplat[i];
    if (!splat.bNeedsUpdate) continue;

    if (m_SplatInfo.aTileCount[i] == 0) {
      if (splat.bActive) {
        ReleaseTextureCompletely(
            m_apAlphaTexture[i],
            " CTerrain::RAW_GenerateSplat - TileDount 0 : Alpha Texture Release(%d) ERROR");
        splat.pAlphaTexture = nullptr;
      }
      splat.bActive = FALSE;
      splat.bNeedsUpdate = FALSE;
      continue;
    }

    if (splat.bActive) {
      ReleaseTextureCompletely(
          m_apAlphaTexture[i],
          " CTerrain::RAW_GenerateSplat - TileCount > 0 : Alpha Texture Release(%d) ERROR");
      splat.pAlphaTexture = nullptr;
    }
    splat.bActive = TRUE;
    splat.bNeedsUpdate = FALSE;

    // The index's own tiles, and every higher tile beside one of them: the lower texture lies one
    // tile under the higher one, so the higher one's alpha edge blends over it.
    for (int y = 0; y < kSplatMaskSide; ++y) {
      for (int x = 0; x < kSplatMaskSide; ++x) {
        const uint8_t t = m_abyTileMap[y * kSplatMaskSide + x];
        bool on = t == i;
        if (!on && t > i) {
          for (int dy = -1; dy <= 1 && !on; ++dy) {
            const int ny = y + dy;
            if (ny < 0 || ny >= kSplatMaskSide) continue;
            for (int dx = -1; dx <= 1; ++dx) {
              const int nx = x + dx;
              if ((dx == 0 && dy == 0) || nx < 0 || nx >= kSplatMaskSide) continue;
              if (m_abyTileMap[ny * kSplatMaskSide + nx] == i) {
                on = true;
                break;
              }
            }
          }
        }
        mask[size_t(y) * kSplatMaskSide + x] = on ? 255 : 0;
      }
    }

    IDirect3DTexture9* texture = AddTexture32(static_cast<int>(i), mask.data());
    splat.pAlphaTexture = texture;
    m_apAlphaTexture[i] = texture;
  }
}

IDirect3DTexture9* CTerrain::AddTexture32(int index, const uint8_t* mask) {
  if (index < 0 || index >= MAXTERRAINTEXTURES || !mask) return nullptr;
  if (m_apAlphaTexture[index]) {
    m_apAlphaTexture[index]->Release();
    m_apAlphaTexture[index] = nullptr;
  }

  const bool wide = ms_bSupportDXT;
  IDirect3DTexture9* texture = nullptr;
  const HRESULT hr = ms_lpd3dDevice
                         ? ms_lpd3dDevice->CreateTexture(
                               SPLAT_TEXTURE_SIZE, SPLAT_TEXTURE_SIZE, SPLAT_TEXTURE_LEVELS, D3DUSAGE_DYNAMIC,
                               wide ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &texture, nullptr)
                         : D3DERR_INVALIDCALL;
  if (FAILED(hr) || !texture) {
    TraceError("CTerrain::AddTexture32 - CreateTexture failed with hr=%p",
               reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr))));
    return nullptr;
  }

  // Level 0: each texel half its own mask value and half the mean of its eight neighbours.
  int side = SPLAT_TEXTURE_SIZE;
  std::vector<uint8_t> level(size_t(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const uint8_t* centre = mask + size_t(y + 1) * kSplatMaskSide + (x + 1);
      const int neighbours = centre[-kSplatMaskSide - 1] + centre[-kSplatMaskSide] +
                             centre[-kSplatMaskSide + 1] + centre[-1] + centre[1] +
                             centre[kSplatMaskSide - 1] + centre[kSplatMaskSide] + centre[kSplatMaskSide + 1];
      level[size_t(y) * side + x] = static_cast<uint8_t>((centre[0] + (neighbours >> 3)) >> 1);
    }
  }

  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) {
    texture->Release();
    return nullptr;
  }
  WriteSplatAlphaLevel(locked, level.data(), side, wide);
  texture->UnlockRect(0);

  const DWORD levels = texture->GetLevelCount();
  std::vector<uint8_t> smaller;
  for (DWORD lv = 1; lv < levels && side > 1; ++lv) {
    const int half = side / 2;
    smaller.assign(size_t(half) * half, 0);
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x) {
        const uint8_t* a = &level[size_t(2 * y) * side + 2 * x];
        smaller[size_t(y) * half + x] = static_cast<uint8_t>((a[0] + a[1] + a[side] + a[side + 1]) >> 2);
      }
    level.swap(smaller);
    side = half;
    if (FAILED(texture->LockRect(lv, &locked, nullptr, 0)) || !locked.pBits) continue;
    WriteSplatAlphaLevel(locked, level.data(), side, wide);
    texture->UnlockRect(lv);
  }
  return texture;
}
