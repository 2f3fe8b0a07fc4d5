#pragma once

// Told of a projectile's shots and ends. The player's bow attack implements it; the actor calls the
// first four, the projectile the four exploding ones. Every operation does nothing by default.

#include <cstdint>

class IFlyEventHandler {
 public:
  IFlyEventHandler() = default;
  virtual ~IFlyEventHandler() = default;

  virtual void OnSetFlyTarget() {}
  virtual void OnShoot(uint32_t skill) { (void)skill; }
  virtual void OnNoTarget() {}
  virtual void OnNoArrow() {}
  virtual void OnExplodingOutOfRange() {}
  virtual void OnExplodingAtBackground() {}
  virtual void OnExplodingAtAnotherTarget(uint32_t skill, uint32_t virtualId) {
    (void)skill;
    (void)virtualId;
  }
  virtual void OnExplodingAtTarget(uint32_t skill) { (void)skill; }
};
