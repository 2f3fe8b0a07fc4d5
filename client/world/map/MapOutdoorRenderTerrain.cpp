// The terrain pass: the quadtree culled against the view, the visible patches sorted nearest first,
// three levels of detail by distance, and each patch's splats, baked and character shadows and fog on
// the device's transform (the path on the CPU is MapOutdoorRenderSoftware.cpp). Far patches beyond
// the fog are drawn flat in the fog colour.

#include <algorithm>
#include <cmath>

#include "CameraManager.h"
#include "EnvironmentData.h"
#include "MapOutdoor.h"
#include "MapOutdoorTerrainWalk.h"
#include "SpeedTreeWrapper.h"
#include "StateManager.h"
#include "StateSaver.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"

namespace map_outdoor_render_terrain {

// The fog colour of an environment as A8R8G8B8, each channel rounded and held to a byte.
DWORD FogColourOf(const D3DXCOLOR& colour) {
  // Rounding is to the nearest byte, so 0.5 gives 127.5 and then 128. The test is written as a
  // negated comparison so that NaN, which compares false with everything, also comes out as 0 and
  // never reaches the integer cast.
  auto channel = [](float c) -> DWORD {
    const float scaled = std::round(c * 255.0f);
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<DWORD>(scaled);
  };
  return (channel(colour.a) << 24) | (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
}

CCamera* CurrentTerrainCamera() {
  return CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
}

}  // namespace map_outdoor_render_terrain

// Each part is one bit of a 32-bit mask. Numbers outside 0 to 31 are ignored here and read as not
// visible in IsVisiblePart, since shifting by such an amount would be undefined.
void CMapOutdoor::SetVisiblePart(int part, bool visible) {
  if (part < 0 || part >= 32) return;
  if (visible)
    m_dwVisiblePart |= 1u << part;
  else
    m_dwVisiblePart &= ~(1u << part);
}

bool CMapOutdoor::IsVisiblePart(int part) const {
  return part >= 0 && part < 32 && (m_dwVisiblePart & (1u << part)) != 0;
}

// The value put in average is the sum of the squared splat counts divided by the patch count, so
// heavy patches weigh more: patches with 3 and 5 splats give (9 + 25) / 2 = 17, not 4. With no
// patches it is 0, which avoids the division by zero. The returned list holds one count per patch,
// in the order drawn.
const std::vector<int>& CMapOutdoor::GetRenderedSplatNum(int* patches, int* splats, float* average) const {
  *patches = m_iRenderedPatchNum;
  *splats = m_iRenderedSplatNum;
  *average = m_iRenderedPatchNum ? float(m_iRenderedSplatNumSqSum) / float(m_iRenderedPatchNum) : 0.0f;
  return m_RenderedSplatNumVector;
}

void CMapOutdoor::GetRenderedGraphicThingInstanceNum(DWORD* opaque, DWORD* blended) const {
  *opaque = m_dwRenderedGraphicThingInstanceNum;
  *blended = m_dwRenderedGraphicThingBlendInstanceNum;
}

// The version is stored even when no state manager exists yet, while the light itself goes to
// device slot 0 only if there is one.
void CMapOutdoor::ApplyLight(DWORD version, const D3DLIGHT9& light) {
  m_dwLightVersion = version;
  if (CStateManager::ms_singleton) CStateManager::Instance().SetLight(0, &light);
}

// Each plane is a sum or difference of matrix columns, because D3DX multiplies row vectors from
// the left. The near plane is the third column alone, since Direct3D clips depth at 0 and not at
// -w. Normals point into the view, so a positive distance means inside.
void CMapOutdoor::BuildViewFrustum(const D3DXMATRIX& m) {
  // Near, far, left, right, bottom, top: the columns of view x projection.
  m_plane[0] = D3DXPLANE(m._13, m._23, m._33, m._43);
  m_plane[1] = D3DXPLANE(m._14 - m._13, m._24 - m._23, m._34 - m._33, m._44 - m._43);
  m_plane[2] = D3DXPLANE(m._14 + m._11, m._24 + m._21, m._34 + m._31, m._44 + m._41);
  m_plane[3] = D3DXPLANE(m._14 - m._11, m._24 - m._21, m._34 - m._31, m._44 - m._41);
  m_plane[4] = D3DXPLANE(m._14 + m._12, m._24 + m._22, m._34 + m._32, m._44 + m._42);
  m_plane[5] = D3DXPLANE(m._14 - m._12, m._24 - m._22, m._34 - m._32, m._44 - m._42);
  // Normalising turns plane distances into world units. The bounding-circle test compares them
  // directly with a node's radius and would be wrong without this.
  for (D3DXPLANE& plane : m_plane) D3DXPlaneNormalize(&plane, &plane);
}

// Steps depend on each other: the planes and the eye offsets must be set before the quadtree is
// walked, and the patches must be sorted before either path draws them, because the level of
// detail and the fog split both move forward only along that list. Without a camera or a state
// manager nothing is drawn.
void CMapOutdoor::RenderTerrain() {
  if (!IsVisiblePart(PART_TERRAIN) || !m_bSettingTerrainVisible || !m_pTerrainPatchProxyList) return;
  CCamera* camera = map_outdoor_render_terrain::CurrentTerrainCamera();
  if (!camera || !CStateManager::ms_singleton) return;

  CStateManager& state = CStateManager::Instance();
  D3DXMATRIX view, projection, viewProjection;
  state.GetTransform(D3DTS_VIEW, &view);
  state.GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&viewProjection, &view, &projection);
  BuildViewFrustum(viewProjection);

