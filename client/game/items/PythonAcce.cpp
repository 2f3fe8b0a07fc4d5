/*
 * Holds the combination window's materials, price and result values as plain state that the
 * setters overwrite in place and the getters hand back.
 */
#include "PythonAcce.h"

// The vector gets its two empty entries here and no method resizes it, so the slot checks against
// WINDOW_MAX_MATERIALS also keep the indexing in bounds.
CPythonAcce::CPythonAcce() : m_vMaterials(WINDOW_MAX_MATERIALS) {}

CPythonAcce::~CPythonAcce() = default;

void CPythonAcce::Clear() {
  m_llPrice = 0;
  for (DWORD& value : m_adwResult) value = 0;
  for (SAcceMaterial& material : m_vMaterials) material = SAcceMaterial{};
}

void CPythonAcce::AddMaterial(int64_t price, BYTE slot, SItemPos pos) {
  if (slot >= WINDOW_MAX_MATERIALS) return;
  m_vMaterials[slot].bHere = 1;
  m_vMaterials[slot].wCell = pos.cell;
  if (slot == 0) m_llPrice = price;
}

void CPythonAcce::RemoveMaterial(int64_t price, BYTE slot) {
  if (slot >= WINDOW_MAX_MATERIALS) return;
  m_vMaterials[slot] = SAcceMaterial{};
  if (slot == 1) m_llPrice = price;
}

void CPythonAcce::AddResult(DWORD value1, DWORD value2, DWORD value3) {
  m_adwResult[0] = value1;
  m_adwResult[1] = value2;
  m_adwResult[2] = value3;
}

CPythonAcce::SAcceMaterial CPythonAcce::GetAttachedItem(BYTE slot) const {
  return slot < WINDOW_MAX_MATERIALS ? m_vMaterials[slot] : SAcceMaterial{};
}
