#pragma once

// Who keeps pushed actors out of each other: the character manager. After a push has been worked out
// the pushed actor is handed over, so that it does not end inside another actor. Without a manager
// (ms_ObjManager null) nothing is adjusted. Game thread only.

class CActorInstance;

class IObjectManager {
 public:
  IObjectManager() = default;
  virtual ~IObjectManager() = default;
  IObjectManager(const IObjectManager&) = delete;
  IObjectManager& operator=(const IObjectManager&) = delete;

  virtual void AdjustCollisionWithOtherObjects(CActorInstance* actor) = 0;

  // The manager in use, set and cleared by its owner.
  inline static IObjectManager* ms_ObjManager = nullptr;
};
