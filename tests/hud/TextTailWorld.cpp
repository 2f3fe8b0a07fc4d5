/*
 * Sets up a drawing-ready world for name-tag tests and works out independently what the tags
 * should show. SetUp stacks the recording device, the character world, the fonts, the camera and
 * the tails in that order, and TearDown destroys the tails first. A test creates characters, lets
 * FrameAndPasses advance them and run the tag passes, then compares the tags with Anchor, which
 * repeats the projection, and with ExpectedLayout, which repeats the placement, or reads back the
 * recorded draws. The default code page and the font directory are set outside the fixture's own
 * objects, so TearDown has to reset them.
 */
#include "TextTailWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "CameraManager.h"
#include "DefaultFont.h"
#include "GraphicBase.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicTextInstance.h"
#include "PythonSystem.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "Util.h"

namespace nerim::test::hud {

std::string FontDirectory() {
  return ScriptWorld::Get().dir() + "/fonts";
}

world::MapBuilder FlatMap(const std::string& name) {
  world::MapBuilder map(name, 1, 1);
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.height = [](double, double) { return 0.0; };
  return map;
}

// The eye stands 1800 units south of the target and 1800 above it, so the view falls at 45 degrees
// from about 2546 units away, inside the depth range of 100 to 25600.
void LookDownOn(const D3DXVECTOR3& target, int width, int height) {
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(target.x, target.y - 1800.0f, target.z + 1800.0f), target, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  CGraphicBase::SetPerspective(30.0f, float(width) / float(height), 100.0f, 25600.0f);
  CGraphicBase::UpdateViewMatrix();
  D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
  CGraphicBase::ms_Viewport.MinZ = 0.0f;
  CGraphicBase::ms_Viewport.MaxZ = 1.0f;
}

void UseRoomFonts() {
  ZibarGdi_SetFontDirectory(FontDirectory().c_str());
  DefaultFont_Startup();
  DefaultFont_SetName(kDefaultFontName);
}

namespace text_tail_world {

// A missing text measures 0, so an absent title or level drops out of the sums in ExpectedLayout
// without a branch of its own.
int Width(const CGraphicTextInstance* text) {
  int width = 0;
  if (text) text->GetTextSize(&width, nullptr);
  return width;
}

}  // namespace text_tail_world

// The name text must exist, while the other parts may be null. Halves are integer divisions, so a
// name 41 wide counts as 20 on its side; the comparisons are exact and would fail on a rounded
// half.
TagLayout ExpectedLayout(const CPythonTextTail::STextTail& tag, bool rtl, bool flagOption) {
  using text_tail_world::Width;
  TagLayout out;
  const float x = tag.x, y = tag.y;
  int w = 0, h = 0;
  tag.nameText->GetTextSize(&w, &h);
  const int tw = Width(tag.titleText), lw = Width(tag.levelText);
  float reference;
  // With x = 400, a name 40 wide, a title 30 and a level 36, left to right gives titleX 384 and
  // levelX 350. Right to left gives titleX 346 and levelX 306.
  if (tag.titleText) {
    out.titleX = rtl ? x - float(w / 2 + tw + 4) : x - float(w / 2) + 4.0f;
    if (tag.levelText) out.levelX = rtl ? x - float(w / 2 + lw + tw + 8) : x - float(w / 2 + tw);
    // The flag hangs left of this reference. Left to right the level's width is taken off too, so
    // levelX 350 with a level 36 wide gives 314; right to left levelX serves as it is.
    reference = tag.levelText ? out.levelX - float(rtl ? 0 : lw) : out.titleX;
    out.flagPlaced = flagOption;
    out.nameX = x + 8.0f;
  } else {
    if (tag.levelText) out.levelX = rtl ? x - float(w / 2 + lw + 4) : x - float(w / 2 + 2);
    reference = tag.levelText ? out.levelX - float(rtl ? 0 : lw) : x;
    out.flagPlaced = true;
    out.nameX = x + 4.0f;
  }
  // The flag's corner is filled in whenever there is a picture, even when flagPlaced is false, so
  // a caller has to look at flagPlaced before comparing it.
  if (tag.flagImage) {
    out.flagLeft = reference - float(tag.flagImage->GetScaledWidth()) - 2.0f;
    out.flagTop = y - float(tag.flagImage->GetScaledHeight()) + 2.0f;
  }
  if (tag.phoneImage) {
    out.phoneLeft = x + float(w / 2 + 6);
    out.phoneTop = y - float(tag.phoneImage->GetScaledHeight()) + 1.0f;
  }
  if (tag.rankImage) {
    out.rankLeft = x - float(tag.rankImage->GetWidth() / 2);
    out.rankTop = y - CPythonTextTail::GetMarkHeight() -
                  (tag.guildNameText ? CPythonTextTail::GetGuildNameHeight() : 0.0f) - 45.0f;
  }
  return out;
}

// Passing true for the flag option has no effect on this check: it changes flagPlaced alone, and
// just the text positions are compared here.
void ExpectTextsWhereTheLayoutPutsThem(const CPythonTextTail::STextTail& tag, bool rightToLeft) {
  const TagLayout layout = ExpectedLayout(tag, rightToLeft, true);
  if (tag.titleText) {
    EXPECT_EQ(tag.titleText->GetPosition().x, layout.titleX) << "title";
    EXPECT_EQ(tag.titleText->GetPosition().y, tag.y) << "title";
  }
  if (tag.levelText) {
    EXPECT_EQ(tag.levelText->GetPosition().x, layout.levelX) << "level";
    EXPECT_EQ(tag.levelText->GetPosition().y, tag.y) << "level";
  }
  EXPECT_EQ(tag.nameText->GetPosition().x, layout.nameX) << "name";
  EXPECT_EQ(tag.nameText->GetPosition().y, tag.y) << "name";
}

// The page in force is remembered per object, so nested scopes unwind in reverse order to the page
// each one found.
ScopedCodePage::ScopedCodePage(UINT codePage) : previous_(GetDefaultCodePage()) {
  SetDefaultCodePage(codePage);
}

ScopedCodePage::~ScopedCodePage() {
  SetDefaultCodePage(previous_);
}

// The world is told not to make a fake device because SetUp has already created this fixture's own
// before the base class starts.
characters::CharacterWorld::Options TextTailTest::WorldOptions() {
  characters::CharacterWorld::Options options;
  options.fakeDevice = false;
  if (WithMap()) {
    options.map = FlatMap(MapName());
    options.warpX = 12800;
    options.warpY = 12800;
  }
  return options;
}

void TextTailTest::SetUp() {
  codePage_ = GetDefaultCodePage();
  SetDefaultCodePage(1252);
  fake_ = std::make_unique<d3d9fake::Fake>();
  device_ = std::make_unique<CGraphicDevice>();
  // Create answers with bit flags, hence the mask instead of a comparison. A failure here leaves
  // SetUp early with tails_ still null, and TearDown still runs, which is why it tests the
  // pointers.
  ASSERT_TRUE(device_->Create(reinterpret_cast<HWND>(0x5A5A0), kScreenWidth, kScreenHeight, true, 32, 60) &
              CGraphicDevice::CREATE_OK);
  CharacterManagerTest::SetUp();
  graphic_ = std::make_unique<CPythonGraphic>();
  world().system().SetShowCountryFlag(true);
  UseRoomFonts();
  LookDownOn(D3DXVECTOR3(0.0f, 0.0f, 0.0f), kScreenWidth, kScreenHeight);

  tails_ = std::make_unique<CPythonTextTail>();
  tails_->Initialize();
}

void TextTailTest::TearDown() {
  // The tails hold fonts and pictures: they go before the resources.
  if (tails_) tails_->Destroy();
  tails_.reset();
  DefaultFont_Cleanup();
  // Has to come before the base class's TearDown, since it asks world() for the data directory.
  RemoveNamesConfig();
  graphic_.reset();
  CharacterManagerTest::TearDown();
  if (device_) device_->Destroy();
  device_.reset();
  fake_.reset();
  ZibarGdi_SetFontDirectory(nullptr);
  SetDefaultCodePage(codePage_);
}

void TextTailTest::RenewTails() {
  tails_->Destroy();
  // Resetting first means the old object is gone before the new one is constructed; a plain
  // assignment would have both alive for a moment.
  tails_.reset();
  tails_ = std::make_unique<CPythonTextTail>();
  tails_->Initialize();
}

void TextTailTest::WriteNamesConfig(const std::string& text) {
  world().dir().write("nerim-names.cfg", text);
}

void TextTailTest::RemoveNamesConfig() {
  std::error_code error;
  // The error code overload keeps a file system failure from throwing during TearDown, and a file
  // that was never written is no error.
  std::filesystem::remove_all(world().dir().file("nerim-names.cfg"), error);
}

CInstanceBase* TextTailTest::Monster(DWORD vid, LONG x, LONG y, const char* name, DWORD race) {
  CInstanceBase::SCreateData data =
      characters::CharacterWorld::Monster(vid, race ? race : characters::kMonsterRace, x, y);
  data.m_stName = name;
  return Create(data);
}

CInstanceBase* TextTailTest::Player(DWORD vid, LONG x, LONG y, const std::string& country, DWORD level) {
  CInstanceBase::SCreateData data = characters::CharacterWorld::Player(vid, x, y);
  data.m_stCountryFlag = country;
  data.m_dwLevel = level;
  return Create(data);
}

void TextTailTest::Passes() {
  tails_->UpdateAllTextTail();
  tails_->ShowAllTextTail();
  tails_->UpdateShowingTextTail();
  tails_->ArrangeTextTail();
  tails_->Render();
}

void TextTailTest::FrameAndPasses(uint32_t ms) {
  // The clock moves first so that Update and Deform work with the new time, and the passes come
  // last so that the tags follow this frame's positions.
  world().Advance(ms);
  manager().Update();
  manager().Deform();
  Passes();
}

D3DXVECTOR2 TextTailTest::Anchor(CInstanceBase& character, float height) {
  const D3DXVECTOR3& position = character.GetGraphicThingInstanceRef().GetPosition();
  float x = 0.0f, y = 0.0f;
  // ProjectPosition applies the current world transform, so one left over from drawing would shift
  // the point.
  CScreen::Identity();
  CScreen::ProjectPosition(position.x, position.y, position.z + height, &x, &y);
  return D3DXVECTOR2(std::floor(x), std::floor(y));
}

const TextTailTest::STextTail* TextTailTest::Find(const CPythonTextTail::TTextTailMap& map, DWORD key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : found->second;
}

bool TextTailTest::IsShowing(DWORD vid) {
  for (const STextTail* tail : tails_->GetShowingCharacterTails())
    if (tail->vid == vid) return true;
  return false;
}

int TextTailTest::TextWidth(const CGraphicTextInstance& text) {
  int width = 0;
  text.GetTextSize(&width, nullptr);
  return width;
}

int TextTailTest::TextHeight(const CGraphicTextInstance& text) {
  int height = 0;
  text.GetTextSize(nullptr, &height);
  return height;
}

// The mark is the number of draws recorded so far, so the loop sees just what draw() added.
std::vector<TextTailTest::Quad> TextTailTest::PicturesDrawnBy(const std::function<void()>& draw) {
  const size_t mark = fake_->DrawMark();
  draw();
  std::vector<Quad> quads;
  for (size_t i = mark; i < fake_->draws().size(); ++i) {
    const d3d9fake::Draw& d = fake_->draws()[i];
    if (d.stride != sizeof(SPDTVertex) || d.vertices.size() != 4 * sizeof(SPDTVertex)) continue;
    Quad quad{1e30f, 1e30f, -1e30f, -1e30f, d.texture};
    for (size_t at = 0; at < d.vertices.size(); at += sizeof(SPDTVertex)) {
      SPDTVertex v;
      // The recorded vertices are raw bytes, so each is copied into a real SPDTVertex instead of
      // being read through a cast pointer.
      std::memcpy(&v, d.vertices.data() + at, sizeof v);
      quad.left = std::min(quad.left, v.position.x);
      quad.top = std::min(quad.top, v.position.y);
      quad.right = std::max(quad.right, v.position.x);
      quad.bottom = std::max(quad.bottom, v.position.y);
    }
    quads.push_back(quad);
  }
  return quads;
}

std::vector<TextTailTest::DrawnThing> TextTailTest::DrawsBy(const std::function<void()>& draw) {
  const size_t mark = fake_->DrawMark();
  draw();
  std::vector<DrawnThing> things;
  for (size_t i = mark; i < fake_->draws().size(); ++i) {
    const d3d9fake::Draw& d = fake_->draws()[i];
    // A draw in another vertex format is still listed, but keeps 0 vertices, colour 0 and corners
    // turned inside out, with left at 1e30 and right at -1e30.
    DrawnThing thing{d.type, d.texture, 0, 1e30f, 1e30f, -1e30f, -1e30f, 0};
    if (d.stride == sizeof(SPDTVertex)) {
      thing.vertices = d.vertices.size() / d.stride;
      for (size_t at = 0; at < d.vertices.size(); at += sizeof(SPDTVertex)) {
        SPDTVertex v;
        std::memcpy(&v, d.vertices.data() + at, sizeof v);
        if (at == 0) thing.diffuse = v.diffuse;
        thing.left = std::min(thing.left, v.position.x);
        thing.top = std::min(thing.top, v.position.y);
        thing.right = std::max(thing.right, v.position.x);
        thing.bottom = std::max(thing.bottom, v.position.y);
      }
    }
    things.push_back(thing);
  }
  return things;
}

}  // namespace nerim::test::hud
