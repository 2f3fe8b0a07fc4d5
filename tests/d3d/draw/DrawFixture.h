// A Direct3D 8 device on a headless window for draw tests, with a CPU reference of what the
// fixed-function pipeline should produce: matrices, Direct3D's viewport mapping and a triangle
// interpolator that follows Direct3D's pixel-centre convention (pixel (i, j) samples (i, j)).
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "D3dGameThread.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "d3d8.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_texture.h"

namespace nerim::test::draw {

// ---- CPU reference ------------------------------------------------------------------------------

using M4 = std::array<float, 16>;  // row-major, row vectors (Direct3D)

inline M4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
  return r;
}
inline M4 Scale(float x, float y, float z) { return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}; }
inline M4 Translate(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }
inline M4 RotY(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}
inline D3DMATRIX ToD3D(const M4& m) {
  D3DMATRIX out;
  std::memcpy(&out.m[0][0], m.data(), sizeof out.m);
  return out;
}

struct V3 {
  float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Length(V3 a) { return std::sqrt(Dot(a, a)); }
inline V3 Normalize(V3 a) {
  const float l = Length(a);
  return l > 0 ? a * (1.0f / l) : a;
}
// Point (w = 1) and direction (w = 0) through a row-major matrix.
inline V3 TransformPoint(V3 p, const M4& m) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}
inline V3 TransformDir(V3 d, const M4& m) {
  return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
          d.x * m[2] + d.y * m[6] + d.z * m[10]};
}
// A normal through m's upper 3x3 by its inverse transpose: n' = n (M^-1)^T for row vectors, so n'
// is the solution x of M x = n (M as written, rows of m), here by Cramer's rule.
inline V3 TransformNormal(V3 n, const M4& m) {
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  const float x = (n.x * (e * i - f * h) - b * (n.y * i - f * n.z) + c * (n.y * h - e * n.z)) / det;
  const float y = (a * (n.y * i - f * n.z) - n.x * (d * i - f * g) + c * (d * n.z - n.y * g)) / det;
  const float z = (a * (e * n.z - n.y * h) - b * (d * n.z - n.y * g) + n.x * (d * h - e * g)) / det;
  return {x, y, z};
}

// Colour as four floats 0..1.
struct C4 {
  float r = 0, g = 0, b = 0, a = 0;
};
inline C4 FromD3D(uint32_t c) {
  return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}
inline C4 Clamp(C4 c) {
  auto f = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}
inline C4 Mix(C4 x, C4 y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// The fixed-function lighting of one vertex in camera space (position ep, normal en, already
// normalized when the device normalizes): the diffuse and specular colours it leaves, clamped.
// Lights are given in world space and brought into camera space by view. Without a local viewer
// the viewer lies at infinity along -z.
struct LitVertex {
  C4 diffuse, specular;
};
inline LitVertex LightVertex(V3 ep, V3 en, const D3DMATERIAL8& m, uint32_t ambient,
                             const std::vector<D3DLIGHT8>& lights, const M4& view, bool localViewer,
                             bool specularOn) {
  const C4 amb = FromD3D(ambient);
  const V3 toViewer = localViewer ? Normalize(ep * -1.0f) : V3{0, 0, -1};
  C4 la, ld, ls;
  for (const D3DLIGHT8& l : lights) {
    const V3 dir = Normalize(TransformDir({l.Direction.x, l.Direction.y, l.Direction.z}, view));
    V3 toLight;
    float att = 1;
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
      toLight = dir * -1.0f;
    } else {
      const V3 lv = TransformPoint({l.Position.x, l.Position.y, l.Position.z}, view) - ep;
      const float d = Length(lv);
      toLight = lv * (1.0f / d);
      att = d <= l.Range ? 1.0f / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d) : 0.0f;
      if (l.Type == D3DLIGHT_SPOT) {
        const float rho = Dot(toLight * -1.0f, dir);
        const float inner = std::cos(l.Theta / 2), outer = std::cos(l.Phi / 2);
        att *= rho > inner    ? 1.0f
               : rho <= outer ? 0.0f
                              : std::pow((rho - outer) / (inner - outer), l.Falloff);
      }
    }
    const float nd = std::max(Dot(en, toLight), 0.0f);
    la.r += att * l.Ambient.r, la.g += att * l.Ambient.g, la.b += att * l.Ambient.b;
    ld.r += att * nd * l.Diffuse.r, ld.g += att * nd * l.Diffuse.g, ld.b += att * nd * l.Diffuse.b;
    if (specularOn && nd > 0) {
      const float sp = att * std::pow(std::max(Dot(en, Normalize(toLight + toViewer)), 0.0f), m.Power);
      ls.r += sp * l.Specular.r, ls.g += sp * l.Specular.g, ls.b += sp * l.Specular.b;
    }
  }
  LitVertex out;
  out.diffuse =
      Clamp({m.Emissive.r + m.Ambient.r * amb.r + m.Ambient.r * la.r + m.Diffuse.r * ld.r,
             m.Emissive.g + m.Ambient.g * amb.g + m.Ambient.g * la.g + m.Diffuse.g * ld.g,
             m.Emissive.b + m.Ambient.b * amb.b + m.Ambient.b * la.b + m.Diffuse.b * ld.b, m.Diffuse.a});
  out.specular = specularOn
                     ? Clamp({m.Specular.r * ls.r, m.Specular.g * ls.g, m.Specular.b * ls.b, m.Specular.a})
                     : C4{};
  return out;
}

