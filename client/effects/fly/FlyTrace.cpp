/*
 * Keeps a short history of timed positions and draws it as a ribbon of separate segments that face
 * the camera. UpdateNewPosition puts the newest position at the front and drops expired ones from
 * the back; Render turns each neighbouring pair into one strip, sorts the strips by depth and
 * draws them. Create sets the look and must come before the first UpdateNewPosition, because the
 * tail length decides what is kept. Trails are taken with New and given back with Delete, which
 * empties them first.
 */
#include "FlyTrace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CameraManager.h"
#include "EffectHelpers.h"
#include "Pool.h"
#include "StateManager.h"

namespace {

CDynamicPool<CFlyTrace> g_flyTracePool;

// Holds the finished vertices next to the sort key, so that sorting moves both together.
struct TSegment {
  float fDepth;
  CFlyTrace::TFlyVertexSet vertices;
};

}  // namespace

CFlyTrace::CFlyTrace() = default;

CFlyTrace::~CFlyTrace() = default;

CFlyTrace* CFlyTrace::New() {
  return g_flyTracePool.Alloc();
}

void CFlyTrace::Delete(CFlyTrace* trace) {
  if (!trace) return;
  trace->Clear();
  g_flyTracePool.Free(trace);
}

void CFlyTrace::DestroySystem() {
  g_flyTracePool.Destroy();
}

// Resets the look as well as the positions, so nothing of one trail is left for the next user of
// the object.
void CFlyTrace::Clear() {
  m_TimePositionDeque.clear();
  m_bRectShape = false;
  m_dwColor = 0;
  m_fSize = 0.0f;
  m_fTailLength = 0.0f;
}

// Copies the values, so the trail does not depend on attachData afterwards. Positions already
// recorded are left alone.
void CFlyTrace::Create(const TFlyingAttachData& attachData) {
  m_dwColor = attachData.dwTailColor;
  m_fSize = attachData.fTailSize;
  m_fTailLength = attachData.fTailLength;
  m_bRectShape = attachData.bRectShape;
}

void CFlyTrace::UpdateNewPosition(const D3DXVECTOR3& position) {
  const float now = NerimEffect_GameSecond();
  m_TimePositionDeque.emplace_front(now, position);
  // Times fall from front to back, so the first entry young enough ends the loop. With a length of
  // 0.5 at time 10.0, an entry from 9.4 goes (10.0 > 9.9) and one from 9.6 stays. A negative
  // length expires even the entry just added, which is why the loop tests for empty.
  while (!m_TimePositionDeque.empty()) {
    if (now > m_TimePositionDeque.back().first + m_fTailLength)
      m_TimePositionDeque.pop_back();
    else
      break;
  }
}

