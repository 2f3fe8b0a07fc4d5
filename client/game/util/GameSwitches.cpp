/*
 * Defines the game layer's switches with their start-up values; all but three start at zero.
 */
#include "GameSwitches.h"

int HAIR_COLOR_ENABLE = 0;
int USE_ARMOR_SPECULAR = 0;
int SKILL_EFFECT_UPGRADE_ENABLE = 0;
int TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = 0;
int RIDE_HORSE_ENABLE = 1;
double g_specularSpd = 0.007;
int bVisibleNotice = 1;
int bTestServerFlag = 0;
int g_iAccumulationTime = 0;
