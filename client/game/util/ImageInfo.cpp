#include "ImageInfo.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
// The readers the texture loader leaves out stay out here too (no game image is PNM, PIC, PSD or
// HDR, and the PNM header reader overflows an int on a crafted number).
#define STBI_NO_PNM
#define STBI_NO_PIC
#define STBI_NO_PSD
#define STBI_NO_HDR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

bool GetImageFileInfo(const char* path, int* width, int* height) {
  int w = 0, h = 0, channels = 0;
  if (!path || !stbi_info(path, &w, &h, &channels)) return false;
  *width = w;
  *height = h;
  return true;
}
