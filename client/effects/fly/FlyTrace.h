#pragma once

// The glowing ribbon an attachment of a projectile draws behind itself: the positions of the last
// fraction of a second, drawn as flat camera-facing segments in one colour, added to the scene and
// narrowing with age unless the shape is rectangular. Trails come from a pool (New, Delete,
// DestroySystem). Game thread only.

#include <deque>
#include <utility>

#include "FlyingAttachData.h"
#include "Screen.h"
#include "d3dx9.h"

class CFlyTrace : public CScreen {
 public:
  // One drawn vertex: position, diffuse colour, texture coordinates (FVF 0x142, 24 bytes).
  struct TFlyVertex {
    float x, y, z;
    DWORD color;
    float u, v;
  };
  // The six vertices of one segment, drawn as a strip of four triangles.
  struct TFlyVertexSet {
    TFlyVertex v[6];
  };
  typedef std::pair<float, D3DXVECTOR3> TTimePosition;  // game seconds, position

  static constexpr DWORD FLY_TRACE_FVF = 0x142;

  CFlyTrace();
  virtual ~CFlyTrace();

  static CFlyTrace* New();
  // Empties the trail and returns it to the pool; null is ignored.
  static void Delete(CFlyTrace* trace);
  static void DestroySystem();

  // Colour, size, length and shape from the attachment's trail values.
  void Create(const TFlyingAttachData& attachData);
  // Records the position at the current game time and drops those older than the length.
  void UpdateNewPosition(const D3DXVECTOR3& position);
  void Render();

  void Clear();

  const std::deque<TTimePosition>& GetPositions() const { return m_TimePositionDeque; }
  bool IsRectShape() const { return m_bRectShape; }
  DWORD GetColor() const { return m_dwColor; }
  float GetSize() const { return m_fSize; }
  float GetTailLength() const { return m_fTailLength; }

 private:
  bool m_bRectShape = false;
  DWORD m_dwColor = 0;
  float m_fSize = 0.0f;
  float m_fTailLength = 0.0f;
  std::deque<TTimePosition> m_TimePositionDeque;  // newest at the front
};

static_assert(sizeof(CFlyTrace::TFlyVertex) == 24);
