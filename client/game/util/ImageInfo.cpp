#include "ImageInfo.h"

#include <cstdint>

#include "MappedFile.h"
#include "d3dx_image.h"

// The header is read by the texture loader's own checked reader, so a file it would refuse (a
// JPEG whose Huffman tables overrun the decoder's, a PNG chunk past the end) is no image here
// either. The file is mapped, so only the pages the reader looks at are read.
bool GetImageFileInfo(const char* path, int* width, int* height) {
  if (!path || !*path) return false;
  CMappedFile file;
  const void* data = nullptr;
  if (!file.Create(path, &data, 0, 0)) return false;
  unsigned w = 0, h = 0;
  if (!zd3d::D3DXImageSize(static_cast<const uint8_t*>(data), file.Size(), &w, &h)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
