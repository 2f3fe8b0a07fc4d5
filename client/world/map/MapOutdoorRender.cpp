// The map's passes besides the terrain: its areas' objects (opaque nearest first, with the character
// shadow on the receivers, then the blended ones), their effects, the objects between the camera and
// the player see-through, animated water, the guild areas pulsing over the terrain, the wire frame as
// lines, and the sky, cloud, lens flare and collision passes it hands on.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "Area.h"
#include "CameraManager.h"
#include "EnvironmentData.h"
#include "GraphicImage.h"
#include "GraphicThingInstance.h"
#include "MapOutdoor.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "StateSaver.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "TerrainQuadtree.h"
#include "Timer.h"
#include "Utils.h"
#include "windows.h"

// Orders thing instances by their squared distance to the current camera's eye, nearest first.
struct CMapOutdoor_LessThingInstancePtrRenderOrder {
  // Comparing squared lengths gives the same order as the distances and saves a square root for
  // each comparison.
  bool operator()(const CGraphicThingInstance* a, const CGraphicThingInstance* b) const {
    const D3DXVECTOR3 da = a->GetPosition() - eye, db = b->GetPosition() - eye;
    return D3DXVec3LengthSq(&da) < D3DXVec3LengthSq(&db);
  }
  // Read from the camera once before sorting, so that each comparison measures from the same
  // point.
  D3DXVECTOR3 eye;
};

