#pragma once

// The world as a pushed actor asks it: is a point blocked. The map manager answers it for as long as
// the background lives (and says false while no map is loaded); it lies below both the actors that ask
// and the world that answers, so neither library needs the other. With no world set nothing is
// blocked, and pushes that need one do nothing. Game thread only.

#include "d3dx9.h"

class IPhysicsWorld {
 public:
  IPhysicsWorld() = default;
  virtual ~IPhysicsWorld() = default;
  IPhysicsWorld(const IPhysicsWorld&) = delete;
  IPhysicsWorld& operator=(const IPhysicsWorld&) = delete;

  // True when the world forbids standing at the point (world axes).
  virtual bool isPhysicalCollision(const D3DXVECTOR3& position) = 0;

  // The world in use, set and cleared by its owner; null when there is none.
  inline static IPhysicsWorld* ms_pWorld = nullptr;
};
