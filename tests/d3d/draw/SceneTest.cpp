// Canonical frames drawn through the Direct3D 8 device into a small back buffer on the headless
// window, read back and compared at sample points with a CPU reference of the fixed-function
// formulas. Every scene runs once per stream-ring mode and must give the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawFixture.h"
#include "ScissorNative.h"
#include "zd3d_buffer.h"
#include "zd3d_texture.h"

namespace nerim::test::draw {
namespace {

// A 4x4 texture stretched over this target gives 16 pixels per texel, so the references find the
// texel as x * 4 / kSceneW: pixel 20 gives 80 / 64 = 1.
constexpr int kSceneW = 64, kSceneH = 64;
// The tolerance handed to Near where colours are interpolated, filtered or blended. Several checks
// of flat colours pass 0 instead.
constexpr int kTol = 3;

using SceneTest = DrawTest;

// Samples spread over the target, off its edges.
std::vector<std::array<int, 2>> Grid(int w, int h) {
  // On a 64x64 target this gives columns 2, 11, ... 56 and rows 3, 13, ... 53: 42 points. The
  // unequal steps keep the points from repeating one position within the 16-pixel texels.
  std::vector<std::array<int, 2>> points;
  for (int y = 3; y < h - 2; y += 10)
    for (int x = 2; x < w - 2; x += 9) points.push_back({x, y});
  return points;
}

// Vertex colours interpolated over a transformed quad; a triangle of the culled winding stays out.
TEST_P(SceneTest, VertexColour) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  std::vector<uint8_t> pixels;
  // The counter is global and keeps running across tests, so only its growth can be checked.
  const uint64_t draws = zd3d::g_stats.draws;
  game_->Run([&] {
    PlainState();
    // Set after PlainState, so the scene has this cull mode whatever PlainState leaves behind.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Strip order: top left, top right, bottom left, bottom right. The corners are already in clip
    // space, which is why the reference below projects them with Identity().
    const ColorVertex quad[4] = {{-1, 1, 0.5f, 0xFFFF0000},
                                 {1, 1, 0.5f, 0xFF00FF00},
                                 {-1, -1, 0.5f, 0xFF0000FF},
                                 {1, -1, 0.5f, 0xFFFFFFFF}};
    // Counter-clockwise on screen: culled by the default D3DCULL_CCW.
    const ColorVertex culled[3] = {{-1, 1, 0.2f, 0xFF000000}, {-1, -1, 0.2f, 0xFF000000}, {1, 1, 0.2f, 0xFF000000}};
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->SetVertexShader(kFvfColor);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
    // Drawn last, in black and nearer than the quad, over its upper left half: if the winding were
    // not culled, the samples there would turn black.
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, culled, sizeof(ColorVertex)), D3D_OK);
    pixels = ReadBack();
  });
  // The culled triangle counts too, because culling happens after the draw has been submitted.
  // Clear and ReadBack must add nothing.
  EXPECT_EQ(zd3d::g_stats.draws, draws + 2);

  RefRaster ref;
  std::vector<Screen> s;
  std::vector<RefRaster::Attr> a;
  const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int i = 0; i < 4; ++i) {
    // The reference needs the same vertex order as the drawn strip, so that both split the quad
    // along the same diagonal. Four different corner colours interpolate differently across the
    // other one.
    s.push_back(ToScreen({corners[i][0], corners[i][1], 0.5f}, Identity(), 0, 0, kSceneW, kSceneH));
    const C4 c = FromD3D(colours[i]);
    a.push_back({c.r, c.g, c.b});
  }
  ref.AddStrip(s, a);
  for (auto [x, y] : Grid(kSceneW, kSceneH)) {
    RefRaster::Attr v;
    // The last argument is negative here and in the fog scene, where every sample must be covered,
    // and positive in the lighting scene, where samples outside the quad are skipped.
    ASSERT_TRUE(ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &v, -0.001f));
    EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y), ToBytes({v[0], v[1], v[2], 1}), kTol)) << x << "," << y;
  }
}

