// Shared pieces of the GDI tests: a data directory whose "fonts" directory holds copies of
// Debian's font files under the names the lookup expects, DIB sections with a DC, and the
// binary PPM images the golden renders are kept in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"
#include "windows.h"

namespace gdi_test {

// The Debian font files the tests copy (fonts-liberation2, fonts-dejavu-core).
inline constexpr const char* kLiberationDir = "/usr/share/fonts/truetype/liberation2/";
inline constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";
std::string LiberationFont(const std::string& file);  // kLiberationDir + file
std::string DejaVuFont(const std::string& file);      // kDejaVuDir + file

// A temporary data directory with an empty "fonts" directory that is the GDI font directory
// while the object lives.
class FontDir {
 public:
  FontDir();
  ~FontDir();
  FontDir(const FontDir&) = delete;
  FontDir& operator=(const FontDir&) = delete;

  const std::string& path() const { return fonts_; }
  // Copies a font file into the directory under the given name.
  void Add(const std::string& source, const std::string& storedName) const;
  void Clear() const;  // removes every file of the directory

 private:
  nerim::test::TempDir data_;
  std::string fonts_;
};

HFONT MakeFont(const char* face, LONG height, LONG weight = FW_NORMAL, bool italic = false);

// A font deleted with the object.
class Font {
 public:
  Font(const char* face, LONG height, LONG weight = FW_NORMAL, bool italic = false)
      : font_(MakeFont(face, height, weight, italic)) {}
  ~Font() { DeleteObject(font_); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT get() const { return font_; }
  operator HFONT() const { return font_; }

 private:
  HFONT font_;
};

// A memory DC with a 32-bit DIB section of its own selected; everything is freed on destruction.
class Canvas {
 public:
  Canvas(int width, int height, bool topDown = true);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  const uint32_t* bits() const { return bits_; }  // memory order
  int height() const { return height_; }
  // The pixel at row r counted from the top of the image, whatever the memory order.
  uint32_t At(int x, int y) const;
  void Set(int x, int y, uint32_t pixel);
  void Fill(uint32_t pixel);
  // Selects the font (kept selected until another one or destruction, which deselects it).
  void Use(HFONT font);
  // Image rows from the top as 0x00RRGGBB.
  std::vector<uint32_t> Pixels() const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  HGDIOBJ previousFont_ = nullptr;
  bool fontSelected_ = false;
  uint32_t* bits_ = nullptr;
  int width_;
  int height_;
  bool topDown_;
};

// A picture as the golden files keep it: rows from the top, 0x00RRGGBB pixels.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Binary PPM (P6, maxval 255). Reading fails (false) on anything else.
bool WritePpm(const std::string& path, const Image& image);
bool ReadPpm(const std::string& path, Image* image);

// Compares the image with golden/<name>.ppm, allowing each channel to differ by `tolerance`.
// With NERIM_REGEN_GOLDEN=1 in the environment the golden file is written instead.
// On a mismatch the actual image is left as <name>.actual.ppm in the working directory.
::testing::AssertionResult MatchesGolden(const std::string& name, const Image& image, int tolerance = 1);

}  // namespace gdi_test
