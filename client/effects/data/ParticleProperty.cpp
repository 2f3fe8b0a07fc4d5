/*
 * Resets a particle's look and maintains its texture list. InsertTexture appends one entry, and
 * SetTexture empties a list of at most one before calling it.
 */
#include "ParticleProperty.h"

#include "GraphicImage.h"
#include "ResourceManager.h"

void CParticleProperty::Clear() {
  m_byTexAniType = TEXTURE_ANIMATION_TYPE_NONE;
  m_fTexAniDelay = 0.05f;
  m_bTexAniRandomStartFrameFlag = 0;
  // These two factors make additive blending: the particle's colour, scaled by its alpha, is added
  // to what is already on screen, so it can only brighten.
  m_bySrcBlendType = D3DBLEND_SRCALPHA;
  m_byDestBlendType = D3DBLEND_ONE;
  m_byColorOperationType = D3DTOP_MODULATE;
  m_byBillboardType = 0;
  m_byRotationType = ROTATION_TYPE_NONE;
  m_fRotationSpeed = 0.0f;
  m_wRotationRandomStartingBegin = 0;
  m_wRotationRandomStartingEnd = 0;
  m_bAttachFlag = 0;
  m_bStretchFlag = 0;
  m_TimeEventGravity.clear();
  m_TimeEventAirResistance.clear();
  m_TimeEventScaleX.clear();
  m_TimeEventScaleY.clear();
  m_TimeEventColor.clear();
  m_TimeEventRotation.clear();
  m_ImageVector.clear();
}

void CParticleProperty::InsertTexture(const char* path) {
  CGraphicImage* image = nullptr;
  if (CResourceManager::ms_singleton) {
    CResource* resource = CResourceManager::ms_singleton->GetResourcePointer(path);
    // A name of another resource kind is no texture: its entry stays empty.
    if (resource && resource->IsType(CGraphicImage::Type())) image = static_cast<CGraphicImage*>(resource);
  }
  // An entry is added even when no image was found, so three calls always give three entries and
  // later ones keep their index. Users of the list must expect null.
  m_ImageVector.push_back(image);
}

bool CParticleProperty::SetTexture(const char* path) {
  if (m_ImageVector.size() > 1) return false;
  m_ImageVector.clear();
  InsertTexture(path);
  return true;
}
