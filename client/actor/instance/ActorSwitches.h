#pragma once

// Switches of the actor layer that the scripts set through the module app. Game thread only.

// Non-zero: worn weapons get a specular material (1 at start; app.SetWeaponSpecularEnable).
extern int USE_WEAPON_SPECULAR;
