#include "RenderTarget.h"

#include <cmath>

#include "CameraManager.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "InstanceBase.h"
#include "NerimTrace.h"
#include "PythonGraphic.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "Timer.h"

namespace render_target {

// The camera the previews are seen through.
constexpr BYTE kPreviewCamera = 2;
// Auto-rotation, degrees a second.
constexpr float kTurnSpeed = 60.0f;
// Races below this are the playable ones, framed alike; the others are framed by their height.
constexpr DWORD kFirstFramedRace = 9;
constexpr float kPlayableTargetHeight = 110.0f;

// Camera 2 made current for a while, the previous one current again afterwards (unless camera 2
// was current already: then there is nothing to go back to).
class PreviewCamera {
 public:
  PreviewCamera() : m_cameras(CCameraManager::ms_singleton) {
    if (!m_cameras) return;
    const bool already = m_cameras->GetCurrentCameraNum() == kPreviewCamera;
    m_cameras->SetCurrentCamera(kPreviewCamera);
    m_switched = !already && m_cameras->GetCurrentCameraNum() == kPreviewCamera;
  }
  ~PreviewCamera() {
    if (m_cameras && m_switched) m_cameras->ResetToPreviousCamera();
  }
  PreviewCamera(const PreviewCamera&) = delete;
  PreviewCamera& operator=(const PreviewCamera&) = delete;
  CCamera* Get() const {
    return m_cameras && m_cameras->GetCurrentCameraNum() == kPreviewCamera ? m_cameras->GetCurrentCamera()
                                                                           : nullptr;
  }

 private:
  CCameraManager* m_cameras;
  bool m_switched = false;
};

}  // namespace render_target

std::shared_ptr<CRenderTarget> CRenderTarget::Create(int width, int height) {
  std::shared_ptr<CRenderTarget> target(new CRenderTarget());
  if (!target->m_texture.Create(width, height, D3DFMT_X8R8G8B8, D3DFMT_D16)) {
    TraceError("CRenderTarget::CRenderTarget: Could not create CGraphicRenderTargetTexture %dx%d", width,
               height);
    TraceError("CRenderTarget::CRenderTarget: Could not create CGraphicRenderTargetTexture");
    return nullptr;
  }
  // Its own texture: whatever the device is drawing now (a frame's back buffer) is left alone.
  target->m_texture.ClearOwn();
  return target;
}

CRenderTarget::~CRenderTarget() {
  m_texture.ReleaseTextures();
  if (m_pBackground) CGraphicImageInstance::Delete(m_pBackground);
  m_pBackground = nullptr;
  if (m_pModel) CInstanceBase::Delete(m_pModel);
  m_pModel = nullptr;
}

void CRenderTarget::__DeleteModel() {
  if (!m_pModel) return;
  CInstanceBase::Delete(m_pModel);
  m_pModel = nullptr;
}