  const D3DXVECTOR3& eye = camera->GetEye();
  // The eye is kept negated. The quadtree's y runs opposite to the world's, so the leaf test adds
  // the x offset but subtracts the y one. With the eye at y = -5000 this stores 5000, and a patch
  // centred at y = 6000 is then 1000 away.
  m_fXforDistanceCaculation = -eye.x;
  m_fYforDistanceCaculation = -eye.y;

  // Clearing keeps the capacity, so the reserve matters only until the vector has grown once and
  // later frames reuse its memory.
  m_PatchVector.clear();
  if (m_PatchVector.capacity() < 256) m_PatchVector.reserve(256);
  __RenderTerrain_RecurseRenderQuadTree(m_pRootNode.get());
  std::sort(m_PatchVector.begin(), m_PatchVector.end());

  if (CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE)
    __RenderTerrain_RenderSoftwareTransformPatch();
  else
    __RenderTerrain_RenderHardwareTransformPatch();
}

// Returns 0 when the sphere lies wholly outside some plane, 1 when it crosses at least one and 2
// when it is inside all six. With a radius of 100, a distance of -120 gives 0 at once, 50 lowers
// the result to 1, and 150 leaves it alone. A crossing can't end the loop early, because a later
// plane may still reject the sphere.
int CMapOutdoor::__RenderTerrain_RecurseRenderQuadTree_CheckBoundingCircle(const D3DXVECTOR3& center,
                                                                           float radius) const {
  int result = 2;
  for (const D3DXPLANE& plane : m_plane) {
    const float distance = D3DXPlaneDotCoord(&plane, &center);
    if (distance <= -radius) return 0;
    if (distance <= radius) result = 1;
  }
  return result;
}

