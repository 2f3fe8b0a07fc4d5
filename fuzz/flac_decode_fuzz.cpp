// Arbitrary bytes into the voice engine's decode, as a relayed voice packet's data reaches it: the
// engine runs at 32000 Hz mono on the fake audio back end. A stream is decoded whole or refused; the
// engine stays usable (a good stream decodes after every input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FakeAudioBackend.h"
#include "tavik/VoiceChat.h"

namespace {

class Engine : public tavik::VoiceChat {
 public:
  void onCaptureSamples(const int16_t*, uint32_t) override {}
  void onError(uint8_t) override {}
};

struct World {
  nerim::test::audio::FakeAudioBackend backend;
  Engine engine;
  std::vector<uint8_t> good;
  std::vector<int16_t> chunk;

  World() {
    tavik::SetDeviceContext(backend.context());
    if (!engine.init(32000, 1)) std::abort();
    chunk.resize(3200);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<int16_t>((i * 37) % 2001 - 1000);
    good = engine.encode(chunk);
    if (good.empty()) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  const std::vector<int16_t>& samples =
      world->engine.decode(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  if (samples.size() > 32000) std::abort();
  const std::vector<int16_t>& again = world->engine.decode(reinterpret_cast<const char*>(world->good.data()),
                                                           static_cast<uint32_t>(world->good.size()));
  if (again != world->chunk) std::abort();
  return 0;
}
