#pragma once

// A character that walks or is pushed into the background's objects, as the background's
// CheckAdvancing sees it. The character instance implements it; the world cannot see its class.

#include "d3dx9.h"

class CGraphicObjectInstance;

class IAdvancingCharacter {
 public:
  virtual ~IAdvancingCharacter() = default;

  // The bounding sphere of the character's model (world axes).
  virtual void GetBoundingSphere(D3DXVECTOR3* center, float* radius) = 0;
  // Moves the character out of the object's collision shapes; true when they touched.
  virtual bool AvoidObject(const CGraphicObjectInstance& object) = 0;
  // True when the object stands in the character's way.
  virtual bool IsBlockObject(const CGraphicObjectInstance& object) = 0;
  // Stops the character's movement where it is.
  virtual void BlockMovement() = 0;
  // Where the character is going (server orientation), and a re-aim of its walk at a position.
  virtual const D3DXVECTOR3& NEW_GetDstPixelPositionRef() = 0;
  virtual bool NEW_MoveToDestPixelPositionDirection(const D3DXVECTOR3& destination) = 0;
};
