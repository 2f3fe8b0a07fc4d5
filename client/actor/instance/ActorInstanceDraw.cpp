// Drawing the actor: opaque, alpha-blended, with a colour added or multiplied in, under the material
// colour the ground's shadow tints; every state it saves comes back. Also its shadow along the horses it
// rides, the specular skins, and the debug shapes and direction lines.
#include <cmath>
#include <string>

#include "ActorInstance.h"
#include "AttributeInstance.h"
#include "CollisionInstance.h"
#include "Screen.h"
#include "StateManager.h"

// Each frame OnRender puts the actor's colour into the device material, picks one of four render
// modes, and lets that mode's Begin method set the texture stages and blending before the body is
// drawn in two passes, plain materials first and blend materials second. The Begin methods save
// render states that they don't restore; the restoring is left to OnRender and __RenderDiffuse, so
// each save there needs its partner here. The add and modulate modes share one colour, m_AddColor,
// which reaches the device as the texture factor. Shadow and debug drawing are separate entry
// points that read the same alpha, render mode and collision spheres.
bool CActorInstance::ms_isDirLine = false;

namespace actor_instance_draw {

constexpr float kDirectionLineLength = 200.0f;
constexpr int kCircleSegments = 50;
// Below this alpha a fading actor casts no shadow, nor do the horses it rides.
constexpr float kShadowAlpha = 0.5f;
constexpr float kDegreesToRadians = 0.017453292f;

// A colour value of 0..1 as a byte: 255 from 1 up, 0 from 0 down (and for NaN), rounded between.
DWORD ColorByte(float value) {
  // Written as a negated test because NaN fails every comparison: `value <= 0.0f` would let it
  // through to the cast, which is undefined for NaN.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  // The added half turns truncation into rounding: 0.5 gives 127.5 + 0.5 = 128.
  return static_cast<DWORD>(value * 255.0f + 0.5f);
}

// Packs as alpha, red, green, blue from the top byte down, so red 1, green 0.5, blue 0, alpha 1
// becomes 0xFFFF8000. Going through ColorByte keeps an out-of-range channel from spilling into its
// neighbour.
DWORD ColorArgb(const D3DXCOLOR& colour) {
  return ColorByte(colour.a) << 24 | ColorByte(colour.r) << 16 | ColorByte(colour.g) << 8 |
         ColorByte(colour.b);
}

// The reverse of ColorArgb, but the fields of D3DCOLORVALUE run red, green, blue, alpha, so the
// top byte goes last: 0x80FF0000 gives {1, 0, 0, 0.502}.
D3DCOLORVALUE ColorValue(DWORD argb) {
  return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

void DisableStage1(CStateManager& state) {
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Where an angle faces: (0, -1, 0) turned about z.
D3DXVECTOR3 Facing(float degrees) {
  // At 0 degrees this gives (0, -1, 0), at 90 degrees (1, 0, 0).
  const float radians = degrees * kDegreesToRadians;
  return D3DXVECTOR3(std::sin(radians), -std::cos(radians), 0.0f);
}

// Draws in whatever diffuse colour was set last, so callers set the colour before their loop.
void Circle(const CDynamicSphereInstance& sphere) {
  CScreen::RenderCircle3d(sphere.v3Position.x, sphere.v3Position.y, sphere.v3Position.z, sphere.fRadius,
                          kCircleSegments);
}

}  // namespace actor_instance_draw

// ---- render modes

void CActorInstance::SetAddRenderMode() {
  m_iRenderMode = RENDER_MODE_ADD;
  // While a blend runs, the remembered mode is overwritten too; otherwise it would still name the
  // mode from before this call.
  if (m_kBlendAlpha.m_isBlending) m_kBlendAlpha.m_iOldRenderMode = RENDER_MODE_ADD;
}

void CActorInstance::SetModulateRenderMode() {
  m_iRenderMode = RENDER_MODE_MODULATE;
  if (m_kBlendAlpha.m_isBlending) m_kBlendAlpha.m_iOldRenderMode = RENDER_MODE_MODULATE;
}

void CActorInstance::SetAddColor(const D3DXCOLOR& colour) {
  // The given alpha is dropped for 1. Add and modulate both take this colour as their texture
  // factor.
  m_AddColor = D3DXCOLOR(colour.r, colour.g, colour.b, 1.0f);
}

// Leaves a saved ALPHABLENDENABLE behind, which __RenderDiffuse restores after the first pass.
void CActorInstance::BeginDiffuseRender() {
  CStateManager& state = CStateManager::Instance();
  SetStageZeroTextureTimesDiffuse(state);
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Saves three blend states that OnRender restores after both passes. Stage 1 is switched off so
// that nothing left there changes the colour.
void CActorInstance::BeginBlendRender() {
  CStateManager& state = CStateManager::Instance();
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  actor_instance_draw::DisableStage1(state);
  // The whole body at the actor's alpha.
  state.SetRenderState(D3DRS_TEXTUREFACTOR,
                       actor_instance_draw::ColorByte(m_fAlphaValue) << 24 | 0x00FFFFFFu);
  // Alpha comes from the texture factor alone, so the texture's own alpha has no part in the fade.
  // An actor alpha of 0.5 makes the factor 0x80FFFFFF, and each pixel is mixed at 128/255.
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void CActorInstance::BeginAddRender() {
  CStateManager& state = CStateManager::Instance();
  // The factor is set without being saved; the blend, add and modulate modes each write their own
  // before drawing.
  state.SetRenderState(D3DRS_TEXTUREFACTOR, actor_instance_draw::ColorArgb(m_AddColor));
  SetStageZeroTextureTimesDiffuse(state);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  // Adds the factor to stage 0's result, channel by channel and capped at 1: 0.6 with 0.5 added
  // shows as full brightness. Stage 1 must be disabled again afterwards, which OnRender does.
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Differs from BeginAddRender in the stage 1 operation: multiplying can only keep or darken a
// channel, so white leaves the body unchanged and black blackens it.
void CActorInstance::BeginModulateRender() {
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_TEXTUREFACTOR, actor_instance_draw::ColorArgb(m_AddColor));
  SetStageZeroTextureTimesDiffuse(state);
  state.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
  state.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void CActorInstance::OnRender() {
  CStateManager* manager = CStateManager::ms_singleton;
  if (!manager) return;
  CStateManager& state = *manager;
  D3DMATERIAL9 material;
  // The current material is read first so that only its diffuse colour is replaced and the other
  // fields go back unchanged.
  state.GetMaterial(&material);
  material.Diffuse = actor_instance_draw::ColorValue(m_dwMtrlColor);
  state.SetMaterial(&material);
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

  switch (m_iRenderMode) {
    case RENDER_MODE_BLEND:
      // Only an alpha of exactly 1 takes the opaque path; 0.99 is still blended. At 0 or below
      // neither branch runs, and no state has been saved that would need restoring.
      if (m_fAlphaValue == 1.0f) {
        __RenderDiffuse();
      } else if (m_fAlphaValue > 0.0f) {
        BeginBlendRender();
        RenderWithOneTexture();
        BlendRenderWithOneTexture();
        state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
        state.RestoreRenderState(D3DRS_SRCBLEND);
        state.RestoreRenderState(D3DRS_DESTBLEND);
      }
      // Faded out: nothing to draw.
      break;
    case RENDER_MODE_ADD:
      BeginAddRender();
      RenderWithOneTexture();
      BlendRenderWithOneTexture();
      // Stage 1 would otherwise go on adding this actor's colour to whatever is drawn next.
      actor_instance_draw::DisableStage1(state);
      state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
      break;
    case RENDER_MODE_MODULATE:
      BeginModulateRender();
      RenderWithOneTexture();
      BlendRenderWithOneTexture();
      actor_instance_draw::DisableStage1(state);
      state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
      state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
      break;
    case RENDER_MODE_DIFFUSE:
      __RenderDiffuse();
      break;
    default:
      break;
  }

  state.RestoreRenderState(D3DRS_CULLMODE);
  // The diffuse colour ends as opaque white, not as the value read above, so this actor's tint
  // doesn't carry over to later drawing.
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  state.SetMaterial(&material);
  if (ms_isDirLine) __RenderDirectionLines();
}

void CActorInstance::__RenderDiffuse() {
  CStateManager& state = CStateManager::Instance();
  BeginDiffuseRender();
  RenderWithOneTexture();
  // Restored before the second pass, so the blend materials are drawn under the blending setting
  // the caller had.
  state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
  // The blend materials' second pass keeps what their alpha covers.
  state.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  state.SaveRenderState(D3DRS_ALPHAREF, 0);
  // With a reference of 0 and GREATER, a pixel is dropped only when texture alpha times diffuse
  // alpha is 0.
  state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  BlendRenderWithOneTexture();
  state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  state.RestoreRenderState(D3DRS_ALPHAREF);
  state.RestoreRenderState(D3DRS_ALPHAFUNC);
}

void CActorInstance::__RenderDirectionLines() {
  CStateManager& state = CStateManager::Instance();
  // Without the depth test the lines show through the body and the ground.
  state.SaveRenderState(D3DRS_ZENABLE, FALSE);
  state.SaveRenderState(D3DRS_LIGHTING, FALSE);
  const D3DXVECTOR3& from = m_x3Pos;
  const D3DXVECTOR3 advancing =
      from + actor_instance_draw::Facing(m_fAdvancingRotation) * actor_instance_draw::kDirectionLineLength;
  const D3DXVECTOR3 facing =
      from + actor_instance_draw::Facing(m_rotation) * actor_instance_draw::kDirectionLineLength;
  // Yellow points where the actor is advancing, cyan where its body faces; the two part when it
  // moves in a direction it isn't facing.
  CScreen::SetDiffuseColor(1.0f, 1.0f, 0.0f, 1.0f);
  CScreen::RenderLine3d(from.x, from.y, from.z, advancing.x, advancing.y, advancing.z);
  CScreen::SetDiffuseColor(0.0f, 1.0f, 1.0f, 1.0f);
  CScreen::RenderLine3d(from.x, from.y, from.z, facing.x, facing.y, facing.z);
  state.RestoreRenderState(D3DRS_LIGHTING);
  state.RestoreRenderState(D3DRS_ZENABLE);
}

// ---- specular skins

void CActorInstance::SetSpecularInfo(BOOL enable, int part, float power) {
  // Does nothing without race data, without the current shape, or when that shape has no skins;
  // the first skin's source file names the material.
  if (!m_pkCurRaceData) return;
  CRaceData::SShape* shape = m_pkCurRaceData->FindShape(m_eShape);
  if (!shape || shape->m_kVct_kSkin.empty()) return;
  // A copy, so that changing the slashes leaves the race data's own name alone.
  std::string name = shape->m_kVct_kSkin.front().m_stSrcFileName;
  for (char& c : name)
    if (c == '/') c = '\\';
  CGraphicThingInstance::SetSpecularInfo(part, name.c_str(), enable != 0, power);
}

void CActorInstance::SetSpecularInfoForce(BOOL enable, int part, float power) {
  // Passes no skin name and needs neither race data nor a shape.
  CGraphicThingInstance::SetSpecularInfo(part, nullptr, enable != 0, power);
}

// ---- shadows and debug shapes

void CActorInstance::RenderToShadowMap() {
  // Mounting keeps the chain free of loops, so the walk ends.
  for (CActorInstance* actor = this; actor; actor = actor->m_pkHorse) {
    // Returns instead of skipping, so a faded rider hides its horse's shadow too. In blend mode
    // 0.49 ends the walk while 0.5 still casts; the other modes ignore alpha.
    if (actor->m_iRenderMode == RENDER_MODE_BLEND && actor->m_fAlphaValue < actor_instance_draw::kShadowAlpha)
      return;
    // The base class is named on purpose: an unqualified call would enter this walk again for the
    // same actor and never end.
    actor->CGraphicObjectInstance::RenderToShadowMap();
  }
}

void CActorInstance::RenderCollisionData() {
  CStateManager* manager = CStateManager::ms_singleton;
  if (!manager) return;
  CStateManager& state = *manager;
  state.SaveRenderState(D3DRS_LIGHTING, FALSE);
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  if (m_pAttributeInstance)
    for (size_t i = 0; i < GetCollisionInstanceCount(); ++i)
      if (CBaseCollisionInstance* shape = GetCollisionInstanceData(i)) shape->Render(D3DFILL_SOLID);

  // The solid shapes above are drawn with the depth test as it was; the circles go without it so
  // that those shapes and the body can't cover them.
  state.SaveRenderState(D3DRS_ZENABLE, FALSE);
  D3DXVECTOR3 centre;
  float radius = 0.0f;
  if (GetBoundingSphere(centre, radius)) {
    // The bounding circle is yellow while the actor is shown and red while it isn't.
    if (isShow())
      CScreen::SetDiffuseColor(1.0f, 1.0f, 0.0f, 1.0f);
    else
      CScreen::SetDiffuseColor(1.0f, 0.0f, 0.0f, 1.0f);
    CScreen::RenderCircle3d(centre.x, centre.y, centre.z, radius, actor_instance_draw::kCircleSegments);
  }
  // Blue marks the spheres that can be hit, green the body's, and red the splash area's, which are
  // drawn whether or not the splash is still in its time.
  CScreen::SetDiffuseColor(0.0f, 0.0f, 1.0f, 1.0f);
  for (const SCollisionPointInstance& instance : m_DefendingPointInstanceList)
    for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector)
      actor_instance_draw::Circle(sphere);
  CScreen::SetDiffuseColor(0.0f, 1.0f, 0.0f, 1.0f);
  for (const SCollisionPointInstance& instance : m_BodyPointInstanceList)
    for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector)
      actor_instance_draw::Circle(sphere);
  CScreen::SetDiffuseColor(1.0f, 0.0f, 0.0f, 1.0f);
  for (const CDynamicSphereInstance& sphere : m_kSplashArea.SphereInstanceVector)
    actor_instance_draw::Circle(sphere);
  state.RestoreRenderState(D3DRS_ZENABLE);
  state.RestoreRenderState(D3DRS_CULLMODE);
  state.RestoreRenderState(D3DRS_LIGHTING);
}
