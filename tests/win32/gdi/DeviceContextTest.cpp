// Device contexts, DIB sections, stock brushes, selection and deletion, called as a Windows
// program calls them.
#include <gtest/gtest.h>

#include <cstring>

#include "GdiTestSupport.h"
#include "windows.h"

namespace {

using gdi_test::Canvas;
using gdi_test::Font;
using gdi_test::FontDir;

// Fields not set here stay zero from the braces, so biCompression is 0, which is BI_RGB. The
// height keeps its sign: negative means the rows run top-down, positive bottom-up.
BITMAPINFO Header(LONG width, LONG height, WORD bitCount) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bitCount;
  return info;
}

TEST(GdiDeviceContext, NewDcStartsBlackOnWhiteOpaque) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // Each setter returns the value it replaces. The first call therefore reads the default, and the
  // second proves that the first one was stored.
  EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), 0u);
  EXPECT_EQ(SetTextColor(dc, 0), RGB(1, 2, 3));
  EXPECT_EQ(SetBkColor(dc, RGB(9, 8, 7)), 0x00FFFFFFu);
  EXPECT_EQ(SetBkColor(dc, 0), RGB(9, 8, 7));
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiDeviceContext, InvalidDcsAreRefused) {
  int notAnObject = 0;
  // The address of a local int was never handed out as a handle, so it must be refused even though
  // it points to readable memory.
  HDC foreign = reinterpret_cast<HDC>(&notAnObject);
  Canvas canvas(4, 4);
  // A live handle of the wrong kind: the DC functions have to check what an object is, not only
  // that it exists.
  HDC bitmapAsDc = reinterpret_cast<HDC>(canvas.bitmap());
  for (HDC dc : {static_cast<HDC>(nullptr), foreign, bitmapAsDc}) {
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    // Failure is 0 here and not CLR_INVALID. The colour setters can't use 0 for that, because 0 is
    // black, a valid previous colour.
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), 0);
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), nullptr);
    EXPECT_FALSE(TextOutW(dc, 0, 0, L"a", 1));
    SIZE size{7, 7};
    EXPECT_FALSE(GetTextExtentPoint32W(dc, L"a", 1, &size));
    ABCFLOAT abc{};
    EXPECT_FALSE(GetCharABCWidthsFloatW(dc, 'a', 'a', &abc));
  }
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(&notAnObject)));
  EXPECT_FALSE(DeleteObject(nullptr));
}

TEST(GdiDeviceContext, DeletedDcIsNoLongerADc) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  // The stale handle must fail the lookup here too, so a deleted DC gets the same answer as one
  // that never existed.
  EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
}

TEST(GdiDeviceContext, ScreenDcIsSharedAndNeverDeleted) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // The window handle is made up. The same DC comes back whatever window is passed.
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1234)), screen);
  EXPECT_FALSE(DeleteDC(screen));
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_FALSE(DeleteObject(screen));
  // The DC still answers after both refused deletions. Passing OPAQUE reads the mode without
  // changing it, which matters because the DC is shared.
  EXPECT_EQ(SetBkMode(screen, OPAQUE), OPAQUE);
}

