#pragma once

// The registry of the actors the server announced: one record per VID, whether or not the actor is
// drawn now. An actor becomes a character (through the character manager) while it is the player's
// own, is shown always, is a guild wall, or stands nearer than CHAR_STAGE_VIEW_BOUND to the player's
// character; the manager fades characters out a little farther away, and the registry makes them
// again when they come back. Between the server's moves each record's position moves linearly from
// the move's start to its end, so that distances are taken from where the actor is now.
//
// The application makes the one registry after the character manager and hands it to the game
// connection, which calls it from its actor handlers and every poll. Positions are map-local with
// the server's orientation of y. Game thread only.

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>

#include "AbstractNetworkActorManager.h"
#include "NetworkActorData.h"
#include "ReferenceObject.h"

class CInstanceBase;

// Actors nearer than this (map units) to the player's character are shown.
extern const int CHAR_STAGE_VIEW_BOUND;

class CNetworkActorManager : public CReferenceObject, public IAbstractNetworkActorManager {
 public:
  // The records held at most: far above the actors a server announces around one player. A new
  // VID past it is refused (traced once until the registry is emptied); the main actor never is.
  static constexpr size_t kMaxActors = 10000;

  CNetworkActorManager();
  ~CNetworkActorManager() override;

  void Destroy() override;
  void SetMainActorVID(DWORD vid) override;
  void AppendActor(const SNetworkActorData& data) override;
  void RemoveActor(DWORD vid) override;
  void UpdateActor(const SNetworkUpdateActorData& data) override;
  void MoveActor(const SNetworkMoveActorData& data) override;
  void SyncActor(DWORD vid, LONG x, LONG y) override;
  void SetActorOwner(DWORD ownerVID, DWORD vid) override;
  void Update() override;

  // What the registry holds (for the scripts' debugging and the tests).
  DWORD GetMainActorVID() const { return m_dwMainVID; }
  LONG GetMainActorX() const { return m_lMainPosX; }
  LONG GetMainActorY() const { return m_lMainPosY; }
  // The record of a VID, or null.
  const SNetworkActorData* FindActorData(DWORD vid) const;
  size_t GetActorCount() const { return m_kNetActorDict.size(); }

  // Whether a position is in view of the player's character: the exact distance (in 64 bits, so
  // that no range overflows) truncated, below the bound.
  bool __IsVisiblePos(LONG x, LONG y) const;

 protected:
  // The body of Update.
  void __OLD_Update();
  // Whether a record's actor is shown: the main actor, shown always, in view, or a guild wall.
  bool __IsVisibleActor(const SNetworkActorData& data) const;
  bool __IsMainActorVID(DWORD vid) const { return vid == m_dwMainVID; }
  // Makes the record's character (anew when one lives); null when the manager refuses it. A refusal
  // is remembered: the record is not tried again (nor its lines written again) until the server
  // announces or updates it.
  CInstanceBase* __AppendCharacterManagerActor(SNetworkActorData& data);
  // The record's live character, made first when it may be shown; null otherwise.
  CInstanceBase* __FindActor(SNetworkActorData& data);
  // Removes the players, NPCs, monsters and stones with their records (the main actor was announced
  // anew); doors, buildings and other objects stay. Fading characters go at once.
  void __RemoveDynamicActors();
  // The record's current position along its last move at the engine time now.
  static void __UpdateMovingPosition(SNetworkActorData& data, DWORD now);

  DWORD m_dwMainVID;
  LONG m_lMainPosX;
  LONG m_lMainPosY;
  std::map<DWORD, SNetworkActorData> m_kNetActorDict;
  // The records whose character the manager refused, by VID.
  std::set<DWORD> m_kSet_dwRefusedVID;
  // Whether a new VID was refused past kMaxActors since the registry was last emptied.
  bool m_isActorRefusalTraced = false;
};