void CFlyTrace::Render() {
  // One segment needs two positions; this also keeps the size() - 1 below from wrapping round.
  if (m_TimePositionDeque.size() < 2) return;
  if (!CScreen::HasDevice()) return;

  CStateManager& state = CStateManager::Instance();
  // Each state saved from here on has its matching Restore at the end of the method. An early
  // return between the two would leave the stack of saved states unbalanced.
  state.SaveRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  // The vertices are computed in world space, so the world transform has to be the identity.
  state.SaveTransform(D3DTS_WORLD, &ms_matIdentity);
  state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Adds the colour scaled by its alpha to what is already on screen, so overlapping segments get
  // brighter.
  state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  state.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  state.SaveRenderState(D3DRS_ALPHAREF, 0);
  state.SaveRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);

  state.SetFVF(FLY_TRACE_FVF);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  // Colour and alpha come from the vertex alone; the texture coordinates do not affect the result.
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);

  CGraphicBase::UpdateViewMatrix();
  const CCamera* camera =
      CCameraManager::ms_singleton ? CCameraManager::Instance().GetCurrentCamera() : nullptr;
  // Without a camera the drawing is skipped, but control still reaches the restores below.
  if (camera) {
    const D3DXVECTOR3 view = camera->GetView();
    const D3DXVECTOR3 eye = camera->GetEye();
    const float now = NerimEffect_GameSecond();

    // Built and sorted per draw: the list is short (a few tenths of a second of positions).
    std::vector<TSegment> segments;
    segments.reserve(m_TimePositionDeque.size() - 1);
    for (size_t i = 0; i + 1 < m_TimePositionDeque.size(); ++i) {
      const float tq = m_TimePositionDeque[i].first;
      const D3DXVECTOR3& q = m_TimePositionDeque[i].second;
      const float tr = m_TimePositionDeque[i + 1].first;
      const D3DXVECTOR3& r = m_TimePositionDeque[i + 1].second;

      const D3DXVECTOR3 gap = r - q;
      const D3DXVECTOR3 centre = q + gap * 0.5f;
      // Half the longest axis extent: a gap of (6, 2, 0) gives a radius of 3.
      const float radius = std::max({std::fabs(gap.x), std::fabs(gap.y), std::fabs(gap.z)}) * 0.5f;
      if (ms_frustum.ViewVolumeTest(Vector3d{centre.x, centre.y, centre.z}, radius) == VS_OUTSIDE) continue;
      // A segment whose depth or span is not a finite number has no place in the draw order (and
      // would break the sort).
      const D3DXVECTOR3 fromEye = q - eye;
      const float depth = D3DXVec3Dot(&fromEye, &view);
      if (!std::isfinite(depth) || !std::isfinite(gap.x) || !std::isfinite(gap.y) || !std::isfinite(gap.z))
        continue;

      float hq = m_fSize;
      float hr = m_fSize;
      if (!m_bRectShape) {
        // A trail of no length keeps only positions of this instant: they have no width.
        if (m_fTailLength <= 0.0f) continue;
        // Width falls linearly with age: with size 10 and length 0.5, an age of 0.1 gives 8, an
        // age of 0.4 gives 2, and a position as old as the length gives 0.
        hq = (1.0f - (now - tq) / m_fTailLength) * m_fSize;
        hr = (1.0f - (now - tr) / m_fTailLength) * m_fSize;
      }

      // The ribbon lies in the plane facing the eye that holds the segment.
      const D3DXVECTOR3 toEye = eye - q;
      // k is the normal of the plane through the eye and the segment. side lies in that plane at
      // right angles to the view, so it follows the segment as seen on screen; across is
      // perpendicular to both and gives the ribbon its width.
      D3DXVECTOR3 k, side, across;
      D3DXVec3Cross(&k, &gap, &toEye);
      D3DXVec3Cross(&side, &view, &k);
      D3DXVec3Normalize(&side, &side);
      D3DXVec3Cross(&across, &view, &side);

      // Local x runs along across, y along side, z along the view; the vertices lie in z = 0.
      struct TLocal {
        float x, y, u, v;
      };
      // The strip yields triangles 0-1-2, 1-2-3, 2-3-4 and 3-4-5: a pointed cap at q, two for the
      // body and a cap at r. For a segment in front of the eye, side points from r towards q, so
      // both caps stick out past the ends and overlap the neighbouring segments at the joints.
      const TLocal local[6] = {{0.0f, hq, 0.0f, 0.0f},  {-hq, 0.0f, 0.0f, 0.5f}, {hq, 0.0f, 0.5f, 0.0f},
                               {-hr, 0.0f, 0.5f, 1.0f}, {hr, 0.0f, 1.0f, 0.5f},  {0.0f, -hr, 1.0f, 1.0f}};
      TSegment& segment = segments.emplace_back();
      segment.fDepth = depth;
      for (int j = 0; j < 6; ++j) {
        const D3DXVECTOR3 p = across * local[j].x + side * local[j].y + (j < 3 ? q : r);
        segment.vertices.v[j] = TFlyVertex{p.x, p.y, p.z, m_dwColor, local[j].u, local[j].v};
      }
    }

    // Nearest along the view first: depths 12, 5, 8 are drawn as 5, 8, 12.
    std::sort(segments.begin(), segments.end(),
              [](const TSegment& a, const TSegment& b) { return a.fDepth < b.fDepth; });
    for (const TSegment& segment : segments)
      state.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, segment.vertices.v, sizeof(TFlyVertex));
  }

  state.RestoreRenderState(D3DRS_DESTBLEND);
  state.RestoreRenderState(D3DRS_SRCBLEND);
  state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
  state.RestoreRenderState(D3DRS_CULLMODE);
  state.RestoreTransform(D3DTS_WORLD);
  state.RestoreRenderState(D3DRS_ZFUNC);
  state.RestoreRenderState(D3DRS_BLENDOP);
  state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  state.RestoreRenderState(D3DRS_ALPHAFUNC);
  state.RestoreRenderState(D3DRS_ALPHAREF);
}
