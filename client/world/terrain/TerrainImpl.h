#pragma once

// The maps of one terrain cell and the readers of its files: raw heights, the tile map of texture
// indices with its one-tile border, attribute bits, water indices and heights, the baked shadow
// colours, the vertex normals derived from the heights, and the splat table (which texture index
// lies where, and its alpha texture). Everything is inline: cells are large and pooled.
// Game thread only; the shared texture set pointer is not locked.

#include <cstdint>

#include "d3d9.h"

class CTextureSet;

struct STileSplat {
  BOOL bActive;
  BOOL bNeedsUpdate;
  IDirect3DTexture9* pAlphaTexture;  // the alpha texture while active; the cell's reference
};

struct STileSplatInfo {
  static constexpr int PATCH_COUNT = 64;
  static constexpr int TEXTURE_COUNT = 256;

  uint32_t aTileCount[TEXTURE_COUNT];                    // tiles of the 258 x 258 map per index
  uint32_t aPatchTileCount[PATCH_COUNT][TEXTURE_COUNT];  // tiles touching each patch, per index
  STileSplat aSplat[TEXTURE_COUNT];
  BYTE bNeedsUpdate;
};

class CTerrainImpl {
 public:
  static constexpr int XSIZE = 128;  // quads a side
  static constexpr int YSIZE = 128;
  static constexpr int CELLSCALE = 200;                    // units a quad
  static constexpr int TERRAIN_XSIZE = XSIZE * CELLSCALE;  // 25600
  static constexpr int TERRAIN_YSIZE = YSIZE * CELLSCALE;
  static constexpr int HEIGHTMAP_RAW_XSIZE = XSIZE + 3;  // 131: a sample more on every side
  static constexpr int HEIGHTMAP_RAW_YSIZE = YSIZE + 3;
  static constexpr int NORMALMAP_XSIZE = XSIZE + 1;  // one a vertex
  static constexpr int NORMALMAP_YSIZE = YSIZE + 1;
  static constexpr int TILEMAP_XSIZE = XSIZE * 2;              // 256 tiles of 100 units
  static constexpr int TILEMAP_RAW_XSIZE = TILEMAP_XSIZE + 2;  // 258: with a one-tile border
  static constexpr int TILEMAP_RAW_YSIZE = TILEMAP_XSIZE + 2;
  static constexpr int ATTRMAP_XSIZE = 256;
  static constexpr int ATTRMAP_YSIZE = 256;
  static constexpr int WATERMAP_XSIZE = 128;
  static constexpr int WATERMAP_YSIZE = 128;
  static constexpr int SHADOWMAP_XSIZE = 256;
  static constexpr int SHADOWMAP_YSIZE = 256;
  static constexpr int MAXTERRAINTEXTURES = 256;
  static constexpr int MAXWATERNUM = 256;
  static constexpr int PATCH_XCOUNT = 8;
  static constexpr int PATCH_YCOUNT = 8;
  static constexpr int PATCH_XSIZE = XSIZE / PATCH_XCOUNT;  // 16 quads
  static constexpr int TERRAIN_PATCHCOUNT = PATCH_XCOUNT * PATCH_YCOUNT;

  static constexpr uint16_t ATTRMAP_MAGIC = 2634;
  static constexpr uint16_t WATERMAP_MAGIC = 5426;
  static constexpr uint32_t HEIGHTMAP_FILE_SIZE = HEIGHTMAP_RAW_XSIZE * HEIGHTMAP_RAW_YSIZE * 2;  // 34322
  static constexpr uint32_t TILEMAP_FILE_SIZE = TILEMAP_RAW_XSIZE * TILEMAP_RAW_YSIZE;            // 66564
  static constexpr uint32_t ATTRMAP_FILE_SIZE = 6 + ATTRMAP_XSIZE * ATTRMAP_YSIZE;                // 65542
  static constexpr uint32_t WATERMAP_HEADER_SIZE = 7;
  static constexpr uint32_t SHADOWMAP_FILE_SIZE = SHADOWMAP_XSIZE * SHADOWMAP_YSIZE * 2;  // 131072

  CTerrainImpl();
  virtual ~CTerrainImpl();

  CTerrainImpl(const CTerrainImpl&) = delete;
  CTerrainImpl& operator=(const CTerrainImpl&) = delete;

  // Releases the alpha textures and empties the splat table; heights, tiles and attributes 0, no
  // water (indices 255, count 0, heights -1), shadow colours 0xFFFF, height scale 0, no shadow
  // texture.
  virtual void Clear();

  // The texture set every cell shares; null (or never set) gives an empty set.
  static void SetTextureSet(CTextureSet* textureSet);
  static CTextureSet* GetTextureSet();

  void SetHeightScale(float scale) { m_fHeightScale = scale; }
  float GetHeightScale() const { return m_fHeightScale; }

  // Raw sample (c, r) of the 131 x 131 heights: vertex (c - 1, r - 1).
  WORD GetRawHeightSample(int c, int r) const { return m_awRawHeightMap[r * HEIGHTMAP_RAW_XSIZE + c]; }
  const WORD* GetHeightMap() const { return m_awRawHeightMap; }
  const BYTE* GetTileMap() const { return m_abyTileMap; }
  const BYTE* GetAttrMap() const { return m_abyAttrMap; }
  const BYTE* GetWaterMap() const { return m_abyWaterMap; }
  const signed char* GetNormalMap() const { return m_acNormalMap; }
  const WORD* GetShadowMap() const { return m_awShadowMap; }
  BYTE GetNumWater() const { return m_byNumWater; }
  const STileSplatInfo& GetTileSplatInfo() const { return m_SplatInfo; }
  IDirect3DTexture9* GetAlphaTexture(int index) const {
    return index >= 0 && index < MAXTERRAINTEXTURES ? m_apAlphaTexture[index] : nullptr;
  }
  IDirect3DTexture9* GetShadowTexture() const { return m_lpShadowTexture; }

 protected:
  // The file readers. Each reads one file whole through the pack manager and checks its size and
  // header before anything is copied; a failed read leaves the map as it was (water is reset).
  bool LoadHeightMapFile(const char* fileName);
  bool RAW_LoadTileMapFile(const char* fileName);
  bool LoadAttrMapFile(const char* fileName);
  bool LoadWaterMapFile(const char* fileName);
  bool LoadShadowMapFile(const char* fileName);

  void ResetWaterMap();

  IDirect3DTexture9* m_apAlphaTexture[MAXTERRAINTEXTURES];
  WORD m_awRawHeightMap[HEIGHTMAP_RAW_XSIZE * HEIGHTMAP_RAW_YSIZE];
  BYTE m_abyTileMap[TILEMAP_RAW_XSIZE * TILEMAP_RAW_YSIZE];
  BYTE m_abyAttrMap[ATTRMAP_XSIZE * ATTRMAP_YSIZE];
  BYTE m_abyWaterMap[WATERMAP_XSIZE * WATERMAP_YSIZE];
  signed char m_acNormalMap[NORMALMAP_XSIZE * NORMALMAP_YSIZE * 3];  // x, y, z of each vertex
  float m_fHeightScale = 0.0f;
  STileSplatInfo m_SplatInfo;
  BYTE m_byNumWater = 0;
  int32_t m_alWaterHeight[MAXWATERNUM];
  IDirect3DTexture9* m_lpShadowTexture = nullptr;  // the shadow image's texture; the image owns it
  WORD m_awShadowMap[SHADOWMAP_XSIZE * SHADOWMAP_YSIZE];

  static CTextureSet* ms_pTextureSet;
};
