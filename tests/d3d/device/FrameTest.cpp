// Frames on a headless window: Clear, Present and read-back in the three pictures of the back
// buffer, render-target textures, copies, the world pass and the window coming and going.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "DeviceFixture.h"
#include "LogCapture.h"

namespace {

using nerim::test::Bgra;
using nerim::test::DeviceFixture;

using Rgba = std::array<uint8_t, 4>;

// A pixel of whatever framebuffer is bound, in GL coordinates (origin bottom-left).
Rgba GLPixel(int x, int y) {
  // Zeroed first, so a read that fails gives alpha 0 and cannot pass for one of the opaque colours
  // below. The bytes are in RGBA order, unlike the BGRA of the device's read-back.
  Rgba p{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

// A pixel of the window (framebuffer 0).
Rgba WindowPixel(zd3d::Device* d, int x, int y) {
  // This binds framebuffer 0 without the device. Its record of the bound framebuffer is set to
  // match, otherwise the next draw could skip a bind it needs and land in the window.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  d->boundFramebuffer = 0;
  return GLPixel(x, y);
}

constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kBlack = {0, 0, 0, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};

// Right and bottom are exclusive, as Direct3D has it: Rect(0, 0, 32, 16) covers columns 0 to 31
// and rows 0 to 15.
D3DRECT Rect(LONG x1, LONG y1, LONG x2, LONG y2) {
  return {x1, y1, x2, y2};
}

// Gives the tests two views of one device: dev_ for calls through the Direct3D interface, and d_
// for looking at the state behind it, such as the bound framebuffer, the picture in use and the
// dirty flags.
class FrameTest : public DeviceFixture {
 protected:
  // Window and back buffer; ui-hires option: -1 absent, else the file's value.
  void Open(int windowW, int windowH, UINT bbW, UINT bbH, int hires = -1, BOOL autoDepth = TRUE) {
    // The option file is written before the window is posted and the device created, so it is in
    // place for whatever reads it on the way.
    if (hires >= 0) dir_.write("nerim-ui-hires.cfg", std::to_string(hires) + "\n");
    PostWindow(windowW, windowH);
    ASSERT_EQ(Create(bbW, bbH, autoDepth), D3D_OK);
    d_ = device();
  }

  // Read-back rows are as wide as the back buffer, whatever the window's size, and row 0 is the
  // top one.
  Bgra At(const std::vector<Bgra>& pixels, uint32_t x, uint32_t y) {
    return pixels[y * d_->pp.BackBufferWidth + x];
  }

  // Without a rectangle the count is 0 and the whole viewport is cleared. Depth and stencil are
  // left out, so this works with or without a depth surface.
  HRESULT ClearColor(D3DCOLOR color, const D3DRECT* rect = nullptr) {
    return dev_->Clear(rect ? 1 : 0, rect, D3DCLEAR_TARGET, color, 1.0f, 0);
  }

  zd3d::Device* d_ = nullptr;
};

// With window and back buffer both 64x32 the device draws straight into the window: no offscreen
// picture, no scaling and no flipped rows.
TEST_F(FrameTest, DirectPictureClearsPresentsAndReadsBackTopRowFirst) {
  Open(64, 32, 64, 32);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // GL calls and the device's drawing have to run on the game thread, so the body goes through
  // Game. The other tests here do the same for what they draw.
  Game([&] {
    // Alpha 128 on a target without alpha clears opaque.
    EXPECT_EQ(ClearColor(0x80FF0000u), D3D_OK);
    EXPECT_EQ(WindowPixel(d_, 5, 5), kRed);
    EXPECT_FALSE(d_->offscreenActive);
    EXPECT_FALSE(d_->uiHires);
    EXPECT_FALSE(d_->flipped);

    const D3DRECT topLeft = Rect(0, 0, 32, 16);
    EXPECT_EQ(ClearColor(0xFF00FF00u, &topLeft), D3D_OK);
    const auto pixels = ReadBack();
    // The pixels on both sides of the rectangle's edge are checked: (31, 15) is the last green
    // one, while (32, 0) and (0, 16) still hold the red of the first clear, which reads 0, 0, 255
    // in BGRA.
    EXPECT_EQ(At(pixels, 0, 0), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(At(pixels, 31, 15), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(At(pixels, 32, 0), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(At(pixels, 0, 16), (Bgra{0, 0, 255, 255}));
    EXPECT_EQ(WindowPixel(d_, 0, 31), (Rgba{0, 255, 0, 255})) << "the window's top row is GL's last";

    // Each Present moves the global frame counter on by one. The direct picture leaves framebuffer
    // 0 bound, unlike the offscreen one, which ends with -1.
    const int frame = zd3d::g_frame;
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(zd3d::g_frame, frame + 1);
    EXPECT_EQ(d_->boundFramebuffer, 0);
  });
}

TEST_F(FrameTest, ClearHonoursTheViewportAndWhatTheTargetHas) {
  // The last argument turns the automatic depth surface off, which the depth-only clear below
  // needs.
  Open(64, 32, 64, 32, -1, FALSE);
  Game([&] {
    ClearColor(0xFF000000u);
    // Without a depth surface a depth-only clear does nothing, successfully.
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    EXPECT_FALSE(d_->hasDepth);
    EXPECT_EQ(WindowPixel(d_, 5, 5), kBlack);

    // The viewport clips the cleared area.
    const D3DVIEWPORT8 vp = {8, 4, 8, 4, 0.0f, 1.0f};
    dev_->SetViewport(&vp);
    ClearColor(0xFFFFFFFFu);
    const auto pixels = ReadBack();
    // The viewport starts at (8, 4) and is 8 by 4, so it covers columns 8 to 15 and rows 4 to 7.
    // Two pixels just inside are white, and the two just past its right and bottom edges stay
    // black.
    EXPECT_EQ(At(pixels, 8, 4), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(At(pixels, 15, 7), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(At(pixels, 16, 4), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(At(pixels, 8, 8), (Bgra{0, 0, 0, 255}));
    // Clear uses the scissor for its rectangle. It must leave the scissor test off both in GL and
    // in the device's mirror of GL's state, and flag the raster state so that the next draw sets
    // it again.
    EXPECT_EQ(d_->dirtyFlags & zd3d::DirtyRaster, zd3d::DirtyRaster);
    EXPECT_FALSE(d_->mirror.scissorTest);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_FALSE);
  });
}

TEST_F(FrameTest, HighResolutionUiScalesClearRectanglesToTheWindow) {
  Open(2560, 1440, 1280, 720);  // option file absent: allowed
  Game([&] {
    ClearColor(0xFF000000u);
    EXPECT_TRUE(d_->uiHires);
    EXPECT_EQ(zd3d::g_uiHires, 1);
    EXPECT_FALSE(d_->offscreenActive);
    // The game goes on working in 1280x720 while GL draws at 2560x1440, so coordinates are doubled
    // on their way to GL.
    EXPECT_EQ(d_->renderWidth, 2560u);
    EXPECT_EQ(d_->logicalWidth, 1280u);
    const D3DRECT quarter = Rect(0, 0, 640, 360);
    ClearColor(0xFFFFFFFFu, &quarter);
    // The 640x360 rectangle becomes 1280x720. GL counts rows from the bottom, so a box touching
    // the top of a 1440-row window starts at 1440 - 720 = 720.
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 720);
    EXPECT_EQ(box[2], 1280);
    EXPECT_EQ(box[3], 720);
    // Row 1430 lies 10 below the window's top and falls inside the box. Column 1290 is just right
    // of its edge at 1280, and row 700 just under its lower edge at 720.
    EXPECT_EQ(WindowPixel(d_, 10, 1430), kWhite);
    EXPECT_EQ(WindowPixel(d_, 1290, 1430), kBlack);
    EXPECT_EQ(WindowPixel(d_, 10, 700), kBlack);
    // Read-back scales the window back down to the back buffer.
    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 2, 2), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(At(pixels, 1200, 700), (Bgra{0, 0, 0, 255}));
    dev_->Present(nullptr, nullptr, nullptr, nullptr);

    // Native world pass ("nerim-res3d.cfg" 999): the world target is the window's size.
    zd3d::g_sceneNative = 1;
    zd3d::g_scenePercent = 100;
    zd3d::Scene3D_Begin();
    EXPECT_TRUE(d_->worldActive);
    EXPECT_EQ(d_->worldWidth, 2560u);
    EXPECT_EQ(d_->worldHeight, 1440u);
    zd3d::Scene3D_End();
    // The flag is global, so it is switched off again before the next test runs.
    zd3d::g_sceneNative = 0;
  });
}

TEST_F(FrameTest, OffscreenBackBufferIsBlittedFlippedAtPresent) {
  // Option value 0 forbids the high-resolution picture. As the window is twice the back buffer's
  // size, the device has to draw into an offscreen 64x32 picture instead.
  Open(128, 64, 64, 32, 0);
  Game([&] {
    ClearColor(0xFF000000u);
    EXPECT_TRUE(d_->offscreenActive);
    EXPECT_FALSE(d_->uiHires);
    EXPECT_TRUE(d_->flipped);
    EXPECT_EQ(d_->offWidth, 64u);
    const D3DRECT quarter = Rect(0, 0, 32, 16);
    ClearColor(0xFFFFFFFFu, &quarter);
    const auto pixels = ReadBack();
    // Read-back still gives the top row first although this picture is stored flipped, so the
    // caller need not know which picture is in use.
    EXPECT_EQ(At(pixels, 0, 0), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(At(pixels, 40, 20), (Bgra{0, 0, 0, 255}));

    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    // -1 means that no framebuffer is known to be bound: Present has changed the binding for its
    // blit, so the next draw must bind afresh.
    EXPECT_EQ(d_->boundFramebuffer, -1);
    // Scaled by 2, the white 32x16 quarter fills 64x32 at the window's top left, which is GL
    // columns 0 to 63 and rows 32 to 63. The two black samples lie below it and to its right.
    EXPECT_EQ(WindowPixel(d_, 10, 60), kWhite) << "the back buffer's top is the window's top";
    EXPECT_EQ(WindowPixel(d_, 10, 10), kBlack);
    EXPECT_EQ(WindowPixel(d_, 100, 60), kBlack);
  });
}

TEST_F(FrameTest, RenderTargetTexturesAreFlippedTargetsWithAlpha) {
  Open(32, 16, 32, 16);
  IDirect3DTexture8* texture = nullptr;
  IDirect3DSurface8* level = nullptr;
  Game([&] {
    ASSERT_EQ(
        dev_->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
        D3D_OK);
    texture->GetSurfaceLevel(0, &level);
    ASSERT_EQ(dev_->SetRenderTarget(level, nullptr), D3D_OK);
    // SetRenderTarget also resets the viewport to the whole new target, here 16x8 instead of the
    // back buffer's 32x16.
    D3DVIEWPORT8 vp{};
    dev_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 16u);
    EXPECT_EQ(vp.Height, 8u);

    ClearColor(0x80FF0000u);
    EXPECT_TRUE(d_->flipped);
    EXPECT_TRUE(d_->hasAlpha);
    // Read without binding anything: the clear has just left the texture's framebuffer bound. This
    // target has alpha, so the 0x80 survives, whereas the window turned the same colour opaque.
    const Rgba p = GLPixel(3, 3);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[3], 128, 1) << "about 0.502";
    const D3DRECT top = Rect(0, 0, 16, 2);
    ClearColor(0xFF00FF00u, &top);
    EXPECT_EQ(GLPixel(3, 0), (Rgba{0, 255, 0, 255})) << "Direct3D's top row is the texture's first";
    // Row 7 lies outside the two green rows at the top, so it keeps its red from the first clear.
    EXPECT_EQ(GLPixel(3, 7)[0], 255);

    // An image surface is no render target: refused, nothing changes.
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
    EXPECT_EQ(dev_->SetRenderTarget(image, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface8* current = nullptr;
    ASSERT_EQ(dev_->GetRenderTarget(&current), D3D_OK);
    // The refused call has left the old target in place. GetRenderTarget adds a reference, hence
    // the Release that follows.
    EXPECT_EQ(current, level);
    current->Release();
    image->Release();
    level->Release();
    texture->Release();
  });
}

TEST_F(FrameTest, DestroyingTheCurrentRenderTargetTextureReturnsToTheBackBuffer) {
  Open(32, 16, 32, 16);
  Game([&] {
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    texture->GetSurfaceLevel(0, &level);
    dev_->SetRenderTarget(level, nullptr);
    ClearColor(0xFF0000FFu);
    // The framebuffer entry is there once something has been drawn or cleared on the target, which
    // is why the clear comes before this check.
    ASSERT_EQ(d_->fbos.size(), 1u);
    // These two calls drop the references the test itself holds; what remains is the device's hold
    // on its current target.
    level->Release();
    texture->Release();
    // The engine lets go of it once too often: the device must not draw into freed memory.
    EXPECT_EQ(texture->Release(), 0u);
    // Destroying the texture has to do two things: point the device back at its back buffer, and
    // drop the framebuffer entry that was built on the texture.
    EXPECT_EQ(d_->renderTarget, d_->backBuffer);
    EXPECT_EQ(d_->fbos.size(), 0u);
    // The viewport is still the texture's 8x8: the window's top-left corner is cleared.
    EXPECT_EQ(ClearColor(0xFFFF0000u), D3D_OK);
    // An 8x8 viewport at the top left of a 16-row window covers GL rows 8 to 15, so (1, 15) is in
    // its top row.
    EXPECT_EQ(WindowPixel(d_, 1, 15), kRed);
  });
}

TEST_F(FrameTest, DepthSurfacesDecideDepthAndStencil) {
  Open(32, 16, 32, 16);
  Game([&] {
    struct Case {
      const char* name;
      D3DFORMAT format;
      bool stencil;
    };
    // Stencil follows the format and not the number of depth bits: D24S8 has it, D24X8 with as
    // many depth bits does not.
    const Case kCases[] = {
        {"D16", D3DFMT_D16, false}, {"D24S8", D3DFMT_D24S8, true}, {"D24X8", D3DFMT_D24X8, false}};
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(
        dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
        D3D_OK);
    texture->GetSurfaceLevel(0, &level);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      IDirect3DSurface8* depth = nullptr;
      ASSERT_EQ(dev_->CreateDepthStencilSurface(16, 16, c.format, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
      dev_->SetRenderTarget(level, depth);
      // All three buffers are asked for even when the format has no stencil. The call must still
      // succeed and clear what there is.
      EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.5f, 3),
                D3D_OK);
      EXPECT_TRUE(d_->hasDepth);
      EXPECT_EQ(d_->hasStencil, c.stencil);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
      IDirect3DSurface8* got = nullptr;
      EXPECT_EQ(dev_->GetDepthStencilSurface(&got), D3D_OK);
      EXPECT_EQ(got, depth);
      got->Release();
      // A null target keeps the current one, while a null depth surface takes the depth away. That
      // makes the device drop its reference, so the test's Release below brings the count to 0.
      dev_->SetRenderTarget(nullptr, nullptr);
      EXPECT_EQ(dev_->GetDepthStencilSurface(&got), D3DERR_NOTFOUND);
      EXPECT_EQ(depth->Release(), 0u) << "the device gave its reference back";
    }
    // The automatic depth surface gets the entry's own renderbuffer.
    dev_->SetRenderTarget(level, d_->autoDepth);
    // This clear is what makes the device build the framebuffer entry for the new pair; the last
    // entry in the list is then the one to look at.
    ClearColor(0);
    EXPECT_TRUE(d_->hasStencil);
    EXPECT_NE(d_->fbos.back().depthRenderbuffer, 0u);
    // Reset drops the entries on the automatic surface.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    pp.EnableAutoDepthStencil = TRUE;
    // Exactly one entry may go: the pair with the automatic surface, which Reset replaces. The
    // count is taken just before, so entries from the loop above do not matter.
    const size_t before = d_->fbos.size();
    EXPECT_EQ(dev_->Reset(&pp), D3D_OK);
    EXPECT_EQ(d_->fbos.size(), before - 1);
    level->Release();
    texture->Release();
    // A colour format is refused as a depth surface. The released level pointer is reused here
    // merely as a place for the output.
    EXPECT_EQ(dev_->CreateDepthStencilSurface(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, &level),
              D3DERR_INVALIDCALL);
  });
}

TEST_F(FrameTest, CopyRectsClipsAndMarksTextureLevels) {
  Open(16, 8, 16, 8);
  Game([&] {
    IDirect3DSurface8* src = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &src), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(src->LockRect(&locked, nullptr, 0), D3D_OK);
    // Each pixel's low byte holds its row in the high hex digit and its column in the low one. A
    // copied value thus tells where it came from: 0x47 would be row 4, column 7.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
            0xFF000000u | static_cast<uint32_t>(y * 16 + x);
    src->UnlockRect();
    // Reads one pixel back through a lock. The row offset uses Pitch, as a row may be longer than
    // its pixels.
    auto value = [](IDirect3DSurface8* s, int x, int y) {
      D3DLOCKED_RECT l{};
      s->LockRect(&l, nullptr, 0);
      const uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(l.pBits) + y * l.Pitch)[x];
      s->UnlockRect();
      return v;
    };

    IDirect3DSurface8* whole = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &whole), D3D_OK);
    const RECT unused = {1, 1, 2, 2};
    EXPECT_EQ(dev_->CopyRects(src, &unused, 0, whole, nullptr), D3D_OK) << "count 0 copies the whole source";
    EXPECT_EQ(value(whole, 0, 0), 0xFF000000u);
    EXPECT_EQ(value(whole, 7, 7), 0xFF000077u);

    IDirect3DSurface8* part = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &part), D3D_OK);
    // The first rectangle is 4x4 and goes to (5, 5), so only 3x3 fits into the 8x8 destination.
    // Its last pixel (7, 7) comes from source (4, 4), hence 0x44. The second moves a single pixel
    // to (0, 7).
    const RECT rects[2] = {{2, 2, 6, 6}, {0, 0, 1, 1}};
    const POINT points[2] = {{5, 5}, {0, 7}};
    EXPECT_EQ(dev_->CopyRects(src, rects, 2, part, points), D3D_OK);
    EXPECT_EQ(value(part, 5, 5), 0xFF000022u);
    EXPECT_EQ(value(part, 7, 7), 0xFF000044u) << "clipped to the destination";
    // Next to the copied area the surface still holds the zeros it started with, so nothing was
    // written outside the clipped rectangle.
    EXPECT_EQ(value(part, 4, 4), 0u);
    EXPECT_EQ(value(part, 0, 7), 0xFF000000u);

    // A source rectangle reaching outside the source is cut to it, never read beyond it.
    IDirect3DSurface8* outside = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &outside), D3D_OK);
    // Cut to the source this is the whole 8x8. Without a destination point each pixel keeps its
    // place, so both corners hold their own values.
    const RECT wide = {-2, -3, 20, 20};
    EXPECT_EQ(dev_->CopyRects(src, &wide, 1, outside, nullptr), D3D_OK);
    EXPECT_EQ(value(outside, 0, 0), 0xFF000000u);
    EXPECT_EQ(value(outside, 7, 7), 0xFF000077u);
    // A destination left of the edge cuts the source by as much: columns 0 to 2 are lost, and (0,
    // 0) receives row 1, column 3, which is 0x13.
    const POINT negative = {-3, 0};
    const RECT row = {0, 1, 8, 2};
    EXPECT_EQ(dev_->CopyRects(src, &row, 1, outside, &negative), D3D_OK);
    EXPECT_EQ(value(outside, 0, 0), 0xFF000013u);

