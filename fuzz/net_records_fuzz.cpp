// One receive family of the Game phase (NERIM_NET_RECORD_FAMILY, see NetRecordFamilies.h) over
// arbitrary record bodies, with a recording game window in the interpreter (so the script tuples
// are built and handed over), the player, character and messenger doubles, the feature windows'
// models (accessory, crafting, switchbot) and the stores (shop, safebox and mall). Each record is followed by
// a ping: whatever the handler made of the record, the stream must end in step, the ping answered and nothing
// else sent.
#include <Python.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "MainPacketHeaderMap.h"
#include "NetDoubles.h"
#include "NetRecordFamilies.h"
#include "PythonAcce.h"
#include "PythonCubeRenewal.h"
#include "PythonLauncher.h"
#include "PythonSafeBox.h"
#include "PythonShop.h"
#include "PythonSwitchbot.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::net::Bytes;
using nerim::test::net::FedGameStream;
using nerim::test::net::RecordingCharacterManager;
using nerim::test::net::RecordingMessenger;
using nerim::test::net::RecordingPlayer;

// A game window that takes every method with any arguments and walks them (repr reaches every
// nested value).
constexpr const char* kWindow = R"(
class Window(object):
    def __getattr__(self, name):
        if name.startswith('__'):
            raise AttributeError(name)
        def call(*args):
            repr(args)
        return call
window = Window()
)";

constexpr int kRecordsPerInput = 4;

struct World {
  CTimer timer;
  CMainPacketHeaderMap table;
  RecordingPlayer player;
  RecordingCharacterManager characters;
  RecordingMessenger messenger;  // the friend and guild member names the records hand on
  // The feature windows' models the records fill.
  CPythonAcce acce;
  CPythonCubeRenewal cube;
  CPythonSwitchbot switchbot;
  CPythonShop shop;
  CPythonSafeBox safebox;
  CPythonLauncher* host = nullptr;
  FedGameStream* stream = nullptr;

  World() {
    // The handlers' trace lines go to standard error one write each; buffered, they cost little
    // (sanitizer reports write to the descriptor themselves).
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    // Nothing recorded: a log growing every input makes each input look like a leak to check.
    player.record = false;
    characters.recordLookups = false;
    player.mainVID = 100;
    characters.live = {100, 200};
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = new CPythonLauncher;
    if (!host->Create("net-records-fuzz")) std::abort();
    if (!host->RunMemoryTextFile("window.py", std::char_traits<char>::length(kWindow), kWindow)) std::abort();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* window = main ? PyObject_GetAttrString(main, "window") : nullptr;
    if (!window) std::abort();
    stream = new FedGameStream;
    stream->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window);
    Py_DECREF(window);
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = Get();
  FedGameStream& stream = *world.stream;
  const std::vector<uint8_t>& family = nerim::fuzz::net_records::Family(NERIM_NET_RECORD_FAMILY);
  ZibarPlatform_Reset();
  world.messenger.calls.clear();
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();

  // A few records an input keep the runs quick (the equipment view alone makes 449 window calls).
  size_t at = 0;
  for (int records = 0; records < kRecordsPerInput && size - at >= 3; ++records) {
    const uint8_t header = family[data[at] % family.size()];
    const size_t declared = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    const size_t length = std::min({declared, size - at, static_cast<size_t>(60000)});
    const Bytes body(data + at, data + at + length);
    at += length;

    CNetworkPacketHeaderMap::SPacketType type;
    if (!world.table.Get(header, &type)) std::abort();
    Bytes packet = {header};
    if (type.iKind == CNetworkPacketHeaderMap::KIND_FIXED) {
      packet.insert(packet.end(), body.begin(), body.end());
      packet.resize(static_cast<size_t>(type.iPacketSize), 0);
    } else {
      const size_t total = 3 + body.size();
      packet.push_back(static_cast<uint8_t>(total));
      packet.push_back(static_cast<uint8_t>(total >> 8));
      packet.insert(packet.end(), body.begin(), body.end());
    }
    packet.push_back(44);  // the ping

    stream.DropSent();
    if (stream.Feed(packet) != packet.size()) std::abort();
    for (int frame = 0; frame < 4 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
    if (stream.GetRecvBufferSize() != 0) std::abort();
    if (stream.TakeSent() != Bytes{254}) std::abort();
  }
  // The crafting list keeps its bound across the inputs.
  if (world.cube.GetCount() > CPythonCubeRenewal::kMaxRecipes) std::abort();
  return 0;
}
