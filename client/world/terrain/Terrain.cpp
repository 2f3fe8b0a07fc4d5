/*
 * Fills a pooled terrain cell from its files, derives normals and splats from them, and answers
 * height, normal, attribute, water and shadow queries from the filled maps. The height scale must
 * be set after Clear, which zeroes it, and before LoadHeightMap, because the normals are worked
 * out during that call. Shadow and minimap textures belong to their image instances, while the
 * alpha and marked textures are references the cell releases itself. Clear lets go of both kinds
 * before a cell returns to the pool.
 */
#include "Terrain.h"

#include <cmath>
#include <cstring>

#include "GraphicImage.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "Timer.h"

CDynamicPool<CTerrain> CTerrain::ms_kPool;

namespace {

// The image of a cell texture file, or null when the resource manager has none by that name.
CGraphicImage* CellTextureImage(const char* fileName) {
  if (!fileName || !CResourceManager::ms_singleton) return nullptr;
  CResource* resource = CResourceManager::ms_singleton->GetResourcePointer(fileName);
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  return static_cast<CGraphicImage*>(resource);
}

// Binds the file's image to the instance; its texture, or null (and the instance emptied).
IDirect3DTexture9* LoadCellTexture(const char* fileName, CGraphicImageInstance& instance) {
  CGraphicImage* image = CellTextureImage(fileName);
  // The instance is bound first because the texture is asked of it, not of the image. An empty
  // image has the binding undone below, so a null result leaves no image bound.
  if (image) instance.SetImagePointer(image);
  const CGraphicTexture* texture = image ? instance.GetTexturePointer() : nullptr;
  IDirect3DTexture9* d3dTexture = texture && !image->IsEmpty() ? texture->GetD3DTexture() : nullptr;
  if (!d3dTexture) instance.Destroy();
  return d3dTexture;
}

}  // namespace

CTerrain* CTerrain::New() {
  return ms_kPool.Alloc();
}

void CTerrain::Delete(CTerrain* terrain) {
  if (!terrain) return;
  terrain->Clear();
  ms_kPool.Free(terrain);
}

void CTerrain::DestroySystem() {
  ms_kPool.Destroy();
}

CTerrain::CTerrain() {
  std::memset(&m_MarkedSplatInfo, 0, sizeof(m_MarkedSplatInfo));
  Initialize();
}

CTerrain::~CTerrain() {
  DeallocateMarkedSplats();
  for (int i = 0; i < MAXTERRAINTEXTURES; ++i) {
    ReleaseTextureCompletely(m_apAlphaTexture[i]);
    m_SplatInfo.aSplat[i].pAlphaTexture = nullptr;
  }
}

// Drops every reference, including those held elsewhere, so no one may use the texture afterwards.
// With three references the message is traced with 2, then 1.
void CTerrain::ReleaseTextureCompletely(IDirect3DTexture9*& texture, const char* leftMessage) {
  if (!texture) return;
  for (;;) {
    const ULONG left = texture->Release();
    if (left == 0) break;
    if (leftMessage) TraceError(leftMessage, static_cast<int>(left));
  }
  texture = nullptr;
}

void CTerrain::Initialize() {
  m_bReady = false;
  m_strName.clear();
  // A coordinate of 0xFFFF puts the origin at 65535 * 25600 = 1677696000, so GetHeight answers 0
  // for ordinary positions.
  m_wX = m_wY = 0xFFFF;
  m_bMarked = 0;
  for (CTerrainPatch& patch : m_TerrainPatchList) patch.Clear();
}

void CTerrain::Clear() {
  DeallocateMarkedSplats();
  // The base nulls m_lpShadowTexture before the shadow image is let go below, so the pointer does
  // not outlive the image that owns its texture.
  CTerrainImpl::Clear();
  // A recycled cell shows nothing of the cell it was.
  m_ShadowImageInstance.Destroy();
  m_MiniMapImageInstance.Destroy();
  m_lpMiniMapTexture = nullptr;
  Initialize();
}

void CTerrain::SetCoordinate(uint16_t x, uint16_t y) {
  m_wX = x;
  m_wY = y;
}

void CTerrain::GetCoordinate(uint16_t* x, uint16_t* y) const {
  if (x) *x = m_wX;
  if (y) *y = m_wY;
}

// ---- the files --------------------------------------------------------------------------------

bool CTerrain::LoadHeightMap(const char* fileName) {
  const bool loaded = LoadHeightMapFile(fileName);
  const uint32_t start = ELTimer_GetMSec();
  // Runs after a failed read as well, on whatever heights are there. A height scale still at 0
  // makes every slope 0, and all normals come out as (0, 0, 127).
  CalculateNormal();
  Tracef("LoadHeightMap::CalculateNormal %d ms\n", static_cast<int>(ELTimer_GetMSec() - start));
  return loaded;
}

bool CTerrain::RAW_LoadTileMap(const char* fileName, bool /*bBGLoading*/) {
  const bool loaded = RAW_LoadTileMapFile(fileName);
  const uint32_t start = ELTimer_GetMSec();
  RAW_AllocateSplats();
  Tracef("CTerrain::RAW_AllocateSplats %d\n", static_cast<int>(ELTimer_GetMSec() - start));
  return loaded;
}