// A point-sampled texture modulated by the vertex colour, on a pre-transformed quad that covers
// the target texel-exact.
TEST_P(SceneTest, TexturedModulate) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  std::vector<uint8_t> pixels;
  // Red depends on the column alone and green on the row alone, so all 16 texels differ and a
  // mirrored, flipped or transposed picture fails.
  auto texel = [](int i, int j) -> uint32_t {
    return 0xFF000000u | static_cast<uint32_t>(60 * i + 10) << 16 | static_cast<uint32_t>(60 * j + 20) << 8 |
           static_cast<uint32_t>(250 - 50 * i);
  };
  // Each channel has its own factor: 1, 128/255 and 64/255. Texel (1, 2) is (70, 140, 200), so the
  // pixels it covers must read about (70, 70, 50).
  const uint32_t diffuse = 0xFFFF8040;
  game_->Run([&] {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Rows are found through locked.Pitch, which counts bytes and may exceed the 16 bytes of four
    // texels. Hence the cast to uint8_t* before the row offset is added.
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch)[i] = texel(i, j);
    texture->UnlockRect(0);

    // PlainState is not called here: the scene depends on the default texture stage states, so
    // only depth and culling are switched off.
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetTexture(0, texture);  // default stage 0: texture x diffuse, alpha from the texture
    // From -0.5 to 63.5 the quad covers pixels 0 to 63 exactly, which puts the texel borders
    // between pixels and not on their centres.
    const auto quad =
        TLQuad(-0.5f, -0.5f, kSceneW - 0.5f, kSceneH - 0.5f, diffuse, diffuse, diffuse, diffuse);
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    pixels = ReadBack();
    // Unbound before the release, so that the stage no longer refers to a texture the test has
    // given up.
    dev_->SetTexture(0, nullptr);
    texture->Release();
  });
  const C4 d = FromD3D(diffuse);
  for (auto [x, y] : Grid(kSceneW, kSceneH)) {
    const C4 t = FromD3D(texel(x * 4 / kSceneW, y * 4 / kSceneH));
    EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y), ToBytes({t.r * d.r, t.g * d.g, t.b * d.b, 1}), kTol))
        << x << "," << y;
  }
}

// Stage 0 selects the texture, stage 1 adds the texture factor signed: clamp(t + f - 0.5).
TEST_P(SceneTest, TwoStagesAddSignedTextureFactor) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  std::vector<uint8_t> pixels;
  // Red, green and blue are 64, 96 and 128, so the signed add shifts them by -63.5, -31.5 and
  // +0.5. Texel (0, 0), which is (40, 200, 30), becomes about (0, 168, 30): red falls below zero
  // and exercises the clamp.
  const uint32_t factor = 0x80406080;
  auto texel = [](int i, int j) -> uint32_t {
    return 0xFF000000u | static_cast<uint32_t>(40 + 70 * i) << 16 | static_cast<uint32_t>(200 - 60 * j) << 8 |
           static_cast<uint32_t>(30 + 40 * (i + j));
  };
  game_->Run([&] {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch)[i] = texel(i, j);
    texture->UnlockRect(0);

    PlainState();
    dev_->SetTexture(0, texture);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 is disabled by default, so setting its operation is what extends the chain. Its
    // first argument is the result of stage 0, here the bare texture colour.
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADDSIGNED);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // The vertex colour is zero in every channel, so a stage that read it by mistake would change
    // the picture.
    const auto quad = TLQuad(-0.5f, -0.5f, kSceneW - 0.5f, kSceneH - 0.5f, 0, 0, 0, 0);
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    // Read after the draw, which is what brings the key up to date. Stage 2 keeps its default
    // disabled operation, so the chain ends after two.
    EXPECT_EQ(dev_->curKey.stageCount, 2);
    pixels = ReadBack();
    dev_->SetTexture(0, nullptr);
    texture->Release();
  });
  const C4 f = FromD3D(factor);
  for (auto [x, y] : Grid(kSceneW, kSceneH)) {
    const C4 t = FromD3D(texel(x * 4 / kSceneW, y * 4 / kSceneH));
    const C4 want = Clamp({t.r + f.r - 0.5f, t.g + f.g - 0.5f, t.b + f.b - 0.5f, 1});
    EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y), ToBytes(want), kTol)) << x << "," << y;
  }
}

