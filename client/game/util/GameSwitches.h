#pragma once

// Process-wide switches of the game layer that the scripts set through the module app, each read by
// the layer that owns the feature (characters, actors, items, the main loop). Game thread only. The
// actors' own switches are defined in their layer (ActorSwitches.h).

#include "ActorSwitches.h"

extern int HAIR_COLOR_ENABLE;                           // 0
extern int USE_ARMOR_SPECULAR;                          // 0
extern int SKILL_EFFECT_UPGRADE_ENABLE;                 // 0
extern int TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE;  // 0
extern int RIDE_HORSE_ENABLE;                           // 1: read by nothing else
extern double g_specularSpd;                            // 0.007: the specular texture's step per frame
extern int bVisibleNotice;                              // 1
extern int bTestServerFlag;                             // 0
extern int g_iAccumulationTime;                         // 0
