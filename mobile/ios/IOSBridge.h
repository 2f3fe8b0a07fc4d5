// Requests of the game thread that the UI thread carries out (the app shell defines them).
#pragma once

extern "C" {
void IOSBridge_OpenURL(const char* url);
void IOSBridge_Vibrate(void);
void IOSBridge_ShowKeyboard(int show);
int IOSBridge_GetClipboard(char* buffer, int size);
void IOSBridge_SetRenderSize(int width, int height);
void IOSBridge_GameExited(int code);
void IOSBridge_ShowMessage(const char* caption, const char* text);
// The mouse pointer where the device shows one: one of the IOS_CURSOR_ shapes below.
void IOSBridge_SetCursor(int shape);
// Whether the device has an audio output to play to (1) or not (0): the sound engine then runs
// without a device of the host's.
int IOSBridge_HasAudioOutput(void);
}

enum {
  IOS_CURSOR_HIDDEN = -1,
  IOS_CURSOR_ARROW,
  IOS_CURSOR_CROSSHAIR,
  IOS_CURSOR_HAND,
  IOS_CURSOR_NO,
  IOS_CURSOR_SIZE_ALL,
  IOS_CURSOR_SIZE_WE,
  IOS_CURSOR_SIZE_NS,
  IOS_CURSOR_SIZE_NWSE,
};
