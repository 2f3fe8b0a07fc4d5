// What the room's tests on a live main character share: the application's frame, and leaving the
// event handler's report times behind before the next test's world starts its clock again.
#pragma once

#include "ActorInstance.h"
#include "PythonCharacterManager.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::player {

// One frame as the application runs it: the clock's step, the characters (and the pick), the player.
inline void RunPlayerFrame(characters::CharacterWorld& world, CPythonCharacterManager& manager,
                           CPythonPlayer& player) {
  world.Advance(17);
  manager.Update();
  manager.Deform();
  player.Update();
}

// The event handler lives for the process and keeps its report times on the engine clock, which the
// next test's world starts again near 1000: leave them just before 0 (no connection hears it).
inline void ForgetEventHandlerTimes(characters::CharacterWorld& world) {
  world.Advance(0u - world.GameMs() - 2000u);
  CPythonPlayerEventHandler::GetSingleton().OnMove(CActorInstance::IEventHandler::SState{});
}

}  // namespace nerim::test::player
