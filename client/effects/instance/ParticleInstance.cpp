/*
 * Moves one particle through its life and turns it into a quad. Update ages it, steps the texture
 * frame, evaluates the property tables at the elapsed share of its life and then moves it.
 * Transform asks Axes for two directions and hands them to BuildQuad, which writes the four
 * corners and leaves the colour in the texture factor state for the draw that follows. A particle
 * that Update reports dead stays allocated until DeleteThis is called.
 */
#include "ParticleInstance.h"

#include <cmath>

#include "Camera.h"
#include "CameraManager.h"
#include "EffectHelpers.h"
#include "EffectRandom.h"
#include "Pool.h"
#include "StateManager.h"

namespace {

CDynamicPool<CParticleInstance> g_particleInstancePool;

}  // namespace

CParticleInstance* CParticleInstance::New() {
  CParticleInstance* particle = g_particleInstancePool.Alloc();
  particle->ResetQuad();
  return particle;
}

void CParticleInstance::DestroySystem() {
  g_particleInstancePool.Destroy();
}

size_t CParticleInstance::GetPoolSlotCount() {
  return g_particleInstancePool.GetSlotCount();
}

void CParticleInstance::DeleteThis() {
  g_particleInstancePool.Free(this);
}

// Texture coordinates are set only here, since BuildQuad rewrites positions alone. Corners 1 and
// 3, on the +side edge, carry the top of the picture.
void CParticleInstance::ResetQuad() {
  static const float kTexCoords[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
  for (int i = 0; i < 4; ++i) {
    m_ParticleMesh[i].position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    m_ParticleMesh[i].texCoord = D3DXVECTOR2(kTexCoords[i][0], kTexCoords[i][1]);
  }
}

bool CParticleInstance::Update(float elapsed, float angularVelocity) {
  m_fLifeRemaining -= elapsed;
  if (m_fLifeRemaining < 0.0f) return false;
  // Runs from 0 at birth to 1 at the end. The lifetime must not be 0; CreateParticles emits
  // nothing in that case.
  const float ratio = (m_fLifeTime - m_fLifeRemaining) / m_fLifeTime;
  const CParticleProperty& part = *m_pParticleProperty;

  if (m_rotationType != CParticleProperty::ROTATION_TYPE_NONE) {
    if (m_rotationType == CParticleProperty::ROTATION_TYPE_TIME_EVENT)
      m_fRotationSpeed = GetTimeEventBlendValue(ratio, part.m_TimeEventRotation);
    m_fRotation += m_fRotationSpeed * elapsed;
  }

  if (m_byTextureAnimationType != CParticleProperty::TEXTURE_ANIMATION_TYPE_NONE) {
    const uint32_t n = m_dwFrameCount;
    m_fLastFrameTime += elapsed;
    const float delay = part.m_fTexAniDelay;
    // A delay of 0 or less would make the frame count infinite: one frame per step instead.
    uint32_t k;
    if (!(delay > 0.0f)) {
      k = 1;
      m_fLastFrameTime = 0.0f;
    } else {
      const float steps = m_fLastFrameTime / delay;
      // Converting a float beyond the uint32 range is undefined, hence the clamp.
      k = steps >= 4294967295.0f ? 4294967295u : static_cast<uint32_t>(steps);
      // The rest carries over: 0.25 s at a delay of 0.1 gives 2 steps and leaves 0.05.
      if (k > 0) m_fLastFrameTime -= static_cast<float>(k) * delay;
    }
    if (k > 0 && n > 0) {
      switch (m_byTextureAnimationType) {
        case CParticleProperty::TEXTURE_ANIMATION_TYPE_CW: {
          // Running past the end restarts at 0 whatever the excess: with 4 frames, 3 + 2 gives 0.
          const uint8_t next = static_cast<uint8_t>(m_byFrameIndex + k);
          m_byFrameIndex = next < n ? next : 0;
          break;
        }
        case CParticleProperty::TEXTURE_ANIMATION_TYPE_CCW: {
          // Stepping below 0 wraps the byte to a high value, which the test sends to the last
          // frame: with 4 frames, 0 - 1 becomes 255 and then 3.
          const uint8_t next = static_cast<uint8_t>(m_byFrameIndex - k);
          m_byFrameIndex = static_cast<uint8_t>(next < n - 1 ? next : n - 1);
          break;
        }
        case CParticleProperty::TEXTURE_ANIMATION_TYPE_RANDOM_FRAME:
          m_byFrameIndex = static_cast<uint8_t>(NerimEffect_random_range(0, static_cast<int>(n) - 1));
          break;
        default:
          break;
      }
    }
  }

  // An empty table leaves the value given at emission.
  if (!part.m_TimeEventScaleX.empty()) m_v2Scale.x = GetTimeEventBlendValue(ratio, part.m_TimeEventScaleX);
  if (!part.m_TimeEventScaleY.empty()) m_v2Scale.y = GetTimeEventBlendValue(ratio, part.m_TimeEventScaleY);
  if (!part.m_TimeEventColor.empty()) m_dcColor = GetTimeEventBlendValue(ratio, part.m_TimeEventColor);
  if (!part.m_TimeEventGravity.empty())
    m_v3Velocity.z -= GetTimeEventBlendValue(ratio, part.m_TimeEventGravity) * elapsed;
  if (!part.m_TimeEventAirResistance.empty())
    m_v3Velocity *= 1.0f - GetTimeEventBlendValue(ratio, part.m_TimeEventAirResistance);

  // Taken before the move, because stretched particles use the difference as their direction.
  m_v3LastPosition = m_v3Position;
  m_v3Position += m_v3Velocity * elapsed;

  if (angularVelocity != 0.0f) {
    if (part.m_bAttachFlag) {
      // Attached particles live in the element's space and turn about its Z axis: at 90 degrees an
      // offset of (1, 0) becomes (0, -1).
      const float dx = m_v3Position.x - m_v3StartPosition.x;
      const float dy = m_v3Position.y - m_v3StartPosition.y;
      const float c = std::cos(D3DXToRadian(angularVelocity));
      const float s = std::sin(D3DXToRadian(angularVelocity));
      m_v3Position.x = m_v3StartPosition.x + c * dx + s * dy;
      m_v3Position.y = m_v3StartPosition.y + c * dy - s * dx;
    } else {
      // Free particles turn about m_v3ZAxis, which OnUpdate sets from the local matrix.
      // D3DXQuaternionMultiply yields its second operand times its first, so this product turns in
      // the same sense as the branch above when the axis is +Z.
      D3DXQUATERNION q;
      D3DXQuaternionRotationAxis(&q, &part.m_v3ZAxis, D3DXToRadian(angularVelocity));
      const D3DXVECTOR3 d = m_v3Position - m_v3StartPosition;
      D3DXQUATERNION p(d.x, d.y, d.z, 0.0f);
      D3DXQUATERNION conjugate;
      D3DXQuaternionConjugate(&conjugate, &q);
      D3DXQuaternionMultiply(&p, &q, &p);
      D3DXQuaternionMultiply(&p, &p, &conjugate);
      m_v3Position = m_v3StartPosition + D3DXVECTOR3(p.x, p.y, p.z);
    }
  }
  return true;
}

void CParticleInstance::Axes(const D3DXMATRIX* matrix, bool byMatrix, D3DXVECTOR3& side,
                             D3DXVECTOR3& up) const {
  const CParticleProperty& part = *m_pParticleProperty;
  const CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  const D3DXVECTOR3 view = camera->GetView();
  if (part.m_bStretchFlag) {
    D3DXVECTOR3 d = m_v3Position - m_v3LastPosition;
    if (matrix) D3DXVec3TransformNormal(&d, &d, matrix);
    const float l = D3DXVec3Length(&d);
    if (l != 0.0f) {
      // The length grows with the logarithm of the step: 1 becomes about 1.69. up is therefore not
      // a unit vector, and it lengthens the quad.
      d *= (std::log(l + 1.0f) + 1.0f) / l;
    } else {
      d = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    }
    up = d;
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &d, &view);
    side = NerimEffect_Normalised(cross);
    return;
  }
  const uint8_t type = part.m_byBillboardType;
  if (type == 2 || type == 4 || type == 5) {
    // Horizontal and at right angles to the view, so the unrotated quad stands upright along world
    // Z.
    const D3DXVECTOR3 s = NerimEffect_Normalised(D3DXVECTOR3(-view.y, view.x, 0.0f));
    const D3DXVECTOR3 u(0.0f, 0.0f, 1.0f);
    if (m_fRotation == 0.0f) {
      side = s;
      up = u;
    } else {
      const float c = std::cos(D3DXToRadian(m_fRotation));
      const float sn = std::sin(D3DXToRadian(m_fRotation));
      side = c * u - sn * s;
      up = -sn * u - c * s;
    }
    return;
  }
  if (type == 3) {
    const float r = D3DXToRadian(m_fRotation);
    // Lies flat in the XY plane; at rotation 0 side is +Y and up is +X.
    side = D3DXVECTOR3(std::sin(r), std::cos(r), 0.0f);
    up = D3DXVECTOR3(std::cos(r), -std::sin(r), 0.0f);
    return;
  }
  // The picture's top follows side, so using the camera's up for it keeps the picture upright on
  // screen.
  side = camera->GetUp();
  up = -camera->GetCross();
  if (m_fRotation == 0.0f) return;
  const float r = D3DXToRadian(m_fRotation);
  // Both routes turn the axes by the same angle about the view direction.
  if (byMatrix) {
    D3DXMATRIX rotation;
    D3DXMatrixRotationAxis(&rotation, &view, r);
    D3DXVec3TransformCoord(&side, &side, &rotation);
    D3DXVec3TransformCoord(&up, &up, &rotation);
    return;
  }
  D3DXQUATERNION q, conjugate;
  D3DXQuaternionRotationAxis(&q, &view, r);
  D3DXQuaternionConjugate(&conjugate, &q);
  for (D3DXVECTOR3* axis : {&side, &up}) {
    D3DXQUATERNION v(axis->x, axis->y, axis->z, 0.0f);
    D3DXQuaternionMultiply(&v, &conjugate, &v);
    D3DXQuaternionMultiply(&v, &v, &q);
    *axis = D3DXVECTOR3(v.x, v.y, v.z);
  }
}

