/*
 * Builds and draws a sky box in one of two forms, coloured gradient bands or six textured faces,
 * and builds a cloud quad beside it. Refresh throws away all quads and makes new ones for the
 * current render mode and band counts; SetSkyColor and SetCloudColor write into the quads that
 * exist, so they belong after it. StartTransition sets the colour changes going, Update moves them
 * on until none is left, and Render draws the six faces through the world matrix.
 */
#include "SkyBox.h"

#include "GraphicImageInstance.h"
#include "GraphicTexture.h"
#include "StateManager.h"
#include "StateSaver.h"

namespace sky_box {

// In the order of the face numbers, like the corner tables below: the sides are 0 to 3, then top
// and bottom.
constexpr const char* kFaceNames[CSkyBox::FACE_COUNT] = {"front", "back", "left", "right", "top", "bottom"};

// The two corners (x, y) of each side face, from the first to the second.
struct SSideCorners {
  float x1, y1, x2, y2;
};
// Used for gradient bands only. Left lies at x = -1 here but at x = 1 in the textured table, so
// the two cannot be exchanged.
constexpr SSideCorners kSideCorners[4] = {
    {1.0f, -1.0f, -1.0f, -1.0f},  // front
    {-1.0f, 1.0f, 1.0f, 1.0f},    // back
    {-1.0f, -1.0f, -1.0f, 1.0f},  // left
    {1.0f, 1.0f, 1.0f, -1.0f},    // right
};

// The four corners of each face in textured mode.
constexpr float kTexturedCorners[CSkyBox::FACE_COUNT][4][3] = {
    {{1, -1, -1}, {1, -1, 1}, {-1, -1, -1}, {-1, -1, 1}},  // front
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, -1}, {1, 1, 1}},      // back
    {{1, 1, -1}, {1, 1, 1}, {1, -1, -1}, {1, -1, 1}},      // left
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {-1, 1, 1}},  // right
    {{1, -1, 1}, {1, 1, 1}, {-1, -1, 1}, {-1, 1, 1}},      // top
    {{1, 1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, -1}},  // bottom
};

// The top and bottom of the gradient mode, and the cloud.
constexpr float kGradientTopCorners[4][3] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
constexpr float kGradientBottomCorners[4][3] = {{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}};
constexpr float kCloudCorners[4][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};

CSkyObjectQuad QuadOfCorners(const float corners[4][3], void (*set)(CSkyObjectQuad&, const D3DXVECTOR3*)) {
  D3DXVECTOR3 points[4];
  for (int k = 0; k < 4; ++k) points[k] = D3DXVECTOR3(corners[k][0], corners[k][1], corners[k][2]);
  CSkyObjectQuad quad;
  set(quad, points);
  return quad;
}

SPDTVertexRaw BandVertex(float x, float y, float z, float u, float v) {
  SPDTVertexRaw vertex{};
  vertex.px = x;
  vertex.py = y;
  vertex.pz = z;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

// A band of a side face between two heights: vertices 0 and 1 on the lower edge, 2 and 3 on the
// upper one, the first corner at u = 0.
CSkyObjectQuad BandQuad(const SSideCorners& c, float zLow, float zHigh, float vLow, float vHigh) {
  CSkyObjectQuad quad;
  quad.SetVertex(0, BandVertex(c.x1, c.y1, zLow, 0.0f, vLow));
  quad.SetVertex(1, BandVertex(c.x2, c.y2, zLow, 1.0f, vLow));
  quad.SetVertex(2, BandVertex(c.x1, c.y1, zHigh, 0.0f, vHigh));
  quad.SetVertex(3, BandVertex(c.x2, c.y2, zHigh, 1.0f, vHigh));
  return quad;
}

// The four transitions of a quad to one colour.
void SetQuadColour(CSkyObjectQuad& quad, const D3DXCOLOR& source, const D3DXCOLOR& destination,
                   uint32_t durationMs) {
  for (uint8_t k = 0; k < 4; ++k) {
    quad.SetSrcColor(k, source);
    quad.SetTransition(k, destination, durationMs);
  }
}

}  // namespace sky_box

CSkyBox::CSkyBox() {
  for (uint8_t face = 0; face < FACE_COUNT; ++face) m_Faces[face].m_strFaceName = sky_box::kFaceNames[face];
}

CSkyBox::~CSkyBox() = default;

void CSkyBox::Destroy() {
  Unload();
}

