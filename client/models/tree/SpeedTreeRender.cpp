// Tree drawing: the forest's passes over every placed tree, with each tree file's textures and
// buffers bound once for its instances, and the single-tree paths of the scene object.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Camera.h"
#include "CameraManager.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "Timer.h"

namespace {

using SGeometry = CSpeedTreeRT::SGeometry;

// Position is 12 bytes and one texture coordinate pair is 8, so a vertex is 20 bytes. There is no
// colour in it, which is why the callers of RenderBillboards switch D3DRS_COLORVERTEX off first.
constexpr DWORD kBillboardFvf = D3DFVF_XYZ | D3DFVF_TEX1;
// The colour is white and the alpha is 0x66, that is 102 of 255 or 0.4.
constexpr DWORD kSeeThroughFactor = 0x66FFFFFF;

// The order of the fields is the order D3D fixes for kBillboardFvf, position first and then the
// coordinates, so they can't be rearranged.
struct SBillboardVertex {
  float x, y, z, s, t;
};
// The struct's size is passed to DrawPrimitiveUP as the stride, so padding or an extra field would
// shift each vertex after the first.
static_assert(sizeof(SBillboardVertex) == 20);

// Leaf cards expanded on the CPU before upload; one slot's worth, reused by every tree.
float g_afLeafScratch[CSpeedTreeWrapper::kMaxLeavesPerSlot * 6 * 3];

// An empty image, or one without a texture object, gives null, so callers can tell "nothing to
// bind" from a real texture.
IDirect3DTexture9* DeviceTexture(const CGraphicImageInstance& image) {
  const CGraphicTexture* texture = image.IsEmpty() ? nullptr : image.GetTexturePointer();
  return texture ? texture->GetD3DTexture() : nullptr;
}

// Alpha-test values run from 0 to 255; anything outside (or not a number) is clamped.
DWORD AlphaRef(float value) {
  // The test is written as a negation because a comparison with NaN is false: NaN lands here and
  // gives 0 instead of reaching the integer cast, where it would be undefined.
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  // The fraction is cut off, not rounded: 84.9 gives 84.
  return static_cast<DWORD>(value);
}

// The world matrix is a pure translation, so a tree's vertices reach the world with no rotation or
// scale from here.
void SetWorldTranslation(const float* position) {
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, position[0], position[1], position[2]);
  CStateManager::Instance().SetTransform(D3DTS_WORLD, &world);
}

// Hands the current camera's eye and the shared view and projection matrices to the forest. It has
// to run before the geometry requests of a frame that depend on the view. With no camera manager
// or no current camera, the values set earlier stay in force.
void SetCameraFromCurrent() {
  CCameraManager* cameras = CCameraManager::ms_singleton;
  CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera) return;
  CSpeedTreeForestDirectX::SetRuntimeCamera(camera->GetEye(), CGraphicBase::ms_matView,
                                            CGraphicBase::ms_matProj);
}

// Stage one multiplies the colour from stage zero by its own texture. Only the colour operation is
// set here; the alpha operation is left to the caller, and Render disables it.
void SetStageOneShadow(CStateManager& state) {
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  state.SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

}  // namespace

// ---- the forest's passes ------------------------------------------------------------------------

