#include "ImageFileWriter.h"

#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Writes the whole file through the platform's file calls, which resolve Windows-style paths;
// a file that could not be written completely is removed again.
bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
  const bool closed = CloseHandle(file);
  if (complete && closed) return true;
  DeleteFileA(path);
  return false;
}

}  // namespace

bool WritePngImageFile(const char* path, const uint8_t* rgb, UINT width, UINT height) {
  std::vector<uint8_t> png;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!path || !stbi_write_png_to_func(AppendBytes, &png, w, h, 3, rgb, w * 3)) return false;
  return WriteWholeFile(path, png);
}

bool WriteTgaImageFile(const char* path, const uint8_t* rgba, UINT width, UINT height) {
  std::vector<uint8_t> tga;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // stb's TGA writer compresses runs unless told otherwise, and flips nothing.
  if (!path || !stbi_write_tga_to_func(AppendBytes, &tga, w, h, 4, rgba)) return false;
  return WriteWholeFile(path, tga);
}