// A directional and a point light with specular highlights on a quad under a rotated,
// non-uniformly scaled world: lighting per vertex in eye space, interpolated, specular added.
TEST_P(SceneTest, DirectionalAndPointLightsWithSpecular) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  // Matrices multiply row vectors, so the left factor acts first: the quad is scaled, then
  // rotated. The same order gives world, view, projection in the reference below.
  const M4 world = Mul(Scale(1.0f, 2.0f, 0.5f), RotY(0.5f));
  const M4 view = Translate(0.2f, -0.1f, 5.0f);
  // The last column leaves w at 1, so there is no perspective and attributes run linearly across
  // the screen. The view puts the quad at depths around 5, which the factor 0.1 brings to about
  // 0.5.
  const M4 projection = {0.6f, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
  D3DMATERIAL8 material{};
  material.Diffuse = {0.8f, 0.7f, 0.6f, 1.0f};
  material.Ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  material.Specular = {1.0f, 0.9f, 0.8f, 1.0f};
  material.Emissive = {0.05f, 0.0f, 0.02f, 0.0f};
  material.Power = 12.0f;
  const uint32_t ambient = 0xFF303030;
  D3DLIGHT8 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {0.6f, 0.5f, 0.4f, 1};
  sun.Specular = {0.5f, 0.5f, 0.5f, 1};
  sun.Ambient = {0.1f, 0.1f, 0.1f, 1};
  sun.Direction = {0.3f, -0.4f, 1.0f};
  D3DLIGHT8 lamp{};
  lamp.Type = D3DLIGHT_POINT;
  lamp.Diffuse = {0.4f, 0.4f, 0.6f, 1};
  lamp.Specular = {0.6f, 0.6f, 0.6f, 1};
  lamp.Ambient = {0.05f, 0.05f, 0.05f, 1};
  lamp.Position = {1.0f, 1.0f, -2.0f};
  // Far beyond the few units between lamp and quad, so the range never cuts the light off. What
  // varies is the attenuation 1 / (0.5 + 0.2 d), for example 0.67 at distance 5.
  lamp.Range = 100.0f;
  lamp.Attenuation0 = 0.5f;
  lamp.Attenuation1 = 0.2f;
  const NormalVertex quad[4] = {{-1.5f, 1.5f, 0, 0, 0, -1},
                                {1.5f, 1.5f, 0, 0, 0, -1},
                                {-1.5f, -1.5f, 0, 0, 0, -1},
                                {1.5f, -1.5f, 0, 0, 0, -1}};
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    // The world scale takes the normals away from unit length, and without this state the lighting
    // would be scaled with them. The reference calls Normalize for the same reason.
    dev_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    dev_->SetRenderState(D3DRS_AMBIENT, ambient);
    dev_->SetMaterial(&material);
    dev_->SetLight(0, &sun);
    dev_->SetLight(1, &lamp);
    dev_->LightEnable(0, TRUE);
    dev_->LightEnable(1, TRUE);
    const D3DMATRIX w = ToD3D(world), v = ToD3D(view), p = ToD3D(projection);
    dev_->SetTransform(D3DTS_WORLD, &w);
    dev_->SetTransform(D3DTS_VIEW, &v);
    dev_->SetTransform(D3DTS_PROJECTION, &p);
    dev_->SetVertexShader(kFvfNormal);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    EXPECT_EQ(dev_->curKey.lightCount, 2);
    pixels = ReadBack();
  });

  // The fixed-function lighting of one vertex, in eye space.
  const M4 worldView = Mul(world, view);
  // Diffuse goes into attributes 0 to 2 and specular into 3 to 5, so the two are interpolated
  // separately and joined only per pixel.
  auto light = [&](const NormalVertex& vx) {
    const V3 ep = TransformPoint({vx.x, vx.y, vx.z}, worldView);
    const V3 en = Normalize(TransformNormal({vx.nx, vx.ny, vx.nz}, worldView));
    const LitVertex lit = LightVertex(ep, en, material, ambient, {sun, lamp}, view, true, true);
    return RefRaster::Attr{lit.diffuse.r,  lit.diffuse.g,  lit.diffuse.b,
                           lit.specular.r, lit.specular.g, lit.specular.b};
  };
  RefRaster ref;
  std::vector<Screen> s;
  std::vector<RefRaster::Attr> a;
  // The drawn quad does not fill the target: its left edge lies near -0.67 in clip space and its
  // right edge near 0.91. Some grid points therefore fall outside it.
  const M4 wvp = Mul(worldView, projection);
  for (const NormalVertex& vx : quad) {
    s.push_back(ToScreen({vx.x, vx.y, vx.z}, wvp, 0, 0, kSceneW, kSceneH));
    a.push_back(light(vx));
  }
  ref.AddStrip(s, a);
  int inside = 0;
  for (auto [x, y] : Grid(kSceneW, kSceneH)) {
    RefRaster::Attr v;
    if (!ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &v, 0.02f)) continue;
    ++inside;
    // The clamp comes after interpolation. Clamping the sum at the vertices would darken the
    // pixels between a vertex that exceeds 1 and one that does not.
    const C4 want = Clamp({v[0] + v[3], v[1] + v[4], v[2] + v[5], 1});
    EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y), ToBytes(want), 4)) << x << "," << y;
  }
  // Points outside the quad are skipped, so without this count a reference that covered nothing
  // would let the test pass without comparing a pixel.
  EXPECT_GT(inside, 10);
}

