// The minimap's records with arbitrary contents through the Game phase into the real minimap over
// the minimap's world (tests/hud/MiniMapWorld.h, on the recording Direct3D fake): party observers
// (96 to 98), target updates, deletes and creations (123 to 125), the land list (130) and the NPC and
// boss lists (115, 116), each followed by a ping that a handler reading past its packet would eat.
// Every input ends with the minimap's frame and drawing, the atlas' frame and drawing and both
// questions at points of the input's own; each input starts with a new minimap. The input is a list
// of records: a byte that picks the header, a byte n, and n bytes that follow the header (the length
// field included for the length-prefixed records); its last eight bytes are also the points asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "MiniMapWorld.h"
#include "NetDoubles.h"
#include "NetPacketWalk.h"
#include "PythonMiniMap.h"
#include "StateManager.h"
#include "ZibarPlatformIOS.h"

namespace {

constexpr uint8_t kMiniMapHeaders[] = {96, 97, 98, 123, 124, 125, 130, 115, 116};
// The fixed records' sizes after the header, in the order of kMiniMapHeaders (0: length-prefixed).
constexpr size_t kMiniMapFixedBody[] = {8, 8, 8, 12, 4, 42, 0, 0, 0};

struct MiniMapPacketWorld {
  nerim::test::hud::MiniMapWorld world;
  nerim::test::net::FedGameStream stream;
};

float PointOf(const uint8_t* data, size_t size, size_t at) {
  int16_t value = 0;
  if (size >= 8) std::memcpy(&value, data + size - 8 + at, sizeof value);
  return static_cast<float>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static MiniMapPacketWorld* fixture = nullptr;
  static const bool made = [] {
    fixture = new MiniMapPacketWorld;
    // Gone before the pools and managers of static storage go at exit.
    std::atexit([] { delete fixture; });
    return true;
  }();
  (void)made;
  ZibarPlatform_Reset();
  fixture->world.RemakeMiniMap();
  CPythonMiniMap& minimap = fixture->world.minimap();
  auto& stream = fixture->stream;
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();

  std::vector<uint8_t> records;
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t pick = data[at] % sizeof(kMiniMapHeaders);
    const size_t n = data[at + 1];
    at += 2;
    const size_t take = std::min(n, size - at);
    records.push_back(kMiniMapHeaders[pick]);
    if (kMiniMapFixedBody[pick] != 0) {
      // A fixed record is always whole: what the input lacks is zeros.
      std::vector<uint8_t> body(kMiniMapFixedBody[pick], 0);
      for (size_t i = 0; i < take && i < body.size(); ++i) body[i] = data[at + i];
      records.insert(records.end(), body.begin(), body.end());
    } else {
      records.insert(records.end(), data + at, data + at + take);
    }
    at += take;
    records.push_back(44);  // the ping after it
  }
  const size_t fed = stream.Feed(records.data(), records.size());
  nerim::fuzz::Drain(stream, [&] {
    if (stream.GetPhase() != "Game") stream.SetGamePhase();
    stream.GamePhase();
  });
  nerim::fuzz::PacketWalk walk;
  walk.Extend(records.data(), fed, stream.GetRecvBufferCapacity());
  nerim::fuzz::ExpectInStep(walk, stream, fed);

  // The frame and the drawing of both, and the questions.
  fixture->world.world().Advance(17);
  fixture->world.Update();
  minimap.Show();
  minimap.ShowAtlas();
  minimap.UpdateAtlas();
  CStateManager::Instance().BeginScene();
  minimap.Render(PointOf(data, size, 0), PointOf(data, size, 2));
  minimap.RenderAtlas(PointOf(data, size, 4), PointOf(data, size, 6));
  CStateManager::Instance().EndScene();
  std::string name;
  float x = 0, y = 0;
  DWORD colour = 0, guild = 0, value = 0;
  bool boss = false;
  minimap.GetPickedInstanceInfo(PointOf(data, size, 0) + 64, PointOf(data, size, 2) + 64, name, &x, &y,
                                &colour);
  minimap.GetAtlasInfo(PointOf(data, size, 4) + 100, PointOf(data, size, 6) + 100, name, &x, &y, &colour,
                       &guild, &value, &boss);
  // Negative points wrap to positions near the top of the unsigned range.
  minimap.GetGuildAreaID(static_cast<DWORD>(static_cast<int32_t>(PointOf(data, size, 0))) * 100u,
                         static_cast<DWORD>(static_cast<int32_t>(PointOf(data, size, 2))) * 100u);
  if (fixture->world.world().fake()) fixture->world.world().fake()->ClearCalls();
  return 0;
}