void CSpeedTreeForestDirectX::Render(unsigned long flags) {
  // The system time is advanced even when no tree is placed, and counts as 0 when there is no
  // timer.
  UpdateSystem(CTimer::ms_singleton ? CTimer::Instance().GetCurrentSecond() : 0.0f);
  if (m_pMainTreeMap.empty() || !CStateManager::ms_singleton) return;
  SetCameraFromCurrent();

  CStateManager& state = CStateManager::Instance();
  // These states are read before the changes below and written back by hand at the end, unlike the
  // Save/Restore pairs further down. A new early return after this point would leave them changed
  // for whatever is drawn next.
  const DWORD lighting = state.GetRenderState(D3DRS_LIGHTING);
  const DWORD colorVertex = state.GetRenderState(D3DRS_COLORVERTEX);
  const DWORD fogVertexMode = state.GetRenderState(D3DRS_FOGVERTEXMODE);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetRenderState(D3DRS_COLORVERTEX, TRUE);

  // The detail level is set on each instance, hidden ones included, before the first pass, because
  // the draw methods ask the runtime for geometry at its current level.
  for (const auto& [key, main] : m_pMainTreeMap)
    for (const std::shared_ptr<CSpeedTreeWrapper>& instance : main->m_vInstances) instance->Advance();

  SetStageZeroTextureTimesDiffuse(state);
  state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  state.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  state.SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  SetStageOneShadow(state);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  // Each of these three Saves has its Restore at the end of the method. The cull mode is changed
  // again in between with a plain Set, so that its saved value stays the one from before the
  // forest.
  state.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  // Fronds are drawn with this declaration too, since SetupIndexedBuffers gives both parts the
  // same vertex layout.
  state.SetVertexDeclaration(CSpeedTreeWrapper::ms_dwBranchVertexShader);

  // Each pass binds a tree file's textures and buffers once, then draws its shown instances.
  auto pass = [this](void (CSpeedTreeWrapper::*setup)() const, void (CSpeedTreeWrapper::*draw)() const) {
    // Setup runs on the main tree and draw on its instances. This works because MakeInstance
    // copies the main tree's buffer pointers, so what is bound once fits each of its instances.
    // Swapping the loops' order would mean binding again per tree.
    for (const auto& [key, main] : m_pMainTreeMap) {
      ((*main).*setup)();
      for (const std::shared_ptr<CSpeedTreeWrapper>& instance : main->m_vInstances)
        if (instance->isShow()) ((*instance).*draw)();
    }
  };

  if (flags & RENDER_BRANCHES)
    pass(&CSpeedTreeWrapper::SetupBranchForTreeType, &CSpeedTreeWrapper::RenderBranches);
  // Fronds, leaves and billboards are flat and must show from both sides, so culling stays off
  // from here on.
  state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  if (flags & RENDER_FRONDS)
    pass(&CSpeedTreeWrapper::SetupFrondForTreeType, &CSpeedTreeWrapper::RenderFronds);
  if (flags & RENDER_LEAVES) {
    // Leaf vertices carry one coordinate set where branch vertices carry two, so they need their
    // own declaration. The null vertex shader selects the fixed-function pipeline for this pass
    // and is undone right after it.
    state.SetVertexDeclaration(CSpeedTreeWrapper::ms_pLeafVertexShaderDecl);
    state.SaveVertexShader(nullptr);
    pass(&CSpeedTreeWrapper::SetupLeafForTreeType, &CSpeedTreeWrapper::RenderLeaves);
    state.RestoreVertexShader();
  }
  // Billboards come last because RenderBillboards calls SetFVF, which replaces the vertex
  // declaration the earlier passes rely on. The leaf setup is reused for its composite texture and
  // empty stage one.
  if (flags & RENDER_BILLBOARDS) {
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_COLORVERTEX, FALSE);
    pass(&CSpeedTreeWrapper::SetupLeafForTreeType, &CSpeedTreeWrapper::RenderBillboards);
  }

  state.SetRenderState(D3DRS_LIGHTING, lighting);
  state.SetRenderState(D3DRS_COLORVERTEX, colorVertex);
  state.SetRenderState(D3DRS_FOGVERTEXMODE, fogVertexMode);
  // Stage one is switched off so that later drawing isn't multiplied by the last tree's shadow
  // texture.
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  state.RestoreRenderState(D3DRS_ALPHAFUNC);
  state.RestoreRenderState(D3DRS_CULLMODE);
}

// ---- per tree file ------------------------------------------------------------------------------

void CSpeedTreeWrapper::BindIndexed(const SIndexedBuffers& buffers) const {
  // An empty part leaves the previous buffers bound. That does no harm because RenderIndexed
  // returns on the same condition and draws nothing from them.
  if (buffers.m_unVertexCount == 0) return;
  CStateManager& state = CStateManager::Instance();
  state.SetStreamSource(0, buffers.m_pVertexBuffer, kBranchStride);
  state.SetIndices(buffers.m_pIndexBuffer, 0);
}

