#pragma once

// What the layers below the character manager ask of it (the characters and player subsystem
// implements it): the live character of a VID, the player's own character (the main instance), and
// a walk over the live characters. Until a manager exists no character is found.

#include <windows.h>

#include <type_traits>

#include "Singleton.h"

class CInstanceBase;

class IAbstractCharacterManager : public TAbstractSingleton<IAbstractCharacterManager> {
 public:
  // Called for each live character; false stops the walk.
  typedef bool (*TInstanceVisitor)(CInstanceBase& instance, void* context);

  IAbstractCharacterManager() = default;
  ~IAbstractCharacterManager() override = default;

  // The live character with that VID, or null; the network layer never follows the pointer.
  virtual CInstanceBase* GetInstancePtr(DWORD vid) = 0;

  // The player's own character, or null.
  virtual CInstanceBase* GetMainInstancePtr() = 0;
  // The character of that VID becomes the main one.
  virtual void SetMainInstance(DWORD vid) = 0;
  virtual void ClearMainInstance() = 0;
  // Every live character in VID order (the order searches keep among equals).
  virtual void VisitInstances(TInstanceVisitor visit, void* context) = 0;

  // The walk with a callable taking a CInstanceBase& and answering whether to go on.
  template <typename F>
  void ForEachInstance(F&& visit) {
    using Visit = std::remove_reference_t<F>;
    VisitInstances(
        [](CInstanceBase& instance, void* context) { return (*static_cast<Visit*>(context))(instance); },
        const_cast<void*>(static_cast<const void*>(&visit)));
  }
};
