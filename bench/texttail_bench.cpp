// The name tags' frame against the same work in plain code, timed in pairs in the same run
// (support/FramePairs.h), on the minimap's world (tests/hud/MiniMapWorld.h) over the Direct3D
// emulation:
// BM_TextTailFrame: 100 players around the main character, each with a guild (mark and name), a
//   title, a level and a country flag, 20 of them speaking (chat bubbles), and 50 item names (half
//   with an owner line) on the same spots; the five passes (UpdateAllTextTail, ShowAllTextTail,
//   UpdateShowingTextTail, ArrangeTextTail, Render) against a plain loop over the same text, mark and
//   image instances doing the same projection, layout, item overlap walk, merge test and draws.
//   Goal: ratio <= 1.3, no heap allocation a frame after warm-up; budget: the frame within 2 ms on
//   the null GL driver.
// BM_ItemNamesGrowth: the same frame with 2,000 item names against it with 500 (the names at the
//   players' feet, item i at player i % 100: 5 names on a spot, then 20, as a drop makes them), timed
//   in pairs; the ratio is the frame's growth. Goal: ratio <= 5 (four times the names). The old
//   layout's growth (the plain frame's walk, each name compared with every other after each move)
//   beside it as plain_growth, and both layouts placing every name alike.
// BM_ItemNamesFrame/N: the frame with N item names (50, 500, 2,000, 5,000) on the same spots, and the
//   share of ArrangeTextTail in it, for the figures.
// On the null GL driver (the code's own cost); texttail_bench_mesa keeps the Mesa figures beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "DefaultFont.h"
#include "GraphicBase.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicTextInstance.h"
#include "GuildMarkManager.h"
#include "InstanceBase.h"
#include "MiniMapWorld.h"
#include "PythonCharacterManager.h"
#include "PythonGraphic.h"
#include "PythonGuild.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "Screen.h"
#include "StateManager.h"
#include "Util.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/GuildMarkWriters.h"
#include "writers/HudArtwork.h"
#include "writers/ImageWriters.h"

namespace {

using nerim::bench::TimeFramePairs;
using nerim::test::hud::kHomeX;
using nerim::test::hud::kHomeY;
using nerim::test::hud::MiniMapWorld;
using STextTail = CPythonTextTail::STextTail;

constexpr int kWidth = 800, kHeight = 600;
constexpr int kPlayers = 100;
constexpr int kSpeakers = 20;
constexpr int kItems = 50;
// The item names of the growth benchmarks, 5 to 50 on each player's spot.
constexpr int kMostItems = 5000;
constexpr DWORD kFirstVid = 100;
constexpr DWORD kGuild = 5;
constexpr int kMarkCell = 37;

// What the plain side keeps of a tag, a bubble or an item name: the same drawables, the object it
// follows and where it lands this frame.
struct PlainTail {
  const STextTail* tail;  // read for its drawables, colour, height and box only
  CInstanceBase* character = nullptr;
  int bubble = -1;  // tags: the speaker's bubble in bubbles_
  float x = 0, y = 0, z = 0, distance = 0;
  bool monster = false, mergedAway = false;
};

class TextTailBench {
 public:
  static TextTailBench* Get() { return nerim::bench::OpenOnce<TextTailBench>("texttail_bench"); }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  ~TextTailBench() {
    // The tags hold fonts, marks and pictures: they go before the characters and the resources.
    if (tails_) tails_->Destroy();
    tails_.reset();
    if (world_) world_->manager().DeleteAllInstances();
    DefaultFont_Cleanup();
    guilds_.reset();
    marks_.reset();
    graphic_.reset();
    world_.reset();
    ZibarGdi_SetFontDirectory(nullptr);
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(kWidth, kHeight, "NerimTextTailBench")) return false;
    MiniMapWorld::Options options;
    options.fakeDevice = false;
    world_ = std::make_unique<MiniMapWorld>(options);
    graphic_ = std::make_unique<CPythonGraphic>();
    if (!world_->Main()) return Fail("no main character");

