/*
 * Runs one particle element: emits particles, ages them and draws them grouped by texture. Setting
 * the data creates one image instance per usable texture and a set of lists, where a particle's
 * frame index names its list. An update handles the emission cycle first, then steps the live
 * particles, emits new ones and merges those that changed frame into their new lists. Rendering
 * walks the lists texture by texture and passes visible particles to a renderer chosen by
 * billboard type. The live count must match the lists, because it limits emission and decides when
 * the element ends.
 */
#include "ParticleSystemInstance.h"

#include <algorithm>
#include <cmath>

#include "EffectHelpers.h"
#include "EffectRandom.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicTexture.h"
#include "ParticleRenderer.h"
#include "Pool.h"
#include "Screen.h"
#include "StateManager.h"

namespace {

CDynamicPool<CParticleSystemInstance> g_particleSystemInstancePool;

}  // namespace

CParticleSystemInstance* CParticleSystemInstance::New() {
  return g_particleSystemInstancePool.Alloc();
}

void CParticleSystemInstance::Delete(CParticleSystemInstance* instance) {
  if (!instance) return;
  instance->Destroy();
  g_particleSystemInstancePool.Free(instance);
}

void CParticleSystemInstance::DestroySystem() {
  g_particleSystemInstancePool.Destroy();
  CParticleInstance::DestroySystem();
}

size_t CParticleSystemInstance::GetPoolSlotCount() {
  return g_particleSystemInstancePool.GetSlotCount();
}

void CParticleSystemInstance::OnInitialize() {
  m_iLoopCount = 0;
  m_fEmissionResidue = 0.0f;
  m_dwCurrentEmissionCount = 0;
}

void CParticleSystemInstance::OnSetDataPointer(CEffectElementBase* data) {
  // Particles and images of earlier data go back before the lists are resized for the new texture
  // count.
  OnDestroy();
  m_pData = static_cast<CParticleSystemData*>(data);
  m_pParticleProperty = m_pData->GetParticlePropertyPointer();
  m_pEmitterProperty = m_pData->GetEmitterPropertyPointer();
  m_dwCurrentEmissionCount = 0;
  m_iLoopCount = m_pEmitterProperty->m_iLoopCount;
  // Only usable textures count as frames: an element without one emits but draws nothing.
  for (CGraphicImage* image : m_pParticleProperty->GetTextureVector()) {
    if (!image) continue;
    CGraphicImageInstance* instance = CGraphicImageInstance::New();
    instance->SetImagePointer(image);
    m_ImageInstanceVector.push_back(instance);
  }
  // With n frames, lists 0 to n - 1 hold the live particles and n to 2n - 1 stage those changing
  // frame: three textures use 0 to 2 and 3 to 5. Without textures n counts as 1.
  m_ParticleInstanceListVector.resize(std::max<size_t>(1, TextureCount()) * 2 + 2);
}

void CParticleSystemInstance::OnDestroy() {
  for (TParticleInstanceList& list : m_ParticleInstanceListVector) {
    for (CParticleInstance* particle : list) particle->DeleteThis();
    list.clear();
  }
  m_ParticleInstanceListVector.clear();
  for (CGraphicImageInstance* image : m_ImageInstanceVector) CGraphicImageInstance::Delete(image);
  m_ImageInstanceVector.clear();
  m_dwCurrentEmissionCount = 0;
}

