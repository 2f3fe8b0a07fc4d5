// The native scissor registry: per-device rectangles turned into GL scissor boxes for the window
// (bottom-up), render-target textures (top-down) and scaled high-resolution targets.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>

#include "D3dGameThread.h"
#include "ScissorNative.h"

namespace {

using nerim::test::D3dGameThread;
using Box = std::array<GLint, 4>;

struct ScissorCase {
  const char* name;
  std::array<int32_t, 4> rect;
  uint32_t w, h;
  bool flipped;
  uint32_t rw, rh;
  Box box;
};

const ScissorCase kScissorCases[] = {
    {"window 1280x720", {100, 50, 300, 150}, 1280, 720, false, 1280, 720, {100, 570, 200, 100}},
    {"render-target texture", {100, 50, 300, 150}, 1280, 720, true, 1280, 720, {100, 50, 200, 100}},
    {"hi-res window 2560x1440", {100, 50, 300, 150}, 1280, 720, false, 2560, 1440, {200, 1140, 400, 200}},
    {"hi-res flipped", {100, 50, 300, 150}, 1280, 720, true, 2560, 1440, {200, 100, 400, 200}},
    {"beyond the target", {-10, -10, 5000, 5000}, 1280, 720, false, 1280, 720, {0, 0, 1280, 720}},
    {"render size 0 means unscaled", {100, 50, 300, 150}, 1280, 720, false, 0, 0, {100, 570, 200, 100}},
    // Inverted rectangles clamp to empty boxes instead of negative sizes.
    {"inverted", {300, 150, 100, 50}, 1280, 720, false, 1280, 720, {300, 570, 0, 0}},
    // Non-integer scale rounds each edge: 640x360 shown at 1000x563.
    {"odd scale", {10, 10, 20, 30}, 640, 360, true, 1000, 563, {16, 16, 15, 31}},
    {"extreme values", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 64, 32, false, 64, 32, {0, 0, 64, 32}},
};

Box ScissorBox() {
  Box box{};
  glGetIntegerv(GL_SCISSOR_BOX, box.data());
  return box;
}

TEST(ScissorNativeTest, RectanglesBecomeGLBoxes) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    int key = 0;
    for (const ScissorCase& c : kScissorCases) {
      SCOPED_TRACE(c.name);
      NerimNativeSetScissor(&key, c.rect.data(), true);
      glScissor(1, 2, 3, 4);
      EXPECT_TRUE(NerimNativeApplyScissor(&key, c.w, c.h, c.flipped, c.rw, c.rh));
      EXPECT_EQ(ScissorBox(), c.box);
    }
    NerimNativeForgetScissor(&key);
  });
}

TEST(ScissorNativeTest, DisabledForgottenAndUnknownDevicesDoNotScissor) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  D3dGameThread::Get().Run([] {
    int a = 0, b = 0;
    const int32_t rect[4] = {100, 50, 300, 150};
    EXPECT_FALSE(NerimNativeApplyScissor(&a, 1280, 720, false, 1280, 720));  // never set

    NerimNativeSetScissor(&a, rect, false);
    glScissor(1, 2, 3, 4);
    EXPECT_FALSE(NerimNativeApplyScissor(&a, 1280, 720, false, 1280, 720));
    EXPECT_EQ(ScissorBox(), (Box{1, 2, 3, 4}));  // no GL call when nothing is scissored

    // The rectangle stays stored while disabled; enabling with another overwrites it.
    const int32_t other[4] = {0, 0, 10, 10};
    NerimNativeSetScissor(&b, other, true);
    NerimNativeSetScissor(&a, rect, true);
    EXPECT_TRUE(NerimNativeApplyScissor(&a, 1280, 720, true, 1280, 720));
    EXPECT_EQ(ScissorBox(), (Box{100, 50, 200, 100}));
    EXPECT_TRUE(NerimNativeApplyScissor(&b, 1280, 720, true, 1280, 720));
    EXPECT_EQ(ScissorBox(), (Box{0, 0, 10, 10}));

    NerimNativeForgetScissor(&a);
    EXPECT_FALSE(NerimNativeApplyScissor(&a, 1280, 720, false, 1280, 720));
    EXPECT_TRUE(NerimNativeApplyScissor(&b, 1280, 720, true, 1280, 720));  // others untouched
    NerimNativeForgetScissor(&b);
    NerimNativeSetScissor(&b, nullptr, true);  // no rectangle: ignored
    EXPECT_FALSE(NerimNativeApplyScissor(&b, 1280, 720, true, 1280, 720));
  });
}

// Set and Forget come from the bridge's threads while the render thread applies.
TEST(ScissorNativeTest, SetAndForgetFromOtherThreadsWhileApplying) {
  ASSERT_EQ(D3dGameThread::Get().init().result, 1);
  int key = 0;
  std::thread writer([&key] {
    const int32_t rect[4] = {1, 2, 30, 40};
    for (int i = 0; i < 2000; ++i) {
      NerimNativeSetScissor(&key, rect, (i & 1) != 0);
      if (i % 7 == 0) NerimNativeForgetScissor(&key);
    }
  });
  D3dGameThread::Get().Run([&key] {
    for (int i = 0; i < 2000; ++i) {
      if (NerimNativeApplyScissor(&key, 64, 64, true, 64, 64)) {
        const Box box = ScissorBox();
        EXPECT_EQ(box, (Box{1, 2, 29, 38}));
      }
    }
  });
  writer.join();
  NerimNativeForgetScissor(&key);
}

}  // namespace
