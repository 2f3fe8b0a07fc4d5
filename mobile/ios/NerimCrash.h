// The crash handler and backtrace logging.
#pragma once

extern "C" {
// Installs the handler for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL (saving the old actions).
void SetVornExceptionHandler(void);
// Logs the message and the calling thread's backtrace (level 7, tag "ZibarMobil").
void ZibarLogBacktrace(const char* message);
}