// Runs on the main tree before its instances are drawn in the forest, and on the tree itself in
// OnRender.
void CSpeedTreeWrapper::SetupBranchForTreeType() const {
  CStateManager& state = CStateManager::Instance();
  if (IDirect3DTexture9* branch = DeviceTexture(m_BranchImageInstance)) state.SetTexture(0, branch);
  // With self-shadowing off, stage one is cleared explicitly, as the shadow of the tree file drawn
  // before could still be bound there.
  state.SetTexture(1, ms_bSelfShadowOn ? DeviceTexture(m_ShadowImageInstance) : nullptr);
  BindIndexed(m_kBranch);
}

void CSpeedTreeWrapper::SetupFrondForTreeType() const {
  CStateManager& state = CStateManager::Instance();
  if (!m_CompositeImageInstance.IsEmpty()) state.SetTexture(0, DeviceTexture(m_CompositeImageInstance));
  if (IDirect3DTexture9* shadow = DeviceTexture(m_ShadowImageInstance)) state.SetTexture(1, shadow);
  BindIndexed(m_kFrond);
}

// Binds textures but no vertex buffer, because leaves have one buffer per detail level and
// RenderLeaves picks it by the level of each slot. Leaf vertices have no second coordinate set, so
// stage one gets no shadow texture.
void CSpeedTreeWrapper::SetupLeafForTreeType() const {
  CStateManager& state = CStateManager::Instance();
  if (!m_CompositeImageInstance.IsEmpty()) state.SetTexture(0, DeviceTexture(m_CompositeImageInstance));
  state.SetTexture(1, nullptr);
}

// ---- per instance -------------------------------------------------------------------------------

void CSpeedTreeWrapper::RenderIndexed(const SIndexedBuffers& buffers, const SGeometry::SIndexed& part) const {
  // The vertex count can be set while the index buffer is null, when SetupIndexedBuffers found no
  // indices or failed to create their buffer, so both are tested.
  if (buffers.m_unVertexCount == 0 || !buffers.m_pIndexBuffer || buffers.m_vvStripLengths.empty()) return;
  // The level table can be shorter than the number of levels the tree reports, because trailing
  // levels without strips get no entry. The level is therefore checked against the table itself.
  if (part.m_nLevel < 0 || static_cast<size_t>(part.m_nLevel) >= buffers.m_vvStripLengths.size()) return;
  // The runtime's position is used here, while leaves and billboards use m_afPos; SetPosition
  // writes both.
  SetWorldTranslation(m_pSpeedTree->GetTreePosition());
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_ALPHAREF, AlphaRef(part.m_fAlphaTestValue));
  // Each level reuses level 0's indices and draws only the front of each strip. With starts 0 and
  // 10 and this level's lengths 6 and 4, it draws indices 0 to 5 and 10 to 13.
  const std::vector<uint16_t>& lengths = buffers.m_vvStripLengths[part.m_nLevel];
  const size_t strips = std::min(lengths.size(), buffers.m_vStripStarts.size());
  for (size_t j = 0; j < strips; ++j) {
    const uint32_t n = lengths[j];
    // A strip longer than what its start leaves of the level-0 index buffer is not drawn.
    if (n <= 2 || buffers.m_vStripStarts[j] + n > buffers.m_unIndexCount) continue;
    // A strip of n indices makes n - 2 triangles, so 8 indices make 6. The full vertex count is
    // given as the range because a strip may refer to any vertex in the buffer.
    state.DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, buffers.m_unVertexCount, buffers.m_vStripStarts[j],
                               n - 2);
    CGraphicBase::ms_faceCount += n - 2;
  }
}

