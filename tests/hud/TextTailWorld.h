// The name tags' test world: the characters fixture with a real character manager (the lifted
// manager fixture) on a recording Direct3D 9 fake of 800 x 600, the graphics object, DejaVu Sans as
// the default font ("DejaVuSans:12", from the room's fonts), the HUD artwork of the room's archive
// (flags, the phone marker, the rank icons), the client settings' flags on, a camera looking down
// on the characters, and the real CPythonTextTail in place of the characters' name-tag double.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicTextInstance.h"
#include "PythonGraphic.h"
#include "PythonTextTail.h"
#include "characters/CharacterManagerFixture.h"
#include "writers/MapBuilder.h"

namespace nerim::test::hud {

inline constexpr const char* kDefaultFontName = "DejaVuSans:12";
inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;

// The fonts directory of the room's data (DejaVu Sans as "dejavusans.ttf").
std::string FontDirectory();

// A flat map of one cell at the atlas base, its ground at height 0, under a name.
world::MapBuilder FlatMap(const std::string& name);

// Looking down on a world point from the south, as the game's camera does: the view, a 30-degree
// perspective over width x height, and what the application's camera step reads from the device
// (the world transform the projection takes, identity between passes; a viewport with its depth
// range).
void LookDownOn(const D3DXVECTOR3& target, int width, int height);
// The room's fonts, with DejaVu Sans at 12 as the default font.
void UseRoomFonts();

// Where the layout puts the parts of a character's tag around its anchor (x, y), from the sizes of
// its texts and pictures: the title, level and name lines' positions and the pictures' top-left
// corners. Absent parts are left at 0.
struct TagLayout {
  float titleX = 0, levelX = 0, nameX = 0;
  float flagLeft = 0, flagTop = 0;
  bool flagPlaced = false;  // with a title the flag moves only while the flag option is on
  float phoneLeft = 0, phoneTop = 0;
  float rankLeft = 0, rankTop = 0;
};
TagLayout ExpectedLayout(const CPythonTextTail::STextTail& tag, bool rightToLeft, bool flagOption);
// The texts of the tag where ExpectedLayout puts them (the lines on the anchor's y).
void ExpectTextsWhereTheLayoutPutsThem(const CPythonTextTail::STextTail& tag, bool rightToLeft);

class TextTailTest : public characters::CharacterManagerTest {
 public:
  using STextTail = CPythonTextTail::STextTail;

  characters::CharacterWorld::Options WorldOptions() override;
  // A map to warp into (none: the characters stand on the background's guarded ground, height 0).
  virtual bool WithMap() const { return false; }
  virtual std::string MapName() const { return "hud_meadow"; }
  void SetUp() override;
  void TearDown() override;

  CPythonTextTail& tails() { return *tails_; }
  // The name tags of a new application: what the first tag decides is decided again.
  void RenewTails();

  // The name file "nerim-names.cfg" of the data directory, or none.
  void WriteNamesConfig(const std::string& text);
  void RemoveNamesConfig();

  // A monster of the fixture's monster race named as given.
  CInstanceBase* Monster(DWORD vid, LONG x, LONG y, const char* name = "Wolf", DWORD race = 0);
  // A player with a country code and a level.
  CInstanceBase* Player(DWORD vid, LONG x, LONG y, const std::string& country = "", DWORD level = 0);

  // The passes as a script runs them each frame.
  void Passes();
  // A frame of the characters (clock, update, deform), then the passes.
  void FrameAndPasses(uint32_t ms = 17);

  // Where the projection puts a character's point `height` above its actor, rounded down as the tags
  // are.
  D3DXVECTOR2 Anchor(CInstanceBase& character, float height);
  static const STextTail* Find(const CPythonTextTail::TTextTailMap& map, DWORD key);
  const STextTail* Tag(DWORD vid) { return Find(tails_->GetCharacterTails(), vid); }
  const STextTail* Bubble(DWORD vid) { return Find(tails_->GetChatTails(), vid); }
  const STextTail* Item(DWORD id) { return Find(tails_->GetItemTails(), id); }
  bool IsShowing(DWORD vid);
  static int TextWidth(const CGraphicTextInstance& text);
  static int TextHeight(const CGraphicTextInstance& text);
  static std::string Text(const CGraphicTextInstance* text) { return text ? text->GetValueStringReference() : ""; }

  d3d9fake::Fake& fake() { return *fake_; }
  // A picture draw() issued (a four-vertex quad: images, not glyphs): its corners and texture label.
  struct Quad {
    float left, top, right, bottom;
    std::string texture;
  };
  std::vector<Quad> PicturesDrawnBy(const std::function<void()>& draw);
  // The draws draw() issued, in order: each one's primitive, texture label, vertex count, the corners
  // of its vertices and the first vertex's colour (for draws of the screen's vertex format).
  struct DrawnThing {
    D3DPRIMITIVETYPE type;
    std::string texture;
    size_t vertices;
    float left, top, right, bottom;
    DWORD diffuse;
  };
  std::vector<DrawnThing> DrawsBy(const std::function<void()>& draw);

 private:
  std::unique_ptr<d3d9fake::Fake> fake_;
  std::unique_ptr<CGraphicDevice> device_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CPythonTextTail> tails_;
  UINT codePage_ = 0;
};

// The default code page for one scope.
class ScopedCodePage {
 public:
  explicit ScopedCodePage(UINT codePage);
  ~ScopedCodePage();
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;

 private:
  UINT previous_;
};

}  // namespace nerim::test::hud
