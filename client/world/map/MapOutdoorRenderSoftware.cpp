// The terrain transformed on the CPU: each visible patch's 289 lit vertices go to screen space with
// their tile, splat, baked-shadow and character-shadow coordinates and the fog factor, into the next
// buffer of a ring of eight (so that a buffer is not rewritten while the device may still read it),
// and are drawn with the same splats and shadows as on the device's transform. Fog is blended in the
// texture stage toward the fog colour by the diffuse alpha; the shadow pass takes the device's fog
// from the specular alpha.

#include <algorithm>
#include <array>
#include <cstring>

#include "EnvironmentData.h"
#include "MapOutdoor.h"
#include "MapOutdoorTerrainWalk.h"
#include "StateManager.h"
#include "StateSaver.h"
#include "Terrain.h"
#include "TerrainPatch.h"

namespace map_outdoor_render_software {

// 40 bytes make up this vertex: 16 of screen position with rhw, 4 of diffuse, 4 of specular and
// two 8-byte coordinate sets. kSplatStride must follow any change to the flags, since the streams
// are bound with that stride.
constexpr DWORD kSplatFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
constexpr DWORD kNoneFVF = D3DFVF_XYZRHW;
constexpr UINT kSplatStride = 40;
constexpr UINT kNoneStride = 16;
// The splat coordinates' offset of the cell's alpha maps.
constexpr float kSplatOffset = (1.0f / 3200.0f) * 12.30769f;

// The working vertex is the 40-byte splat vertex followed by 16 bytes of shadow coordinates.
// __SoftwareTransformPatch_SetSplatStream copies just the first 40 bytes of each, so the splat
// fields must stay in front and in the order of kSplatFVF.
static_assert(sizeof(CMapOutdoor::SoftwareTransformPatch_STLVertex) == 56);
static_assert(offsetof(CMapOutdoor::SoftwareTransformPatch_STLVertex, kTexStaticShadow) == kSplatStride);

// The device's vertex of the shadow pass: the splat vertex with the shadow coordinates in its two sets.
struct SShadowVertex {
  D3DXVECTOR4 kPosition;
  DWORD dwDiffuse;
  DWORD dwSpecular;
  D3DXVECTOR2 kTexStaticShadow;
  D3DXVECTOR2 kTexDynamicShadow;
};
// Sharing the stride of the splat vertex lets the shadow pass use the same buffers and the same
// FVF, so no SetFVF is needed between the two passes.
static_assert(sizeof(SShadowVertex) == kSplatStride);

// The fog factor as a byte: 255 before the near depth, 0 beyond the far one.
DWORD FogAlpha(float factor) {
  if (factor < 0.0f) return 0;
  if (factor > 1.0f) return 255;
  return static_cast<DWORD>(factor * 255.0f);
}

// Locks a ring buffer whole for rewriting.
void* LockRingBuffer(IDirect3DVertexBuffer9* buffer) {
  void* data = nullptr;
  if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) return nullptr;
  return data;
}

}  // namespace map_outdoor_render_software

// Forgets the buffers without releasing them, so it suits only a fresh object or the end of
// __SoftwareTransformPatch_Destroy. Called on live buffers it would leak them.
void CMapOutdoor::__SoftwareTransformPatch_Initialize() {
  for (int i = 0; i < kSoftwareRingSize; ++i) {
    m_pkVBSplat[i] = nullptr;
    m_pkVBNone[i] = nullptr;
  }
  m_dwSplatPos = 0;
  m_dwNonePos = 0;
}

