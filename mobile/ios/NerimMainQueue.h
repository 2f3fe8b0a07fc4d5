// The UI thread's work queue (the device's main queue): work handed to the main thread at once,
// asynchronously, synchronously or after a delay. The shell's event loop drains it.
#pragma once

#include <functional>

// Marks the calling thread as the main thread (the shell does it before its loop starts).
void NerimMain_BecomeMainThread();
bool NerimMain_IsMainThread();

// Called after work is queued, from any thread, so the loop wakes up (the shell sets it).
void NerimMain_SetWaker(void (*wake)());

// Queues the task for the main thread; the caller never waits. Tasks run in queue order.
void NerimMain_Async(std::function<void()> task);
// On the main thread runs the task at once; elsewhere queues it and waits until it has run
// (or until the queue is closed, when it never will).
void NerimMain_Sync(const std::function<void()>& task);
// Queues the task to run on the main thread once `seconds` have passed.
void NerimMain_After(double seconds, std::function<void()> task);

// Main thread: runs every task that is due (including those queued meanwhile by the tasks) and
// returns the milliseconds until the next delayed task, -1 when none is waiting.
int NerimMain_Drain();
// Drops every waiting task and releases synchronous callers; later work is dropped too.
void NerimMain_Close();
