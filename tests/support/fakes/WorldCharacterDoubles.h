// Doubles of what the world asks of the characters, for tests of the background and of the
// characters' own issues: a character registry that answers positions by VID and counts the shadow
// passes it was asked to draw, and an advancing character whose answers the test sets and whose
// calls it records.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AbstractWorldCharacters.h"
#include "AdvancingCharacter.h"

namespace nerim::test {

class WorldCharactersDouble : public IAbstractWorldCharacters {
 public:
  bool GetCharacterPosition(uint32_t vid, D3DXVECTOR3* pixelPosition) override {
    const auto found = positions.find(vid);
    if (found == positions.end()) return false;
    *pixelPosition = found->second;
    return true;
  }
  void RenderShadowMainInstance() override {
    calls.push_back("main shadow");
    if (onShadow) onShadow();
  }
  void RenderShadowAllInstances() override {
    calls.push_back("all shadows");
    if (onShadow) onShadow();
  }

  // Positions by VID, in the server's orientation (y positive).
  std::map<uint32_t, D3DXVECTOR3> positions;
  std::vector<std::string> calls;
  std::function<void()> onShadow;  // run inside each shadow pass
};

class AdvancingCharacterDouble : public IAdvancingCharacter {
 public:
  void GetBoundingSphere(D3DXVECTOR3* center, float* radius) override {
    *center = sphereCenter;
    *radius = sphereRadius;
  }
  bool AvoidObject(const CGraphicObjectInstance& object) override {
    avoided.push_back(&object);
    return touches;
  }
  bool IsBlockObject(const CGraphicObjectInstance& object) override {
    askedToBlock.push_back(&object);
    return blocks;
  }
  void BlockMovement() override { calls.push_back("block"); }
  const D3DXVECTOR3& NEW_GetDstPixelPositionRef() override { return destination; }
  bool NEW_MoveToDestPixelPositionDirection(const D3DXVECTOR3& to) override {
    calls.push_back("re-aim");
    reaimedAt = to;
    return true;
  }

  // What the test sets.
  D3DXVECTOR3 sphereCenter{0.0f, 0.0f, 0.0f};  // world axes
  float sphereRadius = 50.0f;
  bool touches = false;  // AvoidObject's answer
  bool blocks = false;   // IsBlockObject's answer
  D3DXVECTOR3 destination{0.0f, 0.0f, 0.0f};
  // What the background asked.
  std::vector<const CGraphicObjectInstance*> avoided, askedToBlock;
  std::vector<std::string> calls;
  D3DXVECTOR3 reaimedAt{0.0f, 0.0f, 0.0f};
};

}  // namespace nerim::test
