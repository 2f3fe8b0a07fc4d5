#include "ImageInfo.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

bool GetImageFileInfo(const char* path, int* width, int* height) {
  int w = 0, h = 0, channels = 0;
  if (!path || !stbi_info(path, &w, &h, &channels)) return false;
  *width = w;
  *height = h;
  return true;
}
