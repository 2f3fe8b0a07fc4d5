// The outdoor map's life cycle, its setting file "Setting.txt" and the loading of one cell's files.

#include "MapOutdoor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Area.h"
#include "EffectManager.h"
#include "GraphicImage.h"
#include "MultiTextData.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "SpeedTreeForest.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace map_outdoor_load {

constexpr const char* kEnvironmentFolder = "d:/tolv work/environment/";
constexpr const char* kTextureSetPrefix = "textureset";

// Value i of a key, or an empty text when the line has fewer values.
const std::string& TokenAt(const std::vector<std::string>& tokens, size_t i) {
  // Static, so the returned reference outlives the call. A reference to tokens[i] is good only
  // while the caller's vector lives unchanged.
  static const std::string s_empty;
  return i < tokens.size() ? tokens[i] : s_empty;
}

// A whole number as the engine's readers take it (leading blanks, a sign, digits; anything after is
// ignored; nothing readable is 0), held to the 64-bit range.
int64_t ToInteger(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int64_t>(value);
}

// The cell folder "<map folder>\<x x 1000 + y, six digits>\".
std::string CellFolder(const std::string& mapFolder, uint16_t x, uint16_t y) {
  char number[16];
  // Cell (3, 12) gives 3 x 1000 + 12 = 3012, written "003012". Two cells can't share a folder
  // while y stays below 1000, which the limit of 256 cells a side ensures. Even x = y = 65535
  // needs only 8 digits, so the buffer has room.
  std::snprintf(number, sizeof(number), "%06u", static_cast<unsigned>(x) * 1000u + y);
  return mapFolder + "\\" + number + "\\";
}

}  // namespace map_outdoor_load

bool CMapOutdoor::MAPOUTDOOR_GET_HEIGHT_USE2D = true;

CMapOutdoor::CMapOutdoor() {
  m_kPool_kMonsterAreaInfo.Create(64);
  // The guild areas' white and the see-through blockers' alpha.
  if (CResourceManager::ms_singleton) {
    for (auto [instance, fileName] :
         {std::pair{&m_attrImageInstance, kWhiteTextureFileName},
          std::pair{&m_BuildingTransparentImageInstance, kPCBlockerAlphaFileName}}) {
      CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName);
      // The static_cast below checks nothing itself, so only a resource that reports the image
      // type is handed over; otherwise the instance stays as constructed.
      if (resource && resource->IsType(CGraphicImage::Type()))
        instance->SetImagePointer(static_cast<CGraphicImage*>(resource));
    }
  }
  // Many fields have no value until this call, so nothing before it may read them. Called from a
  // constructor, it runs this class's version and not a derived override.
  Initialize();
  __SoftwareTransformPatch_Initialize();
  __SoftwareTransformPatch_Create();
}

CMapOutdoor::~CMapOutdoor() {
  __SoftwareTransformPatch_Destroy();
  Destroy();
  // The cells may still point at this map's texture set.
  if (CTerrainImpl::GetTextureSet() == &m_TextureSet) CTerrainImpl::SetTextureSet(nullptr);
}

void CMapOutdoor::Clear() {
  UnloadWaterTexture();
  // Destroy has to run first. Initialize sets the slots to null and empties the cell vectors
  // without deleting a cell, so in the other order the loaded cells would be lost.
  Destroy();
  Initialize();
}

