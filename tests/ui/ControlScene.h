// The window kinds the scripts build with, seen on the recording Direct3D fake: a scene of
// windows.py (handlers that log what they are asked) over a graphics device on the fake, the
// resource manager with the graphics core's kinds, the generated interface artwork in an archive
// of the test data directory, a game clock and a millisecond clock the test sets, the interface
// render state, and fonts whose glyphs the GDI fake measures (every character 8 wide, 16 high
// before the font's own scaling). Each draw of the frame is read back from the fake as a quad or
// a line set with its colour and texture.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "FakeGdi.h"
#include "GraphicDevice.h"
#include "GraphicImage.h"
#include "GraphicResourceKinds.h"
#include "GraphicText.h"
#include "PythonGraphic.h"
#include "PythonResource.h"
#include "StateManager.h"
#include "TempDir.h"
#include "TestClock.h"
#include "Timer.h"
#include "Util.h"
#include "VornPackManager.h"
#include "WindowScene.h"
#include "writers/ImageWriters.h"
#include "writers/UiArtwork.h"

namespace nerim::test {

namespace fake = d3d9fake;

// One vertex of a draw: position, texture coordinate and colour.
struct DrawnVertex {
  float x, y, u, v;
  DWORD colour;
};

// A draw of the frame: its primitive type, texture and vertices.
struct Drawn {
  D3DPRIMITIVETYPE type;
  std::string texture;
  std::vector<DrawnVertex> vertices;

  // The smallest rectangle around the vertices.
  float Left() const { return Min(&DrawnVertex::x); }
  float Top() const { return Min(&DrawnVertex::y); }
  float Right() const { return -Min(&DrawnVertex::x, -1.0f); }
  float Bottom() const { return -Min(&DrawnVertex::y, -1.0f); }
  DWORD Colour() const { return vertices.empty() ? 0 : vertices.front().colour; }

 private:
  float Min(float DrawnVertex::*field, float sign = 1.0f) const {
    float m = 1e30f;
    for (const DrawnVertex& v : vertices) m = std::min(m, sign * (v.*field));
    return m;
  }
};

// Extra pictures of the scenes, one colour each, under names of the tests' own.
inline std::vector<ArtFile> ControlSceneArt() {
  return {
      SolidPngFile("d:/tolv work/ui/test/up.png", 40, 20, DistinctColour(100)),
      SolidPngFile("d:/tolv work/ui/test/over.png", 40, 20, DistinctColour(101)),
      SolidPngFile("d:/tolv work/ui/test/down.png", 40, 20, DistinctColour(102)),
      SolidPngFile("d:/tolv work/ui/test/disable.png", 40, 20, DistinctColour(103)),
      SolidPngFile("d:/tolv work/ui/test/tall.png", 30, 50, DistinctColour(104)),
      SolidPngFile("d:/tolv work/ui/test/icon.png", 32, 32, DistinctColour(105)),
      SolidPngFile("d:/tolv work/ui/test/icon_tall.png", 32, 96, DistinctColour(106)),
      SolidPngFile("d:/tolv work/ui/test/base.png", 32, 32, DistinctColour(107)),
      SolidPngFile("d:/tolv work/ui/test/level.png", 10, 8, DistinctColour(108)),
      SolidPngFile("d:/tolv work/ui/test/sign.png", 12, 12, DistinctColour(109)),
      SolidPngFile("d:/tolv work/ui/test/mark.png", 64, 24, DistinctColour(110)),
      {"d:/tolv work/ui/test/broken.png", {'n', 'o', 't'}},
      {"d:/tolv work/ui/test/empty.sub", {'x'}},
  };
}

// The archive of the generated artwork in the test data directory, made and registered with the
// pack manager once per process.
inline void RegisterControlArtwork() {
  static bool registered = false;
  if (registered) return;
  const std::string path = ScriptWorld::Get().dir() + "/pack/ui_artwork.ipk";
  ASSERT_TRUE(WriteUiArtworkArchive(path, ControlSceneArt()));
  ASSERT_TRUE(CVornPackManager::ms_singleton->RegisterPack(path.c_str(), ""));
  registered = true;
}

class ControlScene : public WindowScene {
 protected:
  static constexpr DWORD kStartMs = 1000000;
  static constexpr const char* kFont = "arial:12";

