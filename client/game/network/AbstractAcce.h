#pragma once

// What the game connection hands to the accessory combination's model (the items layer implements
// it and registers itself by being constructed): the server's clear, the materials put in and
// taken out with the price, and the result's values. Without the model the packets still make
// their script calls.

#include <windows.h>

#include <cstdint>

#include "Packet.h"
#include "Singleton.h"

class IAbstractAcce : public TAbstractSingleton<IAbstractAcce> {
 public:
  IAbstractAcce() = default;
  ~IAbstractAcce() override = default;

  virtual void Clear() = 0;
  virtual void AddMaterial(int64_t price, BYTE slot, SItemPos pos) = 0;
  virtual void RemoveMaterial(int64_t price, BYTE slot) = 0;
  virtual void AddResult(DWORD value1, DWORD value2, DWORD value3) = 0;
};