    IDirect3DSurface8* other = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_R5G6B5, &other), D3D_OK);
    // CopyRects does not convert, so differing formats are refused. So is a compressed source,
    // even when both surfaces are DXT1.
    EXPECT_EQ(dev_->CopyRects(src, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->CopyRects(src, nullptr, 0, nullptr, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface8* dxt = nullptr;
    IDirect3DSurface8* dxt2 = nullptr;
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_DXT1, &dxt), D3D_OK);
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_DXT1, &dxt2), D3D_OK);
    EXPECT_EQ(dev_->CopyRects(dxt, nullptr, 0, dxt2, nullptr), D3DERR_INVALIDCALL);

    // Into a texture level: the copied rectangle becomes dirty.
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    const RECT small = {0, 0, 2, 3};
    const POINT at = {4, 1};
    EXPECT_EQ(dev_->CopyRects(src, &small, 1, level, &at), D3D_OK);
    // The 2x3 rectangle placed at (4, 1) ends at column 6 and row 4. Right and bottom of the dirty
    // area are exclusive, like those of a RECT.
    const zd3d::Texture::Level& l0 = static_cast<zd3d::Texture*>(texture)->levels[0];
    EXPECT_TRUE(l0.dirty);
    EXPECT_EQ(l0.dirtyLeft, 4);
    EXPECT_EQ(l0.dirtyTop, 1);
    EXPECT_EQ(l0.dirtyRight, 6);
    EXPECT_EQ(l0.dirtyBottom, 4);

    // The back buffer as source is read back first.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* shot = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(dev_->CreateImageSurface(16, 8, D3DFMT_X8R8G8B8, &shot), D3D_OK);
    EXPECT_EQ(dev_->CopyRects(back, nullptr, 0, shot, nullptr), D3D_OK);
    EXPECT_EQ(value(shot, 15, 7), 0xFFFF0000u);

    // GetBackBuffer and GetSurfaceLevel each gave a reference, so back and level are released
    // along with the surfaces created here.
    for (IDirect3DSurface8* s : {src, whole, part, outside, other, dxt, dxt2, level, back, shot})
      s->Release();
    texture->Release();
  });
  // Off the render thread the back buffer cannot be read.
  IDirect3DSurface8* back = nullptr;
  IDirect3DSurface8* shot = nullptr;
  dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  ASSERT_EQ(dev_->CreateImageSurface(16, 8, D3DFMT_X8R8G8B8, &shot), D3D_OK);
  EXPECT_EQ(dev_->CopyRects(back, nullptr, 0, shot, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->GetFrontBuffer(shot), D3DERR_INVALIDCALL);
  back->Release();
  shot->Release();
}

