// The ground items' records of the Game phase (ground add 26, delete 27, ownership 31, loot notice 240)
// with fuzzed bodies into the connection, the real CPythonItem over the characters fixture behind it
// (its item table and models): each record is followed by a ping, a frame of the items (the fall, the
// pick, the draw) and both searches. The frames' views take turns: one that holds every place, the
// camera over the last drop, the camera far from everything; every fourth frame an item goes between
// the update and the draw (as the item module's DeleteItem may take it). The stream stays in step, ids
// and vnums stay those of the table or none, every id a search answers lies on the ground (and, for
// the nearest, is not filtered), and the items shown after an update are exactly those in sight.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CameraManager.h"
#include "FakeD3D9.h"
#include "GraphicBase.h"
#include "MainPacketHeaderMap.h"
#include "NetDoubles.h"
#include "PythonItem.h"
#include "Screen.h"
#include "ZibarPlatformIOS.h"
#include "characters/CharacterWorld.h"

namespace {

using nerim::test::net::Bytes;
namespace fixture = nerim::test::characters;

// The records: header and size (header included).
struct GroundRecord {
  uint8_t header;
  size_t size;
};
constexpr GroundRecord kRecords[] = {{26, 21}, {27, 5}, {31, 30}, {240, 6}};
// Ids are folded onto a few so that adds, deletes and owners meet; vnums onto the table's and one
// that it lacks.
constexpr uint32_t kIds = 16;
constexpr uint32_t kVnums[] = {fixture::kSword, fixture::kBow, fixture::kArmorA, fixture::kPotion, 4242};
constexpr int kRecordsPerInput = 24;

struct GroundItemsFuzzWorld {
  fixture::CharacterWorld* world = nullptr;
  CMainPacketHeaderMap table;
  CPythonItem* items = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;

  GroundItemsFuzzWorld() {
    world = new fixture::CharacterWorld();
    world->player().record = false;
    world->manager().recordLookups = false;
    world->tails().record = false;
    items = new CPythonItem();
    items->Create();
    stream = new nerim::test::net::FedGameStream;
  }
};

GroundItemsFuzzWorld*& World() {
  static GroundItemsFuzzWorld* world = nullptr;
  return world;
}

GroundItemsFuzzWorld& Get() {
  if (!World()) {
    World() = new GroundItemsFuzzWorld;
    // The world's caches go at exit, after the connection and the items that use it.
    std::atexit([] {
      delete World()->stream;
      delete World()->items;
      delete World()->world;
    });
  }
  return *World();
}

void Put32(uint8_t* at, uint32_t value) {
  std::memcpy(at, &value, sizeof value);
}

uint32_t Get32(const uint8_t* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The frame's view: 0 holds every place, 1 is the camera over the position (the server's), 2 the
// camera far from any place the records name.
void LookAt(int view, const D3DXVECTOR3& position) {
  if (view == 0) {
    CScreen::ms_frustum = Frustum();
    return;
  }
  const D3DXVECTOR3 target = view == 1 ? D3DXVECTOR3(position.x, -position.y, 0.0f) : D3DXVECTOR3(0.0f, -1e12f, 0.0f);
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(target.x, target.y - 1800.0f, target.z + 1800.0f), target, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  CGraphicBase::SetPerspective(30.0f, 800.0f / 600.0f, 100.0f, 25600.0f);
  CGraphicBase::UpdateViewMatrix();
  CScreen::BuildViewFrustum();
}

void CheckSearches(CPythonItem& items, const D3DXVECTOR3& position) {
  const CPythonItem::TGroundItemMap& ground = items.GetGroundItems();
  if (ground.size() > kIds) std::abort();
  if (items.GetLootFilteredCount() > CPythonItem::kLootFilterMax) std::abort();
  for (DWORD distance : {300u, 500u, 1000u, 0xFFFFFFFFu}) {
    DWORD id = 0xFFFFFFFF;
    if (items.GetCloseItem(position, &id, distance) && (ground.count(id) == 0 || items.IsLootFiltered(id)))
      std::abort();
  }
  std::vector<DWORD> ids;
  if (!items.GetCloseItemVector("owner", position, &ids)) std::abort();
  for (DWORD id : ids)
    if (ground.count(id) == 0) std::abort();
  for (const auto& [id, item] : ground) {
    bool known = false;
    for (uint32_t vnum : kVnums) known |= vnum == item->dwVirtualNumber && vnum != 4242;
    if (!known) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GroundItemsFuzzWorld& world = Get();
  nerim::test::net::FedGameStream& stream = *world.stream;
  CPythonItem& items = *world.items;
  ZibarPlatform_Reset();
  stream.Disconnect();
  if (stream.GetPhase() != "Game") stream.SetGamePhase();
  items.DeleteAllItems();

  size_t at = 0;
  D3DXVECTOR3 position(0.0f, 0.0f, 0.0f);
  POINT cursor{0, 0};  // from the drop's own integers: its float may round past the int range
  for (int n = 0; n < kRecordsPerInput && at < size; ++n) {
    const GroundRecord& kind = kRecords[data[at++] % (sizeof kRecords / sizeof kRecords[0])];
    Bytes packet(kind.size, 0);
    packet[0] = kind.header;
    const size_t length = std::min(kind.size - 1, size - at);
    std::memcpy(packet.data() + 1, data + at, length);
    at += length;
    switch (kind.header) {
      case 26:  // x, y, z, id, vnum
        Put32(&packet[13], Get32(&packet[13]) % kIds);
        Put32(&packet[17], kVnums[Get32(&packet[17]) % (sizeof kVnums / sizeof kVnums[0])]);
        position = D3DXVECTOR3(float(int32_t(Get32(&packet[1]))), float(int32_t(Get32(&packet[5]))), 0.0f);
        cursor = POINT{LONG(Get32(&packet[1]) & 0x3FF), LONG(Get32(&packet[5]) & 0x3FF)};
        break;
      case 240:  // type, id
        Put32(&packet[2], Get32(&packet[2]) % kIds);
        break;
      default:  // id first
        Put32(&packet[1], Get32(&packet[1]) % kIds);
        break;
    }
    packet.push_back(44);  // the ping
    stream.DropSent();
    if (stream.Feed(packet) != packet.size()) std::abort();
    for (int frame = 0; frame < 4 && stream.GetRecvBufferSize() > 0; ++frame) stream.GamePhase();
    if (stream.GetRecvBufferSize() != 0) std::abort();
    if (stream.TakeSent() != Bytes{254}) std::abort();

    world.world->Advance(world.world->NextStep());
    LookAt(n % 3, position);
    items.Update(cursor);
    size_t shown = 0;
    for (const auto& [id, item] : items.GetGroundItems()) shown += item->kThingInstance.isShow();
    if (shown != items.GetInSightCount()) std::abort();
    if (n % 4 == 3) items.DeleteItem(DWORD(n) % kIds);
    items.Render();
    // The fake device's log would grow with every draw of the run.
    if (nerim::test::d3d9fake::Fake* fake = world.world->fake()) fake->ClearCalls();
    CheckSearches(items, position);
    CheckSearches(items, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  }
  items.DeleteAllItems();
  return 0;
}
