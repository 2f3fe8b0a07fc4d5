// The shell window's pointer without a window: nothing to show it over, so every shape is refused
// and the pointer reads as the arrow. (With a window, under Xvfb, the shell's window test shows
// the shapes.)
#include <gtest/gtest.h>

#include "NerimHost.h"

namespace {

using nerim::host::PointerShape;

TEST(HostCursorTest, WithoutAWindowNoShapeIsShown) {
  ASSERT_EQ(nerim::host::Shell_SdlWindow(), nullptr);
  for (PointerShape shape :
       {PointerShape::Hidden, PointerShape::Arrow, PointerShape::Hand, PointerShape::SizeNWSE}) {
    EXPECT_FALSE(nerim::host::Shell_SetCursor(shape)) << static_cast<int>(shape);
    EXPECT_EQ(nerim::host::Shell_Cursor(), PointerShape::Arrow);
  }
}

}  // namespace