TEST_F(FrameTest, UpdateTexturePairsLevelsBySize) {
  Open(16, 8, 16, 8);
  Game([&] {
    IDirect3DTexture8* src = nullptr;
    IDirect3DTexture8* dst = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &src), D3D_OK);
    // The destination's 4x4 top level has no partner in the source's 8x8 level. Pairing starts at
    // the source level of the same size: 1 goes to 0, and 2 goes to 1.
    ASSERT_EQ(dev_->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dst), D3D_OK);
    for (UINT level = 0; level < 3; ++level) {
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(src->LockRect(level, &locked, nullptr, 0), D3D_OK);
      // The sides are 8, 4 and 2, and each level is filled with its own byte, 10, 11 or 12, so the
      // copied data names its source level.
      const UINT side = 8u >> level;
      for (UINT y = 0; y < side; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 10 + level, side * 4);
      src->UnlockRect(level);
    }
    EXPECT_EQ(dev_->UpdateTexture(src, dst), D3D_OK);
    zd3d::Texture* d = static_cast<zd3d::Texture*>(dst);
    ASSERT_NE(d->levels[0].data, nullptr);
    EXPECT_EQ(d->levels[0].data[0], 11) << "source level 1 (4x4) went to level 0";
    // Level 1 is 2x2 pixels of 4 bytes, 16 in all, so byte 15 is its last and shows that the level
    // was copied to its end.
    EXPECT_EQ(d->levels[1].data[15], 12);
    EXPECT_TRUE(d->levels[0].dirty);
    EXPECT_TRUE(d->levels[1].dirty);

    IDirect3DTexture8* other = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &other), D3D_OK);
    // The top sizes could be paired here as well, 4x4 with source level 1, but the formats differ
    // and the call is refused.
    EXPECT_EQ(dev_->UpdateTexture(src, other), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->UpdateTexture(nullptr, dst), D3DERR_INVALIDCALL);
    src->Release();
    dst->Release();
    other->Release();
  });
}

