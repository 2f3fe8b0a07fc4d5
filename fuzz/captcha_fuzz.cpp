// The captcha a server sends: Base64 text that the expanded image box decodes (standard alphabet up
// to the first "=", foreign characters skipped, the size worked out from the text and capped) and
// then hands to the texture loader as a picture, on the recording Direct3D fake. The first input
// byte picks the form of the rest: the text as it is, or bytes the target encodes first (bit 0),
// with line breaks every 76 characters (bit 1), so that whole pictures reach the image decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ExpandedImageBox.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "d3dx_image.h"
#include "writers/UiArtwork.h"

namespace {

struct World {
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;

  World() {
    if (!(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) & CGraphicDevice::CREATE_OK))
      std::abort();
  }
};

// Pictures may claim sizes far beyond their bytes, up to the loader's side bound; keep each run
// small. The loader's own header readers give the size, DDS files their header's.
bool Small(const std::vector<uint8_t>& bytes) {
  constexpr uint64_t kMaxPixels = 1u << 18;
  if (bytes.size() >= 20 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
    uint32_t height = 0, width = 0;
    std::memcpy(&height, bytes.data() + 12, 4);
    std::memcpy(&width, bytes.data() + 16, 4);
    return uint64_t(width) * height <= kMaxPixels;
  }
  UINT width = 0, height = 0;
  return !zd3d::D3DXImageSize(bytes.data(), UINT(bytes.size()), &width, &height) ||
         uint64_t(width) * height <= kMaxPixels;
}

// The system's image decoder copies an empty first IDAT chunk of a PNG from a buffer it has not
// allocated yet: a copy of zero bytes from a null pointer, harmless, but UBSan stops on it. Such
// files are left out.
bool EmptyFirstPngData(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                            uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) return length == 0;
    at += 12 + size_t(length);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static World world;
  const uint8_t mode = data[0];
  const std::string text =
      (mode & 1) ? nerim::test::Base64Text(std::vector<uint8_t>(data + 1, data + size), (mode & 2) ? 76 : 0)
                 : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<uint8_t> bytes;
  if (UI::CExpandedImageBox::DecodeBase64(text.c_str(), &bytes) &&
      (!Small(bytes) || EmptyFirstPngData(bytes)))
    return 0;
  {
    UI::CExpandedImageBox box(nullptr);
    if (box.LoadImageFromBase64(text.c_str())) {
      // A picture that loaded gives the window its size.
      if (box.GetWidth() <= 0 || box.GetHeight() <= 0) std::abort();
      if (static_cast<UI::CWindow&>(box).GetWidth() != box.GetWidth()) std::abort();
    }
  }
  // The fake's log of calls would grow over the run, and every leak check scans it.
  world.fake.ClearCalls();
  return 0;
}