bool CMapOutdoor::Initialize() {
  // The qualified name matters: a plain Clear() would call CMapOutdoor::Clear, which calls
  // Initialize again without end. The base version also empties the map name, so SetName must be
  // called again before the next Load, while the parent name stays.
  CMapBase::Clear();

  // The seasonal tree is let go (the forest keeps its own list) and the script effects are taken down.
  m_kXMas.m_pkTree.reset();
  m_kXMas.m_iEffectID = -1;
  if (CEffectManager::ms_singleton)
    for (const auto& [id, index] : m_kMap_dwID_iEffectID)
      CEffectManager::Instance().DestroyEffectInstance(unsigned(index));
  m_kMap_dwID_iEffectID.clear();

  for (int i = 0; i < kSlotCount; ++i) {
    m_pTerrain[i] = nullptr;
    m_pArea[i] = nullptr;
  }
  m_TerrainVector.clear();
  m_AreaVector.clear();
  m_TerrainDeleteVector.clear();
  m_AreaDeleteVector.clear();

  m_lViewRadius = 0;
  m_fHeightScale = 0.0f;
  m_sTerrainCountX = m_sTerrainCountY = 0;
  m_sCurCoordX = m_sCurCoordY = -1;
  m_sPrevCoordX = m_sPrevCoordY = -1;
  m_lCurCoordStartX = m_lCurCoordStartY = 0;
  m_lCurPatchX = m_lCurPatchY = 0;
  m_lOldPatchX = m_lOldPatchY = -1;
  m_dwBaseX = m_dwBaseY = 0;
  m_v3Player = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

  m_pTerrainPatchProxyList.reset();
  m_wPatchCount = 0;
  m_pRootNode.reset();
  for (int i = 0; i < kIndexBufferCount; ++i) {
    m_IndexBuffer[i].Destroy();
    m_wNumIndices[i] = 0;
  }
  m_iPatchTerrainVertexCount = 0;
  m_iPatchTerrainVertexSize = 0;
  m_bSettingTerrainVisible = false;
  // One unit of texture coordinate per 3200-unit patch side. LoadSetting derives the splat matrix
  // from this value.
  m_fTerrainTexCoordBase = 1.0f / 3200.0f;
  D3DXMatrixIdentity(&m_matSplatAlpha);
  D3DXMatrixIdentity(&m_matStaticShadow);
  D3DXMatrixIdentity(&m_matDynamicShadowScale);
  D3DXMatrixIdentity(&m_matScreen);

  m_fOpaqueWaterDepth = kOpaqueWaterDepth;
  m_bDungeon = false;
  m_bEnablePortal = false;
  m_envDataName.clear();
  m_strEnvironmentDataPath.clear();
  __HeightCache_Init();

  // The drawing's defaults.
  InitializeVisibleParts();
  m_iSplatLimit = kDefaultSplatLimit;
  m_eTerrainRenderSort = DISTANCE_SORT;
  m_bTransparentTree = true;
  m_bDrawWireFrame = false;
  m_bDrawShadow = false;
  m_bDrawChrShadow = false;
  m_dwLightVersion = 0;
  m_PatchVector.clear();
  m_iRenderedPatchNum = m_iRenderedSplatNum = m_iRenderedSplatNumSqSum = 0;
  m_RenderedSplatNumVector.clear();
  std::fill(std::begin(m_abRenderedTexture), std::end(m_abRenderedTexture), false);
  m_RenderedTextureNumVector.clear();
  m_dwRenderedGraphicThingInstanceNum = m_dwRenderedGraphicThingBlendInstanceNum = 0;
  D3DXMatrixIdentity(&m_matWorldForCommonUse);
  // 0.0015625 is 1 / 640, so a ground texture repeats five times along a 3200-unit patch. The
  // minus sign turns y round, as in the matrices LoadSetting builds.
  D3DXMatrixScaling(&m_matTexTileScale, 0.0015625f, -0.0015625f, 0.0f);
  D3DXMatrixIdentity(&m_matViewInverse);
  D3DXMatrixIdentity(&m_matLightView);
  D3DXMatrixIdentity(&m_matDynamicShadow);
  for (int i = 0; i < kIndexBufferCount; ++i) {
    m_WireFrameIndexBuffer[i].Destroy();
    m_wNumWireFrameIndices[i] = 0;
  }
  m_wShadowMapSize = kDefaultShadowMapSize;
  m_ShadowReceiverVector.clear();
  m_PCBlockerVector.clear();
  m_rkList_kGuildArea.clear();
  return true;
}