// The request fills a cache that the main tree shares with its instances, so its contents hold
// only until the next tree asks. Drawing follows at once and takes just the level and the
// alpha-test value from it; the vertices come from the bound buffers. LoadTree must have created
// the cache first.
void CSpeedTreeWrapper::RenderBranches() const {
  m_pSpeedTree->GetGeometry(*m_pGeometryCache, CSpeedTreeRT::GEOMETRY_BRANCHES);
  RenderIndexed(m_kBranch, m_pGeometryCache->m_sBranches);
}

// Works like RenderBranches, with the frond part of the same shared cache, and needs the frond
// buffers bound beforehand.
void CSpeedTreeWrapper::RenderFronds() const {
  m_pSpeedTree->GetGeometry(*m_pGeometryCache, CSpeedTreeRT::GEOMETRY_FRONDS);
  RenderIndexed(m_kFrond, m_pGeometryCache->m_sFronds);
}

// Decides whether a slot can be drawn. The level test keeps the indexing below in range, since
// both leaf vectors hold m_usNumLeafLods entries. The caller must have checked that
// m_pLeafVertexBuffer is not null.
bool CSpeedTreeWrapper::LeafSlotDrawable(const SGeometry::SLeaf& slot) const {
  if (!slot.m_bIsActive || slot.m_usLeafCount == 0 || slot.m_nLevel < 0 || slot.m_nLevel >= m_usNumLeafLods)
    return false;
  // The entry is null when the level had no leaves or its buffer could not be made in
  // SetupLeafBuffers.
  if (!(*m_pLeafVertexBuffer)[slot.m_nLevel]) return false;
  // The cards rewrite the level's buffer, which holds that level's leaves and no more.
  return slot.m_usLeafCount <= (*m_pLeafCounts)[slot.m_nLevel] && slot.m_pCenterCoords && slot.m_pLeafCorners;
}

// Places a slot's cards by adding each corner offset to the leaf's centre. The buffer belongs to
// the tree file and not to the instance, so this has to run again for each instance before it
// draws. The slot must have passed LeafSlotDrawable and hold at most kMaxLeavesPerSlot leaves, or
// the scratch array overflows.
void CSpeedTreeWrapper::UpdateLeafCards(const SGeometry::SLeaf& slot, IDirect3DVertexBuffer9* buffer) const {
  // Two triangles, 0-1-2 and 0-2-3, make up the four-cornered card.
  static constexpr int kCorner[6] = {0, 1, 2, 0, 2, 3};
  const unsigned count = slot.m_usLeafCount;
  for (unsigned j = 0; j < count; ++j) {
    const float* centre = slot.m_pCenterCoords + 3 * j;
    const float* corners = slot.m_pLeafCorners[j];
    for (int v = 0; v < 6; ++v) {
      float* out = g_afLeafScratch + (j * 6 + v) * 3;
      // Corners lie four floats apart, of which three are used. For leaf 2 and v = 4, the output
      // starts at float (12 + 4) * 3 = 48 and the corner is 2, read from floats 8 to 10. A leaf
      // without corners shrinks to its centre and covers no area.
      for (int a = 0; a < 3; ++a) out[a] = centre[a] + (corners ? corners[kCorner[v] * 4 + a] : 0.0f);
    }
  }
  void* locked = nullptr;
  if (FAILED(buffer->Lock(0, 0, &locked, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK)) || !locked) return;
  uint8_t* bytes = static_cast<uint8_t*>(locked);
  for (unsigned i = 0; i < count * 6; ++i) std::memcpy(bytes + i * kLeafStride, g_afLeafScratch + i * 3, 12);
  buffer->Unlock();
}

