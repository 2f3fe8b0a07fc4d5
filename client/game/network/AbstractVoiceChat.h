#pragma once

// What the game connection asks of voice chat (the game's voice chat implements it and registers
// itself by being constructed): open it on entering the game phase, close it on leaving, and play a
// voice packet the server relayed. While none is registered, voice packets are only read and checked.
// Game thread only.

#include "Packet.h"
#include "Singleton.h"

class IAbstractVoiceChat : public TAbstractSingleton<IAbstractVoiceChat> {
 public:
  IAbstractVoiceChat() = default;
  ~IAbstractVoiceChat() override = default;

  virtual void Initialize() = 0;
  virtual void Destroy() = 0;
  // The packet's head as received and its packet.dataSize bytes of voice data.
  virtual void OnRecvVoiceChatPacket(const SVoiceChatPacket& packet, const char* data) = 0;
};