// Linear vertex fog and exponential table (pixel) fog over a quad whose depth runs from 1 to 3.
TEST_P(SceneTest, LinearVertexFogAndExponentialTableFog) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  const uint32_t colour = 0xFFFF2010, fogColour = 0xFF00C040;
  const ColorVertex quad[4] = {
      {-1, 1, 1.0f, colour}, {1, 1, 3.0f, colour}, {-1, -1, 1.0f, colour}, {1, -1, 3.0f, colour}};
  // The scale touches only clip depth, giving 0.25 to 0.75. Fog is computed from eye depth, which
  // stays 1 to 3.
  const M4 projection = Scale(1, 1, 0.25f);  // depth 1..3 stays inside the clip volume
  std::vector<uint8_t> linear, table;
  game_->Run([&] {
    PlainState();
    const D3DMATRIX p = ToD3D(projection);
    dev_->SetTransform(D3DTS_PROJECTION, &p);
    dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev_->SetRenderState(D3DRS_FOGCOLOR, fogColour);
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // SetRenderState takes a DWORD, so float states such as the fog range and density are passed
    // as their bit patterns.
    dev_->SetRenderState(D3DRS_FOGSTART, F2DW(1.0f));
    dev_->SetRenderState(D3DRS_FOGEND, F2DW(3.0f));
    dev_->SetVertexShader(kFvfColor);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_EQ(dev_->curKey.fogKind, 1);
    linear = ReadBack();

    // The linear vertex mode is still set. With both modes on, table fog must win, as the key
    // check and the purely exponential reference expect.
    dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    dev_->SetRenderState(D3DRS_FOGDENSITY, F2DW(0.5f));
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    EXPECT_EQ(dev_->curKey.fogKind, 3);
    table = ReadBack();
  });
  const C4 c = FromD3D(colour), fog = FromD3D(fogColour);
  RefRaster ref;
  std::vector<Screen> s;
  std::vector<RefRaster::Attr> a;
  for (const ColorVertex& v : quad) {
    s.push_back(ToScreen({v.x, v.y, v.z}, projection, 0, 0, kSceneW, kSceneH));
    // The linear factor is 1 at depth 1, where the vertex colour is untouched, 0.5 at depth 2 and
    // 0 at depth 3, where only fog is left.
    const float f = std::clamp((3.0f - v.z) / (3.0f - 1.0f), 0.0f, 1.0f);
    a.push_back({f, v.z});  // vertex fog factor, eye depth
  }
  ref.AddStrip(s, a);
  for (auto [x, y] : Grid(kSceneW, kSceneH)) {
    RefRaster::Attr v;
    ASSERT_TRUE(ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &v, -0.5f));
    EXPECT_TRUE(Near(PixelAt(linear, kSceneW, x, y), ToBytes(Mix(fog, c, v[0])), kTol))
        << "linear " << x << "," << y;
    // The exponential is taken per pixel from the interpolated depth. At depth 2 it gives 0.37,
    // while interpolating the factors of the two ends would give 0.41, about 12 levels apart in
    // red and well beyond the tolerance.
    const float f = std::exp(-0.5f * v[1]);
    EXPECT_TRUE(Near(PixelAt(table, kSceneW, x, y), ToBytes(Mix(fog, c, f)), kTol))
        << "table " << x << "," << y;
  }
}

// Alpha test GREATEREQUAL 128 over an alpha ramp, then an alpha-blended band on top.
TEST_P(SceneTest, AlphaTestAndBlend) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  std::vector<uint8_t> pixels;
  const uint32_t blendColour = 0x40FFFFFF;  // white at alpha 64
  game_->Run([&] {
    PlainState();
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // Alpha climbs from 0 on the left to 1 on the right while red stays full. Pixels failing the
    // test therefore keep the blue of the clear, and the others are plain red.
    const auto ramp =
        TLQuad(-0.5f, -0.5f, kSceneW - 0.5f, kSceneH - 0.5f, 0x00FF0000, 0xFFFF0000, 0x00FF0000, 0xFFFF0000);
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, ramp.data(), sizeof(TLVertex));

    // The band's alpha of 64 is below the reference of 128, so with the test left on it would be
    // rejected entirely.
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The top edge at 47.5 makes row 48 the first covered one, which matches the y >= 48 case in
    // the reference.
    const auto band = TLQuad(-0.5f, 47.5f, kSceneW - 0.5f, kSceneH - 0.5f, blendColour, blendColour,
                             blendColour, blendColour);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, band.data(), sizeof(TLVertex));
    pixels = ReadBack();
  });
  const C4 red{1, 0, 0, 1}, blue{0, 0, 1, 1}, white = FromD3D(blendColour);
  for (auto [x, y] : Grid(kSceneW, kSceneH)) {
    const float alpha = (x + 0.5f) / kSceneW;  // the ramp at this pixel centre
    // Close to the threshold a small interpolation error decides the outcome, so columns 31 and
    // 32, with alphas near 125.5 and 129.5, would be left out. The present grid hits neither; the
    // guard matters if its steps change.
    if (std::fabs(alpha * 255.0f - 127.5f) < 3.0f) continue;
    C4 want = std::floor(alpha * 255.0f + 0.5f) >= 128.0f ? red : blue;
    // White at 64/255 over red gives about (255, 64, 64), and over blue (64, 64, 255). Of the grid
    // rows only 53 lies in the band.
    if (y >= 48) want = Mix(want, white, white.a);
    EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y), ToBytes(want), kTol)) << x << "," << y;
  }
}

