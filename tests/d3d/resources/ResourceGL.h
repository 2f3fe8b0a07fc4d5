// What the GL tests of textures and buffers share: one device made through the factory on the
// game thread, and a reader that draws every texel of a texture level (through its swizzle) into
// an RGBA8 framebuffer and reads it back with glReadPixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "D3dGameThread.h"
#include "d3d8.h"
#include "zd3d_device.h"

namespace nerim::test {

// GL work of the tests runs on the game thread; each suite has its device there.
class ResourceGLTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  static void OnGame(std::function<void()> fn) { D3dGameThread::Get().Run(std::move(fn)); }

  static IDirect3D8* s_d3d;
  static zd3d::Device* s_device;
};

// Game thread. Draws level `lod` (width x height texels) of texture `name` into an RGBA8 target
// with texelFetch and returns the pixels as R, G, B, A rows, top (texel row 0) first. The GL
// state the device mirrors is put back afterwards.
std::vector<uint8_t> ReadTextureLevel(uint32_t name, unsigned width, unsigned height, int lod, std::string* error);

// True when the GL of this context takes S3TC blocks as they are.
bool GlHasS3tc();

// Largest per-channel difference between two RGBA images (the sizes must agree).
int MaxChannelDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// CPU reference: any table format into R, G, B, A rows (through DecodeToBGRA8).
std::vector<uint8_t> ReferenceRGBA(D3DFORMAT format, const uint8_t* data, unsigned pitch, unsigned width,
                                   unsigned height);

}  // namespace nerim::test