// Walks the tree depth first. Once a node is found wholly in view, test is passed on as false and
// its descendants skip the plane checks. Only nodes of size 1 add a patch; missing children are
// stopped by the null check.
void CMapOutdoor::__RenderTerrain_RecurseRenderQuadTree(CTerrainQuadtreeNode* node, bool test) {
  if (!node) return;
  if (test) {
    // Patch bounds are in the terrain's orientation: the centre's y is negated for the view.
    const D3DXVECTOR3 center(node->center.x, -node->center.y, node->center.z);
    const int inside = __RenderTerrain_RecurseRenderQuadTree_CheckBoundingCircle(center, node->radius);
    if (inside == 0) return;
    if (inside == 2) test = false;  // the whole subtree is in view
  }
  if (node->Size == 1) {
    // The distance is the larger of the x and y offsets, not the straight line, and height is left
    // out. A patch 3000 away in x and 4000 in y counts as 4000. Sorting, level of detail and the
    // fog split all use this value.
    const float distance = std::max(std::fabs(node->center.x + m_fXforDistanceCaculation),
                                    std::fabs(node->center.y - m_fYforDistanceCaculation));
    __RenderTerrain_AppendPatch(node->center, distance, static_cast<long>(node->PatchNum));
    return;
  }
  __RenderTerrain_RecurseRenderQuadTree(node->NW_Node, test);
  __RenderTerrain_RecurseRenderQuadTree(node->NE_Node, test);
  __RenderTerrain_RecurseRenderQuadTree(node->SW_Node, test);
  __RenderTerrain_RecurseRenderQuadTree(node->SE_Node, test);
}

// Proxies that are missing or not in use are dropped here. The centre is stored in the proxy as
// the quadtree gives it, without the y negation used for culling.
void CMapOutdoor::__RenderTerrain_AppendPatch(const D3DXVECTOR3& center, float distance, long patchIndex) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  if (!proxy || !proxy->isUsed()) return;
  proxy->SetCenterPosition(center);
  m_PatchVector.emplace_back(distance, patchIndex);
}

// The caller's defaults apply only when no environment is set, and the colour is then opaque
// white.
void CMapOutdoor::__RenderTerrain_GetFog(DWORD* colour, float* nearDistance, float* farDistance,
                                         float defaultNear, float defaultFar) const {
  if (!mc_pEnvironmentData) {
    *colour = 0xFFFFFFFF;
    *nearDistance = defaultNear;
    *farDistance = defaultFar;
    return;
  }
  *colour = map_outdoor_render_terrain::FogColourOf(mc_pEnvironmentData->FogColor);
  *nearDistance = mc_pEnvironmentData->GetFogNearDistance();
  *farDistance = mc_pEnvironmentData->GetFogFarDistance();
}

// Levels only rise, which is right only because patches arrive nearest first; the caller keeps
// level, count and type from one patch to the next. The index buffer is switched just at a change
// of level, not for each patch.
void CMapOutdoor::__RenderTerrain_UpdateLevel(float distance, uint8_t* level, WORD* primitiveCount,
                                              D3DPRIMITIVETYPE* primitiveType) {
  uint16_t count = *primitiveCount;
  if (*level == 0 && distance >= __GetNoFogDistance()) {
    *level = 1;
    SelectIndexBuffer(1, &count, primitiveType);
  }
  // A second test and not an else: if the next patch already lies past both distances, the level
  // goes from 0 through 1 to 2 in one call and the last buffer selected is the one used.
  if (*level == 1 && distance >= __GetFogDistance()) {
    *level = 2;
    SelectIndexBuffer(2, &count, primitiveType);
  }
  *primitiveCount = count;
}

// The square is summed for GetRenderedSplatNum, which divides it by the number of patches counted
// here.
void CMapOutdoor::__RenderTerrain_CountPatch(int splats) {
  ++m_iRenderedPatchNum;
  m_iRenderedSplatNumSqSum += splats * splats;
  m_RenderedSplatNumVector.push_back(splats);
}

// The flag array keeps each texture number in the list once, however many patches use it. Numbers
// outside 0 to 255 are dropped, as they would index past the flags.
void CMapOutdoor::__RenderTerrain_RecordTexture(int index) {
  if (index < 0 || index > 255 || m_abRenderedTexture[index]) return;
  m_abRenderedTexture[index] = true;
  m_RenderedTextureNumVector.push_back(index);
}

// The patch number is checked here because TakePatchSplats later indexes the per-patch tile counts
// with it unchecked. Terrain number 0xFF counts as having no terrain.
CTerrain* CMapOutdoor::__RenderTerrain_GetPatchTerrain(const CTerrainPatchProxy& proxy) const {
  if (proxy.GetPatchNum() >= CTerrainImpl::TERRAIN_PATCHCOUNT || proxy.GetTerrainNum() == 0xFF)
    return nullptr;
  CTerrain* terrain = nullptr;
  return GetTerrainPointer(proxy.GetTerrainNum(), &terrain) ? terrain : nullptr;
}

