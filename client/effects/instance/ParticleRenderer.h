#pragma once

// Drawing the particles of one pass: a quad per particle, or two or three crossed quads. With the
// colour operation modulate or add the quads of a pass go into one vertex batch with the colour in
// each vertex (one draw per 256 quads or per texture); otherwise every quad is drawn at once with
// its colour as the texture factor.

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

#include "ParticleInstance.h"

// True while the current particle pass batches.
extern bool nerimParticleBatchEnabled;

struct NerimParticleVertex {
  float x, y, z;
  DWORD diffuse;
  float u, v;
};
static_assert(sizeof(NerimParticleVertex) == 24, "a batched vertex is 24 bytes");

class NerimParticleBatch {
 public:
  static constexpr size_t kCapacity = 1536;
  static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

  void Queue(CParticleInstance* particle);
  // Draws what is queued and empties the batch.
  void Flush();
  size_t GetVertexCount() const { return m_vertices.size(); }

 private:
  std::vector<NerimParticleVertex> m_vertices;
};

// Puts the batching flag back, and the states the pass saved, however the pass ends.
class NerimParticleBatchState {
 public:
  explicit NerimParticleBatchState(bool batching);
  ~NerimParticleBatchState();
  NerimParticleBatchState(const NerimParticleBatchState&) = delete;
  NerimParticleBatchState& operator=(const NerimParticleBatchState&) = delete;

 private:
  bool m_batching;
  bool m_previous;
};

namespace NParticleRenderer {

struct NormalRenderer {
  NerimParticleBatch batch;
  void Draw(CParticleInstance* particle) {
    particle->Transform();
    batch.Queue(particle);
  }
};

struct AttachRenderer {
  NerimParticleBatch batch;
  const D3DXMATRIX* matrix = nullptr;
  void Draw(CParticleInstance* particle) {
    particle->Transform(matrix);
    batch.Queue(particle);
  }
};

struct TwoSideRenderer {
  NerimParticleBatch batch;
  const D3DXMATRIX* matrix = nullptr;
  void Draw(CParticleInstance* particle) {
    particle->Transform(matrix, -0.5235988f);
    batch.Queue(particle);
    particle->Transform(matrix, 0.5235988f);
    batch.Queue(particle);
  }
};

struct ThreeSideRenderer {
  NerimParticleBatch batch;
  const D3DXMATRIX* matrix = nullptr;
  void Draw(CParticleInstance* particle) {
    particle->Transform(matrix);
    batch.Queue(particle);
    particle->Transform(matrix, -1.0471976f);
    batch.Queue(particle);
    particle->Transform(matrix, 1.0471976f);
    batch.Queue(particle);
  }
};

}  // namespace NParticleRenderer