TEST_F(FrameTest, ResourceCreationChecksItsArguments) {
  Open(16, 8, 16, 8);
  // The pointer starts non-null, so the null found after the refused call was written by
  // CreateTexture itself.
  IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
  EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_D24S8, D3DPOOL_DEFAULT, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_P8, D3DPOOL_DEFAULT, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, nullptr), D3DERR_INVALIDCALL);
  IDirect3DVertexBuffer8* vb = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
  EXPECT_EQ(dev_->CreateVertexBuffer(0, 0, 0, D3DPOOL_DEFAULT, &vb), D3DERR_INVALIDCALL);
  IDirect3DIndexBuffer8* ib = nullptr;
  // A colour format is no index format and is refused. The INDEX32 call after it has the same size
  // and usage, so the format alone makes the difference.
  EXPECT_EQ(dev_->CreateIndexBuffer(16, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev_->CreateIndexBuffer(16, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib), D3D_OK);
  D3DINDEXBUFFER_DESC desc{};
  ib->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  EXPECT_EQ(desc.Size, 16u);
  ib->Release();
  IDirect3DSurface8* surface = nullptr;
  EXPECT_EQ(dev_->CreateRenderTarget(0, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &surface),
            D3DERR_INVALIDCALL);
  // A format number the device does not know is refused, where a known one would give a surface.
  EXPECT_EQ(dev_->CreateImageSurface(4, 4, static_cast<D3DFORMAT>(12345), &surface), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev_->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, FALSE, &surface), D3D_OK);
  D3DSURFACE_DESC sdesc{};
  surface->GetDesc(&sdesc);
  EXPECT_EQ(sdesc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  EXPECT_EQ(sdesc.Pool, D3DPOOL_DEFAULT);
  surface->Release();
  IDirect3DSurface8* back = nullptr;
  // There is a single back buffer, so index 3 and the RIGHT type are not looked at; only a null
  // output is an error.
  EXPECT_EQ(dev_->GetBackBuffer(3, D3DBACKBUFFER_TYPE_RIGHT, &back), D3D_OK);
  EXPECT_EQ(back, d_->backBuffer);
  back->Release();
  EXPECT_EQ(dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(FrameTest, WorldPassDrawsAtReducedResolution) {
  dir_.write("nerim-res3d.cfg", "50\n");
  Open(256, 128, 256, 128);
  nerim::test::LogCapture log;
  Game([&] {
    // The scale is a global read by Scene3D_Begin, so setting it between two passes changes the
    // size of the next one.
    zd3d::g_scenePercent = 50;
    ClearColor(0xFF0000FFu);
    zd3d::Scene3D_Begin();
    ASSERT_TRUE(d_->worldActive);
    // Half of 256x128 is 128x64, so neither side falls under the smallest allowed one, 64.
    EXPECT_EQ(d_->worldWidth, 128u);
    EXPECT_EQ(d_->worldHeight, 64u);
    // The world is drawn in back-buffer coordinates into the smaller target.
    const D3DRECT quarter = Rect(0, 0, 128, 64);
    ClearColor(0xFFFF0000u, &quarter);
    // The render size is now the world target's while the logical size stays the back buffer's.
    // The 128x64 rectangle therefore clears 64x32 pixels of the target.
    EXPECT_EQ(d_->renderWidth, 128u);
    EXPECT_EQ(d_->logicalWidth, 256u);
    zd3d::Scene3D_End();
    EXPECT_FALSE(d_->worldActive);
    // Scene3D_End stretches the target over the whole window. The red quarter is back at 128x64,
    // and the black around it covers the blue drawn before the pass.
    EXPECT_EQ(WindowPixel(d_, 20, 120), kRed) << "top-left quarter";
    EXPECT_EQ(WindowPixel(d_, 200, 20), kBlack) << "the world target was cleared opaque black";

    // Too small a side becomes 64; a forgotten pass is closed by Present.
    zd3d::g_scenePercent = 40;
    zd3d::Scene3D_Begin();
    // 40 percent of 256 is 102.4, cut to 102; 40 percent of 128 would be 51, so the height is
    // raised to 64. The two sides are limited separately, and the shape may change.
    EXPECT_EQ(d_->worldWidth, 102u);
    EXPECT_EQ(d_->worldHeight, 64u);
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(d_->worldActive);

    // At full resolution without the high-resolution picture there is no world pass.
    zd3d::g_scenePercent = 100;
    zd3d::Scene3D_Begin();
    EXPECT_FALSE(d_->worldActive);
  });
  bool logged = false;
  for (const auto& line : log.Lines())
    logged |= line.text.find("nerim: mundo em 128x64 (50%)") != std::string::npos;
  EXPECT_TRUE(logged);
}

// Headless, the window is a pbuffer whose swap neither waits nor flushes: frames heavier than the
// game's own work would pile up in the driver without a bound. Each frame here blends many
// full-screen quads (blending keeps the rasteriser from dropping covered work); a fence the test
// puts before each Present marks the end of that frame's drawing.
TEST_F(FrameTest, PresentLeavesNoMoreThanTwoFramesUnfinished) {
  Open(256, 256, 256, 256);
  Game([&] {
    // The order of the members has to match the vertex format set below: position with rhw first,
    // then the diffuse colour.
    struct Vertex {
      float x, y, z, rhw;
      D3DCOLOR color;
    };
    // Direct3D 8 puts pixel centres on whole coordinates, so a quad from -0.5 to 255.5 covers
    // pixels 0 to 255 exactly. The low alpha, 0x10, makes each quad a real blend.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0x10FFFFFFu},
                            {255.5f, -0.5f, 0, 1, 0x10FFFFFFu},
                            {-0.5f, 255.5f, 0, 1, 0x10FFFFFFu},
                            {255.5f, 255.5f, 0, 1, 0x10FFFFFFu}};
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Stage 0 passes the vertex colour and alpha through, so no texture is needed.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);

    constexpr int kFrames = 8;
    std::vector<GLsync> drawn;
    for (int frame = 0; frame < kFrames; ++frame) {
      ClearColor(0xFF000000u);
      for (int i = 0; i < 300; ++i) dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
      // Placed after the frame's last draw and before its Present, the fence signals once all 300
      // quads are done.
      drawn.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
      ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      // After the Present of frame 2, frame 0 must be finished, after that of frame 3, frame 1,
      // and so on. The timeout is 0, so the test only looks at the fence; waiting here would hide
      // a Present that does not hold back.
      if (frame >= 2) {
        const GLenum status = glClientWaitSync(drawn[static_cast<size_t>(frame - 2)], 0, 0);
        EXPECT_TRUE(status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED)
            << "frame " << frame - 2 << " still unfinished after the Present of frame " << frame;
      }
      EXPECT_LE(d_->FramesInFlight(), zd3d::Device::kMaxFramesInFlight);
    }
    // Deleted on the game thread, as GL sync objects need the context. These are the test's own
    // fences; the device counts its frames in FramesInFlight.
    for (GLsync fence : drawn) glDeleteSync(fence);
    // A device going away takes the fences of its last frames with it.
  });
}

