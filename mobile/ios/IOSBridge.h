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
}