    // DejaVu Sans as the default font, the flags and the guild's mark.
    const nerim::test::TempDir& dir = world_->world().dir();
    std::filesystem::create_directories(dir.file("fonts"));
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.file("fonts/dejavusans.ttf"),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return Fail("DejaVu Sans is missing (fonts-dejavu-core)");
    ZibarGdi_SetFontDirectory(dir.file("fonts").c_str());
    SetDefaultCodePage(1252);
    DefaultFont_Startup();
    DefaultFont_SetName("dejavusans:12");
    for (const nerim::test::ArtFile& file : nerim::test::CountryFlagArt())
      world_->Write(file.first, file.second);
    marks_ = std::make_unique<CGuildMarkManager>();
    guilds_ = std::make_unique<CPythonGuild>();
    marks_->SetMarkPathPrefix("benchtags");
    std::string markFile;
    if (!marks_->GetMarkImageFilename(1, markFile)) return Fail("no mark image name");
    const std::vector<uint8_t> tga = nerim::test::WriteTga(nerim::test::marks::MarkAtlas({kMarkCell}));
    dir.write(markFile, std::string(tga.begin(), tga.end()));
    if (!marks_->AddMarkIDByGuildID(kGuild, 1 * 1280 + kMarkCell))
      return Fail("the guild's mark was refused");
    guilds_->RegisterGuildName(kGuild, "Kurtlar");

    // The main character came with the world, before the tags: only the players carry one.
    tails_ = std::make_unique<CPythonTextTail>();
    tails_->Initialize();
    world_->world().system().SetShowCountryFlag(true);
    CPythonTextTail::EnablePKTitle(1);

    // The players on the screen around the main character, within the tags' reach.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-700.0f, 700.0f), along(-400.0f, 600.0f);
    const char* const kCountries[] = {"tr", "br", "de", "en", "pt", "ro", "es", "it"};
    for (int i = 0; i < kPlayers; ++i) {
      const DWORD vid = kFirstVid + static_cast<DWORD>(i);
      const float x = kHomeX + across(random), y = kHomeY + along(random);
      CInstanceBase::SCreateData data =
          nerim::test::characters::CharacterWorld::Player(vid, static_cast<LONG>(x), static_cast<LONG>(y));
      data.m_dwEmpireID = 1;
      data.m_dwGuildID = kGuild;
      data.m_sAlignment = 1000;
      data.m_dwLevel = 10 + static_cast<DWORD>(i);
      data.m_stCountryFlag = kCountries[i % 8];
      data.m_stName = "Player" + std::to_string(i);
      CInstanceBase* player = world_->manager().CreateInstance(data);
      if (!player) return Fail("a player was not made");
      MiniMapWorld::Place(player, x, y);
      // The parts as the character layer attaches them (again where it did already: nothing changes).
      tails_->AttachTitle(vid, "Hero", D3DXCOLOR(0.2f, 0.4f, 0.6f, 1.0f));
      tails_->AttachLevel(vid, ("Lv " + std::to_string(data.m_dwLevel)).c_str(), D3DXCOLOR(1, 1, 1, 1));
      tails_->AttachFlag(vid, data.m_stCountryFlag.c_str());
    }
    world_->Frame(17);
    for (int i = 0; i < kSpeakers; ++i)
      tails_->RegisterChatTail(kFirstVid + static_cast<DWORD>(i * (kPlayers / kSpeakers)),
                               "Selam, nasilsin?");
    // Item names at the feet of the first 50 players (issue 05's ground items are not there yet; any
    // object of the world carries one), half with an owner line.
    for (int i = 0; i < kItems; ++i) {
      CInstanceBase* at = world_->manager().GetInstancePtr(kFirstVid + static_cast<DWORD>(i));
      const DWORD id = 1000 + static_cast<DWORD>(i);
      tails_->RegisterItemTextTail(id, "Long Sword +3", &at->GetGraphicThingInstanceRef());
      if (i % 2 == 0) tails_->SetItemTextTailOwner(id, "Player0");
    }

