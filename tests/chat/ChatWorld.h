// The chat's test world: the chat model and the unread-whisper badge over a graphics device on the
// recording Direct3D 9 fake, fonts whose glyphs the GDI fake measures (every character 8 wide before
// the font's own scaling), the resource manager with the graphics core's kinds, the client settings
// (both flag options on), an application whose global time the test sets, the engine clock the test
// sets, and the item table. The room's data (ChatScripts.cpp) holds the flags of the HUD artwork, the
// empire pictures, the item table and the insult lists, in an archive of the test data directory and
// as loose override files; the interpreter runs the chat and window-manager modules.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BadgeNotificationManager.h"
#include "FakeD3D9.h"
#include "FakeGdi.h"
#include "GraphicDevice.h"
#include "ItemManager.h"
#include "PythonChat.h"
#include "PythonGraphic.h"
#include "PythonResource.h"
#include "PythonSystem.h"
#include "Timer.h"
#include "lzo.h"
#include "characters/CharacterDoubles.h"

namespace nerim::test::chat {

// The chat font's face: DejaVu Sans (fonts-dejavu) under the face name the GDI lookup expects.
inline constexpr const char* kDefaultFontName = "DejaVuSans:12";
// The item table's items: a sword (10) and a ring (20), named "Kilic" and "Yuzuk".
inline constexpr const char* kItemTable = "locale/chat/item_proto";
// The insult lists of the archive and of the override folder (ChatScripts.cpp).
inline constexpr const char* kSessionInsultList = "locale/tr/insult.txt";

// The engine clock the world reads, in milliseconds from the clock's base.
inline uint32_t g_chatMs = 0;

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  CPythonChat& chat() { return *chat_; }
  // The application's global time (seconds): lines are appended at it and fade by it.
  void SetGlobalTime(float seconds) { application_.globalTime = seconds; }
  // The engine clock, read by the game clock the delayed lines wait on.
  void SetMs(uint32_t ms) { g_chatMs = ms; }
  CPythonSystem& system() { return *system_; }

  // The chat's line of the history, oldest first.
  const CPythonChat::SChatLine& Line(size_t index) const { return *chat_->GetHistory().at(index); }
  // The texts of a set's shown lines, oldest first.
  std::vector<std::string> Shown(DWORD set) const;
  // The texts of the history, oldest first.
  std::vector<std::string> History() const;

  // A picture drawn with the pass: its quad (left, top, right, bottom) and texture label.
  struct DrawnPicture {
    float left, top, right, bottom;
    std::string texture;
  };
  // The pictures (four-vertex quads: flags, not glyphs) that draw() issues, in order.
  std::vector<DrawnPicture> PicturesDrawnBy(const std::function<void()>& draw);
  // The glyph quads (six vertices each) that draw() issues: their count.
  size_t GlyphsDrawnBy(const std::function<void()>& draw);
  // The glyph quads that draw() issues: the sum of their widths. A glyph cut by a clip rectangle is
  // drawn narrower, one outside it not at all.
  float GlyphWidthDrawnBy(const std::function<void()>& draw);

  d3d9fake::Fake fake_;
  gdifake::Fake gdi_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CLZO> lzo_;  // the item table's blocks
  CGraphicDevice device_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CPythonSystem> system_;
  characters::ApplicationDouble application_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<CBadgeNotificationManager> badge_;
  std::unique_ptr<CPythonChat> chat_;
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

// The fonts directory of the test data (DejaVu Sans as "dejavusans.ttf").
std::string FontDirectory();

}  // namespace nerim::test::chat
