#pragma once

// What the minimap's and the atlas' sources share: the current outdoor map, the characters, safe
// conversions and the device states a drawing pass saves and puts back.

#include <cstdint>
#include <cstdlib>

#include "AbstractCharacterManager.h"
#include "InstanceBase.h"
#include "PythonBackground.h"
#include "StateManager.h"

namespace python_mini_map {

constexpr float kTerrainUnits = 25600.0f;

inline CMapManager* OutdoorMap() {
  CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton;
  return background && background->IsMapOutdoor() ? background : nullptr;
}

inline IAbstractCharacterManager* Characters() {
  return IAbstractCharacterManager::ms_singleton;
}

inline CInstanceBase* MainCharacter() {
  IAbstractCharacterManager* characters = Characters();
  return characters ? characters->GetMainInstancePtr() : nullptr;
}

inline D3DXVECTOR3 PixelPosition(CInstanceBase& instance) {
  D3DXVECTOR3 position;
  instance.NEW_GetPixelPosition(&position);
  return position;
}

// A float truncated toward zero, held inside the int range (NaN gives 0).
inline int TruncToInt(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

// Device states a drawing pass changes, each saved as it is set and put back in reverse order when
// the pass ends, whatever way it ends. A fixed table: a pass sets no more than it holds.
class ScopedStates {
 public:
  ScopedStates() : m_state(CStateManager::Instance()) {}
  ~ScopedStates() {
    while (m_count > 0) {
      const SEntry& entry = m_entries[--m_count];
      switch (entry.kind) {
        case KIND_RENDER:
          m_state.RestoreRenderState(static_cast<D3DRENDERSTATETYPE>(entry.type));
          break;
        case KIND_STAGE:
          m_state.RestoreTextureStageState(entry.index, static_cast<D3DTEXTURESTAGESTATETYPE>(entry.type));
          break;
        case KIND_SAMPLER:
          m_state.RestoreSamplerState(entry.index, static_cast<D3DSAMPLERSTATETYPE>(entry.type));
          break;
        case KIND_TRANSFORM:
          m_state.RestoreTransform(static_cast<D3DTRANSFORMSTATETYPE>(entry.type));
          break;
      }
    }
  }
  ScopedStates(const ScopedStates&) = delete;
  ScopedStates& operator=(const ScopedStates&) = delete;

  void Render(D3DRENDERSTATETYPE type, DWORD value) {
    if (Push(KIND_RENDER, 0, type)) m_state.SaveRenderState(type, value);
  }
  void Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (Push(KIND_STAGE, stage, type)) m_state.SaveTextureStageState(stage, type, value);
  }
  void Sampler(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (Push(KIND_SAMPLER, sampler, type)) m_state.SaveSamplerState(sampler, type, value);
  }
  void Transform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix) {
    if (Push(KIND_TRANSFORM, 0, type)) m_state.SaveTransform(type, matrix);
  }
  CStateManager& state() { return m_state; }

 private:
  enum EKind : uint8_t { KIND_RENDER, KIND_STAGE, KIND_SAMPLER, KIND_TRANSFORM };
  struct SEntry {
    EKind kind;
    DWORD index;
    DWORD type;
  };
  static constexpr int kCapacity = 32;

  bool Push(EKind kind, DWORD index, DWORD type) {
    if (m_count == kCapacity) std::abort();  // a pass saving more than it was written for
    m_entries[m_count++] = {kind, index, type};
    return true;
  }

  CStateManager& m_state;
  SEntry m_entries[kCapacity];
  int m_count = 0;
};

}  // namespace python_mini_map