// Pre-transformed vertices land as in Direct3D: pixel (i, j) samples the position (i, j), so a
// rectangle from 9.5 to 19.5 covers pixels 10 to 19 exactly and a colour ramp is read at centres.
TEST_P(SceneTest, PreTransformedPixelCentres) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Blue is constant and red rises over the ten covered pixels. Read at pixel centres, it is
    // 0.05 in column 10 and 0.95 in column 19.
    const auto ramp = TLQuad(9.5f, 9.5f, 19.5f, 19.5f, 0xFF0000FF, 0xFFFF00FF, 0xFF0000FF, 0xFFFF00FF);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, ramp.data(), sizeof(TLVertex));
    const auto dot = TLQuad(29.5f, 29.5f, 30.5f, 30.5f, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, dot.data(), sizeof(TLVertex));
    pixels = ReadBack();
  });
  // The range reaches two pixels past the rectangle on each side, so a shift or an extra row or
  // column shows up as colour on black.
  for (int y = 8; y <= 21; ++y) {
    for (int x = 8; x <= 21; ++x) {
      const bool in = x >= 10 && x <= 19 && y >= 10 && y <= 19;
      const Rgba want = in ? ToBytes({(x - 9.5f) / 10.0f, 0, 1, 1}) : Rgba{0, 0, 0, 255};
      EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y), want, kTol)) << x << "," << y;
    }
  }
  // The one-pixel quad must light (30, 30) and none of its eight neighbours.
  for (int y = 29; y <= 31; ++y)
    for (int x = 29; x <= 31; ++x)
      EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, x, y),
                       (x == 30 && y == 30) ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255}, 0))
          << x << "," << y;
}

// A render-target texture (stored top row first): the native scissor rectangle lands where
// Direct3D puts it, and the cull winding follows the flip.
TEST_P(SceneTest, ScissorOnAFlippedRenderTarget) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  constexpr int kRt = 32;
  std::vector<uint8_t> pixels(kRt * kRt * 4);
  game_->Run([&] {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev_->CreateTexture(kRt, kRt, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    // Setting a render target also resets the viewport to the whole surface, here 32x32, so the
    // scene needs no SetViewport call.
    ASSERT_EQ(dev_->SetRenderTarget(surface, nullptr), D3D_OK);
    PlainState();
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    // Left, top, right, bottom, with right and bottom excluded: columns 4 to 11 and rows 2 to 9.
    // Placed off centre on purpose, as a box with its rows mirrored would land on 22 to 29 and
    // fail.
    const int32_t rect[4] = {4, 2, 12, 10};
    NerimNativeSetScissor(static_cast<IDirect3DDevice8*>(dev_), rect, true);
    const auto full = TLQuad(-0.5f, -0.5f, kRt - 0.5f, kRt - 0.5f, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, full.data(), sizeof(TLVertex));
    // The scissor has to go before the triangles are drawn, since they lie at row 20 and below,
    // outside the rectangle.
    NerimNativeForgetScissor(static_cast<IDirect3DDevice8*>(dev_));

    // Clockwise on screen (kept) in the lower right, counter-clockwise (culled) in the lower left.
    const TLVertex kept[3] = {{20, 20, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {30, 20, 0.5f, 1, 0xFF00FF00, 0, 0},
                              {20, 30, 0.5f, 1, 0xFF00FF00, 0, 0}};
    const TLVertex culled[3] = {{2, 20, 0.5f, 1, 0xFFFF0000, 0, 0},
                                {2, 30, 0.5f, 1, 0xFFFF0000, 0, 0},
                                {12, 20, 0.5f, 1, 0xFFFF0000, 0, 0}};
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kept, sizeof(TLVertex));
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, culled, sizeof(TLVertex));
    EXPECT_TRUE(dev_->flipped);

    // The target's GL rows are Direct3D's rows: row y of the framebuffer object is row y.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // glReadPixels reads the framebuffer bound at that moment, so this must come before the back
    // buffer is made the target again.
    glReadPixels(0, 0, kRt, kRt, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    IDirect3DSurface8* back = nullptr;
    // GetBackBuffer hands out a reference, released once the target is set. Going back to the back
    // buffer first means the device no longer renders into the surface and texture released after
    // it.
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    dev_->SetRenderTarget(back, nullptr);
    back->Release();
    surface->Release();
    texture->Release();
  });
  for (int y = 0; y < kRt; ++y) {
    for (int x = 0; x < kRt; ++x) {
      Rgba want{0, 0, 0, 255};
      if (x >= 4 && x < 12 && y >= 2 && y < 10) want = {255, 255, 255, 255};
      // The kept triangle's slanted side is x + y = 50. The limit of 47 stays clear of the band
      // from 48 to 51, which is skipped below.
      if (y >= 22 && y <= 26 && x >= 22 && x + y <= 47) want = {0, 255, 0, 255};  // inside the kept one
      if (y >= 22 && y <= 26 && x >= 4 && x <= 8) want = {0, 0, 0, 255};           // the culled one's place
      const Rgba got = PixelAt(pixels, kRt, x, y);
      // Columns and rows 0 to 19 hold only the scissored square, whose sides fall between pixels,
      // so each pixel there is judged. The triangles have corners on pixel centres, which leaves
      // their border pixels to the fill rule.
      if (y >= 20 || x >= 20) {
        // Only judge pixels well inside or well outside the triangles.
        const bool edge = (y >= 19 && y <= 21) || (x + y >= 48 && x + y <= 51) || x == 20 || x == 21 || y == 30;
        if (edge) continue;
      }
      EXPECT_TRUE(Near(got, want, kTol)) << x << "," << y;
    }
  }
}