// Collects the textures to draw on one patch, in ascending order, leaving out number 0, inactive
// splats and those without a tile on this patch. Without a texture set the count is 0 and nothing
// is taken.
size_t CMapOutdoor::__RenderTerrain_TakePatchSplats(
    const CTerrain& terrain, uint16_t patchNum, std::array<uint8_t, CTerrainImpl::MAXTERRAINTEXTURES>* out) {
  CTextureSet* textureSet = CTerrainImpl::GetTextureSet();
  const STileSplatInfo& splats = terrain.GetTileSplatInfo();
  const uint32_t textureCount = textureSet ? textureSet->GetTextureCount() : 0;
  size_t taken = 0;
  for (uint32_t i = 1; i < textureCount && i < CTerrainImpl::MAXTERRAINTEXTURES; ++i) {
    if (!splats.aSplat[i].bActive || splats.aPatchTileCount[patchNum][i] == 0) continue;
    (*out)[taken++] = static_cast<uint8_t>(i);
    __RenderTerrain_RecordTexture(int(i));
    // The counter runs on across patches, and the splat that reaches the limit is still taken:
    // with a limit of 10 and 9 already counted, one more is taken and the loop stops.
    if (++m_iRenderedSplatNum >= m_iSplatLimit) break;
  }
  return taken;
}

void CMapOutdoor::__RenderTerrain_RenderHardwareTransformPatch() {
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);

  DWORD fogColour = 0xFFFFFFFF;
  float fogNear = 0.0f, fogFar = 0.0f;
  __RenderTerrain_GetFog(&fogColour, &fogNear, &fogFar, 5000.0f, 10000.0f);
  // The split distances are widened beyond the real fog: the defaults of 5000 and 10000 become
  // 1800 and 11600. Fog is thus switched on before it starts to show, and patches turn flat only
  // some way past its end.
  fogNear -= 3200.0f;
  fogFar += 1600.0f;
  // With fog off or density fog there is no distance at which a patch may be drawn as plain fog
  // colour, so the far split is moved out of reach.
  if (mc_pEnvironmentData && (!mc_pEnvironmentData->bFogEnable || mc_pEnvironmentData->bDensityFog))
    fogFar = 1e10f;

  for (DWORD stage = 0; stage < 2; ++stage) {
    // Texture coordinates are generated from the vertex position in camera space. That is why the
    // texture matrices set per patch begin with the inverse view, which takes the position back to
    // the world.
    saved.SaveTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    saved.SaveTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  }
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  saved.SaveRenderState(D3DRS_ALPHAREF, 0);
  // With a reference of 0, pixels whose alpha is 0 are discarded, so a splat writes nothing where
  // its alpha map is empty.
  saved.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  saved.SaveRenderState(D3DRS_TEXTUREFACTOR, fogColour);

  // The splat set-up: a ground texture over the current colour on stage 0, its alpha map on stage 1.
  auto splatStages = [&state] {
    state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    state.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    state.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    state.SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    state.SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  };
  splatStages();
  state.SetBestFiltering(0);
  state.SetBestFiltering(1);
  CSpeedTreeWrapper::ms_bSelfShadowOn = true;

  // RenderPatchSplat writes each terrain's offset into this same matrix for its texture matrices.
  // The translation left from an earlier patch must be cleared before the matrix serves as the
  // world transform.
  m_matWorldForCommonUse._41 = 0.0f;
  m_matWorldForCommonUse._42 = 0.0f;
  saved.SaveTransform(D3DTS_TEXTURE0, &m_matWorldForCommonUse);
  saved.SaveTransform(D3DTS_TEXTURE1, &m_matWorldForCommonUse);
  state.SetTransform(D3DTS_WORLD, &m_matWorldForCommonUse);
  state.SetFVF(CTerrainPatch::TERRAIN_VERTEX_FVF);

  // Near patches unfogged, then the fogged ones up to the far split.
  const DWORD fogEnable = state.GetRenderState(D3DRS_FOGENABLE);
  STerrainWalk walk = __RenderTerrain_WalkSplatPatches(
      fogNear, fogFar, [&](long patch, WORD count, D3DPRIMITIVETYPE type, bool fogged) {
        // The device's own fog setting was read before the walk, so a fogged patch gets fog only
        // if it was on to begin with. The walk may end on an unfogged patch, hence the state is
        // set again after it.
        state.SetRenderState(D3DRS_FOGENABLE, fogged ? fogEnable : FALSE);
        __HardwareTransformPatch_RenderPatchSplat(patch, count, type);
      });
  state.SetRenderState(D3DRS_FOGENABLE, fogEnable);

  // Beyond the fog: flat patches in the fog colour.
  if (!walk.limited && walk.next != m_PatchVector.cend()) {
    state.SetRenderState(D3DRS_FOGENABLE, FALSE);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetTexture(0, nullptr);
    state.SetTexture(1, nullptr);
    state.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    state.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // The texture factor holds the fog colour set at the top of the pass, so no texture or light
    // enters the result.
    state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    for (auto it = walk.next; it != m_PatchVector.cend(); ++it) {
      // The level carries on from where the walk stopped, so the index buffer it selected stays
      // valid until a patch crosses the next distance.
      __RenderTerrain_UpdateLevel(it->first, &walk.level, &walk.primitiveCount, &walk.primitiveType);
      __HardwareTransformPatch_RenderPatchNone(it->second, walk.primitiveCount, walk.primitiveType);
      if (m_bDrawWireFrame) DrawWireFrame(it->second, walk.primitiveCount, walk.primitiveType);
    }
    // The transform flags have to be put back by hand, because splatStages does not touch them.
    state.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    state.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  }

  splatStages();
  state.SetRenderState(D3DRS_FOGENABLE, fogEnable);
  // Both the flat patches and RenderPatchSplat leave lighting off; the pass ends with it on.
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
  std::sort(m_RenderedTextureNumVector.begin(), m_RenderedTextureNumVector.end());
}

