// The actors' background over the map manager.
#include "ActorInstanceBackground.h"

#include <cstdint>

#include "PythonBackground.h"

// Answers the actors' questions about blocked cells and attribute bits by passing them to the map
// manager, which is looked up anew on each call; without one, both answers are false.
CActorInstanceBackground gs_kActorInstBG;

CPythonBackground* GetCharacterBackground() {
  return CSingleton<CPythonBackground>::ms_singleton;
}

bool CActorInstanceBackground::IsBlock(int x, int y) {
  CPythonBackground* map = GetCharacterBackground();
  return map && map->isAttrOn(x, y, static_cast<uint8_t>(1));
}

bool CActorInstanceBackground::IsAttrOn(float x, float y, BYTE attribute) {
  CPythonBackground* map = GetCharacterBackground();
  return map && map->isAttrOn(x, y, static_cast<uint8_t>(attribute));
}
