#pragma once

// One terrain cell, 25600 units square: its maps (CTerrainImpl) with the data derived from them
// (normals, splats and their alpha textures, the marked-area texture), its place in the map, the
// shadow and minimap textures, and its 8 x 8 patches. Cells come from a pool and are recycled:
// the map takes one, clears it, gives it its coordinates and its owner's height scale and water
// opacity depth, reads its files and builds its patches. Game thread only; the pool is not locked.

#include <cstdint>
#include <string>

#include "GraphicBase.h"
#include "GraphicImageInstance.h"
#include "Pool.h"
#include "TerrainImpl.h"
#include "TerrainPatch.h"

class CMapOutdoor;

class CTerrain : public CTerrainImpl, public CGraphicBase {
 public:
  static constexpr float DEFAULT_WATER_OPACITY_DEPTH = 400.0f;
  static constexpr int SPLAT_TEXTURE_SIZE = 256;
  static constexpr int SPLAT_TEXTURE_LEVELS = 5;

  static CTerrain* New();
  // Clears the cell and returns it to the pool.
  static void Delete(CTerrain* terrain);
  static void DestroySystem();
  static CDynamicPool<CTerrain> ms_kPool;

  CTerrain();
  ~CTerrain() override;

  // Releases the marked-area texture, clears the maps, then Initialize.
  void Clear() override;
  // Not ready, no name, no coordinates, not marked, every patch cleared.
  void Initialize();

  void SetMapOutDoor(CMapOutdoor* map) { m_pOwnerOutdoorMap = map; }
  CMapOutdoor* GetMapOutDoor() const { return m_pOwnerOutdoorMap; }
  void SetCoordinate(uint16_t x, uint16_t y);
  void GetCoordinate(uint16_t* x, uint16_t* y) const;
  // The raw height at which water is fully opaque (the owner map's setting).
  void SetWaterOpacityDepth(float depth) { m_fWaterOpacityDepth = depth; }
  float GetWaterOpacityDepth() const { return m_fWaterOpacityDepth; }
  void SetName(const std::string& name) { m_strName = name; }
  const std::string& GetName() const { return m_strName; }
  void SetReady(bool ready = true) { m_bReady = ready; }
  bool IsReady() const { return m_bReady; }

  // The cell's files. The height, tile and attribute readers answer false when their file cannot
  // be read or is damaged, and the map keeps the values it had (0 after Clear); the normals and
  // splats are derived from whatever the maps hold afterwards.
  bool LoadHeightMap(const char* fileName);
  bool RAW_LoadTileMap(const char* fileName, bool bBGLoading = false);
  bool LoadAttrMap(const char* fileName);
  bool LoadWaterMap(const char* fileName);
  bool LoadShadowMap(const char* fileName);
  bool LoadShadowTexture(const char* fileName);
  bool LoadMiniMapTexture(const char* fileName);

  // Builds every patch marked for it from the heights, normals and water.
  void CalculateTerrainPatch();
  CTerrainPatch* GetTerrainPatchPtr(uint8_t x, uint8_t y);

  // World height at a map position (positive orientation, whole units); 0 outside the cell.
  float GetHeight(int x, int y) const;
  // The normal of the vertex at a cell-local position.
  bool GetNormal(int x, int y, D3DXVECTOR3* normal) const;
  // Attribute cell (x, y): attr below 16 shares a bit; 16 and above has the same upper nibble.
  bool isAttrOn(uint16_t x, uint16_t y, uint8_t attr) const;
  // Half the raw water height of water cell (x, y); false for a cell without water.
  bool GetWaterHeight(uint16_t x, uint16_t y, long* height) const;
  // The baked shadow colour at a cell-local position, opaque; white outside the cell.
  DWORD GetShadowMapColor(float x, float y) const;

  void AllocateMarkedSplats(const uint8_t* alpha);
  void DeallocateMarkedSplats();
  bool IsMarked() const { return m_bMarked != 0; }
  IDirect3DTexture9* GetMarkedTexture() const { return m_lpMarkedTexture; }
  const STileSplatInfo& GetMarkedSplatInfo() const { return m_MarkedSplatInfo; }

  IDirect3DTexture9* GetMiniMapTexture() const { return m_lpMiniMapTexture; }

 protected:
  virtual void RAW_CountTiles();
  void RAW_AllocateSplats();
  void RAW_GenerateSplat();
  // The alpha texture of one index from a 258 x 258 mask of 0 and 255; null on failure.
  IDirect3DTexture9* AddTexture32(int index, const uint8_t* mask);
  void CalculateNormal();
  // Releases until no reference remains (the message, when given, for every release that leaves some).
  static void ReleaseTextureCompletely(IDirect3DTexture9*& texture, const char* leftMessage = nullptr);

 private:
  std::string m_strName;
  uint16_t m_wX = 0xFFFF;
  uint16_t m_wY = 0xFFFF;
  bool m_bReady = false;
  CGraphicImageInstance m_ShadowImageInstance;
  CGraphicImageInstance m_MiniMapImageInstance;
  IDirect3DTexture9* m_lpMiniMapTexture = nullptr;  // the minimap image's texture
  CMapOutdoor* m_pOwnerOutdoorMap = nullptr;
  float m_fWaterOpacityDepth = DEFAULT_WATER_OPACITY_DEPTH;
  CTerrainPatch m_TerrainPatchList[TERRAIN_PATCHCOUNT];
  BOOL m_bMarked = 0;
  STileSplatInfo m_MarkedSplatInfo;
  IDirect3DTexture9* m_lpMarkedTexture = nullptr;  // the owning reference
};
