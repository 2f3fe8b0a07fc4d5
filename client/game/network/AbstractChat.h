#pragma once

// What the game connection and the player ask of the chat (the communication subsystem's chat model
// implements it and registers itself by being constructed): one line appended to the chat history.

#include <windows.h>

#include "Singleton.h"

class IAbstractChat : public TAbstractSingleton<IAbstractChat> {
 public:
  // Colour modes of a line: the chat type's colour, or one of two fixed highlight colours.
  enum { CHAT_COLOR_MODE_TYPE = 0, CHAT_COLOR_MODE_1 = 1, CHAT_COLOR_MODE_2 = 2 };

  IAbstractChat() = default;
  ~IAbstractChat() override = default;

  // empire 0 is none; an empty country flag code is none.
  virtual void AppendChat(int type, const char* text, BYTE colorMode, BYTE empire,
                          const char* countryFlag) = 0;
};
