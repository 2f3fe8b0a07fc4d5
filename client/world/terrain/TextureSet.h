#pragma once

// The ground textures of one outdoor map. Every cell's tile map names a texture by its index here;
// index 0 is the empty texture and any index past the list gives the error texture. Each texture
// keeps its image, repetitions and offsets and the texture-coordinate transform the terrain drawing
// uses for it.

#include <cstdint>
#include <string>
#include <vector>

#include "GraphicImageInstance.h"
#include "d3d9.h"
#include "d3dx9.h"

struct STerrainTexture {
  STerrainTexture();
  // A copy holds its own reference to the same image.
  STerrainTexture(const STerrainTexture& other);
  STerrainTexture& operator=(const STerrainTexture& other);
  ~STerrainTexture() = default;

  std::string m_strFileName;
  IDirect3DTexture9* m_lpTexture = nullptr;  // the image's texture; the image owns it
  CGraphicImageInstance m_ImageInstance;
  float m_fUScale = 4.0f;
  float m_fVScale = 4.0f;
  float m_fUOffset = 0.0f;
  float m_fVOffset = 0.0f;
  bool m_bSplat = true;
  uint16_t m_wBegin = 0;
  uint16_t m_wEnd = 0;
  D3DXMATRIX m_matTransform;  // all zero until the texture is set
};

class CTextureSet {
 public:
  static constexpr const char* kErrorTextureFileName = "d:/tolv work/special/error.tga";

  CTextureSet();
  virtual ~CTextureSet();

  CTextureSet(const CTextureSet&) = delete;
  CTextureSet& operator=(const CTextureSet&) = delete;

  // Reads a texture set file ("textureset", "texturecount" of 0 to 255, "texture001".. with file,
  // u scale, v scale, u offset, v offset, splat, begin, end). False for an unreadable file or a
  // missing or bad kind or count; an entry that cannot be set keeps its defaults.
  bool Load(const char* fileName, float texCoordBase);
  bool SetTexture(uint32_t index, const char* fileName, float uScale, float vScale, float uOffset,
                  float vOffset, bool splat, uint16_t begin, uint16_t end, float texCoordBase);
  void AddEmptyTexture();

  uint32_t GetTextureCount() const { return static_cast<uint32_t>(m_TextureVector.size()); }
  // The entry, or the error texture for an index at or past the count.
  STerrainTexture& GetTexture(uint32_t index);
  const char* GetFileName() const { return m_stFileName.c_str(); }

 private:
  std::vector<STerrainTexture> m_TextureVector;
  STerrainTexture m_ErrorTexture;
  std::string m_stFileName;
};
