/*
 * Decodes an image file into a tightly packed RGB array and counts pixels in it. Read must succeed
 * before At is used; the two counting methods clip their rectangle to the picture, so on an empty
 * one they return 0.
 */
#include "Picture.h"

#include <algorithm>
#include <cstdlib>

// stb_image's implementation, private to this file (the product compiles its own copy).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace nerim::test {

bool Picture::Read(const std::string& path) {
  *this = Picture();
  int width = 0, height = 0, channels = 0;
  // The last argument forces three channels per pixel, while channels still receives the file's
  // own count.
  stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
  if (!pixels) return false;
  rgb_.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  stbi_image_free(pixels);
  width_ = width;
  height_ = height;
  fileChannels_ = channels;
  return true;
}

Rgb Picture::At(int x, int y) const {
  // Rows follow each other without padding: at width 4, pixel (1, 2) starts at byte (2 * 4 + 1) *
  // 3 = 27. Nothing is clipped here, so x and y must lie inside the picture.
  const uint8_t* p =
      rgb_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 3;
  return {p[0], p[1], p[2]};
}

int Picture::Count(int x0, int x1, int y0, int y1, bool (*is)(const Rgb&)) const {
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) n += is(At(x, y));
  return n;
}

int Picture::CountColour(int x0, int x1, int y0, int y1, uint32_t rgb) const {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  int n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) {
      const Rgb c = At(x, y);
      // All three channels must match: for 0xFF8000, green may be 116 to 140.
      n += std::abs(c.r - r) <= 12 && std::abs(c.g - g) <= 12 && std::abs(c.b - b) <= 12;
    }
  return n;
}

}  // namespace nerim::test