namespace map_outdoor_render {

CCamera* CurrentPassCamera() {
  return CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
}

void SortNearestFirst(std::vector<CGraphicThingInstance*>& list) {
  CCamera* camera = CurrentPassCamera();
  // Without a camera the list is ordered from the world's origin, which still gives the sort a
  // consistent order.
  CMapOutdoor_LessThingInstancePtrRenderOrder less{camera ? camera->GetEye() : D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
  std::sort(list.begin(), list.end(), less);
}

// The system time of the first guild-area pass: the pulse counts from it.
bool s_bMarkedAreaStarted = false;
// Stays 0 until RenderMarkedArea first runs. A separate flag marks the start, since 0 is also a
// time the clock can return.
DWORD s_lMarkedAreaStartTime = 0;

// The function-static water wave, on the game clock.
struct SWaterWave {
  bool started = false;
  float s_fWaterHeightBegin = 0.0f;
  float s_fWaterHeightEnd = 0.0f;
  float s_fWaterHeightCurrent = 0.0f;
  uint32_t s_dwLastHeightChangeTime = 0;
  // The first blend runs from 0 to 0, so the water stays level for these 300 milliseconds before a
  // first dip is chosen. It is also the divisor of the blend and must not be 0.
  uint32_t s_dwBlendtime = 300;
};
// One wave for the whole process: it lives outside the map object, so a newly loaded map carries
// on with its current height.
SWaterWave s_kWaterWave;

// Answers null for an empty image as well as for one without a texture, so callers can hand the
// result straight to SetTexture.
IDirect3DTexture9* ImageTexture(const CGraphicImageInstance& image) {
  if (image.IsEmpty()) return nullptr;
  const CGraphicTexture* texture = image.GetTexturePointer();
  return texture ? texture->GetD3DTexture() : nullptr;
}

}  // namespace map_outdoor_render

std::vector<CArea::SCRCWithNumber> CMapOutdoor::m_dwRenderedCRCWithNumberVector;

void CMapOutdoor::OnRender() {
  // The matrices come before the passes, because the shadow, water and guild-area passes build
  // their texture coordinates from them.
  SetInverseViewAndDynamicShaodwMatrices();
  SetBlendOperation();
  RenderArea(false);
  if (IsVisiblePart(PART_TREE) && CSpeedTreeForestDirectX::ms_singleton)
    CSpeedTreeForestDirectX::Instance().Render(CSpeedTreeForestDirectX::RENDER_ALL);
  if (!m_bDungeon) RenderTerrain();
  // Last, because a blended object mixes with what is already in the frame and needs the opaque
  // objects, trees and terrain behind it.
  RenderBlendArea();
}

// ---- the areas --------------------------------------------------------------------------------------

void CMapOutdoor::RenderArea(bool) {
  if (!IsVisiblePart(PART_OBJECT)) return;
  CStateManager& state = CStateManager::Instance();

  m_dwRenderedGraphicThingInstanceNum = 0;
  m_dwRenderedGraphicThingBlendInstanceNum = 0;
  // The counters and this list describe one frame, so they start empty on each pass that draws
  // objects.
  m_dwRenderedCRCWithNumberVector.clear();

  for (CArea* area : m_pArea)
    if (area) area->RenderDungeon();

  // The blockers go see-through in their own pass.
  for (CGraphicObjectInstance* blocker : m_PCBlockerVector) blocker->Hide();

  // Read once and used again at the end: the receivers hidden below must be shown again under the
  // same condition, even if a flag were to change meanwhile.
  const bool shadows = m_bDrawShadow && m_bDrawChrShadow;
  if (shadows) {
    if (mc_pEnvironmentData) state.SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
    state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    // The saver below does not cover the texture itself, so it is kept here and set back by hand
    // once the receivers are drawn.
    IDirect3DBaseTexture9* texture1 = state.GetTexture(1);
    {
      CStateSaver saved(state);
      // Stage 1 takes its coordinates from the position in camera space, which the shadow matrix
      // carries into the shadow map; the models need no second set of coordinates.
      saved.SaveTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
      saved.SaveTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      saved.SaveTransform(D3DTS_TEXTURE1, &m_matDynamicShadow);
      saved.SaveTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      saved.SaveTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
      saved.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
      saved.SaveTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      // Beyond the edge of the shadow map the border colour is read. White leaves the colour
      // unchanged when multiplied, so ground outside the map gets no shadow; clamping would smear
      // the edge pixels instead.
      saved.SaveSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
      saved.SaveSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_BORDER);
      saved.SaveSamplerState(1, D3DSAMP_BORDERCOLOR, 0xFFFFFFFF);
      state.SetTexture(1, m_lpCharacterShadowMapTexture);

      for (CGraphicObjectInstance* receiver : m_ShadowReceiverVector) {
        receiver->RenderShadow();
        // The receiver has just been drawn with its shadow, so it stays hidden while the opaque
        // objects are collected and drawn, and is shown again at the end.
        receiver->Hide();
      }
      state.SetTexture(1, texture1);
    }
    // The white fog was for the shadow pass alone; the opaque objects that follow need the
    // environment's own colour.
    if (mc_pEnvironmentData) state.SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR(mc_pEnvironmentData->FogColor));
  }

  // Static so that its storage lasts from frame to frame. The pointers do not: the list is cleared
  // and filled again before each use.
  static std::vector<CGraphicThingInstance*> s_kVct_pkOpaqueThingInstSort;
  if (s_kVct_pkOpaqueThingInstSort.capacity() < 512) s_kVct_pkOpaqueThingInstSort.reserve(512);
  {
    CStateSaver saved(state);
    saved.SaveRenderState(D3DRS_ZWRITEENABLE, TRUE);
    s_kVct_pkOpaqueThingInstSort.clear();
    for (CArea* area : m_pArea)
      if (area) area->CollectRenderingObject(s_kVct_pkOpaqueThingInstSort);
    // Nearest first lets the depth test reject pixels of farther objects that are already covered.
    map_outdoor_render::SortNearestFirst(s_kVct_pkOpaqueThingInstSort);
    for (CGraphicThingInstance* thing : s_kVct_pkOpaqueThingInstSort) thing->Render();
  }

  if (shadows)
    for (CGraphicObjectInstance* receiver : m_ShadowReceiverVector) receiver->Show();
}

