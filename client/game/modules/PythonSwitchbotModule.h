#pragma once

// Module "switchbot": the switchbot's table and attribute maps (CPythonSwitchbot): the slots'
// flags, the alternatives read and edited, the wishable attributes of a slot's item, and the start
// and stop requests. Arguments are unsigned bytes (but SetAttribute's value); a missing or wrong one
// answers None (no error stays raised). Game thread only.
void initSwitchbot();