void CSkyBox::SetSkyBoxScale(const D3DXVECTOR3& scale) {
  m_v3Scale = scale;
  D3DXMatrixScaling(&m_matWorld, scale.x, scale.y, scale.z);
  m_bSkyMatrixUpdated = true;
}

// The numbers of bands above and below the horizon; the quads keep the old layout until the next
// Refresh.
void CSkyBox::SetGradientLevel(uint8_t upper, uint8_t lower) {
  m_byGradientLevelUpper = upper;
  m_byGradientLevelLower = lower;
}

void CSkyBox::SetFaceTexture(const std::string& fileName, uint8_t face) {
  // A face number out of range is ignored. The name stored below is the key with which Render
  // looks up the image.
  if (face >= FACE_COUNT) return;
  m_Faces[face].m_strFaceTextureFileName = fileName;
  __GetImage(fileName, nullptr);
}

void CSkyBox::Refresh() {
  // Clearing first keeps a repeated call from doubling the quads, and it comes before the early
  // return so that a sky without bands draws nothing.
  for (uint8_t face = 0; face < FACE_COUNT; ++face) {
    m_Faces[face].m_strFaceName = sky_box::kFaceNames[face];
    m_Faces[face].m_SkyObjectQuadVector.clear();
  }
  m_FaceCloud.m_SkyObjectQuadVector.clear();

  if (m_byRenderMode < RENDER_MODE_TEXTURED) {
    // Without bands there is no sky, and no cloud either.
    if (m_byGradientLevelUpper == 0 && m_byGradientLevelLower == 0) return;
    __RefreshGradient();
  } else {
    __RefreshTextured();
  }
  __RefreshCloud();
}

void CSkyBox::__RefreshGradient() {
  // Floats make the divisions below fractional; a count of zero is never divided by, as its loop
  // does not run.
  const float upper = m_byGradientLevelUpper, lower = m_byGradientLevelLower;
  // With 2 upper bands and 1 lower, a side gets heights 0.5 to 1, 0 to 0.5 and -1 to 0, and from
  // the top down v runs 0 to 0.25, 0.25 to 0.5 and 0.5 to 1. Neighbours share their edge values,
  // so no gap opens between them.
  for (uint8_t face = FACE_FRONT; face <= FACE_RIGHT; ++face) {
    const sky_box::SSideCorners& corners = sky_box::kSideCorners[face];
    std::vector<CSkyObjectQuad>& quads = m_Faces[face].m_SkyObjectQuadVector;
    quads.reserve(size_t(m_byGradientLevelUpper) + m_byGradientLevelLower);
    // Upper bands from the top down to the horizon, then lower bands from the horizon down.
    for (int i = 0; i < m_byGradientLevelUpper; ++i)
      quads.push_back(sky_box::BandQuad(corners, 1.0f - float(i + 1) / upper, 1.0f - float(i) / upper,
                                        0.5f * float(i + 1) / upper, 0.5f * float(i) / upper));
    for (int j = 0; j < m_byGradientLevelLower; ++j)
      quads.push_back(sky_box::BandQuad(corners, -float(j + 1) / lower, -float(j) / lower,
                                        0.5f + 0.5f * float(j + 1) / lower, 0.5f + 0.5f * float(j) / lower));
  }
  m_Faces[FACE_TOP].m_SkyObjectQuadVector.push_back(
      sky_box::QuadOfCorners(sky_box::kGradientTopCorners, &CSkyObject::__SetQuadCorners));
  m_Faces[FACE_BOTTOM].m_SkyObjectQuadVector.push_back(
      sky_box::QuadOfCorners(sky_box::kGradientBottomCorners, &CSkyObject::__SetQuadCorners));
}

void CSkyBox::__RefreshTextured() {
  for (uint8_t face = 0; face < FACE_COUNT; ++face)
    m_Faces[face].m_SkyObjectQuadVector.push_back(
        sky_box::QuadOfCorners(sky_box::kTexturedCorners[face], &CSkyObject::__SetQuadCorners));
}

void CSkyBox::__RefreshCloud() {
  m_FaceCloud.m_SkyObjectQuadVector.push_back(
      sky_box::QuadOfCorners(sky_box::kCloudCorners, &CSkyObject::__SetQuadCorners));
}

