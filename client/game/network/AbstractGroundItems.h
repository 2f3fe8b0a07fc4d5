#pragma once

// The items lying on the ground, as the connection, the loading thread, the characters and the player
// ask for them (the game features' CPythonItem implements it). While none is registered nothing lies
// on the ground and no item sound plays.

#include <windows.h>

#include <string>
#include <vector>

#include "Singleton.h"
#include "d3dx9.h"

class IAbstractGroundItems : public TAbstractSingleton<IAbstractGroundItems> {
 public:
  IAbstractGroundItems() = default;
  ~IAbstractGroundItems() override = default;

  // ---- what the connection tells (positions in the map's local coordinates, the server's y)
  // A ground item of the vnum; with drop it falls onto the terrain (z is then not used).
  virtual void CreateItem(DWORD id, DWORD vnum, float x, float y, float z, bool drop) = 0;
  virtual void DeleteItem(DWORD id) = 0;
  // The owner's name shown with the item (empty: anyone's).
  virtual void SetOwnership(DWORD id, const char* ownerName) = 0;
  // The loot filter hides the item from the nearest-item search.
  virtual void InsertLootFilteredItem(DWORD id) = 0;
  virtual void ClearLootFilteredItems() = 0;
  // Every ground item goes (leaving the game).
  virtual void Destroy() = 0;

  // ---- the item sounds, by vnum (unknown vnums play nothing)
  virtual void PlayUseSound(DWORD vnum) = 0;
  virtual void PlayDropSound(DWORD vnum) = 0;
  virtual void PlayUsePotionSound() = 0;
  // The sound files of the slots (the loading thread sets the defaults; slots out of range ignored).
  virtual void SetUseSoundFileName(DWORD slot, const std::string& fileName) = 0;
  virtual void SetDropSoundFileName(DWORD slot, const std::string& fileName) = 0;

  // Every ground item goes (the main character was announced anew, the world around it with it).
  virtual void DeleteAllItems() = 0;

  // ---- what the player's input asks (positions are pixel positions, the server's y)
  // The ground item under the pointer.
  virtual bool GetPickedItemID(DWORD* id) = 0;
  // Where an item lies; false once it is gone.
  virtual bool GetGroundItemPosition(DWORD id, D3DXVECTOR3* position) = 0;
  // The nearest item within the distance of the position (items the loot filter hides excluded);
  // false when none is that near.
  virtual bool GetCloseItem(const D3DXVECTOR3& position, DWORD* id, DWORD distance) = 0;
  // The close items that the owner may pick up.
  virtual bool GetCloseItemVector(const std::string& ownerName, const D3DXVECTOR3& position,
                                  std::vector<DWORD>* ids) = 0;
  // The name of the item's owner (empty: anyone's); false for an unknown item.
  virtual bool GetOwnership(DWORD id, const char** ownerName) = 0;
  // The item's vnum.
  virtual DWORD GetVirtualNumberOfGroundItem(DWORD id) = 0;
};
