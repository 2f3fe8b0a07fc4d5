/*
 * Places the sun on the screen from the light direction and draws its image, a brightening of the
 * screen and a row of additive flare quads. CharacterizeFlare comes before Initialize and
 * SetMainFlare, which load nothing while the flags they test are off. In a frame, Compute sets the
 * screen position, visibility and brightness; DrawBeforeFlare then draws the sun, AdjustBrightness
 * scales the brightness in place, and DrawFlare uses the result. CFlare holds the pieces and
 * relies on DrawFlare for the projection.
 */
#include "LensFlare.h"

#include <algorithm>
#include <cmath>

#include "CameraManager.h"
#include "GraphicImage.h"
#include "GraphicTexture.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "StateSaver.h"

namespace lens_flare {

// The piece table; the file list ends with an empty name.
constexpr const char* g_strFiles[] = {"flare2.dds", "flare1.dds", "flare2.dds",
                                      "flare1.dds", "flare6.dds", "flare4.dds",
                                      "flare2.dds", "flare3.dds", ""};
// The three tables from here on run in step with the file list: entry i of each describes the same
// piece, so an added file needs an entry in all of them.
constexpr float g_fPosition[] = {-0.55f, -0.5f, -0.45f, 0.2f, 0.3f, 0.95f, 0.9f, 1.0f};
constexpr float g_fWidth[] = {20.0f, 32.0f, 20.0f, 32.0f, 100.0f, 32.0f, 20.0f, 250.0f};
constexpr float g_afColors[][4] = {
    {1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.8f}, {0.3f, 0.5f, 1.0f, 0.9f},
    {0.3f, 0.5f, 1.0f, 0.6f}, {1.0f, 0.6f, 0.9f, 0.4f}, {1.0f, 0.0f, 0.0f, 0.5f}, {1.0f, 0.6f, 0.3f, 0.4f},
};

// A channel of 0..1 (held there) as a byte, rounded.
DWORD FlareChannel(float c) {
  // Adding 0.5 before the cast rounds instead of cutting off: 0.5 gives 128, and 1.7 is held to
  // 255.
  return static_cast<DWORD>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The image of a resource file into the instance; nothing when the file is no image.
void LoadFlareImage(CGraphicImageInstance& instance, const std::string& fileName) {
  if (!CResourceManager::ms_singleton) return;
  CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName.c_str());
  if (resource && resource->IsType(CGraphicImage::Type()))
    instance.SetImagePointer(static_cast<CGraphicImage*>(resource));
}

IDirect3DTexture9* FlareTexture(const CGraphicImageInstance& instance) {
  const CGraphicTexture* texture = instance.IsEmpty() ? nullptr : instance.GetTexturePointer();
  return texture ? texture->GetD3DTexture() : nullptr;
}

// A quad from (x0, y0) to (x1, y1) of one colour, texture coordinates 0 to 1, as a two-triangle strip.
void DrawFlareQuad(float x0, float y0, float x1, float y1, DWORD colour) {
  const SPDTVertexRaw quad[4] = {{x0, y0, 0.0f, colour, 0.0f, 0.0f},
                                 {x1, y0, 0.0f, colour, 1.0f, 0.0f},
                                 {x0, y1, 0.0f, colour, 0.0f, 1.0f},
                                 {x1, y1, 0.0f, colour, 1.0f, 1.0f}};
  CStateManager& state = CStateManager::Instance();
  state.SetFVF(CGraphicBase::PDT_FVF);
  state.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPDTVertexRaw));
}

}  // namespace lens_flare

// ---- the pieces -------------------------------------------------------------------------------------

CFlare::CFlare() = default;

CFlare::~CFlare() = default;

void CFlare::Clear() {
  m_vFlares.clear();
}

void CFlare::Init(const std::string& path) {
  // Pieces are appended without clearing, so a second call alone would double them; a file that
  // fails to load still gets its piece, with an empty image.
  for (size_t i = 0; lens_flare::g_strFiles[i][0] != '\0'; ++i) {
    auto piece = std::make_unique<SFlarePiece>();
    lens_flare::LoadFlareImage(piece->m_imageInstance, path + "/" + lens_flare::g_strFiles[i]);
    piece->m_fPosition = lens_flare::g_fPosition[i];
    piece->m_fWidth = lens_flare::g_fWidth[i];
    // Points into the constant table, so the piece owns nothing and the pointer stays valid for
    // the whole run.
    piece->m_pColor = lens_flare::g_afColors[i];
    m_vFlares.push_back(std::move(piece));
  }
}

