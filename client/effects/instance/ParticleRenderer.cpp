/*
 * Collects particle quads as coloured triangles and draws many with one call, or draws each quad
 * at once when batching is off. The colour travels through the texture factor state: Transform
 * sets it and Queue copies it into the vertices, so each Transform must be followed directly by
 * its Queue. Whoever changes the texture has to Flush first.
 */
#include "ParticleRenderer.h"

#include "StateManager.h"

bool nerimParticleBatchEnabled = false;

void NerimParticleBatch::Flush() {
  if (m_vertices.empty()) return;
  CStateManager::Instance().DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(m_vertices.size() / 3),
                                            m_vertices.data(), sizeof(NerimParticleVertex));
  m_vertices.clear();
}

void NerimParticleBatch::Queue(CParticleInstance* particle) {
  CStateManager& states = CStateManager::Instance();
  const SPTVertex* quad = particle->GetParticleMeshPointer();
  if (!nerimParticleBatchEnabled) {
    states.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SPTVertex));
    return;
  }
  if (!m_vertices.empty() && m_vertices.size() + 6 > kCapacity) Flush();
  // Storage for a full batch once per pass.
  if (m_vertices.capacity() < kCapacity) m_vertices.reserve(kCapacity);
  DWORD colour = 0;
  states.GetRenderState(D3DRS_TEXTUREFACTOR, &colour);
  // Corners 2, 1, 3 keep the winding that a strip gives its second triangle.
  for (int corner : {0, 1, 2, 2, 1, 3}) {
    const SPTVertex& v = quad[corner];
    m_vertices.push_back({v.position.x, v.position.y, v.position.z, colour, v.texCoord.x, v.texCoord.y});
  }
}

NerimParticleBatchState::NerimParticleBatchState(bool batching)
    : m_batching(batching), m_previous(nerimParticleBatchEnabled) {
  nerimParticleBatchEnabled = batching;
  if (!batching) return;
  CStateManager& states = CStateManager::Instance();
  // Colour now comes from the vertices, so the first arguments read diffuse and lighting must not
  // replace it.
  states.SaveFVF(NerimParticleBatch::kFVF);
  states.SaveRenderState(D3DRS_LIGHTING, FALSE);
  states.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  states.SaveTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

NerimParticleBatchState::~NerimParticleBatchState() {
  nerimParticleBatchEnabled = m_previous;
  if (!m_batching) return;
  CStateManager& states = CStateManager::Instance();
  states.RestoreTextureStageState(0, D3DTSS_ALPHAARG1);
  states.RestoreTextureStageState(0, D3DTSS_COLORARG1);
  states.RestoreRenderState(D3DRS_LIGHTING);
  states.RestoreFVF();
}
