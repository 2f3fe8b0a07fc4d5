// An image file read back as RGB, top row first: what the client drew, for the tests that look at
// its pictures and screenshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nerim::test {

struct Rgb {
  int r, g, b;
};

class Picture {
 public:
  // False (and an empty picture) when the file is missing or not an image.
  bool Read(const std::string& path);

  int width() const { return width_; }
  int height() const { return height_; }
  int fileChannels() const { return fileChannels_; }  // as the file holds them, before RGB
  const std::vector<uint8_t>& rgb() const { return rgb_; }
  Rgb At(int x, int y) const;
  // The pixels of [x0, x1) x [y0, y1), clipped to the picture, that is() takes.
  int Count(int x0, int x1, int y0, int y1, bool (*is)(const Rgb&)) const;
  // The pixels of [x0, x1) x [y0, y1), clipped to the picture, within 12 of each channel of an
  // opaque colour (0xRRGGBB).
  int CountColour(int x0, int x1, int y0, int y1, uint32_t rgb) const;

 private:
  int width_ = 0, height_ = 0, fileChannels_ = 0;
  std::vector<uint8_t> rgb_;
};

}  // namespace nerim::test