void CMapOutdoor::RenderBlendArea() {
  if (!IsVisiblePart(PART_OBJECT)) return;
  static std::vector<CGraphicThingInstance*> s_kVct_pkBlendThingInstSort;
  if (s_kVct_pkBlendThingInstSort.capacity() < 256) s_kVct_pkBlendThingInstSort.reserve(256);
  s_kVct_pkBlendThingInstSort.clear();
  for (CArea* area : m_pArea)
    if (area) area->CollectBlendRenderingObject(s_kVct_pkBlendThingInstSort);
  // Leaves before any render state is touched when there is nothing to blend.
  if (s_kVct_pkBlendThingInstSort.empty()) return;
  map_outdoor_render::SortNearestFirst(s_kVct_pkBlendThingInstSort);

  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  saved.SaveRenderState(D3DRS_ZWRITEENABLE, TRUE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  saved.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // The alpha comes from the texture alone; the diffuse colour tints the object but does not
  // change how far it shows through.
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  saved.SaveTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  saved.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  saved.SaveTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  for (CGraphicThingInstance* thing : s_kVct_pkBlendThingInstSort) thing->BlendRender();
}

void CMapOutdoor::RenderEffect() {
  if (!IsVisiblePart(PART_OBJECT)) return;
  for (CArea* area : m_pArea)
    if (area) area->RenderEffect();
}

void CMapOutdoor::RenderCollision() {
  for (CArea* area : m_pArea)
    if (area) area->RenderCollision();
}

// ---- the see-through blockers -----------------------------------------------------------------------

void CMapOutdoor::RenderPCBlocker() {
  // The second half of a pair with RenderArea, which hides the blockers. They become visible again
  // only in the loop below, so a frame that runs the one should run the other.
  if (m_PCBlockerVector.empty()) return;
  CStateManager& state = CStateManager::Instance();

  state.SetTexture(0, nullptr);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // The saver starts after the settings of stage 0, so those remain in force after this pass; what
  // is saved from here on returns to its former value.
  CStateSaver saved(state);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  saved.SaveTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  saved.SaveSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  saved.SaveSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  // The camera-space position goes through the screen matrix, so the see-through texture lies
  // fixed on the screen and does not move with the buildings.
  saved.SaveTransform(D3DTS_TEXTURE1, &m_matScreen);
  // Stage 1 passes the colour on unchanged and replaces only the alpha, which decides how much of
  // the scene behind shows through.
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SetTexture(1, map_outdoor_render::ImageTexture(m_BuildingTransparentImageInstance));

  // A building with blended parts goes see-through whole: its opaque meshes as any blocker's, then
  // its blended ones with their own alpha. Stage 1's alpha is the see-through texture's for each
  // blocker: a tree's own pass before it leaves another.
  for (CGraphicObjectInstance* blocker : m_PCBlockerVector) {
    blocker->Show();
    state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    blocker->RenderPCBlocker();
    auto* thing = dynamic_cast<CGraphicThingInstance*>(blocker);
    if (thing && thing->HaveBlendThing()) {
      // With stage 1's alpha off, the blended meshes keep the alpha that stage 0 reads from their
      // own texture.
      state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      thing->BlendRender();
    }
  }

  // Stage 1's colour and alpha settings were made without the saver, so they are put back by hand;
  // left on, the see-through alpha would carry into later passes.
  state.SetTexture(1, nullptr);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// ---- water ------------------------------------------------------------------------------------------

bool CMapOutdoor::LoadWaterTexture() {
  // Drops the old frames first, so a frame that fails to load stays empty and does not show an
  // earlier texture.
  UnloadWaterTexture();
  if (!CResourceManager::ms_singleton) return false;
  for (int i = 0; i < kWaterFrameCount; ++i) {
    char fileName[64];
    // The frames are numbered from 1 in the file names and from 0 in the array.
    std::snprintf(fileName, sizeof(fileName), kWaterTextureFormat, i + 1);
    CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName);
    if (resource && resource->IsType(CGraphicImage::Type()))
      m_WaterInstances[i].SetImagePointer(static_cast<CGraphicImage*>(resource));
  }
  // True says only that loading was attempted: a missing file or a resource of another type is
  // passed over, and GetWaterTexture answers null for that frame.
  return true;
}

void CMapOutdoor::UnloadWaterTexture() {
  for (CGraphicImageInstance& water : m_WaterInstances) water.Destroy();
}

IDirect3DTexture9* CMapOutdoor::GetWaterTexture(int frame) const {
  if (frame < 0 || frame >= kWaterFrameCount) return nullptr;
  return map_outdoor_render::ImageTexture(m_WaterInstances[frame]);
}

void CMapOutdoor::RenderWater() {
  if (m_PatchVector.empty() || !IsVisiblePart(PART_WATER)) return;
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);

  // Water is tested against the depth buffer but does not write to it, so the surface does not
  // hide what is drawn behind it later.
  saved.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Both sides are drawn, so the surface can be seen from below as well.
  saved.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  saved.SaveRenderState(D3DRS_COLORVERTEX, TRUE);
  saved.SaveRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);

  // The frame follows the system clock, not the game clock that moves the wave, and starts over
  // after the last one.
  state.SetTexture(0, GetWaterTexture(int((ELTimer_GetMSec() / kWaterFrameMs) % kWaterFrameCount)));
  D3DXMATRIX scale, texture0;
  // The inverse view turns the camera-space position back into a world position, and the scale
  // repeats the texture every 800 units. The pattern thus stays fixed to the world while the
  // camera moves.
  D3DXMatrixScaling(&scale, 1.0f / 800.0f, -1.0f / 800.0f, 0.0f);
  texture0 = m_matViewInverse * scale;
  saved.SaveTransform(D3DTS_TEXTURE0, &texture0);
  saved.SaveTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  saved.SaveTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  saved.SaveFVF(CTerrainPatch::WATER_VERTEX_FVF);
  saved.SaveSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
  saved.SaveSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
  saved.SaveSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  saved.SaveSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  saved.SaveSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // The opacity comes from the vertex colour, so it can vary over one patch, while the colour
  // comes from the texture alone.
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  saved.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  saved.SaveTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  // The wave: to a new level (0, or a dip of up to 15 units below it, in turn) over 1 to 3 seconds.
  map_outdoor_render::SWaterWave& wave = map_outdoor_render::s_kWaterWave;
  const uint32_t now = CTimer::ms_singleton ? CTimer::Instance().GetCurrentMillisecond() : 0;
  if (!wave.started) {
    wave.started = true;
    wave.s_dwLastHeightChangeTime = now;
  }
  // The first frame sets the start time to now, so the difference is 0 and no new level is picked.
  // Unsigned subtraction keeps this right when the clock wraps.
  if (now - wave.s_dwLastHeightChangeTime > wave.s_dwBlendtime) {
    wave.s_dwBlendtime = uint32_t(random_range(1000, 3000));
    // From 0 the next level is a dip, from a dip it is 0 again. A dip drawn as 0 counts as level,
    // so the next turn picks another dip.
    wave.s_fWaterHeightEnd = wave.s_fWaterHeightEnd != 0.0f ? 0.0f : -float(random_range(0, 15));
    // Starting from the height of the last frame keeps the surface from jumping when the blend
    // changes.
    wave.s_fWaterHeightBegin = wave.s_fWaterHeightCurrent;
    wave.s_dwLastHeightChangeTime = now;
  }
  // A linear blend: from 0 to -12 over 2000 milliseconds, the height after 500 is -3.
  wave.s_fWaterHeightCurrent =
      wave.s_fWaterHeightBegin + (wave.s_fWaterHeightEnd - wave.s_fWaterHeightBegin) *
                                     float(now - wave.s_dwLastHeightChangeTime) / float(wave.s_dwBlendtime);
  m_matWorldForCommonUse._41 = 0.0f;
  m_matWorldForCommonUse._42 = 0.0f;
  m_matWorldForCommonUse._43 = wave.s_fWaterHeightCurrent;
  state.SetTransform(D3DTS_WORLD, &m_matWorldForCommonUse);

  // Draws one patch's water and adds its faces to the count. Patches that are unused, dry or
  // without a vertex buffer are passed over, so the lists need not be filtered first.
  auto drawWater = [&](long patchIndex) {
    CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
    if (!proxy || !proxy->isUsed()) return;
    CTerrainPatch* patch = proxy->GetTerrainPatch();
    if (!patch || !patch->IsWaterExist()) return;
    CGraphicVertexBuffer* buffer = patch->GetWaterVertexBufferPointer();
    const uint32_t faces = proxy->GetWaterFaceCount();
    if (!buffer->GetD3DVertexBuffer() || faces == 0) return;
    state.SetStreamSource(0, buffer->GetD3DVertexBuffer(), sizeof(SWaterVertex));
    state.DrawPrimitive(D3DPT_TRIANGLELIST, 0, faces);
    ms_faceCount += faces;
  };
  const float fogDistance = __GetFogDistance();
  auto it = m_PatchVector.begin();
  // Relies on the patches being sorted by distance: the first one at or beyond the fog distance
  // ends this loop, and the second carries on from there with the opaque states.
  for (; it != m_PatchVector.end() && it->first < fogDistance; ++it) drawWater(it->second);
  // Beyond the fog distance the water is flat and opaque.
  state.SetTexture(0, nullptr);
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  for (; it != m_PatchVector.end(); ++it) drawWater(it->second);

  // The matrix is shared with other passes; RenderMarkedArea, for one, resets only its x and y and
  // would otherwise draw at the wave's height.
  m_matWorldForCommonUse._43 = 0.0f;
}