    // The camera over the main character, looking down from the south as the game's does.
    const D3DXVECTOR3 target = world_->Main()->GetGraphicThingInstanceRef().GetPosition();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(target.x, target.y - 1800.0f, target.z + 1800.0f), target, D3DXVECTOR3(0.0f, 0.0f, 1.0f));

    for (const auto& [vid, tail] : tails_->GetChatTails()) bubbles_.push_back({tail});
    for (const auto& [vid, tail] : tails_->GetCharacterTails()) {
      PlainTail plain{tail};
      plain.character = world_->manager().GetInstancePtr(vid);
      for (size_t b = 0; b < bubbles_.size(); ++b)
        if (bubbles_[b].tail->vid == vid) plain.bubble = static_cast<int>(b);
      if (!tail->titleText || !tail->levelText || !tail->flagImage || !tail->guildMark ||
          !tail->guildNameText)
        return Fail("a tag lacks a part");
      tags_.push_back(plain);
    }
    for (const auto& [id, tail] : tails_->GetItemTails()) items_.push_back({tail});
    if (tags_.size() != kPlayers || bubbles_.size() != kSpeakers || items_.size() != kItems)
      return Fail("the tags were not all registered");
    return true;
  }
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  // ---- the five passes, and the same plainly

  void TextTailFrame() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginWorld();
    tails_->UpdateAllTextTail();
    tails_->ShowAllTextTail();
    tails_->UpdateShowingTextTail();
    tails_->ArrangeTextTail();
    BeginInterface();
    tails_->Render();
    state.EndScene();
  }

  // After a frame of each: the plain side put every tag, bubble and item name where the passes did
  // (of the item names, the first `items`).
  bool SameLayout(size_t items = kItems) const {
    for (const std::vector<PlainTail>* list : {&tags_, &bubbles_})
      for (const PlainTail& p : *list)
        if (p.x != p.tail->x || p.y != p.tail->y || p.z != p.tail->z) return false;
    for (size_t i = 0; i < items; ++i) {
      const PlainTail& p = items_[i];
      if (p.x != p.tail->x || p.y != p.tail->y || p.z != p.tail->z) return false;
    }
    return true;
  }

  // Item names at the players' feet up to `count` in all (item i at player i % 100, half with an
  // owner line), or back to the first 50.
  void SetItemCount(int count) {
    for (int i = int(items_.size()); i < count; ++i) {
      CInstanceBase* at = world_->manager().GetInstancePtr(kFirstVid + static_cast<DWORD>(i % kPlayers));
      const DWORD id = 1000 + static_cast<DWORD>(i);
      tails_->RegisterItemTextTail(id, "Long Sword +3", &at->GetGraphicThingInstanceRef());
      if (i % 2 == 0) tails_->SetItemTextTailOwner(id, "Player0");
    }
    for (int i = int(items_.size()) - 1; i >= count; --i) tails_->DeleteItemTextTail(1000 + static_cast<DWORD>(i));
    items_.clear();
    for (const auto& [id, tail] : tails_->GetItemTails()) items_.push_back({tail});
  }

  // The five passes with the first `items` item names shown (the tags all shown, as ShowAllTextTail
  // shows them here).
  void NamesFrame(size_t items) {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginWorld();
    tails_->UpdateAllTextTail();
    tails_->HideAllTextTail();
    for (const PlainTail& p : tags_) tails_->ShowCharacterTextTail(p.tail->vid);
    for (size_t i = 0; i < items; ++i) tails_->ShowItemTextTail(items_[i].tail->vid);
    tails_->UpdateShowingTextTail();
    const auto arrange = std::chrono::steady_clock::now();
    tails_->ArrangeTextTail();
    arrangeSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - arrange).count();
    BeginInterface();
    tails_->Render();
    state.EndScene();
  }

  // The time NamesFrame spent in ArrangeTextTail since the last call.
  double TakeArrangeSeconds() {
    const double seconds = arrangeSeconds_;
    arrangeSeconds_ = 0;
    return seconds;
  }

  size_t ShownTags() const { return tails_->GetShowingCharacterTails().size(); }
  size_t ShownItems() const { return tails_->GetShowingItemTails().size(); }

  // With the first `itemCount` item names.
  void PlainFrame(size_t itemCount = kItems) {
    const std::vector<PlainTail>::iterator itemsEnd = items_.begin() + static_cast<ptrdiff_t>(itemCount);
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    BeginWorld();
    D3DXVECTOR3 main;
    world_->Main()->NEW_GetPixelPosition(&main);
    const float orthoDepth = graphic_->GetOrthoDepth();
    const float line = CPythonTextTail::GetTailScale();
    const float markHeight = CPythonTextTail::GetMarkHeight(),
                guildHeight = CPythonTextTail::GetGuildNameHeight();

    // Projection: items, bubbles, tags (each tag above its speaker's bubble).
    CScreen::Identity();
    auto project = [&](PlainTail& p) {
      const D3DXVECTOR3& at = p.tail->ownerObject->GetPosition();
      const float dx = at.x - main.x, dy = -at.y - main.y;
      p.distance = std::sqrt(dx * dx + dy * dy);
      float x = 0, y = 0, z = 0;
      CScreen::ProjectPosition(at.x, at.y, at.z + p.tail->heightOffset, &x, &y, &z);
      p.x = std::floor(x);
      p.y = std::floor(y);
      p.z = p.distance < 1300.0f ? 0.0f : 10.0f - z * orthoDepth;
    };
    for (auto p = items_.begin(); p != itemsEnd; ++p) project(*p);
    for (PlainTail& p : bubbles_) project(p);
    for (PlainTail& p : tags_) {
      project(p);
      if (p.bubble >= 0) p.y = bubbles_[p.bubble].y - 17.0f * line;
    }

    // Items: pushed below what they overlap, the walk starting over after each move, 20 at most.
    for (auto it = items_.begin(); it != itemsEnd; ++it) {
      PlainTail& p = *it;
      int moves = 0;
      for (size_t at = 0; at < itemCount && moves < 20;) {
        const PlainTail& o = items_[at++];
        if (&o == &p) continue;
        const STextTail &a = *p.tail, &b = *o.tail;
        if (p.x + a.boxLeft <= o.x + b.boxRight && p.x + a.boxRight >= o.x + b.boxLeft &&
            p.y + a.boxTop <= o.y + b.boxBottom && p.y + a.boxBottom >= o.y + b.boxTop) {
          p.y = o.y + b.boxBottom + 5.0f;
          ++moves;
          at = 0;
        }
      }
      const STextTail& t = *p.tail;
      const float nameY = t.ownerText ? p.y + 15.0f * line : p.y;
      if (t.ownerText) t.ownerText->SetPosition(p.x, p.y, p.z);
      t.nameText->SetColor(t.color.r, t.color.g, t.color.b, 1.0f);
      t.nameText->SetPosition(p.x, nameY, p.z);
    }

    // Tags: guild mark and name above, title, level and flag to the left of the name (the main
    // character's tag has its name alone).
    for (PlainTail& p : tags_) {
      const STextTail& t = *p.tail;
      int width = 0, height = 0;
      t.nameText->GetTextSize(&width, &height);
      if (t.guildMark && t.guildNameText) {
        int guildWidth = 0;
        t.guildNameText->GetTextSize(&guildWidth, nullptr);
        const int border = static_cast<int>(static_cast<float>(t.guildMark->GetWidth() / 2) + 1.5f);
        t.guildMark->SetPosition(p.x - static_cast<float>(guildWidth / 2 + border), p.y - markHeight);
        t.guildNameText->SetPosition(p.x + static_cast<float>(border), p.y - guildHeight, p.z);
      }
      float nameOffset = 4.0f;
      if (t.titleText && t.levelText && t.flagImage) {
        int titleWidth = 0, levelWidth = 0;
        t.titleText->GetTextSize(&titleWidth, nullptr);
        t.levelText->GetTextSize(&levelWidth, nullptr);
        const float titleX = p.x - static_cast<float>(width / 2) + 4.0f;
        const float levelX = p.x - static_cast<float>(width / 2 + titleWidth);
        t.titleText->SetPosition(titleX, p.y, p.z);
        t.levelText->SetPosition(levelX, p.y, p.z);
        t.flagImage->SetPosition(
            levelX - static_cast<float>(levelWidth) - t.flagImage->GetScaledWidth() - 2.0f,
            p.y - t.flagImage->GetScaledHeight() + 2.0f);
        nameOffset = 8.0f;
      }
      t.nameText->SetColor(t.color.r, t.color.g, t.color.b, 1.0f);
      t.nameText->SetPosition(p.x + nameOffset, p.y, p.z);
    }
    for (PlainTail& p : bubbles_) {
      p.tail->nameText->SetColor(CPythonTextTail::PackColor(p.tail->color));
      p.tail->nameText->SetPosition(p.x, p.y, p.z);
    }

    // The merge test: later monsters of the same race strictly within 80 pixels.
    for (PlainTail& p : tags_) {
      p.monster = p.character->IsEnemy() && !p.character->IsStone();
      p.mergedAway = false;
    }
    for (size_t i = 0; i < tags_.size(); ++i) {
      if (tags_[i].mergedAway || !tags_[i].monster) continue;
      for (size_t j = i + 1; j < tags_.size(); ++j) {
        PlainTail& o = tags_[j];
        if (o.mergedAway || !o.monster || o.character->GetRace() != tags_[i].character->GetRace()) continue;
        const float dx = tags_[i].x - o.x, dy = tags_[i].y - o.y;
        if (dx * dx + dy * dy < 80.0f * 80.0f) o.mergedAway = true;
      }
    }

    // The draws, in the passes' order.
    BeginInterface();
    for (const PlainTail& p : tags_) {
      if (p.mergedAway) continue;
      const STextTail& t = *p.tail;
      t.nameText->Render();
      if (t.guildMark && t.guildNameText) {
        t.guildMark->Render();
        t.guildNameText->Render();
      }
      if (t.titleText) t.titleText->Render();
      if (t.levelText) t.levelText->Render();
      if (t.flagImage) t.flagImage->Render();
    }
    for (auto it = items_.cbegin(); it != items_.cbegin() + static_cast<ptrdiff_t>(itemCount); ++it) {
      const PlainTail& p = *it;
      const STextTail& t = *p.tail;
      const float left = p.x + t.boxLeft, top = p.y + t.boxTop, right = p.x + t.boxRight,
                  bottom = p.y + t.boxBottom;
      CScreen::SetDiffuseColor(0.0f, 0.0f, 0.0f, 1.0f);
      CScreen::RenderBox2d(left, top, right, bottom, p.z);
      CScreen::SetDiffuseColor(0.0f, 0.0f, 0.0f, 0.3f);
      CScreen::RenderBar2d(left, top, right, bottom, p.z);
      t.nameText->Render();
      if (t.ownerText) t.ownerText->Render();
    }
    for (const PlainTail& p : bubbles_) p.tail->nameText->Render();
    state.EndScene();
  }

 private:
  // What the world's drawing leaves for the projection: the camera's view, a 30-degree perspective
  // and a viewport with its depth range.
  static void BeginWorld() {
    CGraphicBase::SetPerspective(30.0f, static_cast<float>(kWidth) / static_cast<float>(kHeight), 100.0f,
                                 25600.0f);
    CGraphicBase::UpdateViewMatrix();
    D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
    CGraphicBase::ms_Viewport.MinZ = 0.0f;
    CGraphicBase::ms_Viewport.MaxZ = 1.0f;
  }
  // What the interface's drawing sets before the tags draw.
  static void BeginInterface() {
    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    state.SetTransform(D3DTS_VIEW, &identity);
    state.SetTransform(D3DTS_WORLD, &identity);
    CGraphicBase::SetOrtho2D(static_cast<float>(kWidth), static_cast<float>(kHeight), 400.0f);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CScreen::SetBlendOperation();
  }

  nerim::bench::BenchGraphics gfx_;
  std::unique_ptr<MiniMapWorld> world_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CGuildMarkManager> marks_;
  std::unique_ptr<CPythonGuild> guilds_;
  std::unique_ptr<CPythonTextTail> tails_;
  std::vector<PlainTail> tags_, bubbles_, items_;
  double arrangeSeconds_ = 0;
  const char* error_ = nullptr;
};

