// Frames, render targets and framebuffers: which GL framebuffer receives the drawing, the three
// pictures of the back buffer, Present, Clear, the world pass, read-back, resource creation and
// the destroy notices of dying resources.
#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "NerimMainIOS.h"
#include "zd3d_buffer.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_format.h"
#include "zd3d_texture.h"
#include "zd3d_log.h"

namespace {

// Cached answer of NerimUiHiresWanted: -1 means the setting file has not been read yet, otherwise
// 0 or 1. NerimUiHiresForget puts -1 back to force a new read.
std::atomic<int> s_uiHiresWanted{-1};

// Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2. A shared edge is therefore
// rounded the same way wherever it is computed, so neighbouring rectangles neither gap nor
// overlap.
int32_t Round(double v) {
  return static_cast<int32_t>(std::floor(v + 0.5));
}

// A colour renderbuffer, a depth-stencil renderbuffer and a framebuffer with both; leaves the
// framebuffer bound and returns its completeness status.
GLenum MakeTarget(uint32_t width, uint32_t height, uint32_t* framebuffer, uint32_t* color, uint32_t* depth) {
  // The two renderbuffers must share one size and exist before they are attached. The renderbuffer
  // and framebuffer bindings both change here, so callers have to correct boundFramebuffer
  // afterwards.
  const GLsizei w = static_cast<GLsizei>(width);
  const GLsizei h = static_cast<GLsizei>(height);
  glGenRenderbuffers(1, color);
  glBindRenderbuffer(GL_RENDERBUFFER, *color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenRenderbuffers(1, depth);
  glBindRenderbuffer(GL_RENDERBUFFER, *depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glGenFramebuffers(1, framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *depth);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER);
}

// The names are zeroed after deletion, so a second call does nothing and a test such as `if
// (worldFramebuffer)` tells whether the target exists. GL rebinds 0 when the bound framebuffer is
// deleted, which makes the caller's binding record stale.
void DropTarget(uint32_t* framebuffer, uint32_t* color, uint32_t* depth) {
  if (*framebuffer) glDeleteFramebuffers(1, framebuffer);
  if (*color) glDeleteRenderbuffers(1, color);
  if (*depth) glDeleteRenderbuffers(1, depth);
  *framebuffer = *color = *depth = 0;
}

// Accepts a standalone render target, the back buffer, or a level of a texture created as a render
// target. The surface must not be null; SetRenderTarget tests that first.
bool IsRenderTargetSurface(const zd3d::Surface* s) {
  if (s->kind == zd3d::kSurfRenderTarget || s->kind == zd3d::kSurfBackBuffer) return true;
  return s->kind == zd3d::kSurfTextureLevel && s->texture && s->texture->isRenderTarget;
}

// A plain downcast without a check: the interface pointer must come from this library's own
// Surface. Null stays null, which the callers rely on for their own tests.
zd3d::Surface* AsSurface(IDirect3DSurface8* s) {
  return static_cast<zd3d::Surface*>(s);
}

// Steps down through IDirect3DTexture8 because that is the interface Texture implements. The cast
// is unchecked, so it holds only for this library's two-dimensional textures; null stays null.
zd3d::Texture* AsTexture(IDirect3DBaseTexture8* t) {
  return static_cast<zd3d::Texture*>(static_cast<IDirect3DTexture8*>(t));
}

}  // namespace

namespace zd3d {

// Reads the setting once and then answers from the cache, since ApplyFramebuffer asks on each
// evaluation for the back buffer. A missing file or one that does not start with a number gives 1;
// "0" gives 0, and another number such as "-3" gives 1. Two threads arriving together may both
// read the file, which only repeats the work.
int NerimUiHiresWanted() {
  int wanted = s_uiHiresWanted.load(std::memory_order_acquire);
  if (wanted >= 0) return wanted;
  int value = 1;
  if (FILE* f = std::fopen("nerim-ui-hires.cfg", "r")) {
    if (std::fscanf(f, "%d", &value) != 1) value = 1;
    std::fclose(f);
  }
  wanted = value != 0 ? 1 : 0;
  s_uiHiresWanted.store(wanted, std::memory_order_release);
  return wanted;
}

// Only clears the cached answer. The file is read again when ApplyFramebuffer next evaluates the
// back buffer, so a changed setting has no effect before that.
void NerimUiHiresForget() {
  s_uiHiresWanted.store(-1, std::memory_order_release);
}

// Start of the world pass for callers that have no device pointer. Without a device it does
// nothing; g_device is read once so the test and the call use the same pointer.
void Scene3D_Begin() {
  if (Device* device = g_device) device->SceneBegin();
}

// Counterpart of Scene3D_Begin. Calling it with no pass open is harmless, because SceneEnd returns
// at once when worldActive is false.
void Scene3D_End() {
  if (Device* device = g_device) device->SceneEnd();
}

// ---- framebuffers ------------------------------------------------------------------------------

void Device::EnsureOffscreenBackbuffer() {
  // The target is kept as long as the back buffer size stays the same. A size change drops it
  // together with its picture.
  const uint32_t w = pp.BackBufferWidth;
  const uint32_t h = pp.BackBufferHeight;
  if (offFramebuffer && offWidth == w && offHeight == h) return;
  DropTarget(&offFramebuffer, &offColor, &offDepth);
  const GLenum status = MakeTarget(w, h, &offFramebuffer, &offColor, &offDepth);
  // MakeTarget left the new framebuffer bound. Recording that keeps the comparison in
  // ApplyFramebuffer true to the GL state and spares a second bind.
  boundFramebuffer = static_cast<int32_t>(offFramebuffer);
  offWidth = w;
  offHeight = h;
  if (status != GL_FRAMEBUFFER_COMPLETE)
    __android_log_print(6, "ZibarD3D8", "arka tampon fbo eksik 0x%x", status);
  __android_log_print(4, "ZibarD3D8", "ekran disi arka tampon %ux%u", w, h);
}

// Finds or builds the framebuffer for a colour and depth pair. The cache is keyed by the surface
// addresses, so OnSurfaceDestroyed must remove the entries of a dying surface, or a new one at the
// same address would get the old framebuffer. ApplyFramebuffer holds bindMutex around the call,
// which protects the list. A result of 0 means the colour could not be attached, and the two
// outputs are then left untouched.
uint32_t Device::GetFBO(Surface* color, Surface* depth, bool* hasDepthOut, bool* hasStencilOut) {
  for (const FboEntry& e : fbos) {
    if (e.color == color && e.depth == depth) {
      *hasDepthOut = e.hasDepth;
      *hasStencilOut = e.hasStencil;
      return e.framebuffer;
    }
  }
  // No entry matched, so a new framebuffer is made and bound here; boundFramebuffer follows at
  // once because the attachments below act on the bound one.
  FboEntry entry;
  entry.color = color;
  entry.depth = depth;
  glGenFramebuffers(1, &entry.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, entry.framebuffer);
  boundFramebuffer = static_cast<int32_t>(entry.framebuffer);

  // A render target surface brings its own renderbuffer. A texture level counts only if Sync
  // succeeds, since the GL texture has to exist before it can be attached; level 0 is what gets
  // attached.
  bool attached = false;
  if (color->kind == kSurfRenderTarget) {
    const uint32_t rb = color->Renderbuffer();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    attached = rb != 0;
  } else if (color->kind == kSurfTextureLevel && color->texture && color->texture->Sync()) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->texture->glTexture, 0);
    attached = true;
  }
  // Nothing is cached on failure. With boundFramebuffer at -1 the early exit of ApplyFramebuffer
  // is not taken, so the next clear or draw tries again.
  if (!attached) {
    glDeleteFramebuffers(1, &entry.framebuffer);
    boundFramebuffer = -1;
    return 0;
  }

