// The phone's additions to the native script modules: touches, the gamepad, platform calls and
// the mobile constants in "app"; the touch settings in "systemSetting"; then those of "wndMgr"
// (touch flags and window and slot icon scales). Registered once at start-up, after "app" and
// "systemSetting" and before the modules of the characters; each table joins the methods its
// module already has. Game thread only.
#pragma once

void ZibarMobile_InitPythonModules();
