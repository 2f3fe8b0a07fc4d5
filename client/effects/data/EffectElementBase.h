#pragma once

// The base of every effect element's data (particle systems, meshes, lights): a start delay after
// the effect starts, and a path of position keys over the element's local time.

#include <d3dx9.h>

#include "TextFileLoader.h"
#include "Type.h"

class CEffectElementBase {
 public:
  CEffectElementBase() = default;
  virtual ~CEffectElementBase() = default;

  // The start time goes back to 0 and the derived fields to their defaults; the position keys stay
  // until a group with position keys replaces them.
  void Clear();
  // The common keys of the loader's current group, then the derived class's.
  bool LoadScript(CTextFileLoader& loader);
  bool IsData() { return OnIsData(); }

  float GetStartTime() const { return m_fStartTime; }
  void GetPosition(float time, D3DXVECTOR3& position) const;
  const TTimeEventTablePosition& GetPositionKeys() const { return m_TimeEventTablePosition; }

 protected:
  virtual void OnClear() = 0;
  virtual bool OnIsData() = 0;
  virtual bool OnLoadScript(CTextFileLoader& loader) = 0;

  float m_fStartTime = 0.0f;
  TTimeEventTablePosition m_TimeEventTablePosition;
};