void CFlare::Draw(float brightness, int width, int height, int sunX, int sunY) {
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  saved.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  state.SetTexture(1, nullptr);

  const float dx = float(sunX) - float(width) / 2.0f;
  const float dy = float(sunY) - float(height) / 2.0f;
  for (const std::unique_ptr<SFlarePiece>& piece : m_vFlares) {
    // The sun's place is moved along the line through the screen centre. In an 800 by 600 view
    // with the sun at (600, 200) the offset is (200, -100): position 1 lands at (200, 400), the
    // sun mirrored, and position 0.2 at (360, 320).
    const float cx = float(sunX) - (piece->m_fPosition + 1.0f) * dx;
    const float cy = float(sunY) - (piece->m_fPosition + 1.0f) * dy;
    const float* c = piece->m_pColor;
    // Packed as alpha, red, green, blue from the highest byte down, though the table holds alpha
    // last; the brightness scales all four.
    const DWORD colour = (lens_flare::FlareChannel(c[3] * brightness) << 24) |
                         (lens_flare::FlareChannel(c[0] * brightness) << 16) |
                         (lens_flare::FlareChannel(c[1] * brightness) << 8) |
                         lens_flare::FlareChannel(c[2] * brightness);
    state.SetTexture(0, lens_flare::FlareTexture(piece->m_imageInstance));
    lens_flare::DrawFlareQuad(cx - piece->m_fWidth, cy - piece->m_fWidth, cx + piece->m_fWidth,
                              cy + piece->m_fWidth, colour);
  }
}

// ---- the flare --------------------------------------------------------------------------------------

CLensFlare::CLensFlare()
    : m_pfSamplesBefore(new uint32_t[kSampleCount]()), m_pfSamplesAfter(new uint32_t[kSampleCount]()) {}

CLensFlare::~CLensFlare() = default;

// Only stores settings: images already loaded stay, and the alpha of the colour is not taken
// because DrawFlare uses the current brightness as the bar's alpha.
void CLensFlare::CharacterizeFlare(bool enable, bool mainFlareEnable, float maxBrightness,
                                   const D3DXCOLOR& color) {
  m_bEnable = enable;
  m_bMainFlareEnable = mainFlareEnable;
  m_fMaxBrightness = maxBrightness;
  m_BrightnessColor.r = color.r;
  m_BrightnessColor.g = color.g;
  m_BrightnessColor.b = color.b;
}

void CLensFlare::Initialize(const std::string& path) {
  if (!m_bEnable) return;
  // Every environment set or reset loads the pieces again: they replace the old ones.
  m_Flare.Clear();
  m_Flare.Init(path);
}

void CLensFlare::SetMainFlare(const std::string& fileName, float size) {
  if (!m_bEnable || !m_bMainFlareEnable) return;
  // Half the image's width as a share of the viewport width; it is stored even if the image cannot
  // be loaded.
  m_fMainFlareSize = size;
  lens_flare::LoadFlareImage(m_MainFlareImage, fileName);
}

void CLensFlare::Compute(const D3DXVECTOR3& lightDirection) {
  const CCamera* camera =
      CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
  const D3DXVECTOR3 target = camera ? camera->GetTarget() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  // The light travels along the direction, so the sun lies the other way, far enough off that the
  // camera's own position hardly matters. Without a camera the world origin stands in for the
  // target.
  const D3DXVECTOR3 sun = target - lightDirection * 100000000.0f;

  float x = 0.0f, y = 0.0f;
  ProjectPosition(sun.x, sun.y, sun.z, &x, &y);
  const float width = ms_Viewport.Width ? float(ms_Viewport.Width) : 1.0f;
  const float height = ms_Viewport.Height ? float(ms_Viewport.Height) : 1.0f;
  // While disabled, the stored position and brightness keep their last values; only the visibility
  // is still worked out.
  if (m_bEnable) {
    m_fSunScreenX = x;
    m_fSunScreenY = y;
    m_fSunRelX = x / width;
    m_fSunRelY = y / height;
  }

  // In front of the camera when the way toward the sun and the camera's forward axis are less than
  // a right angle apart (the view matrix's third column points backward).
  D3DXVECTOR3 toward = -sun;
  D3DXVec3Normalize(&toward, &toward);
  const D3DXVECTOR3 axis(ms_matView._13, ms_matView._23, ms_matView._33);
  // Sun and axis are both reversed here, so their product has the sign that the sun and the
  // forward axis would give.
  m_bVisible = D3DXVec3Dot(&toward, &axis) > 0.0f;

  if (m_bEnable) {
    const float dx = m_fSunRelX - 0.5f, dy = m_fSunRelY - 0.5f;
    // Falls with the distance from the screen centre, in shares of the viewport: at (0.9, 0.8) the
    // distance is 0.5, which leaves half the maximum, and from a distance of 1 on the brightness
    // is zero.
    const float r = 1.0f - std::sqrt(dx * dx + dy * dy);
    m_fBrightness = std::clamp(r, 0.0f, 1.0f) * m_fMaxBrightness;
  }
}

