/*
 * Drives the shared part of the sky: quads whose corner colours move over time, faces made of
 * them, a cloud layer that scrolls its texture, and picture instances kept by file name. Colours
 * go from the transition helpers into the vertices in Update and reach the device in Render, so a
 * draw shows the colours of the last update. SetPosition only stores the point; __UpdatePosition
 * later carries it into both world matrices. RenderCloud looks its picture up without loading it,
 * so the file must have been entered first, as SetCloudTexture does.
 */
#include "SkyObject.h"

#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicTexture.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "StateSaver.h"
#include "Timer.h"

namespace sky_object {

uint32_t GameMilliseconds() {
  return CTimer::ms_singleton ? CTimer::Instance().GetCurrentMillisecond() : 0;
}

}  // namespace sky_object

// ---- one quad ---------------------------------------------------------------------------------------

CSkyObjectQuad::CSkyObjectQuad() = default;

CSkyObjectQuad::~CSkyObjectQuad() = default;

void CSkyObjectQuad::SetVertex(uint8_t index, const SPDTVertexRaw& vertex) {
  // The mask keeps the index inside the four vertices: 4 lands on vertex 0, 5 on vertex 1.
  m_Vertex[index & 3] = vertex;
}

void CSkyObjectQuad::SetSrcColor(uint8_t transition, const D3DXCOLOR& colour) {
  m_Helper[transition & 3].SetSrcColor(colour.r, colour.g, colour.b, colour.a);
}

void CSkyObjectQuad::SetTransition(uint8_t transition, const D3DXCOLOR& colour, uint32_t durationMs) {
  m_Helper[transition & 3].SetTransition(colour.r, colour.g, colour.b, colour.a, durationMs);
}

void CSkyObjectQuad::StartTransition() {
  for (CColorTransitionHelper& helper : m_Helper) helper.StartTransition();
}

bool CSkyObjectQuad::Update() {
  bool changing = false;
  for (uint8_t k = 0; k < 4; ++k) {
    if (m_Helper[k].Update()) changing = true;
    // The helper has to move first, since its current colour is copied here. Transition 1 writes
    // vertex 2 and transition 2 writes vertex 1, by the order in m_Indices.
    m_Vertex[m_Indices[k]].diffuse = m_Helper[k].GetCurColor();
  }
  return changing;
}

void CSkyObjectQuad::Render() const {
  // Two triangles of a strip use exactly the four vertices. The vertex format, texture and
  // matrices are the caller's to set beforehand, as RenderCloud does.
  CStateManager::Instance().DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, m_Vertex, sizeof(SPDTVertexRaw));
}

void CSkyObject::SFace::Render() const {
  for (const CSkyObjectQuad& quad : m_SkyObjectQuadVector) quad.Render();
}

// ---- the sky ----------------------------------------------------------------------------------------

CSkyObject::CSkyObject() {
  D3DXMatrixIdentity(&m_matWorld);
  D3DXMatrixIdentity(&m_matWorldCloud);
  D3DXMatrixIdentity(&m_matTexCloud);
  // Starting from the present keeps the first cloud scroll from counting the time before this
  // object existed.
  m_dwlastCloudUpdateTime = sky_object::GameMilliseconds();
}

CSkyObject::~CSkyObject() {
  Unload();
}

void CSkyObject::Unload() {
  // An entry may hold null for a file that gave no picture; deleting null does nothing.
  for (auto& [name, image] : m_GraphicImageInstanceMap) delete image;
  m_GraphicImageInstanceMap.clear();
}

CGraphicImageInstance* CSkyObject::GetImage(const std::string& fileName) const {
  const auto it = m_GraphicImageInstanceMap.find(fileName);
  return it == m_GraphicImageInstanceMap.end() ? nullptr : it->second;
}

CGraphicImageInstance* CSkyObject::__GetImage(const std::string& fileName, const char* failMessage) {
  const auto it = m_GraphicImageInstanceMap.find(fileName);
  if (it != m_GraphicImageInstanceMap.end()) return it->second;

  CGraphicImageInstance* instance = nullptr;
  CResource* resource = CResourceManager::ms_singleton
                            ? CResourceManager::Instance().GetResourcePointer(fileName.c_str())
                            : nullptr;
  // The type test is what makes the downcast below valid; a resource of another kind counts as a
  // failure.
  if (resource && resource->IsType(CGraphicImage::Type())) {
    instance = new CGraphicImageInstance;
    instance->SetImagePointer(static_cast<CGraphicImage*>(resource));
  } else if (failMessage) {
    // The message is used as the format, so it needs one %s for the file name.
    TraceError(failMessage, fileName.c_str());
  }
  // A failure is entered as null too, so the next request for the name finds it above and neither
  // loads nor logs again until Unload clears the map.
  m_GraphicImageInstanceMap.emplace(fileName, instance);
  return instance;
}

void CSkyObject::SetCloudTexture(const std::string& fileName) {
  m_strCloudTextureFileName = fileName;
  __GetImage(fileName, "CSkyBox::SetCloudTexture - Failed to load cloud texture: %s");
}