  if (depth) {
    entry.hasDepth = true;
    if (depth->kind == kSurfDepthStencil) {
      const uint32_t rb = depth->Renderbuffer();
      // The 16-bit depth formats have no stencil part and go to the depth attachment alone. The
      // others use the combined attachment.
      const bool depthOnly = depth->format == D3DFMT_D16_LOCKABLE || depth->format == D3DFMT_D16;
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthOnly ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                                GL_RENDERBUFFER, rb);
      // Stencil is reported by the D3D format, not by the GL storage. A format such as D24X8 uses
      // the combined attachment too, yet reports no stencil, so Clear skips its stencil bit.
      entry.hasStencil =
          depth->format == D3DFMT_D15S1 || depth->format == D3DFMT_D24S8 || depth->format == D3DFMT_D24X4S4;
    } else {
      // A depth surface of another kind has no renderbuffer to share here, so the entry gets a
      // private one in the size of the colour surface. The entry owns it, and OnSurfaceDestroyed
      // deletes it along with the framebuffer.
      glGenRenderbuffers(1, &entry.depthRenderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, entry.depthRenderbuffer);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(color->width),
                            static_cast<GLsizei>(color->height));
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                entry.depthRenderbuffer);
      entry.hasStencil = true;
    }
  }
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE)
    __android_log_print(6, "ZibarD3D8", "fbo eksik 0x%x (renk %ux%u fmt %d)", status, color->width,
                        color->height, static_cast<int>(color->format));
  // The entry is cached even when incomplete, so the message above appears once for a pair and not
  // on each switch to it.
  fbos.push_back(entry);
  *hasDepthOut = entry.hasDepth;
  *hasStencilOut = entry.hasStencil;
  return entry.framebuffer;
}

