#pragma once

// What the game connection asks of the messenger (the communication subsystem's messenger
// implements it and registers itself by being constructed): the friend list from the messenger
// packets, and the guild's other members with their online state from the guild packets. While none
// is registered, the records are only read and checked. Names are exact and case-sensitive.
// Game thread only.

#include "Singleton.h"

class IAbstractMessenger : public TAbstractSingleton<IAbstractMessenger> {
 public:
  IAbstractMessenger() = default;
  ~IAbstractMessenger() override = default;

  // ---- friends: listed once named, online or not
  virtual void OnFriendLogin(const char* name) = 0;
  virtual void OnFriendLogout(const char* name) = 0;
  virtual void RemoveFriend(const char* name) = 0;

  // ---- the guild's other members
  // A member not listed yet enters offline; a listed one is left as it is.
  virtual void AppendGuildMember(const char* name) = 0;
  virtual void LoginGuildMember(const char* name) = 0;
  virtual void LogoutGuildMember(const char* name) = 0;
  virtual void RemoveGuildMember(const char* name) = 0;
  // The player left the guild.
  virtual void RemoveAllGuildMember() = 0;
};
