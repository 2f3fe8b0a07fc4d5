#pragma once

// Module "systemSetting": the scripts' door to the client settings. Its first methods: the
// display size the window is created with and the interface status kept in "interface.cfg";
// with the window-status constants. Game thread only.
void initsystemSetting();
