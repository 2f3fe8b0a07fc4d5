#pragma once

// What the grp module asks of the scene's culling manager, which lives in the model layer above
// this floor: the frustum pass that shows the objects in view and hides the others. The manager
// implements it and registers itself by being constructed; without one, culling does nothing.

#include "Singleton.h"

class IAbstractCullingManager : public TAbstractSingleton<IAbstractCullingManager> {
 public:
  IAbstractCullingManager() = default;
  virtual ~IAbstractCullingManager() = default;

  // Builds the view frustum of the current camera and runs it over the registered objects.
  virtual void Process() = 0;
};
