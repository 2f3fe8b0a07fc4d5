#pragma once

// The states a drawing pass changes, put back when the pass ends. Each Save* sets a state through
// the state manager's save stack, as the manager's own Save* does; the saver restores every one of
// them in the reverse order of the saves when it goes out of scope, so a pass returns its states on
// every exit and keeps no list of restores beside its list of saves. Game thread only.

#include <cstddef>
#include <cstdint>

#include "StateManager.h"

class CStateSaver {
 public:
  // Saves a pass makes at most; a save beyond them is a caller's mistake (stopped in checked builds,
  // otherwise the state is set without being saved).
  static constexpr size_t kCapacity = 40;

  explicit CStateSaver(CStateManager& manager) : m_manager(manager) {}
  ~CStateSaver();
  CStateSaver(const CStateSaver&) = delete;
  CStateSaver& operator=(const CStateSaver&) = delete;

  void SaveRenderState(D3DRENDERSTATETYPE type, DWORD value);
  void SaveTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  void SaveSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  void SaveTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix);
  void SaveFVF(DWORD fvf);

 private:
  enum class EKind : uint8_t { kRender, kTextureStage, kSampler, kTransform, kFVF };
  struct SSaved {
    EKind kind;
    DWORD stage;
    DWORD type;
  };
  // Room for one more save; false (after the checked build's stop) when there is none.
  bool __Room();

  CStateManager& m_manager;
  SSaved m_saved[kCapacity];
  size_t m_count = 0;
};
