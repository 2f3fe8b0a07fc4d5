// The minimap and the atlas against the same work in plain code, timed in pairs in the same run
// (support/FramePairs.h), on the minimap's world (tests/hud/MiniMapWorld.h) over the Direct3D
// emulation:
// BM_MiniMapFrame: 100 characters of every kind around the player, 20 party observers and 10 quest
//   targets; the minimap's frame (Update at the player, Render) against a plain loop that places the
//   same marks from the same positions and draws them, the nine terrain quads and the overlays with
//   the same image instances, buffers and states. Goal: ratio <= 1.3, no heap allocation a frame
//   after warm-up; budget: the frame within 0.5 ms on the null GL driver.
// BM_AtlasFrame: 60 fixed marks, 10 way points and 5 guild areas; UpdateAtlas and RenderAtlas against
//   the same placed and drawn plainly. Goal: ratio <= 1.3.
// BM_TargetBurst: 40,000 quest-target creations (43 bytes each, 1.7 MB, every id new, half of them
//   following a character) fed to the connection's Game phase in 64 KiB pieces, into the real minimap
//   and background; against a plain loop that frames the same bytes, reads the same fields and keeps
//   the targets in a hash map by id under the minimap's cap. Goal: the burst within 300 ms (the
//   median of the five iterations, "minimap_ms").
// On the null GL driver (the code's own cost); minimap_bench_mesa keeps the Mesa figures beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "InstanceBase.h"
#include "MiniMapWorld.h"
#include "NetDoubles.h"
#include "NetLoadingPackets.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonMiniMap.h"
#include "Screen.h"
#include "StateManager.h"
#include "Terrain.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"

namespace {

using nerim::bench::TimeFramePairs;
using nerim::test::hud::kHomeX;
using nerim::test::hud::kHomeY;
using nerim::test::hud::MiniMapWorld;

// Equals the sum of the counts in kKinds (40 + 20 + 10 + 10 + 5 + 5 + 10) and is only used to size
// marks_, so a change to one goes with a change to the other.
constexpr int kCharacters = 100;
constexpr int kObservers = 20;
constexpr int kTargets = 10;
constexpr float kScreenX = 20, kScreenY = 20;
constexpr uint32_t kBurstTargets = 40000;
// Ids of the burst, apart from the frame's targets.
constexpr uint32_t kBurstFirstID = 1000000;
// Not a multiple of the 43-byte record: 65536 = 1524 * 43 + 4, so the first full piece ends four
// bytes into a record, and the stream has to keep that start until the next piece comes.
constexpr size_t kBurstPiece = 64 * 1024;

// What the plain side keeps of a character: its instance, the list it goes to and its colour.
struct PlainCharacter {
  // Made by the world and not owned here; PlainFrame reads its position anew each frame.
  CInstanceBase* instance;
  int list;  // 0 monster, 1 player, 2 party, 3 NPC, 4 dungeon, 5 boss, 6 warp
  // An index for GetIndexedNameColor, not a packed colour. It is read once in Open, so a later
  // change of the character's colour does not reach the plain side.
  UINT colour;
};

// A mark that passed the distance test: the screen position of its image's top left corner, and a
// name colour index that is turned into a real colour only when drawn.
struct PlainMark {
  float x, y;
  UINT colour;
};

// Takes the list by value, so the caller's vector stays as it was while the copy is moved on. It
// serves plain milliseconds as well as ratios.
double Median(std::vector<double> values) {
  return nerim::bench::MedianRatio(std::move(values));
}

// What the plain side keeps of a quest target.
struct PlainTarget {
  std::string name;
  // 0 when the record's kind is 1, whatever number the record carries.
  uint32_t vid;
};

// The one fixture behind all three benchmarks: the same world, characters and way points serve
// each of them, so what one benchmark leaves behind is seen by the next. BM_TargetBurst therefore
// removes its targets when it ends.
class MiniMapBench {
 public:
  // The benchmarks test the result for null and skip themselves when the fixture could not be
  // opened.
  static MiniMapBench* Get() { return nerim::bench::OpenOnce<MiniMapBench>("minimap_bench"); }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  // The stream goes before the world, because the packets it handles end in the world's minimap
  // and background. The graphics outlive both, since gfx_ is the first member and so is destroyed
  // last.
  ~MiniMapBench() {
    stream_.reset();
    world_.reset();
  }

