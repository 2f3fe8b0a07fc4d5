#pragma once

// The game's voice chat, over the voice engine (client/voice) whose facade it derives from. It
// decides when the microphone is captured (off, push-to-talk or always on; in the foreground and not
// disabled), gates each captured 100 ms chunk by its loudness against the noise floor it learns
// (after the last loud chunk three quiet ones still go out), has the engine encode every kept chunk
// as one FLAC stream and queues it as a voice packet (header 207), at most eight, sent once a frame
// when the game connection has room, else dropped. Voice the server relays (header 182) plays per
// speaker at the speaker's and the master volume, local chat fainter with distance.
//
// Game thread only: the engine calls onCaptureSamples and onError from its own calls on this thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AbstractVoiceChat.h"
#include "Packet.h"
#include "Singleton.h"
#include "tavik/VoiceChat.h"

struct ma_context;

class VoiceChat : public tavik::VoiceChat, public CSingleton<VoiceChat>, public IAbstractVoiceChat {
 public:
  // Capture modes (recorderState).
  enum { RECORDER_OFF = 0, RECORDER_PUSH_TO_TALK = 1, RECORDER_ALWAYS_ON = 2 };
  enum { VOICE_CHAT_TYPE_LOCAL = 1, VOICE_CHAT_TYPE_PARTY = 2, VOICE_CHAT_TYPE_GUILD = 3 };
  static constexpr uint32_t kSampleRate = 32000;
  static constexpr uint8_t kChannels = 1;
  static constexpr uint32_t kPlaybackDelayMs = 50;
  static constexpr size_t kMaxPendingPackets = 8;

  // One queued packet: its head and its voice data.
  struct PendingVoicePacket {
    SVoiceChatPacket header;
    std::vector<uint8_t> data;
  };

  VoiceChat();
  ~VoiceChat() override;

  // Opens voice chat once (entering the game phase); a failed engine start leaves it open, retrying.
  void Initialize() override;
  // Closes it (leaving the game phase): capture stops, the queue empties, the engine shuts down and
  // the speakers' volumes are forgotten.
  void Destroy() override;
  // The frame's step: the mode's capture, the engine's supervision and hand-off, the queue sent.
  void Process();

  void SetChatType(uint8_t type) { chatType = type; }
  void SetRecorderState(uint8_t state);
  // Push-to-talk pressed and released.
  void StartTalking();
  void StopTalking();
  void SetDisabled(bool value);
  // The master volume and a speaker's, in percent.
  void SetVolume(float percent) { volume = percent; }
  void SetSpeakerVolume(const std::string& name, float percent) { speakerVolumes[name] = percent; }

  void OnRecvVoiceChatPacket(const SVoiceChatPacket& packet, const char* data) override;
  void onCaptureSamples(const int16_t* samples, uint32_t count) override;
  // Sends every queued packet the connection has room for and drops the others.
  void FlushPendingPackets();
  void onError(uint8_t code) override;

  // ---- for the tests
  bool IsInitialized() const { return initialized; }
  bool IsReady() const { return ready; }
  bool IsTalking() const { return talking; }
  bool IsDisabled() const { return disabled; }
  uint8_t GetChatType() const { return chatType; }
  uint8_t GetRecorderState() const { return recorderState; }
  float GetVolume() const { return volume; }
  float GetNoiseFloor() const { return noiseFloor; }
  int32_t GetVoiceHangover() const { return voiceHangover; }
  size_t GetPendingCount();
  // The speaker's volume in percent, or -1 when none is set.
  float GetSpeakerVolume(const std::string& name) const;

 private:
  // Whether the application's window is in the foreground.
  static bool IsApplicationActive();
  // The engine stops recording and talking ends.
  void StopCapture();

  uint8_t chatType = VOICE_CHAT_TYPE_LOCAL;
  uint8_t recorderState = RECORDER_OFF;
  bool disabled = false;
  bool talking = false;
  bool ready = false;
  bool initialized = false;
  float volume = 100.0f;
  int32_t voiceHangover = 0;
  float noiseFloor = 100.0f;
  std::unordered_map<std::string, float> speakerVolumes;
  std::vector<int16_t> captureBuffer;
  std::mutex pendingMutex;  // guards pendingPackets
  std::deque<PendingVoicePacket> pendingPackets;
  std::unordered_map<uint8_t, std::string> errorTexts;
  // The null back end the devices open on where there is no audio output (a headless run).
  std::unique_ptr<ma_context> nullContext;
};
