#pragma once

// The accessory combination window's state: two material slots that point at inventory cells, the
// price of the combination and the result the server announces. The game connection writes it
// (IAbstractAcce), the acce module reads it. Game thread only.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "AbstractAcce.h"
#include "Singleton.h"

class CPythonAcce : public CSingleton<CPythonAcce>, public IAbstractAcce {
 public:
  enum { WINDOW_MAX_MATERIALS = 2, RESULT_VALUE_COUNT = 3 };

  struct SAcceMaterial {
    BYTE bHere = 0;  // 1 while a material is set
    WORD wCell = 0;  // its inventory cell
  };

  CPythonAcce();
  ~CPythonAcce() override;

  // Price 0, result 0, 0, 0, both materials empty.
  void Clear() override;
  // Slots 0 and 1 take the material's cell; slot 0 also the price. Other slots are ignored.
  void AddMaterial(int64_t price, BYTE slot, SItemPos pos) override;
  // Slots 0 and 1 are emptied; slot 1 also takes the price. Other slots are ignored.
  void RemoveMaterial(int64_t price, BYTE slot) override;
  void AddResult(DWORD value1, DWORD value2, DWORD value3) override;

  int64_t GetPrice() const { return m_llPrice; }
  // The material of slot 0 or 1; an empty one for any other slot.
  SAcceMaterial GetAttachedItem(BYTE slot) const;
  bool IsMaterialUsed(BYTE slot) const { return GetAttachedItem(slot).bHere != 0; }
  const DWORD* GetResultItem() const { return m_adwResult; }

 private:
  int64_t m_llPrice = 0;
  DWORD m_adwResult[RESULT_VALUE_COUNT] = {0, 0, 0};
  std::vector<SAcceMaterial> m_vMaterials;
};