// Draws one patch in several passes over the same vertices: one per splat, unlit, and then one
// that multiplies light and shadows over the result. It relies on the stages, filters, vertex
// format and index buffer having been set by the calling pass.
void CMapOutdoor::__HardwareTransformPatch_RenderPatchSplat(long patchIndex, WORD primitiveCount,
                                                            D3DPRIMITIVETYPE primitiveType) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  if (!proxy || !proxy->isUsed()) return;
  CTerrain* terrain = __RenderTerrain_GetPatchTerrain(*proxy);
  if (!terrain) return;
  CGraphicVertexBuffer* vertexBuffer = proxy->HardwareTransformPatch_GetVertexBufferPtr();
  // This check comes before the splats are taken, so a patch that can't be drawn uses up none of
  // the splat limit.
  if (!vertexBuffer || !vertexBuffer->GetD3DVertexBuffer()) return;

  CStateManager& state = CStateManager::Instance();
  uint16_t cellX = 0, cellY = 0;
  terrain->GetCoordinate(&cellX, &cellY);
  // The offset moves a world position to the terrain's own origin. World y falls as cell y grows,
  // hence the opposite signs: for a terrain at cell (128, 256), world point (128, -256) times
  // kCellUnits lands on (0, 0).
  m_matWorldForCommonUse._41 = -float(cellX) * kCellUnits;
  m_matWorldForCommonUse._42 = float(cellY) * kCellUnits;

  D3DXMATRIX texture0, texture1;
  // Read left to right: camera space to world, world to the terrain's origin, then to alpha-map
  // coordinates.
  texture1 = m_matViewInverse * m_matWorldForCommonUse * m_matSplatAlpha;
  state.SetTransform(D3DTS_TEXTURE1, &texture1);
  texture0 = m_matViewInverse * m_matTexTileScale;
  state.SetTransform(D3DTS_TEXTURE0, &texture0);

  state.SetStreamSource(0, vertexBuffer->GetD3DVertexBuffer(), kPatchVertexStride);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);

  std::array<uint8_t, CTerrainImpl::MAXTERRAINTEXTURES> taken;
  const size_t splatCount = __RenderTerrain_TakePatchSplats(*terrain, proxy->GetPatchNum(), &taken);
  // This pointer is not checked, because without a texture set no splats are taken and the loop
  // below does not run.
  CTextureSet* textureSet = CTerrainImpl::GetTextureSet();
  const STileSplatInfo& splats = terrain->GetTileSplatInfo();
  for (size_t k = 0; k < splatCount; ++k) {
    const STerrainTexture& texture = textureSet->GetTexture(taken[k]);
    texture0 = m_matViewInverse * texture.m_matTransform;
    state.SetTransform(D3DTS_TEXTURE0, &texture0);
    state.SetTexture(0, texture.m_lpTexture);
    state.SetTexture(1, splats.aSplat[taken[k]].pAlphaTexture);
    // The first splat of a patch covers it; later ones blend by their alpha maps.
    state.SetTextureStageState(1, D3DTSS_ALPHAOP, k == 0 ? D3DTOP_DISABLE : D3DTOP_SELECTARG1);
    state.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
  }
  int patchSplats = static_cast<int>(splatCount);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  if (m_bDrawShadow) {
    // Splats are drawn unlit. Light enters here through the diffuse colour that stage 0 multiplies
    // with the shadow texture, so it is applied once and not once per splat.
    state.SetRenderState(D3DRS_LIGHTING, TRUE);
    const DWORD fogColour = state.GetRenderState(D3DRS_FOGCOLOR);
    // The pass multiplies what is on screen, so white changes nothing. White fog therefore makes
    // shadows fade out with distance, where the real fog colour would tint the already fogged
    // ground a second time.
    state.SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    // The result is the screen colour times the source colour: 200 under a shadow value of 128
    // becomes about 100.
    state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);

    texture0 = m_matViewInverse * m_matWorldForCommonUse * m_matStaticShadow;
    state.SetTransform(D3DTS_TEXTURE0, &texture0);
    state.SetTexture(0, terrain->GetShadowTexture());
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    state.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    state.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    if (m_bDrawChrShadow) {
      // This matrix already contains the inverse view, put in by
      // SetInverseViewAndDynamicShaodwMatrices, so it is used as it is.
      state.SetTransform(D3DTS_TEXTURE1, &m_matDynamicShadow);
      state.SetTexture(1, m_lpCharacterShadowMapTexture);
      state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
      state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    } else {
      // Stage 1 still selects the current colour here, so the baked shadow from stage 0 passes
      // through unchanged.
      state.SetTexture(1, nullptr);
    }
    state.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
    ms_faceCount += primitiveCount;
    // The shadow pass counts as a splat too, both in the figures and toward the limit that
    // TakePatchSplats checks.
    ++m_iRenderedSplatNum;
    ++patchSplats;

    // The next patch sets only its textures, matrices and stage 1 alpha operation, so all else
    // changed for the shadow must be put back here, blending and fog colour included.
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    state.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    state.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    state.SetRenderState(D3DRS_FOGCOLOR, fogColour);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
  }

  __RenderTerrain_CountPatch(patchSplats);
}

// Needs no terrain, textures or matrices, as the caller has set up a single flat colour. These
// patches are left out of the splat figures and add only to the face count.
void CMapOutdoor::__HardwareTransformPatch_RenderPatchNone(long patchIndex, WORD primitiveCount,
                                                           D3DPRIMITIVETYPE primitiveType) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  if (!proxy || !proxy->isUsed()) return;
  CGraphicVertexBuffer* vertexBuffer = proxy->HardwareTransformPatch_GetVertexBufferPtr();
  if (!vertexBuffer || !vertexBuffer->GetD3DVertexBuffer()) return;
  CStateManager& state = CStateManager::Instance();
  state.SetStreamSource(0, vertexBuffer->GetD3DVertexBuffer(), kPatchVertexStride);
  state.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
  ms_faceCount += primitiveCount;
}
