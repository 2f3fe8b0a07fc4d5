/*
 * Draws the fading ribbon a swung weapon leaves behind. SetWeaponInstance binds a model part and
 * measures its reach; while the trace plays, Update puts one base and one tip position at the
 * front of two histories, which age together and lose samples past the lifetime. Render rebuilds
 * the ribbon on each call: BuildVertex fits a smooth curve through each history, samples both at
 * even time steps and interleaves them into a triangle strip. The two histories must keep equal
 * lengths and run from newest to oldest, since fitting and trimming rely on it.
 */
#include "WeaponTrace.h"

#include <algorithm>
#include <cmath>

#include "EffectHelpers.h"
#include "GraphicThingInstance.h"
#include "Pool.h"
#include "ResourceManager.h"
#include "Screen.h"
#include "StateManager.h"

namespace {

CDynamicPool<CWeaponTrace> g_weaponTracePool;

// Stricter than HasNaN: infinities are rejected too.
bool IsFinite(const D3DXVECTOR3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool HasNaN(const D3DXVECTOR3& v) {
  return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

// The top byte is zero, so BuildVertex can OR the alpha into it.
constexpr DWORD kTrailRGB = 0x004DCCFFu;

// The tip edge's opacity at relative age a (0 newest, 1 the lifetime).
DWORD TipAlpha(float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  // Opacity starts at 0.3 and falls along a parabola: age 0.25 gives 0.5625 / 2.5 - 0.1 = 0.125,
  // or alpha 32. It reaches zero at age 0.5, so the older half of the lifetime is invisible.
  const float f = (1.0f - a) * (1.0f - a) / 2.5f - 0.1f;
  if (f <= 0.0f) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<DWORD>(std::lround(f * 255.0f));
}

// A cubic curve of position over age through the samples of one history: tangents from the
// tridiagonal system, one Hermite segment per interval. Its work array is made per build.
struct TCurve {
  // One sample with its interval to the next: position, tangent, right-hand side, interval length,
  // the age at which the interval starts (counted from the newest sample), the elimination factor.
  struct TKnot {
    D3DXVECTOR3 p, d, r;
    float h, start, c;
  };
  std::vector<TKnot> knots;

  size_t IntervalCount() const { return knots.size() - 1; }
  float IntervalEnd(size_t k) const { return knots[k].start + knots[k].h; }

  // Needs at least two samples, which BuildVertex checks: with fewer, the n - 2 below would wrap
  // around.
  void Fit(const std::deque<CWeaponTrace::TSample>& samples) {
    const size_t n = samples.size();
    knots.resize(n);
    std::vector<TKnot>& q = knots;
    float sum = 0.0f;
    for (size_t k = 0; k < n; ++k) {
      q[k].p = samples[k].v3Position;
      q[k].start = sum;
      // The lower bound keeps the divisions by h valid when two samples have nearly the same age.
      // The last knot starts no interval and gets 0.
      q[k].h = k + 1 < n ? std::max(samples[k + 1].fAge - samples[k].fAge, 0.0001f) : 0.0f;
      sum += q[k].h;
    }

    for (size_t k = 0; k + 1 < n; ++k) q[k].r = (q[k + 1].p - q[k].p) * (3.0f / q[k].h);
    q[n - 1].r = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // Each inner knot gets the sum of the terms of its two neighbouring intervals. Going from the
    // end down matters: q[k - 1].r still holds a single interval's term when it is added, where an
    // upward pass would pile up all earlier ones.
    for (size_t k = n - 1; k >= 1; --k) q[k].r += q[k - 1].r;

    // Forward elimination of a system with 2 on the diagonal at both ends, 4 between them and 1
    // beside it. The factor c never exceeds 0.5, so no divisor comes near zero. Positions 0, 1, 2
    // at unit intervals give right-hand sides 3, 6, 3 and, after the back substitution, a tangent
    // of 1 at each knot.
    q[0].d = q[0].r / 2.0f;
    q[0].c = 0.5f;
    for (size_t k = 1; k + 1 < n; ++k) {
      q[k].c = 1.0f / (4.0f - q[k - 1].c);
      q[k].d = (q[k].r - q[k - 1].d) * q[k].c;
    }
    q[n - 1].d = (q[n - 1].r - q[n - 2].d) / (2.0f - q[n - 2].c);
    // Back substitution from the second-last knot down to 0; each step needs the finished tangent
    // of the knot after it.
    for (size_t k = n - 1; k-- > 0;) q[k].d -= q[k + 1].d * q[k].c;
  }

  // The point at age t within interval k.
  D3DXVECTOR3 At(size_t k, float t) const {
    const TKnot& a = knots[k];
    const TKnot& b = knots[k + 1];
    const float h = a.h;
    const D3DXVECTOR3 delta = b.p - a.p;
    // Coefficients of the cubic that starts at a.p with tangent a.d and arrives at b.p with
    // tangent b.d after h. Neighbouring intervals share the knot's tangent, so the ribbon has no
    // kink there.
    const D3DXVECTOR3 cc = (delta * 3.0f - b.d * h - a.d * (2.0f * h)) / (h * h);
    const D3DXVECTOR3 e = ((a.d + b.d) * h - delta * 2.0f) / (h * h * h);
    const float s = t - a.start;
    return a.p + (a.d + (cc + e * s) * s) * s;
  }
};

}  // namespace

CWeaponTrace::CWeaponTrace() {
  Clear();
}

CWeaponTrace::~CWeaponTrace() = default;

CWeaponTrace* CWeaponTrace::New() {
  return g_weaponTracePool.Alloc();
}

// Clears before returning the trace to the pool, so a pooled trace holds no model pointer or old
// samples. Null is accepted.
void CWeaponTrace::Delete(CWeaponTrace* trace) {
  if (!trace) return;
  trace->Clear();
  g_weaponTracePool.Free(trace);
}

void CWeaponTrace::DestroySystem() {
  g_weaponTracePool.Destroy();
}

// Resets everything but the image, which Render ignores while m_bUseTexture is false. The clock is
// set to now so the next Update does not count the time before the reset.
void CWeaponTrace::Clear() {
  m_BaseHistory.clear();
  m_TipHistory.clear();
  m_PDTVertexVector.clear();
  m_pInstance = nullptr;
  m_iModelInstanceIndex = 0;
  m_v3Pos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_fRotation = 0.0f;
  m_fLength = 0.0f;
  m_isPlaying = false;
  m_fLifeTime = DEFAULT_LIFE_TIME;
  m_fSamplingTime = DEFAULT_SAMPLING_TIME;
  m_iBoneIndex = 0;
  m_bUseTexture = false;
  m_fLastUpdate = NerimEffect_GameSecond();
}

// Binds the trace to one part of a model. The fields are written after every check has passed, so
// a failed call leaves the earlier binding in place. The bone name is not used; bone 0 is taken.
bool CWeaponTrace::SetWeaponInstance(CGraphicThingInstance* instance, int part, const char* /*boneName*/) {
  if (!instance) return false;
  // Brings the pose up to date before the box and bone are read from it.
  instance->Update();
  instance->DeformNoSkin();

  D3DXVECTOR3 minimum, maximum;
  if (!instance->GetBoundBox(part, &minimum, &maximum) || !IsFinite(minimum) || !IsFinite(maximum))
    return false;

  D3DXMATRIX* bone = nullptr;
  if (!instance->GetBoneMatrix(part, 0, &bone) || !bone) return false;
  const D3DXVECTOR3 grip(bone->_41, bone->_42, bone->_43);
  if (!IsFinite(grip)) return false;

  const D3DXVECTOR3 toMin = minimum - grip, toMax = maximum - grip;
  // The reach is the distance from the grip to the farther of the two box corners: corners 20 and
  // 100 away give 100.
  const float length = std::max(D3DXVec3Length(&toMin), D3DXVec3Length(&toMax));
  if (!std::isfinite(length)) return false;

  m_iBoneIndex = 0;
  m_iModelInstanceIndex = part;
  m_pInstance = instance;
  m_fLength = length;
  return true;
}

// Affects samples taken from now on; those already in the histories keep their place.
void CWeaponTrace::SetPosition(float x, float y, float z) {
  m_v3Pos = D3DXVECTOR3(x, y, z);
}

void CWeaponTrace::SetRotation(float degrees) {
  m_fRotation = degrees;
}

void CWeaponTrace::SetTexture(const char* /*fileName*/) {
  if (!CResourceManager::ms_singleton) return;
  CResource* resource = CResourceManager::Instance().GetResourcePointer(TEXTURE_FILE_NAME);
  // The static_cast below is valid only for this type. On any failure the previous image stays.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return;
  m_ImageInstance.SetImagePointer(static_cast<CGraphicImage*>(resource));
}

void CWeaponTrace::Update(float reachScale) {
  const float now = NerimEffect_GameSecond();
  const float elapsed = now - m_fLastUpdate;
  m_fLastUpdate = now;
  if (elapsed < 0.001f || !m_pInstance) return;

  // Ageing comes before the playing test, so a stopped trail still fades out. Ages grow towards
  // the back, so the first sample past the lifetime marks the start of the part to drop.
  for (std::deque<TSample>* history : {&m_BaseHistory, &m_TipHistory}) {
    for (auto it = history->begin(); it != history->end(); ++it) {
      it->fAge += elapsed;
      if (it->fAge > m_fLifeTime) {
        history->erase(it, history->end());
        break;
      }
    }
  }

  if (!m_isPlaying) return;
  D3DXMATRIX* composite = nullptr;
  D3DXMATRIX* bone = nullptr;
  if (!m_pInstance->GetCompositeBoneMatrix(m_iModelInstanceIndex, m_iBoneIndex, &composite) || !composite)
    return;
  if (!m_pInstance->GetBoneMatrix(m_iModelInstanceIndex, m_iBoneIndex, &bone) || !bone) return;
  if (!std::isfinite(reachScale) || !std::isfinite(m_fLength)) return;

  // Orientation comes from the composite matrix, the translation from the bone matrix.
  D3DXMATRIX weapon = *composite;
  weapon._41 = bone->_41;
  weapon._42 = bone->_42;
  weapon._43 = bone->_43;
  D3DXMATRIX rotation;
  D3DXMatrixRotationZ(&rotation, m_fRotation * D3DX_PI / 180.0f);
  // Row vectors apply the left matrix first: the weapon pose, then the turn about z, which swings
  // the grip's offset around too. m_v3Pos is added after it and so is not rotated.
  const D3DXMATRIX placed = weapon * rotation;

  D3DXMATRIX reach;
  D3DXMatrixTranslation(&reach, 0.0f, 0.0f, m_fLength * reachScale);
  // The shift comes first, so the tip moves along the weapon's own z axis: length 100 with a scale
  // of 1.5 moves it 150 units before the pose is applied.
  const D3DXMATRIX tipMatrix = reach * placed;

  const D3DXVECTOR3 base = D3DXVECTOR3(placed._41, placed._42, placed._43) + m_v3Pos;
  const D3DXVECTOR3 tip = D3DXVECTOR3(tipMatrix._41, tipMatrix._42, tipMatrix._43) + m_v3Pos;
  // Both points are stored or neither, which keeps the histories equal in length and age.
  if (!IsFinite(base) || !IsFinite(tip)) return;
  m_BaseHistory.push_front({0.0f, base});
  m_TipHistory.push_front({0.0f, tip});
}

void CWeaponTrace::BuildVertex() {
  m_PDTVertexVector.clear();
  const size_t n = m_TipHistory.size();
  if (n < 2 || m_BaseHistory.size() != n) return;
  const float tmax = std::min(m_TipHistory.back().fAge, m_fLifeTime);
  const float newestTipAge = m_TipHistory.front().fAge;

  // Work arrays of the fit, allocated per build (a few dozen samples at most).
  TCurve curves[2];
  curves[0].Fit(m_BaseHistory);
  curves[1].Fit(m_TipHistory);

  std::vector<SPDTVertex> edges[2];
  const size_t points = static_cast<size_t>(tmax / m_fSamplingTime) + 2;
  for (int edge = 0; edge < 2; ++edge) {
    edges[edge].reserve(points);
    const TCurve& curve = curves[edge];
    const bool isTip = edge == 1;
    size_t k = 0;
    for (int i = 0;; ++i) {
      // Multiplied out rather than summed, so rounding errors do not build up. Time counts from
      // the newest sample, not from its age.
      const float t = static_cast<float>(i) * m_fSamplingTime;
      if (t > tmax) break;
      while (k < curve.IntervalCount() && curve.IntervalEnd(k) < t) ++k;
      // Ends the edge at the oldest sample. After playing stops tmax can lie beyond it: ages 0.1
      // to 0.5 give tmax 0.5, but the curve covers only 0.4.
      if (k >= curve.IntervalCount()) break;
      const D3DXVECTOR3 point = curve.At(k, t);
      if (HasNaN(point)) continue;
      // Adding the newest age makes the whole ribbon fade after sampling has stopped. The base
      // edge stays at alpha 0, so the colour thins out towards the grip.
      const DWORD alpha = isTip ? TipAlpha((t + newestTipAge) / m_fLifeTime) : 0;
      edges[edge].push_back(
          {point, (alpha << 24) | kTrailRGB, D3DXVECTOR2(t / m_fLifeTime, isTip ? 0.0f : 1.0f)});
    }
  }

  // A point skipped on one edge alone would pair tips with the wrong bases, so nothing is built
  // then.
  if (edges[0].size() != edges[1].size()) return;
  m_PDTVertexVector.reserve(edges[0].size() * 2);
  for (size_t i = 0; i < edges[0].size(); ++i) {
    m_PDTVertexVector.push_back(edges[1][i]);
    m_PDTVertexVector.push_back(edges[0][i]);
  }
}

void CWeaponTrace::Render() {
  BuildVertex();
  // Two points per edge are the least that form a surface.
  if (m_PDTVertexVector.size() < 4 || !CScreen::HasDevice()) return;

  CStateManager& state = CStateManager::Instance();
  IDirect3DBaseTexture9* texture = nullptr;
  if (m_bUseTexture && !m_ImageInstance.IsEmpty())
    if (CGraphicTexture* image = m_ImageInstance.GetTexturePointer()) texture = image->GetD3DTexture();
  // Colour and alpha both come from this one source; without a texture that is the vertex colour
  // with its computed fade.
  const DWORD source = texture ? D3DTA_TEXTURE : D3DTA_DIFFUSE;

  // The vertices are already placed, so the world transform must be identity. Each Save here needs
  // its Restore below.
  state.SaveTransform(D3DTS_WORLD, &CGraphicBase::ms_matIdentity);
  state.SaveFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  // The strip can turn either side to the camera as the weapon swings.
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  state.SaveRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  state.SaveRenderState(D3DRS_ALPHAREF, 17);
  state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  state.SaveRenderState(D3DRS_ZENABLE, TRUE);
  state.SaveRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // Depth is tested but not written, so the transparent ribbon does not hide what is drawn after
  // it.
  state.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);
  state.SaveTextureStageState(0, D3DTSS_COLORARG1, source);
  state.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SaveTextureStageState(0, D3DTSS_ALPHAARG1, source);
  state.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SaveTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SaveTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetTexture(0, texture);
  state.SetTexture(1, nullptr);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);

