// AccessState: what each State reaches on the device, the states Direct3D 8 lacks, and the
// sampler-to-stage mapping.
#include <cstring>

#include "BridgeFixture.h"
#include "ScissorNative.h"

namespace nerim::test::bridge {
namespace {

using nb::State;

// A set followed by a get of the same state returns the record written, and the device holds it.
TEST_F(BridgeTest, RecordStatesRoundTrip) {
  Game([&] {
    struct Case {
      const char* name;
      State state;
      uint32_t index;
      size_t size;
    };
    // The sizes are those of the Direct3D 8 records: 16 floats for a matrix, 4 integers and 2
    // floats for a viewport, 17 floats for a material, 4 floats for a plane.
    const Case cases[] = {
        {"transform world", State::Transform, D3DTS_WORLD, 64},
        {"transform view", State::Transform, D3DTS_VIEW, 64},
        {"viewport", State::Viewport, 0, 24},
        {"material", State::Material, 0, 68},
        {"light 2", State::Light, 2, 104},
        {"clip plane 1", State::ClipPlane, 1, 16},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The output starts as 0xEE, so a get that fills less than the whole record fails the
      // comparison.
      std::vector<uint8_t> in(c.size), out(c.size, 0xEE);
      for (size_t i = 0; i < c.size; i += 4) {
        // Gives each float its own value, 0.25, 0.5, 0.75 and so on, so that swapped or shifted
        // fields are noticed.
        const float f = 0.25f * static_cast<float>(i / 4 + 1);
        std::memcpy(&in[i], &f, 4);
      }
      // The viewport begins with four integers and the light with its type, where the bits of a
      // float would make no valid record. These fields are overwritten with real values.
      if (c.state == State::Viewport) {
        const uint32_t vp[4] = {1, 2, 30, 20};
        std::memcpy(in.data(), vp, sizeof(vp));
        const float z[2] = {0.0f, 1.0f};
        std::memcpy(&in[16], z, sizeof(z));
      } else if (c.state == State::Light) {
        const uint32_t type = D3DLIGHT_DIRECTIONAL;
        std::memcpy(in.data(), &type, 4);
      }
      ASSERT_EQ(nb::AccessState(ctx_, c.state, true, c.index, 0, in.data()), D3D_OK);
      ASSERT_EQ(nb::AccessState(ctx_, c.state, false, c.index, 0, out.data()), D3D_OK);
      EXPECT_EQ(in, out);
    }
    D3DMATRIX m{};
    ASSERT_EQ(dev()->GetTransform(D3DTS_WORLD, &m), D3D_OK);
    // The first float written was 0.25 * 1. Reading it from the device shows that the bridge did
    // not just answer from a copy of its own.
    EXPECT_EQ(m._11, 0.25f);
    // The clip status is the device's own (it reports nothing clipped).
    uint32_t status[2] = {3, 5};
    ASSERT_EQ(nb::AccessState(ctx_, State::ClipStatus, true, 0, 0, status), D3D_OK);
    ASSERT_EQ(nb::AccessState(ctx_, State::ClipStatus, false, 0, 0, status), D3D_OK);
    EXPECT_EQ(status[0], 0u);
    EXPECT_EQ(status[1], 0u);
  });
}

TEST_F(BridgeTest, MultiplyTransformIsSetOnly) {
  Game([&] {
    D3DMATRIX scale{};
    scale._11 = 2, scale._22 = 2, scale._33 = 2, scale._44 = 1;
    ASSERT_EQ(nb::AccessState(ctx_, State::Transform, true, D3DTS_WORLD, 0, &scale), D3D_OK);
    // Multiplies the world matrix already set by the same scale, so _11 becomes 2 * 2 = 4. The
    // product is read back through Transform, since MultiplyTransform itself has no get.
    ASSERT_EQ(nb::AccessState(ctx_, State::MultiplyTransform, true, D3DTS_WORLD, 0, &scale), D3D_OK);
    D3DMATRIX out{};
    ASSERT_EQ(nb::AccessState(ctx_, State::Transform, false, D3DTS_WORLD, 0, &out), D3D_OK);
    EXPECT_EQ(out._11, 4.0f);
    EXPECT_EQ(nb::AccessState(ctx_, State::MultiplyTransform, false, D3DTS_WORLD, 0, &out), D3DERR_NOTAVAILABLE);
  });
}

TEST_F(BridgeTest, RenderStates) {
  Game([&] {
    // State 174 is a switch kept in the context: the 5 written reads back as 1. The 9 put in
    // between shows that the get really writes the value.
    uint32_t value = 5;
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, 174, 0, &value), D3D_OK);
    value = 9;
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, false, 174, 0, &value), D3D_OK);
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(ctx_->scissorEnabled);
    value = 0;
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, 174, 0, &value), D3D_OK);
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, false, 174, 0, &value), D3D_OK);
    EXPECT_EQ(value, 0u);

    // 171 reaches the device; 172, 173, 175 and beyond have no Direct3D 8 counterpart.
    value = 1;
    // The expected result is the device's own answer to the same state and value, not a fixed
    // code.
    EXPECT_EQ(nb::AccessState(ctx_, State::Render, true, 171, 0, &value), dev()->SetRenderState(
                                                                              static_cast<D3DRENDERSTATETYPE>(171), 1));
    for (uint32_t rs : {172u, 173u, 175u, 209u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(rs);
      EXPECT_EQ(nb::AccessState(ctx_, State::Render, true, rs, 0, &value), D3DERR_NOTAVAILABLE);
      EXPECT_EQ(nb::AccessState(ctx_, State::Render, false, rs, 0, &value), D3DERR_NOTAVAILABLE);
    }

    // Written through the bridge and read from the device, then read through the bridge into a
    // cleared variable, so both directions are checked separately.
    value = D3DCULL_CW;
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, D3DRS_CULLMODE, 0, &value), D3D_OK);
    DWORD direct = 0;
    ASSERT_EQ(dev()->GetRenderState(D3DRS_CULLMODE, &direct), D3D_OK);
    EXPECT_EQ(direct, DWORD{D3DCULL_CW});
    value = 0;
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, false, D3DRS_CULLMODE, 0, &value), D3D_OK);
    EXPECT_EQ(value, uint32_t{D3DCULL_CW});

    EXPECT_EQ(nb::AccessState(ctx_, State::Render, true, 7, 0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::AccessState(nullptr, State::Render, true, 7, 0, &value), D3DERR_INVALIDCALL);
    // The cast value 12 is answered as unavailable, while a null value or a null context is an
    // invalid call.
    EXPECT_EQ(nb::AccessState(ctx_, static_cast<State>(12), true, 0, 0, &value), D3DERR_NOTAVAILABLE);
  });
}

