#pragma once

// One live particle of a particle element: where it is, how it moves, how it looks, and the quad it
// draws as. Particles come from a pool and are never freed one by one to the heap.

#include <d3dx9.h>

#include <cstdint>

#include "EffectMesh.h"
#include "EmitterProperty.h"
#include "ParticleProperty.h"

class CParticleInstance {
 public:
  static CParticleInstance* New();
  static void DestroySystem();
  static size_t GetPoolSlotCount();
  void DeleteThis();

  // One step; false when the particle died. angularVelocity in degrees, applied once per step.
  bool Update(float elapsed, float angularVelocity);

  // Sets the colour as the texture factor and builds the quad: without or with an extra yaw about
  // the world Z axis (radians).
  void Transform(const D3DXMATRIX* matrix = nullptr);
  void Transform(const D3DXMATRIX* matrix, float yaw);
  float GetRadiusApproximation() const { return m_v2HalfSize.x * m_v2Scale.x + m_v2HalfSize.y * m_v2Scale.y; }
  SPTVertex* GetParticleMeshPointer() { return m_ParticleMesh; }

  D3DXVECTOR3 m_v3StartPosition{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Position{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3LastPosition{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Velocity{0.0f, 0.0f, 0.0f};
  D3DXVECTOR2 m_v2HalfSize{0.0f, 0.0f};
  D3DXVECTOR2 m_v2Scale{1.0f, 1.0f};
  float m_fRotation = 0.0f;
  D3DXCOLOR m_dcColor{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t m_byTextureAnimationType = 0;
  uint8_t m_byFrameIndex = 0;
  float m_fLastFrameTime = 0.0f;
  float m_fLifeTime = 0.0f;
  float m_fLifeRemaining = 0.0f;
  CParticleProperty* m_pParticleProperty = nullptr;
  CEmitterProperty* m_pEmitterProperty = nullptr;
  uint8_t m_rotationType = 0;
  float m_fRotationSpeed = 0.0f;
  // The element's usable texture frames, set at emission.
  uint32_t m_dwFrameCount = 0;
  SPTVertex m_ParticleMesh[4];

 private:
  void ResetQuad();
  void BuildQuad(const D3DXMATRIX* matrix, D3DXVECTOR3 side, D3DXVECTOR3 up);
  void Axes(const D3DXMATRIX* matrix, bool byMatrix, D3DXVECTOR3& side, D3DXVECTOR3& up) const;
};