TEST_F(FrameTest, GetFrontBufferFillsAnImageSurface) {
  Open(16, 8, 16, 8);
  Game([&] {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
    IDirect3DSurface8* shot = nullptr;
    IDirect3DSurface8* small = nullptr;
    IDirect3DSurface8* x8 = nullptr;
    // The three surfaces differ in one point each: 20x10 is larger than the 16x8 back buffer and
    // is accepted, 8x8 is too narrow, and the 16x8 one has the right size but the wrong format.
    ASSERT_EQ(dev_->CreateImageSurface(20, 10, D3DFMT_A8R8G8B8, &shot), D3D_OK);
    ASSERT_EQ(dev_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &small), D3D_OK);
    ASSERT_EQ(dev_->CreateImageSurface(16, 8, D3DFMT_X8R8G8B8, &x8), D3D_OK);
    EXPECT_EQ(dev_->GetFrontBuffer(shot), D3D_OK);
    D3DLOCKED_RECT l{};
    shot->LockRect(&l, nullptr, 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(l.pBits)[0], 0xFF102030u);
    // Pixel 16 of the first row is the first one right of the 16 copied columns, so it still holds
    // its initial 0.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(l.pBits)[16], 0u) << "beyond the back buffer untouched";
    shot->UnlockRect();
    EXPECT_EQ(dev_->GetFrontBuffer(small), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->GetFrontBuffer(x8), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->GetFrontBuffer(nullptr), D3DERR_INVALIDCALL);
    shot->Release();
    small->Release();
    x8->Release();
  });
}