// Turns the current targets into a bound GL framebuffer and the sizes, orientation and depth,
// stencil and alpha flags that drawing and Clear use. It must succeed before any clear or draw;
// false means there is nowhere to draw. Two sizes come out: the logical one, in which the game
// gives its coordinates, and the render one, which is the real pixel size.
bool Device::ApplyFramebuffer() {
  // Nothing to do while the targets are unchanged and the binding is known. A boundFramebuffer of
  // -1 means other code changed the GL binding, which forces a new evaluation.
  if (!(dirtyFlags & DirtyFramebuffer) && boundFramebuffer != -1) return framebufferReady;
  // The targets are used well past the reading of their pointers (attached, synced, measured): a
  // resource dying on another thread waits in its destroy notice until the evaluation is done,
  // so neither target can be freed under it.
  std::lock_guard<std::mutex> guard(bindMutex);
  // The flag is cleared before the work so that a failing branch can set it again. Raster and
  // viewport state depend on the orientation and sizes found below, so they are marked with it.
  dirtyFlags &= ~static_cast<uint32_t>(DirtyFramebuffer);
  dirtyFlags |= DirtyRaster | DirtyViewport;

  uint32_t framebuffer = 0;
  bool flip = false, depthOn = false, stencilOn = false, alphaOn = false;
  uint32_t lw, lh, rw, rh;
  Surface* target = renderTarget;
  Surface* depth = depthStencil;
  if (target && target != backBuffer) {
    framebuffer = GetFBO(target, depth, &depthOn, &stencilOn);
    if (!framebuffer) {
      framebufferReady = false;
      return false;
    }
    alphaOn = target->ColorHasAlpha();
    // Off the back buffer the two sizes are equal, and row 0 of the GL image holds the top row of
    // the D3D picture, hence the flip.
    lw = rw = target->width;
    lh = rh = target->height;
    flip = true;
  } else {
    // Without a window there is no back buffer to draw to. The flag is set again so that the next
    // call looks for the window anew.
    if (!Egl_HasWindow()) {
      framebufferReady = false;
      dirtyFlags |= DirtyFramebuffer;
      return false;
    }
    const uint32_t W = static_cast<uint32_t>(std::max(Egl_SurfaceWidth(), 0));
    const uint32_t H = static_cast<uint32_t>(std::max(Egl_SurfaceHeight(), 0));
    const uint32_t w = pp.BackBufferWidth;
    const uint32_t h = pp.BackBufferHeight;
    // Both sides must be strictly smaller than the window. A 1280x720 back buffer on a 1920x1080
    // window is drawn straight into the window at full size; a 1280x1080 one fails the height test
    // and goes through the offscreen target instead.
    uiHires = NerimUiHiresWanted() != 0 && w < W && h < H;
    g_uiHires = uiHires ? 1 : 0;
    if (uiHires) {
      offscreenActive = false;
      framebuffer = 0;
      rw = W;
      rh = H;
    } else {
      // Equal sizes need no intermediate picture: the window itself is the back buffer. Any
      // difference goes through the offscreen target, which Present scales to the window.
      offscreenActive = W != w || H != h;
      if (offscreenActive) {
        EnsureOffscreenBackbuffer();
        framebuffer = offFramebuffer;
        flip = true;
      }
      rw = w;
      rh = h;
    }
    // During the world pass the drawing goes to the world target, while the logical size set below
    // stays that of the back buffer, so the game's coordinates need no change. The offscreen
    // target has been prepared above all the same, because SceneEnd copies into it.
    if (worldActive && worldFramebuffer) {
      framebuffer = worldFramebuffer;
      rw = worldWidth;
      rh = worldHeight;
      flip = true;
    }
    // The back buffer pictures bring their own depth and stencil, so the bound depth surface only
    // decides whether they are used. Alpha stays off here, which makes Clear write an alpha of 1.
    depthOn = stencilOn = depth != nullptr;
    lw = w;
    lh = h;
  }

  // GetFBO and EnsureOffscreenBackbuffer may have bound this framebuffer already, in which case
  // the bind is skipped.
  if (boundFramebuffer != static_cast<int32_t>(framebuffer)) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    boundFramebuffer = static_cast<int32_t>(framebuffer);
  }
  // The clip-space adjustment and the pre-transformed mapping follow the orientation and both
  // sizes (the sub-pixel step is measured in render pixels).
  if (flip != flipped || lw != logicalWidth || lh != logicalHeight || rw != renderWidth ||
      rh != renderHeight) {
    ++transformSerial;
    ++viewportSerial;
    uniformDirty |= kUniformTransform | kUniformViewport;
    mirror.scissorGeneration = 0;  // the registry's rectangle lands elsewhere
  }
  flipped = flip;
  hasDepth = depthOn;
  hasStencil = stencilOn;
  hasAlpha = alphaOn;
  logicalWidth = lw;
  logicalHeight = lh;
  renderWidth = rw;
  renderHeight = rh;
  framebufferReady = true;
  return true;
}

// ---- render targets ----------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(IDirect3DSurface8* rtInterface, IDirect3DSurface8* dsInterface) {
  // A null target keeps the current one, while a null depth surface removes the depth buffer. A
  // surface that cannot be a target is refused before any state changes.
  Surface* rt = AsSurface(rtInterface);
  Surface* ds = AsSurface(dsInterface);
  if (rt && !IsRenderTargetSurface(rt)) return D3DERR_INVALIDCALL;

  // The old surfaces are only noted under the lock and released after it. A last Release can lead
  // to OnSurfaceDestroyed, which takes bindMutex too, and locking a std::mutex twice on one thread
  // would hang.
  Surface* releaseTarget = nullptr;
  Surface* releaseDepth = nullptr;
  uint32_t width, height;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    if (rt && rt != renderTarget) {
      // The device holds a reference on a surface set by the game, but none here for the back
      // buffer or the automatic depth surface. The AddRef and Release sides must make the same
      // exception, or the counts drift.
      if (rt != backBuffer) rt->AddRef();
      if (renderTarget != backBuffer) releaseTarget = renderTarget;
      renderTarget = rt;
    }
    if (ds != depthStencil) {
      if (ds && ds != autoDepth) ds->AddRef();
      if (depthStencil != autoDepth) releaseDepth = depthStencil;
      depthStencil = ds;
    }
    // Measured under the lock: the target (kept when rt is null) may be dying on another thread.
    const Surface* target = renderTarget ? renderTarget : backBuffer;
    const bool isBack = target == backBuffer;
    width = isBack ? pp.BackBufferWidth : target->width;
    height = isBack ? pp.BackBufferHeight : target->height;
  }
  if (releaseTarget) releaseTarget->Release();
  if (releaseDepth) releaseDepth->Release();

  // As in D3D8, setting a target resets the viewport to the whole of it, even when the target did
  // not change. A caller wanting a smaller viewport has to set it afterwards.
  viewport = {0, 0, width, height, 0.0f, 1.0f};
  dirtyFlags |= DirtyRaster | DirtyFramebuffer | DirtyViewport;
  ++transformSerial;
  ++viewportSerial;
  uniformDirty |= kUniformTransform | kUniformViewport;
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** out) {
  // The reference is added under the lock so that the surface cannot go away between reading the
  // pointer and counting it. The caller must release it. With no target the output is null and the
  // result is D3DERR_NOTFOUND.
  if (!out) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(bindMutex);
  *out = renderTarget;
  if (!renderTarget) return D3DERR_NOTFOUND;
  renderTarget->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** out) {
  // Works as GetRenderTarget does: the caller owns a new reference, and after SetRenderTarget with
  // a null depth surface the output is null with D3DERR_NOTFOUND.
  if (!out) return D3DERR_INVALIDCALL;
  std::lock_guard<std::mutex> guard(bindMutex);
  *out = depthStencil;
  if (!depthStencil) return D3DERR_NOTFOUND;
  depthStencil->AddRef();
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8** out) {
  // The index and type are ignored, so each request gives the same surface, with a reference the
  // caller must release.
  if (!out) return D3DERR_INVALIDCALL;
  backBuffer->AddRef();
  *out = backBuffer;
  return D3D_OK;
}