void CLensFlare::DrawBeforeFlare() {
  if (!m_bVisible || !m_bEnable || !m_bMainFlareEnable) return;
  IDirect3DTexture9* texture = lens_flare::FlareTexture(m_MainFlareImage);
  if (!texture) return;

  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  D3DXMATRIX projection, world;
  // The viewport becomes a unit square with y downward, so the relative sun position can serve
  // directly as the world translation.
  D3DXMatrixOrthoOffCenterRH(&projection, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
  D3DXMatrixTranslation(&world, m_fSunRelX, m_fSunRelY, 0.0f);
  saved.SaveTransform(D3DTS_PROJECTION, &projection);
  saved.SaveTransform(D3DTS_VIEW, &ms_matIdentity);
  saved.SaveTransform(D3DTS_WORLD, &world);
  saved.SaveRenderState(D3DRS_LIGHTING, FALSE);
  // With no depth test and no depth writes, the sun covers what is already drawn and cannot hide
  // the scene drawn later.
  saved.SaveRenderState(D3DRS_ZENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);
  saved.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  saved.SaveRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  saved.SaveRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  saved.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  saved.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTexture(1, nullptr);

  const float width = ms_Viewport.Width ? float(ms_Viewport.Width) : 1.0f;
  const float height = ms_Viewport.Height ? float(ms_Viewport.Height) : 1.0f;
  // Stretching the height by the aspect ratio keeps the image square in pixels: size 0.1 in 800 by
  // 600 gives 0.1 across and 0.133 down, 80 pixels each way from the middle.
  const float s = m_fMainFlareSize, t = m_fMainFlareSize * width / height;
  state.SetTexture(0, texture);
  lens_flare::DrawFlareQuad(-s, -t, s, t, 0xFFFFFFFF);
}

void CLensFlare::AdjustBrightness() {
  if (!m_bEnable) return;
  int differing = 0;
  for (int i = 0; i < kSampleCount; ++i)
    if (m_pfSamplesBefore[i] != m_pfSamplesAfter[i]) ++differing;
  // The root makes a few differing samples count strongly: 9 of 225 give a factor of 0.83, all 225
  // give 0.15, none gives 1. It multiplies the stored value, so a second call without a new
  // Compute would apply it twice.
  m_fBrightness *= 1.0f - 0.85f * std::sqrt(float(differing) / float(kSampleCount));
}

void CLensFlare::DrawFlare() {
  if (!m_bEnable || !m_bVisible || m_fBrightness == 0.0f) return;

  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  const float width = float(ms_Viewport.Width), height = float(ms_Viewport.Height);
  D3DXMATRIX projection;
  D3DXMatrixOrthoOffCenterRH(&projection, 0.0f, width, height, 0.0f, -1.0f, 1.0f);
  saved.SaveTransform(D3DTS_PROJECTION, &projection);
  saved.SaveTransform(D3DTS_VIEW, &ms_matIdentity);
  saved.SaveTransform(D3DTS_WORLD, &ms_matIdentity);
  saved.SaveRenderState(D3DRS_LIGHTING, FALSE);
  saved.SaveRenderState(D3DRS_ZENABLE, FALSE);
  saved.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  saved.SaveRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

  {
    // The screen brightens toward the brightness colour: the bar's own colour and alpha, its stage
    // states for the bar alone.
    CStateSaver bar(state);
    // Colour and alpha come from the diffuse value alone, so a texture left in stage 0 cannot show
    // in the bar.
    bar.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    bar.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    bar.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    bar.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    SetDiffuseColor(m_BrightnessColor.r, m_BrightnessColor.g, m_BrightnessColor.b, m_fBrightness);
    RenderBar2d(0.0f, 0.0f, 1024.0f, 1024.0f, 0.0f);
  }

  m_Flare.Draw(m_fBrightness, int(width), int(height), int(m_fSunScreenX), int(m_fSunScreenY));
}
