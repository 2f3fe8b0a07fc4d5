// Chat and whisper packets of any content and size through the Game phase (NetRecordInput.h): texts
// longer than their buffers, sizes below the heads, locale tokens and line markers, server commands
// of the command type, speakers present or not, the code page 1256 blank. The stream stays in step.
#include <cstddef>
#include <cstdint>

#include "NetDoubles.h"
#include "NetRecordInput.h"
#include "PythonLocale.h"
#include "Timer.h"
#include "Util.h"
#include "ZibarPlatformIOS.h"

namespace {

const nerim::fuzz::RecordHeader kHeaders[] = {{4, 0}, {34, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static CPythonLocale* locale = new CPythonLocale;
  static nerim::test::net::FedGameStream* stream = new nerim::test::net::FedGameStream;
  static nerim::test::net::RecordingPlayer* player = [] {
    auto* p = new nerim::test::net::RecordingPlayer;
    p->record = false;
    return p;
  }();
  static nerim::test::net::RecordingCharacterManager* characters =
      new nerim::test::net::RecordingCharacterManager;
  static nerim::test::net::RecordingChat* chat = new nerim::test::net::RecordingChat;
  static UINT codePage = GetDefaultCodePage();
  (void)timer;
  (void)locale;
  (void)player;
  if (size < 1) return 0;
  ZibarPlatform_Reset();
  stream->Disconnect();
  stream->SetGamePhase();
  stream->DropSent();
  chat->lines.clear();
  characters->lookups.clear();
  characters->calls.clear();
  // The setup byte: speakers 1 to 3 present, and code page 1256.
  characters->live.clear();
  if (data[0] & 1) characters->live = {1, 2, 3};
  const UINT wanted = (data[0] & 2) ? 1256 : 0;
  if (wanted != codePage) {
    SetDefaultCodePage(wanted);
    codePage = wanted;
  }
  nerim::fuzz::RunRecords(*stream, kHeaders, 2, data + 1, size - 1);
  return 0;
}