// Evaluates the emitter's curves once at the local time, so all particles of one step share life,
// size, direction and speed factor; only the random parts differ.
void CParticleSystemInstance::CreateParticles(float elapsed) {
  const float t = m_fLocalTime;
  CEmitterProperty& emitter = *m_pEmitterProperty;
  CParticleProperty& part = *m_pParticleProperty;

  float perSecond;
  emitter.GetEmissionCountPerSecond(t, &perSecond);
  // In a wide type: a huge rate or cap must neither overflow the conversion nor allocate beyond the
  // ceiling (a cap of "-1" reads as 4294967295).
  const double x = static_cast<double>(perSecond) * elapsed + m_fEmissionResidue;
  const double cap = std::min<double>(emitter.m_dwMaxEmissionCount, kMaxLiveParticles);
  const double room = std::max(0.0, cap - m_dwCurrentEmissionCount);
  // The fraction carries over: 25 per second at 0.05 s gives 1.25, so four steps emit 1, 1, 1 and
  // 2. Whole particles refused for lack of room are dropped, not owed. A result that is not finite
  // emits nothing and clears the residue.
  double k = std::isfinite(x) ? std::trunc(x) : 0.0;
  m_fEmissionResidue = std::isfinite(x) ? static_cast<float>(x - k) : 0.0f;
  if (!(k > 0.0)) return;
  const int count = static_cast<int>(std::min(k, room));
  if (count <= 0) return;

  float life;
  emitter.GetParticleLifeTime(t, &life);
  // Update divides by the lifetime.
  if (life == 0.0f) return;
  float emittingSize, velocityValue, w, h;
  emitter.GetEmittingSize(t, &emittingSize);
  D3DXVECTOR3 origin;
  m_pData->GetPosition(t, origin);
  D3DXVECTOR3 direction;
  emitter.GetEmittingDirectionX(t, &direction.x);
  emitter.GetEmittingDirectionY(t, &direction.y);
  emitter.GetEmittingDirectionZ(t, &direction.z);
  emitter.GetEmittingVelocity(t, &velocityValue);
  emitter.GetParticleSizeX(t, &w);
  emitter.GetParticleSizeY(t, &h);

  const D3DXMATRIX* m = m_pLocalMatrix;
  float billboardAngle = 0.0f;
  // For a rotation matrix the root is the length of (_12, _22). Near 0 the angle has no meaning
  // and stays 0, and a NaN from rounding fails the test as well. A matrix turned by 30 degrees
  // about Z gives -30, from which Axes builds side as the Y axis turned by +30.
  if (part.m_byBillboardType == 3 && m && std::sqrt(1.0f - m->_32 * m->_32) >= 0.00001f)
    billboardAngle = std::atan2(-m->_12, m->_22) * 57.2957763f;
  // Free particles enter world space at emission and no longer move with the element; attached
  // ones stay local and get the matrix when drawn.
  const bool transformed = m && !part.m_bAttachFlag;
  const size_t n = TextureCount();

  for (int i = 0; i < count; ++i) {
    CParticleInstance* p = CParticleInstance::New();
    p->m_pParticleProperty = m_pParticleProperty;
    p->m_pEmitterProperty = m_pEmitterProperty;
    p->m_fLifeTime = p->m_fLifeRemaining = life;

    D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
    const float radius = emitter.m_fEmittingRadius;
    switch (emitter.GetEmitterShape()) {
      // A random direction in the XY plane, then a distance: the radius itself on the edge,
      // otherwise a random part of it, plus the emitting size.
      case CEmitterProperty::EMITTER_SHAPE_ELLIPSE: {
        offset.x = NerimEffect_frandom(-500.0f, 500.0f);
        offset.y = NerimEffect_frandom(-500.0f, 500.0f);
        offset = NerimEffect_Normalised(offset);
        float r = emitter.isEmitFromEdge() ? radius : NerimEffect_frandom(0.0f, radius);
        r += emittingSize;
        offset.x *= r;
        offset.y *= r;
        break;
      }
      case CEmitterProperty::EMITTER_SHAPE_SQUARE: {
        const D3DXVECTOR3& box = emitter.m_v3EmittingSize;
        offset.x = NerimEffect_frandom(-box.x / 2.0f, box.x / 2.0f) + emittingSize;
        offset.y = NerimEffect_frandom(-box.y / 2.0f, box.y / 2.0f) + emittingSize;
        offset.z = NerimEffect_frandom(-box.z / 2.0f, box.z / 2.0f) + emittingSize;
        break;
      }
      case CEmitterProperty::EMITTER_SHAPE_SPHERE: {
        offset.x = NerimEffect_frandom(-500.0f, 500.0f);
        offset.y = NerimEffect_frandom(-500.0f, 500.0f);
        offset.z = NerimEffect_frandom(-500.0f, 500.0f);
        offset = NerimEffect_Normalised(offset);
        float r = emitter.isEmitFromEdge() ? radius : NerimEffect_frandom(0.0f, radius);
        r += emittingSize;
        offset *= r;
        break;
      }
      default:
        break;
    }

    p->m_v3Position = origin + offset;
    if (transformed) {
      D3DXVec3TransformCoord(&p->m_v3Position, &p->m_v3Position, m);
      // The start position leaves out the offset: it is the centre that inner and outer velocities
      // and the angular turn in Update refer to.
      D3DXVec3TransformCoord(&p->m_v3StartPosition, &origin, m);
    } else {
      p->m_v3StartPosition = origin;
    }

    D3DXVECTOR3 velocity(0.0f, 0.0f, 0.0f);
    const uint8_t advanced = emitter.GetEmitterAdvancedType();
    if (advanced == CEmitterProperty::EMITTER_ADVANCED_TYPE_INNER) {
      // Toward the centre: a particle at (3, 4, 0) from it gets (-60, -80, 0).
      velocity = NerimEffect_Normalised(p->m_v3Position - p->m_v3StartPosition) * -100.0f;
    } else if (advanced == CEmitterProperty::EMITTER_ADVANCED_TYPE_OUTER) {
      if (emitter.GetEmitterShape() != CEmitterProperty::EMITTER_SHAPE_POINT) {
        velocity = NerimEffect_Normalised(p->m_v3Position - p->m_v3StartPosition) * 100.0f;
      } else {
        // A point emitter has no offset to take a direction from, so the velocity is random.
        velocity.x = NerimEffect_frandom(-100.0f, 100.0f);
        velocity.y = NerimEffect_frandom(-100.0f, 100.0f);
        velocity.z = NerimEffect_frandom(-100.0f, 100.0f);
      }
    }
    D3DXVECTOR3 d = direction;
    if (transformed) D3DXVec3TransformNormal(&d, &d, m);
    velocity += d;
    const D3DXVECTOR3& spread = emitter.m_v3EmittingDirection;
    // A spread of 0.2 adds between -100 and 100; an axis at 0 draws no random number.
    if (spread.x > 0.0f) velocity.x += NerimEffect_frandom(-spread.x / 2.0f, spread.x / 2.0f) * 1000.0f;
    if (spread.y > 0.0f) velocity.y += NerimEffect_frandom(-spread.y / 2.0f, spread.y / 2.0f) * 1000.0f;
    if (spread.z > 0.0f) velocity.z += NerimEffect_frandom(-spread.z / 2.0f, spread.z / 2.0f) * 1000.0f;
    p->m_v3Velocity = velocity * velocityValue;

    p->m_v2HalfSize = D3DXVECTOR2(w, h);
    p->m_fRotation =
        NerimEffect_frandom(part.m_wRotationRandomStartingBegin, part.m_wRotationRandomStartingEnd);
    if (part.m_byBillboardType == 3 && m) p->m_fRotation += billboardAngle;
    p->m_rotationType = part.m_byRotationType;
    p->m_fRotationSpeed = part.m_fRotationSpeed;

    p->m_dwFrameCount = static_cast<uint32_t>(n);
    p->m_byFrameIndex = 0;
    p->m_byTextureAnimationType = part.m_byTexAniType;
    // The random range below needs at least one frame, and fewer than two leave nothing to step.
    if (n >= 2) {
      // Update steps only in a fixed direction, so the choice is made once here; backward play
      // starts at the last frame.
      if (p->m_byTextureAnimationType == CParticleProperty::TEXTURE_ANIMATION_TYPE_RANDOM_DIRECTION) {
        if (NerimEffect_random() & 1) {
          p->m_byTextureAnimationType = CParticleProperty::TEXTURE_ANIMATION_TYPE_CW;
          p->m_byFrameIndex = 0;
        } else {
          p->m_byTextureAnimationType = CParticleProperty::TEXTURE_ANIMATION_TYPE_CCW;
          p->m_byFrameIndex = static_cast<uint8_t>(n - 1);
        }
      }
      if (part.m_bTexAniRandomStartFrameFlag)
        p->m_byFrameIndex = static_cast<uint8_t>(NerimEffect_random_range(0, static_cast<int>(n) - 1));
    }

    // New particles are drawn before their first Update, so a stretched one needs a step behind it
    // to have a direction.
    p->m_v3LastPosition = p->m_v3Position - p->m_v3Velocity * elapsed;
    // Empty tables: full size and white.
    p->m_v2Scale.x = part.m_TimeEventScaleX.empty() ? 1.0f : part.m_TimeEventScaleX.front().m_Value;
    p->m_v2Scale.y = part.m_TimeEventScaleY.empty() ? 1.0f : part.m_TimeEventScaleY.front().m_Value;
    p->m_dcColor = part.m_TimeEventColor.empty() ? D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f)
                                                 : part.m_TimeEventColor.front().m_Value;

    // The index is below the frame count, or 0 without textures, so it names a live list.
    m_ParticleInstanceListVector[p->m_byFrameIndex].push_back(p);
    ++m_dwCurrentEmissionCount;
  }
}

