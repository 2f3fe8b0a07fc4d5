#pragma once

// What the game connection asks of the trade window's state (the game features implement it and
// register it by being constructed): the trade's start and end, whether one runs (equipment is not
// changed during a trade), and each side's name, level, items, gold, cheque and acceptance as the
// server reports them. "Self" is the player's side, "target" the partner's. While no trade model is
// registered no trade runs and the trade records only reach the game window.

#include <windows.h>

#include <cstdint>

#include "Singleton.h"

class IAbstractExchange : public TAbstractSingleton<IAbstractExchange> {
 public:
  IAbstractExchange() = default;
  ~IAbstractExchange() override = default;

  // Both sides zeroed (the trade's state stays).
  virtual void Clear() = 0;
  virtual void Start() = 0;
  virtual void End() = 0;
  virtual bool isTrading() = 0;

  // Slots outside 0..23, sockets outside 0..5 and attributes outside 0..6 are ignored.
  virtual void SetSelfName(const char* name) = 0;
  virtual void SetTargetName(const char* name) = 0;
  virtual void SetSelfLevel(DWORD level) = 0;
  virtual void SetTargetLevel(DWORD level) = 0;
  virtual void SetItemToSelf(int slot, DWORD vnum, BYTE count) = 0;
  virtual void SetItemToTarget(int slot, DWORD vnum, BYTE count) = 0;
  virtual void SetItemRavokSocketToSelf(int slot, int socket, DWORD value) = 0;
  virtual void SetItemRavokSocketToTarget(int slot, int socket, DWORD value) = 0;
  virtual void SetItemAttributeToSelf(int slot, int attribute, BYTE type, short value) = 0;
  virtual void SetItemAttributeToTarget(int slot, int attribute, BYTE type, short value) = 0;
  // The slot's item number and count to 0; its sockets and attributes stay.
  virtual void DelItemOfSelf(int slot) = 0;
  virtual void DelItemOfTarget(int slot) = 0;
  virtual void SetElkToSelf(int64_t elk) = 0;
  virtual void SetElkToTarget(int64_t elk) = 0;
  virtual void SetChequeToSelf(DWORD cheque) = 0;
  virtual void SetChequeToTarget(DWORD cheque) = 0;
  virtual void SetAcceptToSelf(BYTE accept) = 0;
  virtual void SetAcceptToTarget(BYTE accept) = 0;
};
