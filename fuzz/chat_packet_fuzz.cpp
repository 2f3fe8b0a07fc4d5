// Chat and whisper packets of any content and size through the Game phase (NetRecordInput.h): texts
// longer than their buffers, sizes below the heads, locale tokens and line markers, server commands
// of the command type, speakers present or not, players, NPCs and enemies, the code page 1256 blank,
// and the insult filter over a list of the connection's own file. The stream stays in step.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "NetDoubles.h"
#include "NetRecordInput.h"
#include "PythonLocale.h"
#include "Timer.h"
#include "Util.h"
#include "VornPackManager.h"
#include "ZibarPlatformIOS.h"

namespace {

const nerim::fuzz::RecordHeader kHeaders[] = {{4, 0}, {34, 0}};

// The word list: ASCII words, one with a blank, an EUC-KR word, an empty line.
constexpr char kInsultList[] = "bad\r\nhero\r\n\r\none \r\n\xBF\xE5\xBC\xB3\r\n";

// Loads the list through the pack manager from a file of its own.
void LoadInsultList(nerim::test::net::FedGameStream& stream) {
  static CVornPackManager* packs = new CVornPackManager;
  (void)packs;
  const std::string path = (std::filesystem::temp_directory_path() / "nerim-chat-packet-insult.txt").string();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(kInsultList, 1, sizeof kInsultList - 1, file);
    std::fclose(file);
  }
  stream.LoadInsultList(path.c_str());
}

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
  static const bool listed = [] {
    LoadInsultList(*stream);
    return true;
  }();
  (void)listed;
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
  // The setup byte: speakers 1 to 3 present, code page 1256, the filter, 1 and 2 players, 2 an NPC
  // and 3 an enemy.
  characters->live.clear();
  characters->players.clear();
  characters->npcs.clear();
  characters->enemies.clear();
  if (data[0] & 1) characters->live = {1, 2, 3};
  stream->EnableChatInsultFilter((data[0] & 4) != 0);
  if (data[0] & 8) characters->players = {1, 2};
  if (data[0] & 16) characters->npcs = {2};
  if (data[0] & 32) characters->enemies = {3};
  const UINT wanted = (data[0] & 2) ? 1256 : 0;
  if (wanted != codePage) {
    SetDefaultCodePage(wanted);
    codePage = wanted;
  }
  nerim::fuzz::RunRecords(*stream, kHeaders, 2, data + 1, size - 1);
  return 0;
}
