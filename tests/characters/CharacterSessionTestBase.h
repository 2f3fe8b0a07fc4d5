// A game session through a fake game server on 127.0.0.1: the fixture shared with the rooms above
// (CharacterSessionFixture.h) beside this room's own helpers.
#pragma once

#include "CharacterManagerTestBase.h"
#include "characters/CharacterSessionFixture.h"
