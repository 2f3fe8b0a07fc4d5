// Game start, game thread, log thread and the log writer.
#pragma once

#include <cstdarg>

extern "C" {

// Starts the game side once: log file, stdout/stderr capture, working directory, game thread.
// A null data directory means ".". Returns as soon as the game thread exists.
void NerimIOS_StartGame(const char* dataDir);

// Opens the game log (keeping the previous one as path + ".anterior"); only the first call counts.
void NerimIOS_OpenLogFile(const char* path);

// Writes one log line to the system log and the game log. Always returns 1.
int NerimIOS_LogWrite(int level, const char* tag, const char* text);
int NerimIOS_LogVPrint(int level, const char* tag, const char* format, va_list args);

// Start-up and exit lines, tag "NerimClient"; the tag argument is ignored.
int __android_log_print_ios(int level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // extern "C"

// Writes out what standard output and error hold that the log thread has not written yet (waiting
// at most two seconds), a last unfinished line too: the process is about to end without the game
// thread's own end. Any thread but the log thread.
void NerimIOS_FlushLog();

// The open game log's descriptor, -1 while none is open. Safe in a signal handler: the crash
// report writes its lines straight to it (every line is flushed, so nothing is pending there).
int NerimIOS_LogFileDescriptor();

// The process's exit status once its display was lost: the window destroyed under it, or the
// connection to the X server gone.
constexpr int kNerimExitDisplayLost = 3;

// The display is lost: unless the game has already ended, the process ends with
// kNerimExitDisplayLost, and the game's exit line says so. Any thread.
void NerimIOS_DisplayLost();
// The status the process ends with where it would end with code: kNerimExitDisplayLost once the
// display was lost first, the status of the game's exit line once the game ended first, else code.
// Any thread.
int NerimIOS_ExitStatus(int code);

// Fits WIDTH/HEIGHT of "ravok2.cfg" in dir to the screen's aspect (uses dir/"nerim-ui-height").
// The game thread calls it with "." before WinMain.
void NerimIOS_FitResolution(const char* dir, int screenWidth, int screenHeight);

// Gives the calling thread an alternate signal stack (once per thread), so the crash handler
// can still run after a stack overflow. Every engine thread calls it when it starts.
void NerimIOS_EnsureSignalStack();

// Largest pending log-thread line; a longer run without a newline is written in pieces.
constexpr int kNerimMaxPendingLine = 8192;
