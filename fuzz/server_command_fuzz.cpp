// Any line as a server command: the tokeniser and the built-in commands read only the tokens there
// are, whatever their number, quotes and numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static nerim::test::net::FedGameStream* stream = new nerim::test::net::FedGameStream;
  static nerim::test::net::RecordingPlayer* player = [] {
    auto* p = new nerim::test::net::RecordingPlayer;
    p->record = false;
    return p;
  }();
  static nerim::test::net::RecordingCharacterManager* characters = [] {
    auto* c = new nerim::test::net::RecordingCharacterManager;
    c->live = {1, 5};
    return c;
  }();
  (void)timer;
  (void)player;
  ZibarPlatform_Reset();
  characters->lookups.clear();
  characters->calls.clear();
  // An exact-size heap copy: a read past its NUL is seen by the address checker.
  char* line = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(line, data, size);
  line[size] = '\0';
  std::vector<std::string> tokens;
  if (SplitToken(line, &tokens, " ") && tokens.empty()) std::abort();
  stream->ServerCommand(line);
  std::free(line);
  return 0;
}