TEST(GdiDeviceContext, ScreenDcDrawsNothing) {
  // The screen DC has no pixels of its own; even a DIB selected into it stays untouched.
  FontDir fonts;
  fonts.Add(gdi_test::LiberationFont("LiberationSans-Regular.ttf"), "arial.ttf");
  Font font("Arial", -16);
  HDC screen = GetDC(nullptr);
  BITMAPINFO info = Header(32, -32, 32);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(screen, bitmap);
  HGDIOBJ oldFont = SelectObject(screen, font);
  EXPECT_TRUE(TextOutW(screen, 0, 0, L"WWW", 3));
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // A new section is all zeros, as AcceptsOnly32BitHeaders checks, so a nonzero pixel would mean
  // that text or background had been written.
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(pixels[i], 0u) << i;
  SelectObject(screen, oldFont);
  // The screen DC outlives this test, so the bitmap is swapped out before it is deleted below.
  SelectObject(screen, oldBitmap);
  ReleaseDC(nullptr, screen);
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(GdiDibSection, AcceptsOnly32BitHeaders) {
  struct Case {
    const char* name;
    LONG width, height;
    WORD bitCount;
    bool made;
  };
  // The 8 by 4, 32 bit bottom-up row is the base. The other rows change one header field of it, so
  // a refusal can be traced to that field.
  const Case kCases[] = {
      {"top-down", 8, -4, 32, true},  {"bottom-up", 8, 4, 32, true},  {"24 bit", 8, 4, 24, false},
      {"16 bit", 8, 4, 16, false},    {"8 bit", 8, 4, 8, false},      {"zero width", 0, 4, 32, false},
      {"negative width", -8, 4, 32, false}, {"zero height", 8, 0, 32, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    BITMAPINFO info = Header(c.width, c.height, c.bitCount);
    // Starts as a non-null junk value, so that finding null after a refusal proves the call
    // cleared it.
    void* bits = reinterpret_cast<void*>(0x1);
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!c.made) {
      EXPECT_EQ(bitmap, nullptr);
      EXPECT_EQ(bits, nullptr);
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // The sign of the height is only the row order, so it is dropped: 8 by -4 gives 32 pixels, as
    // 8 by 4 does.
    const size_t count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height < 0 ? -c.height : c.height);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(pixels[i], 0u);
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  void* bits = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  BITMAPINFO info = Header(8, 8, 24);
  // With no place to store the pixel pointer, the refusal must not try to clear it.
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GdiSelectObject, ReturnsWhatWasSelectedBefore) {
  FontDir fonts;
  fonts.Add(gdi_test::LiberationFont("LiberationSans-Regular.ttf"), "arial.ttf");
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = Header(4, 4, 32);
  // The pixel pointer is optional: with a valid header, passing null for it still makes a bitmap.
  HBITMAP first = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HBITMAP second = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  Font fontA("Arial", -12);
  Font fontB("Arial", -20);

  // Bitmaps: the stock bitmap comes back first, and the stock bitmap cannot be deleted.
  HGDIOBJ stockBitmap = SelectObject(dc, first);
  ASSERT_NE(stockBitmap, nullptr);
  EXPECT_FALSE(DeleteObject(stockBitmap));
  EXPECT_EQ(SelectObject(dc, second), first);
  EXPECT_EQ(SelectObject(dc, stockBitmap), second);

  // Fonts: none at first.
  EXPECT_EQ(SelectObject(dc, fontA), nullptr);
  EXPECT_EQ(SelectObject(dc, fontB), static_cast<HGDIOBJ>(fontA.get()));
  EXPECT_EQ(SelectObject(dc, fontA), static_cast<HGDIOBJ>(fontB.get()));

  // Brushes: the first stock brush stands for "none selected".
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  EXPECT_EQ(SelectObject(dc, black), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, GetStockObject(GRAY_BRUSH)), black);

  // Neither a DC nor nothing can be selected.
  HDC other = CreateCompatibleDC(nullptr);
  // A refused selection returns null, the same answer the first font selection gave above, so null
  // alone does not tell a caller that the call failed.
  EXPECT_EQ(SelectObject(dc, other), nullptr);
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);

  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  // Deleting the DC left the objects alive.
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(DeleteObject(second));
  // The handle died with the first deletion, so the two successes above came from live objects.
  EXPECT_FALSE(DeleteObject(first));
}

TEST(GdiStockObjects, BrushesAreStockAndSurviveDeletion) {
  // Indices 0 to 5 run from WHITE_BRUSH to NULL_BRUSH.
  for (int index = 0; index <= 5; ++index) EXPECT_NE(GetStockObject(index), nullptr) << index;
  EXPECT_NE(GetStockObject(WHITE_BRUSH), GetStockObject(BLACK_BRUSH));
  // Indices outside the known range, above or below, fall back to the white brush instead of null.
  EXPECT_EQ(GetStockObject(42), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetStockObject(-1), GetStockObject(WHITE_BRUSH));

  HGDIOBJ brush = GetStockObject(BLACK_BRUSH);
  // Deleting a stock brush reports success but removes nothing, whereas deleting the stock bitmap
  // reports failure.
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(brush));  // still there
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, GetStockObject(WHITE_BRUSH)), brush);
  EXPECT_TRUE(DeleteDC(dc));
}

// Deleting an object that a DC still holds must not leave the DC pointing at freed memory:
// the DC then behaves as if nothing of that kind were selected.
TEST(GdiDeleteObject, SelectedObjectsAreDetachedFromTheirDc) {
  FontDir fonts;
  fonts.Add(gdi_test::LiberationFont("LiberationSans-Regular.ttf"), "arial.ttf");
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = Header(16, 16, 32);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ stockBitmap = SelectObject(dc, bitmap);
  // A raw handle, because the test itself deletes the font while the DC still holds it.
  HFONT font = gdi_test::MakeFont("Arial", -12);
  SelectObject(dc, font);

  EXPECT_TRUE(DeleteObject(font));
  // Starts nonzero, so the zeros below show that the failed call wrote to the size.
  SIZE size{1, 1};
  EXPECT_FALSE(GetTextExtentPoint32W(dc, L"a", 1, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(size.cy, 0);
  EXPECT_TRUE(DeleteObject(bitmap));
  // Both the font and the bitmap are gone by now, yet drawing text still reports success.
  EXPECT_TRUE(TextOutW(dc, 0, 0, L"a", 1));
  // Selecting the stock bitmap returns the stock bitmap itself: deleting the selected one had
  // already put the DC back to it.
  EXPECT_EQ(SelectObject(dc, stockBitmap), stockBitmap);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