// Works in two rounds: the first writes the cards of both slots, the second draws them. The early
// return for an oversized slot thus comes before the first draw, and the tree is not left with
// half its leaves.
void CSpeedTreeWrapper::RenderLeaves() const {
  m_pSpeedTree->GetGeometry(*m_pGeometryCache, CSpeedTreeRT::GEOMETRY_LEAVES);
  if (!m_pLeafVertexBuffer || m_usNumLeafLods == 0) return;
  const SGeometry::SLeaf* slots = m_pGeometryCache->m_sLeaves;
  for (int s = 0; s < 2; ++s) {
    if (!LeafSlotDrawable(slots[s])) continue;
    // More cards than the scratch space holds: none of this tree's leaves are drawn this frame.
    if (slots[s].m_usLeafCount > kMaxLeavesPerSlot) return;
    UpdateLeafCards(slots[s], (*m_pLeafVertexBuffer)[slots[s].m_nLevel]);
  }
  SetWorldTranslation(m_afPos);
  CStateManager& state = CStateManager::Instance();
  for (int s = 0; s < 2; ++s) {
    // The same test as in the first round, so a slot that was skipped there is skipped here too.
    if (!LeafSlotDrawable(slots[s])) continue;
    state.SetStreamSource(0, (*m_pLeafVertexBuffer)[slots[s].m_nLevel], kLeafStride);
    state.SetRenderState(D3DRS_ALPHAREF, AlphaRef(slots[s].m_fAlphaTestValue));
    // Each card is two triangles: 50 leaves give 100 triangles from 300 vertices.
    const UINT triangles = 2u * slots[s].m_usLeafCount;
    state.DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
    CGraphicBase::ms_faceCount += triangles;
  }
}

// Unlike the other parts, billboards have no buffer of their own. Their four corners are copied
// from the cache and sent with the draw call itself.
void CSpeedTreeWrapper::RenderBillboards() const {
  CStateManager& state = CStateManager::Instance();
  if (!m_CompositeImageInstance.IsEmpty()) state.SetTexture(0, DeviceTexture(m_CompositeImageInstance));
  m_pSpeedTree->GetGeometry(*m_pGeometryCache, CSpeedTreeRT::GEOMETRY_BILLBOARDS);
  bool placed = false;  // most trees draw no billboard at full detail: no transform for them
  for (const SGeometry::SBillboard& billboard : m_pGeometryCache->m_sBillboards) {
    // An inactive billboard, or one lacking positions or coordinates, is passed over, and the rest
    // are still drawn.
    if (!billboard.m_bIsActive || !billboard.m_pCoords || !billboard.m_pTexCoords) continue;
    if (!placed) SetWorldTranslation(m_afPos);
    placed = true;
    SBillboardVertex vertices[4];
    for (int i = 0; i < 4; ++i)
      vertices[i] = {billboard.m_pCoords[3 * i], billboard.m_pCoords[3 * i + 1],
                     billboard.m_pCoords[3 * i + 2], billboard.m_pTexCoords[2 * i],
                     billboard.m_pTexCoords[2 * i + 1]};
    // Setting the FVF replaces the current vertex declaration, so a caller that draws branches or
    // leaves afterwards must set theirs again.
    state.SetFVF(kBillboardFvf);
    state.SetRenderState(D3DRS_ALPHAREF, AlphaRef(billboard.m_fAlphaTestValue));
    // The fan turns corners 0 to 3 into triangles 0-1-2 and 0-2-3. The device has finished with
    // the array when the call returns, so it can live on the stack.
    state.DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(SBillboardVertex));
    CGraphicBase::ms_faceCount += 2;
  }
}

// ---- one tree through the scene object ----------------------------------------------------------

void CSpeedTreeWrapper::PrepareSingleDraw() {
  CSpeedTreeForestDirectX* forest = CSpeedTreeForestDirectX::ms_singleton;
  // The declarations are shared by all wrappers, and drawing a lone tree can come before they
  // exist, so the forest is asked to make them here.
  if (!ms_dwBranchVertexShader || !ms_pLeafVertexShaderDecl) {
    if (forest) forest->EnsureDeclarations();
  }
  // The timer counts milliseconds and UpdateSystem takes seconds: 2500 becomes 2.5.
  if (forest) forest->UpdateSystem(static_cast<float>(ELTimer_GetMSec()) / 1000.0f);
  m_pSpeedTree->SetLodLevel(1.0f);
  SetCameraFromCurrent();
}

