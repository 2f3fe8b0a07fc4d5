// The character manager's tests: the fixture shared with the rooms above (CharacterManagerFixture.h)
// beside this room's own helpers.
#pragma once

#include "CharacterTestBase.h"
#include "characters/CharacterManagerFixture.h"
