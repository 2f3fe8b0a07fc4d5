// The phone's additions to the player module: walking in a screen direction, the on-screen
// joystick's attack direction, and the camera-mode question. Game thread only.
#pragma once

#include <Python.h>

// The rows, ended by a null entry; registered before the desktop rows, under "player".
PyMethodDef* ZibarMobile_PlayerMethods();
