// The engine's trace functions: everything goes to standard error, which the log thread reads.
#pragma once

void TraceError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Tracenf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Tracef(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Tracen(const char* text);
void Trace(const char* text);
void Lognf(unsigned int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Logn(unsigned int level, const char* text);
void LogBoxf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogBox(const char* text, const char* caption = nullptr, void* ownerWindow = nullptr);
void SetLogLevel(unsigned int level);
void OpenLogFile(bool useLogFile = true);