TEST_F(FrameTest, WithoutAWindowNothingIsDrawnUntilItComes) {
  // Open is not used because it posts a window; the device is created without one and d_ is set by
  // hand.
  ASSERT_EQ(Create(32, 16), D3D_OK);
  d_ = device();
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  Game([&] {
    EXPECT_EQ(ClearColor(0xFFFF0000u), D3D_OK);
    // Clear reports success but finds no framebuffer to draw into. The framebuffer flag stays
    // dirty, so the setup is tried again once a window is there.
    EXPECT_FALSE(d_->framebufferReady);
    EXPECT_NE(d_->dirtyFlags & zd3d::DirtyFramebuffer, 0u);
    // The frame counter moves on even though nothing is shown, so code that counts frames does not
    // stand still without a window.
    const int frame = zd3d::g_frame;
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(zd3d::g_frame, frame + 1);
    std::vector<uint8_t> pixels(32 * 16 * 4);
    EXPECT_FALSE(d_->ReadBackbuffer(pixels.data(), 32 * 4));
  });
  // Off the render thread Present and Clear only report success.
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);

  // Cleared so that the flags found below can come only from the window's arrival.
  d_->dirtyFlags = 0;
  PostWindow(32, 16);  // through the device's window callback
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // A new window makes the framebuffer, the viewport and the raster state out of date, and the
  // exact match also shows that nothing else is flagged. The bound framebuffer becomes unknown,
  // -1, for the same reason.
  EXPECT_EQ(d_->dirtyFlags, zd3d::DirtyRaster | zd3d::DirtyFramebuffer | zd3d::DirtyViewport);
  EXPECT_EQ(d_->boundFramebuffer, -1);
  Game([&] {
    EXPECT_EQ(ClearColor(0xFFFF0000u), D3D_OK);
    EXPECT_TRUE(d_->framebufferReady);
    EXPECT_EQ(WindowPixel(d_, 3, 3), kRed);
  });

  // The view goes away: the device is lost again and draws nothing, state setting goes on.
  auto pumped = game_->Post([] { ZibarPlatform_PumpEvents(5000); });
  // The pump was queued on the game thread before this call, so that thread can take the event
  // while this one posts it. Waiting for the pump afterwards makes sure the device has seen the
  // loss before the checks.
  NerimIOS_PostWindowLost(5000);
  pumped.get();
  // The test has taken the window away itself, so the fixture's note that one is posted is
  // cleared.
  windowPosted_ = false;
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(d_->boundFramebuffer, -1);
  EXPECT_EQ(dev_->SetRenderState(D3DRS_ZENABLE, 0), D3D_OK);
  Game([&] {
    // The same rule as before the first window: success is reported and the framebuffer is not
    // ready.
    EXPECT_EQ(ClearColor(0xFF00FF00u), D3D_OK);
    EXPECT_FALSE(d_->framebufferReady);
  });
}

}  // namespace
