#pragma once

// What the local player asks of the guild model of communication and HUD (not built yet): whether
// the player's guild is at war, and a guild's name. Until a guild model exists it is not, so skills only for guild wars
// are refused; the tests bring a double.

#include <windows.h>

#include <string>

#include "Singleton.h"

class IAbstractGuild : public TAbstractSingleton<IAbstractGuild> {
 public:
  IAbstractGuild() = default;
  ~IAbstractGuild() override = default;

  // Any enemy guild slot in use.
  virtual bool IsDoingGuildWar() = 0;
  // The name of a guild by its id; false when the guild is not known.
  virtual bool GetGuildName(DWORD guildID, std::string* name) = 0;
};
