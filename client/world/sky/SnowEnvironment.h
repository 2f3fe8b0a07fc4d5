#pragma once

// The snow around the player: up to 3000 flakes spawned in a disc 3500 units ahead of the camera,
// at most 10 a frame, falling until they drop below the player. One dynamic vertex buffer is
// rewritten each frame (discard lock) and drawn with one indexed call over an index buffer filled
// once. The background owns one, creates and destroys it with each map, moves it with the player,
// advances it in its Render and draws it in RenderSnow. Game thread only.

#include <cstdint>
#include <vector>

#include "Screen.h"
#include "SnowParticle.h"

class CGraphicImageInstance;

class CSnowEnvironment : public CScreen {
 public:
  static constexpr uint32_t kMaxParticleCount = 3000;
  static constexpr uint32_t kMaxSpawnPerFrame = 10;
  // How far ahead of the camera the flakes are spawned.
  static constexpr float kSpawnAhead = 3500.0f;
  static constexpr DWORD kSnowFvf = D3DFVF_XYZ | D3DFVF_TEX1;

  CSnowEnvironment();
  ~CSnowEnvironment() override;

  CSnowEnvironment(const CSnowEnvironment&) = delete;
  CSnowEnvironment& operator=(const CSnowEnvironment&) = delete;

  // Destroy, then the buffers (the index buffer filled) and the snow picture. False when a buffer
  // cannot be made or locked; spawning stays off.
  bool Create();
  // The buffers, every flake (live and pooled) and the picture go; spawning off.
  void Destroy();
  // Rebuilds as Create when not enabled yet, then spawns while the buffers exist.
  void Enable();
  // No more spawning; live flakes fall until they die.
  void Disable();
  // The player's position (world orientation), kept while there is snow.
  void Update(const D3DXVECTOR3& position);
  // Advances the flakes by the game clock's time since the last call and spawns new ones.
  void Deform();
  void Render();

  bool IsEnable() const { return m_bSnowEnable != 0; }
  size_t GetParticleCount() const { return m_ParticleVector.size(); }
  const std::vector<CSnowParticle*>& GetParticleVector() const { return m_ParticleVector; }
  const D3DXVECTOR3& GetCenter() const { return m_v3Center; }
  IDirect3DVertexBuffer9* GetVertexBuffer() const { return m_lpVertexBuffer; }
  IDirect3DIndexBuffer9* GetIndexBuffer() const { return m_lpIndexBuffer; }

 private:
  bool __CreateBuffers();
  // Advances the flakes by seconds around the spawn centre and spawns while spawning is on.
  void __DeformParticles(float seconds, const D3DXVECTOR3& spawnCenter);

  IDirect3DVertexBuffer9* m_lpVertexBuffer = nullptr;
  IDirect3DIndexBuffer9* m_lpIndexBuffer = nullptr;
  D3DXVECTOR3 m_v3Center{0.0f, 0.0f, 0.0f};
  CGraphicImageInstance* m_pImageInstance = nullptr;
  std::vector<CSnowParticle*> m_ParticleVector;
  uint32_t m_dwParticleMaxNum = kMaxParticleCount;
  BOOL m_bSnowEnable = FALSE;
};