bool CParticleSystemInstance::OnUpdate(float elapsed) {
  CEmitterProperty& emitter = *m_pEmitterProperty;
  bool emit = true;
  if (m_fLocalTime >= emitter.m_fCycleLength) {
    bool lastLoop = true;
    if (emitter.m_bCycleLoopFlag) {
      // The old value is compared: a count of 3 goes 3, 2, 1 and ends with the third cycle, while
      // 0 falls to -1, is put back to 0 and loops without end.
      lastLoop = m_iLoopCount-- == 1;
      if (m_iLoopCount < 1 && !lastLoop) m_iLoopCount = 0;
    }
    if (!lastLoop) {
      // A cycle of 0 or less would never run out: start the next one at 0.
      m_fLocalTime = emitter.m_fCycleLength > 0.0f ? m_fLocalTime - emitter.m_fCycleLength : 0.0f;
    } else {
      // Holding the count at 1 makes the next update past the cycle end land here again, so
      // emission stays off while the remaining particles live out. The element ends on the first
      // update that finds none.
      m_iLoopCount = 1;
      emit = false;
      if (m_dwCurrentEmissionCount == 0) return false;
    }
  }

  float angular;
  emitter.GetEmittingAngularVelocity(m_fLocalTime, &angular);
  if (angular != 0.0f && !m_pParticleProperty->m_bAttachFlag && m_pLocalMatrix) {
    const D3DXVECTOR3 z(0.0f, 0.0f, 1.0f);
    // The axis lives in the property, which belongs to the data and not to this instance, so it is
    // written right before the particles below read it.
    D3DXVec3TransformNormal(&m_pParticleProperty->m_v3ZAxis, &z, m_pLocalMatrix);
  }

  // Frames are the usable textures; particles of an element without one all live in list 0.
  const size_t n = std::max<size_t>(1, TextureCount());
  for (size_t i = 0; i < n; ++i) {
    TParticleInstanceList& list = m_ParticleInstanceListVector[i];
    for (auto it = list.begin(); it != list.end();) {
      CParticleInstance* p = *it;
      if (!p->Update(elapsed, angular)) {
        p->DeleteThis();
        it = list.erase(it);
        --m_dwCurrentEmissionCount;
      } else if (p->m_byFrameIndex != i && p->m_byFrameIndex < n) {
        // Splicing straight into a later frame's list would update the particle twice in this
        // step. The iterator moves on before the node leaves the list.
        TParticleInstanceList& staging = m_ParticleInstanceListVector[n + p->m_byFrameIndex];
        staging.splice(staging.end(), list, it++);
      } else {
        ++it;
      }
    }
  }
  // Comes after the loop, so that new particles are not aged in the step that emits them.
  // Deactivation stops emission only; live particles play out.
  if (emit && isActive()) CreateParticles(elapsed);
  for (size_t i = 0; i < n; ++i)
    m_ParticleInstanceListVector[i].splice(m_ParticleInstanceListVector[i].end(),
                                           m_ParticleInstanceListVector[n + i]);
  return true;
}