// The map name and parent name are left alone, and Load relies on that: it calls Destroy first and
// then builds its file paths from them.
bool CMapOutdoor::Destroy() {
  // Load begins with Destroy, so SetDungeon and EnablePortal take lasting effect only when called
  // after Load.
  m_bDungeon = false;
  m_bEnablePortal = false;

  XMasTree_Destroy();
  // The cells go before the DestroySystem calls further down, which drop the pools that cells are
  // taken from.
  DestroyTerrain();
  DestroyArea();

  m_pTerrainPatchProxyList.reset();
  m_wPatchCount = 0;
  for (int i = 0; i < kIndexBufferCount; ++i) {
    m_IndexBuffer[i].Destroy();
    m_wNumIndices[i] = 0;
  }
  for (int i = 0; i < kIndexBufferCount; ++i) {
    m_WireFrameIndexBuffer[i].Destroy();
    m_wNumWireFrameIndices[i] = 0;
  }
  FreeQuadTree();
  ReleaseCharacterShadowTexture();
  // The frame's lists point at objects of the areas that go now.
  m_ShadowReceiverVector.clear();
  m_PCBlockerVector.clear();
  m_PatchVector.clear();

  CTerrain::DestroySystem();
  CArea::DestroySystem();

  // The records must be cleared and handed back while their pool still exists; after the pool's
  // Destroy the pointers in the vector would no longer be valid.
  RemoveAllMonsterAreaInfo();
  m_rkList_kGuildArea.clear();
  m_kPool_kMonsterAreaInfo.Destroy();

  if (CSpeedTreeForestDirectX::ms_singleton) CSpeedTreeForestDirectX::Instance().Clear();
  return true;
}

const std::string& CMapOutdoor::GetMapFolder() const {
  // For a map "b" with parent "a" this is "a": the settings and cell folders come from "a", while
  // LoadProperty still reads the property file of "b". The reference is to a member, so it changes
  // with the next SetName or LoadProperty.
  return GetParentMapName().empty() ? GetName() : GetParentMapName();
}

bool CMapOutdoor::Load(float x, float y, float z) {
  Destroy();

  // The parent name has to be known by now, so a map that uses another map's files needs
  // LoadProperty before Load.
  const std::string settingFile = GetMapFolder() + "\\Setting.txt";
  if (!LoadSetting(settingFile.c_str())) {
    TraceError("CMapOutdoor::Load : LoadSetting(%s) Failed", settingFile.c_str());
    return false;
  }

  // The order counts: the square of proxies is sized by the view radius that LoadSetting has just
  // stored, and the quadtree is built over those proxies. Both must exist before the Update below
  // points the proxies at patches.
  CreateTerrainPatchProxyList();
  BuildQuadTree();
  LoadWaterTexture();
  CreateCharacterShadowTexture();

  m_lOldPatchX = m_lOldPatchY = -1;
  // Destroy emptied the cells: the first update streams the 3 x 3 anew, also when this map was
  // loaded before at the same cell (a warp within one map, or to the same cell of another).
  m_sCurCoordX = m_sCurCoordY = -1;
  m_sPrevCoordX = m_sPrevCoordY = -1;

  if (CSpeedTreeForestDirectX::ms_singleton)
    CSpeedTreeForestDirectX::Instance().SetRenderingDevice(ms_lpd3dDevice);

  Update(x, y, z);

  // Heights asked for before this point may belong to other ground, so the cache starts anew once
  // the cells are in place.
  __HeightCache_Init();
  __ResolveEnvironmentPath();
  return true;
}

void CMapOutdoor::__ResolveEnvironmentPath() {
  if (!m_envDataName.empty()) {
    const std::string inMapFolder = GetMapFolder() + "\\" + m_envDataName;
    // The map's own folder wins when the pack holds the file there. Otherwise, or without a pack
    // manager, the shared folder is used, and that path is stored without testing that the file
    // exists.
    if (CVornPackManager::ms_singleton && CVornPackManager::Instance().isExist(inMapFolder.c_str())) {
      m_strEnvironmentDataPath = inMapFolder;
      return;
    }
    m_strEnvironmentDataPath = std::string(map_outdoor_load::kEnvironmentFolder) + m_envDataName;
    return;
  }
  // Without an environment name the set is named by the map name's last two characters; a name
  // shorter than that is taken whole.
  const std::string& name = GetName();
  // A map named "field_a1" gives "a1.msenv" and one named "x" gives "x.msenv". The size test is
  // needed because size() - 2 is unsigned and would wrap for a shorter name, making substr throw.
  // The map's own name is used here, not its parent's.
  const std::string tail = name.size() >= 2 ? name.substr(name.size() - 2) : name;
  m_strEnvironmentDataPath = std::string(map_outdoor_load::kEnvironmentFolder) + tail + ".msenv";
}

