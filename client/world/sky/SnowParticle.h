#pragma once

// One snow flake: a camera-facing square that falls, sways sideways along the camera's right vector
// and dies below the player or far from the spawn centre. Flakes are recycled through one free list
// for the process, so steady snow allocates nothing. Game thread only.

#include <vector>

#include "d3dx9.h"

// A corner of a flake as the snow's vertex buffer holds it (position and one texture coordinate).
struct SParticleVertex {
  float x, y, z;
  float u, v;
};
static_assert(sizeof(SParticleVertex) == 20);

class CSnowParticle {
 public:
  CSnowParticle() = default;

  // A flake from the free list, or a new one.
  static CSnowParticle* New();
  // Puts the flake on the free list.
  static void Delete(CSnowParticle* particle);
  // Deletes every flake on the free list.
  static void DestroyPool();
  static size_t GetPoolSize() { return ms_kVct_SnowParticlePool.size(); }

  // Spawns the flake in a disc of 7000 units around the centre, 1500 to 2000 above it.
  void Init(const D3DXVECTOR3& center);
  // Falls and sways for the elapsed seconds; dies below the centre or far from it.
  void Update(float seconds, const D3DXVECTOR3& center);
  bool IsActivate() const { return m_bActivate; }
  // The camera's up and right vectors, scaled by the flake's half sizes.
  void SetCameraVertex(const D3DXVECTOR3& up, const D3DXVECTOR3& cross);
  // The four corners: lower left, lower right, upper left, upper right.
  void GetVerticies(SParticleVertex& a, SParticleVertex& b, SParticleVertex& c, SParticleVertex& d) const;

  const D3DXVECTOR3& GetPosition() const { return m_v3Position; }
  void SetPosition(const D3DXVECTOR3& position) { m_v3Position = position; }

 private:
  bool m_bActivate = false;
  float m_fHalfWidth = 0.0f;
  float m_fHalfHeight = 0.0f;
  float m_fFallSpeed = 0.0f;  // units per second, negative
  D3DXVECTOR3 m_v3Position{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Up{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Cross{0.0f, 0.0f, 0.0f};  // also the sway direction
  float m_fSwaySpeed = 0.0f;                // radians per second
  float m_fSwayAngle = 0.0f;

  static std::vector<CSnowParticle*> ms_kVct_SnowParticlePool;
};
