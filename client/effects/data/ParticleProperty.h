#pragma once

// The particle part of a particle element: how each particle looks and behaves over its life. Its
// tables are keyed by the particle's life ratio, 0 at birth and 1 at death.

#include <d3dx9.h>

#include <cstdint>
#include <vector>

#include "Type.h"

class CGraphicImage;

class CParticleProperty {
 public:
  enum ETextureAnimationType {
    TEXTURE_ANIMATION_TYPE_NONE,
    TEXTURE_ANIMATION_TYPE_CW,
    TEXTURE_ANIMATION_TYPE_CCW,
    TEXTURE_ANIMATION_TYPE_RANDOM_FRAME,
    TEXTURE_ANIMATION_TYPE_RANDOM_DIRECTION,
  };
  enum ERotationType { ROTATION_TYPE_NONE, ROTATION_TYPE_TIME_EVENT, ROTATION_TYPE_CONSTANT };

  typedef std::vector<CGraphicImage*> TTextureVector;

  CParticleProperty() { Clear(); }
  virtual ~CParticleProperty() = default;

  void Clear();

  // Appends the image resource of path (null when no image kind serves its extension); the
  // resource manager creates it without reading the file.
  void InsertTexture(const char* path);
  // Replaces the one texture (or none) with path; false, and nothing changed, with two or more.
  bool SetTexture(const char* path);
  const TTextureVector& GetTextureVector() const { return m_ImageVector; }

  uint8_t m_byTexAniType;
  float m_fTexAniDelay;
  int m_bTexAniRandomStartFrameFlag;
  uint8_t m_bySrcBlendType;
  uint8_t m_byDestBlendType;
  uint8_t m_byColorOperationType;
  uint8_t m_byBillboardType;
  uint8_t m_byRotationType;
  float m_fRotationSpeed;
  uint16_t m_wRotationRandomStartingBegin;
  uint16_t m_wRotationRandomStartingEnd;
  int m_bAttachFlag;
  int m_bStretchFlag;
  TTimeEventTableFloat m_TimeEventGravity;
  TTimeEventTableFloat m_TimeEventAirResistance;
  TTimeEventTableFloat m_TimeEventScaleX;
  TTimeEventTableFloat m_TimeEventScaleY;
  TTimeEventTableColor m_TimeEventColor;
  TTimeEventTableFloat m_TimeEventRotation;
  TTextureVector m_ImageVector;
  // Written by the running instances just before they use it; neither read nor cleared here.
  D3DXVECTOR3 m_v3ZAxis{0.0f, 0.0f, 1.0f};
};
