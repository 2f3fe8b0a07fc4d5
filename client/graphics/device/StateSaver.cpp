/*
 * Notes which states a pass has saved, while the old values themselves stay on the manager's
 * stacks. Each save pushes through the manager, then records kind, stage and type; the destructor
 * walks the records from the newest back and pops the matching stack.
 */
#include "StateSaver.h"

#include <cassert>

CStateSaver::~CStateSaver() {
  while (m_count > 0) {
    // The count drops before it serves as index, so with two records m_saved[1] comes first. A
    // state at 5 saved with 7, then 9, has 5 and 7 stacked; the restores set 7, then 5.
    const SSaved& saved = m_saved[--m_count];
    switch (saved.kind) {
      case EKind::kRender:
        m_manager.RestoreRenderState(static_cast<D3DRENDERSTATETYPE>(saved.type));
        break;
      case EKind::kTextureStage:
        m_manager.RestoreTextureStageState(saved.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(saved.type));
        break;
      case EKind::kSampler:
        m_manager.RestoreSamplerState(saved.stage, static_cast<D3DSAMPLERSTATETYPE>(saved.type));
        break;
      case EKind::kTransform:
        m_manager.RestoreTransform(static_cast<D3DTRANSFORMSTATETYPE>(saved.type));
        break;
      case EKind::kFVF:
        m_manager.RestoreFVF();
        break;
    }
  }
}

bool CStateSaver::__Room() {
  assert(m_count < kCapacity && "more saves than a state saver holds");
  return m_count < kCapacity;
}

void CStateSaver::SaveRenderState(D3DRENDERSTATETYPE type, DWORD value) {
  // Tested before the manager pushes: a push without a record would stay on the stack and mislead
  // the next restore.
  if (!__Room()) return m_manager.SetRenderState(type, value);
  m_manager.SaveRenderState(type, value);
  m_saved[m_count++] = {EKind::kRender, 0, static_cast<DWORD>(type)};
}

void CStateSaver::SaveTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (!__Room()) return m_manager.SetTextureStageState(stage, type, value);
  m_manager.SaveTextureStageState(stage, type, value);
  m_saved[m_count++] = {EKind::kTextureStage, stage, static_cast<DWORD>(type)};
}

void CStateSaver::SaveSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (!__Room()) return m_manager.SetSamplerState(sampler, type, value);
  m_manager.SaveSamplerState(sampler, type, value);
  m_saved[m_count++] = {EKind::kSampler, sampler, static_cast<DWORD>(type)};
}

void CStateSaver::SaveTransform(D3DTRANSFORMSTATETYPE type, const D3DXMATRIX* matrix) {
  if (!__Room()) return m_manager.SetTransform(type, matrix);
  m_manager.SaveTransform(type, matrix);
  m_saved[m_count++] = {EKind::kTransform, 0, static_cast<DWORD>(type)};
}

void CStateSaver::SaveFVF(DWORD fvf) {
  if (!__Room()) return m_manager.SetFVF(fvf);
  m_manager.SaveFVF(fvf);
  // The manager has one FVF stack, so stage and type go unused.
  m_saved[m_count++] = {EKind::kFVF, 0, 0};
}