// A 32x32 back buffer in a 64x64 window draws straight into the window at twice the size:
// geometry, viewport and the native scissor are scaled.
TEST_P(SceneTest, HighResolutionUI) {
  Open(32, 32, 64, 64);
  std::vector<uint8_t> pixels;
  GLint viewport[4] = {};
  game_->Run([&] {
    PlainState();
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Covers back buffer pixels 8 to 15 by 4 to 5, which at twice the size are window pixels 16 to
    // 31 by 8 to 11.
    const auto bar = TLQuad(7.5f, 3.5f, 15.5f, 5.5f, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, bar.data(), sizeof(TLVertex));
    // Queried between the two draws, while the viewport used by the first is still set.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_TRUE(dev_->uiHires);

    // The lower right quarter in back buffer units. Doubled, it begins at window pixel (32, 32),
    // so the full-size green quad must show there and nowhere else.
    const int32_t rect[4] = {16, 16, 32, 32};
    NerimNativeSetScissor(static_cast<IDirect3DDevice8*>(dev_), rect, true);
    const auto full = TLQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, full.data(), sizeof(TLVertex));
    NerimNativeForgetScissor(static_cast<IDirect3DDevice8*>(dev_));
    pixels = ReadWindow();
  });
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      Rgba want{0, 0, 0, 255};
      if (x >= 16 && x < 32 && y >= 8 && y < 12) want = {255, 255, 255, 255};
      if (x >= 32 && y >= 32) want = {0, 255, 0, 255};
      EXPECT_TRUE(Near(PixelAt(pixels, 64, x, y), want, kTol)) << x << "," << y;
    }
  }
}

// The world at 50%: drawn into a 64x64 target (the smallest side allowed), stretched onto the
// 128x128 back buffer; the user interface drawn afterwards stays at full resolution.
TEST_P(SceneTest, WorldPassAtHalfResolution) {
  constexpr int kB = 128;
  Open(kB, kB, kB, kB);
  const int32_t savedPercent = zd3d::g_scenePercent;
  // The percentage is a global that later tests would inherit, so it is saved here and put back
  // after Run. It must be set before Scene3D_Begin for the pass to use it.
  zd3d::g_scenePercent = 50;
  std::vector<uint8_t> pixels;
  GLint worldViewport[4] = {};
  game_->Run([&] {
    PlainState();
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    zd3d::Scene3D_Begin();
    EXPECT_TRUE(dev_->worldActive);
    // In clip space the two quads meet at x = 0, which is the border between columns 63 and 64 of
    // the back buffer.
    const ColorVertex left[4] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}, {0, -1, 0.5f, 0xFFFF0000}};
    const ColorVertex right[4] = {
        {0, 1, 0.5f, 0xFF00FF00}, {1, 1, 0.5f, 0xFF00FF00}, {0, -1, 0.5f, 0xFF00FF00}, {1, -1, 0.5f, 0xFF00FF00}};
    dev_->SetVertexShader(kFvfColor);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left, sizeof(ColorVertex));
    // Read inside the pass, as the viewport belongs to the reduced target: 50% of 128 is 64.
    glGetIntegerv(GL_VIEWPORT, worldViewport);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right, sizeof(ColorVertex));
    zd3d::Scene3D_End();

    // Covers column 80 alone. It is drawn after Scene3D_End, so it must stay one pixel wide with
    // unmixed green on both sides; stretched from the half-size target it would spread.
    const auto line = TLQuad(79.5f, -0.5f, 80.5f, kB - 0.5f, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
    dev_->SetVertexShader(kFvfTL);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, line.data(), sizeof(TLVertex));
    pixels = ReadBack();
  });
  zd3d::g_scenePercent = savedPercent;
  EXPECT_EQ(worldViewport[2], 64);
  EXPECT_EQ(worldViewport[3], 64);
  for (int y = 4; y < kB - 4; y += 9) {
    EXPECT_TRUE(Near(PixelAt(pixels, kB, 20, y), {255, 0, 0, 255}, kTol)) << y;
    EXPECT_TRUE(Near(PixelAt(pixels, kB, 110, y), {0, 255, 0, 255}, kTol)) << y;
    EXPECT_TRUE(Near(PixelAt(pixels, kB, 80, y), {0, 0, 255, 255}, 0)) << y;
    EXPECT_TRUE(Near(PixelAt(pixels, kB, 79, y), {0, 255, 0, 255}, kTol)) << y;
    EXPECT_TRUE(Near(PixelAt(pixels, kB, 81, y), {0, 255, 0, 255}, kTol)) << y;
  }
  // Stretched by two with linear filtering, the world's red-green edge spreads over pixels 63
  // and 64 only.
  EXPECT_TRUE(Near(PixelAt(pixels, kB, 62, 50), {255, 0, 0, 255}, kTol));
  // Pixel 65 reads the small target at 65.5 / 2 = 32.75, between the centres of texels 32 and 33,
  // both green. Pixel 64 reads at 32.25 and takes a quarter of its colour from the red texel 31.
  EXPECT_TRUE(Near(PixelAt(pixels, kB, 65, 50), {0, 255, 0, 255}, kTol));
}