bool CMapOutdoor::LoadSetting(const char* fileName) {
  using map_outdoor_load::ToInteger;
  using map_outdoor_load::TokenAt;

  CTokenVectorMap tokens;
  if (!LoadMultipleTextData(fileName, tokens)) {
    TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - LoadMultipleTextData", fileName);
    return false;
  }

  static const char* const kRequiredKeys[] = {"scripttype",  "viewradius", "cellscale",
                                              "heightscale", "mapsize",    "textureset"};
  // Checking the keys first means that tokens[...] below finds an entry and doesn't insert an
  // empty one. A key may still lack values, which TokenAt turns into an empty text.
  for (const char* key : kRequiredKeys) {
    if (tokens.find(key) == tokens.end()) {
      TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - FIND '%s' - FAILED", fileName, key);
      return false;
    }
  }

  const auto visible = tokens.find("terrainvisible");
  // Without the key the terrain is visible. A key with 0, with no value or with a text that isn't
  // a number gives false, since ToInteger reads all of these as 0.
  m_bSettingTerrainVisible = visible == tokens.end() || ToInteger(TokenAt(visible->second, 0)) != 0;

  if (TokenAt(tokens["scripttype"], 0) != "MapSetting") {
    TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - Resourse Type ERROR", fileName);
    return false;
  }

  const int64_t viewRadius = ToInteger(TokenAt(tokens["viewradius"], 0));
  // A missing or unreadable value arrives here as 0 and is refused together with the negative
  // ones.
  if (viewRadius <= 0) {
    TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - VIEWRADIUS IS NOT GREATER THAN 0", fileName);
    return false;
  }
  // At the limit the square has 1024 / 8 + 2 = 130 proxies a side, 16900 in all, which fits the
  // 16-bit m_wPatchCount.
  if (viewRadius > kMaxViewRadius) {
    TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - VIEWRADIUS IS GREATER THAN %d", fileName,
               static_cast<int>(kMaxViewRadius));
    return false;
  }
  // Heights are raw values up to 65535 times the scale, and the cells' normals square their
  // differences: a scale that is not a number, or so large that those overflow, is refused.
  const double heightScale = std::atof(TokenAt(tokens["heightscale"], 0).c_str());
  // Written as a negated <= because a comparison with NaN is false: NaN is refused here, while a
  // test for "greater than" would let it through. Infinity is refused too. A text that isn't a
  // number reads as 0 and passes.
  if (!(std::fabs(heightScale) <= kMaxHeightScale)) {
    TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - HEIGHTSCALE IS OUT OF RANGE", fileName);
    return false;
  }
  // Stored only after both values have passed, so a file refused for either leaves the earlier
  // radius and scale in place.
  m_lViewRadius = viewRadius;
  m_fHeightScale = static_cast<float>(heightScale);

  const std::vector<std::string>& mapSize = tokens["mapsize"];
  SetTerrainCount(ToInteger(TokenAt(mapSize, 0)), ToInteger(TokenAt(mapSize, 1)));

  const auto base = tokens.find("baseposition");
  if (base != tokens.end()) {
    SetBaseXY(static_cast<uint32_t>(ToInteger(TokenAt(base->second, 0))),
              static_cast<uint32_t>(ToInteger(TokenAt(base->second, 1))));
  }

  std::string textureSet = TokenAt(tokens["textureset"], 0);
  // Compares only the first ten characters, with case: "field.txt" becomes "textureset\field.txt",
  // while a name that already starts with the prefix is left as it is.
  if (textureSet.compare(0, std::char_traits<char>::length(map_outdoor_load::kTextureSetPrefix),
                         map_outdoor_load::kTextureSetPrefix) != 0)
    textureSet = std::string(map_outdoor_load::kTextureSetPrefix) + "\\" + textureSet;
  if (!m_TextureSet.Load(textureSet.c_str(), m_fTerrainTexCoordBase)) {
    TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - LOAD TEXTURE SET(%s) ERROR", fileName,
               textureSet.c_str());
    return false;
  }
  // The cells reach the set through this one static pointer, so one map's set is current at a
  // time. It is set before Load streams the first cells, and the destructor takes it back if it is
  // still this map's.
  CTerrainImpl::SetTextureSet(&m_TextureSet);

  const auto environment = tokens.find("environment");
  if (environment != tokens.end()) {
    // A key without a value is logged but doesn't fail the load; with the name empty,
    // __ResolveEnvironmentPath falls back on the map name's last characters.
    if (environment->second.empty()) {
      TraceError("MapOutdoor::LoadSetting(c_szFileName=%s) - Failed to load environment data\n", fileName);
      m_envDataName.clear();
    } else {
      m_envDataName = environment->second.front();
    }
  }

  // Splats span a cell; the static shadow map spans a cell; the character shadow spans 2550 units
  // around its centre; the screen matrix maps the back buffer to 0..1.
  const float s = m_fTerrainTexCoordBase;
  // With s at 1 / 3200, s / 8 is 1 / 25600, one span over a cell side. The shift of 4.6 x s is
  // about 0.0014 in texture space, or 36.8 world units.
  D3DXMatrixScaling(&m_matSplatAlpha, s / 8.0f, -s / 8.0f, 0.0f);
  m_matSplatAlpha._41 = 4.6f * s;
  m_matSplatAlpha._42 = 4.6f * s;

  D3DXMatrixScaling(&m_matStaticShadow, 1.0f / kCellUnits, -1.0f / kCellUnits, 0.0f);
  m_matStaticShadow._41 = 0.0f;
  m_matStaticShadow._42 = 0.0f;

  // The centre lands on 0.5. A point 1275 units along x gives 1275 / 2550 + 0.5 = 1.0, the edge of
  // the texture; the same distance along y gives 0, since y is turned round.
  D3DXMatrixScaling(&m_matDynamicShadowScale, 1.0f / 2550.0f, -1.0f / 2550.0f, 1.0f);
  m_matDynamicShadowScale._41 = 0.5f;
  m_matDynamicShadowScale._42 = 0.5f;

  // Expects coordinates measured from the middle of the screen: at a width of 800, x = -400 gives
  // 0 and x = 400 gives 1. The screen size must be set before the settings are loaded, as it is
  // the divisor.
  D3DXMatrixScaling(&m_matScreen, 1.0f / static_cast<float>(ms_iWidth),
                    -1.0f / static_cast<float>(ms_iHeight), 1.0f);
  m_matScreen._41 = 0.5f;
  m_matScreen._42 = 0.5f;
  return true;
}