// The named setters answer as AccessState does for the same state, value for value.
TEST_F(BridgeTest, NamedSettersAnswerAsAccessState) {
  Game([&] {
    struct Case {
      uint32_t state;
      uint32_t value;
    };
    // Accepted and refused states are mixed on purpose: the setter has to agree with AccessState
    // on the failures too.
    const Case cases[] = {{D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZENABLE, 0}, {171, 1},  {172, 1},
                          {174, 1},                      {174, 0},            {175, 3}, {0xFFFFFFFFu, 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.state);
      uint32_t value = c.value;
      const HRESULT viaAccess = nb::AccessState(ctx_, State::Render, true, c.state, 0, &value);
      // Both reads start from 0xBEEF, so the comparison at the end also holds for a refused state,
      // where neither read writes.
      uint32_t back = 0xBEEF;
      const HRESULT readAccess = nb::AccessState(ctx_, State::Render, false, c.state, 0, &back);
      // Another value first, so that the named setter's own write shows.
      uint32_t other = c.value ^ 1;
      nb::AccessState(ctx_, State::Render, true, c.state, 0, &other);
      EXPECT_EQ(nb::SetRenderState(ctx_, c.state, c.value), viaAccess);
      uint32_t named = 0xBEEF;
      EXPECT_EQ(nb::AccessState(ctx_, State::Render, false, c.state, 0, &named), readAccess);
      EXPECT_EQ(named, back);
    }
    // The last case for state 174 writes 0, so the switch must be off after the loop.
    EXPECT_TRUE(ctx_->scissorEnabled == false);
    EXPECT_EQ(nb::SetRenderState(nullptr, D3DRS_ZENABLE, 0), D3DERR_INVALIDCALL);

    D3DMATRIX m{};
    // The 7 in _41 lies off the diagonal and would move if the matrix were transposed on the way.
    m._11 = 3, m._22 = 3, m._33 = 3, m._44 = 1, m._41 = 7;
    ASSERT_EQ(nb::SetTransform(ctx_, D3DTS_VIEW, &m), D3D_OK);
    D3DMATRIX out{};
    ASSERT_EQ(nb::AccessState(ctx_, State::Transform, false, D3DTS_VIEW, 0, &out), D3D_OK);
    EXPECT_EQ(std::memcmp(&out, &m, sizeof(m)), 0);
    EXPECT_EQ(nb::SetTransform(ctx_, D3DTS_VIEW, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::SetTransform(nullptr, D3DTS_VIEW, &m), D3DERR_INVALIDCALL);
  });
}

TEST_F(BridgeTest, SamplerStatesLandOnTextureStages) {
  Game([&] {
    // Indexed by sampler state, giving the texture stage state that holds it in Direct3D 8; entry
    // 0 is a filler. The numbers are not a plain shift: state 3 goes to 25, while 4 goes to 15.
    const uint32_t stageType[11] = {0, 13, 14, 25, 15, 16, 17, 18, 19, 20, 21};
    for (uint32_t type = 1; type <= 10; ++type) {
      SCOPED_TRACE(type);
      // Spreads the ten states over the samplers 0 to 7: type 7 uses sampler 7, type 8 sampler 0,
      // type 10 sampler 2.
      const uint32_t sampler = type % 8;
      uint32_t value = type == 8 ? 0 : (type == 4 ? 0xFF102030u : 2);  // LOD bias 0 keeps the float valid
      ASSERT_EQ(nb::AccessState(ctx_, State::Sampler, true, sampler, type, &value), D3D_OK);
      // Read directly from the device at the mapped number; a wrong entry in the mapping could
      // cancel itself out if set and get were compared alone.
      DWORD direct = 0xDEAD;
      ASSERT_EQ(dev()->GetTextureStageState(sampler, static_cast<D3DTEXTURESTAGESTATETYPE>(stageType[type]), &direct),
                D3D_OK);
      EXPECT_EQ(direct, value);
      uint32_t back = 0xBEEF;
      ASSERT_EQ(nb::AccessState(ctx_, State::Sampler, false, sampler, type, &back), D3D_OK);
      EXPECT_EQ(back, value);
    }
    uint32_t value = 1;
    // Sampler states 0 and 11 lie on either side of the mapped range 1 to 10 and are unavailable.
    // Sampler 8 with a good state is an invalid call instead.
    EXPECT_EQ(nb::AccessState(ctx_, State::Sampler, true, 0, 0, &value), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::AccessState(ctx_, State::Sampler, true, 0, 11, &value), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::AccessState(ctx_, State::Sampler, false, 0, 11, &value), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::AccessState(ctx_, State::Sampler, true, 8, 1, &value), D3DERR_INVALIDCALL);

    // Texture-stage states pass unchanged, except the constant Direct3D 8 lacks.
    value = D3DTOP_MODULATE2X;
    ASSERT_EQ(nb::AccessState(ctx_, State::TextureStage, true, 1, D3DTSS_COLOROP, &value), D3D_OK);
    value = 0;
    ASSERT_EQ(nb::AccessState(ctx_, State::TextureStage, false, 1, D3DTSS_COLOROP, &value), D3D_OK);
    EXPECT_EQ(value, uint32_t{D3DTOP_MODULATE2X});
    EXPECT_EQ(nb::AccessState(ctx_, State::TextureStage, true, 0, 32, &value), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::AccessState(ctx_, State::TextureStage, false, 0, 32, &value), D3DERR_NOTAVAILABLE);
  });
}

TEST_F(BridgeTest, LightEnable) {
  Game([&] {
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction.z = 1;
    ASSERT_EQ(nb::AccessState(ctx_, State::Light, true, 3, 0, &light), D3D_OK);
    uint32_t on = 1;
    ASSERT_EQ(nb::AccessState(ctx_, State::LightEnable, true, 3, 0, &on), D3D_OK);
    uint32_t value = 0;
    ASSERT_EQ(nb::AccessState(ctx_, State::LightEnable, false, 3, 0, &value), D3D_OK);
    // Compared with 0 and not with 1, since an enabled light may be reported as another non-zero
    // number.
    EXPECT_NE(value, 0u);
    BOOL direct = FALSE;
    ASSERT_EQ(dev()->GetLightEnable(3, &direct), D3D_OK);
    EXPECT_TRUE(direct);
    // A failed get leaves the caller's value alone.
    value = 77;
    EXPECT_EQ(nb::AccessState(ctx_, State::LightEnable, false, 1000, 0, &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(value, 77u);
    // Light 999 was not set in this test. The pattern, sampled at byte 10, shows that the failed
    // get did not write there.
    D3DLIGHT8 missing;
    std::memset(&missing, 0x3C, sizeof(missing));
    EXPECT_EQ(nb::AccessState(ctx_, State::Light, false, 999, 0, &missing), D3DERR_INVALIDCALL);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&missing)[10], 0x3C);
  });
}

TEST_F(BridgeTest, ScissorLivesInTheContext) {
  Game([&] {
    int32_t rect[4] = {};
    // Before a rectangle is set, the right and bottom edges are those of the whole target.
    ASSERT_EQ(nb::AccessState(ctx_, State::Scissor, false, 0, 0, rect), D3D_OK);
    EXPECT_EQ(rect[2], kWidth);
    EXPECT_EQ(rect[3], kHeight);

    // A rectangle without area is valid as long as right is not less than left and bottom not less
    // than top. The const_cast is needed because AccessState takes one writable pointer for both
    // set and get.
    const int32_t empty[4] = {10, 10, 10, 10};
    EXPECT_EQ(nb::AccessState(ctx_, State::Scissor, true, 0, 0, const_cast<int32_t*>(empty)), D3D_OK);
    struct Bad {
      const char* name;
      int32_t r[4];
    };
    const Bad bad[] = {{"right before left", {10, 10, 9, 20}},
                       {"bottom before top", {10, 10, 20, 9}},
                       {"negative left", {-1, 0, 5, 5}},
                       {"negative top", {0, -1, 5, 5}}};
    for (const Bad& b : bad) {
      SCOPED_TRACE(b.name);
      EXPECT_EQ(nb::AccessState(ctx_, State::Scissor, true, 0, 0, const_cast<int32_t*>(b.r)), D3DERR_INVALIDCALL);
      // After each refusal the empty rectangle from above must still be stored.
      ASSERT_EQ(nb::AccessState(ctx_, State::Scissor, false, 0, 0, rect), D3D_OK);
      EXPECT_EQ(std::memcmp(rect, empty, sizeof(rect)), 0);
    }

    // The enabled rectangle reaches the draw path: a clear-coloured frame with a drawn window.
    PlainState();
    // Left, top, right and bottom: the window covers x from 8 up to 24 and y from 8 up to 16.
    int32_t window[4] = {8, 8, 24, 16};
    ASSERT_EQ(nb::AccessState(ctx_, State::Scissor, true, 0, 0, window), D3D_OK);
    uint32_t on = 1;
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, 174, 0, &on), D3D_OK);
    ASSERT_EQ(nb::SetFVF(ctx_, D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    // Laid out as the FVF set above describes it: a transformed position with rhw, then the
    // diffuse colour.
    struct V {
      float x, y, z, rhw;
      uint32_t c;
    };
    const float w = kWidth, h = kHeight;
    // Four white corners of the whole target, drawn as a strip of two triangles, so that without
    // the scissor every pixel would turn white.
    const V quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {w, 0, 0.5f, 1, 0xFFFFFFFF}, {0, h, 0.5f, 1, 0xFFFFFFFF},
                       {w, h, 0.5f, 1, 0xFFFFFFFF}};
    uint32_t off = 0;
    // Switched off for the clear, so that black reaches the whole target and not just the window,
    // then on again for the draw.
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, 174, 0, &off), D3D_OK);
    ASSERT_EQ(nb::Clear(ctx_, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, 174, 0, &on), D3D_OK);
    ASSERT_EQ(nb::Begin(ctx_), D3D_OK);
    ASSERT_EQ(nb::DrawUP(ctx_, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    ASSERT_EQ(nb::End(ctx_), D3D_OK);
    const std::vector<uint8_t> pixels = ReadBack();
    // (12, 12) lies inside the window and shows the white quad; (40, 30) lies outside and must
    // keep the black of the clear.
    EXPECT_EQ(PixelAt(pixels, 12, 12), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(pixels, 40, 30), 0x000000u);
    ASSERT_EQ(nb::AccessState(ctx_, State::Render, true, 174, 0, &off), D3D_OK);
  });
}

}  // namespace
}  // namespace nerim::test::bridge
