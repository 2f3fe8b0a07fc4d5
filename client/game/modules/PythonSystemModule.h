#pragma once

// Module "systemSetting": the scripts' door to the client settings: the display modes and the
// settings block, volumes, the remembered login name, the display options and levels, and the
// interface status kept in "interface.cfg"; with the window-status constants. A window-status
// index outside the ten windows raises IndexError. Game thread only.
void initsystemSetting();