// Bytes read back, red, green, blue, alpha.
using Rgba = std::array<int, 4>;
inline Rgba ToBytes(C4 c) {
  auto q = [](float v) { return static_cast<int>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// Direct3D screen position of a clip-space point through a viewport (pixel centres at integers).
struct Screen {
  float x, y, z, w;
};
inline Screen ToScreen(V3 p, const M4& worldViewProj, float vpX, float vpY, float vpW, float vpH) {
  const float cx = p.x * worldViewProj[0] + p.y * worldViewProj[4] + p.z * worldViewProj[8] + worldViewProj[12];
  const float cy = p.x * worldViewProj[1] + p.y * worldViewProj[5] + p.z * worldViewProj[9] + worldViewProj[13];
  const float cz = p.x * worldViewProj[2] + p.y * worldViewProj[6] + p.z * worldViewProj[10] + worldViewProj[14];
  const float cw = p.x * worldViewProj[3] + p.y * worldViewProj[7] + p.z * worldViewProj[11] + worldViewProj[15];
  return {(cx / cw + 1) * vpW / 2 + vpX, (1 - cy / cw) * vpH / 2 + vpY, cz / cw, cw};
}

// Triangles in screen space with per-vertex attribute vectors; Interpolate gives the attributes
// at a pixel centre (affine: the scenes draw with w = 1), or false outside every triangle.
class RefRaster {
 public:
  using Attr = std::vector<float>;
  void Add(Screen a, Attr aa, Screen b, Attr ba, Screen c, Attr ca) {
    tris_.push_back({{a, b, c}, {std::move(aa), std::move(ba), std::move(ca)}});
  }
  // Strips the way Direct3D walks them.
  void AddStrip(const std::vector<Screen>& p, const std::vector<Attr>& a) {
    for (size_t i = 0; i + 2 < p.size(); ++i) Add(p[i], a[i], p[i + 1], a[i + 1], p[i + 2], a[i + 2]);
  }
  bool Interpolate(float px, float py, Attr* out, float margin = 0.01f) const {
    for (const Tri& t : tris_) {
      const Screen &a = t.p[0], &b = t.p[1], &c = t.p[2];
      const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
      if (std::fabs(area) < 1e-9f) continue;
      const float w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
      const float w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
      const float w2 = 1 - w0 - w1;
      if (w0 < margin || w1 < margin || w2 < margin) continue;
      out->assign(t.a[0].size(), 0.0f);
      for (size_t k = 0; k < out->size(); ++k) (*out)[k] = w0 * t.a[0][k] + w1 * t.a[1][k] + w2 * t.a[2][k];
      return true;
    }
    return false;
  }

 private:
  struct Tri {
    Screen p[3];
    Attr a[3];
  };
  std::vector<Tri> tris_;
};

// ---- vertex formats -----------------------------------------------------------------------------

constexpr DWORD kFvfTL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr DWORD kFvfColor = D3DFVF_XYZ | D3DFVF_DIFFUSE;
struct ColorVertex {
  float x, y, z;
  uint32_t diffuse;
};
constexpr DWORD kFvfNormal = D3DFVF_XYZ | D3DFVF_NORMAL;
struct NormalVertex {
  float x, y, z, nx, ny, nz;
};

// A pre-transformed rectangle from (x0, y0) to (x1, y1) as a 4-vertex strip, corner colours
// top-left, top-right, bottom-left, bottom-right.
inline std::array<TLVertex, 4> TLQuad(float x0, float y0, float x1, float y1, uint32_t tl, uint32_t tr, uint32_t bl,
                                      uint32_t br) {
  return {{{x0, y0, 0.5f, 1.0f, tl, 0.0f, 0.0f},
           {x1, y0, 0.5f, 1.0f, tr, 1.0f, 0.0f},
           {x0, y1, 0.5f, 1.0f, bl, 0.0f, 1.0f},
           {x1, y1, 0.5f, 1.0f, br, 1.0f, 1.0f}}};
}

inline DWORD F2DW(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

// ---- the device fixture ---------------------------------------------------------------------------

// Parameter: the `stream` option (the stream-ring mode) the device is created with.
class DrawTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    game_ = &D3dGameThread::Get();
    ASSERT_EQ(game_->init().result, 1);
    savedCaps_ = zd3d::g_glcaps;
    zd3d::g_glcaps.stream = GetParam();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());  // no "nerim-ui-hires.cfg": high-resolution UI allowed
    zd3d::NerimUiHiresForget();
    ZibarPlatform_Reset();
  }

  void TearDown() override {
    Close();
    ZibarPlatform_Reset();
    zd3d::NerimUiHiresForget();
    cwd_.reset();
    zd3d::g_glcaps = savedCaps_;
  }

  // A device with a back buffer of bbW x bbH on a headless window of winW x winH.
  void Open(int bbW, int bbH, int winW, int winH) {
    window_ = host::NativeWindow_CreateHeadless(winW, winH);
    ASSERT_NE(window_, nullptr);
    NerimIOS_PostWindow(window_, winW, winH);
    game_->Run([] { ZibarPlatform_PumpEvents(5000); });
    HRESULT hr = E_FAIL;
    game_->Run([&] {
      d3d_ = Direct3DCreate8(220);
      D3DPRESENT_PARAMETERS pp{};
      pp.BackBufferWidth = static_cast<UINT>(bbW);
      pp.BackBufferHeight = static_cast<UINT>(bbH);
      pp.BackBufferFormat = D3DFMT_X8R8G8B8;
      pp.BackBufferCount = 1;
      pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
      pp.Windowed = TRUE;
      pp.EnableAutoDepthStencil = TRUE;
      pp.AutoDepthStencilFormat = D3DFMT_D24S8;
      IDirect3DDevice8* device = nullptr;
      hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40 /* hardware vertex processing */, &pp, &device);
      dev_ = static_cast<zd3d::Device*>(device);
    });
    ASSERT_EQ(hr, D3D_OK);
    ASSERT_NE(dev_, nullptr);
    bbW_ = bbW, bbH_ = bbH, winW_ = winW, winH_ = winH;
  }

  void Close() {
    if (!game_) return;
    game_->Run([this] {
      if (dev_) dev_->Release();
      if (d3d_) d3d_->Release();
      dev_ = nullptr;
      d3d_ = nullptr;
      // Without a device no window callback drops the surface; the next window may be allocated
      // at this one's address and must not inherit its surface.
      zd3d::Egl_DetachWindow();
    });
    if (window_) {
      auto pumped = game_->Post([] { ZibarPlatform_PumpEvents(5000); });
      NerimIOS_PostWindowLost(5000);
      pumped.get();
      host::NativeWindow_Destroy(window_);
      window_ = nullptr;
    }
  }

  // Unlit, untextured, no depth, no culling: the plain state most scenes start from.
  void PlainState() {
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }

  // The window's pixels (game thread), top row first: what is on screen after drawing into the
  // window directly.
  std::vector<uint8_t> ReadWindow() {
    std::vector<uint8_t> rgba(static_cast<size_t>(winW_) * winH_ * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, winW_, winH_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    dev_->boundFramebuffer = -1;  // bound behind the device's back
    std::vector<uint8_t> top(rgba.size());
    const size_t row = static_cast<size_t>(winW_) * 4;
    for (int y = 0; y < winH_; ++y) std::memcpy(&top[y * row], &rgba[(winH_ - 1 - y) * row], row);
    return top;
  }
  // The back buffer through the device's read-back (top row first, B, G, R, 255) as RGBA.
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> bgra(static_cast<size_t>(bbW_) * bbH_ * 4);
    EXPECT_TRUE(dev_->ReadBackbuffer(bgra.data(), static_cast<uint32_t>(bbW_) * 4));
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
  }

  // Drawing goes to a new A8R8G8B8 render-target texture of w x h, without depth or stencil; the
  // texture and its level-0 surface come with one reference each (game thread).
  void RenderToNewTexture(int w, int h, IDirect3DTexture8** texture, IDirect3DSurface8** surface) {
    ASSERT_EQ(dev_->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, D3DUSAGE_RENDERTARGET,
                                  D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, texture),
              D3D_OK);
    ASSERT_EQ((*texture)->GetSurfaceLevel(0, surface), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(*surface, nullptr), D3D_OK);
  }
  // Drawing returns to the back buffer, with the auto depth-stencil surface.
  void RenderToBackBuffer() {
    IDirect3DSurface8* back = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    dev_->SetRenderTarget(back, dev_->autoDepth);
    back->Release();
  }
  // Level 0 of a render-target texture as GL holds it, through a framebuffer of its own (game
  // thread): render targets are stored top row first, so this is Direct3D's picture, RGBA.
  std::vector<uint8_t> ReadTexture(IDirect3DTexture8* texture, int w, int h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           static_cast<zd3d::Texture*>(texture)->glTexture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    dev_->boundFramebuffer = -1;  // bound behind the device's back
    return rgba;
  }
  // A point-sampled, wrapping A8R8G8B8 texture whose texel (i, j) is texel(i, j) (game thread).
  template <typename Texel>
  IDirect3DTexture8* MakePatternTexture(int w, int h, Texel texel) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(dev_->CreateTexture(static_cast<UINT>(w), static_cast<UINT>(h), 1, 0, D3DFMT_A8R8G8B8,
                                  D3DPOOL_MANAGED, &texture),
              D3D_OK);
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch)[i] = texel(i, j);
    texture->UnlockRect(0);
    return texture;
  }

  D3dGameThread* game_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  zd3d::Device* dev_ = nullptr;
  host::NativeWindow* window_ = nullptr;
  int bbW_ = 0, bbH_ = 0, winW_ = 0, winH_ = 0;
  zd3d::GlCaps savedCaps_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

inline Rgba PixelAt(const std::vector<uint8_t>& top, int width, int x, int y) {
  const uint8_t* p = &top[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// RGB within tol levels (alpha is compared only when checkAlpha).
inline ::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tol, bool checkAlpha = false) {
  for (int c = 0; c < (checkAlpha ? 4 : 3); ++c) {
    if (std::abs(got[c] - want[c]) > tol) {
      return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << "," << got[3]
                                           << ") want (" << want[0] << "," << want[1] << "," << want[2] << ","
                                           << want[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

inline std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Ring", "Pool", "ClientMemory"};
  return kNames[info.param];
}

}  // namespace nerim::test::draw