  // Builds everything the timed code needs, so that no frame or burst pays for setup. The order
  // matters: the device has to exist before the world, and the world before its characters and
  // marks. On false the reason is found through Error().
  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(256, 256, "NerimMiniMapBench")) return false;
    MiniMapWorld::Options options;
    // The device created above is used instead of the world's own fake one, so drawing goes
    // through the real state and draw calls.
    options.fakeDevice = false;
    world_ = std::make_unique<MiniMapWorld>(options);
    CPythonMiniMap& minimap = world_->minimap();
    minimap.Show();
    minimap.ShowAtlas();

    struct Kind {
      BYTE type;
      DWORD race;
      int count;
      bool party;
      int list;
    };
    const Kind kKinds[] = {
        {CActorInstance::TYPE_ENEMY, nerim::test::characters::kMonsterRace, 40, false, 0},
        {CActorInstance::TYPE_PC, 0, 20, false, 1},
        {CActorInstance::TYPE_PC, 0, 10, true, 2},
        {CActorInstance::TYPE_NPC, nerim::test::hud::kKeeperRace, 10, false, 3},
        {CActorInstance::TYPE_NPC, nerim::test::hud::kDungeonRace, 5, false, 4},
        {CActorInstance::TYPE_ENEMY, nerim::test::characters::kBossRace, 5, false, 5},
        {CActorInstance::TYPE_WARP, nerim::test::characters::kWarpSplitRace, 10, false, 6},
    };
    // The fixed seed makes the same build place everything alike on each run, so figures from
    // different runs can be compared.
    std::mt19937 random(7);
    // PlainFrame's reach is 32 / 0.005 = 6400 units for any scale up to 2, while a corner of this
    // square lies about 7071 units from home. Most of the characters fall within reach of a player
    // at home, and a few can fall outside and take the rejecting path.
    std::uniform_real_distribution<float> spread(-5000.0f, 5000.0f);
    DWORD vid = 100;
    for (const Kind& kind : kKinds) {
      for (int i = 0; i < kind.count; ++i) {
        CInstanceBase* instance =
            world_->Add(vid++, kind.type, kind.race, kHomeX + spread(random), kHomeY + spread(random));
        if (!instance) return Fail("a character was not made");
        // Set before the colour index is read on the next line, so plain_ keeps the colour the
        // character has as a party member.
        if (kind.party) instance->SetStateFlags(CInstanceBase::STATE_FLAG_PARTY);
        plain_.push_back({instance, kind.list, instance->GetNameColorIndex()});
      }
    }
    // Adding and then moving gives each observer a start and a destination, which PlainFrame
    // interpolates over one second.
    for (int i = 0; i < kObservers; ++i) {
      minimap.AddObserver(static_cast<DWORD>(i), kHomeX + spread(random), kHomeY + spread(random));
      minimap.MoveObserver(static_cast<DWORD>(i), kHomeX + spread(random), kHomeY + spread(random));
    }
    // Three times the spread reaches 15000 units on an axis, or 75 pixels at scale 1, so targets
    // can fall beyond the 55-pixel limit and exercise the clamping to the edge. Unlike the
    // characters, they are given with the map's base added.
    for (int i = 0; i < kTargets; ++i) {
      minimap.CreateTarget(i, "target");
      minimap.UpdateTarget(i, static_cast<int>(nerim::test::hud::kBaseX + kHomeX + spread(random) * 3),
                           static_cast<int>(nerim::test::hud::kBaseY + kHomeY + spread(random) * 3));
    }
    // The atlas: 30 NPC marks, 15 warps, 15 bosses, 10 way points, 5 guild areas.
    std::uniform_real_distribution<float> anywhere(0.0f, nerim::test::hud::kMapUnits);
    // Empties the mark lists first, so the atlas holds just the numbers registered below.
    minimap.ClearAtlasMarkInfo();
    for (int i = 0; i < 30; ++i)
      minimap.RegisterAtlasMark(1, "npc", int64_t(anywhere(random)), int64_t(anywhere(random)));
    for (int i = 0; i < 15; ++i)
      minimap.RegisterAtlasMark(3, "warp", int64_t(anywhere(random)), int64_t(anywhere(random)));
    for (int i = 0; i < 15; ++i)
      minimap.RegisterAtlasMarkBoss(0, "boss", int64_t(anywhere(random)), int64_t(anywhere(random)),
                                    nerim::test::characters::kBossRace, 1);
    // Ids 1000 to 1009 stay clear of the quest targets 0 to 9 and of the burst's ids from 1000000
    // on.
    for (int i = 0; i < 10; ++i)
      minimap.AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 1000 + i, anywhere(random), anywhere(random),
                          "point", 0);
    for (int i = 0; i < 5; ++i)
      minimap.RegisterGuildArea(i, 41, int64_t(anywhere(random)), int64_t(anywhere(random)), 3000, 3000);
    // PlainFrame adds at most one mark for a character or an observer, so with room for 120 its
    // push_back never has to allocate during the timed frames.
    marks_.reserve(kCharacters + kObservers);

    stream_ = std::make_unique<nerim::test::net::FedGameStream>();
    stream_->SetGamePhase();
    // Odd entries get kind 1 and no character, even ones kind 0 and a character's number: entry 4
    // is id 1000004, "target 4", vid 500004, kind 0. The bytes are built once here, so neither
    // side's time includes making them.
    for (uint32_t i = 0; i < kBurstTargets; ++i) {
      const nerim::test::net::Bytes record = nerim::test::net::packet::TargetCreate(
          kBurstFirstID + i, "target " + std::to_string(i), i % 2 ? 0 : 500000 + i, i % 2 ? 1 : 0);
      burst_.insert(burst_.end(), record.begin(), record.end());
    }
    return true;
  }
  // Keeps only the pointer, so the text must be a string literal or live as long as the fixture.
  // It returns false so that Open can return its result directly.
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  // ---- the minimap's frame, and the same plainly

  void MiniMapFrame() {
    // PlainFrame takes the same step, so the cost of advancing the world weighs equally on both
    // sides of a pair.
    world_->world().Advance(16);
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginInterface();
    // Update places the marks and Render draws them, so the order is fixed.
    world_->Update();
    world_->minimap().Render(kScreenX, kScreenY);
    state.EndScene();
  }

  // Borrows the minimap's scale, matrices, buffers and images without calling its Update, so it
  // draws with what the last MiniMapFrame left in them. The marks are first gathered into marks_
  // and drawn after the terrain, which would otherwise cover them.
  void PlainFrame() {
    world_->world().Advance(16);
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginInterface();
    CPythonMiniMap& minimap = world_->minimap();
    // Pixels per world unit, and the reach in pixels. At scale 1 a distance of 1000 units becomes
    // 5 pixels and the reach is 32; from scale 2 on the reach stays at 64.
    const float scale = minimap.GetScale(), perUnit = 0.005f * scale, radius = std::min(scale * 32, 64.0f);
    D3DXVECTOR3 centre;
    world_->Main()->NEW_GetPixelPosition(&centre);
    CGraphicImageInstance& mark = minimap.GetMarkImage();
    // Moves a mark from the window's corner to the middle of its 128 pixels, less half the mark,
    // so that the mark's centre lies on the point. A mark 4 pixels wide gives 62. The width serves
    // both axes, which takes the image to be square.
    const float markOffset = (128.0f - static_cast<float>(mark.GetWidth())) * 0.5f;

    // Placing: the characters and the observers within the reach.
    marks_.clear();
    for (const PlainCharacter& c : plain_) {
      D3DXVECTOR3 p;
      c.instance->NEW_GetPixelPosition(&p);
      const float dx = (p.x - centre.x) * perUnit, dy = (p.y - centre.y) * perUnit;
      // Comparing squares saves a root for each character. A mark exactly on the radius is left
      // out, as it is for the observers below.
      if (dx * dx + dy * dy >= radius * radius) continue;
      marks_.push_back({kScreenX + dx + markOffset, kScreenY + dy + markOffset, c.colour});
    }
    const DWORD now = ELTimer_GetMSec();
    for (const auto& [id, observer] : minimap.GetObservers()) {
      // The share of the one-second move that is done: 250 ms after the start gives 0.25. The cap
      // keeps an observer at its destination afterwards instead of running past it.
      const float ratio = std::min(static_cast<float>(now - observer.startTime) / 1000.0f, 1.0f);
      const float x = observer.srcX + (observer.dstX - observer.srcX) * ratio;
      const float y = observer.srcY + (observer.dstY - observer.srcY) * ratio;
      const float dx = (x - centre.x) * perUnit, dy = (y - centre.y) * perUnit;
      if (dx * dx + dy * dy < radius * radius)
        marks_.push_back(
            {kScreenX + dx + markOffset, kScreenY + dy + markOffset, CInstanceBase::NAMECOLOR_PARTY});
    }

    // The terrain: the same nine quads, textures and mask.
    CMapOutdoor& map = world_->world().background().GetMapOutdoorRef();
    state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    state.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Stage 0 passes its first argument through unchanged, so the choice of COLORARG1 in the loop
    // alone decides between the terrain's texture and the flat factor colour.
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Stage 1 takes its coordinates from the vertex position in camera space, through the filter
    // matrix, and multiplies the mask into the terrain. The vertices thus need no second set of
    // coordinates, and the mask does not follow the terrain's own texture coordinates.
    state.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    state.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    state.SetTransform(D3DTS_TEXTURE1, &minimap.GetFilterMatrix());
    state.SetTransform(D3DTS_WORLD, &minimap.GetWorldMatrix());
    state.SetTexture(1, minimap.GetFilterImage().GetTexturePointer()->GetD3DTexture());
    // A position of three floats and one pair of texture coordinates make 20 bytes, the stride
    // given to SetStreamSource below.
    state.SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    state.SetStreamSource(0, minimap.GetVertexBuffer().GetD3DVertexBuffer(), 20);
    state.SetIndices(minimap.GetIndexBuffer().GetD3DIndexBuffer(), 0);
    for (int k = 0; k < 9; ++k) {
      CTerrain* terrain = nullptr;
      // Stays null when there is no terrain at this place or it has no minimap texture; the quad
      // is still drawn, in the factor colour.
      IDirect3DTexture9* texture = map.GetTerrainPointer(static_cast<uint8_t>(k), &terrain) && terrain
                                       ? terrain->GetMiniMapTexture()
                                       : nullptr;
      state.SetTextureStageState(0, D3DTSS_COLORARG1, texture ? D3DTA_TEXTURE : D3DTA_TFACTOR);
      state.SetTexture(0, texture);
      // Each quad has four vertices and six indices of its own: quad 8 uses vertices 32 to 35 and
      // indices 48 to 53 for its two triangles.
      state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4 * k, 4, 6 * k, 2);
    }
    // Stage 1 is switched off again, or the mask would also be multiplied into the marks and
    // overlays.
    state.SetTexture(1, nullptr);
    state.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    state.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

    // The marks, tinted, and the overlays.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The marks are placed in screen pixels already, so the terrain's world matrix must not move
    // them a second time.
    state.SetTransform(D3DTS_WORLD, &identity);
    state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    for (const PlainMark& m : marks_) {
      state.SetRenderState(D3DRS_TEXTUREFACTOR,
                           CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(m.colour)));
      mark.SetPosition(m.x, m.y);
      mark.Render();
    }
    // Ends the tinting; otherwise the player's image and the targets would take the colour of the
    // last mark.
    state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    state.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    // Turns the rotation's direction round and adds half a turn; the further 360 keeps the value
    // from going negative for a normal angle. A rotation of 90 gives 450, which wraps to 90, and 0
    // gives 540, which wraps to 180.
    minimap.GetPlayerImage().SetRotation(CPythonMiniMap::WrapDegrees(540.0f - world_->Main()->GetRotation()));
    minimap.GetPlayerImage().Render();
    // The two frames change every 80 ms: at 200 ms the index is 0, at 240 ms it is 1. All the
    // targets show the same frame.
    CGraphicExpandedImageInstance& target = minimap.GetTargetMarkFrame(static_cast<int>((now / 80) % 2));
    for (const auto& point : minimap.GetWayPoints()) {
      if (point.type != CPythonMiniMap::TYPE_TARGET) continue;
      float dx = (point.x - centre.x) * perUnit, dy = (point.y - centre.y) * perUnit;
      const float length = std::sqrt(dx * dx + dy * dy);
      // A far target is pulled back along its direction to 55 pixels and shifted by 2: (60, 80)
      // has length 100 and becomes (35, 46). The division is safe from zero because it happens
      // only at 55 or more.
      if (length >= 55.0f) dx = dx / length * 55.0f + 2, dy = dy / length * 55.0f + 2;
      target.SetPosition(kScreenX + dx + markOffset, kScreenY + dy + markOffset);
      target.Render();
    }
    minimap.GetCameraImage().Render();
    state.EndScene();
  }

  // ---- a burst of quest targets through the connection, and the same plainly

  size_t BurstBytes() const { return burst_.size(); }

  // Moves on by what Feed reports as taken, not by what was offered, and empties the receive
  // buffer as far as it will go before offering more.
  void TargetBurst() {
    size_t fed = 0;
    while (fed < burst_.size()) {
      fed += stream_->Feed(burst_.data() + fed, std::min(kBurstPiece, burst_.size() - fed));
      int before = -1;
      // One call of GamePhase may leave whole packets waiting, so it is repeated until the
      // buffer's size no longer changes. What then remains is the start of a record cut by the end
      // of the piece. Starting from -1 makes sure of at least one call.
      while (stream_->GetRecvBufferSize() != before) {
        before = stream_->GetRecvBufferSize();
        stream_->GamePhase();
        stream_->DropSent();
      }
    }
  }

  // Walks the bytes in place, without a receive buffer. Emptying the map left by the previous
  // burst is part of its timed work, while the minimap's targets are removed by ClearBurst before
  // the clock starts.
  void PlainTargetBurst() {
    plainTargets_.clear();
    // One byte of header, four of id, 33 of name, four of vid and one of kind make 43. The fixed
    // offsets below depend on this layout, so they must change together with the record.
    constexpr size_t kRecord = 43, kName = 33;
    for (size_t at = 0; at + kRecord <= burst_.size(); at += kRecord) {
      const uint8_t* record = burst_.data() + at;
      if (record[0] != 125) continue;
      uint32_t id = 0, vid = 0;
      // Copied rather than read through a cast pointer, because the id starts at offset 1 and the
      // vid at 38, neither of them aligned.
      std::memcpy(&id, record + 1, sizeof id);
      const char* name = reinterpret_cast<const char*>(record + 5);
      std::memcpy(&vid, record + 5 + kName, sizeof vid);
      const uint8_t kind = record[5 + kName + 4];
      // Once the cap is reached, the remaining records are still read but not kept. The first
      // target with an id wins.
      if (plainTargets_.count(id) || plainTargets_.size() >= CPythonMiniMap::kMaxWayPoints) continue;
      // The length is bounded by the field, so a name that fills all 33 bytes without a terminator
      // is not read past its end.
      plainTargets_.emplace(id, PlainTarget{std::string(name, strnlen(name, kName)), kind == 1 ? 0 : vid});
    }
  }

  // The minimap and the background without the burst's targets, for the next burst.
  void ClearBurst() {
    // Goes through all the burst's ids, not just those kept under the cap. It also runs before the
    // first burst, so both deletions must accept ids that are not there. The frame's own targets,
    // with ids 0 to 9, stay.
    CPythonBackground& background = world_->world().background();
    for (uint32_t i = 0; i < kBurstTargets; ++i) {
      world_->minimap().DeleteTarget(static_cast<int>(kBurstFirstID + i));
      background.DeleteTargetEffect(kBurstFirstID + i);
    }
  }

  // ---- the atlas's frame, and the same plainly

  void AtlasFrame() {
    world_->world().Advance(16);
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginInterface();
    // Brings the atlas's marks up to date before they are drawn; PlainAtlasFrame has no such step
    // and reads the lists as they stand.
    world_->minimap().UpdateAtlas();
    world_->minimap().RenderAtlas(kScreenX, kScreenY);
    state.EndScene();
  }

  void PlainAtlasFrame() {
    world_->world().Advance(16);
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginInterface();
    CPythonMiniMap& minimap = world_->minimap();
    // Atlas pixels per world unit, one factor for each axis, since the map and the image need not
    // have the same proportions.
    const float sx = minimap.GetAtlasImageWidth() / minimap.GetMapWidth();
    const float sy = minimap.GetAtlasImageHeight() / minimap.GetMapHeight();
    D3DXMATRIX at;
    // The atlas's place on the screen is put into the world matrix, so the marks, way points and
    // player below are positioned from the atlas's own corner.
    D3DXMatrixTranslation(&at, kScreenX, kScreenY, 0);
    state.SetTransform(D3DTS_WORLD, &at);
    minimap.GetAtlasImage().Render();
    CGraphicImageInstance& mark = minimap.GetMarkImage();
    const float half = mark.GetWidth() * 0.5f;
    state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // The tint is set once for a whole list, as all its marks share a colour; the warps get theirs
    // below.
    state.SetRenderState(D3DRS_TEXTUREFACTOR,
                         CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(1)));
    for (const auto& m : minimap.GetAtlasNPCMarks()) {
      mark.SetPosition(m.x * sx - half, m.y * sy - half);
      mark.Render();
    }
    state.SetRenderState(D3DRS_TEXTUREFACTOR,
                         CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(25)));
    for (const auto& m : minimap.GetAtlasWarpMarks()) {
      mark.SetPosition(m.x * sx - half, m.y * sy - half);
      mark.Render();
    }
    state.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    for (const auto& m : minimap.GetAtlasBossMarks()) {
      // These positions are already in atlas pixels, so they are not scaled here as the NPC and
      // warp marks are.
      minimap.GetBossMarkImage().SetPosition(m.atlasX, m.atlasY);
      minimap.GetBossMarkImage().Render();
    }
    // Fifteen frames of 67 ms make a cycle of about a second: at 1000 ms the index is 14, at 1005
    // ms it is back at 0.
    const DWORD frame = ELTimer_GetMSec() / 67;
    // There is no test of the type here, unlike in PlainFrame, so the quest targets in this list
    // are drawn as well as the way points.
    for (const auto& point : minimap.GetWayPoints()) {
      CGraphicExpandedImageInstance& image = minimap.GetWayPointFrame(static_cast<int>(frame % 15));
      image.SetPosition(point.x * sx - 5, point.y * sy - 5);
      image.Render();
    }
    state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    D3DXVECTOR3 p;
    world_->Main()->NEW_GetPixelPosition(&p);
    minimap.GetAtlasPlayerImage().SetPosition(p.x * sx - 4, p.y * sy - 4);
    minimap.GetAtlasPlayerImage().Render();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // From here on positions count from the screen's corner, which is why the guild areas add
    // kScreenX and kScreenY themselves.
    state.SetTransform(D3DTS_WORLD, &identity);
    for (const auto& area : minimap.GetGuildAreas()) {
      // The image marks the middle of the area: an area at 1000 with a width of 3000 is shown at
      // 2500, scaled to the atlas.
      minimap.GetGuildAreaImage().SetPosition((area.x + area.width * 0.5f) * sx + kScreenX - 6,
                                              (area.y + area.height * 0.5f) * sy + kScreenY - 6);
      minimap.GetGuildAreaImage().Render();
    }
    state.EndScene();
  }

 private:
  // What the interface's drawing sets before a window draws.
  static void BeginInterface() {
    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The identity view also matters for the minimap's mask, whose coordinates are taken from
    // camera space.
    state.SetTransform(D3DTS_VIEW, &identity);
    state.SetTransform(D3DTS_WORLD, &identity);
    // The same 256 by 256 as the device made in Open, so one unit is one pixel.
    CGraphicBase::SetOrtho2D(256.0f, 256.0f, 400.0f);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CScreen::SetBlendOperation();
  }

  // Declared first so that the device is destroyed after everything that uses it.
  nerim::bench::BenchGraphics gfx_;
  std::unique_ptr<MiniMapWorld> world_;
  std::vector<PlainCharacter> plain_;
  // Cleared and refilled each frame; clearing keeps the capacity reserved in Open.
  std::vector<PlainMark> marks_;
  std::unique_ptr<nerim::test::net::FedGameStream> stream_;
  // Whole records back to back, unchanged after Open and read by both sides of the burst.
  std::vector<uint8_t> burst_;
  std::unordered_map<uint32_t, PlainTarget> plainTargets_;
  const char* error_ = nullptr;
};

