// Functions this floor calls in higher floors. They are defined there (the application core,
// the Win32 emulation, the application's sound fades); an executable that links this library links
// those too.
#pragma once

#include <cstdint>

struct HINSTANCE__;

extern "C" {
// The desktop entry point of the whole client.
int WinMain(HINSTANCE__* instance, HINSTANCE__* previous, char* commandLine, int showCommand);

// Win32 emulation.
int WideCharToMultiByte(unsigned int codePage, uint32_t flags, const wchar_t* text, int length,
                        char* out, int outSize, const char* defaultChar, int* usedDefault);
void ZibarGdi_SetFontDirectory(const char* path);

// Sound fades while the app is paused.
void ZibarMss_Suspend(void);
void ZibarMss_Resume(void);
}