// ---- clear and present -------------------------------------------------------------------------

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
  // GL calls are valid only on the thread that owns the context. Elsewhere, or with nowhere to
  // draw, the clear is dropped but still reports success.
  if (!Egl_IsRenderThread()) return D3D_OK;
  if (!ApplyFramebuffer()) return D3D_OK;

  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
  // Planes the current target lacks are left out silently. The two flags come from
  // ApplyFramebuffer, which is why it runs first.
  if ((flags & D3DCLEAR_ZBUFFER) && hasDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & D3DCLEAR_STENCIL) && hasStencil) mask |= GL_STENCIL_BUFFER_BIT;
  if (mask == 0) return D3D_OK;

  if (mask & GL_COLOR_BUFFER_BIT) {
    // D3DCOLOR is laid out as ARGB: 0xFF336699 gives red 0.2, green 0.4 and blue 0.6.
    const float r = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(color & 0xFF) / 255.0f;
    const float a = hasAlpha ? static_cast<float>((color >> 24) & 0xFF) / 255.0f : 1.0f;
    glClearColor(r, g, b, a);
    // glClear obeys the write masks, so a mask left by an earlier draw would stop the clear. They
    // are opened through the mirror to keep its record correct, and DirtyRaster at the end brings
    // the game's masks back.
    mirror.SetColorMask(true, true, true, true);
  }
  if (mask & GL_DEPTH_BUFFER_BIT) {
    glClearDepthf(z);
    mirror.SetDepthMask(true);
  }
  if (mask & GL_STENCIL_BUFFER_BIT) {
    glClearStencil(static_cast<GLint>(stencil));
    mirror.SetStencilWriteMask(0xFFFFFFFFu);
  }

  // D3D limits a clear to the viewport, whereas GL ignores its viewport here, so the limit is
  // worked out by hand and applied as a scissor. The sums use 64 bits because the position plus a
  // huge size would wrap in 32.
  const int64_t lw = logicalWidth, lh = logicalHeight;
  const int64_t clipLeft = viewport.X;
  const int64_t clipTop = viewport.Y;
  const int64_t clipRight = std::min<int64_t>(int64_t{viewport.X} + viewport.Width, lw);
  const int64_t clipBottom = std::min<int64_t>(int64_t{viewport.Y} + viewport.Height, lh);
  const bool scaled = renderWidth != logicalWidth || renderHeight != logicalHeight;
  const double sx = lw > 0 ? static_cast<double>(renderWidth) / static_cast<double>(lw) : 1.0;
  const double sy = lh > 0 ? static_cast<double>(renderHeight) / static_cast<double>(lh) : 1.0;

  const DWORD n = (count == 0 || rects == nullptr) ? 1 : count;
  for (DWORD i = 0; i < n; ++i) {
    int64_t left = clipLeft, top = clipTop, right = clipRight, bottom = clipBottom;
    // Each rectangle is cut down to the viewport; one that ends up empty is skipped. With no list
    // the viewport itself is the single rectangle.
    if (rects && count > 0) {
      left = std::max<int64_t>(left, rects[i].x1);
      top = std::max<int64_t>(top, rects[i].y1);
      right = std::min<int64_t>(right, rects[i].x2);
      bottom = std::min<int64_t>(bottom, rects[i].y2);
    }
    if (right <= left || bottom <= top) continue;
    if (left == 0 && top == 0 && right == lw && bottom == lh) {
      mirror.SetScissorTest(false);
    } else {
      mirror.SetScissorTest(true);
      int64_t x = left;
      // GL counts rows from the bottom unless the target is stored flipped. With a height of 720,
      // a rectangle from row 100 to 200 starts at y 100 when flipped and at 520 when not.
      int64_t y = flipped ? top : lh - bottom;
      int64_t w = right - left;
      int64_t h = bottom - top;
      if (scaled) {
        // Both edges are scaled and rounded, and the size is their difference; rounding the size
        // itself could leave a line uncleared. At a scale of 1.5, columns 101 to 203 become 152 to
        // 305, and a neighbour starting at 203 begins exactly at 305.
        const int64_t x0 = Round(static_cast<double>(x) * sx);
        const int64_t y0 = Round(static_cast<double>(y) * sy);
        w = Round(static_cast<double>(right) * sx) - x0;
        h = Round(static_cast<double>(y + (bottom - top)) * sy) - y0;
        x = x0;
        y = y0;
      }
      glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                static_cast<GLsizei>(h));
      // glScissor went past the mirror, so its remembered rectangle is marked as outdated and the
      // game's own will be sent again.
      mirror.scissorGeneration = 0;
    }
    glClear(mask);
  }
  mirror.SetScissorTest(false);
  dirtyFlags |= DirtyRaster;
  return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
  if (!Egl_IsRenderThread()) return D3D_OK;
  // Closes a world pass the game left open, since its picture has to reach the back buffer before
  // the swap.
  SceneEnd();
  FlushDeletes();
  if (Egl_HasWindow()) {
    if (offscreenActive && offFramebuffer) {
      const GLint W = Egl_SurfaceWidth();
      const GLint H = Egl_SurfaceHeight();
      glBindFramebuffer(GL_READ_FRAMEBUFFER, offFramebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      mirror.SetScissorTest(false);
      const bool same = static_cast<uint32_t>(W) == offWidth && static_cast<uint32_t>(H) == offHeight;
      // The offscreen picture has its top row first and the window its bottom row first, so the
      // destination runs from H to 0 to turn it over. Equal sizes copy pixel for pixel; others are
      // filtered.
      glBlitFramebuffer(0, 0, static_cast<GLint>(offWidth), static_cast<GLint>(offHeight), 0, H, W, 0,
                        GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
      // Depth and stencil are not needed after the frame. Discarding them spares tile-based GPUs
      // from writing them to memory.
      const GLenum attachment = GL_DEPTH_STENCIL_ATTACHMENT;
      glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, &attachment);
      // The read and draw bindings now differ, which a single number cannot record, so the next
      // ApplyFramebuffer must bind again.
      boundFramebuffer = -1;
    } else {
      if (boundFramebuffer != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        boundFramebuffer = 0;
      }
      // The window framebuffer names its buffers GL_DEPTH and GL_STENCIL, not by attachment
      // points. This has to come before the swap to be of use.
      const GLenum attachments[] = {GL_DEPTH, GL_STENCIL};
      glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, attachments);
    }
    // The window is bound behind the evaluation: a render target that stays current must be
    // bound again before the next clear or draw, or they land in the window.
    dirtyFlags |= DirtyFramebuffer;
    Egl_Swap();
    BoundFramesInFlight();
    Stats_OnPresent();
  }
  ++g_frame;
  return D3D_OK;
}

