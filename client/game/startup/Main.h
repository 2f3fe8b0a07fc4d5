#pragma once

// The client's entry: the platform's game thread calls WinMain once, with an empty command line,
// after the game window exists; it returns when the game ends. Game thread only.

#include <windows.h>

#include "granny.h"

// The test-server build flag: never set in this client.
extern bool __IS_TEST_SERVER_MODE__;

extern "C" int WinMain(HINSTANCE__* instance, HINSTANCE__* previous, char* commandLine, int showCommand);

// The model runtime's log callback, installed by Main: it ignores every message.
void GrannyError(granny_log_message_type type, granny_log_message_origin origin, const char* source,
                 int32_t line, const char* text, void* userData);

// The start-up and the game: packs, locale, script library check, the application object, the
// script host and "system.py", then the teardown. 1 when the start-up script ran, else 0.
int Main(HINSTANCE instance, char* commandLine);
