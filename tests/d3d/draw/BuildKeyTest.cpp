// The fixed-function key built from the device state: every rule that decides a byte, as a table
// of state changes and the bytes they must give.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "DrawFixture.h"

namespace nerim::test::draw {
namespace {

using BuildKeyTest = DrawTest;

// Each row is one pass of the loop in the test: setup changes a freshly reset device, fvf becomes
// the vertex layout, points goes straight to BuildKey, and bytes is compared with the finished
// key.
struct Case {
  const char* name;
  DWORD fvf;
  bool points;
  std::function<void(zd3d::Device*, IDirect3DTexture8*)> setup;
  std::map<int, int> bytes;  // key byte -> value; every byte not named must be 0
};

// A stage record is 16 bytes long, so stage 1 starts at byte 54. Among its offsets, 0 and 1 hold
// the colour and alpha operations, 3 and 4 colour arguments 1 and 2, 9 says the stage reads a
// texture and 10 that one is bound.
constexpr int S0 = 38, S1 = 38 + 16;  // stage records

const Case kCases[] = {
    {"defaults, normal and one set, texture bound",
     D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
     false,
     [](zd3d::Device* d, IDirect3DTexture8* t) { d->SetTexture(0, t); },
     {{1, 1}, {4, 2}, {13, 1}, {15, 1}, {35, 1},
      // MODULATE texture x current, alpha SELECTARG1 texture (its second argument is not read)
      {S0 + 0, 4}, {S0 + 1, 2}, {S0 + 3, 2}, {S0 + 4, 1}, {S0 + 6, 2}, {S0 + 9, 1}, {S0 + 10, 1}}},
    {"pre-transformed: no lighting, fog from the specular alpha, no range fog",
     D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
     true,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       // Lighting is left at its default, on, yet byte 13 is expected to be 0, because transformed
       // vertices are not lit. The linear vertex mode and range fog are ignored too: byte 30 is 2
       // and bytes 31 and 32 stay 0.
       d->SetRenderState(D3DRS_FOGENABLE, TRUE);
       d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
       d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
     },
     {{0, 1}, {2, 1}, {12, 1}, {30, 2}, {35, 1}, {S0 + 0, 4}, {S0 + 1, 2}, {S0 + 3, 2}, {S0 + 4, 1}, {S0 + 6, 2},
      {S0 + 9, 1}}},
    {"table fog wins over vertex fog; range fog",
     D3DFVF_XYZ,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetRenderState(D3DRS_FOGENABLE, TRUE);
       d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
       // EXP2 has the value 2 and LINEAR the value 3, so the 2 expected in byte 31 shows which of
       // the two modes was taken.
       d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2);
       d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
       // Stage 0 defaults to MODULATE. Disabling it brings the stage count in byte 35 to 0 and
       // leaves the stage records zero, so the row lists just the bytes it is about.
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {{30, 3}, {31, 2}, {32, 1}}},
    {"vertex fog mode out of range: fog from the specular alpha",
     D3DFVF_XYZ,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetRenderState(D3DRS_FOGENABLE, TRUE);
       d->SetRenderState(D3DRS_FOGVERTEXMODE, 4);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {{30, 2}}},
    {"alpha test: ALWAYS is no test, an unknown function counts as ALWAYS",
     D3DFVF_XYZ,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
       // 9 lies past D3DCMP_ALWAYS, which is 8. The key stores "no test" as 0, hence the empty
       // byte list.
       d->SetRenderState(D3DRS_ALPHAFUNC, 9);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {}},
    {"alpha test GREATER",
     D3DFVF_XYZ,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
       d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {{33, 5}}},
    {"specular added without lighting when the vertex has a specular colour",
     D3DFVF_XYZ | D3DFVF_SPECULAR,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {{3, 1}, {34, 1}}},
    {"material sources from vertex colours; local viewer off without a normal; lights by type",
     D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
       d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
       d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR2);
       d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
       d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
       // 3 is outside the D3DMCS values 0 to 2, so byte 20 is expected to fall back to 0, the
       // material's own colour.
       d->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, 3);
       D3DLIGHT8 l{};
       l.Type = D3DLIGHT_POINT;
       d->SetLight(0, &l);
       l.Type = D3DLIGHT_SPOT;
       d->SetLight(2, &l);
       // An unknown light type is keyed as directional: 7 becomes 3 in byte 24.
       l.Type = static_cast<D3DLIGHTTYPE>(7);
       d->SetLight(5, &l);
       // The enabled lights have gaps in their indices, but the key packs them: byte 21 holds the
       // count 3, and bytes 22 to 24 hold the types of lights 0, 2 and 5 in that order.
       for (DWORD i : {0u, 2u, 5u}) d->LightEnable(i, TRUE);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {{2, 1}, {3, 1}, {13, 1}, {14, 1}, {16, 1}, {17, 2}, {18, 1}, {19, 2}, {21, 3}, {22, 1}, {23, 2}, {24, 3},
      {34, 1}}},
    {"colour vertex off: material sources stay 0",
     D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_NORMAL,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       // The vertex has a diffuse colour and the default diffuse source is COLOR1, so without this
       // switch byte 17 would not be 0.
       d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
     },
     {{1, 1}, {2, 1}, {13, 1}, {15, 1}}},
    {"stage fields: third argument, temporary result, coordinates, generation, projection, border",
     D3DFVF_XYZ | D3DFVF_TEX2,
     false,
     [](zd3d::Device* d, IDirect3DTexture8* t) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetTexture(0, t);
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
       d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR | D3DTA_COMPLEMENT);
       d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
       // 0xC1 keeps its low six bits, giving 0x01 at offset 4. The modifier bits survive: TFACTOR
       // with COMPLEMENT is 0x13, TEXTURE with ALPHAREPLICATE is 0x22.
       d->SetTextureStageState(0, D3DTSS_COLORARG2, 0xC1);  // high bits dropped
       d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_LERP);
       d->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_DIFFUSE);
       d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
       d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_SPECULAR);
       d->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
       d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0x00030009);  // reflection vector, set 9 -> 7
       // The low byte is the transform count, 3 at offset 14, and 0x100 is the projected flag, 1
       // at offset 15.
       d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0x103);
       // Border addressing on one axis is enough to set offset 11; V stays clamped.
       d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
       d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
     },
     {{4, 2},
      {5, 2},
      {35, 1},
      {S0 + 0, 25},
      {S0 + 1, 26},
      {S0 + 2, 0x13},
      {S0 + 3, 0x22},
      {S0 + 4, 0x01},
      {S0 + 5, 0x00},
      {S0 + 6, 0x01},
      {S0 + 7, 0x04},
      {S0 + 8, 1},
      {S0 + 9, 1},
      {S0 + 10, 1},
      {S0 + 11, 1},
      {S0 + 12, 7},
      {S0 + 13, 3},
      {S0 + 14, 3},
      {S0 + 15, 1}}},
    {"BLENDTEXTUREALPHA reads the texture without naming it; no texture bound; a disabled stage ends the list",
     D3DFVF_XYZ,
     false,
     [](zd3d::Device* d, IDirect3DTexture8*) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       // SELECTARG2 does not read the first argument, so offset 3 is expected to be 0 although
       // that state still defaults to TEXTURE. Keys then do not differ by arguments without
       // effect.
       d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
       d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
       d->SetTextureStageState(0, D3DTSS_ALPHAOP, 30);  // unknown: disable
       d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
       d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
       d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
       d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 2);  // not bound: not recorded
       // Stage 2 is still disabled by default, so the count in byte 35 stops at 2 and the record
       // of stage 3 stays zero.
       d->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_MODULATE);  // after the disabled stage 2
     },
     {{35, 2},
      {S0 + 0, 3},
      {S0 + 1, 1},
      {S0 + 4, 0},
      {S1 + 0, 13},
      {S1 + 1, 1},
      {S1 + 3, 0},
      {S1 + 4, 1},
      {S1 + 9, 1}}},
    {"projected needs a transform count; counts above 4 are 0",
     D3DFVF_XYZ | D3DFVF_TEX1,
     false,
     [](zd3d::Device* d, IDirect3DTexture8* t) {
       d->SetRenderState(D3DRS_LIGHTING, FALSE);
       d->SetTexture(0, t);
       // Count 5 is out of range and becomes 0, and without a count the projected flag 0x100 is
       // dropped as well, so offsets 14 and 15 both stay 0.
       d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0x105);
     },
     {{4, 2}, {35, 1}, {S0 + 0, 4}, {S0 + 1, 2}, {S0 + 3, 2}, {S0 + 4, 1}, {S0 + 6, 2}, {S0 + 9, 1}, {S0 + 10, 1}}},
};