void Device::BoundFramesInFlight() {
  // Puts a fence behind the frame just swapped and then waits until no more than
  // kMaxFramesInFlight are pending, which limits how far the game can run ahead of the GPU. The
  // flush also matters for the waits below: they pass no flush flag, so an unsent fence might
  // never signal.
  if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
    frameFences.push_back(fence);
    // The frame starts rendering now, while the game prepares the next one.
    glFlush();
  }
  while (frameFences.size() > kMaxFramesInFlight) {
    // Bounded: a driver that never signals costs a few seconds once, never a hang.
    GLenum status = GL_TIMEOUT_EXPIRED;
    // Up to ten waits of one second each. Whatever the outcome, the fence is then deleted and
    // removed, so the list shrinks and the loop ends.
    for (int tries = 0; tries < 10 && status == GL_TIMEOUT_EXPIRED; ++tries)
      status = glClientWaitSync(frameFences.front(), 0, 1000000000ull);
    if (status == GL_TIMEOUT_EXPIRED || status == GL_WAIT_FAILED)
      __android_log_print(5, "ZibarD3D8", "kare bekleme 0x%x", status);
    glDeleteSync(frameFences.front());
    frameFences.erase(frameFences.begin());
  }
}

size_t Device::FramesInFlight() {
  // Polls with a timeout of 0, so it never blocks. Fences signal in the order they were issued, so
  // the search stops at the first pending one; the finished ones are deleted on the way.
  while (!frameFences.empty()) {
    const GLenum status = glClientWaitSync(frameFences.front(), 0, 0);
    if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) break;
    glDeleteSync(frameFences.front());
    frameFences.erase(frameFences.begin());
  }
  return frameFences.size();
}

// ---- the world pass ----------------------------------------------------------------------------

void Device::SceneBegin() {
  // Opens the world pass: the 3D scene goes to a target of its own size and SceneEnd scales it
  // into the back buffer. The pass stays closed, and drawing goes on as before, when there is no
  // window, when another render target is set, or when the scale is 100 percent or more and
  // uiHires is off.
  worldActive = false;
  if (!Egl_IsRenderThread() || !Egl_HasWindow()) return;
  if (g_scenePercent >= 100 && !uiHires) return;
  Surface* target;
  Surface* depth;
  CurrentTargets(&target, &depth);
  if (target != backBuffer) return;

  // In native mode the percentage applies to the window size, otherwise to the back buffer size.
  // uiHires holds the result of the last ApplyFramebuffer.
  const bool native = g_sceneNative != 0 && uiHires;
  const uint32_t baseW = native ? static_cast<uint32_t>(std::max(Egl_SurfaceWidth(), 0)) : pp.BackBufferWidth;
  const uint32_t baseH =
      native ? static_cast<uint32_t>(std::max(Egl_SurfaceHeight(), 0)) : pp.BackBufferHeight;
  const int percent = g_scenePercent;
  // For a 1920x1080 base at 75 percent this gives 1440x810. The lower limit of 64 keeps a tiny
  // percentage from asking for an empty target.
  const uint32_t tw =
      static_cast<uint32_t>(std::max(64, Round(baseW * static_cast<double>(percent) / 100.0)));
  const uint32_t th =
      static_cast<uint32_t>(std::max(64, Round(baseH * static_cast<double>(percent) / 100.0)));

  // The target is kept between frames and rebuilt only when its size changes. If it turns out
  // incomplete it is dropped, the sizes go to 0 and the pass stays closed, so the scene is drawn
  // straight to the back buffer.
  if (!(worldFramebuffer && worldWidth == tw && worldHeight == th)) {
    DropTarget(&worldFramebuffer, &worldColor, &worldDepth);
    const GLenum status = MakeTarget(tw, th, &worldFramebuffer, &worldColor, &worldDepth);
    boundFramebuffer = -1;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      __android_log_print(6, "ZibarD3D8", "nerim: alvo do mundo incompleto 0x%x", status);
      DropTarget(&worldFramebuffer, &worldColor, &worldDepth);
      worldWidth = worldHeight = 0;
      return;
    }
    worldWidth = tw;
    worldHeight = th;
    __android_log_print(4, "ZibarD3D8", "nerim: mundo em %ux%u (%d%%%s)", tw, th, percent,
                        native ? " nativo" : "");
  }

  // worldActive and the dirty flag must be set before the Clear, whose ApplyFramebuffer then binds
  // the world target.
  worldActive = true;
  dirtyFlags |= DirtyFramebuffer | DirtyViewport;
  // Clear stays within the viewport, so the full back buffer is put in for the call and the game's
  // viewport restored after it. Otherwise the target, which is kept from frame to frame, could
  // still show parts of an older one.
  const D3DVIEWPORT8 saved = viewport;
  viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
  Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
  viewport = saved;
  dirtyFlags |= DirtyViewport;
}