// ---- guild areas ------------------------------------------------------------------------------------

DWORD CMapOutdoor::GetMarkedAreaStartTime() {
  return map_outdoor_render::s_lMarkedAreaStartTime;
}

void CMapOutdoor::RenderMarkedArea() {
  if (!m_pTerrainPatchProxyList) return;
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);

  m_matWorldForCommonUse._41 = 0.0f;
  m_matWorldForCommonUse._42 = 0.0f;
  state.SetTransform(D3DTS_WORLD, &m_matWorldForCommonUse);
  uint16_t count = 0;
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
  // The full-detail strip serves all patches of this pass. The returned count and type are not
  // used, as DrawPatchAttr works out its own from the same index count.
  SelectIndexBuffer(0, &count, &type);

  // The white texture repeats every 100 units.
  D3DXMATRIX scale, texture;
  D3DXMatrixScaling(&scale, 32.0f / 3200.0f, -32.0f / 3200.0f, 0.0f);
  texture = m_matViewInverse * scale;
  saved.SaveTransform(D3DTS_TEXTURE0, &texture);
  // DrawPatchAttr sets this transform anew for each marked patch; saving it here lets it return to
  // its former value after the whole pass.
  saved.SaveTransform(D3DTS_TEXTURE1, &texture);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  saved.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

  // The pulse: alpha from 0.1 to 0.35 and back every 3 seconds.
  const DWORD now = timeGetTime();
  if (!map_outdoor_render::s_bMarkedAreaStarted) {
    map_outdoor_render::s_bMarkedAreaStarted = true;
    map_outdoor_render::s_lMarkedAreaStartTime = now;
  }
  const float t = float((now - map_outdoor_render::s_lMarkedAreaStartTime) % 3000) / 3000.0f;
  // The pulse begins at its brightest: t = 0 gives 0.35, t = 0.5 gives 0.1, and 750 milliseconds
  // in, at t = 0.25, it is 0.225.
  const float alpha = std::fabs(t - 0.5f) * 0.5f + 0.1f;
  // The alpha goes into the top byte over white: 0.225 * 255 rounds to 57.
  saved.SaveRenderState(D3DRS_TEXTUREFACTOR, (DWORD(std::lround(alpha * 255.0f)) << 24) | 0x00FFFFFFu);

  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  // The colour is the white factor itself, not the texture's.
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  saved.SaveTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  saved.SaveTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  saved.SaveTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  saved.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  saved.SaveTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  // Multiplying the pulse by the mark texture's alpha limits the overlay to marked ground: where
  // that alpha is 0 nothing shows.
  saved.SaveTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  saved.SaveTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  saved.SaveTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // Point sampling keeps the edges of the marked squares hard, where filtering would blur them
  // into their neighbours.
  saved.SaveSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  saved.SaveSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  saved.SaveSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  saved.SaveSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  saved.SaveSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  state.SetTexture(0, map_outdoor_render::ImageTexture(m_attrImageInstance));

  RecurseRenderAttr(m_pRootNode.get());
}

