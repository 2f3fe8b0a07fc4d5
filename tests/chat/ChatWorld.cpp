/*
 * Builds and tears down the world each chat test runs in, and reads back what the chat drew. Setup
 * installs process-wide state (time source, code page, font directory) and then creates the
 * device, resources, settings, items and chat in dependency order; teardown drops the chat first
 * and puts the code page back last. The drawing helpers share one method: mark the fake device's
 * draw list, run the callback, then sort the newer draws into pictures and glyphs by vertex count.
 */
#include "ChatWorld.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "DefaultFont.h"
#include "GraphicBase.h"
#include "GraphicResourceKinds.h"
#include "ScriptWorld.h"
#include "Util.h"

namespace nerim::test::chat {

namespace {

// Reads the variable on every call, so a test that changes the clock needs no new time source.
uint32_t ChatNow() {
  return g_chatMs;
}

}  // namespace

std::string FontDirectory() {
  return ScriptWorld::Get().dir() + "/fonts";
}

// The old page is read in the initializer, before the body replaces it, so nested scopes unwind to
// the right page.
ScopedCodePage::ScopedCodePage(UINT codePage) : previous_(GetDefaultCodePage()) {
  SetDefaultCodePage(codePage);
}

ScopedCodePage::~ScopedCodePage() {
  SetDefaultCodePage(previous_);
}

void ChatTest::SetUp() {
  codePage_ = GetDefaultCodePage();
  SetDefaultCodePage(1252);
  // The clock variable outlives a test, so it is zeroed before the timer is created.
  g_chatMs = 0;
  ELTimer_SetTimeSource(ChatNow);
  timer_ = std::make_unique<CTimer>();
  lzo_ = std::make_unique<CLZO>();
  ZibarGdi_SetFontDirectory(FontDirectory().c_str());
  ASSERT_TRUE(device_.Create(reinterpret_cast<HWND>(0x5A5A0), 800, 600, true, 32, 60) & CGraphicDevice::CREATE_OK);
  RegisterGraphicResourceKinds();
  resources_ = std::make_unique<CPythonResource>();
  graphic_ = std::make_unique<CPythonGraphic>();
  graphic_->SetInterfaceRenderState();
  system_ = std::make_unique<CPythonSystem>();
  system_->SetShowCountryFlag(true);
  system_->SetShowEmpireFlag(true);
  items_ = std::make_unique<CItemManager>();
  ASSERT_TRUE(items_->LoadItemTable(kItemTable));
  DefaultFont_Startup();
  DefaultFont_SetName(kDefaultFontName);
  badge_ = std::make_unique<CBadgeNotificationManager>();
  chat_ = std::make_unique<CPythonChat>();
  // The mouse and the flag under it are the process's: an earlier test's stay until moved.
  chat_->UpdateMousePos(-1000, -1000);
}

// GoogleTest also calls this after a fatal assertion in SetUp, when later members are still null.
// Resetting a null unique_ptr does nothing, but the resource manager is dereferenced and so needs
// its check.
void ChatTest::TearDown() {
  // The lines hold fonts and flag pictures: they go before the resources.
  chat_.reset();
  badge_.reset();
  DefaultFont_Cleanup();
  items_.reset();
  system_.reset();
  graphic_.reset();
  if (resources_) resources_->Destroy();
  resources_.reset();
  CResource::SetDeleteImmediately(false);
  device_.Destroy();
  ZibarGdi_SetFontDirectory(nullptr);
  lzo_.reset();
  timer_.reset();
  ELTimer_SetTimeSource(nullptr);
  SetDefaultCodePage(codePage_);
}

// A set the chat does not have gives an empty list, the same as a set showing no lines.
std::vector<std::string> ChatTest::Shown(DWORD set) const {
  std::vector<std::string> texts;
  const CPythonChat::SChatSet* chatSet = chat_->GetChatSet(set);
  if (!chatSet) return texts;
  for (const CPythonChat::SChatLine* line : chatSet->m_ShowingChatLineList)
    texts.push_back(line->Instance.GetValueStringReference());
  return texts;
}

std::vector<std::string> ChatTest::History() const {
  std::vector<std::string> texts;
  for (const CPythonChat::SChatLine* line : chat_->GetHistory()) texts.push_back(line->Instance.GetValueStringReference());
  return texts;
}

std::vector<ChatTest::DrawnPicture> ChatTest::PicturesDrawnBy(const std::function<void()>& draw) {
  const size_t mark = fake_.DrawMark();
  draw();
  std::vector<DrawnPicture> pictures;
  for (size_t i = mark; i < fake_.draws().size(); ++i) {
    const d3d9fake::Draw& d = fake_.draws()[i];
    if (d.stride != sizeof(SPDTVertex) || d.vertices.size() != 4 * sizeof(SPDTVertex)) continue;
    // The bounds start inverted, so the first vertex replaces all four; corners at x 380.2 and 400
    // end as left 380.2 and right 400.
    DrawnPicture picture{1e30f, 1e30f, -1e30f, -1e30f, d.texture};
    for (size_t at = 0; at < d.vertices.size(); at += sizeof(SPDTVertex)) {
      SPDTVertex v;
      std::memcpy(&v, d.vertices.data() + at, sizeof v);
      picture.left = std::min(picture.left, v.position.x);
      picture.top = std::min(picture.top, v.position.y);
      picture.right = std::max(picture.right, v.position.x);
      picture.bottom = std::max(picture.bottom, v.position.y);
    }
    pictures.push_back(picture);
  }
  return pictures;
}

float ChatTest::GlyphWidthDrawnBy(const std::function<void()>& draw) {
  const size_t mark = fake_.DrawMark();
  draw();
  float width = 0.0f;
  constexpr size_t kQuad = 6 * sizeof(SPDTVertex);
  for (size_t i = mark; i < fake_.draws().size(); ++i) {
    const d3d9fake::Draw& d = fake_.draws()[i];
    if (d.stride != sizeof(SPDTVertex) || d.vertices.size() == 4 * sizeof(SPDTVertex)) continue;
    // One draw may batch several glyphs, so each six-vertex quad is measured by itself: quads
    // spanning 100 to 108 and 110 to 116 add 8 and 6, leaving out the gap.
    for (size_t quad = 0; quad + kQuad <= d.vertices.size(); quad += kQuad) {
      float left = 1e30f, right = -1e30f;
      for (size_t at = quad; at < quad + kQuad; at += sizeof(SPDTVertex)) {
        SPDTVertex v;
        std::memcpy(&v, d.vertices.data() + at, sizeof v);
        left = std::min(left, v.position.x);
        right = std::max(right, v.position.x);
      }
      width += right - left;
    }
  }
  return width;
}

size_t ChatTest::GlyphsDrawnBy(const std::function<void()>& draw) {
  const size_t mark = fake_.DrawMark();
  draw();
  size_t glyphs = 0;
  for (size_t i = mark; i < fake_.draws().size(); ++i) {
    const d3d9fake::Draw& d = fake_.draws()[i];
    // A batch of 12 vertices counts as two glyphs; a four-vertex draw is a picture and is skipped.
    if (d.stride == sizeof(SPDTVertex) && d.vertices.size() != 4 * sizeof(SPDTVertex))
      glyphs += d.vertices.size() / (6 * sizeof(SPDTVertex));
  }
  return glyphs;
}

}  // namespace nerim::test::chat