void BM_MiniMapFrame(benchmark::State& state) {
  MiniMapBench* bench = MiniMapBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or minimap");
    return;
  }
  // Lets buffers and caches on both sides reach their full size before counting starts, so
  // allocations on first use do not show up in the figures per frame.
  for (int i = 0; i < 120; ++i) bench->MiniMapFrame(), bench->PlainFrame();
  uint64_t miniMapAllocations = 0, plainAllocations = 0;
  // Both sides run under the allocation counter, so its own cost falls on each of them alike.
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&miniMapAllocations, [&] { bench->MiniMapFrame(); }); },
      [&] { nerim::bench::CountAllocationsOf(&plainAllocations, [&] { bench->PlainFrame(); }); });
  // Read after the timing has run. Dividing by it gives a figure per frame because each iteration
  // stands for one pair.
  const double frames = static_cast<double>(state.iterations());
  nerim::bench::ReportFramePairs(state, times, "minimap_ms", "plain_ms");
  state.counters["minimap_allocs_per_frame"] = static_cast<double>(miniMapAllocations) / frames;
  state.counters["plain_allocs_per_frame"] = static_cast<double>(plainAllocations) / frames;
  state.SetLabel(nerim::bench::kDriverLabel);
}
// A fixed count keeps the library from choosing its own, so each run measures the same number of
// frames.
BENCHMARK(BM_MiniMapFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_AtlasFrame(benchmark::State& state) {
  MiniMapBench* bench = MiniMapBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or minimap");
    return;
  }
  // The fixture is shared, but the atlas's code has its own first-use costs, so it is warmed up
  // separately.
  for (int i = 0; i < 120; ++i) bench->AtlasFrame(), bench->PlainAtlasFrame();
  uint64_t atlasAllocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&atlasAllocations, [&] { bench->AtlasFrame(); }); },
      [&] { bench->PlainAtlasFrame(); });
  nerim::bench::ReportFramePairs(state, times, "atlas_ms", "plain_ms");
  state.counters["atlas_allocs_per_frame"] = static_cast<double>(atlasAllocations) / state.iterations();
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_AtlasFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_TargetBurst(benchmark::State& state) {
  MiniMapBench* bench = MiniMapBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or minimap");
    return;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> minimapMs, plainMs, ratios;
  for (auto _ : state) {
    // Without this the ids would no longer be new from the second burst on. It lies outside the
    // clock readings but inside the loop, so the library's own time for an iteration includes it;
    // the counters below are the figures to read.
    bench->ClearBurst();
    const auto t0 = Clock::now();
    bench->TargetBurst();
    const auto t1 = Clock::now();
    bench->PlainTargetBurst();
    const auto t2 = Clock::now();
    minimapMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    plainMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    // A plain time of zero would give an infinite ratio, so such a pair is left out; ratios can
    // therefore be shorter than the two lists of times.
    if (plainMs.back() > 0) ratios.push_back(minimapMs.back() / plainMs.back());
  }
  // Leaves the shared fixture without the burst's targets, which would otherwise take up the
  // minimap's way points for whatever runs next.
  bench->ClearBurst();
  state.counters["minimap_ms"] = Median(minimapMs);
  state.counters["plain_ms"] = Median(plainMs);
  state.counters["ratio"] = Median(ratios);
  state.counters["burst_bytes"] = static_cast<double>(bench->BurstBytes());
  state.SetLabel(nerim::bench::kDriverLabel);
}
// Each iteration is a complete burst of 40,000 records, so a few are enough for a median.
BENCHMARK(BM_TargetBurst)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