// Walks the quadtree down to its leaves. The null test at the top covers children that
// SubDivideNode did not make as well as a missing tree.
void CMapOutdoor::RecurseRenderAttr(CTerrainQuadtreeNode* node, bool test) {
  if (!node) return;
  if (test) {
    // The node's centre is kept with a positive y and the check works in world space, so y changes
    // sign. A result of 0 drops the whole branch, and the children are not tested.
    const D3DXVECTOR3 center(node->center.x, -node->center.y, node->center.z);
    if (__RenderTerrain_RecurseRenderQuadTree_CheckBoundingCircle(center, node->radius) == 0) return;
  }
  if (node->Size == 1) {
    DrawPatchAttr(static_cast<long>(node->PatchNum));
    return;
  }
  RecurseRenderAttr(node->NW_Node, test);
  RecurseRenderAttr(node->NE_Node, test);
  RecurseRenderAttr(node->SW_Node, test);
  RecurseRenderAttr(node->SE_Node, test);
}

void CMapOutdoor::DrawPatchAttr(long patchIndex) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  // The proxy must be in use and refer to a real patch; with terrain number 0xFF it belongs to no
  // terrain.
  if (!proxy || !proxy->isUsed() || proxy->GetPatchNum() >= CTerrainImpl::TERRAIN_PATCHCOUNT) return;
  CTerrain* terrain = nullptr;
  if (proxy->GetTerrainNum() == 0xFF || !GetTerrainPointer(proxy->GetTerrainNum(), &terrain)) return;
  if (!terrain->IsMarked() || !terrain->GetMarkedTexture()) return;
  CGraphicVertexBuffer* vertexBuffer = proxy->HardwareTransformPatch_GetVertexBufferPtr();
  if (!vertexBuffer || !vertexBuffer->GetD3DVertexBuffer()) return;

  CStateManager& state = CStateManager::Instance();
  uint16_t cellX = 0, cellY = 0;
  terrain->GetCoordinate(&cellX, &cellY);
  D3DXMATRIX translation = m_matWorldForCommonUse, texture1;
  // Moves world positions into the terrain's own cell before the static shadow matrix scales them
  // to the texture. For cell (2, 1) that takes two cells from x and adds one to y, because world y
  // is negative.
  translation._41 = -float(cellX) * kCellUnits;
  translation._42 = float(cellY) * kCellUnits;
  texture1 = m_matViewInverse * translation * m_matStaticShadow;
  state.SetTransform(D3DTS_TEXTURE1, &texture1);
  state.SetTexture(1, terrain->GetMarkedTexture());
  state.SetFVF(CTerrainPatch::TERRAIN_VERTEX_FVF);
  state.SetStreamSource(0, vertexBuffer->GetD3DVertexBuffer(), kPatchVertexStride);
  const uint16_t indices = m_wNumIndices[0];
  // The index buffer is the one RenderMarkedArea selected before the walk, so this must not be
  // called without that. A strip of 574 indices gives 572 triangles.
  state.DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, kPatchVertexCount, 0, indices >= 2 ? indices - 2 : 0);
}