// Draws this one tree's branches, fronds and billboards, in that order, with fog off. The states
// go through Save and Restore pairs, so a new Save needs its Restore at the end. A tree without a
// geometry cache has not been loaded and is skipped.
void CSpeedTreeWrapper::OnRender() {
  if (!CStateManager::ms_singleton || !m_pGeometryCache) return;
  PrepareSingleDraw();
  CStateManager& state = CStateManager::Instance();
  SetStageZeroTextureTimesDiffuse(state);
  SetStageOneShadow(state);
  state.SaveRenderState(D3DRS_LIGHTING, FALSE);
  state.SaveRenderState(D3DRS_COLORVERTEX, TRUE);
  state.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  state.SaveRenderState(D3DRS_FOGENABLE, FALSE);

  state.SetVertexDeclaration(ms_dwBranchVertexShader);
  SetupBranchForTreeType();
  RenderBranches();

  if (!m_CompositeImageInstance.IsEmpty()) state.SetTexture(0, DeviceTexture(m_CompositeImageInstance));
  state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  SetupFrondForTreeType();
  RenderFronds();

  // Billboard vertices carry no colour, so vertex colours are switched off. The Restore below
  // still brings back the value from before the method, as this is a plain Set.
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetRenderState(D3DRS_COLORVERTEX, FALSE);
  RenderBillboards();
  state.RestoreRenderState(D3DRS_LIGHTING);
  state.RestoreRenderState(D3DRS_COLORVERTEX);
  state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  state.RestoreRenderState(D3DRS_ALPHAFUNC);
  state.RestoreRenderState(D3DRS_CULLMODE);
  state.RestoreRenderState(D3DRS_FOGENABLE);
}

// Follows the same path as OnRender, but with alpha blending on and a texture factor as the second
// alpha argument of stage one.
void CSpeedTreeWrapper::OnRenderPCBlocker() {
  if (!CStateManager::ms_singleton || !m_pGeometryCache) return;
  PrepareSingleDraw();
  CStateManager& state = CStateManager::Instance();
  SetStageZeroTextureTimesDiffuse(state);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  state.SaveRenderState(D3DRS_TEXTUREFACTOR, kSeeThroughFactor);

  // Read before the Sets that follow, then written back by hand at the end; these three states
  // have no Save/Restore pair here.
  const DWORD lighting = state.GetRenderState(D3DRS_LIGHTING);
  const DWORD fog = state.GetRenderState(D3DRS_FOGENABLE);
  const DWORD blending = state.GetRenderState(D3DRS_ALPHABLENDENABLE);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  state.SetRenderState(D3DRS_FOGENABLE, FALSE);
  state.SaveRenderState(D3DRS_COLORVERTEX, TRUE);
  state.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_CW);

  state.SetVertexDeclaration(ms_dwBranchVertexShader);
  // SetupBranchForTreeType isn't used because it would also change the texture of stage one. Only
  // the branch texture and buffers are bound here.
  if (IDirect3DTexture9* branch = DeviceTexture(m_BranchImageInstance)) state.SetTexture(0, branch);
  BindIndexed(m_kBranch);
  RenderBranches();

  if (!m_CompositeImageInstance.IsEmpty()) state.SetTexture(0, DeviceTexture(m_CompositeImageInstance));
  state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Binds the frond buffers alone, for the same reason: SetupFrondForTreeType could put the shadow
  // texture on stage one.
  BindIndexed(m_kFrond);
  RenderFronds();

  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetRenderState(D3DRS_COLORVERTEX, FALSE);
  RenderBillboards();

  state.RestoreRenderState(D3DRS_COLORVERTEX);
  state.RestoreRenderState(D3DRS_CULLMODE);
  state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  state.RestoreRenderState(D3DRS_ALPHAFUNC);
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, blending);
  state.SetRenderState(D3DRS_LIGHTING, lighting);
  state.SetRenderState(D3DRS_FOGENABLE, fog);
  state.RestoreRenderState(D3DRS_TEXTUREFACTOR);
  // Argument one is still D3DTA_CURRENT from the setup above, so the operation now selects the
  // incoming alpha and no longer refers to the texture factor.
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}