// Indexed draws with large indices from streaming (CPU-side) buffers: rebased 16-bit and 32-bit
// indices through the index ring, a GL index buffer over a streaming vertex buffer with a large
// base vertex index, and indices from caller memory.
TEST_P(SceneTest, IndexedDrawFromStreamingBuffersWithLargeIndices) {
  Open(kSceneW, kSceneH, kSceneW, kSceneH);
  // Above 65535, so the indices fit 16 bits only after the smallest one has been subtracted.
  constexpr uint32_t kBase = 70000;
  // Just enough room for the furthest square, whose last vertex is 70000 + 8 + 65536 + 3 = 135547
  // of 135552.
  constexpr uint32_t kVertices = kBase + 0x10000 + 16;
  std::vector<uint8_t> pixels;
  auto square = [](TLVertex* v, float x, float y, float size, uint32_t colour) {
    const auto q = TLQuad(x - 0.5f, y - 0.5f, x + size - 0.5f, y + size - 0.5f, colour, colour, colour, colour);
    std::copy(q.begin(), q.end(), v);
  };
  game_->Run([&] {
    PlainState();
    dev_->SetVertexShader(kFvfTL);
    IDirect3DVertexBuffer8 *staticVb = nullptr, *streamVb = nullptr;
    IDirect3DIndexBuffer8 *streamIb = nullptr, *staticIb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(kVertices * sizeof(TLVertex), D3DUSAGE_WRITEONLY, kFvfTL, D3DPOOL_MANAGED,
                                       &staticVb),
              D3D_OK);
    ASSERT_EQ(dev_->CreateVertexBuffer(kVertices * sizeof(TLVertex), D3DUSAGE_DYNAMIC, kFvfTL, D3DPOOL_DEFAULT,
                                       &streamVb),
              D3D_OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(64 * 4, D3DUSAGE_DYNAMIC, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &streamIb), D3D_OK);
    ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &staticIb), D3D_OK);

    // Only the sixteen vertices of the four squares are written. The draws refer to no others, so
    // the rest of the buffer does not matter.
    auto fillVertices = [&](IDirect3DVertexBuffer8* vb) {
      BYTE* data = nullptr;
      ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
      TLVertex* v = reinterpret_cast<TLVertex*>(data);
      square(v + kBase, 4, 4, 8, 0xFFFF0000);                 // A: red, rebased 16-bit
      square(v + kBase + 4, 20, 4, 8, 0xFF00FF00);            // B: green, GL indices + base vertex
      square(v + kBase + 8, 36, 4, 8, 0xFF0000FF);            // C: blue, first half of the wide draw
      square(v + kBase + 8 + 0x10000, 52, 4, 8, 0xFFFFFF00);  // D: yellow, 64K vertices further
      vb->Unlock();
    };
    auto fillStreamIndices = [&] {
      BYTE* data = nullptr;
      ASSERT_EQ(streamIb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
      uint32_t* idx = reinterpret_cast<uint32_t*>(data);
      const uint32_t a[6] = {kBase, kBase + 1, kBase + 2, kBase + 2, kBase + 1, kBase + 3};
      std::copy(a, a + 6, idx);
      const uint32_t c = kBase + 8, d = kBase + 8 + 0x10000;
      const uint32_t wide[12] = {c, c + 1, c + 2, c + 2, c + 1, c + 3, d, d + 1, d + 2, d + 2, d + 1, d + 3};
      // The wide list starts at index 8, the start index its draw passes below. Indices 6 and 7
      // stay unused.
      std::copy(wide, wide + 12, idx + 8);
      streamIb->Unlock();
    };
    fillVertices(staticVb);
    BYTE* data = nullptr;
    ASSERT_EQ(staticIb->Lock(0, 0, &data, 0), D3D_OK);
    const uint16_t b[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, b, sizeof b);
    staticIb->Unlock();

    // Written two frames apart, the dynamic buffers count as streaming; the others do not.
    fillVertices(streamVb);
    fillStreamIndices();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    // The same contents are written a second time: it is the repeated write after the two Present
    // calls that makes the buffer count as streaming, not a change in the data.
    fillVertices(streamVb);
    fillStreamIndices();
    auto* streamCore = &static_cast<zd3d::VertexBuffer*>(streamVb)->core;
    EXPECT_TRUE(streamCore->Streaming());
    EXPECT_TRUE(static_cast<zd3d::IndexBuffer*>(streamIb)->core.Streaming());
    EXPECT_FALSE(static_cast<zd3d::VertexBuffer*>(staticVb)->core.Streaming());

    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Taken after the clear and just before the draw, so the difference counts only what that draw
    // sends through the ring.
    const uint64_t ringMaps = zd3d::g_stats.n[zd3d::kStatRing];
    // A: CPU indices 70000..70003 over a GL vertex buffer.
    dev_->SetStreamSource(0, staticVb, sizeof(TLVertex));
    dev_->SetIndices(streamIb, 0);
    // The announced vertex range is the whole buffer, but the six indices read lie between 70000
    // and 70003. Less the smallest they are 0 to 3, which 16 bits hold.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kVertices, 0, 2), D3D_OK);
    EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatRing], ringMaps + 1) << "only the indices travel";
    // C and D: a range of 65540 vertices needs 32-bit indices.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kVertices, 8, 4), D3D_OK);
    // B: the GL index buffer drawn as it is, the streaming vertices 70004.. copied.
    dev_->SetStreamSource(0, streamVb, sizeof(TLVertex));
    // In Direct3D 8 the base vertex index travels with SetIndices. Indices 0 to 3 become vertices
    // 70004 to 70007, the green square.
    dev_->SetIndices(staticIb, kBase + 4);
    // Taken afresh, because the wide draw above has also used the ring.
    const uint64_t before = zd3d::g_stats.n[zd3d::kStatRing];
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(zd3d::g_stats.n[zd3d::kStatRing], before + 1) << "only the vertices travel";

    // E: indices and vertices from caller memory.
    std::vector<TLVertex> user(1004);
    square(&user[1000], 4, 20, 8, 0xFFFF00FF);
    const uint16_t userIndices[6] = {1000, 1001, 1002, 1002, 1001, 1003};
    EXPECT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 1004, 2, userIndices, D3DFMT_INDEX16, user.data(),
                                           sizeof(TLVertex)),
              D3D_OK);
    pixels = ReadBack();

    // The buffers are unbound before they are released, so that the device is not left with
    // streams or indices the test has given up.
    dev_->SetIndices(nullptr, 0);
    dev_->SetStreamSource(0, nullptr, 0);
    staticVb->Release();
    streamVb->Release();
    streamIb->Release();
    staticIb->Release();
  });
  struct Spot {
    int x, y;
    Rgba colour;
  };
  // The centres of the five squares, then two places nothing was drawn to, which catch vertices
  // fetched from a wrong offset.
  const Spot spots[] = {{8, 8, {255, 0, 0, 255}},    {24, 8, {0, 255, 0, 255}},   {40, 8, {0, 0, 255, 255}},
                        {56, 8, {255, 255, 0, 255}}, {8, 24, {255, 0, 255, 255}}, {24, 24, {0, 0, 0, 255}},
                        {40, 40, {0, 0, 0, 255}}};
  for (const Spot& s : spots)
    EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, s.x, s.y), s.colour, 0)) << s.x << "," << s.y;
  // Edges exact: each square covers 8x8 pixels.
  EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, 4, 4), {255, 0, 0, 255}, 0));
  // The red square spans 4 to 11 in both directions. Its first and last pixels are checked, then
  // the black ones just past its right and left sides.
  EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, 11, 11), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, 12, 11), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(pixels, kSceneW, 3, 4), {0, 0, 0, 255}, 0));
}

// No expectation in these scenes depends on the mode, and that includes the ring counts of the
// indexed draws.
INSTANTIATE_TEST_SUITE_P(StreamModes, SceneTest, ::testing::Values(0, 1, 2), ModeName);

}  // namespace
}  // namespace nerim::test::draw
