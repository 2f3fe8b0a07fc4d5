#pragma once

// The registry of the actors the server announced, as the game connection sees it: every add,
// update, move, snap, owner and removal of an actor goes to it, and every poll lets it move its
// records on. The characters layer implements it (CNetworkActorManager) and the application hands
// the one registry to the connection; without one the records go nowhere. Game thread only.

#include <windows.h>

#include "NetworkActorData.h"

class IAbstractNetworkActorManager {
 public:
  IAbstractNetworkActorManager() = default;
  virtual ~IAbstractNetworkActorManager() = default;
  IAbstractNetworkActorManager(const IAbstractNetworkActorManager&) = delete;
  IAbstractNetworkActorManager& operator=(const IAbstractNetworkActorManager&) = delete;

  // Forgets every record; the main actor becomes none.
  virtual void Destroy() = 0;
  // The player's own actor from now on; every record is forgotten.
  virtual void SetMainActorVID(DWORD vid) = 0;
  // Keeps the record (replacing one of the same VID) and shows the actor when it may be seen.
  virtual void AppendActor(const SNetworkActorData& data) = 0;
  // Removes the actor and forgets its record; nothing for an unknown VID.
  virtual void RemoveActor(DWORD vid) = 0;
  // Looks, guild, affects, speeds, alignment, battle values, PK mode and state of a known actor.
  virtual void UpdateActor(const SNetworkUpdateActorData& data) = 0;
  // A move of a known actor.
  virtual void MoveActor(const SNetworkMoveActorData& data) = 0;
  // Snaps a known actor to a map-local position.
  virtual void SyncActor(DWORD vid, LONG x, LONG y) = 0;
  // The owner of a known actor.
  virtual void SetActorOwner(DWORD ownerVID, DWORD vid) = 0;
  // Once a poll: moves the records along their moves and shows the actors that came into view.
  virtual void Update() = 0;
};