bool CTerrain::LoadAttrMap(const char* fileName) {
  return LoadAttrMapFile(fileName);
}

bool CTerrain::LoadWaterMap(const char* fileName) {
  return LoadWaterMapFile(fileName);
}

bool CTerrain::LoadShadowMap(const char* fileName) {
  return LoadShadowMapFile(fileName);
}

bool CTerrain::LoadShadowTexture(const char* fileName) {
  const uint32_t start = ELTimer_GetMSec();
  m_lpShadowTexture = LoadCellTexture(fileName, m_ShadowImageInstance);
  if (!m_lpShadowTexture) TraceError(" CTerrain::LoadShadowTexture - ShadowTexture is Empty");
  Tracef("CTerrain::LoadShadowTexture %d ms\n", static_cast<int>(ELTimer_GetMSec() - start));
  return m_lpShadowTexture != nullptr;
}

bool CTerrain::LoadMiniMapTexture(const char* fileName) {
  const uint32_t start = ELTimer_GetMSec();
  m_lpMiniMapTexture = LoadCellTexture(fileName, m_MiniMapImageInstance);
  if (!m_lpMiniMapTexture) {
    Tracen(" CTerrain::LoadMiniMapTexture - MiniMapTexture Error");
    return false;
  }
  Tracef("CTerrain::LoadMiniMapTexture %d ms\n", static_cast<int>(ELTimer_GetMSec() - start));
  return true;
}

// ---- derived data and queries -----------------------------------------------------------------

void CTerrain::CalculateNormal() {
  const float s = m_fHeightScale;
  for (int i = 0; i < NORMALMAP_YSIZE; ++i) {
    for (int j = 0; j < NORMALMAP_XSIZE; ++j) {
      // Vertex (j, i) is raw sample (j + 1, i + 1). The border samples keep its neighbours in
      // range at the edges: j = 128 reads column 130, the last of 131.
      const float left = GetRawHeightSample(j, i + 1);
      const float right = GetRawHeightSample(j + 2, i + 1);
      const float above = GetRawHeightSample(j + 1, i);
      const float below = GetRawHeightSample(j + 1, i + 2);
      // The two samples of each slope are 400 units apart.
      const float nx = s * (right - left);
      const float ny = s * (below - above);
      // 160000 is 400 squared, so k scales the vector (nx, ny, 400) to length 127. For nx = 300
      // and ny = 0 the length is 500, k is 0.254, and the truncated bytes are (76, 0, 101).
      const float k = 127.0f / std::sqrt(nx * nx + ny * ny + 160000.0f);
      signed char* normal = &m_acNormalMap[(i * NORMALMAP_XSIZE + j) * 3];
      normal[0] = static_cast<signed char>(static_cast<int>(nx * k));
      normal[1] = static_cast<signed char>(static_cast<int>(ny * k));
      normal[2] = static_cast<signed char>(static_cast<int>(400.0f * k));
    }
  }
}

CTerrainPatch* CTerrain::GetTerrainPatchPtr(uint8_t x, uint8_t y) {
  if (x >= PATCH_XCOUNT || y >= PATCH_YCOUNT) return nullptr;
  return &m_TerrainPatchList[y * PATCH_XCOUNT + x];
}

float CTerrain::GetHeight(int x, int y) const {
  const int64_t lx = int64_t(x) - int64_t(m_wX) * TERRAIN_XSIZE;
  const int64_t ly = int64_t(y) - int64_t(m_wY) * TERRAIN_YSIZE;
  // The far edge counts as inside: lx = 25600 gives i = 128 and fx = 0, and sample i + 2 = 130 is
  // still the last column.
  if (lx < 0 || ly < 0 || lx > TERRAIN_XSIZE || ly > TERRAIN_YSIZE) return 0.0f;

  const int i = static_cast<int>(lx / CELLSCALE);
  const int j = static_cast<int>(ly / CELLSCALE);
  const float fx = static_cast<float>(lx % CELLSCALE);
  const float fy = static_cast<float>(ly % CELLSCALE);
  const float s = m_fHeightScale;
  const float h00 = s * GetRawHeightSample(i + 1, j + 1);
  const float h10 = s * GetRawHeightSample(i + 2, j + 1);
  const float h01 = s * GetRawHeightSample(i + 1, j + 2);
  const float h11 = s * GetRawHeightSample(i + 2, j + 2);
  // Each quad is two triangles split along its diagonal from (0, 0) to (1, 1).
  if (fy < fx) return h00 + fx * (h10 - h00) / CELLSCALE + fy * (h11 - h10) / CELLSCALE;
  // This is the triangle (0, 0), (0, 1), (1, 1). With h00 = 0, h01 = 100 and h11 = 200, fx = 50
  // and fy = 150 give 25 + 75 = 100. Where fx equals fy both formulas agree, so the triangles meet
  // without a step.
  return h00 + fx * (h11 - h01) / CELLSCALE + fy * (h01 - h00) / CELLSCALE;
}