void Device::SceneEnd() {
  // Copies the finished world picture into the back buffer and sends later drawing there. Only
  // colour is copied, so what is drawn afterwards is not tested against the depth of the world.
  // The flags are updated before the checks, so the pass ends even if the window has gone.
  if (!worldActive) return;
  worldActive = false;
  dirtyFlags |= DirtyFramebuffer | DirtyViewport;
  if (!Egl_IsRenderThread() || !Egl_HasWindow() || !worldFramebuffer) return;

  glBindFramebuffer(GL_READ_FRAMEBUFFER, worldFramebuffer);
  GLint x0 = 0, y0 = 0, x1, y1;
  // The offscreen target stores its top row first like the world target, so the copy is straight.
  // The window starts at the bottom, hence y running from H to 0 in the other branch.
  if (offscreenActive && offFramebuffer) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, offFramebuffer);
    x1 = static_cast<GLint>(pp.BackBufferWidth);
    y1 = static_cast<GLint>(pp.BackBufferHeight);
  } else {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLint W = uiHires ? Egl_SurfaceWidth() : static_cast<GLint>(pp.BackBufferWidth);
    const GLint H = uiHires ? Egl_SurfaceHeight() : static_cast<GLint>(pp.BackBufferHeight);
    y0 = H;
    x1 = W;
    y1 = 0;
  }
  // A blit obeys the scissor test, so one left on would cut the picture.
  mirror.SetScissorTest(false);
  glBlitFramebuffer(0, 0, static_cast<GLint>(worldWidth), static_cast<GLint>(worldHeight), x0, y0, x1, y1,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  const GLenum attachment = GL_DEPTH_STENCIL_ATTACHMENT;
  glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 1, &attachment);
  boundFramebuffer = -1;
}

// ---- read-back ---------------------------------------------------------------------------------

