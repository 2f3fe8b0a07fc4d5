#pragma once

// Hands the effects layer's resource kinds and pool teardowns to the resource factory table: effect
// meshes (".mde"), and the pools of running effects, projectiles, fly traces, weapon trails, effect data,
// projectile data and mesh records. Call it at start-up before CPythonResource is made (the table is filled
// when it is constructed).
void RegisterEffectResourceKinds();
