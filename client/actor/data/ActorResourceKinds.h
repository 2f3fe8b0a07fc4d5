#pragma once

// Hands the actor layer's pool teardowns to the resource owner's shutdown sequence: the actor instance's
// class-wide state (from the instance layer above), race data with its motion mode records, motion data,
// the attaching records of race files, and item data. Call it
// at start-up, after RegisterEffectResourceKinds, before CPythonResource is made.
void RegisterActorResourceKinds();