  // A strip has two triangles fewer than vertices: 3 points per edge give 6 vertices and 4
  // triangles.
  state.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(m_PDTVertexVector.size() - 2),
                        m_PDTVertexVector.data(), sizeof(SPDTVertex));

  // Lighting was set without a Save, so it is switched on here rather than restored.
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
  state.RestoreTextureStageState(1, D3DTSS_ALPHAOP);
  state.RestoreTextureStageState(1, D3DTSS_COLOROP);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAOP);
  state.RestoreTextureStageState(0, D3DTSS_ALPHAARG1);
  state.RestoreTextureStageState(0, D3DTSS_COLOROP);
  state.RestoreTextureStageState(0, D3DTSS_COLORARG1);
  state.RestoreRenderState(D3DRS_ZWRITEENABLE);
  state.RestoreRenderState(D3DRS_ZFUNC);
  state.RestoreRenderState(D3DRS_ZENABLE);
  state.RestoreRenderState(D3DRS_ALPHAFUNC);
  state.RestoreRenderState(D3DRS_ALPHAREF);
  state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  state.RestoreRenderState(D3DRS_DESTBLEND);
  state.RestoreRenderState(D3DRS_SRCBLEND);
  state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
  state.RestoreRenderState(D3DRS_CULLMODE);
  state.RestoreFVF();
  state.RestoreTransform(D3DTS_WORLD);
}