void CSkyObject::SetCloudScale(const D3DXVECTOR2& scale) {
  m_v2CloudScale = scale;
  // This rewrites the whole matrix and so clears its translation; the flag makes __UpdatePosition
  // restore it even if the sky has not moved.
  D3DXMatrixScaling(&m_matWorldCloud, scale.x, scale.y, 1.0f);
  // The translation follows at the next update.
  m_bSkyMatrixUpdated = true;
}

void CSkyObject::SetCloudTextureScale(const D3DXVECTOR2& scale) {
  m_v2CloudTextureScale = scale;
  // Only the two scale cells change, so the scroll offset in the third row survives.
  m_matTexCloud._11 = scale.x;
  m_matTexCloud._22 = scale.y;
}

void CSkyObject::__UpdatePosition() {
  if (m_v3Position == m_v3LastPosition && !m_bSkyMatrixUpdated) return;
  m_v3LastPosition = m_v3Position;
  m_matWorld._41 = m_v3Position.x;
  m_matWorld._42 = m_v3Position.y;
  m_matWorld._43 = m_v3Position.z;
  m_matWorldCloud._41 = m_v3Position.x;
  m_matWorldCloud._42 = m_v3Position.y;
  m_matWorldCloud._43 = m_v3Position.z + m_fCloudHeight;
  m_bSkyMatrixUpdated = false;
}

bool CSkyObject::__UpdateTransitions(SFace& face) {
  bool changing = false;
  // No early exit on the first changing quad: each one must advance on every call.
  for (CSkyObjectQuad& quad : face.m_SkyObjectQuadVector)
    if (quad.Update()) changing = true;
  return changing;
}

void CSkyObject::__SetQuadCorners(CSkyObjectQuad& quad, const D3DXVECTOR3 corners[4]) {
  static constexpr float kU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  static constexpr float kV[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  for (uint8_t k = 0; k < 4; ++k) {
    // Starting from the present vertex keeps its diffuse colour, which belongs to the transitions.
    SPDTVertexRaw vertex = quad.GetVertex(CSkyObjectQuad::m_Indices[k]);
    vertex.px = corners[k].x;
    vertex.py = corners[k].y;
    vertex.pz = corners[k].z;
    vertex.u = kU[k];
    vertex.v = kV[k];
    quad.SetVertex(CSkyObjectQuad::m_Indices[k], vertex);
  }
}

void CSkyObject::RenderCloud() {
  if (m_strCloudTextureFileName.empty()) return;
  CGraphicImageInstance* image = GetImage(m_strCloudTextureFileName);
  if (!image || image->IsEmpty() || !image->GetTexturePointer()) return;

  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  saved.SaveRenderState(D3DRS_ZENABLE, TRUE);
  saved.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);
  saved.SaveRenderState(D3DRS_LIGHTING, FALSE);
  saved.SaveRenderState(D3DRS_FOGENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // The result is source + target * (1 - source) per channel: 0.5 over 0.5 gives 0.75, so black
  // cloud texels leave the sky as it is and bright ones do not overshoot.
  saved.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  saved.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
  saved.SaveTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);

  // The scroll: this frame's offset, then the next one from the game time that passed (a turn of
  // the texture wraps to 0).
  m_matTexCloud._31 = m_v2CloudTextureOffset.x;
  // Two-component texture coordinates take their translation from the third row, not the fourth.
  m_matTexCloud._32 = m_v2CloudTextureOffset.y;
  const uint32_t now = sky_object::GameMilliseconds();
  const float elapsed = static_cast<float>(now - m_dwlastCloudUpdateTime);
  // The speed is in texture widths per second: 0.05 over 20 ms adds 0.001. The unsigned difference
  // stays right when the millisecond counter wraps.
  m_v2CloudTextureOffset += m_v2CloudScrollSpeed * elapsed * 0.001f;
  if (m_v2CloudTextureOffset.x >= 1.0f) m_v2CloudTextureOffset.x = 0.0f;
  if (m_v2CloudTextureOffset.y >= 1.0f) m_v2CloudTextureOffset.y = 0.0f;
  m_dwlastCloudUpdateTime = now;

  saved.SaveTransform(D3DTS_TEXTURE0, &m_matTexCloud);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Gives texture colour + (1 - texture alpha) * vertex colour, so the cloud's transition colour
  // shows most where the texture's alpha is low.
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATEINVALPHA_ADDCOLOR);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);

  state.SetTransform(D3DTS_WORLD, &m_matWorldCloud);
  D3DXMATRIX projection;
  // The cloud has its own projection, 45 degrees high with a far plane at 999999, so a wide layer
  // is not cut off by the scene's range.
  D3DXMatrixPerspectiveFovRH(&projection, 0.7853982f, 1.33333f, 50.0f, 999999.0f);
  saved.SaveTransform(D3DTS_PROJECTION, &projection);

  state.SetTexture(0, image->GetTexturePointer()->GetD3DTexture());
  state.SetFVF(PDT_FVF);
  m_FaceCloud.Render();
}