void CParticleInstance::BuildQuad(const D3DXMATRIX* matrix, D3DXVECTOR3 side, D3DXVECTOR3 up) {
  // A batching Queue reads this state back as the vertex colour, so it must be set before the
  // particle is queued.
  CStateManager::Instance().SetRenderState(D3DRS_TEXTUREFACTOR, NerimEffect_PackColor(m_dcColor));
  D3DXVECTOR3 centre = m_v3Position;
  // Only attached particles still hold local positions.
  if (matrix && m_pParticleProperty->m_bAttachFlag) D3DXVec3TransformCoord(&centre, &centre, matrix);
  const D3DXVECTOR3 w = side * (m_v2HalfSize.x * m_v2Scale.x);
  const D3DXVECTOR3 h = up * (m_v2HalfSize.y * m_v2Scale.y);
  m_ParticleMesh[0].position = centre - h - w;
  m_ParticleMesh[1].position = centre - h + w;
  m_ParticleMesh[2].position = centre + h - w;
  m_ParticleMesh[3].position = centre + h + w;
}

void CParticleInstance::Transform(const D3DXMATRIX* matrix) {
  D3DXVECTOR3 side, up;
  Axes(matrix, false, side, up);
  BuildQuad(matrix, side, up);
}

void CParticleInstance::Transform(const D3DXMATRIX* matrix, float yaw) {
  D3DXVECTOR3 side, up;
  Axes(matrix, true, side, up);
  // Turning both axes about Z lets several quads cross around one centre.
  if (yaw != 0.0f) {
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    for (D3DXVECTOR3* axis : {&side, &up}) {
      const float x = axis->x, y = axis->y;
      axis->x = x * c - y * s;
      axis->y = y * c + x * s;
    }
  }
  BuildQuad(matrix, side, up);
}
