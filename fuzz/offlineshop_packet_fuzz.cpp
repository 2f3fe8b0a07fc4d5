// The shop add-on's packet 139 over arbitrary sub-headers and bodies, through the Game phase into the
// real client state, with boards that take every method and walk every value (repr), a title module
// "uihaskshop", a small item table (a weapon, so the item hash runs) and the shop entities' double.
// Input: records of {sub-header, u16 body length, body}. Each packet is followed by a ping: whatever
// the packet was, the stream must end in step (the ping answered, nothing else sent) and no script
// error be left pending.
#include <Python.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ItemManager.h"
#include "NetDoubles.h"
#include "PythonLauncher.h"
#include "PythonOskeltShop.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::net::Bytes;

constexpr const char* kScripts = R"(
import imp
import sys

class Board(object):
    def __getattr__(self, name):
        if name.startswith('__'):
            raise AttributeError(name)
        def call(*args):
            repr(args)
        return call
board = Board()

title = imp.new_module('uihaskshop')
exec "def CreateHaskShopTitleBoard(vid, id, text):\n    repr((vid, id, text))\n" in title.__dict__
sys.modules['uihaskshop'] = title
)";

constexpr int kPacketsPerInput = 4;

struct World {
  CTimer timer;
  CItemManager items;
  nerim::test::net::RecordingShopEntities entities;
  CPythonLauncher* host = nullptr;
  CPythonOskeltShop* shop = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;

  World() {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    // The state makes its folder in the working directory: a scratch one.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "offlineshop-packet-fuzz";
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) std::abort();
    CItemData::SItemTable_r156 sword{};
    sword.dwVnum = 11;
    sword.bType = CItemData::ITEM_TYPE_WEAPON;
    items.MakeItemData(11)->SetItemTableData(&sword);
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = new CPythonLauncher;
    if (!host->Create("offlineshop-packet-fuzz")) std::abort();
    if (!host->RunMemoryTextFile("boards.py", std::char_traits<char>::length(kScripts), kScripts))
      std::abort();
    PyObject* board = PyObject_GetAttrString(PyImport_AddModule("__main__"), "board");
    if (!board) std::abort();
    shop = new CPythonOskeltShop;
    // The entities' packets go to the recording double: the world here has no graphics.
    IAbstractShopEntities::ms_singleton = &entities;
    shop->SetBusinessBoard(board);
    shop->SetSearchShopBoard(board);
    Py_DECREF(board);
    stream = new nerim::test::net::FedGameStream;
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

// Feeds bytes and runs the Game phase until nothing waits.
void Run(nerim::test::net::FedGameStream& stream, const Bytes& bytes) {
  if (stream.Feed(bytes) != bytes.size()) std::abort();
  for (int frame = 0; frame < 4 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
  if (stream.GetRecvBufferSize() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = Get();
  auto& stream = *world.stream;
  ZibarPlatform_Reset();
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();
  size_t at = 0;
  for (int packets = 0; packets < kPacketsPerInput && size - at >= 3; ++packets) {
    const uint8_t subheader = data[at] % 32;
    const size_t declared = data[at + 1] | (data[at + 2] << 8);
    at += 3;
    const size_t length = std::min({declared, size - at, static_cast<size_t>(60000)});
    const size_t total = 6 + length;
    Bytes packet = {139,
                    static_cast<uint8_t>(total),
                    static_cast<uint8_t>(total >> 8),
                    static_cast<uint8_t>(total >> 16),
                    static_cast<uint8_t>(total >> 24),
                    subheader};
    packet.insert(packet.end(), data + at, data + at + length);
    at += length;
    packet.push_back(44);  // the ping

    stream.DropSent();
    Run(stream, packet);
    if (stream.TakeSent() != Bytes{254}) std::abort();
    if (PyErr_Occurred()) std::abort();
    world.entities.calls.clear();
  }
  return 0;
}