// ---- wire frame -------------------------------------------------------------------------------------

void CMapOutdoor::__BuildWireFrameIndexBuffers(const std::vector<WORD>* lists, const uint16_t* counts) {
  for (int level = 0; level < kIndexBufferCount; ++level) {
    // The level's triangles (a strip's turns repeat vertices: those triangles have no area).
    std::vector<WORD> lines;
    std::set<std::pair<WORD, WORD>> seen;
    auto addEdge = [&](WORD a, WORD b) {
      // The smaller vertex goes first, so an edge shared by two triangles is the same pair from
      // either side and is drawn once. After triangle 0, 17, 1 the next one, 17, 1, 18, adds only
      // two new edges.
      const std::pair<WORD, WORD> edge(std::min(a, b), std::max(a, b));
      if (a == b || !seen.insert(edge).second) return;
      lines.push_back(a);
      lines.push_back(b);
    };
    const WORD* indices = lists[level].data();
    const int count = counts[level];
    const int step = level == 0 ? 1 : 3;  // level 0 is a strip, the others lists
    // A strip moves on by one index for each triangle and a list by three. For level 0 the result
    // is 800 edges, or 1600 indices, within the range of the 16-bit count.
    for (int i = 0; i + 2 < count; i += step) {
      const WORD a = indices[i], b = indices[i + 1], c = indices[i + 2];
      if (a == b || b == c || a == c) continue;
      addEdge(a, b);
      addEdge(b, c);
      addEdge(c, a);
    }

    CGraphicIndexBuffer& buffer = m_WireFrameIndexBuffer[level];
    buffer.Destroy();
    // Zero until the copy has succeeded, so a level whose buffer fails is simply not drawn by
    // DrawWireFrame.
    m_wNumWireFrameIndices[level] = 0;
    if (lines.empty() || !buffer.Create(static_cast<int>(lines.size()), D3DFMT_INDEX16)) continue;
    void* data = nullptr;
    if (!buffer.Lock(&data) || !data) continue;
    std::memcpy(data, lines.data(), lines.size() * sizeof(WORD));
    buffer.Unlock();
    m_wNumWireFrameIndices[level] = static_cast<uint16_t>(lines.size());
  }
}

