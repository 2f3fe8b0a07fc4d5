// The actors' background over the map manager.
#include "ActorInstanceBackground.h"

#include <cstdint>

#include "MapManager.h"

CActorInstanceBackground gs_kActorInstBG;

CMapManager* GetCharacterMapManager() {
  // The map manager is the physics world for its whole life.
  return dynamic_cast<CMapManager*>(IPhysicsWorld::ms_pWorld);
}

bool CActorInstanceBackground::IsBlock(int x, int y) {
  CMapManager* map = GetCharacterMapManager();
  return map && map->isAttrOn(x, y, static_cast<uint8_t>(1));
}

bool CActorInstanceBackground::IsAttrOn(float x, float y, BYTE attribute) {
  CMapManager* map = GetCharacterMapManager();
  return map && map->isAttrOn(x, y, static_cast<uint8_t>(attribute));
}
