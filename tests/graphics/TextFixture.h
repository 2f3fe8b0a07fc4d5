// Fonts and texts for tests: Debian's font files under the face names the GDI lookup expects, and
// a graphics device on the recording Direct3D fake with the GDI fake answering every glyph
// measure, the image kinds and fonts registered with the resource manager.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeGdi.h"
#include "FakeGraphics.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "ImageFixture.h"
#include "TempDir.h"
#include "Util.h"
#include "windows.h"

namespace nerim::test {

// A "fonts" directory holding Liberation Sans as "arial.ttf" and DejaVu Sans (which has Arabic
// presentation forms) as "tahoma.ttf", the GDI font directory while the object lives.
class FontFiles {
 public:
  FontFiles() : fonts_(dir_.file("fonts")) {
    std::filesystem::create_directories(fonts_);
    Copy("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "arial.ttf");
    Copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "tahoma.ttf");
    ZibarGdi_SetFontDirectory(fonts_.c_str());
  }
  ~FontFiles() { ZibarGdi_SetFontDirectory(nullptr); }
  FontFiles(const FontFiles&) = delete;
  FontFiles& operator=(const FontFiles&) = delete;

  const std::string& path() const { return fonts_; }

 private:
  void Copy(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, fonts_ + "/" + to, std::filesystem::copy_options::overwrite_existing,
                               error);
    EXPECT_FALSE(error) << from << " (fonts-liberation2 and fonts-dejavu-core)";
  }

  TempDir dir_;
  std::string fonts_;
};

// The default code page for one scope.
class ScopedCodePage {
 public:
  explicit ScopedCodePage(UINT codePage) : previous_(GetDefaultCodePage()) { SetDefaultCodePage(codePage); }
  ~ScopedCodePage() { SetDefaultCodePage(previous_); }
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;

 private:
  UINT previous_;
};

// The device on the Direct3D fake, glyphs from the GDI fake: every character is 8 wide (advance
// 4 on screen) and 16 high (8 on screen) unless a test says otherwise.
class FakeTextTest : public graphics::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  }
  void TearDown() override {
    data_.Close();
    FakeGraphicsTest::TearDown();
  }

  // The resource manager with the image kinds and fonts; images from these files.
  void OpenData(const ImageFiles& files = {}) { data_.Open(dir_, files); }

  // Texture locks since a mark of the Direct3D fake's log.
  size_t LocksSince(size_t mark) const {
    size_t locks = 0;
    for (const std::string& call : fake_.Since(mark)) locks += call.find(".LockRect(") != std::string::npos;
    return locks;
  }

  // A font resource by name, loaded (the caller's reference keeps it).
  CGraphicText* Font(const std::string& name) {
    CResource* resource = data_.Get(name);
    if (!resource || !resource->IsType(CGraphicText::Type())) return nullptr;
    return static_cast<CGraphicText*>(resource);
  }

  TempDir dir_;
  ScopedCodePage codePage_{1252};
  gdifake::Fake gdi_;
  ImageData data_;
};

}  // namespace nerim::test