// Calls BuildKey directly, without drawing, and checks the whole key byte by byte for each row.
TEST_P(BuildKeyTest, BytesFollowTheDeviceState) {
  Open(16, 16, 16, 16);
  game_->Run([&] {
    IDirect3DTexture8* texture = nullptr;
    // One managed texture serves all rows, since managed resources survive the Reset at the start
    // of each pass.
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      D3DPRESENT_PARAMETERS pp{};
      pp.BackBufferWidth = 16;
      pp.BackBufferHeight = 16;
      pp.Windowed = TRUE;
      pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
      pp.EnableAutoDepthStencil = TRUE;
      // Rows depend on this to be independent: the second expects no texture after the first bound
      // one, and the colour vertex row expects no lights after the row that enabled three.
      ASSERT_EQ(dev_->Reset(&pp), D3D_OK);  // every state back to its default
      c.setup(dev_, texture);
      // The light list has to be brought up to date after setup and before BuildKey, as no draw
      // does it here.
      dev_->UpdateLightList();
      zd3d::VLayout layout;
      zd3d::BuildFVFLayout(c.fvf, &layout);
      zd3d::FFKey key;
      // 0xEE matches no expected value, so a byte BuildKey leaves untouched fails even where 0 is
      // wanted.
      std::memset(static_cast<void*>(&key), 0xEE, sizeof key);  // stale bytes must all be written
      dev_->BuildKey(layout, c.points, &key);
      for (int i = 0; i < static_cast<int>(sizeof key); ++i) {
        const auto it = c.bytes.find(i);
        // A mismatch does not end the loop, so one run reports all the wrong bytes of a row.
        EXPECT_EQ(key.bytes()[i], it == c.bytes.end() ? 0 : it->second) << "byte " << i;
      }
    }
    // The last row leaves the texture bound, so the device's reference is dropped before the test
    // gives up its own.
    dev_->SetTexture(0, nullptr);
    texture->Release();
  });
}

// A TEST_P body does not run until it is instantiated; the single value 0 gives one run, named by
// ModeName.
INSTANTIATE_TEST_SUITE_P(Ring, BuildKeyTest, ::testing::Values(0), ModeName);

}  // namespace
}  // namespace nerim::test::draw
