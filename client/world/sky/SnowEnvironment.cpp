/*
 * Keeps a set of falling flakes and draws them as camera-facing quads in one call. Enable builds
 * the buffers and turns spawning on; then Update stores the centre, Deform ages, removes and
 * spawns flakes, and Render writes their corners into the vertex buffer. Flakes move between the
 * live vector here and the static pool of CSnowParticle, and Destroy empties both. Render also
 * hands each flake the camera's cross vector, which the flake's next update uses as its sway
 * direction.
 */
#include "SnowEnvironment.h"

#include <algorithm>
#include <cstring>

#include "CameraManager.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicTexture.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "StateSaver.h"
#include "Timer.h"

namespace {

constexpr const char* kSnowImageFileName = "d:/tolv work/special/snow.dds";
constexpr UINT kSnowVertexBytes = CSnowEnvironment::kMaxParticleCount * 4 * sizeof(SParticleVertex);
// Six indices a flake make 18000, but the highest vertex number is 11999, so 16-bit indices are
// enough.
constexpr UINT kSnowIndexCount = CSnowEnvironment::kMaxParticleCount * 6;

// Null when there is no resource manager or the file is no image. Create still succeeds then, and
// Render binds no texture.
CGraphicImage* SnowImage() {
  if (!CResourceManager::ms_singleton) return nullptr;
  CResource* resource = CResourceManager::ms_singleton->GetResourcePointer(kSnowImageFileName);
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  return static_cast<CGraphicImage*>(resource);
}

}  // namespace

CSnowEnvironment::CSnowEnvironment() {
  m_ParticleVector.reserve(kMaxParticleCount);
}

CSnowEnvironment::~CSnowEnvironment() {
  Destroy();
}

bool CSnowEnvironment::Create() {
  // Starting clean lets Create be called again without leaking buffers, and it also removes the
  // flakes still in the air.
  Destroy();
  if (!__CreateBuffers()) {
    // Neither buffer is kept half made: Enable would draw an index buffer never filled.
    Destroy();
    return false;
  }
  m_pImageInstance = CGraphicImageInstance::New();
  if (CGraphicImage* image = SnowImage()) m_pImageInstance->SetImagePointer(image);
  return true;
}

// On failure a buffer already made stays in its member; Create releases it through Destroy.
bool CSnowEnvironment::__CreateBuffers() {
  if (!ms_lpd3dDevice) return false;
  // Dynamic usage is what permits the discard lock in Render. Buffers in the default pool must be
  // released before a device reset.
  if (FAILED(ms_lpd3dDevice->CreateVertexBuffer(kSnowVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                kSnowFvf, D3DPOOL_DEFAULT, &m_lpVertexBuffer, nullptr))) {
    m_lpVertexBuffer = nullptr;
    return false;
  }
  if (FAILED(ms_lpd3dDevice->CreateIndexBuffer(kSnowIndexCount * sizeof(WORD),
                                               D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                               D3DPOOL_DEFAULT, &m_lpIndexBuffer, nullptr))) {
    m_lpIndexBuffer = nullptr;
    return false;
  }
  void* data = nullptr;
  if (FAILED(m_lpIndexBuffer->Lock(0, 0, &data, 0)) || !data) return false;
  WORD* indices = static_cast<WORD*>(data);
  for (uint32_t i = 0; i < kMaxParticleCount; ++i) {
    // Flake 2 has base 8 and gets the triangles 8, 10, 9 and 10, 11, 9, which share the edge
    // between its second and third corners. The pattern never changes, so it is written once.
    const WORD base = static_cast<WORD>(i * 4);
    WORD* quad = indices + i * 6;
    quad[0] = base;
    quad[1] = base + 2;
    quad[2] = base + 1;
    quad[3] = base + 2;
    quad[4] = base + 3;
    quad[5] = base + 1;
  }
  m_lpIndexBuffer->Unlock();
  return true;
}

void CSnowEnvironment::Destroy() {
  if (m_lpVertexBuffer) {
    m_lpVertexBuffer->Release();
    m_lpVertexBuffer = nullptr;
  }
  if (m_lpIndexBuffer) {
    m_lpIndexBuffer->Release();
    m_lpIndexBuffer = nullptr;
  }
  // Delete only moves a flake to the pool, so this must come before DestroyPool, which frees what
  // the pool holds.
  for (CSnowParticle* particle : m_ParticleVector) CSnowParticle::Delete(particle);
  m_ParticleVector.clear();
  CSnowParticle::DestroyPool();
  if (m_pImageInstance) {
    CGraphicImageInstance::Delete(m_pImageInstance);
    m_pImageInstance = nullptr;
  }
  m_bSnowEnable = FALSE;
  m_ParticleVector.reserve(kMaxParticleCount);
}

void CSnowEnvironment::Enable() {
  // Enabling again after Disable rebuilds everything, so flakes still falling from before vanish.
  // When spawning is already on, nothing is rebuilt.
  if (!m_bSnowEnable) Create();
  if (m_lpVertexBuffer && m_lpIndexBuffer) m_bSnowEnable = TRUE;
}

void CSnowEnvironment::Disable() {
  // The buffers stay, because Deform and Render go on until the last live flake is gone.
  m_bSnowEnable = FALSE;
}

