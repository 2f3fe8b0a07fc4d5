#pragma once

// The walk over the frame's visible patches that both terrain paths draw with (the device's transform
// and the CPU's): counters, fog splits, levels of detail, wire frames and the splat limit in one place,
// the patch's drawing the path's own.

#include <algorithm>

#include "MapOutdoor.h"

template <typename DrawPatch>
CMapOutdoor::STerrainWalk CMapOutdoor::__RenderTerrain_WalkSplatPatches(float fogNear, float fogFar,
                                                                        DrawPatch draw) {
  m_iRenderedPatchNum = m_iRenderedSplatNum = m_iRenderedSplatNumSqSum = 0;
  m_RenderedSplatNumVector.clear();
  for (int32_t index : m_RenderedTextureNumVector) m_abRenderedTexture[index] = false;
  m_RenderedTextureNumVector.clear();

  const auto near = std::lower_bound(m_PatchVector.cbegin(), m_PatchVector.cend(), TPatchEntry(fogNear, 1));
  const auto far = std::lower_bound(m_PatchVector.cbegin(), m_PatchVector.cend(), TPatchEntry(fogFar, 1));

  STerrainWalk walk;
  uint16_t count = 0;
  SelectIndexBuffer(0, &count, &walk.primitiveType);
  walk.primitiveCount = count;
  auto it = m_PatchVector.cbegin();
  for (; it != far && !walk.limited; ++it) {
    __RenderTerrain_UpdateLevel(it->first, &walk.level, &walk.primitiveCount, &walk.primitiveType);
    draw(it->second, walk.primitiveCount, walk.primitiveType, it >= near);
    if (m_bDrawWireFrame) DrawWireFrame(it->second, walk.primitiveCount, walk.primitiveType);
    walk.limited = m_iRenderedSplatNum >= m_iSplatLimit;
  }
  walk.next = it;
  return walk;
}