  void SetUp() override {
    WindowScene::SetUp();
    RegisterArtwork();
    clock_ = std::make_unique<FixedClock>(kStartMs);
    timer_ = std::make_unique<CTimer>();
    fonts_ = dir_.file("fonts");
    std::filesystem::create_directories(fonts_);
    std::error_code error;
    std::filesystem::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                               fonts_ + "/arial.ttf", std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << "fonts-liberation2";
    ZibarGdi_SetFontDirectory(fonts_.c_str());
    codePage_ = GetDefaultCodePage();
    SetDefaultCodePage(1252);
    ASSERT_TRUE(device_.Create(reinterpret_cast<HWND>(0x5A5A0), 800, 450, true, 32, 60) &
                CGraphicDevice::CREATE_OK);
    RegisterGraphicResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
    graphic_ = std::make_unique<CPythonGraphic>();
    graphic_->SetInterfaceRenderState();
  }

  void TearDown() override {
    // The windows hold images and fonts: they go before the resources.
    WindowScene::TearDown();
    graphic_.reset();
    if (resources_) resources_->Destroy();
    resources_.reset();
    CResource::SetDeleteImmediately(false);
    device_.Destroy();
    ZibarGdi_SetFontDirectory(nullptr);
    SetDefaultCodePage(codePage_);
    timer_.reset();
    clock_.reset();
  }

  static void RegisterArtwork() { RegisterControlArtwork(); }

  // The window of a scene object as its kind.
  template <typename T>
  T* As(const std::string& name) {
    return static_cast<T*>(W(name));
  }

  CResourceManager& Resources() { return resources_->GetResourceManager(); }
  CGraphicImage* Image(const std::string& path) {
    CResource* resource = Resources().GetResourcePointer(path.c_str());
    EXPECT_TRUE(resource && resource->IsType(CGraphicImage::Type())) << path;
    return resource && resource->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(resource) : nullptr;
  }

  // The clock of the window manager, the buttons and the game clock, in milliseconds from the start.
  void SetMs(DWORD ms) { clock_->Set(kStartMs + ms); }

  // The draws of one render pass of the whole tree.
  std::vector<Drawn> RenderFrame() {
    const size_t mark = fake_.DrawMark();
    manager().Render();
    return DrawsSince(mark);
  }
  // The draws of one window's render (it and its children).
  std::vector<Drawn> RenderWindow(UI::CWindow* window) {
    const size_t mark = fake_.DrawMark();
    window->Render();
    return DrawsSince(mark);
  }
  std::vector<Drawn> DrawsSince(size_t mark) const {
    std::vector<Drawn> out;
    const std::vector<fake::Draw>& draws = fake_.draws();
    for (size_t i = mark; i < draws.size(); ++i) {
      Drawn drawn{draws[i].type, draws[i].texture, {}};
      const std::vector<uint8_t>& bytes = draws[i].vertices;
      for (size_t at = 0; draws[i].stride == sizeof(SPDTVertex) && at + sizeof(SPDTVertex) <= bytes.size();
           at += sizeof(SPDTVertex)) {
        SPDTVertex v;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        drawn.vertices.push_back({v.position.x, v.position.y, v.texCoord.x, v.texCoord.y, v.diffuse});
      }
      out.push_back(std::move(drawn));
    }
    return out;
  }

  // A "|"-separated picture of draws: textured quads as "image(l,t,r,b)", the rest by primitive
  // and rectangle, each with its colour.
  static std::string Describe(const Drawn& d) {
    char text[160];
    const char* kind = d.texture != "null"                ? "image"
                       : d.type == D3DPT_LINELIST         ? "lines"
                       : d.type == D3DPT_TRIANGLEFAN      ? "fan"
                       : d.type == D3DPT_TRIANGLELIST || d.type == D3DPT_TRIANGLESTRIP ? "bar"
                                                                                        : "other";
    std::snprintf(text, sizeof text, "%s(%g,%g,%g,%g #%08X)", kind, d.Left(), d.Top(), d.Right(), d.Bottom(),
                  static_cast<unsigned>(d.Colour()));
    return text;
  }
  static std::vector<std::string> Describe(const std::vector<Drawn>& draws) {
    std::vector<std::string> out;
    for (const Drawn& d : draws) out.push_back(Describe(d));
    return out;
  }

  fake::Fake fake_;
  gdifake::Fake gdi_;
  TempDir dir_;
  std::string fonts_;
  UINT codePage_ = 0;
  CGraphicDevice device_;
  std::unique_ptr<FixedClock> clock_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CPythonGraphic> graphic_;
};

}  // namespace nerim::test
