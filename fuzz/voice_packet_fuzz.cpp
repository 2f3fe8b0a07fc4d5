// Relayed voice packets (182) of any content through the Game phase's handler into the real voice
// chat on the fake audio back end (NetRecordInput.h), with the playback mixed after each input. The
// setup byte: bit 0 the speaker is in sight, bit 1 the window is in the background, bit 2 voice chat
// is disabled. The stream stays in step, and nothing queued outlives the engine's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FakeAudioBackend.h"
#include "NetDoubles.h"
#include "NetRecordInput.h"
#include "Timer.h"
#include "VoiceChat.h"
#include "ZibarPlatformIOS.h"
#include "tavik/VoiceChatImpl.h"

namespace {

const nerim::fuzz::RecordHeader kHeaders[] = {{182, 0}};

struct World {
  CTimer timer;
  nerim::test::audio::FakeAudioBackend backend;
  nerim::test::net::ForegroundApplication application;
  nerim::test::net::RecordingCharacterManager characters;
  nerim::test::net::FedGameStream* stream = nullptr;
  VoiceChat* voice = nullptr;

  World() {
    characters.recordLookups = false;
    tavik::SetDeviceContext(backend.context());
    stream = new nerim::test::net::FedGameStream;
    voice = new VoiceChat;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  if (size < 1) return 0;
  ZibarPlatform_Reset();
  world->stream->Disconnect();
  world->stream->SetGamePhase();  // opens voice chat, once
  world->stream->DropSent();
  world->characters.live.clear();
  if (data[0] & 1) world->characters.live = {1, 2, 3};
  world->application.active = (data[0] & 2) == 0;
  world->voice->SetDisabled((data[0] & 4) != 0);
  nerim::fuzz::RunRecords(*world->stream, kHeaders, 1, data + 1, size - 1);
  std::vector<int16_t> played;
  world->backend.Pull(640, &played);
  if (world->voice->impl().getPlayback().speakerCount() > tavik::Playback::kMaxSpeakers) std::abort();
  return 0;
}