void BM_TextTailFrame(benchmark::State& state) {
  TextTailBench* bench = TextTailBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or name tags");
    return;
  }
  for (int i = 0; i < 120; ++i) bench->TextTailFrame(), bench->PlainFrame();
  if (!bench->SameLayout()) {
    state.SkipWithError("the plain frame placed the tags elsewhere");
    return;
  }
  uint64_t tailAllocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&tailAllocations, [&] { bench->TextTailFrame(); }); },
      [&] { bench->PlainFrame(); });
  nerim::bench::ReportFramePairs(state, times, "texttail_ms", "plain_ms");
  state.counters["texttail_allocs_per_frame"] = static_cast<double>(tailAllocations) / state.iterations();
  state.counters["tags_shown"] = static_cast<double>(bench->ShownTags());
  state.counters["items_shown"] = static_cast<double>(bench->ShownItems());
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_TextTailFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_ItemNamesGrowth(benchmark::State& state) {
  constexpr size_t kFew = 500, kMany = 2000;
  TextTailBench* bench = TextTailBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or name tags");
    return;
  }
  bench->SetItemCount(int(kMany));
  // The old walk's growth, and both layouts alike at each count.
  const auto plain = [&](size_t count) {
    const auto start = std::chrono::steady_clock::now();
    bench->PlainFrame(count);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  bool same = true;
  double plainFew = 0, plainMany = 0;
  for (int i = 0; i < 3; ++i) {
    for (size_t count : {kFew, kMany}) {
      bench->NamesFrame(count);
      (count == kFew ? plainFew : plainMany) += plain(count);
      same = same && bench->SameLayout(count) && bench->ShownItems() == count;
    }
  }
  if (!same) {
    bench->SetItemCount(kItems);
    state.SkipWithError("the layouts placed the item names apart");
    return;
  }
  const auto times = TimeFramePairs(
      state, [&] { bench->NamesFrame(kMany); }, [&] { bench->NamesFrame(kFew); });
  nerim::bench::ReportFramePairs(state, times, "names2000_ms", "names500_ms");
  state.counters["plain_growth"] = plainMany / plainFew;
  state.counters["plain2000_ms"] = 1e3 * plainMany / 3;
  state.SetLabel(nerim::bench::kDriverLabel);
  bench->SetItemCount(kItems);
}
BENCHMARK(BM_ItemNamesGrowth)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ItemNamesFrame(benchmark::State& state) {
  TextTailBench* bench = TextTailBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or name tags");
    return;
  }
  const size_t count = size_t(state.range(0));
  bench->SetItemCount(int(count));
  bench->NamesFrame(count);
  bench->TakeArrangeSeconds();
  for (auto _ : state) bench->NamesFrame(count);
  state.counters["arrange_ms"] = 1e3 * bench->TakeArrangeSeconds() / double(state.iterations());
  state.counters["items_shown"] = static_cast<double>(bench->ShownItems());
  state.SetLabel(nerim::bench::kDriverLabel);
  bench->SetItemCount(kItems);
}
BENCHMARK(BM_ItemNamesFrame)->Arg(50)->Arg(500)->Arg(2000)->Arg(kMostItems)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