void CSkyBox::SetSkyColor(const TGradientColorVector& source, const TGradientColorVector& destination,
                          uint32_t durationMs) {
  // The top and bottom faces read the first and last entries, which an empty list does not have.
  if (source.empty() || destination.empty()) return;
  for (uint8_t face = FACE_FRONT; face <= FACE_RIGHT; ++face) {
    // Entry j colours band j, counted from the top. The lower edge of a band is the upper edge of
    // the next, so a smooth sky needs the second colour of one entry to equal the first colour of
    // the following one.
    std::vector<CSkyObjectQuad>& quads = m_Faces[face].m_SkyObjectQuadVector;
    // A list shorter than the bands leaves the bands past its end as they are.
    for (size_t j = 0; j < quads.size() && j < source.size() && j < destination.size(); ++j) {
      // Transitions 1 and 3 drive the upper edge, 0 and 2 the lower one.
      for (uint8_t k : {uint8_t(1), uint8_t(3)}) {
        quads[j].SetSrcColor(k, source[j].m_FirstColor);
        quads[j].SetTransition(k, destination[j].m_FirstColor, durationMs);
      }
      for (uint8_t k : {uint8_t(0), uint8_t(2)}) {
        quads[j].SetSrcColor(k, source[j].m_SecondColor);
        quads[j].SetTransition(k, destination[j].m_SecondColor, durationMs);
      }
    }
  }
  // Top and bottom take the outermost colours of the lists, which match the edges of the sides
  // when the lists are as long as the bands.
  for (CSkyObjectQuad& quad : m_Faces[FACE_TOP].m_SkyObjectQuadVector)
    sky_box::SetQuadColour(quad, source.front().m_FirstColor, destination.front().m_FirstColor, durationMs);
  for (CSkyObjectQuad& quad : m_Faces[FACE_BOTTOM].m_SkyObjectQuadVector)
    sky_box::SetQuadColour(quad, source.back().m_SecondColor, destination.back().m_SecondColor, durationMs);
}

// Only the first colour of each pair is used. Before a Refresh has built the cloud quad, nothing
// happens.
void CSkyBox::SetCloudColor(const SGradientColor& source, const SGradientColor& destination,
                            uint32_t durationMs) {
  for (CSkyObjectQuad& quad : m_FaceCloud.m_SkyObjectQuadVector)
    sky_box::SetQuadColour(quad, source.m_FirstColor, destination.m_FirstColor, durationMs);
}

void CSkyBox::StartTransition() {
  // Until this flag is set, Update goes no further than the position.
  m_bTransitionStarted = true;
  for (SFace& face : m_Faces)
    for (CSkyObjectQuad& quad : face.m_SkyObjectQuadVector) quad.StartTransition();
  for (CSkyObjectQuad& quad : m_FaceCloud.m_SkyObjectQuadVector) quad.StartTransition();
}

void CSkyBox::Update() {
  __UpdatePosition();
  if (!m_bTransitionStarted) return;
  // Each face is advanced whatever the others report: stopping at the first one still changing
  // would hold up the rest. The flag drops once none reports a change.
  bool changing = false;
  for (SFace& face : m_Faces)
    if (__UpdateTransitions(face)) changing = true;
  if (__UpdateTransitions(m_FaceCloud)) changing = true;
  m_bTransitionStarted = changing;
}

void CSkyBox::Render() {
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  saved.SaveRenderState(D3DRS_ZENABLE, TRUE);
  // The sky is tested against depth but leaves none behind, so whatever is drawn later is not
  // hidden by the box.
  saved.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);
  saved.SaveRenderState(D3DRS_LIGHTING, FALSE);
  saved.SaveRenderState(D3DRS_FOGENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Gradient mode shows the vertex colour alone; the textured branch below switches to the texture
  // alone, so sky colours have no effect there.
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetTexture(1, nullptr);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetFVF(PDT_FVF);
  state.SetTransform(D3DTS_WORLD, &m_matWorld);

  if (m_byRenderMode == RENDER_MODE_TEXTURED) {
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Clamping keeps filtering at a face's border from taking texels of the opposite edge, which
    // would show as seams.
    saved.SaveSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    saved.SaveSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    for (const SFace& face : m_Faces) {
      // A name never seen enters the map without an image; the first face without one ends the box.
      auto it = m_GraphicImageInstanceMap.try_emplace(face.m_strFaceTextureFileName, nullptr).first;
      CGraphicImageInstance* image = it->second;
      // Faces go in number order, so a missing image on the left still leaves front and back
      // drawn.
      if (!image || image->IsEmpty() || !image->GetTexturePointer()) break;
      state.SetTexture(0, image->GetTexturePointer()->GetD3DTexture());
      face.Render();
    }
  } else {
    // The cloud quad is not among these faces and is not drawn here.
    for (const SFace& face : m_Faces) face.Render();
  }
}