void CMapOutdoor::CopySettingFromGlobalSetting(CTerrain* terrain) const {
  terrain->SetHeightScale(m_fHeightScale);
  terrain->SetWaterOpacityDepth(m_fOpaqueWaterDepth);
}

bool CMapOutdoor::LoadTerrain(uint16_t x, uint16_t y, int64_t, int64_t) {
  // The vector can also hold cells outside the current 3 x 3 that haven't been queued for
  // deletion, so a player who turns back gets such a cell without its files being read again.
  for (CTerrain* terrain : m_TerrainVector) {
    uint16_t tx, ty;
    terrain->GetCoordinate(&tx, &ty);
    if (tx == x && ty == y) return true;
  }

  const uint32_t start = ELTimer_GetMSec();
  const std::string folder = map_outdoor_load::CellFolder(GetMapFolder(), x, y);

  CTokenVectorMap tokens;
  if (!LoadMultipleTextData((folder + "AreaProperty.txt").c_str(), tokens)) {
    TraceError("CMapOutdoor::LoadTerrain AreaProperty Read Error\n");
    return false;
  }
  const auto scriptType = tokens.find("scripttype");
  if (scriptType == tokens.end()) {
    TraceError("CMapOutdoor::LoadTerrain AreaProperty FileFormat Error 1\n");
    return false;
  }
  const auto areaName = tokens.find("areaname");
  if (areaName == tokens.end()) {
    TraceError("CMapOutdoor::LoadTerrain AreaProperty FileFormat Error 2\n");
    return false;
  }
  if (map_outdoor_load::TokenAt(scriptType->second, 0) != "AreaProperty") {
    TraceError("CMapOutdoor::LoadTerrain AreaProperty FileFormat Error 3\n");
    return false;
  }

  // A cell is taken only after the property file has passed its checks, so the early returns above
  // have nothing to give back.
  CTerrain* terrain = CTerrain::New();
  terrain->Clear();
  terrain->SetMapOutDoor(this);
  terrain->SetCoordinate(x, y);
  // Handed over before the files are read, so the loaders and CalculateTerrainPatch can already
  // work with the map's values.
  CopySettingFromGlobalSetting(terrain);

  // From here on a file that fails is at most logged: the cell is kept with whatever did load, and
  // the result is still true. The results of the two .dds loads aren't looked at.
  if (!terrain->LoadWaterMap((folder + "water.wtr").c_str()))
    TraceError(" CMapOutdoor::LoadTerrain(%d, %d) LoadWaterMap ERROR", x, y);
  if (!terrain->LoadHeightMap((folder + "height.raw").c_str()))
    TraceError(" CMapOutdoor::LoadTerrain(%d, %d) LoadHeightMap ERROR", x, y);
  if (!terrain->LoadAttrMap((folder + "attr.atr").c_str()))
    TraceError(" CMapOutdoor::LoadTerrain(%d, %d) LoadAttrMap ERROR", x, y);
  if (!terrain->RAW_LoadTileMap((folder + "tile.raw").c_str()))
    TraceError(" CMapOutdoor::LoadTerrain(%d, %d) RAW_LoadTileMap ERROR", x, y);
  terrain->LoadShadowTexture((folder + "shadowmap.dds").c_str());
  if (!terrain->LoadShadowMap((folder + "shadowmap.raw").c_str()))
    TraceError(" CMapOutdoor::LoadTerrain(%d, %d) LoadShadowMap ERROR", x, y);
  terrain->LoadMiniMapTexture((folder + "minimap.dds").c_str());

  terrain->SetName(map_outdoor_load::TokenAt(areaName->second, 0));
  terrain->CalculateTerrainPatch();
  terrain->SetReady();
  Tracef("CMapOutdoor::LoadTerrain %d\n", static_cast<int>(ELTimer_GetMSec() - start));
  // This doesn't put the cell into a slot; m_pTerrain shows it only after the next
  // AssignTerrainPtr.
  m_TerrainVector.push_back(terrain);
  return true;
}