void CSnowEnvironment::Update(const D3DXVECTOR3& position) {
  if (!m_bSnowEnable && m_ParticleVector.empty()) return;
  m_v3Center = position;
}

void CSnowEnvironment::Deform() {
  // One clock for the process, started at the first frame that asks.
  static uint32_t s_lLastTime = CTimer::ms_singleton ? CTimer::Instance().GetCurrentMillisecond() : 0;
  if (!m_bSnowEnable && m_ParticleVector.empty()) return;

  const uint32_t now = CTimer::ms_singleton ? CTimer::Instance().GetCurrentMillisecond() : s_lLastTime;
  const float seconds = static_cast<float>(now - s_lLastTime) / 1000.0f;
  // The clock moves on before the camera test, so time spent without a camera does not become one
  // big jump later. A snowless stretch does leave a long first step, but Enable has emptied the
  // vector by then, so no flake takes it.
  s_lLastTime = now;

  const CCamera* camera =
      CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
  if (!camera) return;
  const D3DXVECTOR3& view = camera->GetView();
  // Only the horizontal part of the view counts: a view of (0.6, 0, -0.8) shifts the centre by
  // 2100 in x, and the height stays the player's.
  const D3DXVECTOR3 spawnCenter(m_v3Center.x + view.x * kSpawnAhead, m_v3Center.y + view.y * kSpawnAhead,
                                m_v3Center.z);
  __DeformParticles(seconds, spawnCenter);
}

void CSnowEnvironment::__DeformParticles(float seconds, const D3DXVECTOR3& spawnCenter) {
  // Dead flakes go back to the pool; the live ones keep their order.
  size_t kept = 0;
  // Compacts in place: kept never passes the flake being read, so no unread entry is overwritten.
  for (CSnowParticle* particle : m_ParticleVector) {
    particle->Update(seconds, spawnCenter);
    if (particle->IsActivate())
      m_ParticleVector[kept++] = particle;
    else
      CSnowParticle::Delete(particle);
  }
  m_ParticleVector.resize(kept);

  // Flakes have already been moved above, so those left after Disable still fall and die.
  if (!m_bSnowEnable) return;
  // The room left is counted again after each new flake, so a nearly full sky fills more slowly.
  for (uint32_t k = 0;
       k < std::min<uint32_t>(kMaxSpawnPerFrame,
                              m_dwParticleMaxNum - static_cast<uint32_t>(m_ParticleVector.size()));
       ++k) {
    // With 2995 live flakes the room shrinks 5, 4, 3, 2 and the loop stops after three; the next
    // frame adds one, and the one after that the last. The count never passes the maximum, so the
    // unsigned subtraction cannot wrap.
    CSnowParticle* particle = CSnowParticle::New();
    // A pooled flake still carries its old place and its dead state, so it has to be set up anew.
    particle->Init(spawnCenter);
    m_ParticleVector.push_back(particle);
  }
}

void CSnowEnvironment::Render() {
  if (!m_bSnowEnable && m_ParticleVector.empty()) return;
  if (!m_lpVertexBuffer || !m_lpIndexBuffer || !CStateManager::ms_singleton) return;
  const CCamera* camera =
      CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
  if (!camera) return;

  const UINT count = static_cast<UINT>(std::min<size_t>(m_ParticleVector.size(), m_dwParticleMaxNum));
  if (count == 0) return;
  void* data = nullptr;
  // Discard hands out fresh memory, so the device may still be reading last frame's vertices; the
  // old contents are lost and each drawn flake is written again.
  if (FAILED(m_lpVertexBuffer->Lock(0, count * 4 * sizeof(SParticleVertex), &data, D3DLOCK_DISCARD)) || !data)
    return;
  SParticleVertex* vertices = static_cast<SParticleVertex*>(data);
  const D3DXVECTOR3& up = camera->GetUp();
  const D3DXVECTOR3& cross = camera->GetCross();
  for (UINT i = 0; i < count; ++i) {
    CSnowParticle* particle = m_ParticleVector[i];
    // Must come before GetVerticies, which builds the corners from the vectors stored here.
    particle->SetCameraVertex(up, cross);
    SParticleVertex* quad = vertices + i * 4;
    particle->GetVerticies(quad[0], quad[1], quad[2], quad[3]);
  }
  m_lpVertexBuffer->Unlock();

  CStateManager& states = CStateManager::Instance();
  CStateSaver saved(states);
  saved.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  states.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  states.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // The vertices have no colour of their own, so colour and alpha both come from the texture
  // alone.
  states.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  states.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  states.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  states.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  states.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  states.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  states.SetTexture(1, nullptr);

  const CGraphicTexture* texture = m_pImageInstance ? m_pImageInstance->GetTexturePointer() : nullptr;
  states.SetTexture(0, texture ? texture->GetD3DTexture() : nullptr);
  states.SetIndices(m_lpIndexBuffer, 0);
  states.SetStreamSource(0, m_lpVertexBuffer, sizeof(SParticleVertex));
  states.SetFVF(kSnowFvf);
  // 100 flakes use 400 vertices and 200 triangles, the front part of the fixed index buffer.
  states.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, count * 4, 0, count * 2);
}