// Fills only the empty slots, so a call after a partial failure keeps the buffers already made and
// carries on from there. False means that there is no device or that a buffer could not be
// created.
bool CMapOutdoor::__SoftwareTransformPatch_Create() {
  using map_outdoor_render_software::kNoneFVF;
  using map_outdoor_render_software::kNoneStride;
  using map_outdoor_render_software::kSplatFVF;
  using map_outdoor_render_software::kSplatStride;
  if (!ms_lpd3dDevice) return false;
  for (int i = 0; i < kSoftwareRingSize; ++i) {
    if (!m_pkVBSplat[i] && FAILED(ms_lpd3dDevice->CreateVertexBuffer(
                               kSplatStride * kPatchVertexCount, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                               kSplatFVF, D3DPOOL_DEFAULT, &m_pkVBSplat[i], nullptr))) {
      // The slot is null again after a failure, so that Destroy does not release it and a later
      // call tries it anew.
      m_pkVBSplat[i] = nullptr;
      return false;
    }
    if (!m_pkVBNone[i] && FAILED(ms_lpd3dDevice->CreateVertexBuffer(
                              kNoneStride * kPatchVertexCount, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                              kNoneFVF, D3DPOOL_DEFAULT, &m_pkVBNone[i], nullptr))) {
      m_pkVBNone[i] = nullptr;
      return false;
    }
  }
  return true;
}

// Buffers in the default pool have to be released before the device can be reset. The pointers are
// cleared afterwards, so a second call does nothing and the next render creates the ring again.
void CMapOutdoor::__SoftwareTransformPatch_Destroy() {
  for (int i = 0; i < kSoftwareRingSize; ++i) {
    if (m_pkVBSplat[i]) m_pkVBSplat[i]->Release();
    if (m_pkVBNone[i]) m_pkVBNone[i]->Release();
  }
  __SoftwareTransformPatch_Initialize();
}

// Gathers once per frame what the patches share, so that the per-vertex loops only multiply and
// add. It reads the view, projection, light and material from the state manager, which must
// therefore hold the terrain's values before the render starts.
void CMapOutdoor::__SoftwareTransformPatch_BuildPipeline(SoftwareTransformPatch_SRenderState& state) {
  CStateManager& manager = CStateManager::Instance();
  __RenderTerrain_GetFog(&state.m_dwFogColor, &state.m_fFogNearDistance, &state.m_fFogFarDistance, 5000.0f,
                         10000.0f);
  manager.GetLight(0, &state.m_kLight);
  manager.GetMaterial(&state.m_kMtrl);

  D3DXMATRIX view;
  manager.GetTransform(D3DTS_VIEW, &view);
  manager.GetTransform(D3DTS_PROJECTION, &state.m_m4Proj);
  // Vertices are row vectors here, so the view comes first in the product and the translation sits
  // in the fourth row, which is how the loops read _41 to _44.
  D3DXMatrixMultiply(&state.m_m4Frustum, &view, &state.m_m4Proj);
  D3DXMatrixMultiply(&state.m_m4DynamicShadow, &m_matLightView, &m_matDynamicShadowScale);

  // The y sign is flipped for the distance test in __SoftwareTransformPatch_RenderPatchSplat,
  // which compares this point with the patches.
  state.m_v3Player = D3DXVECTOR3(m_v3Player.x, -m_v3Player.y, m_v3Player.z);

  unsigned width = 0, height = 0;
  GetBackBufferSize(&width, &height);
  state.m_fScreenHalfWidth = float(width) * 0.5f;
  // Negative because screen y grows downward. With a height of 600 the factor is -300: a projected
  // y of 1 gives (1 - 1) * -300 = 0, the top, and -1 gives -2 * -300 = 600, the bottom.
  state.m_fScreenHalfHeight = -float(height) * 0.5f;

  // The fog distances are turned into projected depths, so that a vertex can be compared by the z
  // it already has. The points lie on negative z, the direction the view looks along. Projected
  // depth is not linear in distance under a perspective projection, so neither is the fog between
  // the two ends.
  const D3DXVECTOR3 nearPoint(0.0f, 0.0f, -state.m_fFogNearDistance);
  const D3DXVECTOR3 farPoint(0.0f, 0.0f, -state.m_fFogFarDistance);
  D3DXVECTOR3 nearProjected, farProjected;
  D3DXVec3TransformCoord(&nearProjected, &nearPoint, &state.m_m4Proj);
  D3DXVec3TransformCoord(&farProjected, &farPoint, &state.m_m4Proj);
  state.m_fFogNearTransZ = nearProjected.z;
  state.m_fFogFarTransZ = farProjected.z;
  const float length = farProjected.z - nearProjected.z;
  // Equal depths would divide by zero. The inverse of 0 makes the fog factor 0 for each fogged
  // vertex, which is full fog.
  state.m_fFogLenInv = length != 0.0f ? 1.0f / length : 0.0f;
}