bool CMapOutdoor::LoadArea(uint16_t x, uint16_t y, int64_t, int64_t) {
  for (CArea* area : m_AreaVector) {
    uint16_t ax, ay;
    area->GetCoordinate(&ax, &ay);
    if (ax == x && ay == y) return true;
  }

  CArea* area = CArea::New();
  area->SetMapOutDoor(this);
  area->SetCoordinate(x, y);
  if (!area->Load(map_outdoor_load::CellFolder(GetMapFolder(), x, y).c_str()))
    TraceError(" CMapOutdoor::LoadArea(%d, %d) LoadArea ERROR", x, y);
  m_AreaVector.push_back(area);
  // A cell that loads after the map's EnablePortal call takes the stored flag from here.
  area->EnablePortal(m_bEnablePortal);
  return true;
}

void CMapOutdoor::AssignTerrainPtr() {
  OnPreAssignTerrainPtr();
  // Emptied first because a slot beyond the map's edge, or one whose cell didn't load, gets
  // nothing below. It must stay null and not keep a cell of the old neighbourhood, so users of the
  // slots have to expect null.
  for (int i = 0; i < kSlotCount; ++i) {
    m_pTerrain[i] = nullptr;
    m_pArea[i] = nullptr;
  }

  // The same as the larger of m_sCurCoordX - 1 and 0. On a map 4 cells wide, cell 0 gives the
  // range 0..1 and cell 3 gives 2..3.
  const int64_t minX = std::max<int64_t>(m_sCurCoordX, 1) - 1;
  const int64_t maxX = std::min<int64_t>(m_sTerrainCountX - 1, m_sCurCoordX + 1);
  const int64_t minY = std::max<int64_t>(m_sCurCoordY, 1) - 1;
  const int64_t maxY = std::min<int64_t>(m_sTerrainCountY - 1, m_sCurCoordY + 1);
  auto slotOf = [&](uint16_t x, uint16_t y) -> int {
    if (x < minX || x > maxX || y < minY || y > maxY) return -1;
    // With the player in cell (5, 5), cell (6, 4) gets (6 - 5 + 1) + 3 x (4 - 5 + 1) = 2, and the
    // player's own cell gets 1 + 3 = 4.
    return static_cast<int>((x - m_sCurCoordX + 1) + 3 * (y - m_sCurCoordY + 1));
  };

  for (CTerrain* terrain : m_TerrainVector) {
    uint16_t x, y;
    terrain->GetCoordinate(&x, &y);
    const int slot = slotOf(x, y);
    if (slot >= 0) m_pTerrain[slot] = terrain;
  }
  for (CArea* area : m_AreaVector) {
    uint16_t x, y;
    area->GetCoordinate(&x, &y);
    const int slot = slotOf(x, y);
    if (slot >= 0) m_pArea[slot] = area;
  }
}

