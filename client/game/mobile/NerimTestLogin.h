// The development auto-login: with a file "nerim-test-login.cfg" in the data directory the client
// logs in with the account in it and, when a character slot is given, selects that character and
// starts the game, without any touch. It is driven once per frame from the application's frame
// and talks to the login and character windows that the scripts register as phase windows.
// Game thread only.
//
// The file holds a password in the clear: it is read only when no one but its owner may read or
// change it, the password is never logged, and it is wiped from memory once used or rejected.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string>

// One step of the auto-login.
void NerimMobileTestLogin_Process();

// The phase windows (borrowed; null while not registered) by their index: 1 the login window, 2
// the character window. The network stream serves its table here; without a source there are
// no windows and the auto-login waits.
using TNerimPhaseWindowSource = PyObject* (*)(int index);
void NerimTestLogin_SetPhaseWindowSource(TNerimPhaseWindowSource source);

enum ENerimTestLoginState {
  NERIM_TEST_LOGIN_UNLOADED = 0,
  NERIM_TEST_LOGIN_OFF = 1,
  NERIM_TEST_LOGIN_ARMED = 2,
  NERIM_TEST_LOGIN_CONNECTED = 3,
  NERIM_TEST_LOGIN_DONE = 4,
};
int NerimTestLogin_GetState();

// The file's text: line 1 the account (not empty), line 2 the password, an optional line 3 the
// character slot. False for text that does not hold the first two lines or has an empty account.
struct SNerimTestLogin {
  std::string account;
  std::string password;
  int slot = -1;
};
bool NerimTestLogin_Parse(const char* text, size_t size, SNerimTestLogin* out);

// Zeroes the string's bytes, then empties it.
void NerimTestLogin_Wipe(std::string* secret);

// Back to "not yet loaded" (a process that runs more than one session; tests).
void NerimTestLogin_Reset();
