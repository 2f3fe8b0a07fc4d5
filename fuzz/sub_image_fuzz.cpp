// Sub-image files: the key/value lines, the title, the parent's path built from the version and
// the file's own folder, the rectangle. The resource manager knows the image kinds, so parent
// paths become resources (and nested sub-images) whose loads find no file. The first input byte
// picks the sub-image's own path and whether the title and version lines come before the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "GraphicSubImage.h"
#include "ResourceManager.h"

namespace {

class Probe : public CGraphicSubImage {
 public:
  using CGraphicSubImage::CGraphicSubImage;
  bool Load(const uint8_t* data, size_t size) { return OnLoad(int(size), data); }
  void Unload() { OnClear(); }
};

CResource* NewImage(const char* path) {
  return new CGraphicImage(path);
}
CResource* NewSubImage(const char* path) {
  return new CGraphicSubImage(path);
}

CResourceManager& Manager() {
  static CResourceManager* manager = [] {
    auto* m = new CResourceManager;
    for (const char* extension : {"png", "tga", "dds", "jpg", "bmp", "mse"})
      m->RegisterResourceNewFunctionPointer(extension, NewImage);
    m->RegisterResourceNewFunctionPointer("sub", NewSubImage);
    CResource::SetDeleteImmediately(true);
    return m;
  }();
  return *manager;
}

const char* const kOwnPaths[] = {"ui\\game\\x.sub", "x.sub", "d:\\tolv work\\ui\\public\\slot\\00.sub", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  CResourceManager& manager = Manager();
  {
    std::string text;
    if (data[0] & 0x4) text += "title subimage\n";
    if (data[0] & 0x8) text += "version 2.0\n";
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    Probe probe(kOwnPaths[data[0] % (sizeof kOwnPaths / sizeof kOwnPaths[0])]);
    if (probe.Load(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
      // Whatever was read, the image answers for itself.
      (void)probe.GetWidth();
      (void)probe.GetHeight();
      if (!probe.IsEmpty()) std::abort();  // no parent can load without files
    }
    probe.Unload();
  }
  // Every path named so far stays in the table: start afresh now and then.
  static int runs = 0;
  if (++runs % 512 == 0) manager.Destroy();
  return 0;
}