void CRenderTarget::SelectModel(DWORD race, bool force) {
  using namespace render_target;
  if (m_pModel && !force && m_pModel->GetRace() == race) return;
  if (force) __DeleteModel();

  CInstanceBase::SCreateData data;
  data.m_bType = 1;
  data.m_dwRace = race;
  CInstanceBase* model = CInstanceBase::New();
  if (!model->Create(data)) {
    if (m_pModel) m_pModel->ClearWikiAffect();
    __DeleteModel();
    CInstanceBase::Delete(model);
    return;
  }
  __DeleteModel();
  m_pModel = model;
  m_pModel->NEW_SetPixelPosition(D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  m_pModel->SetAlwaysRender(true);
  m_pModel->SetRotation(0.0f);

  m_v3Eye = D3DXVECTOR3(0.0f, -1000.0f, 600.0f);
  m_v3Target = D3DXVECTOR3(0.0f, 0.0f, 95.0f);
  float targetHeight = kPlayableTargetHeight;
  if (race >= kFirstFramedRace) {
    const float h = m_pModel->GetGraphicThingInstanceRef().GetHeight() / m_fScale;
    m_v3Eye.y = h * -8.9f;
    m_v3Eye.z = 0.0f;
    m_v3Target.z = h * 0.5f;
    targetHeight = h * 0.5f;
  }
  {
    PreviewCamera preview;
    if (CCamera* camera = preview.Get()) camera->SetTargetHeight(targetHeight);
  }
  m_fRotation = 0.0f;
}

void CRenderTarget::ResetModel() {
  if (!m_pModel) return;
  m_pModel->ClearWikiAffect();
  __DeleteModel();
}

void CRenderTarget::SetScale(float scale) {
  // The height is divided by it: 0, a negative or NaN would put the camera nowhere.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  m_fScale = scale;
  if (m_bVisible && m_pModel) SelectModel(m_pModel->GetRace(), true);
}

bool CRenderTarget::CreateBackground(const char* file, int width, int height) {
  if (m_pBackground || !file) return false;
  CResourceManager* resources = CResourceManager::ms_singleton;
  CResource* resource = resources && *file ? resources->GetResourcePointer(file) : nullptr;
  if (!resource || !resource->IsType(CGraphicImage::Type())) return false;
  CGraphicImage* image = static_cast<CGraphicImage*>(resource);
  CGraphicImageInstance* background = CGraphicImageInstance::New();
  background->SetImagePointer(image);
  if (background->IsEmpty() || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
    CGraphicImageInstance::Delete(background);
    return false;
  }
  background->SetScale(float(width) / float(image->GetWidth()), float(height) / float(image->GetHeight()));
  m_pBackground = background;
  return true;
}

void CRenderTarget::Zoom(float factor) {
  if (factor == 1.0f) return;
  m_v3Eye = m_v3Target + (m_v3Eye - m_v3Target) * factor;
}

void CRenderTarget::UpdateModel() {
  using namespace render_target;
  if (!m_bVisible || !m_pModel) return;
  if (m_bAutoRotate && m_bModelRender) {
    const float elapsed = CTimer::ms_singleton ? CTimer::Instance().GetElapsedSecond() : 0.0f;
    // A remainder, not a loop: a long frame turns as far as it should and no further.
    m_fRotation = std::fmod(m_fRotation + elapsed * kTurnSpeed, 360.0f);
    if (m_fRotation < 0.0f) m_fRotation += 360.0f;
    m_pModel->SetRotation(m_fRotation);
  } else {
    m_pModel->SetRotation(0.0f);
  }
  m_pModel->Transform();
  if (m_bAutoRotate) m_pModel->GetGraphicThingInstanceRef().RotationProcess();
}

void CRenderTarget::DeformModel() {
  if (m_bVisible && m_pModel) m_pModel->Deform();
}

void CRenderTarget::RenderBackground() {
  // Without its surfaces the clear and the picture would land on the game's back buffer.
  if (!m_bVisible || !m_pBackground || !m_texture.HasTargets()) return;
  CPythonGraphic* graphic = CPythonGraphic::ms_singleton;
  m_texture.SetRenderTarget();
  CGraphicRenderTargetTexture::Clear();
  if (graphic) {
    const RECT& rect = m_texture.GetRenderingRect();
    graphic->SetInterfaceRenderState();
    graphic->SetViewport(0.0f, 0.0f, float(rect.right - rect.left), float(rect.bottom - rect.top));
  }
  m_pBackground->Render();
  // The target switch gives the viewport back.
  m_texture.ResetRenderTarget();
}

void CRenderTarget::RenderModel() {
  using namespace render_target;
  if (!m_bVisible || !m_pModel) return;
  CPythonGraphic* graphic = CPythonGraphic::ms_singleton;
  const RECT& rect = m_texture.GetRenderingRect();
  const float width = float(rect.right - rect.left);
  const float height = float(rect.bottom - rect.top);
  // No picture to frame before a window has placed it, nor without the texture's surfaces (the
  // game's back buffer would be cleared and drawn on).
  if (!graphic || !(width > 0.0f) || !(height > 0.0f) || !m_texture.HasTargets()) return;

  m_texture.SetRenderTarget();
  if (!m_pBackground) CGraphicRenderTargetTexture::Clear();
  CScreen::ClearDepthBuffer();

  const float fov = CGraphicBase::GetFOV();
  const float aspect = CGraphicBase::GetAspect();
  const float nearZ = CGraphicBase::GetNear();
  const float farZ = CGraphicBase::GetFar();

  CStateManager& state = CStateManager::Instance();
  state.SaveRenderState(D3DRS_FOGENABLE, FALSE);
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  graphic->SetViewport(0.0f, 0.0f, width, height);
  graphic->PushState();
  state.SaveFVF(D3DFVF_XYZ);
  state.SaveVertexDeclaration(nullptr);
  state.SaveVertexShader(nullptr);
  state.SavePixelShader(nullptr);

  {
    PreviewCamera preview;
    if (CCamera* camera = preview.Get()) {
      camera->SetViewParams(m_v3Eye, m_v3Target, m_v3Up);
      camera->RotateEyeAroundTarget(m_fPitch, m_fRoll);
      CGraphicBase::UpdateViewMatrix();
    }
    CGraphicBase::SetPerspective(10.0f, width / height, 100.0f, 15000.0f);

    if (m_bModelRender) {
      m_pModel->Update();
      m_pModel->Render();
    }
    // Preview affects show even while the model itself is hidden.
    m_pModel->GetGraphicThingInstanceRef().RenderAllAttachingEffectWiki();

    state.RestorePixelShader();
    state.RestoreVertexShader();
    state.RestoreVertexDeclaration();
    state.RestoreFVF();
  }
  graphic->RestoreViewport();
  graphic->PopState();
  CGraphicBase::SetPerspective(fov, aspect, nearZ, farZ);
  state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
  state.RestoreRenderState(D3DRS_FOGENABLE);

  m_texture.ResetRenderTarget();
}
