// Image data the client's way for tests: generated files in a Plov archive registered with the
// pack manager, and the resource factory table holding the graphics core's image kinds. Open and
// Close run on the thread that loads (the game thread for tests on the real emulation); the
// device must outlive Close, which tears the pools and resources down in the shutdown order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GraphicResourceKinds.h"
#include "GraphicSubImage.h"
#include "PythonResource.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/ImageWriters.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test {

using ImageFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A DDS file of these header fields followed by the levels of img's mip chain (all of them when
// levels is 0).
inline std::vector<uint8_t> DdsFile(DdsLayout layout, const DdsHeaderFields& fields, const RgbaImage& img,
                                    size_t levels = 0) {
  std::vector<uint8_t> out = DdsHeader(fields);
  const std::vector<RgbaImage> chain = MipChain(img);
  for (size_t i = 0; i < chain.size() && (levels == 0 || i < levels); ++i) {
    const std::vector<uint8_t> bytes = EncodeDdsLevel(layout, chain[i]);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

class ImageData {
 public:
  // Call on the loading thread; failures are test failures.
  void Open(const TempDir& dir, const ImageFiles& files) {
    PlovArchiveWriter writer;
    for (const auto& [name, bytes] : files) writer.Add(name, bytes);
    const std::string archive = dir.file("images.plv");
    ASSERT_TRUE(writer.WriteTo(archive));
    packs_ = std::make_unique<CVornPackManager>();
    ASSERT_TRUE(packs_->RegisterPack(archive.c_str(), "*"));
    RegisterGraphicResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
  }

  void Close() {
    if (resources_) resources_->Destroy();
    resources_.reset();
    packs_.reset();
    CResource::SetDeleteImmediately(false);
  }

  CResourceManager& Manager() { return resources_->GetResourceManager(); }
  CResource* Get(const std::string& path) { return Manager().GetResourcePointer(path.c_str()); }
  // The image resource of a path (null when the path gives none or something else).
  CGraphicImage* Image(const std::string& path) {
    CResource* r = Get(path);
    return r && r->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(r) : nullptr;
  }

 private:
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonResource> resources_;
};

}  // namespace nerim::test