bool CMapOutdoor::GetTerrainPointer(uint8_t slot, CTerrain** terrain) const {
  *terrain = slot < kSlotCount ? m_pTerrain[slot] : nullptr;
  return *terrain != nullptr;
}

bool CMapOutdoor::GetAreaPointer(uint8_t slot, CArea** area) const {
  *area = slot < kSlotCount ? m_pArea[slot] : nullptr;
  return *area != nullptr;
}

bool CMapOutdoor::SetTerrainCount(int64_t countX, int64_t countY) {
  // Both counts are checked before either is stored, so a refused pair leaves the old size whole.
  // The upper limit also keeps the casts to int16_t exact.
  if (countX < 1 || countY < 1 || countX > kMaxTerrainCount || countY > kMaxTerrainCount) return false;
  m_sTerrainCountX = static_cast<int16_t>(countX);
  m_sTerrainCountY = static_cast<int16_t>(countY);
  return true;
}

void CMapOutdoor::GetTerrainCount(int16_t* countX, int16_t* countY) const {
  *countX = m_sTerrainCountX;
  *countY = m_sTerrainCountY;
}

void CMapOutdoor::GetBaseXY(uint32_t* x, uint32_t* y) const {
  *x = m_dwBaseX;
  *y = m_dwBaseY;
}

void CMapOutdoor::SetBaseXY(uint32_t x, uint32_t y) {
  m_dwBaseX = x;
  m_dwBaseY = y;
}

void CMapOutdoor::GetCurCoordinate(int16_t* x, int16_t* y) const {
  *x = m_sCurCoordX;
  *y = m_sCurCoordY;
}

void CMapOutdoor::GetPrevCoordinate(int16_t* x, int16_t* y) const {
  *x = m_sPrevCoordX;
  *y = m_sPrevCoordY;
}

void CMapOutdoor::GetCurPatch(int64_t* x, int64_t* y) const {
  *x = m_lCurPatchX;
  *y = m_lCurPatchY;
}

void CMapOutdoor::GetLastPatch(int64_t* x, int64_t* y) const {
  *x = m_lOldPatchX;
  *y = m_lOldPatchY;
}

void CMapOutdoor::EnablePortal(bool enable) {
  m_bEnablePortal = enable;
  for (CArea* area : m_pArea)
    if (area) area->EnablePortal(enable);
}

void CMapOutdoor::RemoveAllMonsterAreaInfo() {
  // Each record is cleared before FreeAll hands it back, and the vector is emptied last because
  // its pointers then refer to records the pool may give out again. The pool itself stays usable.
  for (CMonsterAreaInfo* info : m_MonsterAreaInfoPtrVector) info->Clear();
  m_kPool_kMonsterAreaInfo.FreeAll();
  m_MonsterAreaInfoPtrVector.clear();
}