bool CTerrain::GetNormal(int x, int y, D3DXVECTOR3* normal) const {
  // Into the cell; a position of exactly 25600 stays on the last vertex.
  auto wrap = [](int v) {
    if (v >= 0 && v <= TERRAIN_XSIZE) return v;
    // The remainder keeps the sign of v, so negatives are lifted by one cell: -200 becomes 25400,
    // vertex 127, and 25800 becomes 200, vertex 1.
    const int r = v % TERRAIN_XSIZE;
    return r < 0 ? r + TERRAIN_XSIZE : r;
  };
  const int vx = wrap(x) / CELLSCALE;
  const int vy = wrap(y) / CELLSCALE;
  const signed char* stored = &m_acNormalMap[(vy * NORMALMAP_XSIZE + vx) * 3];
  // CalculateNormal stores x as the uphill slope, so it is negated here: (76, 0, 101) reads back
  // as about (-0.60, 0, 0.80).
  if (normal) *normal = D3DXVECTOR3(-stored[0] / 127.0f, stored[1] / 127.0f, stored[2] / 127.0f);
  return true;
}

bool CTerrain::isAttrOn(uint16_t x, uint16_t y, uint8_t attr) const {
  if (x >= ATTRMAP_XSIZE || y >= ATTRMAP_YSIZE) {
    Tracenf(
        "CTerrain::isAttrOn Coordiante Error! Return false... Input Coord - X : %d, Y : %d ( Limit X : %d, Y "
        ": %d)",
        x, y, ATTRMAP_XSIZE, ATTRMAP_YSIZE);
    return false;
  }
  const uint8_t bits = m_abyAttrMap[y * ATTRMAP_XSIZE + x];
  if (attr < 16) return (bits & attr) != 0;
  // The upper nibble is compared as a whole value, not bit by bit: 0x31 does not match attr 0x10,
  // though they share a bit. The low nibble of attr is ignored.
  return (bits & 0xF0) == (attr & 0xF0);
}

bool CTerrain::GetWaterHeight(uint16_t x, uint16_t y, long* height) const {
  // A position off the map gets 0xFF, which always fails the test below because the count is a
  // byte of at most 255.
  const uint8_t index =
      x < WATERMAP_XSIZE && y < WATERMAP_YSIZE ? m_abyWaterMap[y * WATERMAP_XSIZE + x] : 0xFF;
  // An index at the count names a slot no file filled.
  if (index >= m_byNumWater) {
    Tracenf("CTerrain::GetWaterHeight (X %d, Y %d) ERROR!", x, y);
    return false;
  }
  if (height) *height = m_alWaterHeight[index] / 2;
  return true;
}

DWORD CTerrain::GetShadowMapColor(float x, float y) const {
  // Written as a negated range test so that a NaN coordinate also gets white instead of reaching
  // the index.
  if (!(x >= 0.0f && x < TERRAIN_XSIZE && y >= 0.0f && y < TERRAIN_YSIZE)) return 0xFFFFFFFF;
  const int column = static_cast<int>(x / TERRAIN_XSIZE * 255.0f);
  const int row = static_cast<int>(y / TERRAIN_YSIZE * 255.0f);
  const WORD v = m_awShadowMap[row * SHADOWMAP_XSIZE + column];
  const DWORD redGreen = ((v >> 5) & 31) * 8;
  const DWORD blue = ((v >> 10) & 31) * 8;
  return 0xFF000000u | (redGreen << 16) | (redGreen << 8) | blue;
}

// ---- the marked area --------------------------------------------------------------------------

void CTerrain::AllocateMarkedSplats(const uint8_t* alpha) {
  // The old mark goes first, so a null alpha or a failure below leaves the cell unmarked.
  ReleaseTextureCompletely(m_lpMarkedTexture);
  m_MarkedSplatInfo.aSplat[0].pAlphaTexture = nullptr;
  m_bMarked = 0;
  if (!alpha || !ms_lpd3dDevice) return;

  IDirect3DTexture9* texture = nullptr;
  if (FAILED(ms_lpd3dDevice->CreateTexture(SPLAT_TEXTURE_SIZE, SPLAT_TEXTURE_SIZE, 1, D3DUSAGE_DYNAMIC,
                                           D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr)) ||
      !texture)
    return;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) {
    texture->Release();
    return;
  }
  for (int y = 0; y < SPLAT_TEXTURE_SIZE; ++y) {
    // Rows are stepped by Pitch, in bytes, because it may be wider than 256 pixels. A mask value
    // of 0x80 becomes 0x80000000: alpha with black colour.
    DWORD* row = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (int x = 0; x < SPLAT_TEXTURE_SIZE; ++x) row[x] = DWORD(alpha[y * SPLAT_TEXTURE_SIZE + x]) << 24;
  }
  texture->UnlockRect(0);

  m_lpMarkedTexture = texture;
  m_MarkedSplatInfo.aSplat[0].pAlphaTexture = texture;
  m_bMarked = 1;
}

void CTerrain::DeallocateMarkedSplats() {
  ReleaseTextureCompletely(m_lpMarkedTexture);
  m_bMarked = 0;
  std::memset(&m_MarkedSplatInfo, 0, sizeof(m_MarkedSplatInfo));
}
