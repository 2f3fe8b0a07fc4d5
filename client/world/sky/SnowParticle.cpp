/*
 * Moves one snow flake and builds its quad, and recycles dead flakes through a static pool. A
 * flake comes from New, needs Init before use, and is then updated until it marks itself inactive;
 * its owner must notice that and hand it back with Delete.
 */
#include "SnowParticle.h"

#include <cmath>

#include "Utils.h"

std::vector<CSnowParticle*> CSnowParticle::ms_kVct_SnowParticlePool;

namespace {

constexpr float kSnowDeathDepth = 500.0f;       // below the centre
// Far beyond the 7000 at which flakes start, so it catches those left behind when the centre moves
// a long way.
constexpr float kSnowDeathDistance = 70000.0f;  // from the centre, in x or in y

}  // namespace

CSnowParticle* CSnowParticle::New() {
  if (ms_kVct_SnowParticlePool.empty()) return new CSnowParticle;
  CSnowParticle* particle = ms_kVct_SnowParticlePool.back();
  ms_kVct_SnowParticlePool.pop_back();
  return particle;
}

void CSnowParticle::Delete(CSnowParticle* particle) {
  // Nothing is freed here. The caller must drop its pointer and pass each flake once, or the pool
  // would hold it twice.
  if (particle) ms_kVct_SnowParticlePool.push_back(particle);
}

void CSnowParticle::DestroyPool() {
  for (CSnowParticle* particle : ms_kVct_SnowParticlePool) delete particle;
  ms_kVct_SnowParticlePool.clear();
}

void CSnowParticle::Init(const D3DXVECTOR3& center) {
  const float angle = D3DXToRadian(frandom(0.0f, 36000.0f) / 100.0f);
  // Up to 7000 units, drawn evenly by distance rather than area, so flakes are denser near the
  // centre.
  const float distance = frandom(0.0f, 70000.0f) / 10.0f;
  m_v3Position.x = center.x + distance * std::sin(angle);
  m_v3Position.y = center.y + distance * std::cos(angle);
  m_v3Position.z = center.z + frandom(1500.0f, 2000.0f);
  // Negative because it is added to the height. With a still centre, 1500 above at -200 lasts 10
  // seconds, and 2000 above at -50 lasts 50.
  m_fFallSpeed = frandom(-50.0f, -200.0f);
  m_fHalfWidth = m_fHalfHeight = frandom(2.0f, 7.0f);
  m_bActivate = true;
  m_fSwaySpeed = frandom(1.5f, 5.0f);
  m_fSwayAngle = frandom(-1.6f, 1.6f);
}

void CSnowParticle::Update(float seconds, const D3DXVECTOR3& center) {
  m_v3Position.z += m_fFallSpeed * seconds;
  // The sway is a step per update, not scaled by the time.
  const float sway = std::sin(m_fSwayAngle) / 10.0f;
  // The cross vector is already scaled by the flake's size, so larger flakes swing wider.
  m_v3Position.x += m_v3Cross.x * sway;
  m_v3Position.y += m_v3Cross.y * sway;
  m_fSwayAngle += m_fSwaySpeed * seconds;

  if (m_v3Position.z < center.z - kSnowDeathDepth ||
      std::fabs(m_v3Position.x - center.x) > kSnowDeathDistance ||
      std::fabs(m_v3Position.y - center.y) > kSnowDeathDistance)
    m_bActivate = false;
}

void CSnowParticle::SetCameraVertex(const D3DXVECTOR3& up, const D3DXVECTOR3& cross) {
  // Init gives both halves the same value, so the quad is square.
  m_v3Up = up * m_fHalfWidth;
  m_v3Cross = cross * m_fHalfHeight;
}

void CSnowParticle::GetVerticies(SParticleVertex& a, SParticleVertex& b, SParticleVertex& c,
                                 SParticleVertex& d) const {
  // With cross (3, 0, 0) and up (0, 0, 3) the corners lie at (-3, 0, -3), (3, 0, -3), (-3, 0, 3)
  // and (3, 0, 3) from the position; the index buffer relies on this order.
  const D3DXVECTOR3 p0 = m_v3Position - m_v3Cross - m_v3Up;
  const D3DXVECTOR3 p1 = m_v3Position + m_v3Cross - m_v3Up;
  const D3DXVECTOR3 p2 = m_v3Position - m_v3Cross + m_v3Up;
  const D3DXVECTOR3 p3 = m_v3Position + m_v3Cross + m_v3Up;
  a = {p0.x, p0.y, p0.z, 0.0f, 0.0f};
  b = {p1.x, p1.y, p1.z, 1.0f, 0.0f};
  c = {p2.x, p2.y, p2.z, 0.0f, 1.0f};
  d = {p3.x, p3.y, p3.z, 1.0f, 1.0f};
}