bool Device::ReadBackbuffer(uint8_t* dst, uint32_t pitch) {
  // Writes the back buffer as top-down rows of B, G, R, A bytes. The destination needs room for
  // BackBufferHeight rows of the given pitch, each with at least four bytes per pixel of width.
  // False means nothing was written.
  if (!dst || !Egl_IsRenderThread()) return false;
  const uint32_t w = pp.BackBufferWidth;
  const uint32_t h = pp.BackBufferHeight;
  const bool offSource = offscreenActive && offFramebuffer;
  if (!offSource && !Egl_HasWindow()) return false;

  StatTimer timer(kStatRead);
  uint32_t tempFramebuffer = 0, tempColor = 0;
  if (offSource) {
    glBindFramebuffer(GL_FRAMEBUFFER, offFramebuffer);
  } else if (uiHires) {
    // The window holds the back buffer scaled up: scale it back down first.
    glGenRenderbuffers(1, &tempColor);
    glBindRenderbuffer(GL_RENDERBUFFER, tempColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glGenFramebuffers(1, &tempFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, tempFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, tempColor);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    mirror.SetScissorTest(false);
    glBlitFramebuffer(0, 0, Egl_SurfaceWidth(), Egl_SurfaceHeight(), 0, 0, static_cast<GLint>(w),
                      static_cast<GLint>(h), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, tempFramebuffer);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  const size_t rowBytes = size_t{w} * 4;
  const size_t bytes = rowBytes * h;
  // The staging buffer only grows, so repeated reads do not allocate again.
  if (readbackStaging.size() < bytes) readbackStaging.resize(bytes);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE,
               readbackStaging.data());
  for (uint32_t i = 0; i < h; ++i) {
    // Only the offscreen target has its top row first. From the window, and from the scaled copy,
    // which keeps its row order, output row 0 of a 720-row picture is GL row 719.
    const uint8_t* src = readbackStaging.data() + rowBytes * (offSource ? i : h - 1 - i);
    uint8_t* out = dst + size_t{pitch} * i;
    for (uint32_t x = 0; x < w; ++x) {
      // Swaps red and blue, since GL delivers R, G, B, A while D3DFMT_A8R8G8B8 lies in memory as
      // B, G, R, A. Alpha is set to opaque.
      out[4 * x + 0] = src[4 * x + 2];
      out[4 * x + 1] = src[4 * x + 1];
      out[4 * x + 2] = src[4 * x + 0];
      out[4 * x + 3] = 255;
    }
  }
  if (tempFramebuffer) glDeleteFramebuffers(1, &tempFramebuffer);
  if (tempColor) glDeleteRenderbuffers(1, &tempColor);
  // The bindings were changed directly above, so the record is dropped and the game's target is
  // bound again before the next draw.
  boundFramebuffer = -1;
  dirtyFlags |= DirtyFramebuffer;
  timer.bytes = bytes;
  return true;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* destSurface) {
  Surface* s = AsSurface(destSurface);
  // ReadBackbuffer writes 32-bit pixels in the size of the back buffer, so the surface must have
  // that format and be at least as large. The area beyond the picture is left as it was.
  if (!s || !Egl_IsRenderThread() || s->format != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  if (s->width < pp.BackBufferWidth || s->height < pp.BackBufferHeight) return D3DERR_INVALIDCALL;
  UINT pitch = 0;
  uint8_t* data = s->CpuData(&pitch);
  if (!data) return D3DERR_INVALIDCALL;
  if (!ReadBackbuffer(data, pitch)) return D3DERR_INVALIDCALL;
  // A texture level written behind its back would never reach GL.
  if (s->kind == kSurfTextureLevel && s->texture) s->texture->MarkLevelDirty(s->level, nullptr);
  return D3D_OK;
}

// ---- copies ------------------------------------------------------------------------------------

HRESULT Device::CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
                          IDirect3DSurface8* destinationSurface, const POINT* destPoints) {
  Surface* src = AsSurface(sourceSurface);
  Surface* dst = AsSurface(destinationSurface);
  // Pixels are copied as raw bytes with no conversion or scaling, so both formats must match.
  // Block-compressed formats are refused because the offsets below count single pixels.
  if (!src || !dst || src->format != dst->format) return D3DERR_INVALIDCALL;
  const FormatInfo* info = GetFormatInfo(src->format);
  if (!info || info->blockBytes != 0 || info->bytesPerPixel == 0) return D3DERR_INVALIDCALL;
  const uint32_t bpp = info->bytesPerPixel;

  std::vector<uint8_t> backCopy;
  const uint8_t* srcData = nullptr;
  UINT srcPitch = 0;
  if (src->kind == kSurfBackBuffer) {
    // The read-back gives 32-bit pixels only.
    if (!Egl_IsRenderThread() || bpp != 4) return D3DERR_INVALIDCALL;
    // Rows are packed with four bytes a pixel, and the GPU picture is fetched into a temporary
    // copy that lives until the function returns.
    srcPitch = src->width * 4;
    backCopy.resize(size_t{srcPitch} * src->height);
    if (backCopy.empty() || !ReadBackbuffer(backCopy.data(), srcPitch)) return D3DERR_INVALIDCALL;
    srcData = backCopy.data();
  } else {
    srcData = src->CpuData(&srcPitch);
  }
  UINT dstPitch = 0;
  uint8_t* dstData = dst->CpuData(&dstPitch);
  if (!srcData || !dstData) return D3DERR_INVALIDCALL;

  const int64_t srcW = src->width, srcH = src->height;
  const int64_t dstW = dst->width, dstH = dst->height;
  // No rectangles, or a count of 0, means one copy of the whole source. In that case only the
  // first destination point, if given, is used.
  const UINT copies = (sourceRects && rectCount > 1) ? rectCount : 1;
  for (UINT i = 0; i < copies; ++i) {
    int64_t sx = 0, sy = 0, w = srcW, h = srcH;
    if (sourceRects && rectCount > 0) {
      sx = sourceRects[i].left;
      sy = sourceRects[i].top;
      w = int64_t{sourceRects[i].right} - sourceRects[i].left;
      h = int64_t{sourceRects[i].bottom} - sourceRects[i].top;
    }
    int64_t dx = destPoints ? destPoints[i].x : sx;
    int64_t dy = destPoints ? destPoints[i].y : sy;
    // Both rectangles stay inside their surfaces: a rectangle reaching outside the source (or a
    // negative origin) would read or write beyond the pixel data.
    if (sx < 0) dx -= sx, w += sx, sx = 0;
    if (sy < 0) dy -= sy, h += sy, sy = 0;
    if (dx < 0) sx -= dx, w += dx, dx = 0;
    if (dy < 0) sy -= dy, h += dy, dy = 0;
    w = std::min({w, srcW - sx, dstW - dx});
    h = std::min({h, srcH - sy, dstH - dy});
    if (w <= 0 || h <= 0) continue;
    for (int64_t row = 0; row < h; ++row) {
      std::memcpy(dstData + (dy + row) * dstPitch + dx * bpp, srcData + (sy + row) * srcPitch + sx * bpp,
                  static_cast<size_t>(w) * bpp);
    }
    // The pixels changed only in CPU memory; marking the rectangle makes the texture send it to
    // GL.
    if (dst->kind == kSurfTextureLevel && dst->texture) {
      const RECT dirty = {static_cast<LONG>(dx), static_cast<LONG>(dy), static_cast<LONG>(dx + w),
                          static_cast<LONG>(dy + h)};
      dst->texture->MarkLevelDirty(dst->level, &dirty);
    }
  }
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                              IDirect3DBaseTexture8* destinationTexture) {
  Texture* src = AsTexture(sourceTexture);
  Texture* dst = AsTexture(destinationTexture);
  if (!src || !dst || src->format != dst->format) return D3DERR_INVALIDCALL;
  // Skips the source levels wider than the destination, so a 1024-wide source feeds a 256-wide
  // texture from level 2 onwards.
  uint32_t first = 0;
  while (first < src->levelCount && src->levels[first].width > dst->width) ++first;
  for (uint32_t k = 0; first + k < src->levelCount && k < dst->levelCount; ++k) {
    const Texture::Level& from = src->levels[first + k];
    // A level without data or of a different byte size is passed over, and the following ones are
    // still tried. The equal sizes are what make the plain memcpy below fit.
    if (!from.data || from.size != dst->levels[k].size) continue;
    uint8_t* to = dst->LevelData(k, true);
    if (!to) continue;
    std::memcpy(to, from.data, from.size);
    dst->MarkLevelDirty(k, nullptr);
  }
  return D3D_OK;
}

// ---- resource creation -------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const FormatInfo* info = GetFormatInfo(format);
  GLUploadFmt upload{};
  // Here `upload` serves only to test whether GL can take the format for this usage; depth formats
  // are refused as textures.
  if (!info || info->isDepth || !GetGLUploadFmt(format, (usage & D3DUSAGE_RENDERTARGET) != 0, &upload)) {
    __android_log_print(5, "ZibarD3D8", "CreateTexture: desteklenmeyen format %d", static_cast<int>(format));
    return D3DERR_INVALIDCALL;
  }
  if (width == 0 || height == 0) return D3DERR_INVALIDCALL;
  *texture = new Texture(this, width, height, levels, usage, format, pool);
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** vertexBuffer) {
  // The output is set to null before anything can fail, so after a failed Init the caller does not
  // hold a stale pointer. The unfinished object is given back through Release.
  if (length == 0 || !vertexBuffer) return D3DERR_INVALIDCALL;
  *vertexBuffer = nullptr;
  VertexBuffer* buffer = new VertexBuffer(this, fvf);
  if (!buffer->core.Init(length, usage, pool)) {
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *vertexBuffer = buffer;
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** indexBuffer) {
  // Only 16-bit and 32-bit indices are accepted. The failure path is the one of
  // CreateVertexBuffer.
  if (length == 0 || !indexBuffer || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  *indexBuffer = nullptr;
  IndexBuffer* buffer = new IndexBuffer(this, format);
  if (!buffer->core.Init(length, usage, pool)) {
    buffer->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *indexBuffer = buffer;
  return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, BOOL,
                                   IDirect3DSurface8** surface) {
  // The multisample and lockable arguments are ignored, so the surface always has one sample per
  // pixel.
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0) return D3DERR_INVALIDCALL;
  *surface =
      new Surface(this, kSurfRenderTarget, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                          IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Only formats the table marks as depth are accepted; as with render targets, multisampling is
  // ignored.
  const FormatInfo* info = GetFormatInfo(format);
  if (width == 0 || height == 0 || !info || !info->isDepth) return D3DERR_INVALIDCALL;
  *surface =
      new Surface(this, kSurfDepthStencil, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
  return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Any format in the table will do, as the surface lives in system memory and needs no GL
  // counterpart at this point.
  if (width == 0 || height == 0 || !GetFormatInfo(format)) return D3DERR_INVALIDCALL;
  *surface = new Surface(this, kSurfImage, width, height, format, D3DPOOL_SYSTEMMEM, 0);
  return D3D_OK;
}

// ---- destroy notices ---------------------------------------------------------------------------

void Device::OnTextureDestroyed(Texture* texture) {
  // Clears the device's pointers without calling Release, since the texture is already being
  // destroyed. The lock makes this wait for an ApplyFramebuffer in progress, which may still be
  // using the texture. If one of its levels is the render target, drawing falls back to the back
  // buffer.
  std::lock_guard<std::mutex> guard(bindMutex);
  for (Texture*& slot : textures) {
    if (slot == texture) {
      slot = nullptr;
      dirtyFlags |= DirtyKey;
    }
  }
  if (renderTarget && renderTarget->kind == kSurfTextureLevel && renderTarget->texture == texture) {
    renderTarget = backBuffer;
    dirtyFlags |= DirtyRaster | DirtyFramebuffer | DirtyViewport;
  }
}

void Device::OnSurfaceDestroyed(Surface* surface) {
  // Matching entries are moved out under the lock and their GL objects deleted after it, so the
  // lock is held only for the list and the pointers.
  std::vector<FboEntry> removed;
  {
    std::lock_guard<std::mutex> guard(bindMutex);
    for (size_t i = 0; i < fbos.size();) {
      if (fbos[i].color == surface || fbos[i].depth == surface) {
        removed.push_back(fbos[i]);
        fbos.erase(fbos.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    // A dying colour target is replaced by the back buffer, whereas a dying depth surface leaves
    // no depth buffer, which turns depth and stencil off at the next ApplyFramebuffer.
    if (renderTarget == surface) {
      renderTarget = backBuffer;
      dirtyFlags |= DirtyRaster | DirtyFramebuffer | DirtyViewport;
    }
    if (depthStencil == surface) {
      depthStencil = nullptr;
      dirtyFlags |= DirtyRaster | DirtyFramebuffer;
    }
  }
  if (removed.empty()) return;
  // Off the render thread the GL names wait for the next Present; the binding record is the
  // render thread's and is corrected when the queue is flushed.
  const bool onRender = Egl_IsReady() && Egl_IsRenderThread();
  for (const FboEntry& e : removed) {
    if (onRender) {
      glDeleteFramebuffers(1, &e.framebuffer);
      // GL may hand out a deleted name again, so a record still holding it could make a new
      // framebuffer look already bound.
      if (boundFramebuffer == static_cast<int32_t>(e.framebuffer)) boundFramebuffer = -1;
    } else {
      QueueDelete(kDelFramebuffer, e.framebuffer);
    }
    GLDeleteRenderbuffer(e.depthRenderbuffer);
  }
}

void Device::OnBufferDestroyed(const void* buffer) {
  // Buffers of both kinds arrive here, so plain addresses are compared. The caller must pass the
  // same address the slots hold, not that of a member inside the object.
  std::lock_guard<std::mutex> guard(bindMutex);
  for (StreamSlot& s : streams)
    if (static_cast<const void*>(s.buffer) == buffer) s.buffer = nullptr;
  if (static_cast<const void*>(indices) == buffer) indices = nullptr;
}

}  // namespace zd3d