// Draws the visible patches in two runs: textured splats up to the far split, then flat patches
// from where the walk stopped. The stage set-up made here is what the per-patch methods start
// from, and they must put back what they change for the next patch.
void CMapOutdoor::__RenderTerrain_RenderSoftwareTransformPatch() {
  CStateManager& manager = CStateManager::Instance();
  // The buffers are made at the first render that needs them. If that fails nothing is drawn, and
  // the next call tries again.
  if (!m_pkVBSplat[0] && !__SoftwareTransformPatch_Create()) return;
  if (m_kSoftwareVertices.size() != size_t(kPatchVertexCount)) m_kSoftwareVertices.resize(kPatchVertexCount);

  SoftwareTransformPatch_SRenderState state;
  __SoftwareTransformPatch_BuildPipeline(state);

  // Without environment data fog counts as enabled, and as not being density fog.
  const bool fogEnabled = !mc_pEnvironmentData || mc_pEnvironmentData->bFogEnable;
  const bool densityFog = mc_pEnvironmentData && mc_pEnvironmentData->bDensityFog;
  // The splits are wider than the fog itself. With fog from 5000 to 10000, patches get fogged
  // vertices from 1800 and keep their splats up to 10800. The value 1e10 puts a split out of
  // reach: without fog both go there, with density fog only the far one.
  const float fogNear = fogEnabled ? state.m_fFogNearDistance - 3200.0f : 1e10f;
  const float fogFar = fogEnabled && !densityFog ? state.m_fFogFarDistance + 800.0f : 1e10f;

  // The splat set-up of the device's path, on the vertices' own coordinates.
  CStateSaver saved(manager);
  // Device fog stays off for the splats, whose fog is mixed in by stage 0. Only the shadow pass of
  // a fogged patch turns it on for its draw.
  saved.SaveRenderState(D3DRS_FOGENABLE, FALSE);
  saved.SaveRenderState(D3DRS_LIGHTING, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // With the GREATER test, a reference of 0 drops just the pixels whose alpha is zero, such as
  // those a splat's alpha map leaves out entirely.
  saved.SaveRenderState(D3DRS_ALPHAREF, 0);
  saved.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  saved.SaveRenderState(D3DRS_TEXTUREFACTOR, state.m_dwFogColor);
  // Each stage reads the coordinate set of its own number, untransformed, because the CPU has
  // already worked out the final coordinates.
  for (DWORD stage = 0; stage < 2; ++stage) {
    saved.SaveTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    saved.SaveTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
  // Stage 0 supplies the tile colour. Its colour operation is missing here because
  // __SoftwareTransformPatch_RenderPatchSplat picks it per patch, depending on fog.
  manager.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  manager.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  manager.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  manager.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  manager.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  manager.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  manager.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  // Stage 1 only decides the alpha: argument 1 is the alpha map, argument 2 the alpha coming from
  // stage 0. The splat loop switches between them.
  manager.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  manager.SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  manager.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // Alpha maps are clamped so that filtering at their border does not blend in texels from the
  // opposite edge, while the tiles of stage 0 have to wrap.
  manager.SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  manager.SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  manager.SetBestFiltering(0);
  manager.SetBestFiltering(1);
  manager.SetFVF(map_outdoor_render_software::kSplatFVF);

  // The vertices carry their fog from the near split on.
  const STerrainWalk walk = __RenderTerrain_WalkSplatPatches(
      fogNear, fogFar, [&](long patch, WORD count, D3DPRIMITIVETYPE type, bool fogged) {
        __SoftwareTransformPatch_RenderPatchSplat(state, patch, count, type, fogged);
      });

  // Beyond the fog: flat patches in the fog colour, when the device transforms fast enough to afford
  // them.
  manager.SetTexture(0, nullptr);
  manager.SetTexture(1, nullptr);
  // The flat vertices carry a position and nothing else, so the colour comes from the texture
  // factor, which was set to the fog colour above. Stage 1 is switched off.
  manager.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  manager.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  manager.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  manager.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  manager.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  manager.SetFVF(map_outdoor_render_software::kNoneFVF);
  // walk.next is the first patch the splat walk did not draw. The flat run goes from there to the
  // end of the vector, so no entry is drawn by both runs.
  if (!walk.limited && walk.next != m_PatchVector.cend() && IsFastTNL()) {
    uint16_t count = 0;
    D3DPRIMITIVETYPE primitiveType = walk.primitiveType;
    SelectIndexBuffer(2, &count, &primitiveType);
    for (auto it = walk.next; it != m_PatchVector.cend(); ++it)
      __SoftwareTransformPatch_RenderPatchNone(state, it->second, count, primitiveType);
  }
  std::sort(m_RenderedTextureNumVector.begin(), m_RenderedTextureNumVector.end());
}

// Fills the 289 working vertices for one patch, serving both the splat and the shadow stream. It
// returns false, with nothing written, when the patch has no lit vertices.
bool CMapOutdoor::__SoftwareTransformPatch_SetTransform(SoftwareTransformPatch_SRenderState& state,
                                                        SoftwareTransformPatch_STLVertex* vertices,
                                                        CTerrainPatchProxy* proxy, uint16_t cellX,
                                                        uint16_t cellY, bool fog, bool characterShadow) {
  using map_outdoor_render_software::FogAlpha;
  // Lighting is updated before the vertex pointer is fetched, since the colours read below come
  // from that data.
  proxy->SoftwareTransformPatch_UpdateTerrainLighting(m_dwLightVersion, state.m_kLight, state.m_kMtrl);
  const SoftwareTransformPatch_SLitVertex* source = proxy->SoftwareTransformPatch_GetTerrainVertexDataPtr();
  if (!source) return false;

  const D3DXMATRIX& m = state.m_m4Frustum;
  const D3DXMATRIX& shadow = state.m_m4DynamicShadow;
  // These shifts bring world positions to the cell's own origin. World y runs negative, hence the
  // plus sign for cellY. Leaving aside the small offset, a vertex at x = (cellX + 0.25) *
  // kCellUnits and y = -(cellY + 0.25) * kCellUnits becomes a quarter of kCellUnits in x and minus
  // a quarter in y, which the static shadow coordinates below turn into (0.25, 0.25).
  const float m0 = map_outdoor_render_software::kSplatOffset - float(cellX) * kCellUnits;
  const float n0 = map_outdoor_render_software::kSplatOffset + float(cellY) * kCellUnits;
  const float farZ = state.m_fFogFarTransZ;
  for (int i = 0; i < kPatchVertexCount; ++i) {
    const D3DXVECTOR3& p = source[i].Position;
    SoftwareTransformPatch_STLVertex& out = vertices[i];

    const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    const float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    // The reciprocal of w does the perspective divide and is also stored in the vertex, as the
    // device needs it to interpolate texture coordinates in perspective.
    const float rhw = 1.0f / w;
    const float depth = z * rhw;
    out.kPosition = D3DXVECTOR4((x * rhw + 1.0f) * state.m_fScreenHalfWidth,
                                (y * rhw - 1.0f) * state.m_fScreenHalfHeight, depth, rhw);

    // 0.0015625 is 1/640, so a tile repeats every 640 units. World coordinates are used rather
    // than patch ones, which keeps the pattern continuous across patch borders.
    out.kTexTile = D3DXVECTOR2(p.x * 0.0015625f, p.y * -0.0015625f);
    // Only the scale and translation of m_matSplatAlpha are applied. A rotation or shear put into
    // that matrix would have no effect here.
    out.kTexSplat = D3DXVECTOR2((p.x + m0) * m_matSplatAlpha._11 + m_matSplatAlpha._41,
                                (p.y + n0) * m_matSplatAlpha._22 + m_matSplatAlpha._42);
    out.kTexStaticShadow = D3DXVECTOR2((p.x + m0) / kCellUnits, -(p.y + n0) / kCellUnits);

    const DWORD colour = source[i].Diffuse;
    if (fog) {
      // The factor runs from 1 at the near depth to 0 at the far one. With depths of 0.90 and
      // 0.98, a vertex at 0.94 gets 0.04 / 0.08 = 0.5, so alpha 127. The byte goes into the
      // diffuse for the splats and into the specular for the shadow pass.
      const DWORD alpha = FogAlpha((farZ - depth) * state.m_fFogLenInv) << 24;
      out.dwDiffuse = out.dwSpecular = (colour & 0x00FFFFFFu) | alpha;
    } else {
      out.dwDiffuse = colour;
      out.dwSpecular = 0xFFFFFFFF;
    }

    // Without a character shadow the old coordinates stay in the working vertex. They are not
    // sampled, because the shadow pass then leaves stage 1 without a texture.
    if (characterShadow)
      out.kTexDynamicShadow =
          D3DXVECTOR2(p.x * shadow._11 + p.y * shadow._21 + p.z * shadow._31 + shadow._41,
                      p.x * shadow._12 + p.y * shadow._22 + p.z * shadow._32 + shadow._42);
  }
  return true;
}

// Takes the next slot of the ring and binds it as stream 0. The position moves on even when the
// lock fails: 7 uses the last slot and wraps to 0. The shadow stream draws from the same ring, so
// a patch with shadows takes two slots.
bool CMapOutdoor::__SoftwareTransformPatch_SetSplatStream(SoftwareTransformPatch_STLVertex* vertices) {
  IDirect3DVertexBuffer9* buffer = m_pkVBSplat[m_dwSplatPos++ % kSoftwareRingSize];
  m_dwSplatPos %= kSoftwareRingSize;
  auto* out = static_cast<uint8_t*>(map_outdoor_render_software::LockRingBuffer(buffer));
  if (!out) return false;
  // Copied vertex by vertex because the strides differ: 56 bytes apart in the source, 40 in the
  // buffer.
  for (int i = 0; i < kPatchVertexCount; ++i)
    std::memcpy(out + i * map_outdoor_render_software::kSplatStride, &vertices[i],
                map_outdoor_render_software::kSplatStride);
  buffer->Unlock();
  CStateManager::Instance().SetStreamSource(0, buffer, map_outdoor_render_software::kSplatStride);
  return true;
}

// Writes the same vertices again with the shadow coordinates in place of the tile and splat ones.
// Stage 0 then reads the baked shadow and stage 1 the character shadow without any change to the
// coordinate indices.
bool CMapOutdoor::__SoftwareTransformPatch_SetShadowStream(SoftwareTransformPatch_STLVertex* vertices) {
  using map_outdoor_render_software::SShadowVertex;
  IDirect3DVertexBuffer9* buffer = m_pkVBSplat[m_dwSplatPos++ % kSoftwareRingSize];
  m_dwSplatPos %= kSoftwareRingSize;
  auto* out = static_cast<SShadowVertex*>(map_outdoor_render_software::LockRingBuffer(buffer));
  if (!out) return false;
  for (int i = 0; i < kPatchVertexCount; ++i) {
    out[i].kPosition = vertices[i].kPosition;
    out[i].dwDiffuse = vertices[i].dwDiffuse;
    out[i].dwSpecular = vertices[i].dwSpecular;
    out[i].kTexStaticShadow = vertices[i].kTexStaticShadow;
    out[i].kTexDynamicShadow = vertices[i].kTexDynamicShadow;
  }
  buffer->Unlock();
  CStateManager::Instance().SetStreamSource(0, buffer, map_outdoor_render_software::kSplatStride);
  return true;
}

void CMapOutdoor::__SoftwareTransformPatch_ApplyStaticShadowRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  state.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Returns to wrapping tiles and alpha blending, which the next patch's splats rely on. The values
// are fixed ones, not those found before the shadow pass.
void CMapOutdoor::__SoftwareTransformPatch_RestoreStaticShadowRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  state.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// Multiplies the character shadow onto the result of stage 0, so both shadows go into the frame
// with one draw. Alpha is passed on from stage 0, which leaves the alpha test to the baked shadow
// texture.
void CMapOutdoor::__SoftwareTransformPatch_ApplyDynamicShadowRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(1, m_lpCharacterShadowMapTexture);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  state.SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Puts stage 1 back to choosing alpha for the splats and unbinds the shadow map.
void CMapOutdoor::__SoftwareTransformPatch_RestoreDynamicShadowRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(1, nullptr);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

// Used when the patch has no character shadow, whether it is fogged or not: stage 1 hands on the
// colour and alpha of stage 0 unchanged.
void CMapOutdoor::__SoftwareTransformPatch_ApplyFogShadowRenderState() {
  CStateManager& state = CStateManager::Instance();
  state.SetTexture(1, nullptr);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void CMapOutdoor::__SoftwareTransformPatch_RestoreFogShadowRenderState() {
  __SoftwareTransformPatch_RestoreDynamicShadowRenderState();
  CStateManager::Instance().SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// Draws one patch: transform, splat stream, one draw per splat, then the shadow pass over the
// result. A patch that is unused, or lacks its terrain, vertices or buffer, is left out and not
// counted.
void CMapOutdoor::__SoftwareTransformPatch_RenderPatchSplat(SoftwareTransformPatch_SRenderState& state,
                                                            long patchIndex, WORD primitiveCount,
                                                            D3DPRIMITIVETYPE primitiveType, bool fog) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  if (!proxy || !proxy->isUsed()) return;
  // Decided once and passed to the transform, so the character shadow coordinates are computed
  // exactly when the shadow pass will sample them.
  const bool characterShadow = m_bDrawChrShadow && proxy->IsIn(state.m_v3Player, 3000.0f);
  CTerrain* terrain = __RenderTerrain_GetPatchTerrain(*proxy);
  if (!terrain) return;

  uint16_t cellX = 0, cellY = 0;
  terrain->GetCoordinate(&cellX, &cellY);
  SoftwareTransformPatch_STLVertex* vertices = m_kSoftwareVertices.data();
  if (!__SoftwareTransformPatch_SetTransform(state, vertices, proxy, cellX, cellY, fog, characterShadow))
    return;
  if (!__SoftwareTransformPatch_SetSplatStream(vertices)) return;

  CStateManager& manager = CStateManager::Instance();
  if (fog) {
    // The operation gives tile * alpha + fog colour * (1 - alpha). Alpha 255 shows the tile alone,
    // 0 the fog colour alone, and 127 about half of each.
    manager.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    manager.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA);
  } else {
    manager.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    manager.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  }

  // The array is not initialised; only the first splatCount entries may be read.
  std::array<uint8_t, CTerrainImpl::MAXTERRAINTEXTURES> taken;
  const size_t splatCount = __RenderTerrain_TakePatchSplats(*terrain, proxy->GetPatchNum(), &taken);
  CTextureSet* textureSet = CTerrainImpl::GetTextureSet();
  const STileSplatInfo& splats = terrain->GetTileSplatInfo();
  for (size_t k = 0; k < splatCount; ++k) {
    manager.SetTexture(0, textureSet->GetTexture(taken[k]).m_lpTexture);
    manager.SetTexture(1, splats.aSplat[taken[k]].pAlphaTexture);
    // The first splat covers the patch; later ones blend by their alpha maps.
    manager.SetTextureStageState(1, D3DTSS_ALPHAOP, k == 0 ? D3DTOP_SELECTARG2 : D3DTOP_SELECTARG1);
    manager.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
  }
  int patchSplats = static_cast<int>(splatCount);
  // A patch with a single splat leaves the loop on SELECTARG2, so the operation is put back for
  // whatever follows.
  manager.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  // The shadow stream is filled only when shadows are on. If its lock fails the patch keeps its
  // splats and is still counted, just without the shadow pass.
  if (m_bDrawShadow && __SoftwareTransformPatch_SetShadowStream(vertices)) {
    __SoftwareTransformPatch_ApplyStaticShadowRenderState();
    if (characterShadow)
      __SoftwareTransformPatch_ApplyDynamicShadowRenderState();
    else
      __SoftwareTransformPatch_ApplyFogShadowRenderState();
    manager.SetTexture(0, terrain->GetShadowTexture());
    if (fog) {
      const DWORD fogColour = manager.GetRenderState(D3DRS_FOGCOLOR);
      manager.SetRenderState(D3DRS_FOGENABLE, TRUE);
      // Fog fades to white here because the pass multiplies the frame, and white changes nothing.
      // At specular alpha 0 the fogged ground is left as it is; at about half, a shadow of 0.4
      // weakens to roughly 0.7. The real fog colour would darken the ground a second time. The old
      // colour is read first and put back after the draw.
      manager.SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
      manager.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
      manager.SetRenderState(D3DRS_FOGCOLOR, fogColour);
      manager.SetRenderState(D3DRS_FOGENABLE, FALSE);
    } else {
      manager.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
    }
    if (characterShadow)
      __SoftwareTransformPatch_RestoreDynamicShadowRenderState();
    else
      __SoftwareTransformPatch_RestoreFogShadowRenderState();
    ms_faceCount += primitiveCount;
    ++m_iRenderedSplatNum;
    // The shadow pass counts as one more splat of this patch.
    ++patchSplats;
    __SoftwareTransformPatch_RestoreStaticShadowRenderState();
    manager.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    manager.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  }

  __RenderTerrain_CountPatch(patchSplats);
}

// Draws a patch as a plain silhouette in the fog colour. Only positions are read from the source,
// so the lighting is not updated first. It has its own ring, so these patches do not use up splat
// buffers.
void CMapOutdoor::__SoftwareTransformPatch_RenderPatchNone(SoftwareTransformPatch_SRenderState& state,
                                                           long patchIndex, WORD primitiveCount,
                                                           D3DPRIMITIVETYPE primitiveType) {
  CTerrainPatchProxy* proxy = GetTerrainPatchProxy(static_cast<size_t>(patchIndex));
  if (!proxy || !proxy->isUsed()) return;
  const SoftwareTransformPatch_SLitVertex* source = proxy->SoftwareTransformPatch_GetTerrainVertexDataPtr();
  if (!source) return;

  IDirect3DVertexBuffer9* buffer = m_pkVBNone[m_dwNonePos++ % kSoftwareRingSize];
  m_dwNonePos %= kSoftwareRingSize;
  // A D3DXVECTOR4 is 16 bytes, the whole vertex of kNoneFVF, so the buffer can be written as an
  // array of them.
  auto* out = static_cast<D3DXVECTOR4*>(map_outdoor_render_software::LockRingBuffer(buffer));
  if (!out) return;
  const D3DXMATRIX& m = state.m_m4Frustum;
  for (int i = 0; i < kPatchVertexCount; ++i) {
    const D3DXVECTOR3& p = source[i].Position;
    // The arithmetic has to match that of __SoftwareTransformPatch_SetTransform; otherwise the
    // shared edges of flat and splatted patches would land on different pixels and show gaps.
    const float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    const float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    const float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    const float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    const float rhw = 1.0f / w;
    out[i] = D3DXVECTOR4((x * rhw + 1.0f) * state.m_fScreenHalfWidth,
                         (y * rhw - 1.0f) * state.m_fScreenHalfHeight, z * rhw, rhw);
  }
  buffer->Unlock();
  CStateManager& manager = CStateManager::Instance();
  manager.SetStreamSource(0, buffer, map_outdoor_render_software::kNoneStride);
  manager.DrawIndexedPrimitive(primitiveType, 0, kPatchVertexCount, 0, primitiveCount);
  ms_faceCount += primitiveCount;
}
