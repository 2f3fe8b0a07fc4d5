// The app's bundle on this host: its resources are compiled into the program (the updater
// screen's images, drawn at build time by nerim_updater_art).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
// stb_image refuses an image wider or taller than this, so a decoded RGBA buffer takes at most
// 4096 * 4096 * 4 = 67,108,864 bytes.
#define STBI_MAX_DIMENSIONS 4096
#include <stb/stb_image.h>

#include <cstring>

#include "NerimHost.h"

namespace nerim::host {

extern const unsigned char kUpdaterBackgroundJpg[];
extern const size_t kUpdaterBackgroundJpgSize;
extern const unsigned char kUpdaterLogoPng[];
extern const size_t kUpdaterLogoPngSize;

namespace {

struct Resource {
  const char* name;
  const char* type;
  const unsigned char* bytes;
  // A pointer, because the value is defined elsewhere: the table needs only its address, so it
  // doesn't depend on initialisation order.
  const size_t* size;
};

const Resource kResources[] = {
    {"updater_background", "jpg", kUpdaterBackgroundJpg, &kUpdaterBackgroundJpgSize},
    {"updater_logo", "png", kUpdaterLogoPng, &kUpdaterLogoPngSize},
};

}  // namespace

bool Bundle_Resource(const std::string& name, const std::string& type, const unsigned char** bytes,
                     size_t* size) {
  for (const Resource& r : kResources) {
    // Both parts must match exactly, case included: "jpg" finds the background, "jpeg" finds
    // nothing.
    if (name != r.name || type != r.type) continue;
    // Either output may be null; the bytes stay owned by the program and must not be freed.
    if (bytes) *bytes = r.bytes;
    if (size) *size = *r.size;
    return true;
  }
  return false;
}

bool Bundle_Image(const std::string& name, const std::string& type, BundleImage* image) {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  if (!Bundle_Resource(name, type, &bytes, &size)) return false;
  int width = 0, height = 0, channels = 0;
  // The final 4 forces RGBA output whatever the file's own channel count, which the copy below
  // relies on.
  stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 4);
  if (!pixels) return false;
  // Written only after decoding succeeds, so a failure leaves the caller's image untouched.
  image->width = width;
  image->height = height;
  image->rgba.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace nerim::host
