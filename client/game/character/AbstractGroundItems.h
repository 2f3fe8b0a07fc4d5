#pragma once

// The items lying on the ground as the characters and the player ask for them (the game features
// subsystem implements it). Until a ground-item manager exists there are none.

#include <windows.h>

#include <string>
#include <vector>

#include "Singleton.h"
#include "d3dx9.h"

class IAbstractGroundItems : public TAbstractSingleton<IAbstractGroundItems> {
 public:
  IAbstractGroundItems() = default;
  ~IAbstractGroundItems() override = default;

  // Every ground item goes (the main character was announced anew, the world around it with it).
  virtual void DeleteAllItems() = 0;

  // ---- what the player's input asks (positions are pixel positions, the server's y)
  // The ground item under the pointer.
  virtual bool GetPickedItemID(DWORD* id) = 0;
  // Where an item lies; false once it is gone.
  virtual bool GetGroundItemPosition(DWORD id, D3DXVECTOR3* position) = 0;
  // The nearest item within the distance of the position (items the loot filter hides excluded).
  virtual bool GetCloseItem(const D3DXVECTOR3& position, DWORD* id, DWORD distance) = 0;
  // The close items that the owner may pick up.
  virtual bool GetCloseItemVector(const std::string& ownerName, const D3DXVECTOR3& position,
                                  std::vector<DWORD>* ids) = 0;
  // The name of the item's owner (empty: anyone's); false for an unknown item.
  virtual bool GetOwnership(DWORD id, const char** ownerName) = 0;
  // The item's vnum.
  virtual DWORD GetVirtualNumberOfGroundItem(DWORD id) = 0;
};
