/*
 * Builds what the GDI tests stand on: a temporary font directory, logical fonts, bitmaps that can
 * be read back pixel by pixel, and a comparison with stored pictures. A test fills a FontDir,
 * makes a font, selects it into a Canvas, draws, and takes the result out through Pixels(), which
 * puts rows top first whatever the memory order. MatchesGolden then checks such a picture against
 * a PPM file, or writes that file in regeneration mode. The font directory is one setting shared
 * by all users of the GDI, so one FontDir should live at a time.
 */
#include "GdiTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gdi_test {

std::string LiberationFont(const std::string& file) { return std::string(kLiberationDir) + file; }
std::string DejaVuFont(const std::string& file) { return std::string(kDejaVuDir) + file; }

// data_ is declared before fonts_, so it already exists when its path is used here.
FontDir::FontDir() : fonts_(data_.file("fonts")) {
  std::filesystem::create_directories(fonts_);
  ZibarGdi_SetFontDirectory(fonts_.c_str());
}

// Sets null, not the directory that was set before. The body runs before the members are
// destroyed, so the setting is gone before data_ is.
FontDir::~FontDir() { ZibarGdi_SetFontDirectory(nullptr); }

// Overwrites a file already stored under that name; a failed copy throws and so fails the test.
void FontDir::Add(const std::string& source, const std::string& storedName) const {
  std::filesystem::copy_file(source, fonts_ + "/" + storedName,
                             std::filesystem::copy_options::overwrite_existing);
}

void FontDir::Clear() const {
  for (const auto& entry : std::filesystem::directory_iterator(fonts_)) std::filesystem::remove_all(entry.path());
}

HFONT MakeFont(const char* face, LONG height, LONG weight, bool italic) {
  LOGFONTA font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfItalic = italic ? 1 : 0;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = ANTIALIASED_QUALITY;
  // The struct was zeroed, so stopping one short of LF_FACESIZE leaves a terminating null even for
  // a longer name.
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&font);
}

Canvas::Canvas(int width, int height, bool topDown) : width_(width), height_(height), topDown_(topDown) {
  dc_ = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks for rows stored top first, a positive one for the last row first.
  info.bmiHeader.biHeight = topDown ? -height : height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t*>(bits);
  previousBitmap_ = SelectObject(dc_, bitmap_);
}

Canvas::~Canvas() {
  if (fontSelected_) SelectObject(dc_, previousFont_ ? previousFont_ : nullptr);
  // The bitmap has to leave the DC before DeleteObject, since GDI does not delete a selected one.
  SelectObject(dc_, previousBitmap_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

uint32_t Canvas::At(int x, int y) const {
  // With height 30 stored bottom-up, y 0 is memory row 29. Pixels are 32 bits, so rows have no
  // padding and width_ is the stride. Coordinates are not checked.
  const int row = topDown_ ? y : height_ - 1 - y;
  return bits_[static_cast<size_t>(row) * width_ + x];
}

void Canvas::Set(int x, int y, uint32_t pixel) {
  const int row = topDown_ ? y : height_ - 1 - y;
  bits_[static_cast<size_t>(row) * width_ + x] = pixel;
}

void Canvas::Fill(uint32_t pixel) {
  for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i) bits_[i] = pixel;
}

void Canvas::Use(HFONT font) {
  HGDIOBJ previous = SelectObject(dc_, font);
  // Only the first call records what the DC held, so a later font does not replace the value the
  // destructor puts back.
  if (!fontSelected_) {
    previousFont_ = previous;
    fontSelected_ = true;
  }
}

std::vector<uint32_t> Canvas::Pixels() const {
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) pixels.push_back(At(x, y));
  return pixels;
}

bool WritePpm(const std::string& path, const Image& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (uint32_t pixel : image.pixels) {
    const char rgb[3] = {static_cast<char>((pixel >> 16) & 0xFF), static_cast<char>((pixel >> 8) & 0xFF),
                         static_cast<char>(pixel & 0xFF)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

bool ReadPpm(const std::string& path, Image* image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string magic;
  int width = 0;
  int height = 0;
  int maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  // A failed extraction leaves a zero or an empty magic and ends here too. The size limit keeps
  // the buffer below at 48 MiB or less.
  if (magic != "P6" || width <= 0 || height <= 0 || maxValue != 255 || width > 4096 || height > 4096) return false;
  in.get();  // the one white-space byte before the samples
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return false;
  // The caller's image is touched only once the whole file has passed the checks.
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image->pixels.size(); ++i)
    image->pixels[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  return true;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const Image& image, int tolerance) {
  const std::string golden = std::string(NERIM_GDI_GOLDEN_DIR) + "/" + name + ".ppm";
  const char* regen = std::getenv("NERIM_REGEN_GOLDEN");
  if (regen && std::strcmp(regen, "1") == 0) {
    if (!WritePpm(golden, image)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "regenerated " << golden;
  }
  Image expected;
  if (!ReadPpm(golden, &expected))
    return ::testing::AssertionFailure() << "cannot read " << golden
                                         << " (make it with NERIM_REGEN_GOLDEN=1)";
  // The loop below indexes both pixel arrays with one counter, so the sizes must agree first.
  if (expected.width != image.width || expected.height != image.height)
    return ::testing::AssertionFailure() << name << ": size " << image.width << "x" << image.height
                                         << ", golden " << expected.width << "x" << expected.height;
  int mismatches = 0;
  std::ostringstream first;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    bool off = false;
    for (int shift : {16, 8, 0}) {
      const int a = static_cast<int>((image.pixels[i] >> shift) & 0xFF);
      const int b = static_cast<int>((expected.pixels[i] >> shift) & 0xFF);
      // With tolerance 1, 0x80 against 0x81 passes and 0x82 does not. The top byte is not
      // compared.
      if (std::abs(a - b) > tolerance) off = true;
    }
    if (off && mismatches++ == 0) {
      first << " first at (" << i % image.width << ", " << i / image.width << "): 0x" << std::hex
            << image.pixels[i] << " vs golden 0x" << expected.pixels[i];
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  WritePpm(name + ".actual.ppm", image);
  return ::testing::AssertionFailure() << name << ": " << mismatches << " pixels differ;" << first.str()
                                       << " (actual image left as " << name << ".actual.ppm)";
}

}  // namespace gdi_test