template <typename TRenderer>
void CParticleSystemInstance::ForEachParticleRendering(TRenderer& renderer) {
  CStateManager& states = CStateManager::Instance();
  const bool attached = m_pParticleProperty->m_bAttachFlag != 0;
  for (size_t i = 0; i < TextureCount(); ++i) {
    // Queued quads belong to the previous texture and must be drawn before it changes.
    renderer.batch.Flush();
    const CGraphicTexture& texture = m_ImageInstanceVector[i]->GetTextureReference();
    states.SetTexture(0, texture.GetD3DTexture());
    for (CParticleInstance* p : m_ParticleInstanceListVector[i]) {
      if (!isPreview()) {
        D3DXVECTOR3 centre = p->m_v3Position;
        if (attached && m_pLocalMatrix)
          centre += D3DXVECTOR3(m_pLocalMatrix->_41, m_pLocalMatrix->_42, m_pLocalMatrix->_43);
        if (CScreen::ms_frustum.ViewVolumeTest(Vector3d{centre.x, centre.y, centre.z},
                                               p->GetRadiusApproximation()) == VS_OUTSIDE)
          continue;
      }
      renderer.Draw(p);
    }
  }
  renderer.batch.Flush();
}

void CParticleSystemInstance::OnRender() {
  CParticleProperty& part = *m_pParticleProperty;
  const bool batching =
      part.m_byColorOperationType == D3DTOP_MODULATE || part.m_byColorOperationType == D3DTOP_ADD;
  // Declared before any renderer, so its destructor puts the states back only after the last
  // flush.
  NerimParticleBatchState guard(batching);
  CStateManager& states = CStateManager::Instance();
  CScreen::Identity();
  states.SetRenderState(D3DRS_SRCBLEND, part.m_bySrcBlendType);
  states.SetRenderState(D3DRS_DESTBLEND, part.m_byDestBlendType);
  states.SetTextureStageState(0, D3DTSS_COLOROP, part.m_byColorOperationType);

  // Free particles are already in world space and must not get the matrix again, not even for
  // their stretch direction.
  const D3DXMATRIX* matrix = part.m_bAttachFlag ? m_pLocalMatrix : nullptr;
  switch (part.m_byBillboardType) {
    // Types 0 to 3 draw one quad each and differ in the axes it is built on.
    case 0:
    case 1:
    case 2:
    case 3:
      if (part.m_bAttachFlag) {
        NParticleRenderer::AttachRenderer renderer;
        renderer.matrix = m_pLocalMatrix;
        ForEachParticleRendering(renderer);
      } else {
        NParticleRenderer::NormalRenderer renderer;
        ForEachParticleRendering(renderer);
      }
      break;
    // Two quads, at -30 and +30 degrees of yaw.
    case 4: {
      NParticleRenderer::TwoSideRenderer renderer;
      renderer.matrix = matrix;
      ForEachParticleRendering(renderer);
      break;
    }
    // Three quads, at 0, -60 and +60 degrees of yaw.
    case 5: {
      NParticleRenderer::ThreeSideRenderer renderer;
      renderer.matrix = matrix;
      ForEachParticleRendering(renderer);
      break;
    }
    default:
      break;
  }
}
