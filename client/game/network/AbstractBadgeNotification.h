#pragma once

// What the game connection asks of the unread-whisper badge (the communication subsystem implements
// it and registers itself by being constructed): a whisper arrived from a sender, or everything
// unread is forgotten. While none is registered the connection tells nobody.

#include "Singleton.h"

class IAbstractBadgeNotification : public TAbstractSingleton<IAbstractBadgeNotification> {
 public:
  IAbstractBadgeNotification() = default;
  ~IAbstractBadgeNotification() override = default;

  virtual void ReceiveWhisper(const char* sender) = 0;
  virtual void Reset() = 0;
};