// Draws over the patch just drawn: it sets neither vertex buffer nor vertex format, so the caller
// must have both bound, and the level must be the one SelectIndexBuffer chose last.
void CMapOutdoor::DrawWireFrame(long patchIndex, WORD, D3DPRIMITIVETYPE) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  if (!proxy || !proxy->isUsed() || proxy->GetPatchNum() >= CTerrainImpl::TERRAIN_PATCHCOUNT ||
      proxy->GetTerrainNum() == 0xFF)
    return;
  const uint8_t level = m_bySelectedIndexBuffer;
  const uint16_t lineIndices = m_wNumWireFrameIndices[level];
  if (lineIndices == 0) return;

  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  saved.SaveRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  saved.SaveRenderState(D3DRS_FOGENABLE, FALSE);
  // Both textures are cleared and not set back, so whatever is drawn next must set its own.
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);
  // The patch's own colour op comes back afterwards: a flat far patch is drawn in the texture
  // factor, which a forced modulate would turn white.
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);

  // Lines over the edges of the level's triangles, then the level's triangles current again.
  state.SetIndices(m_WireFrameIndexBuffer[level].GetD3DIndexBuffer(), 0);
  // Two indices make a line, so 1600 give 800 primitives.
  state.DrawIndexedPrimitive(D3DPT_LINELIST, 0, kPatchVertexCount, 0, lineIndices / 2);
  // The next patch may be drawn without another SelectIndexBuffer call, so the triangle buffer of
  // the same level must be current again.
  state.SetIndices(m_IndexBuffer[level].GetD3DIndexBuffer(), 0);
}

// ---- sky and flare ----------------------------------------------------------------------------------

void CMapOutdoor::RenderSky() {
  if (IsVisiblePart(PART_SKY)) m_SkyBox.Render();
}

void CMapOutdoor::RenderCloud() {
  if (IsVisiblePart(PART_CLOUD)) m_SkyBox.RenderCloud();
}

void CMapOutdoor::RenderBeforeLensFlare() {
  m_LensFlare.DrawBeforeFlare();
  // The part drawn before the flare does not depend on the environment; only the computation below
  // needs it and is left out without one.
  if (!mc_pEnvironmentData) {
    TraceError("CMapOutdoor::RenderBeforeLensFlare mc_pEnvironmentData is NULL");
    return;
  }
  const D3DVECTOR& direction =
      mc_pEnvironmentData->DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND].Direction;
  // Prepares the flare from the direction of the background light. RenderAfterLensFlare draws it,
  // so this has to run earlier in the frame.
  m_LensFlare.Compute(D3DXVECTOR3(direction.x, direction.y, direction.z));
}

void CMapOutdoor::RenderAfterLensFlare() {
  // The brightness is adjusted before drawing, so the flare shows this frame's value and not the
  // last one's.
  m_LensFlare.AdjustBrightness();
  m_LensFlare.DrawFlare();
}
